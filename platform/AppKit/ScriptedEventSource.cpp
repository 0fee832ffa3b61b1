#include "AppKit/ScriptedEventSource.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

void ScriptedEventSource::addEvent(Event event)
{
    event.timestamp = std::max(event.timestamp, m_lastScriptTime);
    m_lastScriptTime = event.timestamp;
    m_script.push_back(std::move(event));
}

void ScriptedEventSource::addEvents(std::initializer_list<Event> events)
{
    for (const Event& event : events)
        addEvent(event);
}

void ScriptedEventSource::advanceTime(double seconds)
{
    if (seconds > 0)
        m_now += seconds;
}

double ScriptedEventSource::nextArrivalTime() const
{
    double next = m_script.empty() ? distantFuture : m_script.front().timestamp;
    if (periodicEventsRunning())
        next = std::min(next, m_nextPeriodicTime);
    return next;
}

void ScriptedEventSource::arrive(const Event& event)
{
    if (event.isMouseEvent()) {
        m_mouseInWindow = event.locationInWindow;
        m_mouseInView = event.locationInView;
    }
    if (event.type != EventType::Periodic && event.type != EventType::AppKitDefined)
        m_modifierFlags = event.modifierFlags;
    receiveEvent(event);
}

void ScriptedEventSource::spinEventLoop()
{
    // A turn at the caller's level, not a nested loop: a test's gesture starts outside any
    // loop, where a nested one would also run the deletions deferred by the gesture's own
    // handler, which the program's nested loop leaves for after the event.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ScriptedEventSource::collectArrivedEvents()
{
    spinEventLoop();
    // Everything due by now arrives in time order; a scripted event comes before a periodic one
    // due at the same moment.
    for (;;) {
        const bool scriptDue = !m_script.empty() && m_script.front().timestamp <= m_now;
        const bool periodicDue = periodicEventsRunning() && m_nextPeriodicTime <= m_now;
        if (!scriptDue && !periodicDue)
            return;
        if (scriptDue && (!periodicDue || m_script.front().timestamp <= m_nextPeriodicTime)) {
            arrive(m_script.front());
            m_script.pop_front();
            continue;
        }
        arrive(Event::periodic(m_nextPeriodicTime));
        // A period of 0 asks for the first event only.
        m_nextPeriodicTime = periodicPeriod() > 0 ? m_nextPeriodicTime + periodicPeriod() : distantFuture;
    }
}

bool ScriptedEventSource::waitForEvents(double untilDate)
{
    spinEventLoop();
    const double next = nextArrivalTime();
    if (next > untilDate) {
        if (untilDate == distantFuture)
            return false; // nothing will ever come
        m_now = std::max(m_now, untilDate);
        return true;
    }
    m_now = std::max(m_now, next);
    collectArrivedEvents();
    return true;
}

void ScriptedEventSource::periodicScheduleChanged()
{
    if (periodicEventsRunning())
        m_nextPeriodicTime = m_now + periodicDelay();
}

bool ScriptedEventSource::dragImage(const QImage& image, QPoint hotSpot, const Pasteboard& pasteboard)
{
    m_drags.append(Drag{image, hotSpot, pasteboard});
    return m_dropsAccepted;
}
