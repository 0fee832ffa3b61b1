#pragma once
// Where modal tracking loops take their events from. Tracking code asks for the next event of
// the kinds it wants, waiting up to a deadline, and never talks to Qt events itself:
// QtEventSource collects a view's input while a loop runs, ScriptedEventSource replays events
// written by a test on a clock of its own.
//
// Times are seconds on the source's clock (currentTime); events carry their arrival time.
#include "AppKit/Event.h"

#include <QPoint>

#include <deque>
#include <limits>
#include <optional>

class Pasteboard;
class QImage;

class EventSource {
public:
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();
    static constexpr double distantFuture = std::numeric_limits<double>::infinity();

    EventSource() = default;
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;
    virtual ~EventSource() = default;

    // The first queued event whose type is in mask, waiting for one until untilDate
    // (distantPast: only what has already arrived; distantFuture: no limit). None when the
    // deadline passes, or when no event can come any more (the view went away, the application
    // is quitting, a script ran out): tracking loops end then. With dequeue false the event
    // stays in the queue (a peek). Events of other kinds stay queued, in order. The thread runs
    // in the event-tracking mode meanwhile (RunLoopMode).
    std::optional<Event> nextEventMatchingMask(EventMask mask, double untilDate = distantFuture,
                                               bool dequeue = true);
    // Puts an event back into the queue, at its front or its end.
    void postEvent(const Event& event, bool atStart);
    // Drops the queued events in mask that arrived before the given one (by arrival order;
    // every queued event when it was never received by this source).
    void discardEventsMatchingMask(EventMask mask, const Event& beforeEvent);

    // Periodic events: the first after delay seconds, then one every period seconds. At most
    // one waits in the queue at a time. Starting again replaces the previous schedule;
    // stopping also drops a queued periodic event.
    void startPeriodicEvents(double delay, double period);
    void stopPeriodicEvents();
    bool periodicEventsRunning() const { return m_periodicRunning; }

    // The event last taken from the queue (the mouse-down that began the loop until then).
    const std::optional<Event>& currentEvent() const { return m_currentEvent; }
    void setCurrentEvent(const Event& event) { m_currentEvent = event; }

    virtual double currentTime() const = 0;
    // Where the pointer is now, outside the event stream, in window and view coordinates.
    virtual QPointF mouseLocationInWindow() const = 0;
    virtual QPointF mouseLocationInView() const = 0;
    // The modifier keys held now.
    virtual ModifierFlags currentModifierFlags() const = 0;

    std::size_t queuedEventCount() const { return m_queue.size(); }

    // The platform's drag of data out of the view, begun while the button is held: the image
    // follows the pointer, which holds it at hotSpot (image pixels), until the button comes up,
    // and the pasteboard's contents are copied to where it is dropped. True when they were taken.
    virtual bool dragImage(const QImage& image, QPoint hotSpot, const Pasteboard& pasteboard) = 0;

protected:
    // Adds an arrived event at the end of the queue, numbering it; a periodic event is dropped
    // while another one waits. Returns whether it was queued.
    bool receiveEvent(Event event);
    // The number the last queued event was given, and whether an event of that number is still
    // queued (not taken or discarded by the loop).
    quint64 lastReceivedEventNumber() const { return m_nextEventNumber - 1; }
    bool isQueued(quint64 eventNumber) const;
    // Lets events that have arrived by now reach the queue, without waiting.
    virtual void collectArrivedEvents() = 0;
    // Waits until some event reaches the queue or untilDate passes. Returns false when no event
    // can come any more.
    virtual bool waitForEvents(double untilDate) = 0;
    virtual void periodicScheduleChanged() = 0;
    double periodicDelay() const { return m_periodicDelay; }
    double periodicPeriod() const { return m_periodicPeriod; }

private:
    std::deque<Event> m_queue;
    std::optional<Event> m_currentEvent;
    quint64 m_nextEventNumber = 1;
    bool m_periodicRunning = false;
    double m_periodicDelay = 0;
    double m_periodicPeriod = 0;
};
