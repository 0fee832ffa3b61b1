// A line's modal mouse loops: drawing a new line click by click or in one drag, dragging its
// point knobs (several selected ones together, an end onto what it should attach to) and its
// Bézier control points, and the point constraint they share.
#include "lines/LineGraphic.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/TrackingLoop.h"
#include "shapes/BezierShape.h"
#include "styles/LineStyleElement.h"

#include "AppKit/EventSource.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFDictionary.h"

#include <QLineF>

using namespace TrackingLoop;

namespace LineGraphicTrackingDetail {

// When nothing is stored under this key the creation loop reads false, so a single press ends the
// line. When true, a press adds a point and the second click of a double click ends it.
const QString kDoubleClickEndsLineKey = QStringLiteral("DoubleClickEndsLine");

// Key events are absent from this mask, so while the last curve is being shaped neither Escape nor
// Delete can interrupt it.
constexpr EventMask kBezierFinishMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged | EventMasks::MouseMoved
                                        | EventMasks::AppKitDefined | EventMasks::Periodic;
// FlagsChanged is listened for so that pressing or releasing Shift reconsiders the control without
// the mouse moving.
constexpr EventMask kControlMask = EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp | EventMasks::FlagsChanged;
// A line may end on the graphic it starts from only once it has more points than this.
constexpr int kPointsBeforeOwnStartGraphic = 3;

bool isBezier(const LineGraphic& line)
{
    return line.lineType() == LineStyleElement::BezierLine;
}

// Collected once at the start of a drag and searched on later events. The pointers are borrowed
// from the layer's references, so they are good just as long as the layer keeps its graphics. With
// neither an active layer nor a layer of the line's own the list is empty.
QList<Graphic*> attachCandidates(KMAbstractDrawingView* view, const LineGraphic& line)
{
    KMLayer* layer = view ? view->activeLayer() : nullptr;
    if (!layer)
        layer = line.layer();
    QList<Graphic*> candidates;
    if (layer) {
        for (const Ref<Graphic>& g : layer->modelGraphics())
            candidates.append(g.get());
    }
    return candidates;
}

// The pointer of a loop's event: mouse events carry it; other kinds read it from the source.
QPointF pointerOf(const Event& event, KMAbstractDrawingView* view)
{
    return event.isMouseEvent() ? view->canvasPoint(event) : currentMouseLocation(view);
}

} // namespace LineGraphicTrackingDetail

using namespace LineGraphicTrackingDetail;

// ---- The point constraint ----------------------------------------------------------------------

QPointF LineGraphic::constrainedPoint(QPointF point, int knob, const Event& event, KMAbstractDrawingView* view) const
{
    // Snapping comes first and applies with or without Shift. Knobs count from 1 and point indexes
    // from 0: knob 1 is measured against index 1, while a later knob k is measured against index k
    // - 2, so knob 3 is held relative to the second point.
    QPointF p = snapped(canvasFor(view, this), point);
    if (!modifiersOf(event, view ? view->eventSource() : nullptr).testFlag(ModifierFlag::Shift))
        return p;
    const int n = pointCount();
    QPointF reference;
    if (knob == 1) {
        Graphic* headTarget = m_head ? m_head->target() : nullptr;
        // On a two-point line with an attached head, the other end depends on where this one goes,
        // so the head's target is asked for the connection point that fits p instead of using the
        // stored point. Knob 2 does the same with the tail below.
        reference = n == 2 && headTarget ? headTarget->connectionPointForOutsidePoint(p, m_head.get()) : pointAtIndex(1);
    } else {
        Graphic* tailTarget = m_tail ? m_tail->target() : nullptr;
        reference = knob == 2 && tailTarget ? tailTarget->connectionPointForOutsidePoint(p, m_tail.get())
                                            : pointAtIndex(std::max(knob - 2, 0));
    }
    // Smart guides refine the constrained point here once the guides exist.
    return KMPointArray::constrainPoint(p, reference);
}

// ---- Creation ----------------------------------------------------------------------------------

