/*
 * Orders guides by coordinate and strokes each as a straight line across the visible part of the
 * view. Bounds and drawing both start from the position snapped to the view's pixels, so they have
 * to keep using the same snapping.
 */
#include "guides/KMPositionGuide.h"

#include "graphics/KMAbstractDrawingView.h"

#include <QPainterPath>

namespace {
// Ruler guides run this far past the visible area, so that their ends never show.
constexpr qreal kRulerGuideOverhang = 10; // points
} // namespace

int KMPositionGuide::comparePositions(const KMPositionGuide& other) const
{
    return m_position < other.m_position ? -1 : m_position > other.m_position ? 1 : 0;
}

QRectF KMPositionGuide::drawingBoundsInView(KMAbstractDrawingView* view) const
{
    const qreal p = pixelSize(view);
    const QRectF v = view ? view->visibleRect() : QRectF();
    const qreal at = snapToPixel(m_position, p);
    // One pixel to each side of the line, while the stroke is one pixel wide and needs only half
    // of that. The overhang is left out because it lies outside the visible area.
    return m_isVertical ? QRectF(at - p, v.y(), 2 * p, v.height()) : QRectF(v.x(), at - p, v.width(), 2 * p);
}

void KMPositionGuide::drawInView(KMAbstractDrawingView* view)
{
    const qreal p = pixelSize(view);
    const QRectF v = view ? view->visibleRect() : QRectF();
    const qreal at = snapToPixel(m_position, p);
    QPainterPath path;
    if (m_isVertical) {
        path.moveTo(at, v.top() - kRulerGuideOverhang);
        path.lineTo(at, v.bottom() + kRulerGuideOverhang);
    } else {
        path.moveTo(v.left() - kRulerGuideOverhang, at);
        path.lineTo(v.right() + kRulerGuideOverhang, at);
    }
    strokeInView(view, path, p);
}
