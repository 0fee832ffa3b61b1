// The connected graphic's handles and drags: a red tail and a green head handle that drag its ends
// onto other graphics, height handles that keep the ends in place, and its creation from a press
// to a click or to a release over a graphic.
#include "graphics/ConnectedGraphic.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/KMPointArray.h"
#include "graphics/Connection.h"
#include "graphics/KMKnobTrackingState.h"
#include "graphics/KMAbstractDrawingView.h"
#include "shapes/Shape.h"
#include "graphics/TrackingLoop.h"
#include "shapes/ShapeHost.h"

#include "AppKit/EventSource.h"
#include "Graphics/Image.h"


using namespace TrackingLoop;

namespace ConnectedGraphicTrackingDetail {

constexpr qreal kHandleWhiteAlpha = 0.75;

Ref<Image> endHandle(bool head, bool small, bool pressed)
{
    // Built on first request and then reused, one image for each combination of end, size and
    // pressed state; a small pressed head, for instance, is kept at [1][1][1].
    static Ref<Image> cache[2][2][2];
    Ref<Image>& image = cache[head][small][pressed];
    if (image)
        return image;
    const QColor color = head ? QColor(Qt::green) : QColor(Qt::red);
    QColor white(Qt::white);
    white.setAlphaF(kHandleWhiteAlpha);
    image = Graphic::squareHandle(pressed ? color : white, color, small);
    return image;
}

// The list holds bare pointers that keep no graphic alive. With no canvas it is empty, so a drag
// is offered nothing to attach to.
QList<Graphic*> canvasGraphics(KMAbstractDrawingView* view, const Graphic& graphic)
{
    KMModel* canvas = canvasFor(view, &graphic);
    QList<Graphic*> list;
    if (canvas) {
        for (const Ref<Graphic>& g : canvas->graphics())
            list.append(g.get());
    }
    return list;
}

} // namespace ConnectedGraphicTrackingDetail

using namespace ConnectedGraphicTrackingDetail;

// ---- Handles -----------------------------------------------------------------------------------

Ref<Image> ConnectedGraphic::headHandle(bool small, bool pressed) const
{
    return isLocked() ? lockedHandle(small) : endHandle(true, small, pressed);
}

Ref<Image> ConnectedGraphic::tailHandle(bool small, bool pressed) const
{
    return isLocked() ? lockedHandle(small) : endHandle(false, small, pressed);
}

void ConnectedGraphic::drawHandlesInView(KMAbstractDrawingView* view)
{
    if (!view || !view->painter() || view->drawHandlesForGraphic(this))
        return;
    const bool small = areKnobsOverlapping(float(view->knobScale()));
    Graphic::drawHandle(*headHandle(small, isKnobPressed(kHeadKnob, view)), headPoint(), view);
    Graphic::drawHandle(*tailHandle(small, isKnobPressed(kTailKnob, view)), tailPoint(), view);
    // The head and tail points above are drawn as they are, but the positions of knobs 8 and 4
    // must first go through the knob transform to land on the rotated shape.
    const QTransform t = Graphic::knobTransform();
    for (const int knob : {8, 4}) {
        const bool pressed = isKnobPressed(knob, view);
        const Ref<Image> image = isLocked() ? lockedHandle(small) : pressed ? pressedHandle(small) : resizeHandle(small);
        Graphic::drawHandle(*image, t.map(pointForKnob(knob)), view);
    }
    if (shape() && !isLocked())
        shape()->drawHandlesInView(view);
}

void ConnectedGraphic::trackKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    if (knob != kHeadKnob && knob != kTailKnob) {
        ShapedGraphic::trackKnob(knob, event, view);
        return;
    }
    startBoundsManipulation();
    trackConnectionKnob(knob, event, view);
    stopBoundsManipulation();
}

void ConnectedGraphic::updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view)
{
    if (!state || (state->knob != 8 && state->knob != 4) || (!tailGraphic() && !headGraphic())) {
        ShapedGraphic::updateGraphicByTrackingKnob(state, point, view);
        return;
    }
    willChange();
    // The ends are read before the base class resizes the shape and put back afterwards, which
    // restores width and rotation and keeps the new height. With ends at (0, 50) and (100, 50), a
    // height going from 40 to 60 about the centre adds 10 on either side and leaves both ends
    // where they were.
    const QPointF tail = tailPoint();
    const QPointF head = headPoint();
    state->fromCenter = true;
    ShapedGraphic::updateGraphicByTrackingKnob(state, point, view);
    setTailPointHeadPoint(tail, head);
    if (Graphic* enclosing = group())
        enclosing->containedGraphicDidChangeBounds(this);
}

