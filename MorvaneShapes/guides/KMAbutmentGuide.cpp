#include "guides/KMAbutmentGuide.h"

#include <QPainterPath>

namespace {
// The end marks: a bar of twice kAbutmentBarHalf across the line, kAbutmentBarInset in from each end, and
// chevrons kAbutmentChevronHalf wide on both sides.
constexpr qreal kAbutmentBarHalf = 10;    // points
constexpr qreal kAbutmentBarInset = 2;    // points
constexpr qreal kAbutmentChevronHalf = 8; // points
} // namespace

QRectF KMAbutmentGuide::drawingBoundsInView(KMAbstractDrawingView* view) const
{
    Q_UNUSED(view);
    const qreal P = position();
    const qreal m = m_minimumOfRange;
    const qreal M = m_maximumOfRange;
    const qreal length = M - m + 4 * kAbutmentBarInset;
    return isVertical() ? QRectF(P - kAbutmentBarHalf, m - 2 * kAbutmentBarInset, 2 * kAbutmentBarHalf, length)
                        : QRectF(m - 2 * kAbutmentBarInset, P - kAbutmentBarHalf, length, 2 * kAbutmentBarHalf);
}

QPainterPath KMAbutmentGuide::guidePath() const
{
    // Built along a vertical line; a horizontal guide swaps the coordinates.
    const bool vertical = isVertical();
    const auto pt = [vertical](qreal across, qreal along) {
        return vertical ? QPointF(across, along) : QPointF(along, across);
    };
    const qreal P = position();
    QPainterPath path;
    path.moveTo(pt(P, m_minimumOfRange));
    path.lineTo(pt(P, m_maximumOfRange));
    for (const auto& [end, inward] : {std::pair<qreal, qreal>{m_minimumOfRange, 1}, {m_maximumOfRange, -1}}) {
        const qreal bar = end + inward * kAbutmentBarInset;
        path.moveTo(pt(P - kAbutmentBarHalf, bar));
        path.lineTo(pt(P + kAbutmentBarHalf, bar));
        for (const qreal side : {-1.0, 1.0}) {
            path.moveTo(pt(P + side * kAbutmentChevronHalf, end));
            path.lineTo(pt(P, bar));
            path.lineTo(pt(P + side * kAbutmentChevronHalf, end + inward * 2 * kAbutmentBarInset));
        }
    }
    return path;
}

void KMAbutmentGuide::drawInView(KMAbstractDrawingView* view)
{
    strokeInView(view, guidePath(), pixelSize(view));
}
