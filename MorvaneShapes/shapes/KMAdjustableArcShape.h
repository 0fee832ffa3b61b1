#pragma once
// The adjustable arc: the wedge's curved edge alone, stroked as an open curve and filled as the
// wedge's pie slice.
#include "shapes/KMAdjustableWedgeShape.h"

class KMAdjustableArcShape : public KMAdjustableWedgeShape {
public:
    Ref<Shape> copy() const override { return makeRef<KMAdjustableArcShape>(); }
    QString shapeName() const override { return QStringLiteral("AdjustableArc"); }
    std::optional<BezierPath> strokePathWithSize(const QSizeF& size) const override;
    std::optional<BezierPath> fillPathWithSize(const QSizeF& size) const override;
};