bool LineGraphic::createWithEvent(const Event& event, KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return false;
    // The points and connections made on the way are intermediate states, so no undo is registered
    // for them while this object lives.
    const UndoRegistrationOff undoOff(undoManager());
    const float scale = float(view->knobScale());
    const QList<Graphic*> candidates = attachCandidates(view, *this);
    KMModel* canvas = canvasFor(view, this);
    QPointF loc = view->canvasPoint(event);
    qint32 info = 0;
    const bool connect = m_allowConnectionsToBeMade && !event.has(ModifierFlag::Option);
    Graphic* target = connect ? connectionUnderPoint(loc, candidates, &info, scale) : nullptr;
    const bool doubleClickEnds = booleanFromValue(UserDefaults::standardUserDefaults().objectForKey(kDoubleClickEndsLineKey)).value_or(false);
    setIsCreating(true);
    enableThrobCaching();

    const bool bezier = isBezier(*this);
    // A curve has two offsets per segment: index 2 * i leaves point i and index 2 * i - 1 arrives
    // at it. Two points make one segment, hence two offsets, and n points need 2 * (n - 1).
    if (bezier)
        m_relativeControlPoints = KMPointArray(QList<QPointF>{QPointF(), QPointF()});
    const QPointF start = snapped(canvas, loc);
    // Both points begin at the press. The last one is the floating point that follows the pointer;
    // those before it are placed.
    m_points = KMPointArray(QList<QPointF>{start, start});
    if (target)
        setTail(target->newConnectionAtPoint(loc, info));
    resetPath();

    bool made = false;
    bool cancelled = false;
    // The loop starts with the button taken as held, so on a Bézier line the first drag shapes the
    // curve leaving the start point.
    bool down = true;
    std::optional<Event> postBack; // the event that ended a cancelled creation
    // The head connection made for this target and target information, so that hovering over
    // one target does not make a new connection on every event.
    Graphic* headTarget = nullptr;
    qint32 headInfo = 0;
    {
        // Periodic events keep arriving while the pointer rests, which is what lets the view go on
        // scrolling. The scope also covers the loop that shapes the last curve.
        const PeriodicEvents periodic(events);
        while (!made && !cancelled) {
            const std::optional<Event> next = events->nextEventMatchingMask(kCreationMask);
            if (!next) {
                cancelled = true;
                break;
            }
            const Event& e = *next;
            const int n = pointCount();
            if (e.type == EventType::AppKitDefined) {
                view->invalidateGraphic(this);
                cancelled = true;
                postBack = e;
                break;
            }
            if (e.type == EventType::KeyUp || e.type == EventType::CursorUpdate)
                continue;
            if (e.type == EventType::LeftMouseUp)
                down = false;
            const bool option = modifiersOf(e, events).testFlag(ModifierFlag::Option);
            // While a Bézier drag is under way the pointer is shaping a control, not choosing a
            // place for the end, so nothing under it may be attached to.
            const bool connectNow = m_allowConnectionsToBeMade && !option && !(bezier && down);
            if (e.type == EventType::KeyDown) {
                const char16_t key = e.firstCharacter();
                if (key == EventKeys::Delete || key == EventKeys::ForwardDelete) {
                    // With two points there is no placed point to take back except the start, so
                    // the creation is given up. Otherwise the newest placed point goes and the
                    // floating one stays: with four points, index 2 is removed and index 3 still
                    // follows the pointer.
                    if (n == 2) {
                        cancelled = true;
                        postBack = e;
                    } else {
                        removePointAtIndex(n - 2);
                        resetPath();
                        view->invalidateGraphic(this);
                    }
                } else if (key == EventKeys::Escape) {
                    view->invalidateGraphic(this);
                    cancelled = true;
                } else if (key == EventKeys::Enter || key == EventKeys::Return) {
                    // In the middle of a Bézier drag the floating point merely sits at the
                    // control, so it is dropped before the line is accepted. If that leaves one
                    // point there is no line, and the creation counts as cancelled.
                    if (down && bezier)
                        removePointAtIndex(n - 1);
                    made = pointCount() > 1;
                    cancelled = !made;
                }
                continue;
            }
            loc = pointerOf(e, view);
            if (e.type == EventType::Periodic)
                autoscroll(view, loc);
            qint32 targetInfo = 0;
            target = connectNow ? connectionUnderPoint(loc, candidates, &targetInfo, scale) : nullptr;
            view->setTargetGraphic(target, targetInfo, KMAbstractDrawingView::kLineEndTargetHighlight);
            view->invalidateGraphic(this);
            if (bezier && down) {
                // The drag shapes the curve leaving the previous point.
                const int previous = n - 2;
                const QPointF anchor = pointAtIndex(previous);
                // The old control has to be read before it is overwritten below, because the
                // opposite control is worked out from both its old and its new place.
                const QPointF oldControl = controlPointAtIndex(2 * previous, anchor);
                setPoint(loc, n - 1);
                setControlPoint(loc, anchor, 2 * previous);
                // The start point has no curve arriving at it, so there is no opposite offset to
                // adjust. Holding Option leaves the arriving control where it is, which makes a
                // corner.
                if (previous > 0 && !option) {
                    const QPointF incoming = controlPointAtIndex(2 * previous - 1, anchor);
                    setControlPoint(BezierShape::smoothOppositeControl(anchor, oldControl, loc, incoming), anchor,
                                    2 * previous - 1);
                }
            } else if (!target || (target == tailGraphic() && n <= kPointsBeforeOwnStartGraphic)) {
                // Off any target, or over the start graphic too early, the head lets go and the
                // floating point follows the pointer. With three points the start graphic is still
                // refused, with four it is accepted. Clearing headTarget makes a return to the
                // same graphic attach afresh.
                if (m_head)
                    setHead(nullptr);
                headTarget = nullptr;
                setPoint(constrainedPoint(loc, n, e, view), n - 1);
            } else if (target != headTarget || targetInfo != headInfo || !m_head) {
                setHead(target->newConnectionAtPoint(loc, targetInfo));
                headTarget = target;
                headInfo = targetInfo;
            }
            resetPath();
            view->invalidateGraphic(this);
            // A release ends the line just when the head is attached, which is how one drag from
            // shape to shape completes. Released over empty canvas, the line stays open and goes
            // on click by click.
            if (e.type == EventType::LeftMouseUp && m_head) {
                made = true;
            } else if (e.type == EventType::LeftMouseDown && e.clickCount <= 1) {
                // A press outside the visible part of the view is not meant for this line: it
                // cancels the creation and is handed back.
                if (!isVisible(view, loc)) {
                    cancelled = true;
                    postBack = e;
                } else if (target && (target != tailGraphic() || n > kPointsBeforeOwnStartGraphic)) {
                    made = true;
                } else if (!doubleClickEnds && !option) {
                    made = true;
                } else {
                    // Inserting before the floating point keeps that one last: with two points the
                    // new one takes index 1 and the floating point moves to index 2. Setting down
                    // again lets a Bézier drag shape the curve leaving the new point.
                    insertPoint(snapped(canvas, loc), n - 1);
                    down = true;
                }
            } else if (e.type == EventType::LeftMouseDown) {
                if (n == 2) {
                    cancelled = true;
                    postBack = e;
                } else {
                    // The first click of the double click added a point there; it goes again.
                    removePointAtIndex(n - 1);
                    resetPath();
                    made = true;
                    // The button is held from this second click, and recording that sends a Bézier
                    // line into the loop below.
                    down = true;
                }
            }
        }
        // Entered after a closing double click, or after Return pressed during a drag. A line
        // ended by a release skips it, since the release cleared down. If the events run out here
        // the line is still kept, whereas in the loop above that cancels it.
        if (made && down && bezier) {
            // The last curve is shaped until the button comes up.
            while (const std::optional<Event> next = events->nextEventMatchingMask(kBezierFinishMask)) {
                if (next->type == EventType::AppKitDefined) {
                    made = false;
                    cancelled = true;
                    postBack = *next;
                    break;
                }
                const QPointF pointer = pointerOf(*next, view);
                if (next->type == EventType::Periodic)
                    autoscroll(view, pointer);
                const int n = pointCount();
                // This is the offset arriving at the last point: three points have four offsets,
                // and 2 * 3 - 3 gives index 3, the last of them.
                setControlPoint(pointer, pointAtIndex(n - 1), 2 * n - 3);
                resetPath();
                view->invalidateGraphic(this);
                // The release is tested after the control is set, so the place where the button
                // came up still counts.
                if (next->type == EventType::LeftMouseUp)
                    break;
            }
        }
    }
    view->setTargetGraphic(nullptr, 0, 0);
    setIsCreating(false);
    disableThrobCaching();
    if (made) {
        if (m_head || m_tail)
            didChange(GraphicChangedStructure);
        return true;
    }
    // A cancelled line must not stay attached to the shapes it touched, so both ends let go before
    // the caller gets false.
    setTail(nullptr);
    setHead(nullptr);
    // The event goes back to the source so that it can still do its usual work. Escape sets no
    // such event and is therefore used up here.
    if (postBack)
        events->postEvent(*postBack, true);
    return false;
}

