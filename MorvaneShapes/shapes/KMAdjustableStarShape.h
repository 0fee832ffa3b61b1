#pragma once
// The adjustable star: outer points on the ellipse in the bounds and inner points at a fraction
// of that radius. Knob 11 (on outer point 1) sets the number of points, knob 12 (on inner point 0)
// the inner radius.
#include "shapes/CustomShape.h"

class KMAdjustableStarShape : public CustomShape {
public:
    static constexpr float kDefaultInnerRadius = 0.381966f; // of the outer radius
    static constexpr int kDefaultStarPoints = 5;
    static constexpr int kMinStarPoints = 3;
    static constexpr int kMaxStarPoints = 32;
    static constexpr float kMinDraggedInnerRadius = 0.05f;
    static constexpr float kMinTextSide = 0.1f; // unit side of the text square

    Ref<Shape> copy() const override { return makeRef<KMAdjustableStarShape>(); }
    QString shapeName() const override { return QStringLiteral("AdjustableStar"); }
    float inspectorPosition() const override { return 10.3f; }
    bool isSimilarToShape(const Shape& other) const override;
    // A square centred in the unit square, of side 0.9 x the inner radius (at least 0.1).
    QRectF scaleRect() const override;

    float innerRadius() const { return m_innerRadius; }
    int starPoints() const { return m_starPoints; }
    // Undoable; limited to 0 .. 1 (a radius that is not a number is refused).
    void setInnerRadius(float radius);
    // Undoable; limited to 3 .. 32.
    void setStarPoints(int points);
    // Unit coordinates: outer points at distance 0.5, inner ones at half the inner radius.
    QPointF outerPointAtIndex(int index) const;
    QPointF innerPointAtIndex(int index) const;

    // "innerRadius" and "starPoints" (the count written as a real), each left out when it equals
    // its archive default.
    std::optional<QVariantMap> shapeData() const override;
    // No dictionary: the archive defaults. Values are limited as the setters limit them; a
    // radius that is not a number reads as its default.
    void loadShapeData(const std::optional<QVariantMap>& data) override;

    std::optional<BezierPath> strokePathWithSize(const QSizeF& size) const override;

    // The point count for a knob dragged to a unit point.
    static int starPointsForUnitPoint(const QPointF& unit);

protected:
    QList<QPointF> unitKnobPoints() const override;
    void trackPointKnob(int knob, const Event& event, KMAbstractDrawingView* view) override;
    Parameters parameters() const override { return {m_innerRadius, float(m_starPoints)}; }
    void storeParameters(const Parameters& values) override;
    void setParametersUndoably(const Parameters& values) override;

private:
    float m_innerRadius = kDefaultInnerRadius;
    int m_starPoints = kDefaultStarPoints;
};
