#pragma once
// A rectangle with its four corners cut off: 8 points on shapes of at least 40 x 40, a fifth of
// the shorter side on smaller ones.
#include "shapes/CustomShape.h"

class FlattenedRectangle : public CustomShape {
public:
    static constexpr qreal kCut = 8;              // points
    static constexpr qreal kMinimumFullCutSide = 40; // points
    static constexpr qreal kSmallCutFraction = 0.2; // of the shorter side

    Ref<Shape> copy() const override { return makeRef<FlattenedRectangle>(); }
    QString shapeName() const override { return QStringLiteral("FlattenedRectangle"); }
    float inspectorPosition() const override { return 32; }
    QRectF scaleRect() const override { return {0.025, 0.025, 0.95, 0.95}; }
    std::optional<BezierPath> strokePathWithSize(const QSizeF& size) const override;

protected:
    bool isKindOfMyClass(const Shape& other) const override;
};
