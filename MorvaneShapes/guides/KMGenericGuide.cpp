/*
 * Strokes a straight segment one screen pixel wide and reports the box around it.
 */
#include "guides/KMGenericGuide.h"

#include <QPainterPath>

QRectF KMGenericGuide::drawingBoundsInView(KMAbstractDrawingView* view) const
{
    const qreal p = pixelSize(view);
    // The one-pixel margin covers the stroke's width and keeps a horizontal or vertical segment
    // from reporting a box without area.
    const qreal left = std::min(m_startPoint.x(), m_endPoint.x()) - p;
    const qreal top = std::min(m_startPoint.y(), m_endPoint.y()) - p;
    const qreal right = std::max(m_startPoint.x(), m_endPoint.x()) + p;
    const qreal bottom = std::max(m_startPoint.y(), m_endPoint.y()) + p;
    return QRectF(left, top, right - left, bottom - top);
}

void KMGenericGuide::drawInView(KMAbstractDrawingView* view)
{
    QPainterPath path;
    path.moveTo(m_startPoint);
    path.lineTo(m_endPoint);
    strokeInView(view, path, pixelSize(view));
}
