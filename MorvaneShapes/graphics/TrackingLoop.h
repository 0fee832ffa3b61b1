#pragma once
// What every modal mouse loop of graphics and lines shares: the kinds of events it takes, the
// periodic events that keep auto-scrolling while the mouse rests near an edge, snapping to the
// canvas, the pointer read outside the event stream, auto-scrolling and the undo name of a drag.
#include "AppKit/Event.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class EventSource;
class UndoManager;
class Graphic;
class KMModel;
class KMAbstractDrawingView;

namespace TrackingLoop {

// Periodic events of a loop: the first after this delay, then one every period.
constexpr double kPeriodicDelay = 0.1;  // seconds
constexpr double kPeriodicPeriod = 0.1; // seconds
// The square scrolled into view round the pointer.
constexpr qreal kAutoscrollSide = 10; // points

constexpr EventMask kDragMask = EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp | EventMasks::FlagsChanged
                                | EventMasks::Periodic;
// What the loop that makes a line from a press takes: an application event among them ends it.
constexpr EventMask kCreationMask = EventMasks::LeftMouseDown | EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged
                                    | EventMasks::RightMouseDown | EventMasks::MouseMoved | EventMasks::KeyDown
                                    | EventMasks::KeyUp | EventMasks::AppKitDefined | EventMasks::Periodic
                                    | EventMasks::CursorUpdate;

// Starts the loop's periodic events and stops them when the loop leaves, whatever way.
class PeriodicEvents {
public:
    explicit PeriodicEvents(EventSource* events);
    ~PeriodicEvents();
    PeriodicEvents(const PeriodicEvents&) = delete;
    PeriodicEvents& operator=(const PeriodicEvents&) = delete;

private:
    EventSource* m_events;
};

// Undo registration stays off for the scope (creation records nothing of its own: the tool
// registers the insertion).
class UndoRegistrationOff {
public:
    explicit UndoRegistrationOff(UndoManager* undo);
    ~UndoRegistrationOff();
    UndoRegistrationOff(const UndoRegistrationOff&) = delete;
    UndoRegistrationOff& operator=(const UndoRegistrationOff&) = delete;

private:
    UndoManager* m_undo;
};

// Whether the press is followed by a drag (peeked, not taken): a release first is a click.
bool dragBegins(EventSource* events);
// Whether a press on a handle of graphic starts a drag of it, as dragBegins: a click takes the
// mouse tip away; a drag makes the graphic's document the one the undo menu speaks for, and the
// graphic is about to change.
bool handleDragBegins(Graphic* graphic, EventSource* events);
// Ends a drag of a line's ends: the canvas hears once that an end went onto another graphic (or
// off one), and the target's highlight goes.
void endsDragEnded(Graphic* line, KMAbstractDrawingView* view, bool endsMovedToOtherGraphics);
// The canvas the loop snaps to: the view's, else the graphic's.
KMModel* canvasFor(KMAbstractDrawingView* view, const Graphic* graphic);
// The point moved onto the canvas's ruler guides, then onto its grid (unchanged without a canvas).
QPointF snapped(KMModel* canvas, QPointF point);
// Where the pointer is now, in canvas coordinates, read outside the event stream.
QPointF currentMouseLocation(KMAbstractDrawingView* view);
// The modifier keys of the event, or those held now for events that carry none (periodic).
ModifierFlags modifiersOf(const Event& event, EventSource* events);
// Where the pointer of a handle drag is after event: a drag carries it; a periodic event counts
// only when the pointer rests outside the visible part (the view then scrolls). False: the event
// leaves the pointer as it was and changes nothing.
bool pointerAfterDragEvent(const Event& event, KMAbstractDrawingView* view, QPointF* pointer);
// The modifier keys of the event being handled in the view (none without one).
ModifierFlags currentEventModifiers(const KMAbstractDrawingView* view);
QRectF autoscrollRect(QPointF point);
// Whether the rectangle lies in the visible part of the view, edges included (always, for views
// that do not scroll). A point is a rectangle of no size: the click that ends a line counts as in
// view when it lands anywhere on the visible part.
bool isVisible(const KMAbstractDrawingView* view, const QRectF& rect);
inline bool isVisible(const KMAbstractDrawingView* view, QPointF point)
{
    return isVisible(view, QRectF(point, point));
}
// Scrolls the square round point into view when it is not visible; true when it scrolled.
bool autoscroll(KMAbstractDrawingView* view, QPointF point);
// The graphic an end of dependent dropped at point attaches to, among graphics (front first):
// the first that takes it exactly there, else the last that takes it within kNearTargetPadding;
// graphics on hidden or locked layers are passed over, and the dependent never attaches to itself.
constexpr qreal kNearTargetPadding = 5; // points
Graphic* endTargetUnderPoint(const Graphic* dependent, QPointF point, const QList<Graphic*>& graphics,
                             qint32* targetInfo, float knobScale);
// Names the current undo step of the graphic's document from "UndoStrings".
void nameUndoAction(const Graphic* graphic, const QString& key);

} // namespace TrackingLoop
