// The value formats of a Visio XML drawing (numbers, escaped text, colours) and the element
// builder every part of the writer goes through.
#include "export/KMVisioXMLExportFilter.h"

#include "shell/KMExportWriters.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/Color.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "KytoAppKit/KAColorPalette.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <cstring>

int KMVisioExportLogLevel = 0;

namespace KMVisioXMLValuesDetail {

// The scan reads the string in blocks of this many UTF-16 units.
constexpr qsizetype kEscapeBlock = 1024;
// Significant digits, not decimals: 1234.5678 is written as 1234.568.
constexpr int kFloatDigits = 7;
// Digits after the point, with trailing zeros kept: 0.5 is written as 0.500000.
constexpr int kFormulaDecimals = 6;

// Colour string ("#RRGGBB") to its index string in the default colour table; empty when the
// resource is missing, so that every colour is then written as its string.
const QHash<QString, QByteArray>& defaultColorTable()
{
    // Built on the first call and kept for the life of the process, including an empty table when
    // the resource was not found.
    static const QHash<QString, QByteArray> table = [] {
        QHash<QString, QByteArray> colors;
        const QString path = kytoMorvaneBundle().pathForResource(QStringLiteral("VisioDefaultColors"),
                                                                 QStringLiteral("plist"));
        if (path.isEmpty())
            return colors;
        const QVariantList list = PropertyList::readFile(path).toList();
        // The index is the entry's place in the list, so an entry that is not a string still uses
        // up its number. Keys are stored in upper case because _stringForColor looks them up that
        // way.
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).typeId() == QMetaType::QString && !colors.contains(list.at(i).toString()))
                colors.insert(list.at(i).toString().toUpper(), QByteArray::number(i));
        return colors;
    }();
    return table;
}

// Characters copied as they stand: printable ASCII other than the markup characters and the
// semicolon, and tab and line feed.
bool isPlainCharacter(char16_t c)
{
    if (c == u'\t' || c == u'\n')
        return true;
    if (c < 0x20 || c > 0x7E)
        return false;
    // The semicolon has no named form in the caller's switch, so it comes out as &#x003b;.
    return c != u'&' && c != u';' && c != u'<' && c != u'>' && c != u'\'' && c != u'"';
}

// Codes beyond four digits take the room they need, as in &#x1f600;. The longest result, eight hex
// digits, is 12 characters and the closing null, which fits the buffer.
void appendReference(QByteArray& out, char32_t code)
{
    char digits[16];
    // At least four digits: the high and low byte of a UTF-16 unit.
    const int written = std::snprintf(digits, sizeof digits, "&#x%04x;", unsigned(code));
    out.append(digits, written);
}

// Characters XML cannot carry even as references: lone surrogates and the two non-characters.
bool isWritableCode(char32_t code)
{
    return !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
}

// Line feed, tab and space become the private-use character 0xE000 above their own code, so a
// space (0x20) is written as &#xe020;. Other whitespace keeps its code, a no-break space giving
// &#x00a0;, and the remaining control characters are dropped.
QByteArray escapedWhitespace(QStringView value)
{
    QByteArray out;
    // A reference with four digits takes eight bytes.
    out.reserve(value.size() * 8);
    for (const QChar c : value) {
        const char16_t unit = c.unicode();
        if (unit == u'\n')
            appendReference(out, 0xE00A);
        else if (unit == u'\t')
            appendReference(out, 0xE009);
        else if (unit == u' ')
            appendReference(out, 0xE020);
        else if (unit >= 0x20 && isWritableCode(unit))
            appendReference(out, unit);
    }
    return out;
}

} // namespace KMVisioXMLValuesDetail

using namespace KMVisioXMLValuesDetail;

