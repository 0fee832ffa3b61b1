#pragma once
// LineEnd: a decoration drawn at the head or tail of a line (an arrowhead or another figure),
// placed on one line by its end point, direction, stroke width and the user's scale. The class
// side is the process-wide registry of the line ends that can be chosen; every lookup hands out a
// copy, so that the registered prototypes are never placed.
#include "AppKit/BezierPath.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

class GraphicsContext;
class Image;
class QTransform;

class LineEnd : public KFObject {
public:
    // Size of the preview image of a line end, in points.
    static constexpr qreal kPreviewWidth = 36;
    static constexpr qreal kPreviewHeight = 16;

    LineEnd() = default;
    ~LineEnd() override;

    // A fresh, unplaced end with the same definition (the base class has none).
    virtual Ref<LineEnd> copy() const;

    // --- Registry
    // Adds the end at the end of the list and under its name; a name already registered is
    // ignored (the first definition stays). An end without a name, or with an empty one, raises.
    static void registerLineEnd(const Ref<LineEnd>& lineEnd);
    // The registered prototypes in registration order (not copies).
    static const QList<Ref<LineEnd>>& allLineEnds();
    // Copies of registered ends; null for a null name, 0, or no match.
    static Ref<LineEnd> lineEndWithName(const QString& name);
    static Ref<LineEnd> lineEndForOldIndex(qint32 oldIndex);
    // Position counts from 1.
    static Ref<LineEnd> lineEndForType(qint32 type);
    // A 36 x 16 point picture of a 1-point black line ending in the end: at its tail on the
    // left, or, when reversed, at its head on the right.
    static Ref<Image> imageForArrowType(const LineEnd* lineEnd, bool reversed);

    // --- Definition (what a line end that is not loadable answers)
    virtual QString lineEndName() const { return {}; }
    virtual qint32 oldIndex() const { return 0; }
    virtual bool shouldExport() const { return false; }
    virtual bool isFilled() const { return false; }
    virtual float gap() const { return 0; }          // points
    virtual float lineGap() const { return 0.5f; }   // units of the stroke share
    virtual float unscaledWidth() const { return 0; } // points at scale 1
    // The outline in definition coordinates (x back along the line from the tip, y across it).
    virtual std::shared_ptr<const BezierPath> lineEndPath() const { return nullptr; }

    // --- Placement on one line. Setters store only changed values and then drop the cached path.
    QPointF origin() const { return m_origin; }
    void setOrigin(const QPointF& origin);
    QPointF slope() const { return m_slope; }
    // The direction from the end point into the line; its length does not matter.
    void setSlope(const QPointF& slope);
    float lineWidth() const { return m_lineWidth; }
    float gapWidth() const { return m_gapWidth; }
    // Width of the line's stroke, and the gap ratio of a double stroke (0 for a single one).
    void setLineWidthAndGapWidth(float lineWidth, float gapWidth);
    float arrowScale() const { return m_arrowScale; }
    void setArrowScale(float scale);

    // The size factor: the user's scale (set to 1 first when not set yet) times 1 for a 1-point
    // line, growing by one for every 5 points of width above that, and proportional below 1.
    float scale();
    bool scalesWithLineWidth() const { return m_arrowScale > 0; }
    // Width each stroke of the line has: half the width outside the gap of a double stroke.
    float strokeShare() const;
    // Distance from the line's end point to the decoration's tip.
    float originOffset() const;
    // Distance from the line's end point to the back of the decoration: where the line's own
    // stroke must stop.
    float widthEnd();
    // Definition coordinates to canvas: origin, turned along the slope, moved off by the
    // origin offset, scaled.
    QTransform lineEndTransform();
    // A new placed path (empty when there is no definition path).
    BezierPath computeBezierPath();
    // The placed path, computed on first use and cached until the placement changes. Its line
    // width is the stroke share.
    BezierPath& path();
    void resetPath() { m_path.reset(); }
    QRectF bounds() { return path().bounds(); }
    // The placed path's bounds grown by what the stroke may add.
    QRectF computeDrawingBoundsWithoutShadow();
    // Fills the placed path with the context's fill colour when the end is filled, and strokes it
    // with its stroke colour and the path's line width.
    void draw(GraphicsContext& context);
    // The same with the stroke lineWidth wide (a line draws its ends with the width it is drawn
    // at); the placed path keeps its own width, so that the end can be drawn by several painters
    // at once.
    void draw(GraphicsContext& context, float lineWidth);

private:
    std::unique_ptr<BezierPath> m_path;
    QPointF m_origin;
    QPointF m_slope;
    float m_lineWidth = 0;
    float m_gapWidth = 0;
    float m_arrowScale = 0;
};
