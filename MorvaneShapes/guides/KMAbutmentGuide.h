#pragma once
// KMAbutmentGuide: shows graphics whose edge meets the opposite edge of the moved frame, as a line
// over the stretch where they face each other with a bar and chevrons at both ends.
#include "guides/KMPositionGuide.h"

class QPainterPath;

class KMAbutmentGuide : public KMPositionGuide {
public:
    float minimumOfRange() const { return m_minimumOfRange; }
    float maximumOfRange() const { return m_maximumOfRange; }
    void setMinimumOfRange(float minimum) { m_minimumOfRange = minimum; }
    void setMaximumOfRange(float maximum) { m_maximumOfRange = maximum; }

    QRectF drawingBoundsInView(KMAbstractDrawingView* view) const override;
    void drawInView(KMAbstractDrawingView* view) override;
    QPainterPath guidePath() const;

private:
    float m_minimumOfRange = 0;
    float m_maximumOfRange = 0;
};
