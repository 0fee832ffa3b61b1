/*
 * Turns a simple font's dictionary into a face to draw with, an encoding and 256 advances. The
 * constructor runs three steps in order: deriveFont picks an installed face, an embedded program
 * or a close substitute; reencodeFont sets the glyph names; calculateWidths fills the advances
 * from metrics files, measurement and the Widths array. Drawing then uses both the document's
 * advances and those of the face, to stretch a substitute to the width that the document expects.
 */
#include "PDFFontType1.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFStream.h"

#include "AppKit/Font.h"
#include "Foundation/MacRomanEncoding.h"
#include "Graphics/GraphicsContext.h"

#include <fontconfig/fontconfig.h>

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <mutex>

namespace PDFFontType1Detail {

// The names documents use that the resident fonts know under another.
const QHash<QString, QString>& substitutions()
{
    // Matched against the complete name, so a style that is not listed, such as "Univers-Italic",
    // falls to the guesses in closestResidentFontName.
    static const QHash<QString, QString> table = {
        {QStringLiteral("Univers"), QStringLiteral("Arial")},
        {QStringLiteral("Univers-Bold"), QStringLiteral("Arial-Bold")},
        {QStringLiteral("Univers-Condensed"), QStringLiteral("ArialNarrow")},
        {QStringLiteral("Univers-CondensedLight"), QStringLiteral("ArialNarrow")},
        {QStringLiteral("Univers-CondensedBold"), QStringLiteral("ArialNarrow-Bold")},
    };
    return table;
}

// The 14 standard fonts whose metrics are measured.
constexpr const char* kStandardFonts[] = {
    "Courier",      "Courier-Bold",      "Courier-Oblique",       "Courier-BoldOblique", "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",        "Times-Bold",
    "Times-Italic", "Times-BoldItalic",  "Symbol",                "ZapfDingbats",
};

// Font metrics files are small; anything larger is not one.
constexpr qint64 kMaxMetricsFileBytes = qint64(4) << 20;
// Dividing by this gives advances in units of the font size, as in PDFFont: 278 becomes 0.278.
constexpr double kMetricsUnitsPerEm = 1000.0; // units of metrics files

// Advances by glyph name from the character metrics of a metrics file ("C 32 ; WX 278 ; N space ;").
QHash<QString, double> readCharacterMetrics(const QString& path)
{
    QHash<QString, double> metrics;
    QFile file(path);
    // A file that cannot be opened, which includes the empty path of a face without metrics, gives
    // an empty table.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMetricsFileBytes)
        return metrics;
    const QByteArray contents = file.readAll();
    for (const QByteArray& line : contents.split('\n')) {
        if (!line.startsWith("C "))
            continue;
        QString glyph;
        // Negative until a WX field is read, so that a line without an advance is not stored with
        // width 0.
        double advance = -1;
        // The example line splits at its semicolons into "C 32", "WX 278" and "N space" once
        // trimmed, and stores 0.278 under "space".
        for (const QByteArray& field : line.split(';')) {
            const QByteArray item = field.trimmed();
            if (item.startsWith("WX "))
                advance = item.mid(3).trimmed().toDouble();
            else if (item.startsWith("N "))
                glyph = QString::fromLatin1(item.mid(2).trimmed());
        }
        // Codes without a glyph take the missing width, never the advance of the font's .notdef.
        if (!glyph.isEmpty() && glyph != QLatin1String(".notdef") && advance >= 0 && !metrics.contains(glyph))
            metrics.insert(glyph, advance / kMetricsUnitsPerEm);
    }
    return metrics;
}

// The metrics file installed beside a face of that PostScript name, or empty.
QString metricsFileOfFace(const QString& postScriptName)
{
    if (postScriptName.isEmpty())
        return {};
    QString found;
    FcPattern* pattern = FcPatternCreate();
    const QByteArray utf8 = postScriptName.toUtf8();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(utf8.constData()));
    // Only the file path is asked for, as nothing else of the matching faces is read.
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    // Several files may carry the same PostScript name; the search goes on until one of them has
    // metrics beside it.
    for (int i = 0; set && i < set->nfont && found.isEmpty(); ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        const QFileInfo face(QString::fromUtf8(reinterpret_cast<const char*>(file)));
        // Only the last suffix is replaced, so "/fonts/a.b.pfb" leads to "/fonts/a.b.afm".
        const QString metrics = face.absolutePath() + u'/' + face.completeBaseName() + QStringLiteral(".afm");
        if (QFileInfo::exists(metrics))
            found = metrics;
    }
    // The path strings belonged to this set; found is a copy and outlives it.
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// The installed face of the name, when one answers to it or to one of its aliases.
std::optional<Font> installedFont(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const Font font = Font::fontWithName(name, 1);
    if (font.isNull() || font.isSubstituted() || font.filePath().isEmpty())
        return std::nullopt;
    return font;
}

} // namespace PDFFontType1Detail

