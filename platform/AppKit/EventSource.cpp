/*
 * Serves tracking loops from one queue that subclasses fill through receiveEvent. A request
 * searches the queue, collects what has arrived once, then alternates waiting and searching until
 * a match or the deadline. Event numbers record arrival order, which discarding by a given event
 * relies on.
 */
#include "AppKit/EventSource.h"

#include "Foundation/RunLoopMode.h"

#include <algorithm>

std::optional<Event> EventSource::nextEventMatchingMask(EventMask mask, double untilDate, bool dequeue)
{
    // The event loop may turn while the source collects and waits; the event being tracked is
    // still being handled all that time.
    const RunLoopMode::EventTracking tracking;
    bool collected = false;
    for (;;) {
        const auto match = std::find_if(m_queue.begin(), m_queue.end(), [mask](const Event& event) {
            return (mask & eventMaskFromType(event.type)) != 0;
        });
        if (match != m_queue.end()) {
            // Copied out first, since erasing invalidates match. A peek leaves m_currentEvent as
            // it was.
            Event event = *match;
            if (dequeue) {
                m_queue.erase(match);
                m_currentEvent = event;
            }
            return event;
        }
        // Collecting comes before the deadline check, so a distantPast request still sees events
        // that have just arrived.
        if (!collected) {
            collected = true;
            collectArrivedEvents();
            continue;
        }
        if (currentTime() >= untilDate || !waitForEvents(untilDate))
            return std::nullopt;
    }
}

void EventSource::postEvent(const Event& event, bool atStart)
{
    if (atStart)
        m_queue.push_front(event);
    else
        m_queue.push_back(event);
}

bool EventSource::isQueued(quint64 eventNumber) const
{
    return std::any_of(m_queue.begin(), m_queue.end(), [eventNumber](const Event& event) { return event.eventNumber == eventNumber; });
}

void EventSource::discardEventsMatchingMask(EventMask mask, const Event& beforeEvent)
{
    // Numbers start at 1, so 0 marks an event not received here, and the limit then lies above
    // every number given. With 3, 5 and 7 queued, a limit of 5 drops 3.
    const quint64 limit = beforeEvent.eventNumber == 0 ? m_nextEventNumber : beforeEvent.eventNumber;
    std::erase_if(m_queue, [mask, limit](const Event& event) {
        return (mask & eventMaskFromType(event.type)) != 0 && event.eventNumber < limit;
    });
}

void EventSource::startPeriodicEvents(double delay, double period)
{
    m_periodicRunning = true;
    m_periodicDelay = std::max(delay, 0.0);
    m_periodicPeriod = std::max(period, 0.0);
    // Told last, so that the subclass reads the new delay and period.
    periodicScheduleChanged();
}

void EventSource::stopPeriodicEvents()
{
    m_periodicRunning = false;
    std::erase_if(m_queue, [](const Event& event) { return event.type == EventType::Periodic; });
    periodicScheduleChanged();
}

bool EventSource::receiveEvent(Event event)
{
    // A dropped periodic event uses up no number, so lastReceivedEventNumber still names the last
    // one queued.
    if (event.type == EventType::Periodic
        && std::any_of(m_queue.begin(), m_queue.end(),
                       [](const Event& queued) { return queued.type == EventType::Periodic; }))
        return false;
    event.eventNumber = m_nextEventNumber++;
    m_queue.push_back(std::move(event));
    return true;
}
