/*
 * Supplies the steps of a modal mouse loop: telling a click from a drag, turning events into
 * canvas points, snapping those points, scrolling at the edges and finding a graphic for a line's
 * end to attach to. The functions keep no state between calls. The two scope objects store only
 * the pointer their destructor needs to reverse the constructor's call, so the event source or
 * undo manager must outlive them. Most helpers accept a null view, source or canvas and fall back
 * to a neutral result.
 */
#include "graphics/TrackingLoop.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"

#include "MorvaneShapes.h"
#include "AppKit/EventSource.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAMouseTipWindow.h"

namespace TrackingLoop {

PeriodicEvents::PeriodicEvents(EventSource* events) : m_events(events)
{
    if (m_events)
        m_events->startPeriodicEvents(kPeriodicDelay, kPeriodicPeriod);
}

PeriodicEvents::~PeriodicEvents()
{
    if (m_events)
        m_events->stopPeriodicEvents();
}

UndoRegistrationOff::UndoRegistrationOff(UndoManager* undo) : m_undo(undo)
{
    if (m_undo)
        m_undo->disableUndoRegistration();
}

UndoRegistrationOff::~UndoRegistrationOff()
{
    if (m_undo)
        m_undo->enableUndoRegistration();
}

bool dragBegins(EventSource* events)
{
    if (!events)
        return false;
    // Waits without a time limit. The event stays queued, so the loop that follows still receives
    // this same drag or release.
    const std::optional<Event> next = events->nextEventMatchingMask(
        EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantFuture, false);
    return next && next->type == EventType::LeftMouseDragged;
}

bool handleDragBegins(Graphic* graphic, EventSource* events)
{
    if (!dragBegins(events)) {
        KAMouseTipWindow::hideMouseTip();
        return false;
    }
    if (GraphDocument* document = graphic->graphDocument())
        document->prepareUndoToDisplayTheActiveDocument();
    // Reached only for a real drag, so a plain click never announces a change.
    graphic->willChange();
    return true;
}

void endsDragEnded(Graphic* line, KMAbstractDrawingView* view, bool endsMovedToOtherGraphics)
{
    if (endsMovedToOtherGraphics)
        line->didChange(GraphicChangedStructure);
    view->setTargetGraphic(nullptr, 0, 0);
}

KMModel* canvasFor(KMAbstractDrawingView* view, const Graphic* graphic)
{
    if (KMModel* canvas = view ? view->graphModel() : nullptr)
        return canvas;
    return graphic ? graphic->model() : nullptr;
}

QPointF snapped(KMModel* canvas, QPointF point)
{
    // The grid works on the point the guides return, so it has the last word where both apply.
    return canvas ? canvas->gridPoint(canvas->guidedPoint(point)) : point;
}

QPointF currentMouseLocation(KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return {};
    // canvasPoint takes an event, so one is made up from the live mouse location, with both its
    // view and window positions filled in.
    Event probe = Event::mouse(EventType::MouseMoved, events->mouseLocationInView());
    probe.locationInWindow = events->mouseLocationInWindow();
    return view->canvasPoint(probe);
}

ModifierFlags modifiersOf(const Event& event, EventSource* events)
{
    if (event.type == EventType::Periodic && events)
        return events->currentModifierFlags();
    return event.modifierFlags;
}

ModifierFlags currentEventModifiers(const KMAbstractDrawingView* view)
{
    const EventSource* events = view ? view->eventSource() : nullptr;
    return events && events->currentEvent() ? events->currentEvent()->modifierFlags : ModifierFlags();
}

QRectF autoscrollRect(QPointF point)
{
    return {point.x() - kAutoscrollSide / 2, point.y() - kAutoscrollSide / 2, kAutoscrollSide, kAutoscrollSide};
}

bool isVisible(const KMAbstractDrawingView* view, const QRectF& rect)
{
    const QRectF visible = view ? view->visibleRect() : QRectF();
    // Corner by corner: QRectF::contains refuses a rectangle of no size wherever it lies.
    const QRectF r = rect.normalized();
    // An empty visible rectangle, which a null view also gives, counts everything as visible, so
    // autoscroll leaves such a view alone.
    return visible.isEmpty() || (visible.contains(r.topLeft()) && visible.contains(r.bottomRight()));
}

bool autoscroll(KMAbstractDrawingView* view, QPointF point)
{
    const QRectF square = autoscrollRect(point);
    // The whole square is tested, not just the pointer: if the visible part ends at x = 200, a
    // pointer at 198 gives a square reaching 203 and the view scrolls.
    if (!view || isVisible(view, square))
        return false;
    view->scrollRectToVisible(square);
    return true;
}

Graphic* endTargetUnderPoint(const Graphic* dependent, QPointF point, const QList<Graphic*>& graphics,
                             qint32* targetInfo, float knobScale)
{
    Graphic* nearTarget = nullptr;
    qint32 nearInfo = 0;
    for (Graphic* candidate : graphics) {
        if (candidate == dependent)
            continue;
        // A graphic without a layer stays a candidate.
        if (const KMLayer* onLayer = candidate->layer(); onLayer && (!onLayer->isVisible() || onLayer->isLocked()))
            continue;
        qint32 info = 0;
        Graphic* accepted = candidate->canConnectAtPoint(point, &info, knobScale, kNearTargetPadding);
        if (!accepted || accepted == dependent)
            continue;
        // Each later near match replaces the earlier one, while an exact match returns at once. If
        // the first graphic accepts only with padding and the second accepts exactly, the second
        // wins.
        nearTarget = accepted;
        nearInfo = info;
        qint32 exactInfo = 0;
        Graphic* exact = candidate->canConnectAtPoint(point, &exactInfo, knobScale, 0);
        if (exact && exact != dependent) {
            if (targetInfo)
                *targetInfo = exactInfo;
            return exact;
        }
    }
    if (targetInfo)
        *targetInfo = nearTarget ? nearInfo : 0;
    return nearTarget;
}

bool pointerAfterDragEvent(const Event& event, KMAbstractDrawingView* view, QPointF* pointer)
{
    if (event.type == EventType::LeftMouseDragged) {
        *pointer = view->canvasPoint(event);
    } else if (event.type == EventType::Periodic) {
        const QPointF mouse = currentMouseLocation(view);
        if (!autoscroll(view, mouse))
            return false;
        *pointer = mouse;
    }
    // Releases and modifier changes also return true with the pointer untouched, so the caller
    // must have set it beforehand.
    return true;
}

void nameUndoAction(const Graphic* graphic, const QString& key)
{
    if (UndoManager* undo = graphic ? graphic->undoManager() : nullptr)
        undo->setActionName(MorvaneUndoActionName(key));
}

} // namespace TrackingLoop
