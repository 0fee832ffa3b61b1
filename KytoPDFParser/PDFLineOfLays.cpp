/*
 * Holds the lays of one text line and answers for the line as a whole by asking them: hit testing,
 * index lookup, selection drawing and text export. The character range grows as lays are added,
 * while matrix and frame are set separately. The loops over a range stop at the first lay starting
 * past it, so lays have to be added by ascending character location.
 */
#include "PDFLineOfLays.h"

#include <limits>

PDFLineOfLays::PDFLineOfLays(qsizetype charactersBeforeLine) : m_characterRange{charactersBeforeLine, 0} {}

void PDFLineOfLays::addLay(const Ref<PDFSimpleLay>& lay)
{
    const NSRange range = lay->characterRange();
    // The first lay's range replaces the empty start range instead of being merged with it: a line
    // begun at index 10 whose first lay starts at 12 takes 12 as its start.
    m_characterRange = m_lays.isEmpty() && m_characterRange.length == 0 ? range : NSUnionRange(m_characterRange, range);
    m_lays.append(lay);
}

void PDFLineOfLays::setLineMatrix(const QTransform& matrix)
{
    m_lineMatrix = matrix;
    // Qt returns the identity for a matrix without an inverse, so the two undo each other only
    // when the matrix can be inverted.
    m_invertedLineMatrix = matrix.inverted();
}

NSRange PDFLineOfLays::rangeOfMousePoint(const QPointF& point, int selectionMode, double* distance) const
{
    NSRange best{m_characterRange.end(), 0};
    double bestDistance = std::numeric_limits<double>::max();
    for (const Ref<PDFSimpleLay>& lay : m_lays) {
        double layDistance = 0;
        const NSRange range = lay->rangeOfMousePoint(point, selectionMode, &layDistance);
        // The strict comparison keeps the earlier lay on a tie. At distance 0 the search ends, as
        // no later lay can be nearer.
        if (layDistance < bestDistance) {
            best = range;
            bestDistance = layDistance;
            if (bestDistance <= 0)
                break;
        }
    }
    if (distance) {
        // Points above or below the line count their vertical distance too, so that the nearest
        // line wins and not the first one under the point's x.
        double dy = 0;
        // With the frame's top at 100, a point at y 97 and a lay distance of 4, the line reports 4
        // + 3 * 3 = 13. A null frame adds nothing, and a line without lays reports the largest
        // double so that it loses to nearer lines.
        if (!m_frame.isNull() && point.y() < m_frame.top())
            dy = m_frame.top() - point.y();
        else if (!m_frame.isNull() && point.y() > m_frame.bottom())
            dy = point.y() - m_frame.bottom();
        *distance = m_lays.isEmpty() ? std::numeric_limits<double>::max() : bestDistance + dy * dy;
    }
    return best;
}

PDFSimpleLay* PDFLineOfLays::layAndLayIndex(qsizetype* indexInLay, qsizetype pageCharacterIndex) const
{
    for (const Ref<PDFSimpleLay>& lay : m_lays) {
        if (lay->characterRange().contains(pageCharacterIndex)) {
            // Page index 42 in a lay that starts at 40 gives index 2.
            if (indexInLay)
                *indexInLay = pageCharacterIndex - lay->characterRange().location;
            return lay.get();
        }
    }
    if (indexInLay)
        *indexInLay = 0;
    return nullptr;
}

void PDFLineOfLays::drawBackgroundRange(NSRange range, QPainter& painter) const
{
    for (const Ref<PDFSimpleLay>& lay : m_lays) {
        if (lay->characterRange().location >= range.end())
            break;
        lay->drawBackgroundRange(range, painter);
    }
}

void PDFLineOfLays::addToRTFGenerator(KFRTFGenerator& generator, NSRange range) const
{
    for (const Ref<PDFSimpleLay>& lay : m_lays) {
        if (lay->characterRange().location >= range.end())
            break;
        // Lays wholly before the range are passed over. The others receive the full page range,
        // not just their own part of it.
        if (NSIntersectionRange(lay->characterRange(), range).length > 0)
            lay->addToRTFGenerator(generator, range);
    }
}

QVariantMap PDFLineOfLays::debugDictionary() const
{
    QVariantMap dictionary = KFObject::debugDictionary();
    QVariantList lays;
    for (const Ref<PDFSimpleLay>& lay : m_lays)
        lays.append(lay->debugDictionary());
    dictionary.insert(QStringLiteral("lays"), lays);
    return dictionary;
}
