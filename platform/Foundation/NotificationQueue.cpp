#include "Foundation/NotificationQueue.h"

#include "Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace NotificationQueueDetail {

bool coalesces(const Notification& queued, const Notification& n, unsigned mask)
{
    if (mask == NotificationNoCoalescing)
        return queued.name == n.name && queued.sender == n.sender;
    if ((mask & NotificationCoalescingOnName) && queued.name != n.name)
        return false;
    if ((mask & NotificationCoalescingOnSender) && queued.sender != n.sender)
        return false;
    return true;
}

void dropMatching(std::vector<Notification>& list, const Notification& n, unsigned mask)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Notification& q) { return coalesces(q, n, mask); }),
               list.end());
}

} // namespace NotificationQueueDetail

NotificationQueue::NotificationQueue(NotificationCenter& center) : m_center(center), m_idleTimer(new QTimer(&m_context))
{
    // Posting when idle waits on a zero timer of its own, not a queued call (what a zero single
    // shot becomes): the loop handles the input and the timers already due before it comes round,
    // so a pointer moving meanwhile is not kept waiting behind a thumbnail's drawing.
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(0);
    QObject::connect(m_idleTimer, &QTimer::timeout, &m_context, [this] { flush(PostingStyle::PostWhenIdle); });
    if (auto* app = QCoreApplication::instance())
        m_context.moveToThread(app->thread());
}

NotificationQueue::~NotificationQueue() = default;

NotificationQueue& NotificationQueue::defaultQueue()
{
    static NotificationQueue queue(NotificationCenter::defaultCenter());
    return queue;
}

void NotificationQueue::enqueueNotification(const Notification& notification, PostingStyle style,
                                            unsigned coalesceMask)
{
    if (coalesceMask != NotificationNoCoalescing)
        dequeueNotificationsMatching(notification, coalesceMask);
    if (style == PostingStyle::PostNow) {
        m_center.postNotification(notification);
        return;
    }
    QMutexLocker lock(&m_mutex);
    (style == PostingStyle::PostASAP ? m_asap : m_idle).push_back(notification);
    lock.unlock();
    schedule(style);
}

void NotificationQueue::dequeueNotificationsMatching(const Notification& notification,
                                                     unsigned coalesceMask)
{
    QMutexLocker lock(&m_mutex);
    NotificationQueueDetail::dropMatching(m_asap, notification, coalesceMask);
    NotificationQueueDetail::dropMatching(m_idle, notification, coalesceMask);
}

int NotificationQueue::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_asap.size() + m_idle.size());
}

void NotificationQueue::schedule(PostingStyle style)
{
    QMutexLocker lock(&m_mutex);
    bool& scheduled = style == PostingStyle::PostASAP ? m_asapScheduled : m_idleScheduled;
    if (scheduled)
        return;
    scheduled = true;
    lock.unlock();
    if (style == PostingStyle::PostASAP) {
        QMetaObject::invokeMethod(&m_context, [this] { flush(PostingStyle::PostASAP); },
                                  Qt::QueuedConnection);
        return;
    }
    if (QThread::currentThread() == m_context.thread())
        m_idleTimer->start();
    else
        QMetaObject::invokeMethod(&m_context, [this] { m_idleTimer->start(); }, Qt::QueuedConnection);
}

void NotificationQueue::flush(PostingStyle style)
{
    // Zero timers may fire before queued calls: idle posts still come after the waiting
    // as-soon-as-possible ones.
    if (style == PostingStyle::PostWhenIdle)
        flush(PostingStyle::PostASAP);
    std::vector<Notification> due;
    {
        QMutexLocker lock(&m_mutex);
        if (style == PostingStyle::PostASAP) {
            due.swap(m_asap);
            m_asapScheduled = false;
        } else {
            due.swap(m_idle);
            m_idleScheduled = false;
        }
    }
    // Notifications queued by the observers go to the next round.
    for (const Notification& n : due)
        m_center.postNotification(n);
}
