/*
 * Holds the two end points, in canvas coordinates and in either order, of a guide that is drawn as
 * a single line and takes no part in merging.
 */
#pragma once
// KMGenericGuide: a plain segment between two canvas points.
#include "guides/KMGuide.h"

class KMGenericGuide : public KMGuide {
public:
    QPointF startPoint() const { return m_startPoint; }
    QPointF endPoint() const { return m_endPoint; }
    void setStartPoint(QPointF point) { m_startPoint = point; }
    void setEndPoint(QPointF point) { m_endPoint = point; }

    QRectF drawingBoundsInView(KMAbstractDrawingView* view) const override;
    void drawInView(KMAbstractDrawingView* view) override;

private:
    QPointF m_startPoint;
    QPointF m_endPoint;
};
