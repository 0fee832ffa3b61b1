/*
 * Turns a tree of outline nodes into an outliner document, written as UTF-8 XML. dataForGraphics
 * has the layout code derive the nodes and passes them to dataForNodes, which writes the prologue
 * and the columns and then one item per node through writeTopic, which calls itself for the
 * children. The write functions share one OutlinerXML, which appends to a single byte array and
 * keeps the stack of open elements, so each function must close what it opens before it returns.
 * Within an element, attributes have to come before text and children. Rich text is cut into runs
 * of equal attributes, each with its own style and literal text.
 */
#include "export/KMKytoOutlinerExportFilter.h"

#include "AppKit/Font.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextTableBlock.h"
#include "KytoAppKit/KAColor.h"
#include "KytoAppKit/KAColorXML.h"
#include "graphics/Graphic.h"
#include "layout/KMOutlineNode.h"
#include "layout/KMOutlinerFormat.h"
#include "layout/LayoutManager.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace KMKytoOutlinerExportFilterDetail {

constexpr qreal kPlainFontSize = 12.0;       // points: with Helvetica, the style nobody chose
constexpr qreal kBoldWeightTrait = 0.9;      // what a bold face's weight is written as at least
constexpr qreal kWeightTraitPerStep = 0.1;   // a step of the font manager's 1…15 weight scale
constexpr int kRegularWeight = kFontWeightRegular;
constexpr qreal kWeightScale = 10.0;         // the weight trait is written times ten

// Builds the document as UTF-8 text. Nothing is indented: white space inside "lit" is the text's
// own, and the format gives it no meaning anywhere else.
class OutlinerXML {
public:
    // The array is held by reference and has to outlive the writer; whatever it already contains
    // stays in front.
    explicit OutlinerXML(QByteArray& out) : m_out(out) {}

    void open(const char* name)
    {
        // The parent's start tag still lacks its closing bracket if this is its first child.
        closeStartTag();
        m_out.append('<').append(name);
        // Only the pointer is kept until close(), so the name must outlive the element, as
        // literals and constants do.
        m_open.append(name);
        // The tag stays unfinished so that attribute() can add to it and close() can shorten an
        // element without content to the self-closing form.
        m_startTagOpen = true;
    }
    // Appends to the buffer without looking at m_startTagOpen, so it belongs right after open() or
    // another attribute; after text or a child it would land in the content.
    void attribute(const char* name, const QString& value)
    {
        m_out.append(' ').append(name).append("=\"");
        appendEscaped(value.toUtf8(), true);
        m_out.append('"');
    }
    // Takes the value as it is, without escaping, so it is for fixed strings free of quotes and
    // markup characters. A string literal picks this overload because it needs no conversion to
    // QString.
    void attribute(const char* name, const char* value) { m_out.append(' ').append(name).append("=\"").append(value).append('"'); }
    void text(const QString& value)
    {
        closeStartTag();
        appendEscaped(value.toUtf8(), false);
    }
    void close()
    {
        // takeLast() needs an open element, so each close() has to answer one open().
        const char* name = m_open.takeLast();
        if (m_startTagOpen) {
            m_out.append("/>");
            // Cleared so that the parent, which now has content, is closed with a full end tag.
            m_startTagOpen = false;
            return;
        }
        m_out.append("</").append(name).append('>');
    }
    // A complete element given as text (the colour writer's).
    void raw(const QByteArray& element)
    {
        closeStartTag();
        m_out.append(element);
    }
    // Finishes a pending start tag first, so bytes appended through the returned array become
    // content rather than part of the tag.
    QByteArray& out()
    {
        closeStartTag();
        return m_out;
    }

private:
    void closeStartTag()
    {
        if (m_startTagOpen) {
            m_out.append('>');
            m_startTagOpen = false;
        }
    }
    // Escapes markup and leaves out what XML 1.0 cannot hold at all (control characters other
    // than tab and line breaks, U+FFFE and U+FFFF), so any text gives a well-formed document.
    // In attributes tabs and line breaks are written as references so that they survive.
    void appendEscaped(const QByteArray& utf8, bool inAttribute)
    {
        const qsizetype size = utf8.size();
        const char* bytes = utf8.constData();
        // Start of the stretch not yet copied; plain bytes go out in one piece when a replacement
        // or the end is reached. For a&b, i = 1 flushes the a, appends the reference and sets
        // plainFrom to 2, and the last flush writes the b.
        qsizetype plainFrom = 0;
        auto flush = [&](qsizetype to) {
            if (to > plainFrom)
                m_out.append(bytes + plainFrom, to - plainFrom);
        };
        for (qsizetype i = 0; i < size; ++i) {
            // The cast keeps bytes from 0x80 up from turning negative where char is signed; they
            // would then pass for control characters and be dropped.
            const auto c = static_cast<unsigned char>(bytes[i]);
            // Null means the byte stays as it is, while an empty string means it is left out.
            const char* replacement = nullptr;
            qsizetype skip = 1;
            if (c == '&')
                replacement = "&amp;";
            else if (c == '<')
                replacement = "&lt;";
            else if (c == '>')
                replacement = "&gt;";
            else if (c == '"' && inAttribute)
                replacement = "&quot;";
            else if (c == '\t' || c == '\n' || c == '\r')
                replacement = !inAttribute ? nullptr : c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
            else if (c < 0x20)
                replacement = "";
            else if (c == 0xEF && i + 2 < size && static_cast<unsigned char>(bytes[i + 1]) == 0xBF
                     && (static_cast<unsigned char>(bytes[i + 2]) & 0xFE) == 0xBE) {
                // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8 and differ only in the
                // lowest bit, which the test masks off. U+FFFD ends in BD, fails the test and is
                // kept.
                replacement = "";
                skip = 3;
            }
            if (!replacement)
                continue;
            flush(i);
            m_out.append(replacement);
            plainFrom = i + skip;
            // The loop adds the last step itself, so a three-byte character moves i by 2 here and
            // by 3 in all.
            i += skip - 1;
        }
        flush(size);
    }

