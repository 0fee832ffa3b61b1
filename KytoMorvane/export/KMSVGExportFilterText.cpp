// Texts as "text" elements of positioned, measured "tspan"s, and the fonts they use described
// once per document as "font-face" definitions.
#include "export/KMSVGExportFilter.h"

#include "export/KMSVGSupport.h"
#include "export/XMLCFXMLTreeSink.h"
#include "export/XMLEscaping.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextStorage.h"
#include "document/KMModel.h"
#include "graphics/SolidGraphic.h"
#include "text/TextArea.h"

#include <QRawFont>
#include <QTransform>

#include <cmath>
#include <optional>

namespace {

// Font metrics are written per 1000 units of the em.
constexpr double kUnitsPerEm = 1000;
// Where the OS/2 table keeps the ten PANOSE-1 digits, and where the "post" table keeps the
// italic angle (16.16 fixed point).
constexpr qsizetype kPanoseOffset = 32;
constexpr qsizetype kPanoseLength = 10;
constexpr qsizetype kItalicAngleOffset = 4;
constexpr double kFixedOne = 65536.0;
// Two glyph locations this close in height stand on one line.
constexpr qreal kSameLineTolerance = 0.01; // points

// The PANOSE-1 digits of the face drawn, or null when it has no OS/2 table that holds them.
QString panoseOf(const Font& font)
{
    const QByteArray table = QRawFont::fromFont(font.qFont()).fontTable("OS/2");
    if (table.size() < kPanoseOffset + kPanoseLength)
        return QString();
    QStringList digits;
    for (qsizetype index = 0; index < kPanoseLength; ++index)
        digits.append(QString::number(quint8(table.at(kPanoseOffset + index))));
    return digits.join(QLatin1Char(' '));
}

// The italic angle of the face drawn, in degrees (0 when its "post" table does not say).
double italicAngleOf(const Font& font)
{
    const QByteArray table = QRawFont::fromFont(font.qFont()).fontTable("post");
    if (table.size() < kItalicAngleOffset + 4)
        return 0;
    const auto* bytes = reinterpret_cast<const uchar*>(table.constData()) + kItalicAngleOffset;
    const qint32 fixed = qint32(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]));
    return fixed / kFixedOne;
}

// Characters the layout gives no visible glyph: line and paragraph ends and other controls.
bool isShown(QChar character)
{
    switch (character.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return character != QChar(QChar::ObjectReplacementCharacter);
    }
}

// The width the layout gave characters [first, end) of one line: up to where the next character
// stands on the same line, or to the line's end. Measured again alone only where the layout does
// not say (right-to-left text).
qreal measuredWidth(TextLayoutManager& layoutManager, qsizetype first, qsizetype end, QPointF location,
                    const QRectF& lineUsedRect, const Font& font, QStringView characters)
{
    qreal right = lineUsedRect.right();
    if (end < layoutManager.numberOfGlyphs()) {
        const qsizetype next = layoutManager.glyphIndexForCharacterAtIndex(end);
        // Most runs end their line: the next glyph's line fragment says so before its place is
        // worked out.
        if (layoutManager.lineFragmentUsedRectForGlyphAtIndex(next) == lineUsedRect) {
            const QPointF after = layoutManager.locationForGlyphAtIndex(next);
            if (std::abs(after.y() - location.y()) < kSameLineTolerance)
                right = after.x();
        }
    }
    const qreal width = right - location.x();
    return width > 0 ? width : font.widthOfString(characters.toString());
}

struct TextRunContext {
    KMSVGExportFilter* filter;
    XMLMakerElement* text;
    // The font and colour of the last run's attributes: a text's lines mostly hand over one
    // attribute set (shared, not copied), whose values are read once.
    std::optional<TextAttributes> attributes;
    Font font;
    std::optional<Color> colour;
};