Graphic* ConnectedGraphic::connectionUnderPoint(QPointF point, const QList<Graphic*>& graphics, qint32* targetInfo,
                                                float knobScale)
{
    return endTargetUnderPoint(this, point, graphics, targetInfo, knobScale);
}

// ---- Dragging an end ---------------------------------------------------------------------------

void ConnectedGraphic::trackConnectionKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return;
    // Both ends are taken as they stand at the press. The end that is not dragged is placed from
    // this value on every pass, so shifts made by resetPath() do not add up over the drag.
    const QPointF tailStart = tailPoint();
    const QPointF headStart = headPoint();
    const QList<Graphic*> graphics = canvasGraphics(view, *this);
    if (!handleDragBegins(this, events))
        return;
    // Kept for the comparison after the loop, since the ends are given new connections while the
    // drag runs.
    Graphic* const headBefore = headGraphic();
    Graphic* const tailBefore = tailGraphic();
    const bool tailEnd = knob == kTailKnob;
    {
        const PeriodicEvents periodic(events);
        QPointF pointer = view->canvasPoint(event);
        while (const std::optional<Event> next = events->nextEventMatchingMask(kDragMask)) {
            // The release itself moves nothing: the end stays where the last handled event put it.
            if (next->type == EventType::LeftMouseUp)
                break;
            if (!pointerAfterDragEvent(*next, view, &pointer))
                continue;
            // Announced before anything is altered, for this graphic and for every enclosing
            // group, whose bounds may follow the dragged end.
            willChange();
            for (Graphic* g = group(); g; g = g->group())
                g->willChange();
            // Read again for each event, so pressing Option in mid-drag lets go of the target and
            // releasing it attaches again.
            const ModifierFlags flags = modifiersOf(*next, events);
            qint32 info = 0;
            Graphic* target = flags.testFlag(ModifierFlag::Option)
                                  ? nullptr
                                  : connectionUnderPoint(pointer, graphics, &info, float(view->knobScale()));
            // Not onto a graphic hanging on this very end.
            for (const Ref<Connection>& incoming : connections()) {
                // An end's knob number less one is the magnet at that end: the tail, knob 2, is
                // magnet 1 and the head, knob 6, is magnet 5. A graphic already hanging on that
                // magnet is refused, or the two ends would each take their place from the other.
                if (target && incoming->dependent() == target && incoming->targetInfo() == knob - 1)
                    target = nullptr;
            }
            view->setTargetGraphic(target, info, KMAbstractDrawingView::kLineEndTargetHighlight);
            QPointF point = pointer;
            const QPointF other = tailEnd ? headStart : tailStart;
            // Snapping and the Shift constraint apply to a free end alone, as an attached one is
            // placed by its target. The constraint comes second, so the direction it gives is not
            // disturbed by snapping.
            if (!target) {
                point = snapped(canvasFor(view, this), point);
                if (flags.testFlag(ModifierFlag::Shift))
                    point = KMPointArray::constrainPoint(point, other);
            }
            // The shape is stretched to the pointer first, then the end is attached or, with an
            // empty connection, detached. resetPath() comes after both because it needs the new
            // points and the new connection.
            tailEnd ? setTailPointHeadPoint(point, other) : setTailPointHeadPoint(other, point);
            const Ref<Connection> end = target ? target->newConnectionAtPoint(pointer, info) : Ref<Connection>();
            tailEnd ? setTail(end) : setHead(end);
            resetPath();
            resetConnections();
            if (Graphic* enclosing = group())
                enclosing->containedGraphicDidChangeBounds(this);
            didChange(GraphicChangedAll);
        }
    }
    resetPath();
    didChange(GraphicChangedAll);
    nameUndoAction(this, QStringLiteral("Reshape"));
    // Graphics are compared, not connections, because a fresh connection is made on every pass
    // over a target. Sliding from one magnet to another of the same graphic therefore does not
    // count as a change of attachment.
    endsDragEnded(this, view, headGraphic() != headBefore || tailGraphic() != tailBefore);
}

