#pragma once
// The font manager: converts fonts between traits, faces and sizes and lists family members.
// One shared instance, made on first use by the installed factory (subclasses may be installed
// before then).
#include "AppKit/Font.h"

#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class FontManager {
public:
    virtual ~FontManager() = default;

    static FontManager& sharedFontManager();
    // Chooses the class of the shared instance; only before the first sharedFontManager().
    static void setFontManagerFactory(std::function<std::unique_ptr<FontManager>()> factory);

    virtual FontTraitMask traitsOfFont(const Font& font) const;
    virtual int weightOfFont(const Font& font) const;

    virtual Font convertFontToHaveTrait(const Font& font, FontTraitMask trait) const;
    virtual Font convertFontToNotHaveTrait(const Font& font, FontTraitMask trait) const;
    virtual Font convertFontToSize(const Font& font, qreal size) const;
    virtual Font convertFontToFace(const Font& font, const QString& typeface) const;
    virtual Font convertFontToFamily(const Font& font, const QString& family) const;
    // One step heavier (upFlag) or lighter within the family; the font itself when none is.
    virtual Font convertWeight(bool upFlag, const Font& font) const;

    // The family member that best has the traits (bold and italic count most) and is nearest
    // the weight; null when the family is unknown.
    virtual Font fontWithFamily(const QString& family, FontTraitMask traits, int weight,
                                qreal size) const;

    // Each member as [PostScript name, face name, weight, traits].
    virtual QList<QVariantList> availableMembersOfFontFamily(const QString& family) const;
    virtual QStringList availableFontFamilies() const;
    virtual QStringList availableFonts() const;
};
