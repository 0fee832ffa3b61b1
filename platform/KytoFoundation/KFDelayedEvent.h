#pragma once
// A call made once, some time after it is asked for, on the main thread: scheduled with
// invokeLater, dropped with cancelIfPending, or run at once (when scheduled) with invokeIfPending.
// Asking again while scheduled starts the delay anew. The owner destroys it before the call's
// target goes; destroying it cancels the call.
#include <QTimer>

#include <functional>

class KFDelayedEvent {
public:
    KFDelayedEvent(std::function<void()> call, int delayMilliseconds);
    KFDelayedEvent(const KFDelayedEvent&) = delete;
    KFDelayedEvent& operator=(const KFDelayedEvent&) = delete;

    void invokeLater();
    void cancelIfPending() { m_timer.stop(); }
    void invokeIfPending();
    bool isPending() const { return m_timer.isActive(); }
    int delay() const { return m_timer.interval(); } // milliseconds

private:
    std::function<void()> m_call;
    QTimer m_timer;
};