    QByteArray& m_out;
    QList<const char*> m_open;
    bool m_startTagOpen = false;
};

// The font descriptor's weight trait, −1 to 1 with 0 for a regular face, from the font
// manager's weight scale.
qreal weightTrait(const Font& font) { return (font.weight() - kRegularWeight) * kWeightTraitPerStep; }

const char* lineStyleName(int style)
{
    const int kind = style & kUnderlineStyleMask;
    // Double is made of several bits, one of them the bit of single, so it is compared in full and
    // before single; the other way round a double line would come out as single.
    if ((kind & NSUnderlineStyleDouble) == NSUnderlineStyleDouble)
        return "double";
    if (kind & NSUnderlineStyleSingle)
        return "single";
    if (kind & NSUnderlineStyleThick)
        return "thick";
    return "";
}

// Null for a solid or unknown pattern tells the callers to leave the pattern value out.
const char* linePatternName(int style)
{
    switch (style & kUnderlinePatternMask) {
    case NSUnderlinePatternDot: return "dot";
    case NSUnderlinePatternDash: return "dash";
    case NSUnderlinePatternDashDot: return "dash dot";
    case NSUnderlinePatternDashDotDot: return "dash dot dot";
    default: return nullptr;
    }
}

// Six decimals with a point whatever the locale: 12 becomes 12.000000.
QString formatted(qreal value) { return QString::asprintf("%f", value); }

std::optional<Shadow> shadowAttribute(const TextAttributes& attributes)
{
    const QVariant value = attributes.value(NSShadowAttributeName);
    if (value.metaType() != QMetaType::fromType<Shadow>())
        return std::nullopt;
    return value.value<Shadow>();
}

void writeValue(OutlinerXML& xml, const char* key, const QString& value)
{
    xml.open("value");
    xml.attribute("key", key);
    xml.text(value);
    xml.close();
}