// Chooses between two encodings for the value as a whole. A lone space is coded by
// escapedWhitespace, while the spaces in "a & b" stay as they are and give "a &amp; b". The choice
// is made per call, and the text writer calls once per attribute run, so a space with attributes
// of its own is coded even in the middle of a sentence.
QByteArray KMVisioXMLExportFilter::_escapedStringForValue(QStringView value)
{
    if (value.isEmpty())
        return {};
    bool allWhitespace = true;
    for (const QChar c : value)
        if (!c.isSpace()) {
            allWhitespace = false;
            break;
        }
    if (allWhitespace)
        return escapedWhitespace(value);

    QByteArray out;
    out.reserve(value.size() + 16);
    // Blocks only bound the scan and leave no trace in the output, even where a border falls
    // between the two halves of a surrogate pair.
    for (qsizetype blockStart = 0; blockStart < value.size(); blockStart += kEscapeBlock) {
        const qsizetype blockEnd = std::min(value.size(), blockStart + kEscapeBlock);
        qsizetype i = blockStart;
        while (i < blockEnd) {
            qsizetype runEnd = i;
            while (runEnd < blockEnd && isPlainCharacter(value[runEnd].unicode()))
                ++runEnd;
            if (runEnd > i) {
                // The run is ASCII: one byte per unit.
                for (qsizetype k = i; k < runEnd; ++k)
                    out.append(char(value[k].unicode()));
                i = runEnd;
                continue;
            }
            const char16_t unit = value[i].unicode();
            ++i;
            // The continue statements belong to the while loop, so a character handled here skips
            // the steps below.
            switch (unit) {
            case u'"': out.append("&quot;"); continue;
            case u'&': out.append("&amp;"); continue;
            case u'\'': out.append("&apos;"); continue;
            case u'<': out.append("&lt;"); continue;
            case u'>': out.append("&gt;"); continue;
            default: break;
            }
            // Tab and line feed were taken by the plain run above, so what arrives here is the
            // other control characters. Carriage return is among them: CR LF leaves just the line
            // feed.
            if (unit < 0x20)
                continue;
            // A character beyond the basic plane is one reference of its own code: references to
            // its two surrogate halves would not be well-formed XML.
            if (QChar::isHighSurrogate(unit) && i < value.size() && QChar::isLowSurrogate(value[i].unicode())) {
                appendReference(out, QChar::surrogateToUcs4(unit, value[i].unicode()));
                ++i;
                continue;
            }
            // Everything outside ASCII ends up as a reference, é as &#x00e9;, so the output is
            // pure ASCII. A lone surrogate is dropped without a replacement.
            if (isWritableCode(unit))
                appendReference(out, unit);
        }
    }
    return out;
}

// Writes a float in plain decimal notation. The general format turns to an exponent for very small
// and very large values, and the second half of the method spells those out. Infinities, NaN and
// negative zero all become "0".
QByteArray KMVisioXMLExportFilter::stringForFloat(float value)
{
    if (!std::isfinite(value) || value == 0)
        return QByteArrayLiteral("0");
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, kFloatDigits);
    // to_chars adds no closing null, so the search is bounded by the length written.
    const char* exponentMark = static_cast<const char*>(std::memchr(digits, 'e', size_t(result.ptr - digits)));
    if (exponentMark) {
        // The same seven digits written out without the exponent.
        int exponent = 0;
        // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
        std::from_chars(exponentMark + 1 + (exponentMark[1] == '+'), result.ptr, exponent);
        QByteArray mantissa;
        for (const char* c = digits; c < exponentMark; ++c)
            if (*c >= '0' && *c <= '9')
                mantissa.append(*c);
        const bool negative = digits[0] == '-';
        QByteArray out = negative ? QByteArray("-") : QByteArray();
        // 1.5e-05 has the digits 15 and point -4, which gives 0.000015. 1.234568e+07 has seven
        // digits and point 8, so one zero is added: 12345680.
        const int point = 1 + exponent; // digits before the decimal point
        if (point <= 0)
            out += "0." + QByteArray(-point, '0') + mantissa;
        else if (point >= mantissa.size())
            out += mantissa + QByteArray(point - mantissa.size(), '0');
        else
            out += mantissa.left(point) + '.' + mantissa.mid(point);
        return out;
    }
    return QByteArray(digits, result.ptr - digits);
}

// Always in fixed notation, so that no exponent gets into a formula. The buffer holds the largest
// double, which takes 309 digits before the point. A value that is not finite is written as
// 0.000000.
QByteArray KMVisioXMLExportFilter::stringForFormulaNumber(double value)
{
    if (!std::isfinite(value))
        value = 0;
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, kFormulaDecimals);
    return QByteArray(digits, result.ptr - digits);
}

// Gives the colour's index when the default table has it, and otherwise the "#RRGGBB" string
// itself. A colour that stands third in the list is written as 2; no colour at all is written as
// 0.
QByteArray KMVisioXMLExportFilter::_stringForColor(const std::optional<Color>& color)
{
    if (!color)
        return QByteArrayLiteral("0");
    const QString string = KAColorPalette::stringForColor(*color).toUpper();
    const QHash<QString, QByteArray>& table = defaultColorTable();
    const auto found = table.constFind(string);
    return found != table.cend() ? *found : string.toLatin1();
}

// Visio stores transparency, the reverse of alpha: an alpha of 0.25 gives 0.75. No colour counts
// as opaque.
float KMVisioXMLExportFilter::_alphaForColor(const std::optional<Color>& color)
{
    return color ? float(1 - color->alphaComponent()) : 0.0f;
}

// ---- The element builder ---------------------------------------------------------------------------

KMVisioXMLExportFilter::Node KMVisioXMLExportFilter::_createTreeNamed(const char* name, Attributes attributes,
                                                                      bool isEmpty)
{
    // The element has no parent yet; the caller has to append it, or it stays out of the drawing.
    return m_tree.createElement(name, attributes, isEmpty);
}

KMVisioXMLExportFilter::Node KMVisioXMLExportFilter::_addChildElementNamed(const char* name, Attributes attributes,
                                                                           bool isEmpty, Node tree)
{
    const Node parent = resolved(tree);
    const Node element = m_tree.createElement(name, attributes, isEmpty);
    m_tree.appendChild(parent, element);
    // The line feed goes into the parent, after the new element, so children added to the element
    // later do not end up behind it.
    _addLFWhitespaceToTree(parent);
    return element;
}