// One run of one line: the shown characters as a "tspan" at the first one's place, as wide as
// they measure.
void svgWriteText(const TextStorage& text, NSRange characterRange, TextLayoutManager& layoutManager, NSRange glyphRange,
                  const QRectF& lineUsedRect, const TextAttributes& attributes, void* context)
{
    if (characterRange.length <= 0 || glyphRange.length <= 0)
        return;
    const QString& string = text.string();
    qsizetype first = characterRange.location;
    qsizetype end = std::min<qsizetype>(characterRange.end(), string.size());
    while (first < end && !isShown(string.at(first)))
        ++first;
    while (end > first && !isShown(string.at(end - 1)))
        --end;
    if (first >= end)
        return;
    auto* run = static_cast<TextRunContext*>(context);
    if (!run->attributes || !run->attributes->isSharedWith(attributes)) {
        run->attributes = attributes;
        run->font = fontAttribute(attributes);
        run->colour = colorAttribute(attributes.value(NSForegroundColorAttributeName));
    }
    const Font& font = run->font;
    run->filter->useFont(font);
    auto span = run->text->openElement(QStringLiteral("tspan"));
    run->filter->setFontAttributes(font, span.get());
    if (run->colour)
        KMSVGExportFilter::setColorOnAttributes(*run->colour, "fill", "fill-opacity", span.get());
    const QPointF location = layoutManager.locationForGlyphAtIndex(layoutManager.glyphIndexForCharacterAtIndex(first));
    const QStringView characters = QStringView(string).mid(first, end - first);
    setAttributesFromPoint(span.get(), "x", "y", float(location.x()),
                           float(location.y() + lineUsedRect.y()));
    setAttributeFromNumber(span.get(), "textLength", float(measuredWidth(layoutManager, first, end, location, lineUsedRect, font, characters)));
    span->addString(characters);
    span->close();
}

} // namespace

void KMSVGExportFilter::doTextArea(TextArea* text, SolidGraphic* graphic, XMLMaker* element)
{
    if (!text || !text->displayContents() || text->displayContents()->length() == 0)
        return;
    // A graphic shown through a shared layer or a master canvas shows this canvas's values in
    // its text variables.
    KMModel* own = graphic->model();
    const bool elsewhere = m_nonretainedCurrentModel && own != m_nonretainedCurrentModel;
    const bool notified = graphic->notificationsAllowed();
    if (elsewhere) {
        graphic->disallowNotifications();
        text->updateDisplayContentsForModel(m_nonretainedCurrentModel);
    }

    {
        // A measure that the bounds still owe lays the text out for the runs too.
        const TextArea::MeasuredLayoutScope measuredLayout(text);
        const QPointF centre = graphic->center();
        const QRectF bounds = text->textBounds();
        QTransform transform;
        transform.translate(centre.x(), centre.y());
        transform.rotate(graphic->totalTextRotation());
        transform.translate(bounds.x() - centre.x(), bounds.y() - centre.y());
        auto textElement = element->openElement(QStringLiteral("text"));
        const QString placement = svgRepresentation(transform);
        if (!placement.isEmpty())
            textElement->addAttribute("transform", placement);
        TextStorage* contents = text->displayContents();
        const std::optional<Color> colour = colorAttribute(contents->attributesAtIndex(0, nullptr).value(NSForegroundColorAttributeName));
        setColorOnAttributes(colour.value_or(Color::blackColor()), "fill", "fill-opacity",
                             textElement.get());
        TextRunContext context{this, textElement.get(), {}, {}, {}};
        text->applyFunctionToRuns(&svgWriteText, &context);
        textElement->close();
    }

    if (elsewhere) {
        text->updateDisplayContentsForModel(own);
        if (notified)
            graphic->allowNotifications();
    }
}

