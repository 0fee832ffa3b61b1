// BezierShape: drawing, hitting and dragging its knobs.
#include "shapes/BezierShape.h"

#include "shapes/ShapeHost.h"

#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"

#include "AppKit/EventSource.h"
#include "Foundation/UserDefaults.h"
#include "Graphics/Image.h"
#include "KytoFoundation/KFDictionary.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <utility>

namespace BezierShapeKnobsDetail {

const QString kAlwaysUseSmallKnobsKey = QStringLiteral("AlwaysUseSmallKnobs");
// FlagsChanged is in the mask so that pressing or releasing Shift or Option during a drag takes
// effect at once, without waiting for the mouse to move.
constexpr EventMask kTrackingMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged | EventMasks::FlagsChanged;
// Handles this close to their anchor count as lying on it while the opposite one follows.
constexpr qreal kOnAnchor = 0.01; // points

// With six points, 0 and 3 are anchors, 1 and 4 outgoing handles, 2 and 5 incoming ones. A
// negative multiple of 3 would pass too, so callers check the range first.
bool isAnchor(int index)
{
    return index % 3 == 0;
}

} // namespace BezierShapeKnobsDetail

// Compares every pair of points in canvas coordinates. With handles 8 points wide and a knob scale
// of 1 the limit is 1.5 * 8 = 12, so two points 10 apart overlap. The user default for small knobs
// answers true before any measuring.
bool BezierShape::areKnobsOverlapping(float knobScale) const
{
    const QVariant small = UserDefaults::standardUserDefaults().objectForKey(BezierShapeKnobsDetail::kAlwaysUseSmallKnobsKey);
    if (booleanFromValue(small).value_or(false))
        return true;
    const qreal handleWidth = graphic() ? graphic()->resizeHandleSize(false).width() : ShapeHost::kResizeHandleSide;
    const qreal limit = kOverlapHandleWidths * handleWidth * knobScale;
    const QList<QPointF> points = m_scaledPoints->points();
    for (qsizetype i = 0; i < points.size(); ++i) {
        for (qsizetype j = i + 1; j < points.size(); ++j) {
            const qreal d = QLineF(points[i], points[j]).length();
            // The handles of a straight segment may sit exactly on their anchors; without the test
            // for zero, one such segment would make the whole shape count as overlapping.
            if (d > 0 && d < limit)
                return true; // points that coincide do not count
        }
    }
    return false;
}

void BezierShape::drawHandlesInView(KMAbstractDrawingView* view)
{
    using BezierShapeKnobsDetail::isAnchor;
    const int count = pointCount();
    if (!view || !graphic() || count <= 2)
        return;
    const bool small = areKnobsOverlapping(float(view->knobScale()));
    const QList<int> selected = view->selectedKnobs();
    // Control handles are shown only while exactly one knob is selected and it is an anchor. The
    // range test comes before the lookup because the view's selection may hold numbers that are
    // not points of this shape.
    if (selected.size() == 1 && selected[0] >= kFirstShapeKnob && selected[0] - kFirstShapeKnob < count
        && isAnchor(selected[0] - kFirstShapeKnob)) {
        const int d = selected[0];
        // Knob d is index d - 11, so d - 12 is the point before the anchor and d - 10 the one
        // after it. Knob 14 (index 3) gives indices 2 and 4; for P0 the incoming handle is the
        // last point, since the path closes there.
        const QPointF incoming = pointAt(d == kFirstShapeKnob ? count - 1 : d - 12);
        const QPointF anchor = pointAt(d - kFirstShapeKnob);
        const QPointF outgoing = pointAt(d - 10);
        if (QPainter* painter = view->painter()) {
            painter->save();
            // Dividing by the pixels per point keeps the line one device pixel wide at any zoom:
            // at 2 pixels per point the pen is 0.5 points.
            painter->setPen(QPen(Qt::red, 1 / view->pixelsPerPoint()));
            painter->drawPolyline(QPolygonF({incoming, anchor, outgoing}));
            painter->restore();
        }
        const Ref<Image> control = controlHandle(true, small);
        drawKnob(view, incoming, control, false);
        drawKnob(view, outgoing, control, false);
    }
    // Anchors are drawn after the handles, so an anchor stays visible where a retracted handle
    // lies on it.
    for (int i = 0; i < count; i += 3) {
        const bool highlighted = graphic()->shouldHighlightKnob(view, i + kFirstShapeKnob);
        drawKnob(view, pointAt(i), handle(highlighted, small), highlighted);
    }
}

// Tests the points in three passes, one for each position within a segment, and returns the first
// hit, or 0. Normally anchors come first, then outgoing and incoming handles; with Command the
// anchors come last, which makes it possible to pull a handle off the anchor it covers. Handles
// are tested whether or not they are currently drawn.
int BezierShape::knobUnderPoint(const QPointF& point, float knobScale, int* knobType, KMAbstractDrawingView* view) const
{
    if (knobType)
        *knobType = 0;
    const QSizeF size = knobHitSize(knobScale);
    // While Command is held the handles win over the anchors they lie on.
    const EventSource* events = view ? view->eventSource() : nullptr;
    const bool command = events && events->currentEvent() && events->currentEvent()->has(ModifierFlag::Command);
    const int order[2][3] = {{0, 1, 2}, {1, 2, 0}};
    for (const int offset : order[command ? 1 : 0]) {
        for (int i = offset; i < pointCount(); i += 3) {
            if (hitKnob(pointAt(i), point, size)) {
                if (knobType)
                    *knobType = -2;
                return i + kFirstShapeKnob;
            }
        }
    }
    return 0;
}

