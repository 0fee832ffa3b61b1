#pragma once
// KMAngledPositionGuide: alignment of two rotated graphics along their common angle, the segment
// between their alignment points.
#include "guides/KMGuide.h"

class Graphic;

class KMAngledPositionGuide : public KMGuide {
public:
    KMAngledPositionGuide(QPointF delta, float angle);
    float angle() const { return m_angle; }
    const QList<Ref<Graphic>>& graphics() const { return m_graphics; }
    void addGraphic(Graphic* graphic);

    QRectF drawingBoundsInView(KMAbstractDrawingView* view) const override;
    void drawInView(KMAbstractDrawingView* view) override;

private:
    QList<QPointF> alignmentPoints() const;

    QList<Ref<Graphic>> m_graphics;
    float m_angle = 0; // degrees
};
