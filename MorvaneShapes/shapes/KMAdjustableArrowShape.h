#pragma once
// The adjustable arrow: a shaft and one head whose length (points) and shaft height (a fraction of
// the graphic's height) the user drags with knob 11, where the head meets the shaft.
#include "shapes/CustomShape.h"

class KMAdjustableArrowShape : public CustomShape {
public:
    static constexpr float kNewArrowWidth = 54;     // points, a new arrow's head length
    static constexpr float kArchiveArrowWidth = 40; // points, when an archive has no "width"
    static constexpr float kDefaultShaftHeightRatio = 0.5f;
    // Off a canvas, arrows this small or smaller take their head length from their width.
    static constexpr qreal kPreviewSide = 32; // points
    // Head lengths read from archives stay below this, so that outlines stay finite.
    static constexpr float kMaxArchivedArrowWidth = 1000000; // points

    Ref<Shape> copy() const override { return makeRef<KMAdjustableArrowShape>(); }
    QString shapeName() const override { return QStringLiteral("AdjustableArrow"); }
    float inspectorPosition() const override { return 10; }
    bool isSimilarToShape(const Shape& other) const override;

    float arrowWidth() const { return m_arrowWidth; }
    float shaftHeightRatio() const { return m_shaftHeightRatio; }
    // Undoable; stores both values as given (values that are not finite are refused).
    void setArrowWidth(float width, float ratio);

    // "width" and "ratio", each left out when it equals its archive default.
    std::optional<QVariantMap> shapeData() const override;
    // No dictionary: the archive defaults. Values are kept finite, the head length at least 0
    // and the shaft ratio within 0 .. 1, as the knob drag keeps them.
    void loadShapeData(const std::optional<QVariantMap>& data) override;

    std::optional<BezierPath> strokePathWithSize(const QSizeF& size) const override;

protected:
    // The head length a path of that width uses: previews of small arrows take a share of it.
    qreal drawnHeadLength(qreal width, qreal height, qreal previewShare) const;
    // Knob 11's unit x for a head of length L on a graphic of width w.
    virtual qreal knobUnitX(qreal length, qreal width) const;
    QList<QPointF> unitKnobPoints() const override;
    int knobToSelect(int) const override { return kFirstShapeKnob; }
    void trackPointKnob(int knob, const Event& event, KMAbstractDrawingView* view) override;
    Parameters parameters() const override { return {m_arrowWidth, m_shaftHeightRatio}; }
    void storeParameters(const Parameters& values) override;
    void setParametersUndoably(const Parameters& values) override { setArrowWidth(values[0], values[1]); }

private:
    float m_arrowWidth = kNewArrowWidth;
    float m_shaftHeightRatio = kDefaultShaftHeightRatio;
};
