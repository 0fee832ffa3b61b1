/*
 * Turns a PostScript name and a size into something that can be measured and drawn. Asking for a
 * font trims, cuts and looks up the name in a process-wide cache of faces, without touching
 * fontconfig. The first question about a face's details runs the lookup once: an exact PostScript
 * match, or else a match by family and style words. Metrics and QFont objects are built from the
 * resolved family and style, while names, equality and hashing use the name asked for. One mutex
 * covers both the cache and the fontconfig lookups.
 */
#include "AppKit/Font.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <fontconfig/fontconfig.h>

#include <mutex>

// What fontconfig says of one PostScript name.
struct FontFaceDetails {
    QString name;           // as asked
    QString family;         // as documents know it
    QString face;           // face name as documents know it
    // The resolved fields stay empty when fontconfig returns no match at all.
    QString resolvedFamily; // installed face drawn
    QString resolvedStyle;
    QString resolvedPostScriptName;
    QString file;
    FontTraitMask traits = 0;
    int weight = kFontWeightRegular;
    bool substituted = false;
};

// A face for one PostScript name, resolved on first use: reading a document names its fonts long
// before anything is measured or drawn with them, and the first resolution also loads the whole
// font configuration. Shared between threads, hence the once-flag.
struct FontFace {
    explicit FontFace(QString requested) : name(std::move(requested)) {}
    // The reference stays valid for as long as this face does.
    const FontFaceDetails& details() const;

    // Fixed at construction, so it can be read without going through m_once or waiting for a
    // lookup.
    const QString name;

private:
    mutable std::once_flag m_once;
    // Written inside call_once and read after it, through details().
    mutable FontFaceDetails m_details;
};

