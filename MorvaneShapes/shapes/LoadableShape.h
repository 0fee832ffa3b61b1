#pragma once
// LoadableShape: a shape defined by stored outlines in unit coordinates, with its text
// rectangle, connection centre, preview rectangle and list position. The entries of
// shape-definition files and the custom shapes that documents embed are loadable shapes.
#include "shapes/Shape.h"

#include "AppKit/BezierPath.h"

class LoadableShape : public Shape {
public:
    // Position in the inspector list of the shapes made from paths at run time.
    static constexpr float kCustomShapeInspectorGroup = 255;

    LoadableShape() = default;

    Ref<Shape> copy() const override;
    // Shares the other shape's unit paths and name and copies its other fields.
    void copyShape(const LoadableShape& other);

    QString shapeName() const override { return m_shapeName; }
    // The base test, with the names compared in place: the pane that sorts graphics by kind asks
    // it of thousands of pairs.
    bool isSimilarToShape(const Shape& other) const override;
    void resetShapeName(const QString& name) override { m_shapeName = name; }
    bool isEqual(const Shape& other) const override;
    size_t hash() const;

    QPointF connectionCenter() const override { return m_connectionCenter; }
    QRectF scaleRect() const override { return m_scaleRect; }
    float inspectorPosition() const override { return m_inspectorPosition; }
    QRectF imageShapeRect() const override { return m_imageShapeRect; }
    bool shouldExport() const override { return m_shouldExport; }
    void setShouldExport(bool flag) { m_shouldExport = flag; }
    bool canExport() const override { return true; }

    const std::shared_ptr<const BezierPath>& unitStrokePath() const { return m_unitStrokePath; }
    const std::shared_ptr<const BezierPath>& unitFillPath() const { return m_unitFillPath; }
    // True when the unit outlines equal these (a null path matches only an absent one).
    bool hasUnitOutlines(const BezierPath* strokePath, const BezierPath* fillPath) const;

    // The outline and fill area through the graphic's transform, with rounded corners when the
    // stroke has a corner radius; the outline carries the stroke's width.
    void resetPath() override;
    bool rebuildsPathAlone() const override { return true; }
    void invalidatePath() override { setPaths(nullptr, nullptr); }
    BezierPath* fillPath() const override;
    std::shared_ptr<BezierPath> nonRoundedFillPath() const override;

    // The shape entry of shape-definition files and documents.
    QVariantMap propertyListRepresentation() const;
    // Fills a fresh shape from an entry; absent keys keep the defaults. A path that is not a
    // well-formed path archive raises.
    void loadPropertyListRepresentation(const QVariantMap& dict);

    // The registered loadable shape with these outlines (canvas coordinates), made and
    // registered as a custom shape (exported, named by a unique string, group 255) when there is
    // none. Null for no outline or outlines without width or height.
    static QString nameForPath(BezierPath* fillPath, BezierPath* strokePath, QRectF* outBounds);

protected:
    bool isKindOfMyClass(const Shape& other) const override;

private:
    std::shared_ptr<const BezierPath> m_unitStrokePath;
    std::shared_ptr<const BezierPath> m_unitFillPath;
    float m_inspectorPosition = 1000;
    QRectF m_scaleRect{0, 0, 1, 1};
    QPointF m_connectionCenter;
    QRectF m_imageShapeRect{2, 2, 22, 22};
    QString m_shapeName;
    bool m_shouldExport = false;
};