void writeColorValue(OutlinerXML& xml, const char* key, const std::optional<Color>& color)
{
    xml.open("value");
    xml.attribute("key", key);
    // Without a colour the element is still written, with its key and no content; font-fill relies
    // on this, while the other callers ask only when they have a colour.
    if (color) {
        QByteArray element;
        KAColor::appendXML(element, *color);
        xml.raw(element);
    }
    xml.close();
}

// The run's font style, or nothing for a run without a font or in the plain style.
void writeFontStyle(OutlinerXML& xml, const TextAttributes& attributes)
{
    const QVariant fontValue = attributes.value(NSFontAttributeName);
    if (fontValue.metaType() != QMetaType::fromType<Font>())
        return;
    const Font font = fontValue.value<Font>();
    if (font.isNull() || font.familyName().isEmpty())
        return;
    const std::optional<Color> textColor = colorAttribute(attributes.value(NSForegroundColorAttributeName));
    const qreal weight = weightTrait(font);
    const int underline = int(numberAttribute(attributes, NSUnderlineStyleAttributeName));
    const std::optional<Color> underlineColor = colorAttribute(attributes.value(NSUnderlineColorAttributeName));
    const int strikethrough = int(numberAttribute(attributes, NSStrikethroughStyleAttributeName));
    const std::optional<Color> strikethroughColor = colorAttribute(attributes.value(NSStrikethroughColorAttributeName));
    const std::optional<Shadow> shadow = shadowAttribute(attributes);
    const qreal kerning = numberAttribute(attributes, NSKernAttributeName);

    // fontName is the face, not the family, so a bold or oblique Helvetica is not plain even at 12
    // points. One underline or any kerning is enough to bring out the whole style, font and size
    // included.
    const bool plain = font.fontName() == QLatin1String("Helvetica") && font.pointSize() == kPlainFontSize
                       && (!textColor || KAColor::isSimilarToColor(*textColor, Color::colorWithCalibratedRed(1, 1, 1, 1)))
                       && weight == 0 && underline == 0 && !underlineColor && strikethrough == 0 && !strikethroughColor
                       && !shadow && kerning == 0;
    if (plain)
        return;

    xml.open("style");
    writeValue(xml, "font-family", font.familyName());
    writeValue(xml, "font-size", formatted(font.pointSize()));
    writeColorValue(xml, "font-fill", textColor);
    const FontTraitMask traits = font.traits();
    if (traits & NSItalicFontMask)
        writeValue(xml, "font-italic", QStringLiteral("yes"));
    if (weight != 0) {
        // A bold face is written as 9.000000 whatever its own trait, heavier ones included. Other
        // faces keep theirs: one that is two steps above regular has the trait 0.2 and is written
        // as 2.000000.
        const qreal written = (traits & NSBoldFontMask) && weight != kBoldWeightTrait ? kBoldWeightTrait : weight;
        writeValue(xml, "font-weight", formatted(written * kWeightScale));
    }
    if (underline != 0) {
        writeValue(xml, "underline-style", QString::fromLatin1(lineStyleName(underline)));
        if (underlineColor)
            writeColorValue(xml, "underline-color", underlineColor);
        // This flag lies outside the bits that lineStyleName and linePatternName look at, so it is
        // tested on the whole number.
        if (underline & NSUnderlineByWordMask)
            writeValue(xml, "underline-affinity", QStringLiteral("by word"));
        if (const char* pattern = linePatternName(underline))
            writeValue(xml, "underline-pattern", QString::fromLatin1(pattern));
    }
    if (strikethrough != 0) {
        writeValue(xml, "strikethrough-style", QString::fromLatin1(lineStyleName(strikethrough)));
        if (strikethroughColor)
            writeColorValue(xml, "strikethrough-color", strikethroughColor);
        if (const char* pattern = linePatternName(strikethrough))
            writeValue(xml, "strikethrough-pattern", QString::fromLatin1(pattern));
    }
    if (shadow) {
        writeColorValue(xml, "shadow-color", Color::fromQColor(shadow->shadowColor()));
        const QSizeF offset = shadow->shadowOffset();
        // These numbers are written as short as they can be, not with six decimals: an offset of 2
        // by -3 gives {2, -3}.
        writeValue(xml, "shadow-offset", QStringLiteral("{%1, %2}").arg(offset.width()).arg(offset.height()));
        writeValue(xml, "shadow-radius", formatted(shadow->shadowBlurRadius()));
    }
    if (kerning != 0)
        writeValue(xml, "kerning-adjust", formatted(kerning));
    xml.close();
}

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }

// A cell's text before the table's last column (the paragraph's last text block is a cell that
// ends before the table does), trimmed of line breaks and ended by a tab, so that the cells of a
// row come out tab-separated.
QString cellText(const QString& text, const TextAttributes& attributes)
{
    const QVariant value = attributes.value(NSTextBlocksAttributeName);
    if (value.metaType() != QMetaType::fromType<QList<TextTableBlock>>())
        return text;
    const QList<TextTableBlock> blocks = value.value<QList<TextTableBlock>>();
    if (blocks.isEmpty())
        return text;
    const TextTableBlock& cell = blocks.last();
    // In a table of three columns, a cell at column 0 with span 1 gives 1 and goes on to be
    // trimmed; one at column 1 with span 2 gives 3 and keeps its text, line break included, which
    // ends the row. The sum is taken in 64 bits so that large values cannot overflow.
    if (qint64(cell.startingColumn) + cell.columnSpan >= cell.numberOfColumns)
        return text;
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isLineBreak(text.at(from)))
        ++from;
    while (to > from && isLineBreak(text.at(to - 1)))
        --to;
    // A cell of nothing but line breaks has from equal to to here and comes out as a lone tab,
    // which keeps its place in the row.
    return text.mid(from, to - from) + u'\t';
}

// A QUrl is percent-encoded, a string is passed on unchanged, and any other value gives an empty
// result, which writeRichText treats as no link.
QString linkText(const QVariant& link)
{
    if (link.metaType() == QMetaType::fromType<QUrl>())
        return link.toUrl().toString(QUrl::FullyEncoded);
    return link.metaType() == QMetaType::fromType<QString>() ? link.toString() : QString();
}

// "text" › "p" › one "run" per attribute run.
void writeRichText(OutlinerXML& xml, const AttributedString& text)
{
    xml.open("text");
    xml.open("p");
    const QString& string = text.string();
    qsizetype index = 0;
    while (index < text.length()) {
        NSRange range;
        const TextAttributes attributes = text.attributesAtIndexLongestEffectiveRange(index, &range, NSRange{0, text.length()});
        const QString runText = cellText(string.mid(range.location, range.length), attributes);
        xml.open("run");
        writeFontStyle(xml, attributes);
        xml.open(KMOutlinerFormat::LiteralElement);
        const QString link = linkText(attributes.value(NSLinkAttributeName));
        if (!link.isEmpty()) {
            // A link's text goes into an attribute of the cell instead of the literal's content; a
            // tab added by cellText survives there as a character reference.
            xml.open("cell");
            xml.attribute("href", link);
            xml.attribute("name", runText);
            xml.close();
        } else {
            xml.text(runText);
        }
        xml.close();
        xml.close();
        // Moves on by at least one character, so an empty range cannot hold the loop in place.
        index = std::max(range.end(), index + 1);
    }
    xml.close();
    xml.close();
}

void writeColumns(OutlinerXML& xml, const QStringList& columns)
{
    xml.open("columns");
    for (qsizetype index = 0; index < columns.size(); ++index) {
        // The last column is the outline column and those before it are note columns: with Notes
        // and Title, :0 is the note column and :1 the outline.
        const bool outline = index == columns.size() - 1;
        xml.open("column");
        xml.attribute("is-outline-column", outline ? "yes" : "no");
        xml.attribute("id", QStringLiteral(":%1").arg(index));
        xml.attribute("is-note-column", outline ? "no" : "yes");
        xml.attribute("maximum-width", "1000000");
        xml.attribute("minimum-width", "13");
        xml.attribute("prints", "yes");
        xml.attribute("sort", "none");
        xml.attribute("status-sort", "none");
        xml.attribute("text-export-width", "40");
        xml.attribute("width", outline ? "200" : "100");
        xml.attribute("type", "text");
        xml.open("title");
        xml.open("text");
        xml.open("p");
        xml.open("run");
        // A note column's title stays an empty run; its name from the list is not written.
        if (outline) {
            xml.open(KMOutlinerFormat::LiteralElement);
            xml.text(columns.at(index));
            xml.close();
        }
        xml.close();
        xml.close();
        xml.close();
        xml.close();
        xml.close();
    }
    xml.close();
}