namespace FontDetail {

// The PostScript core fonts documents name most, with the family and face they belong to.
struct CoreFont {
    const char* name;
    const char* family;
    const char* face;
};
// Names listed here skip the exact lookup in resolveDetails and go by family, so the family and
// face reported come from this table whatever face is installed.
constexpr CoreFont kCoreFonts[] = {
    {"Helvetica", "Helvetica", "Regular"},
    {"Helvetica-Bold", "Helvetica", "Bold"},
    {"Helvetica-Oblique", "Helvetica", "Oblique"},
    {"Helvetica-BoldOblique", "Helvetica", "Bold Oblique"},
    {"Times-Roman", "Times", "Roman"},
    {"Times-Bold", "Times", "Bold"},
    {"Times-Italic", "Times", "Italic"},
    {"Times-BoldItalic", "Times", "Bold Italic"},
    {"Courier", "Courier", "Regular"},
    {"Courier-Bold", "Courier", "Bold"},
    {"Courier-Oblique", "Courier", "Oblique"},
    {"Courier-BoldOblique", "Courier", "Bold Oblique"},
    {"Symbol", "Symbol", "Regular"},
    {"ZapfDingbats", "Zapf Dingbats", "Regular"},
};

constexpr int kMaximumFontNameLength = 256; // characters; longer names are cut

// Not recursive: code holding it must not call FontFace::details(), whose first call locks it
// again through resolveDetails.
QMutex& fontconfigMutex()
{
    static QMutex mutex;
    return mutex;
}

// Keyed by the trimmed and cut name. Nothing removes entries, so a face's address is not reused,
// which the per-thread font table in qFont() depends on. Access it with fontconfigMutex held.
QHash<QString, std::shared_ptr<const FontFace>>& faceCache()
{
    static QHash<QString, std::shared_ptr<const FontFace>> cache;
    return cache;
}

const CoreFont* coreFont(const QString& name)
{
    for (const CoreFont& core : kCoreFonts)
        if (name == QLatin1String(core.name))
            return &core;
    return nullptr;
}

// "GillSans" -> "Gill Sans"; "TimesNewRomanPSMT" -> "Times New Roman".
QString familyFromBase(QString base)
{
    // Longest suffix first: with "MT" ahead of "PSMT", "TimesNewRomanPSMT" would keep its "PS". At
    // least two characters must remain, so "AMT" is left whole.
    for (const char* suffix : {"PSMT", "MT", "PS"}) {
        if (base.size() > int(qstrlen(suffix)) + 1 && base.endsWith(QLatin1String(suffix))) {
            base.chop(int(qstrlen(suffix)));
            break;
        }
    }
    QString out;
    for (qsizetype i = 0; i < base.size(); ++i) {
        const QChar c = base[i];
        // A space goes in only between a lower-case and an upper-case letter, so a run of capitals
        // stays together: "ITCGaramond" comes out unchanged.
        if (i > 0 && c.isUpper() && base[i - 1].isLower())
            out += QLatin1Char(' ');
        out += c;
    }
    return out;
}

struct StyleRequest {
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    int width = FC_WIDTH_NORMAL;
    // Kept apart from width because "narrow" and "condensed" ask fontconfig for the same width,
    // yet narrow has a trait bit of its own.
    bool narrow = false;
};

StyleRequest parseStyle(const QString& styleText)
{
    const QString s = styleText.toLower();
    StyleRequest r;
    // Compound words are tested before the words they contain: "semibold" and "extrabold" both
    // contain "bold", and "extralight" contains "light". Reordering the chain would give them the
    // plainer weight. Text with no known word stays regular.
    if (s.contains(QLatin1String("semibold")) || s.contains(QLatin1String("demibold"))
        || s.contains(QLatin1String("demi")))
        r.weight = FC_WEIGHT_DEMIBOLD;
    else if (s.contains(QLatin1String("extrabold")) || s.contains(QLatin1String("ultrabold"))
             || s.contains(QLatin1String("heavy")))
        r.weight = FC_WEIGHT_EXTRABOLD;
    else if (s.contains(QLatin1String("black")))
        r.weight = FC_WEIGHT_BLACK;
    else if (s.contains(QLatin1String("bold")))
        r.weight = FC_WEIGHT_BOLD;
    else if (s.contains(QLatin1String("medium")))
        r.weight = FC_WEIGHT_MEDIUM;
    else if (s.contains(QLatin1String("extralight")) || s.contains(QLatin1String("ultralight")))
        r.weight = FC_WEIGHT_EXTRALIGHT;
    else if (s.contains(QLatin1String("light")))
        r.weight = FC_WEIGHT_LIGHT;
    else if (s.contains(QLatin1String("thin")))
        r.weight = FC_WEIGHT_THIN;
    else if (s.contains(QLatin1String("book")))
        r.weight = FC_WEIGHT_BOOK;
    // Slant and width are searched separately from weight, so "BoldOblique" yields both a bold
    // weight and an oblique slant.
    if (s.contains(QLatin1String("italic")))
        r.slant = FC_SLANT_ITALIC;
    else if (s.contains(QLatin1String("oblique")) || s.contains(QLatin1String("inclined"))
             || s.contains(QLatin1String("slanted")))
        r.slant = FC_SLANT_OBLIQUE;
    if (s.contains(QLatin1String("narrow"))) {
        r.narrow = true;
        r.width = FC_WIDTH_CONDENSED;
    } else if (s.contains(QLatin1String("compressed"))) {
        r.width = FC_WIDTH_EXTRACONDENSED;
    } else if (s.contains(QLatin1String("condensed")) || s.contains(QLatin1String("cond"))) {
        r.width = FC_WIDTH_CONDENSED;
    } else if (s.contains(QLatin1String("expanded")) || s.contains(QLatin1String("extended"))) {
        r.width = FC_WIDTH_EXPANDED;
    }
    return r;
}

QString patternString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    // Takes the first value of the property. The text belongs to the pattern, so it is copied into
    // a QString before the caller destroys the pattern.
    if (FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value)
        return QString::fromUtf8(reinterpret_cast<const char*>(value));
    return {};
}

int patternInteger(FcPattern* pattern, const char* object, int fallback)
{
    // Preset because fontconfig leaves it untouched when the property is absent or not a number.
    int value = fallback;
    FcPatternGetInteger(pattern, object, 0, &value);
    return value;
}