// Indexed by family and style: the rows start at 0, 4, 8 and 12, and within a row bold adds 2 and
// italic adds 1. The Symbol row repeats one name so that the same sum works for it.
// closestResidentFontName depends on this order.
const std::array<const char*, 16> PDFFontType1::substituteFontNames = {
    "Helvetica",   "Helvetica-Oblique",  "Helvetica-Bold", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Italic",       "Times-Bold",     "Times-BoldItalic",
    "Symbol",      "Symbol",             "Symbol",         "Symbol",
    "Courier",     "Courier-Italic",     "Courier-Bold",   "Courier-BoldItalic",
};

// Reads the metrics of the standard fonts on the first call and keeps them for the process, so the
// pointer stays valid. The result is null for a font that is not standard, not installed or has no
// usable metrics file; calculateWidths then measures the glyphs or takes the missing width.
const QHash<QString, double>* PDFFontType1::residentMetrics(const QString& fontName)
{
    static const QHash<QString, QHash<QString, double>> metrics = [] {
        QHash<QString, QHash<QString, double>> measured;
        for (const char* standard : PDFFontType1Detail::kStandardFonts) {
            const QString name = QString::fromLatin1(standard);
            const std::optional<Font> font = PDFFontType1Detail::installedFont(name);
            if (!font)
                continue;
            // The file is looked up by the PostScript name of the face found, which can differ
            // from the standard name, while the result is stored under the standard name.
            QHash<QString, double> advances =
                PDFFontType1Detail::readCharacterMetrics(PDFFontType1Detail::metricsFileOfFace(font->resolvedPostScriptName()));
            if (!advances.isEmpty())
                measured.insert(name, advances);
        }
        return measured;
    }();
    const auto it = metrics.constFind(fontName);
    return it == metrics.cend() ? nullptr : &*it;
}

PDFFontType1::PDFFontType1(const QString& name, PDFObject* object) : PDFFont(name, object)
{
    // The descriptor is optional: without it m_fontDescriptor is null, and each use below checks
    // for that.
    PDFObject* descriptor = fontDictionary()->resolvedObjectForKey(QStringLiteral("FontDescriptor"));
    m_fontDescriptor = Ref<PDFDictionary>(descriptor ? descriptor->dictionary() : nullptr);
    processFont();
}

PDFFontType1::~PDFFontType1() = default;

// The order matters. reencodeFont looks at the resident name that deriveFont chose, and
// calculateWidths needs the face, the glyph names and the Mac OS Roman codes set by the two steps
// before it. As this runs from the constructor, virtual calls made here do not reach overrides in
// a further subclass.
void PDFFontType1::processFont()
{
    deriveFont();
    reencodeFont();
    calculateWidths();
}

bool PDFFontType1::useInstalledFont(const QString& fontName)
{
    const std::optional<Font> font = PDFFontType1Detail::installedFont(fontName);
    if (!font)
        return false;
    // Loaded at a size of one pixel; measuredWidth divides by that size again. If loading fails,
    // m_fontRef keeps its earlier value.
    QRawFont raw(font->filePath(), 1.0);
    if (!raw.isValid())
        return false;
    m_fontRef = raw;
    return true;
}