KMVisioXMLExportFilter::Node KMVisioXMLExportFilter::addChildElementWithRawValue(const char* name,
                                                                                 QByteArrayView value,
                                                                                 Attributes attributes, Node tree)
{
    const Node element = _addChildElementNamed(name, attributes, false, tree);
    // The value goes in without escaping. Numbers and colour strings need none; free text has to
    // come through _addChildElementNamedWithValue.
    m_tree.appendText(element, value);
    return element;
}

KMVisioXMLExportFilter::Node KMVisioXMLExportFilter::_addChildElementNamedWithValue(const char* name,
                                                                                    QStringView value,
                                                                                    Attributes attributes, Node tree)
{
    return addChildElementWithRawValue(name, _escapedStringForValue(value), attributes, tree);
}

KMVisioXMLExportFilter::Node KMVisioXMLExportFilter::_addChildElementNamedWithInt(const char* name, qint32 value,
                                                                                  Node tree)
{
    return addChildElementWithRawValue(name, QByteArray::number(value), {}, tree);
}

KMVisioXMLExportFilter::Node KMVisioXMLExportFilter::_addChildElementNamedWithFloat(const char* name, float value,
                                                                                    Attributes attributes, Node tree)
{
    return addChildElementWithRawValue(name, stringForFloat(value), attributes, tree);
}

KMVisioXMLExportFilter::Node KMVisioXMLExportFilter::_addChildElementNamedWithInchesFromPoints(
    const char* name, qreal points, Attributes attributes, Node tree)
{
    return _addChildElementNamedWithFloat(name, float(points) / float(kPointsPerInch), attributes, tree);
}

// The share of the current shape's width or height that a distance makes up: 50 points in a shape
// 200 wide give 0.25. An edge other than kWidthEdge is measured against the height, and a shape
// without extent gives 0 instead of a division by zero. The bounds must already be those of the
// shape being written.
qreal KMVisioXMLExportFilter::edgeFactor(qreal points, int edge) const
{
    const qreal size = edge == kWidthEdge ? m_currentShapeBounds.width() : m_currentShapeBounds.height();
    return size == 0 ? 0 : points / size;
}

KMVisioXMLExportFilter::Node KMVisioXMLExportFilter::_addChildElementNamedWithInchesFromPointsPercentageOfEdge(
    const char* name, qreal points, int edge, Node tree)
{
    // The cell holds the distance in inches and, in F, the formula that ties it to the shape's
    // size: 25 points of a width of 100 give Width*0.250000.
    const QByteArray formula = (edge == kWidthEdge ? QByteArrayLiteral("Width*") : QByteArrayLiteral("Height*"))
                               + stringForFormulaNumber(edgeFactor(points, edge));
    return _addChildElementNamedWithInchesFromPoints(name, points, {{"F", formula}}, tree);
}

// Adds characters to the element's content with no line feed after them, so successive runs join
// up without a gap.
void KMVisioXMLExportFilter::_putTextForValue(QStringView value, Node tree)
{
    m_tree.appendText(resolved(tree), _escapedStringForValue(value));
}

// An absent current tree is not saved; _popTree finds the stack empty instead and restores
// kNoNode. Each push needs its pop, or later elements land in the wrong parent.
void KMVisioXMLExportFilter::_pushTree(Node tree)
{
    if (m_currentTree != KMVisioXMLTree::kNoNode)
        m_treeStack.append(m_currentTree);
    m_currentTree = tree;
}

void KMVisioXMLExportFilter::_popTree()
{
    m_currentTree = m_treeStack.isEmpty() ? KMVisioXMLTree::kNoNode : m_treeStack.takeLast();
}

// Line feeds only lay out the file, so they can be switched off as a whole while text content is
// being built.
void KMVisioXMLExportFilter::_addLFWhitespaceToTree(Node tree)
{
    if (!m_whitespaceBlocked)
        m_tree.appendText(resolved(tree), "\n");
}

// ---- Installation --------------------------------------------------------------------------------

namespace KMVisioXMLValuesDetail {

class VisioXMLWriter : public KMVisioXMLWriter {
public:
    QByteArray dataForMorvaneDocument(GraphDocument& document) override
    {
        // A new filter for each document, so the tree stack, the current shape and the whitespace
        // flag start afresh with each export.
        return KMVisioXMLExportFilter::visioXMLExportFilter()->dataForMorvaneDocument(document);
    }
};

} // namespace KMVisioXMLValuesDetail

void KMVisioXMLExportFilter::install()
{
    KMExportWriters::installVisioXMLWriter(std::make_shared<VisioXMLWriter>());
}

std::unique_ptr<KMVisioXMLExportFilter> KMVisioXMLExportFilter::visioXMLExportFilter()
{
    return std::make_unique<KMVisioXMLExportFilter>();
}

KMVisioXMLExportFilter::KMVisioXMLExportFilter() = default;
KMVisioXMLExportFilter::~KMVisioXMLExportFilter() = default;
