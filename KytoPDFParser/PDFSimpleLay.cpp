/*
 * Keeps the codes of a text run in the order they were added and answers questions about them by
 * page character index or page point. Index methods subtract the start of m_characterRange to
 * reach m_buffer, so the range's length must equal the buffer's size; addCharacter grows both
 * together. Points come in through the inverted matrix and highlights go out through the matrix
 * itself, while the byte sets classify codes for word extension.
 */
#include "PDFSimpleLay.h"

#include "PDFFont.h"

#include "Foundation/MacRomanEncoding.h"
#include "KytoFoundation/KFRTFGenerator.h"

#include <QChar>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace PDFSimpleLayDetail {

// White space as the text system knows it: tab, space and the no-break space.
bool isLayWhiteSpace(uchar code) { return code == 9 || QChar(code).category() == QChar::Separator_Space; }

bool isLayWordCharacter(uchar code)
{
    // The byte is read as a Latin-1 code point. The hyphen and ampersand keep "R&D" in one piece,
    // while an underscore is no word character and splits a name.
    const QChar c(code);
    return c.isLetterOrNumber() || c.isMark() || code == '-' || code == '&';
}

} // namespace PDFSimpleLayDetail

using namespace PDFSimpleLayDetail;

const KFByteSet& PDFSimpleLay::whiteSpaceSet()
{
    static const KFByteSet set = KFByteSet::withPredicate(isLayWhiteSpace);
    return set;
}

const KFByteSet& PDFSimpleLay::wordSet()
{
    static const KFByteSet set = KFByteSet::withPredicate([](uchar c) { return !isLayWhiteSpace(c) && isLayWordCharacter(c); });
    return set;
}

const KFByteSet& PDFSimpleLay::otherSet()
{
    // Built from what the other two sets leave over, which makes the three a partition of the 256
    // codes.
    static const KFByteSet set =
        KFByteSet::withPredicate([](uchar c) { return !whiteSpaceSet().contains(c) && !wordSet().contains(c); });
    return set;
}

// The bounds start with no width at x 0 and take just the vertical extent from the font box;
// addCharacter widens them.
PDFSimpleLay::PDFSimpleLay(const QTransform& firstCharacterMatrix, const QRectF& fontBoundingBox)
    : m_firstCharacterMatrix(firstCharacterMatrix), m_invertedFirstCharacterMatrix(firstCharacterMatrix.inverted()),
      m_bounds(0, fontBoundingBox.y(), 0, fontBoundingBox.height())
{
}

PDFSimpleLay::PDFSimpleLay(PDFFont* font, const QTransform& firstCharacterMatrix)
    : PDFSimpleLay(firstCharacterMatrix, font ? font->boundingBox() : QRectF())
{
    m_pdfFont = Ref<PDFFont>(font);
}

PDFSimpleLay::~PDFSimpleLay() = default;

void PDFSimpleLay::addCharacter(uchar code, double x)
{
    if (m_pdfFont)
        addCharacter(code, m_pdfFont->nativeToMacOSRomanEncoding()[code], x, m_pdfFont->width(code));
}

void PDFSimpleLay::addCharacter(uchar code, uchar macRoman, double x, double width)
{
    m_buffer.push_back(Entry{code, macRoman, x, width});
    ++m_characterRange.length;
    // The right edge moves outwards only. With bounds from 0 to 10, a code at 12 of width 5 moves
    // it to 17, and a later code at 3 leaves it there.
    const double right = std::max(m_bounds.x() + m_bounds.width(), x + width);
    m_bounds.setWidth(right - m_bounds.x());
}

NSRange PDFSimpleLay::rangeOfMousePoint(const QPointF& point, int selectionMode, double* distance) const
{
    const double x = m_invertedFirstCharacterMatrix.map(point).x();
    const double left = m_bounds.x(), right = m_bounds.x() + m_bounds.width();
    const NSRange range = m_characterRange;
    if (x > right) {
        if (distance)
            *distance = (x - right) * (x - right);
        return {range.end(), 0};
    }
    if (x < left) {
        if (distance)
            *distance = (x - left) * (x - left);
        return {range.location, 0};
    }
    if (distance)
        *distance = 0;
    // The first entry that satisfies the test wins. With the lay at index 5 and codes at 0 and 10,
    // each 10 wide, x 6 is past the first middle (5) but before the second (15), giving position
    // 6; mode 2 gives the character at 5.
    for (size_t i = 0; i < m_buffer.size(); ++i) {
        const Entry& entry = m_buffer[i];
        if (selectionMode == 2) {
            if (x < entry.x + entry.width)
                return {range.location + qsizetype(i), 1};
        } else if (x < entry.x + entry.width * 0.5) {
            return {range.location + qsizetype(i), 0};
        }
    }
    return {range.end(), 0};
}