// Looks for an exact substitute first, and otherwise guesses the style from parts of the name and
// from the descriptor's flags. "Palatino-BoldItalic" is serif, bold and italic: 4 + 2 + 1 = 7,
// which is "Times-BoldItalic".
QString PDFFontType1::closestResidentFontName(const QString& pdfName, PDFDictionary* descriptor, bool* allCaps)
{
    const auto substitute = PDFFontType1Detail::substitutions().constFind(pdfName);
    // This return leaves allCaps unset, so the caller has to initialise it.
    if (substitute != PDFFontType1Detail::substitutions().cend())
        return *substitute;
    bool bold = pdfName.contains(QLatin1String("Bold")) || pdfName.contains(QLatin1String("Black"));
    bool italic = pdfName.contains(QLatin1String("Italic")) || pdfName.contains(QLatin1String("Oblique"));
    bool fixed = pdfName.contains(QLatin1String("Courier")) || pdfName.contains(QLatin1String("Monaco"));
    bool serif = pdfName.contains(QLatin1String("Palatino")) || pdfName.contains(QLatin1String("Times"));
    const bool symbolic = pdfName.contains(QLatin1String("Symbol"));
    // The flags only add to what the name said and never take a style away. Weight is judged by
    // the name alone.
    if (descriptor) {
        PDFObject* flagsObject = descriptor->resolvedObjectForKey(QStringLiteral("Flags"));
        const auto flags = uint32_t(flagsObject ? flagsObject->intValue() : 0);
        italic = italic || (flags & 0x40);
        serif = serif || (flags & 0x2);
        fixed = fixed || (flags & 0x1);
        if (allCaps)
            *allCaps = flags & (0x10000 | 0x20000);
    }
    // Serif wins over fixed pitch, and fixed pitch over symbolic. With flags 0x41 and a name that
    // says nothing, the font is fixed and italic: 12 + 1 = 13, "Courier-Italic".
    const int base = serif ? 4 : fixed ? 12 : symbolic ? 8 : 0;
    return QString::fromLatin1(substituteFontNames[size_t(base + (bold ? 2 : 0) + (italic ? 1 : 0))]);
}

