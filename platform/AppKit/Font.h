#pragma once
// A font as documents name it: a PostScript name ("Helvetica-Bold", "Times-Roman") and a size
// in points, resolved through fontconfig to an installed face. The name is kept as given even
// when the face drawn is a substitute, so that documents keep naming the font they named.
#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>


// Trait bits of the font manager (a bit mask, as stored in documents and descriptors).
using FontTraitMask = unsigned;
constexpr FontTraitMask NSItalicFontMask = 0x1;
constexpr FontTraitMask NSBoldFontMask = 0x2;
constexpr FontTraitMask NSUnboldFontMask = 0x4;
constexpr FontTraitMask NSNonStandardCharacterSetFontMask = 0x8;
constexpr FontTraitMask NSNarrowFontMask = 0x10;
constexpr FontTraitMask NSExpandedFontMask = 0x20;
constexpr FontTraitMask NSCondensedFontMask = 0x40;
constexpr FontTraitMask NSSmallCapsFontMask = 0x80;
constexpr FontTraitMask NSPosterFontMask = 0x100;
constexpr FontTraitMask NSCompressedFontMask = 0x200;
constexpr FontTraitMask NSFixedPitchFontMask = 0x400;
constexpr FontTraitMask NSUnitalicFontMask = 0x1000000;

// Weights on the font manager's scale of 1 to 15.
constexpr int kFontWeightRegular = 5;
constexpr int kFontWeightBold = 9;

constexpr qreal kDefaultFontSize = 12.0; // points
constexpr qreal kMaximumFontSize = 16384.0; // points; larger sizes are clamped

struct FontFace; // a resolved face, shared by every font of the same name

class Font {
public:
    Font() = default; // the null font

    // Never null for a non-empty name: a name no installed face has is kept and drawn with the
    // closest face fontconfig offers. A size of 0 or less means the default size.
    static Font fontWithName(const QString& name, qreal size);
    static Font userFontOfSize(qreal size);
    static Font userFixedPitchFontOfSize(qreal size);
    static Font systemFontOfSize(qreal size);
    static Font boldSystemFontOfSize(qreal size);
    static qreal systemFontSize() { return kDefaultFontSize; }

    bool isNull() const { return !m_face; }
    QString fontName() const;       // the PostScript name as asked
    QString familyName() const;     // the family documents know it by ("Helvetica")
    QString displayName() const;    // family and face, for menus
    QString faceName() const;       // "Bold", "Oblique", "Regular"…
    qreal pointSize() const { return m_size; }
    Font fontWithSize(qreal size) const;

    // What is actually drawn.
    QString resolvedFamily() const;
    QString resolvedPostScriptName() const;
    QString filePath() const;
    // True when no installed face answers to the name or to one of its aliases.
    bool isSubstituted() const;

    FontTraitMask traits() const;
    int weight() const; // 1..15
    bool isFixedPitch() const { return traits() & NSFixedPitchFontMask; }

    // Metrics in points at this font's size; the descender is negative (below the baseline).
    qreal ascender() const;
    qreal descender() const;
    qreal leading() const;
    qreal capHeight() const;
    qreal xHeight() const;
    qreal underlinePosition() const; // negative: below the baseline
    qreal underlineThickness() const;
    qreal defaultLineHeight() const { return ascender() - descender() + leading(); }
    QRectF boundingRectForFont() const;             // y up from the baseline
    qreal advancementForCharacter(char32_t c) const;
    QRectF boundingRectForCharacter(char32_t c) const; // y up from the baseline
    qreal widthOfString(const QString& s) const;

    // A QFont for the face sized so that, laid out without a paint device (at Qt's default
    // resolution), one unit is one point; hinting is off so layout does not depend on the
    // device drawn on. (A paint device of 72 dpi would do the same but loses letter spacing.)
    QFont qFont() const;

    friend bool operator==(const Font& a, const Font& b);


private:
    Font(std::shared_ptr<const FontFace> face, qreal size) : m_face(std::move(face)), m_size(size) {}

    std::shared_ptr<const FontFace> m_face;
    qreal m_size = 0;
};

size_t qHash(const Font& f, size_t seed = 0);
QDebug operator<<(QDebug debug, const Font& font);