// ---- Creation ----------------------------------------------------------------------------------

bool ConnectedGraphic::createWithEvent(const Event& event, KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return false;
    const float scale = float(view->knobScale());
    const QList<Graphic*> graphics = canvasGraphics(view, *this);
    const QPointF start = view->canvasPoint(event);
    qint32 info = 0;
    Graphic* target = event.has(ModifierFlag::Option) ? nullptr : connectionUnderPoint(start, graphics, &info, scale);
    // Must precede the first setTail(), since the ends are set without undo only while the graphic
    // is being created.
    setIsCreating(true);
    const QPointF snappedStart = snapped(canvasFor(view, this), start);
    // Tail and head start on the same point, giving a shape of zero width until the pointer moves.
    setTailPointHeadPoint(snappedStart, snappedStart);
    if (target)
        setTail(target->newConnectionAtPoint(start, info));

    bool made = false;
    bool cancelled = false;
    std::optional<Event> postBack;
    {
        const PeriodicEvents periodic(events);
        while (!made && !cancelled) {
            const std::optional<Event> next = events->nextEventMatchingMask(kCreationMask);
            if (!next) {
                cancelled = true;
                break;
            }
            const Event& e = *next;
            // Skipped without ending the creation, as are key presses other than Escape further
            // down.
            if (e.type == EventType::KeyUp || e.type == EventType::CursorUpdate)
                continue;
            if (e.type == EventType::AppKitDefined) {
                view->invalidateGraphic(this);
                cancelled = true;
                postBack = e;
                break;
            }
            if (e.type == EventType::KeyDown) {
                if (e.firstCharacter() == EventKeys::Escape) {
                    view->invalidateGraphic(this);
                    cancelled = true;
                }
                continue;
            }
            // A periodic event or another that is not from the mouse has no position of its own to
            // use, so the pointer is asked for directly. This keeps the head following while the
            // view scrolls under a still mouse.
            const QPointF pointer = e.isMouseEvent() ? view->canvasPoint(e) : currentMouseLocation(view);
            if (e.type == EventType::Periodic)
                autoscroll(view, pointer);
            qint32 targetInfo = 0;
            target = modifiersOf(e, events).testFlag(ModifierFlag::Option)
                         ? nullptr
                         : connectionUnderPoint(pointer, graphics, &targetInfo, scale);
            view->setTargetGraphic(target, targetInfo, KMAbstractDrawingView::kLineEndTargetHighlight);
            view->invalidateGraphic(this);
            // The head may not take the graphic the tail hangs on. Over that graphic, or over
            // empty canvas, it is detached and simply follows the pointer.
            if (target && target != tailGraphic()) {
                // A new connection is made only when the graphic or the magnet differs, so moving
                // about within one target does not replace the head again and again.
                if (!m_head || m_head->target() != target || m_head->targetInfo() != targetInfo)
                    setHead(target->newConnectionAtPoint(pointer, targetInfo));
            } else {
                setHead(nullptr);
                setTailPointHeadPoint(tailPoint(), pointer);
            }
            resetPath();
            view->invalidateGraphic(this);
            // A release ends the creation only with the head attached. After a plain click on
            // empty canvas the loop goes on, and the shape follows the pointer until the next
            // press.
            if (e.type == EventType::LeftMouseUp && m_head) {
                made = true;
            } else if (e.type == EventType::LeftMouseDown) {
                // A press in the visible part of the view finishes the shape even with a free
                // head. One outside cancels it and is posted back, so that whatever was pressed
                // still receives it.
                if (isVisible(view, pointer)) {
                    made = true;
                } else {
                    cancelled = true;
                    postBack = e;
                }
            }
        }
    }
    view->setTargetGraphic(nullptr, 0, 0);
    setIsCreating(false);
    if (made) {
        // An attached end ties this graphic to another, which is a change of structure; a shape
        // with two free ends has nothing of the kind to announce.
        if (m_head || m_tail)
            didChange(GraphicChangedStructure);
        return true;
    }
    {
        // Creation mode is already off here, so letting go of the ends would otherwise be recorded
        // for undo although the graphic is being abandoned.
        const UndoRegistrationOff undoOff(undoManager());
        setTail(nullptr);
        setHead(nullptr);
    }
    if (postBack)
        events->postEvent(*postBack, true);
    return false;
}