void PDFFontType1::deriveFont()
{
    m_residentFontName.clear();
    // The descriptor's FontName is preferred; BaseFont is read only when that left the name empty.
    if (m_fontDescriptor)
        if (PDFObject* fontName = m_fontDescriptor->resolvedObjectForKey(QStringLiteral("FontName")))
            m_pdfFontName = fontName->stringValue();
    if (m_pdfFontName.isEmpty())
        if (PDFObject* baseFont = fontDictionary()->resolvedObjectForKey(QStringLiteral("BaseFont")))
            m_pdfFontName = baseFont->stringValue();

    if (!m_pdfFontName.isEmpty()) {
        // The dingbats are installed as ZapfDingbatsITC on some systems and under the PDF's own
        // name on others.
        QStringList candidates{m_pdfFontName};
        if (m_pdfFontName == QLatin1String("ZapfDingbats"))
            candidates.prepend(QStringLiteral("ZapfDingbatsITC"));
        for (const QString& candidate : candidates) {
            if (useInstalledFont(candidate)) {
                // The PDF's own name is kept for the dingbats, because residentMetrics lists them
                // under "ZapfDingbats".
                m_residentFontName = candidate == QLatin1String("ZapfDingbatsITC") ? m_pdfFontName : candidate;
                m_isNative = true;
                break;
            }
        }
    }
    // The embedded program is tried only when no installed face has the font's name, so an
    // installed face takes precedence over it.
    if (!m_isNative && m_fontDescriptor) {
        // The program of a Type 1 font, a TrueType font or a compact font.
        for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
            PDFObject* program = m_fontDescriptor->resolvedObjectForKey(QString::fromLatin1(key));
            if (!program || program->objectType() != PDFObject::StreamKind)
                continue;
            const QByteArray data = program->unpackedData();
            // An empty or oversized program is skipped, and the next key still gets its turn; so
            // does a program that fails to load below.
            if (data.isEmpty() || data.size() > kMaxFontProgramBytes)
                continue;
            QRawFont raw;
            raw.loadFromData(data, 1.0, QFont::PreferDefaultHinting);
            if (raw.isValid()) {
                m_fontRef = raw;
                // The resident name stays empty in this case, which executeWithSize and the
                // bounding box below rely on.
                m_isDownloaded = true;
                break;
            }
        }
    }
    // Neither an installed nor an embedded face was found, so a similar one is used. Such a font
    // has both flags false, which makes drawCharacter scale its glyphs.
    if (!m_isNative && !m_isDownloaded) {
        bool caps = false;
        m_residentFontName = closestResidentFontName(m_pdfFontName, m_fontDescriptor.get(), &caps);
        m_allCaps = caps;
        if (!useInstalledFont(m_residentFontName)) {
            m_residentFontName = QStringLiteral("Helvetica");
            // The result is not checked, so m_fontRef can remain invalid when this face is missing
            // too; measuredWidth tests for that.
            useInstalledFont(m_residentFontName);
        }
    }
    m_fontMatrix = QTransform();

    PDFObject* box = m_fontDescriptor ? m_fontDescriptor->resolvedObjectForKey(QStringLiteral("FontBBox")) : nullptr;
    if (box && box->array() && box->array()->count() >= 4) {
        // Glyph space is a thousandth of the font size.
        const QRectF rect = box->array()->rect().normalized();
        m_boundingBox = QRectF(rect.x() / 1000, rect.y() / 1000, rect.width() / 1000, rect.height() / 1000);
    } else {
        // A font drawn from its embedded program has no resident name, so Helvetica's box at size
        // 1 stands in for it.
        const QString name = m_residentFontName.isEmpty() ? QStringLiteral("Helvetica") : m_residentFontName;
        m_boundingBox = Font::fontWithName(name, 1).boundingRectForFont();
    }
}

void PDFFontType1::reencodeFont()
{
    const EncodingChoice choice = getEncodingName();
    QString name = choice.name;
    // Also reached for an Encoding dictionary without BaseEncoding; its differences are then
    // applied on top of the default chosen here.
    if (name.isEmpty())
        name = m_residentFontName == QLatin1String("Symbol") ? QStringLiteral("SymbolEncoding") : QStringLiteral("StandardEncoding");
    setNativeEncodingToName(name, choice.differences.get());
}

// Works in two passes. The first finds the advances of the face itself and stores them in both
// arrays. The second overwrites m_widths from the document's Widths, if there are any, and leaves
// m_residentFontWidths as it was, so that drawCharacter can compare the two.
void PDFFontType1::calculateWidths()
{
    PDFObject* missingObject = m_fontDescriptor ? m_fontDescriptor->resolvedObjectForKey(QStringLiteral("MissingWidth")) : nullptr;
    const double missing = missingObject ? missingObject->floatValue() / 1000.0 : 0.0;
    const QHash<QString, double>* metrics = residentMetrics(m_residentFontName);
    for (int code = 0; code < 256; ++code) {
        // Without metrics this is an empty iterator that must not be read, which is why the tests
        // below check metrics first.
        const auto found = metrics ? metrics->constFind(nativeEncoding()[code]) : QHash<QString, double>::const_iterator();
        double w = metrics && found != metrics->cend() ? *found : missing;
        // Measuring is the last resort: a glyph absent from the metrics takes MissingWidth if the
        // descriptor gives one, and is measured only if it does not.
        if ((!metrics || found == metrics->cend()) && !missingObject)
            w = measuredWidth(uchar(code)).value_or(missing);
        m_widths[size_t(code)] = w;
        m_residentFontWidths[size_t(code)] = w;
    }
    PDFObject* widthsObject = fontDictionary()->resolvedObjectForKey(QStringLiteral("Widths"));
    PDFArray* widths = widthsObject ? widthsObject->array() : nullptr;
    // Without a Widths array the advances of the face remain in force.
    if (!widths)
        return;
    PDFObject* firstObject = fontDictionary()->resolvedObjectForKey(QStringLiteral("FirstChar"));
    PDFObject* lastObject = fontDictionary()->resolvedObjectForKey(QStringLiteral("LastChar"));
    const int first = firstObject ? firstObject->intValue() : 0;
    const int last = lastObject ? lastObject->intValue() : 255;
    for (int code = 0; code < 256; ++code) {
        // With FirstChar 32 and Widths [278 355], code 32 gets 0.278 and code 33 gets 0.355, while
        // 31 and 34 keep the missing width.
        double w = missing;
        // Codes past the end of a short Widths array take the missing width.
        if (code >= first && code <= last && uint32_t(code - first) < widths->count()) {
            const Ref<PDFObject> entry = widths->objectAtIndex(uint32_t(code - first));
            PDFObject* value = entry ? entry->realObject() : nullptr;
            // An entry that is there but is no number counts as 0, not as the missing width.
            w = value && value->objectType() == PDFObject::NumberKind ? value->floatValue() / 1000.0 : 0.0;
        }
        m_widths[size_t(code)] = w;
    }
}

