/*
 * Converts fonts to other traits, weights, sizes and families, and lists the faces to choose from,
 * taken from a fixed table of core families and from fontconfig. The font commands only record an
 * action; convertFont later applies the last one recorded to each font it is given. Trait and
 * family changes go through fontWithFamily, which scores the rows of availableMembersOfFontFamily,
 * while convertWeight searches the same rows itself. When no member is found, these conversions
 * hand back the font they were given. The shared instance is built once, by the factory if one is
 * installed by then.
 */
#include "AppKit/FontManager.h"

#include <QMutex>
#include <algorithm>
#include <bit>
#include <limits>
#include <QMutexLocker>

#include <fontconfig/fontconfig.h>

namespace FontManagerDetail {

struct CoreMember {
    const char* family;
    const char* name;
    const char* face;
    int weight;
    FontTraitMask traits;
};
// These families are listed even when fontconfig reports no such face. Their rows are returned
// without being sorted, so each family must stand here by weight, with upright before italic.
constexpr CoreMember kCoreMembers[] = {
    {"Helvetica", "Helvetica", "Regular", 5, 0},
    {"Helvetica", "Helvetica-Oblique", "Oblique", 5, NSItalicFontMask},
    {"Helvetica", "Helvetica-Bold", "Bold", 9, NSBoldFontMask},
    {"Helvetica", "Helvetica-BoldOblique", "Bold Oblique", 9, NSBoldFontMask | NSItalicFontMask},
    {"Times", "Times-Roman", "Roman", 5, 0},
    {"Times", "Times-Italic", "Italic", 5, NSItalicFontMask},
    {"Times", "Times-Bold", "Bold", 9, NSBoldFontMask},
    {"Times", "Times-BoldItalic", "Bold Italic", 9, NSBoldFontMask | NSItalicFontMask},
    {"Courier", "Courier", "Regular", 5, NSFixedPitchFontMask},
    {"Courier", "Courier-Oblique", "Oblique", 5, NSFixedPitchFontMask | NSItalicFontMask},
    {"Courier", "Courier-Bold", "Bold", 9, NSFixedPitchFontMask | NSBoldFontMask},
    {"Courier", "Courier-BoldOblique", "Bold Oblique", 9,
     NSFixedPitchFontMask | NSBoldFontMask | NSItalicFontMask},
    {"Symbol", "Symbol", "Regular", 5, 0},
};

// Traits that tell members of one family apart; the rest are only carried along.
constexpr FontTraitMask kMemberTraits = NSBoldFontMask | NSItalicFontMask | NSCondensedFontMask
                                        | NSNarrowFontMask | NSExpandedFontMask
                                        | NSFixedPitchFontMask;

// Built on first call, so a factory can be installed from another file's static initializer
// whatever the order of initialization.
QMutex& factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<std::unique_ptr<FontManager>()>& factory()
{
    static std::function<std::unique_ptr<FontManager>()> f;
    return f;
}

// The distinct string values of object over the installed faces (of one family when given).
QStringList listInstalled(const char* object, const QString& family = {})
{
    // Without a family the pattern stays empty and matches every installed face. Only the first
    // value of object is read from each face, so further names of the same face, such as
    // translated family names, are not listed.
    QStringList values;
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    const QByteArray utf8 = family.toUtf8();
    if (!family.isEmpty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    FcObjectSet* objects = FcObjectSetBuild(object, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(set->fonts[i], object, 0, &value) == FcResultMatch) {
            // The text belongs to the set, so it is copied into a QString before the set is
            // destroyed.
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(value));
            if (!values.contains(name))
                values << name;
        }
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return values;
}

// The columns must keep the order of the rows built from kCoreMembers, since callers read them by
// index: 0 is the name, 2 the weight and 3 the traits.
QVariantList member(const Font& font)
{
    return {font.fontName(), font.faceName(), font.weight(), qint64(font.traits() & kMemberTraits)};
}

} // namespace FontManagerDetail

FontManager& FontManager::sharedFontManager()
{
    // The static's initializer runs once even when several threads arrive together. The instance
    // is released from its unique_ptr and never destroyed, so references to it stay valid until
    // the process ends. The factory runs with the mutex held and must call neither
    // setFontManagerFactory nor sharedFontManager.
    static FontManager* shared = [] {
        QMutexLocker lock(&FontManagerDetail::factoryMutex());
        auto& f = FontManagerDetail::factory();
        return (f ? f() : std::make_unique<FontManager>()).release();
    }();
    return *shared;
}

void FontManager::setFontManagerFactory(std::function<std::unique_ptr<FontManager>()> factory)
{
    QMutexLocker lock(&FontManagerDetail::factoryMutex());
    FontManagerDetail::factory() = std::move(factory);
}

