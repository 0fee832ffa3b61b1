#pragma once
// BezierShape: the free-form outline of a shaped graphic, one closed path of anchors joined by
// straight or cubic segments. The points are kept twice: in unit coordinates, which follow the
// graphic when it is moved, resized, rotated or flipped, and in canvas coordinates, which editing
// changes and from which the graphic's bounds are recomputed.
//
// Point layout: index 0 is anchor P0; segment k then takes three entries, its first control
// (3k + 1, P(k)'s outgoing handle), its second control (3k + 2, the next anchor's incoming
// handle) and its end anchor (3k + 3). The last segment may leave its end out: the path closes
// back to P0. A segment whose controls lie within 0.01 of their anchors is straight.
#include "shapes/Shape.h"

#include "AppKit/Event.h"
#include "geometry/KMPointArray.h"

#include "AppKit/Event.h"

#include <algorithm>
#include <functional>
#include <optional>

class BezierShape : public Shape {
public:
    // Controls closer than this to their anchors are on them (the segment is straight).
    static constexpr qreal kStraightTolerance = 0.01; // points
    // Points compare as similar within this much per coordinate.
    static constexpr qreal kSimilarityTolerance = 0.01; // unit coordinates
    // A handle dragged this near its anchor retracts onto it.
    static constexpr qreal kRetractPixels = 3; // device pixels
    // Knobs overlap when two points lie closer than this many resize-handle widths.
    static constexpr qreal kOverlapHandleWidths = 1.5;
    // How far from the outline a double click still inserts a point.
    static constexpr float kInsertPadding = 20; // points
    // The least width and height the graphic gets from its points, so that points on one
    // horizontal or vertical line keep finite unit coordinates.
    static constexpr qreal kMinimumExtent = 1; // points
    // Unit coordinates read from archives are kept within this; anything larger is damage.
    static constexpr qreal kMaxArchivedUnitCoordinate = 1000;

    BezierShape();
    ~BezierShape() override;

    Ref<Shape> copy() const override;
    QString shapeName() const override { return QStringLiteral("Bezier"); }
    QString shortHumanReadableDescription() const override;
    bool isSimilarToShape(const Shape& other) const override;

    // The point arrays themselves (not copies).
    KMPointArray* unitPoints() const { return m_unitPoints.get(); }
    KMPointArray* scaledPoints() const { return m_scaledPoints.get(); }

    // --- Geometry
    // The outline built from the canvas points (corners rounded by the stroke's corner radius)
    // after the canvas points are recomputed from the unit points.
    void resetPath() override;
    BezierPath* fillPath() const override { return path(); }
    std::shared_ptr<BezierPath> nonRoundedFillPath() const override;
    // The outline from the canvas points without rounding; empty for two points or fewer.
    BezierPath nonRoundedPath() const;
    void convertPointsToPath();
    // The graphic's bounds that enclose the turned outline; the zero rectangle for two points
    // or fewer.
    QRectF computeBounds();
    void convertScaledPointsToUnitPoints();
    // After an edit: the graphic's bounds (at least kMinimumExtent each way), the unit points,
    // then the graphic's path, text bounds and connections.
    void updateGraphicFromScaledPoints();

    // --- Building from other forms (no undo)
    // Corners p0 .. p(n-1) become straight segments, the last one back to p0.
    void setPolygonPoints(const KMPointArray& corners);
    // A closed smooth curve through the points; an empty list changes nothing.
    void setCurvePoints(const KMPointArray& points);
    void setBezierPath(const BezierPath& path);

    // --- Plain edits (no undo)
    void setScaledPoints(const Ref<KMPointArray>& points);
    void setPoint(const QPointF& point, int index);
    void insertPoint(const QPointF& point, int index);
    void addPoint(const QPointF& point);
    void removePointAtIndex(int index);

    // --- Undoable edits
    // Both points: move; only from: remove; only to: insert. Registers the opposite move.
    void movePointAtIndex(int index, std::optional<QPointF> from, std::optional<QPointF> to);
    void movePointAtIndex(int index, const QPointF& to) { movePointAtIndex(index, pointAt(index), to); }
    void insertKnob(const QPointF& point, int index) { movePointAtIndex(index, std::nullopt, point); }
    void undoableSetScaledPoints(const Ref<KMPointArray>& points);
    // Nudges knob k: the point at k - 11 with its neighbours on both sides.
    void moveKnob(int knob, const QPointF& offset);
    // n = knob number minus 10. Only anchors; a shape of 6 points or fewer deletes its graphic.
    void deleteKnob(unsigned n);
    // A new anchor on the segment under the point (within kInsertPadding); its index, or -1.
    int insertKnobAtPoint(const QPointF& point);
    // n = knob number minus 10: the point at index n - 1.
    QPointF knobLocation(int n) const { return pointAt(n - 1); }

    // --- Archive: "UnitPoints", the unit points as point strings.
    std::optional<QVariantMap> shapeData() const override;
    // Without "UnitPoints" nothing changes; points that are not finite read as 0.
    void loadShapeData(const std::optional<QVariantMap>& data) override;

    // --- Knobs: every point is a knob, index i being knob i + 11.
    Ref<KMPointArray> knobs() const override { return m_scaledPoints; }
    bool areKnobsOverlapping(float knobScale) const override;
    void drawHandlesInView(KMAbstractDrawingView* view) override;
    int knobUnderPoint(const QPointF& point, float knobScale, int* knobType, KMAbstractDrawingView* view) const override;
    void trackKnob(int knob, const Event& event, KMAbstractDrawingView* view) override;
    // n = knob number minus 10; moving holds the knob numbers that move with the dragged one.
    void trackPointKnob(int n, const Event& event, KMAbstractDrawingView* view, const QList<int>& moving);
    void trackControlKnob(int n, const Event& event, KMAbstractDrawingView* view);

    // Polar coordinates around a centre: length, and angle in degrees within [0, 360) (0 for a
    // zero length).
    static void convertPointToPolar(const QPointF& point, const QPointF& centre, qreal* angle, qreal* length);
    static QPointF convertPolarToPoint(qreal angle, qreal length, const QPointF& centre);
    // Where the opposite control point of anchor goes when one control moves from oldControl to
    // newControl, so that the curve stays smooth through the anchor: it turns by the same angle
    // and scales by the same ratio (onto the anchor, or mirrored, when a control lay on it).
    static QPointF smoothOppositeControl(const QPointF& anchor, const QPointF& oldControl,
                                         const QPointF& newControl, const QPointF& opposite);

private:
    // The plain edits' frame: willChange, the edit, the graphic updated, didChange.
    void editScaledPoints(const std::function<void(KMPointArray&)>& edit);
    QPointF pointAt(int index) const { return m_scaledPoints->pointAtIndex(quint32(std::max(index, 0))); }
    int pointCount() const { return int(m_scaledPoints->count()); }
    // Whether a drag begins: the next drag-or-up event, looked at without taking it, is a drag.
    static bool dragBegins(KMAbstractDrawingView* view);
    // Where a dragged knob goes: the mouse snapped to the grid, with Shift on a horizontal,
    // vertical or 45-degree line through reference (when given).
    QPointF constrainedTarget(const QPointF& mouse, ModifierFlags flags, std::optional<QPointF> reference) const;

    Ref<KMPointArray> m_unitPoints;
    Ref<KMPointArray> m_scaledPoints;
};