// Updates the selection first and then picks the drag from the result: a handle with fewer than
// two knobs selected is dragged as a control, anything else moves the selected knobs together with
// their neighbours.
void BezierShape::trackKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    using BezierShapeKnobsDetail::isAnchor;
    const int count = pointCount();
    const int i = knob - kFirstShapeKnob;
    if (!view || i < 0 || i >= count)
        return;
    const KnobDragCursor cursor(*this, view);
    const int lastKnob = count - 1 + kFirstShapeKnob;
    if (!isAnchor(i)) {
        // A pressed handle selects the anchor it belongs to. With six points (knobs 11 to 16),
        // knob 12 selects 11, knob 13 selects 14, and the last knob, 16, wraps round to 11.
        const int anchor = knob == lastKnob ? kFirstShapeKnob : i % 3 == 1 ? knob - 1 : knob + 1;
        view->setSelectedKnob(anchor);
    } else if (event.has(ModifierFlag::Command) || event.has(ModifierFlag::Shift)) {
        view->addSelectedKnob(knob);
    } else if (!view->isKnobSelected(knob)) {
        // An anchor that is already selected leaves the selection alone, so that several selected
        // anchors can be dragged by any one of them.
        view->setSelectedKnob(knob);
    }

    const QList<int> selected = view->selectedKnobs();
    if (selected.size() < 2 && !isAnchor(i)) {
        trackControlKnob(i + 1, event, view);
        return;
    }
    // Each selected knob brings the points on both sides, so an anchor keeps its handles at the
    // same offsets. With six points knob 11 yields 16, 11 and 12. Numbers past either end are
    // dropped, and a knob is listed once so that it is recorded for undo once.
    QList<int> moving;
    for (const int e : selected) {
        for (const int k : {e == kFirstShapeKnob ? lastKnob : e - 1, e, e + 1}) {
            if (k >= kFirstShapeKnob && k <= lastKnob && !moving.contains(k))
                moving.append(k);
        }
    }
    trackPointKnob(i + 1, event, view, moving);
}

// Waits until the button is released or the mouse is dragged. The event stays in the queue, so the
// tracking loop still receives the first drag. A false result lets callers leave before they
// change anything, which makes a plain click only a selection.
bool BezierShape::dragBegins(KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return false;
    const std::optional<Event> next = events->nextEventMatchingMask(
        EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantFuture, false);
    return next && next->type == EventType::LeftMouseDragged;
}

// The grid is applied before the Shift line, so with Shift held the line has the last word and the
// result may lie off the grid.
QPointF BezierShape::constrainedTarget(const QPointF& mouse, ModifierFlags flags, std::optional<QPointF> reference) const
{
    const QPointF target = graphic() ? graphic()->gridPoint(mouse) : mouse;
    if (reference && flags.testFlag(ModifierFlag::Shift))
        return KMPointArray::constrainPoint(target, *reference);
    return target;
}

void BezierShape::trackPointKnob(int n, const Event& event, KMAbstractDrawingView* view, const QList<int>& moving)
{
    Q_UNUSED(event);
    ShapeHost* host = graphic();
    const int i = n - 1;
    if (!host || i < 0 || i >= pointCount() || !dragBegins(view))
        return;
    EventSource* events = view->eventSource();
    QList<QPointF> before;
    for (const int k : moving)
        before.append(pointAt(k - kFirstShapeKnob));
    // With Shift the point keeps to a line through the anchor before it, unless that one moves.
    const int previous = i >= 3 ? i - 3 : (i - 3 + pointCount()) % pointCount();
    const bool previousMoves = moving.contains(previous + kFirstShapeKnob);
    host->willChange();

    bool moved = false;
    QPointF mouse = pointAt(i);
    while (const std::optional<Event> next = events->nextEventMatchingMask(BezierShapeKnobsDetail::kTrackingMask)) {
        if (next->type == EventType::LeftMouseUp)
            break;
        // A modifier change keeps the last mouse position, and the target is worked out again from
        // it under the new flags.
        if (next->type != EventType::FlagsChanged)
            mouse = view->canvasPoint(*next);
        const std::optional<QPointF> reference = previousMoves ? std::nullopt : std::optional(pointAt(previous));
        const QPointF target = constrainedTarget(mouse, next->modifierFlags, reference);
        // The step is measured from where the point is now, not from where the drag began, so the
        // deltas of successive events add up to the full move.
        const QPointF delta = target - pointAt(i);
        if (delta.isNull())
            continue;
        host->willChange();
        if (!std::exchange(moved, true) && host->sizesToFitText())
            host->setTextFlow(0);
        // All positions are read before the first is written, because each setPoint also updates
        // the graphic from the points; the whole group must shift from one common state.
        const QList<QPointF> current = [&] {
            QList<QPointF> points;
            for (const int k : moving)
                points.append(pointAt(k - kFirstShapeKnob));
            return points;
        }();
        for (qsizetype m = 0; m < moving.size(); ++m)
            setPoint(current[m] + delta, moving[m] - kFirstShapeKnob);
        host->didChange(GraphicChangedAll);
        host->containedGraphicDidChangeBounds();
    }
    if (!moved)
        return;
    // setPoint registers no undo. Moving each point from its remembered start to where it already
    // is leaves the outline as dragged and registers the way back, without the steps in between.
    for (qsizetype m = 0; m < moving.size(); ++m) {
        const int index = moving[m] - kFirstShapeKnob;
        movePointAtIndex(index, before[m], pointAt(index));
    }
    host->didChange(GraphicChangedAll);
    nameReshapeUndoAction();
}

