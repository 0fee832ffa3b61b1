/*
 * Answers what the page's text and selection are by going through its lines in turn. Ranges count
 * characters over the whole page, and a line takes part when it shares at least one character with
 * the range asked for. The loops that copy, draw and measure a range stop at the first line that
 * starts at or past its end, so lines must be added in ascending character order.
 */
#include "PDFPageLays.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <limits>

void PDFPageLays::addLine(const Ref<PDFLineOfLays>& line)
{
    m_lines.append(line);
    m_characterCount = std::max(m_characterCount, line->characterRange().end());
    // The cached text was built from the earlier lines; dropping it makes textWithoutReturns build
    // it again when next called.
    m_textWithoutReturns.reset();
}

void PDFPageLays::addLayCharacter(uchar code, const PDFDrawState& drawState)
{
    Q_UNUSED(code);
    Q_UNUSED(drawState);
}

void PDFPageLays::finishLays()
{
    if (m_currentLine)
        m_currentLine->finishLine();
    m_currentLay = nullptr;
    m_currentLine = nullptr;
}

void PDFPageLays::clearSelectionRange()
{
    m_selectionRange = {NSNotFound, 0};
    m_selectionMode = 1;
}

QString PDFPageLays::selectedString() const { return selectionRTFGenerator().asciiString(); }

KFRTFGenerator PDFPageLays::selectionRTFGenerator() const
{
    KFRTFGenerator generator;
    if (hasSelection())
        addToRTFGenerator(generator, m_selectionRange);
    return generator;
}

void PDFPageLays::addToRTFGenerator(KFRTFGenerator& generator, NSRange range) const
{
    for (const Ref<PDFLineOfLays>& line : m_lines) {
        const NSRange lineRange = line->characterRange();
        if (lineRange.location >= range.end())
            break;
        // This also passes over empty lines, for which end() - 1 below would not be a character of
        // the line.
        if (NSIntersectionRange(lineRange, range).length == 0)
            continue;
        line->addToRTFGenerator(generator, range);
        // With lines {0, 5} and {5, 4} and the range {3, 4}, the first line's last character, 4,
        // is inside and gets a line feed; the second's, 8, is not.
        if (range.contains(lineRange.end() - 1))
            generator.appendCharacter(U'\n');
    }
}

const QString& PDFPageLays::textWithoutReturns() const
{
    if (!m_textWithoutReturns) {
        KFRTFGenerator generator;
        for (const Ref<PDFLineOfLays>& line : m_lines)
            line->addToRTFGenerator(generator, {0, m_characterCount});
        m_textWithoutReturns = generator.asciiString();
    }
    return *m_textWithoutReturns;
}

NSRange PDFPageLays::rangeOfMousePoint(const QPointF& point) const
{
    NSRange best{0, 0};
    double bestDistance = std::numeric_limits<double>::max();
    for (const Ref<PDFLineOfLays>& line : m_lines) {
        double distance = std::numeric_limits<double>::max();
        const NSRange range = line->rangeOfMousePoint(point, m_selectionMode, &distance);
        // Strictly nearer, so of two equally near lines the earlier one wins.
        if (distance < bestDistance) {
            best = range;
            bestDistance = distance;
        }
        if (bestDistance <= 0)
            break;
    }
    return best;
}

void PDFPageLays::drawSelectedLaysInRect(const QRectF& rect, QPainter& painter) const
{
    // A selection may have a location but no length; hasSelection accepts it, yet there is no
    // background to draw.
    if (!hasSelection() || m_selectionRange.length == 0)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QGuiApplication::palette().color(QPalette::Highlight));
    for (const Ref<PDFLineOfLays>& line : m_lines) {
        if (line->characterRange().location >= m_selectionRange.end())
            break;
        if (NSIntersectionRange(line->characterRange(), m_selectionRange).length > 0 && line->frame().intersects(rect))
            line->drawBackgroundRange(m_selectionRange, painter);
    }
    // Glyphs are not painted by the library's own interpreter, so there are no characters to
    // redraw in the selected-text colour over the background.
    painter.restore();
}

QRectF PDFPageLays::selectedLinesRect() const
{
    if (!hasSelection())
        return {};
    QRectF frame;
    for (const Ref<PDFLineOfLays>& line : m_lines) {
        if (line->characterRange().location >= m_selectionRange.end())
            break;
        if (NSIntersectionRange(line->characterRange(), m_selectionRange).length > 0)
            frame = frame.united(line->frame());
    }
    // A span from 10.4 to 20.2 widens to 10 to 21; a selection of length 0 meets no line and gives
    // the empty rectangle.
    return frame.isNull() ? QRectF() : QRectF(frame.toAlignedRect());
}

QVariantMap PDFPageLays::debugDictionary() const
{
    QVariantMap dictionary = KFObject::debugDictionary();
    QVariantList lines;
    for (const Ref<PDFLineOfLays>& line : m_lines)
        lines.append(line->debugDictionary());
    dictionary.insert(QStringLiteral("lines"), lines);
    return dictionary;
}