// Converts fontconfig's weight to the font manager's scale by taking the first row whose limit is
// not exceeded. Regular, 80, passes 77 and stops at 90, giving 5; bold, 200, passes 190 and stops
// at 202, giving 9. These agree with kFontWeightRegular and kFontWeightBold. Rows must stay in
// ascending order, and anything above 212 gives 12.
int scaleWeight(int fcWeight)
{
    constexpr struct { int upTo; int weight; } kTable[] = {
        {20, 1}, {45, 2}, {52, 3}, {77, 4}, {90, 5}, {140, 6}, {190, 8}, {202, 9}, {207, 10},
        {212, 11}};
    for (const auto& row : kTable)
        if (fcWeight <= row.upTo)
            return row.weight;
    return 12;
}

FontTraitMask traitsOf(int fcWeight, int fcSlant, int fcWidth, int fcSpacing, bool narrow)
{
    FontTraitMask traits = 0;
    // One bit of each pair is set, bold or unbold and italic or unitalic. Demibold already counts
    // as bold, and oblique counts as italic, so a bold oblique face gets 0x2 and 0x1.
    traits |= fcWeight >= FC_WEIGHT_DEMIBOLD ? NSBoldFontMask : NSUnboldFontMask;
    traits |= fcSlant != FC_SLANT_ROMAN ? NSItalicFontMask : NSUnitalicFontMask;
    // Normal width sets neither the condensed nor the expanded bit.
    if (fcWidth < FC_WIDTH_NORMAL)
        traits |= NSCondensedFontMask;
    if (fcWidth > FC_WIDTH_NORMAL)
        traits |= NSExpandedFontMask;
    if (narrow)
        traits |= NSNarrowFontMask;
    if (fcSpacing == FC_MONO)
        traits |= NSFixedPitchFontMask;
    return traits;
}

// Copies what fontconfig found into the resolved fields, leaving family and face to the caller.
// The narrow flag comes from the name asked for, since the pattern's width cannot tell narrow from
// condensed.
void fillFromPattern(FontFaceDetails& face, FcPattern* match, bool narrow)
{
    face.resolvedFamily = patternString(match, FC_FAMILY);
    face.resolvedStyle = patternString(match, FC_STYLE);
    face.resolvedPostScriptName = patternString(match, FC_POSTSCRIPT_NAME);
    face.file = patternString(match, FC_FILE);
    const int weight = patternInteger(match, FC_WEIGHT, FC_WEIGHT_REGULAR);
    face.weight = scaleWeight(weight);
    face.traits = traitsOf(weight, patternInteger(match, FC_SLANT, FC_SLANT_ROMAN),
                           patternInteger(match, FC_WIDTH, FC_WIDTH_NORMAL),
                           patternInteger(match, FC_SPACING, FC_PROPORTIONAL), narrow);
}

