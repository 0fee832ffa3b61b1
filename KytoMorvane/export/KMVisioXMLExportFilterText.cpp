// The text of a shape in a Visio XML drawing: a Char row per attribute run, a Para row and a Tabs
// section per change of paragraph style, and the Text element whose markers name the rows that
// apply from there on.
#include "export/KMVisioXMLExportFilter.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/FontManager.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "Foundation/AttributedString.h"
#include "document/KMModel.h"

#include <algorithm>
#include <optional>

namespace KMVisioXMLTextDetail {

constexpr qreal kDefaultTabInterval = 28; // points
constexpr qreal kMissingFontSize = 12;    // points, with Helvetica
constexpr qreal kScriptSizeFactor = 1.5;
// Visio reads a negative SpLine as a proportion of the text height and a positive one as a fixed
// distance, so the sign has to stay. A line height multiple of 1.5 gives -1.8.
constexpr double kLineSpacingFactor = -1.2;
// The style bits are added into one Style number: bold with underline is 1 + 4 = 5.
constexpr int kBoldBit = 1;
constexpr int kItalicBit = 2;
constexpr int kUnderlineBit = 4;
constexpr int kSmallCapsBit = 8;

// Visio's HorzAlign codes; an alignment without a case of its own becomes 0, left.
int horizontalAlign(NSTextAlignment alignment)
{
    switch (alignment) {
    case NSRightTextAlignment: return 2;
    case NSCenterTextAlignment: return 1;
    case NSJustifiedTextAlignment: return 3;
    default: return 0;
    }
}

int tabAlignment(NSTextTabType type)
{
    switch (type) {
    case NSRightTabStopType: return 2;
    case NSCenterTabStopType: return 1;
    case NSDecimalTabStopType: return 3;
    default: return 0;
    }
}

// Tells whether the stops are left stops at exactly 28, 56, 84 points and so on. An empty list
// counts as default too, while a single stop at 30 points, or one that is right-aligned, does not.
bool hasDefaultTabStops(const ParagraphStyle& style)
{
    const QList<TextTab>& tabs = style.tabStops();
    for (qsizetype i = 0; i < tabs.size(); ++i)
        if (tabs.at(i).tabStopType() != NSLeftTabStopType || tabs.at(i).location() != kDefaultTabInterval * qreal(i + 1))
            return false;
    return true;
}

} // namespace KMVisioXMLTextDetail

