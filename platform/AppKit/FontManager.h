#pragma once
// The font manager: converts fonts between traits, faces and sizes and lists family members,
// knows the font the selection shows, and carries the font command the user chose (a trait, a
// size step, a font from the font panel) to whoever changes fonts: the receiver of changeFont
// asks convertFont for each font it holds. One shared instance, made on first use by the
// installed factory (subclasses may be installed before then).
#include "AppKit/Font.h"

#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

// What convertFont does to a font: the command chosen last.
enum class FontAction { NoFont, ViaPanel, AddTrait, RemoveTrait, SizeUp, SizeDown, Heavier, Lighter };

// The tags of the font menu's modifyFont items.
constexpr int NSSizeUpFontAction = 3;
constexpr int NSSizeDownFontAction = 4;
constexpr int NSHeavierFontAction = 5;
constexpr int NSLighterFontAction = 6;

class FontManager {
public:
    // One size step of Bigger and Smaller, and the smallest size Smaller leaves.
    static constexpr qreal kSizeStep = 1;    // points
    static constexpr qreal kSmallestSize = 1; // points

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

    // The font the selection shows and whether the selection holds several.
    Font selectedFont() const { return m_selectedFont; }
    bool isMultiple() const { return m_isMultiple; }
    virtual void setSelectedFont(const Font& font, bool isMultiple);

    // The font commands: each sets what convertFont does; the caller then sends changeFont.
    void addFontTrait(FontTraitMask trait);
    void removeFontTrait(FontTraitMask trait);
    // tag: NSSizeUpFontAction, NSSizeDownFontAction, NSHeavierFontAction, NSLighterFontAction;
    // false for any other tag (nothing changes).
    bool modifyFont(int tag);
    // The font panel's choice: its family, face and size replace the font's.
    void modifyFontViaPanel(const Font& chosen);
    FontAction currentFontAction() const { return m_action; }
    // font converted by the command chosen last; font itself when there is none.
    Font convertFont(const Font& font) const;

    // Each member as [PostScript name, face name, weight, traits].
    virtual QList<QVariantList> availableMembersOfFontFamily(const QString& family) const;
    virtual QStringList availableFontFamilies() const;
    virtual QStringList availableFonts() const;

private:
    Font m_selectedFont;
    bool m_isMultiple = false;
    FontAction m_action = FontAction::NoFont;
    FontTraitMask m_actionTrait = 0;
    Font m_panelFont;
};
