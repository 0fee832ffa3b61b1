#pragma once
// The adjustable pie wedge: the part of the ellipse in the bounds between a start and an end
// angle (degrees; 0 points from the centre to the middle of the top edge, angles grow toward
// unit +x), each dragged with a knob of its own (11 start, 12 end).
#include "shapes/CustomShape.h"

class KMAdjustableWedgeShape : public CustomShape {
public:
    static constexpr float kDefaultStartAngle = 330; // degrees
    static constexpr float kDefaultEndAngle = 30;    // degrees
    static constexpr int kShiftAngleStep = 15;       // degrees

    Ref<Shape> copy() const override { return makeRef<KMAdjustableWedgeShape>(); }
    QString shapeName() const override { return QStringLiteral("AdjustableWedge"); }
    float inspectorPosition() const override { return 10.2f; }
    bool isSimilarToShape(const Shape& other) const override;
    // A square of 0.4 centred 0.3 from the centre toward the middle of the wedge.
    QRectF scaleRect() const override;

    float startAngle() const { return m_startAngle; }
    float endAngle() const { return m_endAngle; }
    // Undoable. A negative angle is brought up by whole turns until it is not negative (360 and
    // more stay as they are); angles that are not finite are refused.
    void setStartAngle(float start, float end);

    // "startAngle" and "endAngle", each left out when it equals its archive default.
    std::optional<QVariantMap> shapeData() const override;
    // No dictionary: the archive defaults. Angles that are not finite read as their defaults;
    // negative ones are brought up as the setter does.
    void loadShapeData(const std::optional<QVariantMap>& data) override;

    std::optional<BezierPath> strokePathWithSize(const QSizeF& size) const override;

    // The angle an unwrapped angle is stored as: negative angles get whole turns added.
    static float storedAngle(float degrees);
    // The text of the mouse tip for an angle: within -179 .. 180, with the degree sign.
    static QString angleTipText(qreal degrees);

protected:
    // The closed wedge in unit size, scaled to size and mirrored for the graphic.
    BezierPath wedgePath(const QSizeF& size, bool closedToCentre) const;
    QList<QPointF> unitKnobPoints() const override;
    void trackPointKnob(int knob, const Event& event, KMAbstractDrawingView* view) override;
    Parameters parameters() const override { return {m_startAngle, m_endAngle}; }
    void storeParameters(const Parameters& values) override;
    void setParametersUndoably(const Parameters& values) override { setStartAngle(values[0], values[1]); }

private:
    float m_startAngle = kDefaultStartAngle;
    float m_endAngle = kDefaultEndAngle;
};