void FontManager::setSelectedFont(const Font& font, bool isMultiple)
{
    // Only remembered for whoever asks; convertFont works on the font passed to it and does not
    // look at the selection.
    m_selectedFont = font;
    m_isMultiple = isMultiple;
}

void FontManager::addFontTrait(FontTraitMask trait)
{
    // The action stays in force until another command replaces it, so one command can convert any
    // number of fonts.
    m_action = FontAction::AddTrait;
    m_actionTrait = trait;
}

void FontManager::removeFontTrait(FontTraitMask trait)
{
    m_action = FontAction::RemoveTrait;
    m_actionTrait = trait;
}

bool FontManager::modifyFont(int tag)
{
    switch (tag) {
    case NSSizeUpFontAction: m_action = FontAction::SizeUp; return true;
    case NSSizeDownFontAction: m_action = FontAction::SizeDown; return true;
    case NSHeavierFontAction: m_action = FontAction::Heavier; return true;
    case NSLighterFontAction: m_action = FontAction::Lighter; return true;
    default: return false;
    }
}

void FontManager::modifyFontViaPanel(const Font& chosen)
{
    // A null choice becomes NoFont, so convertFont then leaves fonts as they are instead of
    // turning them into null ones.
    m_action = chosen.isNull() ? FontAction::NoFont : FontAction::ViaPanel;
    m_panelFont = chosen;
}

Font FontManager::convertFont(const Font& font) const
{
    if (font.isNull())
        return font;
    // The conversions called here are virtual, so a subclass's versions also serve the font
    // commands. SizeDown stops at kSmallestSize: 1.5 points less one step would be 0.5, and gives
    // 1.
    switch (m_action) {
    case FontAction::NoFont: return font;
    case FontAction::ViaPanel: return m_panelFont;
    case FontAction::AddTrait: return convertFontToHaveTrait(font, m_actionTrait);
    case FontAction::RemoveTrait: return convertFontToNotHaveTrait(font, m_actionTrait);
    case FontAction::SizeUp: return convertFontToSize(font, font.pointSize() + kSizeStep);
    case FontAction::SizeDown: return convertFontToSize(font, std::max(kSmallestSize, font.pointSize() - kSizeStep));
    case FontAction::Heavier: return convertWeight(true, font);
    case FontAction::Lighter: return convertWeight(false, font);
    }
    return font;
}

FontTraitMask FontManager::traitsOfFont(const Font& font) const
{
    // The unbold and unitalic bits are requests to change a font, not features of a face, so they
    // are not reported as traits.
    return font.traits() & ~(NSUnboldFontMask | NSUnitalicFontMask);
}

int FontManager::weightOfFont(const Font& font) const { return font.weight(); }

Font FontManager::convertFontToHaveTrait(const Font& font, FontTraitMask trait) const
{
    if (font.isNull())
        return font;
    FontTraitMask traits = traitsOfFont(font);
    int weight = weightOfFont(font);
    // Removals come before additions, so a trait mask holding both the bold and the unbold bit
    // ends up bold. The weight is lowered along with the bit, or the score would still favour the
    // heavier members.
    if (trait & NSUnboldFontMask) {
        traits &= ~NSBoldFontMask;
        weight = std::min(weight, kFontWeightRegular);
    }
    if (trait & NSUnitalicFontMask)
        traits &= ~NSItalicFontMask;
    traits |= trait & FontManagerDetail::kMemberTraits;
    // The weight is raised, never lowered: a font already heavier than bold keeps its weight when
    // bold is added.
    if (trait & NSBoldFontMask)
        weight = std::max(weight, kFontWeightBold);
    const Font converted = fontWithFamily(font.familyName(), traits, weight, font.pointSize());
    return converted.isNull() ? font : converted;
}

Font FontManager::convertFontToNotHaveTrait(const Font& font, FontTraitMask trait) const
{
    if (font.isNull())
        return font;
    // Clearing the bit is what steers the choice: a bold member then pays for a trait that was not
    // wanted. The lower weight settles it among the members that are not bold.
    FontTraitMask traits = traitsOfFont(font) & ~trait;
    int weight = weightOfFont(font);
    if (trait & NSBoldFontMask)
        weight = std::min(weight, kFontWeightRegular);
    const Font converted = fontWithFamily(font.familyName(), traits, weight, font.pointSize());
    return converted.isNull() ? font : converted;
}

Font FontManager::convertFontToSize(const Font& font, qreal size) const
{
    return font.fontWithSize(size);
}

Font FontManager::convertFontToFace(const Font& font, const QString& typeface) const
{
    const Font converted = Font::fontWithName(typeface, font.pointSize());
    return converted.isNull() ? font : converted;
}

Font FontManager::convertFontToFamily(const Font& font, const QString& family) const
{
    // Traits that the new family lacks do not prevent the change. Fixed pitch wanted of Times
    // costs each of its members the same 1000, so bold, italic and weight still decide.
    const Font converted =
        fontWithFamily(family, traitsOfFont(font), weightOfFont(font), font.pointSize());
    return converted.isNull() ? font : converted;
}