void KMSVGExportFilter::useFont(const Font& font)
{
    if ((m_lastDescribedFont && *m_lastDescribedFont == font) || m_describedFonts.contains(font))
        return;
    QStringList remembered;
    auto face = m_defs->openElement(QStringLiteral("font-face"), KMSVGNamespace, KMSVGNamespace);
    const auto add = [&](const QString& name, const QString& value, bool remember) {
        face->addAttribute(name, value);
        if (remember)
            remembered << name << value;
    };
    const auto addMetric = [&](const char* name, double metric) {
        add(QLatin1String(name), KMCreateStringForSVGCoordinate(font.pointSize() > 0 ? metric * kUnitsPerEm / font.pointSize() : 0),
            false);
    };
    // A name no installed face answers to has no family of its own: its PostScript name's part
    // before the style ("Univers-Bold" is of "Univers").
    QString family = font.isSubstituted() ? QString() : font.familyName();
    if (family.isEmpty()) {
        const QString name = font.fontName();
        const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
        family = dash >= 0 ? name.left(dash) : name;
    }
    if (!family.isEmpty())
        add(QStringLiteral("font-family"), family, true);
    add(QStringLiteral("font-size"), KMCreateStringForSVGCoordinate(font.pointSize()), true);
    const QString panose = panoseOf(font);
    if (!panose.isNull())
        add(QStringLiteral("panose-1"), panose, false);
    add(QStringLiteral("units-per-em"), QStringLiteral("1000"), false);
    addMetric("underline-position", font.underlinePosition());
    addMetric("underline-thickness", font.underlineThickness());
    add(QStringLiteral("slope"), KMCreateStringForSVGCoordinate(italicAngleOf(font)), false);
    addMetric("x-height", font.xHeight());
    addMetric("cap-height", font.capHeight());
    addMetric("ascent", font.ascender());
    addMetric("descent", font.descender());
    const FontTraitMask traits = font.traits();
    if (traits & NSItalicFontMask)
        add(QStringLiteral("font-style"), QStringLiteral("italic"), true);
    if (traits & NSSmallCapsFontMask)
        add(QStringLiteral("font-variant"), QStringLiteral("small-caps"), true);
    add(QStringLiteral("font-weight"), traits & NSBoldFontMask ? QStringLiteral("bold") : QString::number(font.weight() * 100), true);
    if (traits & NSCondensedFontMask)
        add(QStringLiteral("font-stretch"), QStringLiteral("condensed"), true);
    else if (traits & NSNarrowFontMask)
        add(QStringLiteral("font-stretch"), QStringLiteral("narrower"), true);
    else if (traits & NSExpandedFontMask)
        add(QStringLiteral("font-stretch"), QStringLiteral("expanded"), true);
    else if (traits & NSCompressedFontMask)
        add(QStringLiteral("font-stretch"), QStringLiteral("compressed"), true);
    QStringList names;
    for (const QString& name : {font.fontName(), font.resolvedPostScriptName()})
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    if (!names.isEmpty()) {
        auto source = face->openElement(QStringLiteral("font-face-src"));
        for (const QString& name : std::as_const(names)) {
            source->openElement(QStringLiteral("font-face-name"))->addAttribute("name", name);
            source->openChild()->close();
        }
        source->close();
    }
    face->close();
    m_describedFonts.insert(font, remembered);
}

void KMSVGExportFilter::setFontAttributes(const Font& font, XMLMakerElement* element)
{
    // A text's runs nearly all share one font: the last one's attributes are kept at hand.
    if (!m_lastDescribedFont || !(*m_lastDescribedFont == font)) {
        const auto described = m_describedFonts.constFind(font);
        if (described == m_describedFonts.constEnd())
            return;
        m_lastDescribedFont = font;
        m_lastDescribedFontAttributes.clear();
        const QStringList& remembered = described.value();
        for (qsizetype index = 0; index + 1 < remembered.size(); index += 2)
            XMLEscaping::appendAttribute(m_lastDescribedFontAttributes, remembered.at(index).toStdString(),
                                         remembered.at(index + 1).toStdString());
    }
    element->addWrittenAttributes(m_lastDescribedFontAttributes);
}