void BezierShape::trackControlKnob(int n, const Event& event, KMAbstractDrawingView* view)
{
    Q_UNUSED(event);
    ShapeHost* host = graphic();
    const int count = pointCount();
    const int i = n - 1;
    if (!host || i < 0 || i >= count || i % 3 == 0 || !dragBegins(view))
        return;
    const bool first = i % 3 == 1;
    const int anchorIndex = first ? i - 1 : (i + 1) % count;
    // The opposite handle is the one across the anchor, wrapping at P0. With six points index 4
    // pairs with 2, and index 1 with 5. With seven points index 5 would give 7, which is past the
    // end, so nothing follows.
    int opposite = first ? (i == 1 ? count - 1 : i - 2) : (i == count - 1 ? 1 : i + 2);
    if (opposite >= count || opposite == i)
        opposite = -1; // no handle on the other side
    EventSource* events = view->eventSource();
    const QPointF handleBefore = pointAt(i);
    const QPointF oppositeBefore = opposite >= 0 ? pointAt(opposite) : QPointF();
    host->willChange();

    bool changed = false;
    QPointF mouse = handleBefore;
    while (const std::optional<Event> next = events->nextEventMatchingMask(BezierShapeKnobsDetail::kTrackingMask)) {
        if (next->type == EventType::LeftMouseUp)
            break;
        if (next->type != EventType::FlagsChanged)
            mouse = view->canvasPoint(*next);
        const QPointF anchor = pointAt(anchorIndex);
        // The distance is taken from the raw mouse position, before the grid, and in device
        // pixels: at 2 pixels per point the handle retracts within 1.5 points of its anchor.
        const QPointF target = QLineF(mouse, anchor).length() * view->pixelsPerPoint() < kRetractPixels
                                   ? anchor // the handle retracts onto its anchor
                                   : constrainedTarget(mouse, next->modifierFlags, anchor);
        const QPointF old = pointAt(i);
        if (target == old)
            continue;
        host->willChange();
        if (!std::exchange(changed, true) && host->sizesToFitText())
            host->setTextFlow(0);
        setPoint(target, i);
        // Holding Option leaves the opposite handle where it is, which allows a corner at the
        // anchor.
        if (opposite >= 0 && !next->has(ModifierFlag::Option)) {
            // The opposite handle follows so that the anchor stays smooth.
            const QPointF follower = smoothOppositeControl(anchor, old, target, pointAt(opposite));
            setPoint(follower, opposite);
        }
        host->didChange(GraphicChangedAll);
    }
    if (!changed)
        return;
    movePointAtIndex(i, handleBefore, pointAt(i));
    if (opposite >= 0)
        movePointAtIndex(opposite, oppositeBefore, pointAt(opposite));
    host->didChange(GraphicChangedAll);
    nameReshapeUndoAction();
}

// With the anchor at (0, 0), a control going from (10, 0) to (0, 20) turns a quarter and doubles
// in length, so an opposite handle at (-5, 0) goes to (0, -10).
QPointF BezierShape::smoothOppositeControl(const QPointF& anchor, const QPointF& oldControl,
                                           const QPointF& newControl, const QPointF& opposite)
{
    using BezierShapeKnobsDetail::kOnAnchor;
    qreal newAngle = 0, newLength = 0, oldAngle = 0, oldLength = 0;
    convertPointToPolar(newControl, anchor, &newAngle, &newLength);
    convertPointToPolar(oldControl, anchor, &oldAngle, &oldLength);
    if (newLength < kOnAnchor)
        return newControl;
    // Without an old length there is no ratio to scale by, and the division below would blow up.
    // The opposite handle mirrors the move instead: a control pulled from the anchor to (10, 5)
    // beyond it puts the other at (-10, -5).
    if (oldLength < kOnAnchor)
        return anchor - (newControl - oldControl);
    qreal angle = 0, length = 0;
    convertPointToPolar(opposite, anchor, &angle, &length);
    return convertPolarToPoint(angle + newAngle - oldAngle, length * newLength / oldLength, anchor);
}