// ---- Point knobs -------------------------------------------------------------------------------

void LineGraphic::trackPointKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    const int n = pointCount();
    if (!events || knob < 1 || knob > n)
        return;
    if (!handleDragBegins(this, events))
        return;
    Graphic* const headBefore = headGraphic();
    Graphic* const tailBefore = tailGraphic();
    const bool isEnd = knob == 1 || knob == n;
    const float scale = float(view->knobScale());
    const QList<Graphic*> candidates = attachCandidates(view, *this);
    QList<int> moving;
    // Knobs out of range are dropped, and so are repeats, because the shared offset is added once
    // per entry and a repeated knob would move twice as far. The dragged knob joins even when it
    // is not selected.
    for (const int k : view->selectedKnobs()) {
        if (k >= 1 && k <= n && !moving.contains(k))
            moving.append(k);
    }
    if (!moving.contains(knob))
        moving.append(knob);
    // Runs parallel to moving: entry m is where the point of knob moving[m] stood before the drag.
    QList<QPointF> before;
    for (const int k : moving)
        before.append(pointAtIndex(k - 1));

    bool moved = false;
    {
        const PeriodicEvents periodic(events);
        QPointF loc = view->canvasPoint(event);
        while (const std::optional<Event> next = events->nextEventMatchingMask(kDragMask)) {
            if (next->type == EventType::LeftMouseUp)
                break;
            if (!pointerAfterDragEvent(*next, view, &loc))
                continue;
            const bool option = modifiersOf(*next, events).testFlag(ModifierFlag::Option);
            // Attaching is for a single knob. When several move together they keep their spacing,
            // which a target pulling on one of them would break.
            const bool connect = m_allowConnectionsToBeMade && !option && moving.size() == 1;
            willChange();
            if (Graphic* enclosing = group())
                enclosing->willChange();
            Graphic* target = nullptr;
            qint32 targetInfo = 0;
            if (isEnd) {
                target = connect ? connectionUnderPoint(loc, candidates, &targetInfo, scale) : nullptr;
                // Not onto a label of this line, nor onto a line hanging on this very end.
                if (target && target->isLineLabel() && target->labelConnectionLine() == this)
                    target = nullptr;
                // targetInfo holds a point index from 0, so the end at knob 1 is matched by 0.
                // Attaching to such a line would make the two ends depend on each other.
                for (const Ref<Connection>& incoming : connections()) {
                    if (target && incoming->dependent() == target && incoming->position() == 0
                        && incoming->targetInfo() == knob - 1)
                        target = nullptr;
                }
                view->setTargetGraphic(target, targetInfo, KMAbstractDrawingView::kLineEndTargetHighlight);
            }
            QPointF to = loc;
            if (target) {
                setPoint(loc, knob - 1);
                const Ref<Connection> connection = target->newConnectionAtPoint(loc, targetInfo);
                knob == 1 ? setTail(connection) : setHead(connection);
            } else {
                // Snapping and the Shift constraint apply to a knob moved alone; a group follows
                // the plain pointer.
                if (moving.size() == 1)
                    to = constrainedPoint(loc, knob, *next, view);
                // Just the dragged end lets go of its shape. Another end that moves along as part
                // of the selection keeps its connection.
                if (knob == 1 && m_tail)
                    setTail(nullptr);
                if (knob == n && m_head)
                    setHead(nullptr);
            }
            // Taken before the loop, which moves the dragged point too. If the dragged knob goes
            // from (10, 10) to (15, 12), the offset is (5, 2) and a selected knob at (40, 40)
            // lands on (45, 42).
            const QPointF offset = to - pointAtIndex(knob - 1);
            for (const int k : moving)
                setPoint(pointAtIndex(k - 1) + offset, k - 1);
            moved = true;
            resetPath();
            resetConnections();
            didChange(GraphicChangedAll);
            if (Graphic* enclosing = group())
                enclosing->containedGraphicDidChangeBounds(this);
        }
    }
    if (moved) {
        // One undo entry per moved point, from where it started to where it ended.
        for (qsizetype m = 0; m < moving.size(); ++m) {
            const int index = moving[m] - 1;
            if (index < pointCount())
                movePointAtIndex(index, before[m], pointAtIndex(index));
        }
        // Within a bounds manipulation the points' undo is the state saved as it began, before
        // the drag let go of or took hold of a shape: redone, it would set the points while the
        // old end still holds, and whatever lays the path out before the end lets go pulls that
        // end back onto its shape. The points saved once more, after the ends changed, are set
        // last when redone and first when undone.
        if (isManipulatingBounds() && (headGraphic() != headBefore || tailGraphic() != tailBefore))
            saveUndoPositionState();
        resetPath();
        didChange(GraphicChangedAll);
        nameUndoAction(this, QStringLiteral("Reshape"));
    }
    // Runs even when nothing moved, to close what handleDragBegins opened. The last argument
    // compares graphics, not connections, so moving to another spot on the same graphic counts as
    // unchanged.
    endsDragEnded(this, view, headGraphic() != headBefore || tailGraphic() != tailBefore);
}