// An installed face whose PostScript name is exactly name.
bool resolveExact(FontFaceDetails& face)
{
    FcPattern* pattern = FcPatternCreate();
    const QByteArray utf8 = face.name.toUtf8();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(utf8.constData()));
    // The list holds just the properties named here, so one that fillFromPattern reads must be
    // added here too, or it would get its fallback.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FILE,
                                            FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    bool found = false;
    if (set && set->nfont > 0) {
        // When several installed faces share the name, the first listed is used. The style words
        // of the name are not parsed on this path, hence no narrow flag.
        fillFromPattern(face, set->fonts[0], false);
        face.family = face.resolvedFamily;
        face.face = face.resolvedStyle;
        found = true;
    }
    if (set)
        FcFontSetDestroy(set);
    // Released on both outcomes; the details were already copied out of the set.
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// Matches family and style words through fontconfig's substitutions (aliases such as
// Helvetica -> Nimbus Sans, then generic fallbacks for unknown families).
void resolveByFamily(FontFaceDetails& face)
{
    // Splits at the first dash: "GillSans-BoldItalic" gives "GillSans" and "BoldItalic". A name
    // that starts with a dash is not split, and one without style words asks for a regular face.
    const qsizetype dash = face.name.indexOf(QLatin1Char('-'));
    const QString base = dash > 0 ? face.name.left(dash) : face.name;
    const QString styleText = dash > 0 ? face.name.mid(dash + 1) : QString();
    const StyleRequest style = parseStyle(styleText);
    // The table supplies the spaced face name, "Bold Oblique", where the text after the dash would
    // give "BoldOblique".
    if (const CoreFont* core = coreFont(face.name)) {
        face.family = QLatin1String(core->family);
        face.face = QLatin1String(core->face);
    } else {
        face.family = familyFromBase(base);
        face.face = styleText.isEmpty() ? QStringLiteral("Regular") : styleText;
    }

    FcPattern* pattern = FcPatternCreate();
    const QByteArray family = face.family.toUtf8();
    const QByteArray raw = base.toUtf8();
    // The spaced family goes first and so is preferred; the raw spelling follows for fonts
    // installed under it, as with "Gill Sans" and then "GillSans".
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    if (raw != family)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(raw.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, style.weight);
    FcPatternAddInteger(pattern, FC_SLANT, style.slant);
    FcPatternAddInteger(pattern, FC_WIDTH, style.width);
    // FcFontMatch expects a pattern that has been through both substitutions. They also add the
    // aliases read below, so the loop has to come after them.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    // The name's aliases are the families bound as strongly as the name itself (metric
    // aliases); generic fallbacks are bound weakly.
    QStringList aliases;
    FcPatternIter iter;
    if (FcPatternFindIter(pattern, &iter, FC_FAMILY)) {
        const int count = FcPatternIterValueCount(pattern, &iter);
        for (int i = 0; i < count; ++i) {
            // Refers to data inside the pattern, so it is not freed here, and the text is copied
            // while the pattern still exists.
            FcValue value;
            FcValueBinding binding = FcValueBindingWeak;
            if (FcPatternIterGetValue(pattern, &iter, i, &value, &binding) == FcResultMatch
                && value.type == FcTypeString && binding == FcValueBindingStrong)
                aliases << QString::fromUtf8(reinterpret_cast<const char*>(value.u.s)).toLower();
        }
    }

    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // Without a match the resolved family stays empty, which marks the face as substituted below,
    // and the weight keeps its regular default.
    if (match) {
        fillFromPattern(face, match, style.narrow);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    // A face from the asked family or a strongly bound alias is not a substitute; one reached
    // through a generic fallback is.
    face.substituted = face.resolvedFamily.isEmpty() || !aliases.contains(face.resolvedFamily.toLower());
}

std::shared_ptr<const FontFace> resolve(const QString& requested)
{
    // Cut before the lookup, so the key and the face's name agree. Two longer names with the same
    // first 256 characters share one face.
    const QString name = requested.left(kMaximumFontNameLength);
    // Held over both lookup and insertion, so that threads asking for the same new name get the
    // same face. Creating a FontFace does no fontconfig work, so the lock is brief unless a lookup
    // elsewhere holds it.
    QMutexLocker lock(&fontconfigMutex());
    auto& cache = faceCache();
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    auto face = std::make_shared<const FontFace>(name);
    cache.insert(name, face);
    return face;
}

FontFaceDetails resolveDetails(const QString& name)
{
    // Held for the whole lookup, so different faces are resolved one after another.
    QMutexLocker lock(&fontconfigMutex());
    FcInit();
    FontFaceDetails face;
    face.name = name;
    // Exact matching comes first for names outside the core table; the family route serves core
    // names and whatever was not found.
    if (!coreFont(name) && resolveExact(face)) {
        face.substituted = false;
    } else {
        resolveByFamily(face);
    }
    return face;
}

// Pixels per point at Qt's default resolution, measured once from a font sized both ways.
qreal pixelsPerPoint()
{
    // A function-local static, so the probe is measured once even when several threads arrive
    // together. At 96 dpi, 100 points are about 133 pixels and the ratio is about 1.33. A zero
    // ascent gives 1, avoiding a division by zero.
    static const qreal ratio = [] {
        constexpr int kProbeSize = 100;
        QFont byPoints;
        byPoints.setPointSize(kProbeSize);
        QFont byPixels;
        byPixels.setPixelSize(kProbeSize);
        const qreal pixels = QFontMetricsF(byPixels).ascent();
        return pixels > 0 ? QFontMetricsF(byPoints).ascent() / pixels : 1.0;
    }();
    return ratio;
}

qreal clampSize(qreal size)
{
    // Written as a negated comparison so that NaN takes this branch too. Infinity also gives the
    // default size, not the maximum: -3 and infinity become 12, while 20000 becomes 16384.
    if (!(size > 0) || !std::isfinite(size))
        return kDefaultFontSize;
    return std::min(size, kMaximumFontSize);
}

} // namespace FontDetail

