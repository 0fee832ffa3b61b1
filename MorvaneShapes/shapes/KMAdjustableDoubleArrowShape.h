#pragma once
// The adjustable double arrow: a head at each end, both of the arrow's head length (halved when
// the graphic is narrower than two heads).
#include "shapes/KMAdjustableArrowShape.h"

class KMAdjustableDoubleArrowShape : public KMAdjustableArrowShape {
public:
    Ref<Shape> copy() const override { return makeRef<KMAdjustableDoubleArrowShape>(); }
    QString shapeName() const override { return QStringLiteral("AdjustableDoubleArrow"); }
    float inspectorPosition() const override { return 10.1f; }
    std::optional<BezierPath> strokePathWithSize(const QSizeF& size) const override;

protected:
    qreal knobUnitX(qreal length, qreal width) const override;
};