// The shape must be the current tree when this is called. Text and its rows are built unattached,
// because the markers and characters are written run by run while the rows are still being
// collected; all of them join the shape at the end.
void KMVisioXMLExportFilter::_writeTextFromAttributedString(const AttributedString& text)
{
    using namespace KMVisioXMLTextDetail;
    if (text.length() == 0)
        return;
    const float scale = m_currentModel ? m_currentModel->scale() : 1.0f;
    // The element builder adds a line feed after each child. Within Text those would count as
    // characters of the shape's text, so they are held back until the tree is complete.
    m_whitespaceBlocked = true;
    const Node textElement = _createTreeNamed("Text");
    QList<Node> charRows;
    QList<Node> paraRows;
    QList<Node> tabSections;
    // Empty before the first run, so that run gets a Para row whatever its style.
    std::optional<ParagraphStyle> previousStyle;

    qsizetype position = 0;
    while (position < text.length()) {
        NSRange run;
        const TextAttributes attributes =
            text.attributesAtIndexLongestEffectiveRange(position, &run, NSRange{0, text.length()});
        if (run.length == 0)
            run = NSRange{position, 1};

        // Character row.
        const QByteArray charIndex = QByteArray::number(charRows.size());
        // The marker goes in ahead of the run's characters and carries the number its row is about
        // to get: the third run writes IX 2 while charRows still holds two rows.
        _addChildElementNamed("cp", {{"IX", charIndex}}, true, textElement);
        const Node charRow = _createTreeNamed("Char", {{"IX", charIndex}});
        // Makes the row the current tree for the builder calls below. The matching pop brings the
        // shape back, which the end of the method relies on.
        _pushTree(charRow);
        const QVariant fontValue = attributes.value(NSFontAttributeName);
        std::optional<Font> font;
        // A value of another type or a null font counts as no font: the run then has no trait bits
        // and takes the size of kMissingFontSize.
        if (fontValue.metaType() == QMetaType::fromType<Font>() && !fontValue.value<Font>().isNull())
            font = fontValue.value<Font>();
        _addChildElementNamedWithInt("Font", fontIDForFont(font ? &*font : nullptr));
        const std::optional<Color> color = colorAttribute(attributes.value(NSForegroundColorAttributeName));
        addChildElementWithRawValue("Color", _stringForColor(color), {}, kCurrentTree);
        int style = 0;
        if (font) {
            const FontTraitMask traits = FontManager::sharedFontManager().traitsOfFont(*font);
            style |= (traits & NSBoldFontMask) ? kBoldBit : 0;
            style |= (traits & NSItalicFontMask) ? kItalicBit : 0;
            style |= (traits & NSSmallCapsFontMask) ? kSmallCapsBit : 0;
        }
        // Underline styles are not told apart; one that is not zero sets the same bit.
        if (numberAttribute(attributes, NSUnderlineStyleAttributeName) != 0)
            style |= kUnderlineBit;
        _addChildElementNamedWithInt("Style", style);
        qreal size = font ? font->pointSize() : kMissingFontSize;
        // Only the sign picks the position, 1 for raised and 2 for lowered. The size grows as
        // well: 12 points become 18 before scaling.
        if (const double superscript = numberAttribute(attributes, NSSuperscriptAttributeName); superscript != 0) {
            _addChildElementNamedWithInt("Pos", superscript > 0 ? 1 : 2);
            size *= kScriptSizeFactor;
        }
        _addChildElementNamedWithInchesFromPoints("Size", size * scale);
        _addChildElementNamedWithFloat("ColorTrans", _alphaForColor(color));
        charRows.append(charRow);
        _popTree();

        // Paragraph rows and tab stops, when the style changes.
        const ParagraphStyle paragraph = paragraphStyleAttribute(attributes);
        // Compared with the preceding run only, so styles A, B, A give three Para rows, while runs
        // that differ just in font share one.
        if (!previousStyle || !(paragraph == *previousStyle)) {
            const QByteArray paraIndex = QByteArray::number(paraRows.size());
            _addChildElementNamed("pp", {{"IX", paraIndex}}, true, textElement);
            const Node paraRow = _createTreeNamed("Para", {{"IX", paraIndex}});
            _pushTree(paraRow);
            // IndFirst is relative to IndLeft: a first line at 10 points with a head indent of 30
            // gives -20, a hanging indent.
            _addChildElementNamedWithInchesFromPoints("IndFirst", paragraph.firstLineHeadIndent() - paragraph.headIndent());
            _addChildElementNamedWithInchesFromPoints("IndLeft", paragraph.headIndent());
            // A negative tail indent is a distance in from the right margin, so -15 becomes an
            // IndRight of 15 points.
            _addChildElementNamedWithInchesFromPoints("IndRight", -paragraph.tailIndent());
            // A multiple of 0 means that none is set and counts as 1, which gives a SpLine of
            // -1.2.
            const qreal multiple = paragraph.lineHeightMultiple() == 0 ? 1 : paragraph.lineHeightMultiple();
            _addChildElementNamedWithFloat("SpLine", float(kLineSpacingFactor * multiple));
            _addChildElementNamedWithInchesFromPoints("SpBefore", paragraph.paragraphSpacing());
            _addChildElementNamedWithInt("HorzAlign", horizontalAlign(paragraph.alignment()));
            paraRows.append(paraRow);
            _popTree();

            // Tabs sections have a count of their own, so the second Para row may come with Tabs
            // section 0.
            if (!hasDefaultTabStops(paragraph)) {
                const QByteArray tabsIndex = QByteArray::number(tabSections.size());
                _addChildElementNamed("tp", {{"IX", tabsIndex}}, true, textElement);
                const Node tabs = _createTreeNamed("Tabs", {{"IX", tabsIndex}});
                const QList<TextTab>& stops = paragraph.tabStops();
                for (qsizetype j = 0; j < stops.size(); ++j) {
                    const Node tab = _addChildElementNamed("Tab", {{"IX", QByteArray::number(j)}}, tabs);
                    // The row was popped above, so the tab is named as the parent here; otherwise
                    // its cells would land in the shape.
                    _addChildElementNamedWithInchesFromPoints("Position", stops.at(j).location() * scale, {}, tab);
                    _addChildElementNamedWithInt("Alignment", tabAlignment(stops.at(j).tabStopType()), tab);
                }
                tabSections.append(tabs);
            }
            previousStyle = paragraph;
        }

        // The end is taken from the run's own start, which may lie before position. Moving on by
        // at least one unit keeps the loop from standing still.
        const qsizetype runEnd = std::max<qsizetype>(run.location + run.length, position + 1);
        _putTextForValue(QStringView(text.string()).mid(position, runEnd - position), textElement);
        position = runEnd;
    }

    // With the pushes and pops balanced, the current tree is the shape again.
    const Node shape = m_currentTree;
    for (const QList<Node>* rows : {&charRows, &paraRows, &tabSections})
        for (const Node row : *rows)
            m_tree.appendChild(shape, row);
    m_tree.appendChild(shape, textElement);
    // Must come before the next call, which would otherwise add no line feed.
    m_whitespaceBlocked = false;
    _addLFWhitespaceToTree(shape);
}
