/*
 * Collects graphics and draws a line through their alignment points in the order they were added.
 * Both the bounds and the drawing ask alignmentPoints afresh, so they follow the graphics' current
 * bounds.
 */
#include "guides/KMAngledPositionGuide.h"

#include "graphics/Graphic.h"

#include <QPainterPath>

namespace {
// The bounding box of no points: inside out, so that any point widens it.
constexpr qreal kAngledGuideFar = 1e10;
} // namespace

KMAngledPositionGuide::KMAngledPositionGuide(QPointF delta, float angle) : m_angle(angle)
{
    setDelta(delta);
}

void KMAngledPositionGuide::addGraphic(Graphic* graphic)
{
    // Null is dropped here because alignmentPoints dereferences each entry unchecked.
    if (graphic)
        m_graphics.append(Ref<Graphic>(graphic));
}

QList<QPointF> KMAngledPositionGuide::alignmentPoints() const
{
    QList<QPointF> points;
    for (const Ref<Graphic>& graphic : m_graphics)
        points.append(graphic->angledAlignmentPointWithBounds(graphic->bounds()));
    return points;
}

QRectF KMAngledPositionGuide::drawingBoundsInView(KMAbstractDrawingView* view) const
{
    Q_UNUSED(view);
    qreal left = kAngledGuideFar, top = kAngledGuideFar, right = -kAngledGuideFar, bottom = -kAngledGuideFar;
    for (const QPointF& p : alignmentPoints()) {
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    }
    // Points (10, 40) and (30, 20) give left 10, top 20 and a size of 20 by 20. Without points the
    // width and height stay negative, which QRectF treats as empty.
    return QRectF(left, top, right - left, bottom - top);
}

void KMAngledPositionGuide::drawInView(KMAbstractDrawingView* view)
{
    const QList<QPointF> points = alignmentPoints();
    if (points.isEmpty())
        return;
    QPainterPath path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    strokeInView(view, path, pixelSize(view));
}
