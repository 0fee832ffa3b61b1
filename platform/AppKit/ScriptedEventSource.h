#pragma once
// An event source for tests: events written in advance arrive at their timestamps on a clock
// that moves only when the tracking code waits, so deadlines and periodic events come out the
// same on every run and no test sleeps. Events with timestamp 0 (or any time already passed)
// are there at once. Like the program's source, it turns the Qt event loop while it collects and
// waits, so that what the program runs meanwhile (queued calls, timers due, posted events) runs
// in tests too.
#include "AppKit/EventSource.h"

#include "AppKit/Pasteboard.h"

#include <QImage>

#include <deque>

class ScriptedEventSource : public EventSource {
public:
    // Adds an event to the script. Events arrive in the order added; one stamped before the
    // previous one arrives together with it (its timestamp is raised to that time).
    void addEvent(Event event);
    void addEvents(std::initializer_list<Event> events);
    // Moves the clock forward by seconds (the tracking code doing work between its waits).
    void advanceTime(double seconds);
    std::size_t scriptedEventsLeft() const { return m_script.size(); }

    double currentTime() const override { return m_now; }
    QPointF mouseLocationInWindow() const override { return m_mouseInWindow; }
    QPointF mouseLocationInView() const override { return m_mouseInView; }
    ModifierFlags currentModifierFlags() const override { return m_modifierFlags; }

    // A drag out is recorded, not performed: what was dragged, and whether a drop takes it.
    struct Drag {
        QImage image;
        QPoint hotSpot;
        Pasteboard pasteboard;
    };
    bool dragImage(const QImage& image, QPoint hotSpot, const Pasteboard& pasteboard) override;
    const QList<Drag>& drags() const { return m_drags; }
    void setDropsAccepted(bool accepted) { m_dropsAccepted = accepted; }

protected:
    void collectArrivedEvents() override;
    bool waitForEvents(double untilDate) override;
    void periodicScheduleChanged() override;

private:
    void arrive(const Event& event);
    static void spinEventLoop();
    double nextArrivalTime() const;

    std::deque<Event> m_script;
    double m_now = 0;
    double m_lastScriptTime = 0;
    double m_nextPeriodicTime = 0;
    QPointF m_mouseInWindow;
    QPointF m_mouseInView;
    ModifierFlags m_modifierFlags;
    QList<Drag> m_drags;
    bool m_dropsAccepted = true;
};