// Writes the node and, by recursion, everything below it. The node must not be null, but its
// graphic may be; then its plain string is written, without fill or notes.
void writeTopic(OutlinerXML& xml, KMOutlineNode* node)
{
    Graphic* graphic = node->graphic();
    // Taking the graphic again refreshes the text the node remembers.
    if (graphic)
        node->setGraphic(graphic);
    xml.open("item");
    xml.attribute("children-are-sections", "no");
    xml.attribute("expanded", "yes");
    xml.attribute("state", "unchecked");
    if (graphic) {
        const MorvaneStyle* style = graphic->styleForReading();
        const FillStyleElement* fill = style ? style->fillStyle() : nullptr;
        // A graphic may lack a style and a style a fill, and a fill that is present but not drawn
        // must not colour the row.
        if (fill && fill->draws()) {
            xml.open("style");
            writeColorValue(xml, "text-background-color", fill->color());
            xml.close();
        }
    }
    // Holds the outline text alone; the notes follow in an element of their own.
    xml.open("values");
    writeRichText(xml, graphic ? node->attributedStringText() : AttributedString(node->string()));
    xml.close();
    if (graphic && !graphic->notes().string().isEmpty()) {
        xml.open("note");
        xml.attribute("expanded", "no");
        writeRichText(xml, graphic->notes());
        xml.close();
    }
    for (const Ref<KMOutlineNode>& child : node->children()) {
        xml.open("children");
        writeTopic(xml, child.get());
        xml.close();
    }
    xml.close();
}

} // namespace KMKytoOutlinerExportFilterDetail

using namespace KMKytoOutlinerExportFilterDetail;

// The order matters: writeColumns makes the last entry the outline column.
KMKytoOutlinerExportFilter::KMKytoOutlinerExportFilter()
    : m_columns{QStringLiteral("Notes"), QStringLiteral("Title")}
{
}

// Each call makes a new filter, so callers share no state.
std::shared_ptr<KMKytoOutlinerExportFilter> KMKytoOutlinerExportFilter::kytoOutlinerExportFilter()
{
    return std::make_shared<KMKytoOutlinerExportFilter>();
}

QByteArray KMKytoOutlinerExportFilter::dataForGraphics(const QList<Graphic*>& graphics, KMModel* canvas)
{
    return dataForNodes(LayoutManager::outlineForGraphics(graphics, canvas));
}

QByteArray KMKytoOutlinerExportFilter::dataForNodes(const QList<Ref<KMOutlineNode>>& nodes)
{
    QByteArray data;
    OutlinerXML xml(data);
    // The declaration and document type are not elements, so they go in as raw bytes before the
    // first open().
    xml.out().append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ")
        .append(KMOutlinerFormat::RootElement)
        .append(" PUBLIC \"")
        .append(KMOutlinerFormat::KMOutlinerDTDPublicIdentifier)
        .append("\" \"")
        .append(KMOutlinerFormat::KMOutlinerDTDSystemIdentifier)
        .append("\">\n");
    xml.open(KMOutlinerFormat::RootElement);
    xml.attribute("xmlns", KMOutlinerFormat::KMOutlinerNamespace);
    writeColumns(xml, m_columns);
    xml.open("root");
    // Without nodes the root element is closed empty, and the document still has its columns.
    for (const Ref<KMOutlineNode>& node : nodes)
        writeTopic(xml, node.get());
    xml.close();
    xml.close();
    xml.out().append('\n');
    return data;
}