Font FontManager::convertWeight(bool upFlag, const Font& font) const
{
    if (font.isNull())
        return font;
    const int current = weightOfFont(font);
    const FontTraitMask italic = traitsOfFont(font) & NSItalicFontMask;
    Font best;
    int bestWeight = 0;
    // Finds the nearest weight strictly beyond the current one among members that match in italic.
    // Helvetica-Oblique at 5 goes up to Helvetica-BoldOblique at 9; from there nothing is heavier
    // and the font itself is returned. Of members with equal weight the first listed is kept.
    for (const QVariantList& m : availableMembersOfFontFamily(font.familyName())) {
        const int w = m.value(2).toInt();
        if ((FontTraitMask(m.value(3).toLongLong()) & NSItalicFontMask) != italic)
            continue;
        const bool better = upFlag ? (w > current && (best.isNull() || w < bestWeight))
                                   : (w < current && (best.isNull() || w > bestWeight));
        if (better) {
            best = Font::fontWithName(m.value(0).toString(), font.pointSize());
            bestWeight = w;
        }
    }
    return best.isNull() ? font : best;
}

Font FontManager::fontWithFamily(const QString& family, FontTraitMask traits, int weight,
                                 qreal size) const
{
    const FontTraitMask wanted = traits & FontManagerDetail::kMemberTraits;
    QString bestName;
    int bestScore = std::numeric_limits<int>::max();
    for (const QVariantList& m : availableMembersOfFontFamily(family)) {
        const FontTraitMask has = FontTraitMask(m.value(3).toLongLong());
        // The lowest score wins. For bold at weight 9 in Helvetica, the Bold member scores 0, Bold
        // Oblique 100 for the unwanted italic, Regular 1000 + 4 and Oblique 1000 + 100 + 4. Extra
        // traits other than bold and italic cost nothing.
        const int missing = std::popcount(wanted & ~has);
        const int extra = std::popcount((has & ~wanted) & (NSBoldFontMask | NSItalicFontMask));
        const int score = missing * 1000 + extra * 100 + std::abs(m.value(2).toInt() - weight);
        // Any member beats the starting score, so a known family gives its closest face even if
        // traits are missing: Symbol asked for bold at weight 9 scores 1004 and is still chosen.
        // On a tie the earlier row stays.
        if (score < bestScore) {
            bestScore = score;
            bestName = m.value(0).toString();
        }
    }
    return bestName.isEmpty() ? Font() : Font::fontWithName(bestName, size);
}

QList<QVariantList> FontManager::availableMembersOfFontFamily(const QString& family) const
{
    QList<QVariantList> members;
    // The family name must match exactly, including case. A core family is answered from the table
    // alone, without asking fontconfig.
    for (const auto& core : FontManagerDetail::kCoreMembers)
        if (family == QLatin1String(core.family))
            members.append({QString::fromLatin1(core.name), QString::fromLatin1(core.face),
                            core.weight, qint64(core.traits)});
    if (!members.isEmpty())
        return members;
    for (const QString& name : FontManagerDetail::listInstalled(FC_POSTSCRIPT_NAME, family)) {
        // Opening the font by name supplies its weight and traits; the size plays no part in the
        // row. A name answered by a substitute is dropped, since the row would describe another
        // face.
        const Font font = Font::fontWithName(name, kDefaultFontSize);
        if (!font.isSubstituted())
            members.append(FontManagerDetail::member(font));
    }
    // Lightest first, and upright before italic at equal weight. The stable sort leaves the
    // remaining ties in the order fontconfig gave.
    std::stable_sort(members.begin(), members.end(), [](const QVariantList& a, const QVariantList& b) {
        const auto key = [](const QVariantList& m) {
            return std::pair(m.value(2).toInt(), m.value(3).toLongLong() & NSItalicFontMask);
        };
        return key(a) < key(b);
    });
    return members;
}

QStringList FontManager::availableFontFamilies() const
{
    QStringList families;
    // The core table repeats a family for each of its faces, and fontconfig may report the same
    // family again, so both loops skip names already present.
    for (const auto& core : FontManagerDetail::kCoreMembers)
        if (!families.contains(QLatin1String(core.family)))
            families << QString::fromLatin1(core.family);
    for (const QString& name : FontManagerDetail::listInstalled(FC_FAMILY))
        if (!families.contains(name))
            families << name;
    families.sort(Qt::CaseInsensitive);
    return families;
}

QStringList FontManager::availableFonts() const
{
    QStringList names;
    for (const QString& family : availableFontFamilies())
        for (const QVariantList& m : availableMembersOfFontFamily(family))
            names << m.value(0).toString();
    return names;
}
