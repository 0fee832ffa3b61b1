/*
 * Wraps a single-shot timer whose active state is the sole record that a call is pending.
 */
#include "KytoFoundation/KFDelayedEvent.h"

KFDelayedEvent::KFDelayedEvent(std::function<void()> call, int delayMilliseconds) : m_call(std::move(call))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMilliseconds);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_call)
            m_call();
    });
}

void KFDelayedEvent::invokeLater()
{
    m_timer.start();
}

void KFDelayedEvent::invokeIfPending()
{
    if (!m_timer.isActive())
        return;
    // Stopped before the call, so that it cannot fire again and the call may schedule itself anew.
    m_timer.stop();
    if (m_call)
        m_call();
}