std::optional<double> PDFFontType1::measuredWidth(uchar code) const
{
    // Without metrics by glyph name, the glyph of the code's Mac OS Roman character is measured
    // on the font drawn with, so that text in fonts without widths still advances.
    const uchar roman = nativeToMacOSRomanEncoding()[code];
    // Code 0 means that the glyph name has no Mac OS Roman equivalent, so there is no character to
    // look up.
    if (!m_fontRef.isValid() || roman == 0)
        return std::nullopt;
    const QList<quint32> glyphs = m_fontRef.glyphIndexesForString(stringFromMacRoman(QByteArray(1, char(roman))));
    // Glyph 0 is the font's own undefined glyph, whose advance would say nothing about the
    // character.
    if (glyphs.size() != 1 || glyphs.first() == 0)
        return std::nullopt;
    // Design metrics avoid hinted advances, which would be far too coarse at a size of one pixel.
    const QList<QPointF> advances = m_fontRef.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    return advances.isEmpty() ? std::nullopt : std::optional<double>(advances.first().x() / m_fontRef.pixelSize());
}

void PDFFontType1::executeWithSize(QPainter& painter, qreal size) const
{
    const QString name = m_residentFontName.isEmpty() && !m_fontRef.isValid() ? QStringLiteral("Courier") : m_residentFontName;
    // An embedded font has no resident name and is asked for by the family name of its program.
    QFont font = name.isEmpty() ? QFont(m_fontRef.familyName()) : Font::fontWithName(name, size).qFont();
    // Qt accepts only point sizes above zero, so a zero or negative size is raised to a tiny one.
    font.setPointSizeF(std::max<qreal>(size, 0.01));
    painter.setFont(font);
}

// Fits a substitute face to the document's advances. If the document gives 0.5 and the face has
// 0.625, the glyph is scaled horizontally by 0.8. The caller's matrix is changed as well, so it
// carries this scale after the call.
void PDFFontType1::drawCharacter(uchar code, QTransform& textMatrix, GraphicsContext& context) const
{
    const double resident = m_residentFontWidths[code];
    // A zero advance of the face is left out because it would be the divisor. The scale stands on
    // the left of the product, so it acts on the glyph before the text matrix does.
    if (!m_isDownloaded && !m_isNative && resident != 0.0)
        textMatrix = QTransform::fromScale(m_widths[code] / resident, 1.0) * textMatrix;
    context.concatCTM(textMatrix);
}

QString PDFFontType1::description() const
{
    // Base is empty for a font drawn from its embedded program.
    return QStringLiteral("{ PDF:%1, Base:%2, Name:%3 }").arg(m_pdfFontName, m_residentFontName, resourceName());
}