const FontFaceDetails& FontFace::details() const
{
    // The first caller does the lookup while others asking for the same face wait; later calls
    // just return the stored result.
    std::call_once(m_once, [this] { m_details = FontDetail::resolveDetails(name); });
    return m_details;
}

Font Font::fontWithName(const QString& name, qreal size)
{
    // A name of nothing but white space gives the null font. Trimming also makes " Courier " share
    // the face of "Courier".
    if (name.trimmed().isEmpty())
        return {};
    return Font(FontDetail::resolve(name.trimmed()), FontDetail::clampSize(size));
}

Font Font::userFontOfSize(qreal size) { return fontWithName(QStringLiteral("Helvetica"), size); }
Font Font::userFixedPitchFontOfSize(qreal size) { return fontWithName(QStringLiteral("Courier"), size); }
Font Font::systemFontOfSize(qreal size) { return fontWithName(QStringLiteral("Helvetica"), size); }
Font Font::boldSystemFontOfSize(qreal size) { return fontWithName(QStringLiteral("Helvetica-Bold"), size); }

Font Font::fontWithSize(qreal size) const
{
    // Reuses the face already held, so no cache lookup or lock is needed.
    return isNull() ? Font() : Font(m_face, FontDetail::clampSize(size));
}

// Answers from the stored name without resolving the face; the accessors below that call details()
// may trigger the lookup.
QString Font::fontName() const { return m_face ? m_face->name : QString(); }
QString Font::familyName() const { return m_face ? m_face->details().family : QString(); }
QString Font::faceName() const { return m_face ? m_face->details().face : QString(); }
QString Font::displayName() const
{
    if (!m_face)
        return {};
    const FontFaceDetails& details = m_face->details();
    const QString& face = details.face;
    // Plain faces show the family alone: "Times-Roman" reads "Times", while "Helvetica-Bold" reads
    // "Helvetica Bold".
    if (face.isEmpty() || face == QLatin1String("Regular") || face == QLatin1String("Roman"))
        return details.family;
    return details.family + QLatin1Char(' ') + face;
}
QString Font::resolvedFamily() const { return m_face ? m_face->details().resolvedFamily : QString(); }
QString Font::resolvedPostScriptName() const { return m_face ? m_face->details().resolvedPostScriptName : QString(); }
QString Font::filePath() const { return m_face ? m_face->details().file : QString(); }
bool Font::isSubstituted() const { return m_face && m_face->details().substituted; }
FontTraitMask Font::traits() const { return m_face ? m_face->details().traits : 0; }
// The null font answers 0, which lies outside the scale of 1 to 15.
int Font::weight() const { return m_face ? m_face->details().weight : 0; }

QFont Font::qFont() const
{
    if (!m_face)
        return QFont();
    // Kept per face and size, and per thread (a QFont is not for sharing between threads):
    // text asks for the same few fonts over and over. Faces live as long as the process.
    constexpr qsizetype kMaximumKeptFonts = 256;
    thread_local QHash<std::pair<quintptr, qreal>, QFont> kept;
    // The address stands for the face, which works because faceCache keeps each resolved face
    // alive.
    const std::pair<quintptr, qreal> key(quintptr(m_face.get()), m_size);
    if (const auto it = kept.constFind(key); it != kept.constEnd())
        return *it;
    // Emptied as a whole when full, which bounds the table without tracking use; fonts still
    // needed are rebuilt on the next request.
    if (kept.size() >= kMaximumKeptFonts)
        kept.clear();
    const FontFaceDetails& details = m_face->details();
    QFont font;
    // Names the installed family that fontconfig chose, not the one asked for, so Qt does not have
    // to find a substitute of its own.
    font.setFamilies({details.resolvedFamily});
    if (!details.resolvedStyle.isEmpty())
        font.setStyleName(details.resolvedStyle);
    // Dividing by the ratio makes the pixel size equal the size in points: at 96 dpi a 12 point
    // font is set to 9 points, which Qt renders as 12 pixels.
    font.setPointSizeF(m_size / FontDetail::pixelsPerPoint());
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    kept.insert(key, font);
    return font;
}