// ---- Control knobs -----------------------------------------------------------------------------

void LineGraphic::trackControlKnob(int control, int alternate, QPointF center, const Event& event, KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    const int controls = int(m_relativeControlPoints.count());
    // The index is checked before dragBegins is called, so a bad control returns without a drag
    // having been started.
    if (!events || control < 0 || control >= controls || !dragBegins(events))
        return;
    // An alternate outside the list means the point has no second control, as at either end of the
    // line, and the drag then moves one control alone.
    const bool hasOpposite = alternate >= 0 && alternate < controls;
    KMModel* canvas = canvasFor(view, this);
    willChange();
    QPointF previous = controlPointAtIndex(control, center);
    QPointF loc = view->canvasPoint(event);
    while (const std::optional<Event> next = events->nextEventMatchingMask(kControlMask)) {
        if (next->type == EventType::LeftMouseUp)
            break;
        if (next->type == EventType::LeftMouseDragged)
            loc = view->canvasPoint(*next);
        QPointF wanted;
        // The distance is turned into pixels before the comparison, so the zone in which a control
        // retracts keeps its size on screen at any zoom.
        if (QLineF(loc, center).length() * view->pixelsPerPoint() < BezierShape::kRetractPixels) {
            wanted = center; // the control retracts onto its point
        } else {
            wanted = snapped(canvas, loc);
            if (next->has(ModifierFlag::Shift))
                wanted = KMPointArray::constrainPoint(wanted, center);
        }
        // Events that leave the control in place are skipped, so they cause no change notices or
        // rebuilding.
        if (wanted == previous)
            continue;
        willChange();
        setControlPoint(wanted, center, control);
        if (hasOpposite && !next->has(ModifierFlag::Option)) {
            const QPointF opposite = controlPointAtIndex(alternate, center);
            // Needs the control's place before and after this event, so previous is updated after
            // this call and not before.
            setControlPoint(BezierShape::smoothOppositeControl(center, previous, wanted, opposite), center, alternate);
        }
        previous = wanted;
        resetConnections();
        resetPath();
        didChange(GraphicChangedAll);
    }
}