void PDFSimpleLay::drawBackgroundRange(NSRange range, QPainter& painter) const
{
    const NSRange overlap = NSIntersectionRange(range, m_characterRange);
    if (overlap.length == 0)
        return;
    const Entry& first = m_buffer[size_t(overlap.location - m_characterRange.location)];
    const Entry& last = m_buffer[size_t(overlap.end() - 1 - m_characterRange.location)];
    // One rectangle from the first code's start to the last one's end, mapped as a polygon so that
    // rotated or slanted text gets a highlight of the same slope.
    const QRectF inLay(first.x, m_bounds.y(), last.x + last.width - first.x, m_bounds.height());
    painter.drawPolygon(m_firstCharacterMatrix.map(QPolygonF(inLay)));
}

void PDFSimpleLay::addToRTFGenerator(KFRTFGenerator& generator, NSRange range) const
{
    const NSRange overlap = NSIntersectionRange(range, m_characterRange);
    QByteArray text;
    text.reserve(overlap.length);
    // Codes without a Mac OS Roman equivalent are stored as 0 and leave no trace in the text.
    for (qsizetype i = overlap.location; i < overlap.end(); ++i)
        if (const uchar c = m_buffer[size_t(i - m_characterRange.location)].macRoman)
            text += char(c);
    if (!text.isEmpty())
        generator.appendString(stringFromMacRoman(text));
}

const KFByteSet& PDFSimpleLay::byteSetForCharacterAtRange(qsizetype index) const
{
    if (!m_characterRange.contains(index))
        return otherSet();
    const uchar code = m_buffer[size_t(index - m_characterRange.location)].code;
    if (whiteSpaceSet().contains(code))
        return whiteSpaceSet();
    return wordSet().contains(code) ? wordSet() : otherSet();
}

// With "the cat is" at index 5 and the word set, the empty range at 10 grows back to 9 and on to
// 12, giving location 9 and length 3. A range that ends exactly where the lay starts can still
// grow into it, and one that starts at the lay's end can grow back; a range wholly apart is
// returned unchanged.
NSRange PDFSimpleLay::extendRange(NSRange range, const KFByteSet& set) const
{
    const qsizetype start = m_characterRange.location, end = m_characterRange.end();
    const auto inSet = [&](qsizetype index) { return set.contains(m_buffer[size_t(index - start)].macRoman); };
    qsizetype location = range.location, length = range.length;
    if (location <= end) {
        while (location > start && location - 1 < end && inSet(location - 1)) {
            --location;
            ++length;
        }
    }
    qsizetype e = location + length;
    if (e < start)
        return {location, length};
    while (e >= start && e < end && inSet(e))
        ++e;
    return {location, e - location};
}

QVariantMap PDFSimpleLay::debugDictionary() const
{
    QVariantMap dictionary = KFObject::debugDictionary();
    if (m_pdfFont)
        dictionary.insert(QStringLiteral("pdfFont"), m_pdfFont->debugDictionary());
    dictionary.insert(QStringLiteral("bounds"), QString::asprintf("{{%f, %f}, {%f, %f}}", m_bounds.x(), m_bounds.y(),
                                                                   m_bounds.width(), m_bounds.height()));
    const QTransform& m = m_firstCharacterMatrix;
    dictionary.insert(QStringLiteral("matrix"), QVariantList{m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()});
    QVariantList buffer;
    for (const Entry& entry : m_buffer)
        buffer.append(QVariantMap{{QStringLiteral("ch"), QString::asprintf("%c", entry.code)}, {QStringLiteral("x"), entry.x}});
    dictionary.insert(QStringLiteral("buffer"), buffer);
    return dictionary;
}