namespace FontDetail {
// Callers test for the null font first, since its qFont() is the application's default font and
// would give that font's metrics.
QFontMetricsF metrics(const Font& font) { return QFontMetricsF(font.qFont()); }
} // namespace FontDetail

qreal Font::ascender() const { return isNull() ? 0 : FontDetail::metrics(*this).ascent(); }
// Qt reports descent as a positive distance downward; the sign is turned so that adding it to the
// baseline goes below it. underlinePosition does the same.
qreal Font::descender() const { return isNull() ? 0 : -FontDetail::metrics(*this).descent(); }
// Some fonts report negative leading; it counts as none, so it cannot shrink defaultLineHeight.
qreal Font::leading() const { return isNull() ? 0 : std::max<qreal>(0, FontDetail::metrics(*this).leading()); }
qreal Font::capHeight() const { return isNull() ? 0 : FontDetail::metrics(*this).capHeight(); }
qreal Font::xHeight() const { return isNull() ? 0 : FontDetail::metrics(*this).xHeight(); }
qreal Font::underlinePosition() const { return isNull() ? 0 : -FontDetail::metrics(*this).underlinePos(); }
qreal Font::underlineThickness() const { return isNull() ? 0 : FontDetail::metrics(*this).lineWidth(); }

QRectF Font::boundingRectForFont() const
{
    if (isNull())
        return {};
    // Six sample characters supply the left edge and an average width, used if it exceeds the
    // reported maximum. The height comes from the ascender and descender: 9 and -3 give a box from
    // -3 that is 12 high.
    const QRectF r = FontDetail::metrics(*this).boundingRect(QStringLiteral("ÁgjWM|"));
    const qreal maxWidth = FontDetail::metrics(*this).maxWidth();
    return QRectF(r.left(), descender(), std::max(maxWidth, r.width() / 6), ascender() - descender());
}

qreal Font::advancementForCharacter(char32_t c) const
{
    // Converting from UCS-4 turns a character beyond U+FFFF into a surrogate pair, so it is
    // measured as one character.
    return isNull() ? 0 : FontDetail::metrics(*this).horizontalAdvance(QString::fromUcs4(&c, 1));
}

QRectF Font::boundingRectForCharacter(char32_t c) const
{
    if (isNull())
        return {};
    const QRectF r = FontDetail::metrics(*this).boundingRect(QString::fromUcs4(&c, 1));
    // Qt's y runs down, so its bottom edge, negated, becomes the origin: a top of -8 and a bottom
    // of 2 give y -2 and height 10, reaching up to 8.
    return QRectF(r.left(), -r.bottom(), r.width(), r.height()); // flip to y up
}

qreal Font::widthOfString(const QString& s) const
{
    return isNull() ? 0 : FontDetail::metrics(*this).horizontalAdvance(s);
}

bool operator==(const Font& a, const Font& b)
{
    // Two null fonts are equal, and a null font differs from any other.
    if (!a.m_face || !b.m_face)
        return !a.m_face && !b.m_face;
    // Compares the name asked for, so two names drawn with the same installed face remain
    // different fonts, and no lookup is triggered.
    return a.m_face->name == b.m_face->name && a.m_size == b.m_size;
}

size_t qHash(const Font& f, size_t seed)
{
    // Uses the same name and size as operator==, so equal fonts hash alike; a change to one must
    // be made in the other.
    return qHashMulti(seed, f.fontName(), f.pointSize());
}

QDebug operator<<(QDebug debug, const Font& font)
{
    // Restores the caller's spacing on return, since nospace() would otherwise carry over into
    // what is printed next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Font(" << font.fontName() << ", " << font.pointSize() << ")";
    return debug;
}
