#pragma once
// Deferred posting of notifications on the main thread, with coalescing: any number of equal
// requests made while one is waiting become one post.
//
// Posting styles: PostASAP posts after the event being handled (a queued call on the main
// thread's event loop); PostWhenIdle posts from a zero-interval timer, i.e. after the events that
// were already waiting have been handled, and after the as-soon-as-possible posts of the same
// round; PostNow posts at once, after dropping the matching queued ones.
#include "Foundation/Notification.h"

#include <QMutex>
#include <QObject>
#include <vector>

class NotificationCenter;
class QTimer;

enum class PostingStyle { PostWhenIdle = 1, PostASAP = 2, PostNow = 3 };

// Bits of a coalescing mask: which fields must be equal for two notifications to coalesce.
enum NotificationCoalescing : unsigned {
    NotificationNoCoalescing = 0,
    NotificationCoalescingOnName = 1,
    NotificationCoalescingOnSender = 2,
};

class NotificationQueue {
public:
    explicit NotificationQueue(NotificationCenter& center);
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    // The queue of the main thread, posting through NotificationCenter::defaultCenter().
    static NotificationQueue& defaultQueue();

    // Queues (or with PostNow posts) the notification. When the mask is not
    // NotificationNoCoalescing, matching notifications already queued are dropped first, so the
    // newest request (with its user info) is the one posted.
    void enqueueNotification(const Notification& notification, PostingStyle style,
                             unsigned coalesceMask = NotificationCoalescingOnName
                                                     | NotificationCoalescingOnSender);
    // Drops queued notifications that match on the fields the mask names (a zero mask matches
    // only notifications equal in name and sender).
    void dequeueNotificationsMatching(const Notification& notification, unsigned coalesceMask);

    // Number of notifications waiting (for tests and diagnostics).
    int pendingCount() const;

private:
    void flush(PostingStyle style);
    void schedule(PostingStyle style);

    NotificationCenter& m_center;
    QObject m_context; // lives on the main thread; deferred flushes die with it
    QTimer* m_idleTimer; // a child of m_context, so it lives and dies with it
    mutable QMutex m_mutex;
    std::vector<Notification> m_asap;
    std::vector<Notification> m_idle;
    bool m_asapScheduled = false;
    bool m_idleScheduled = false;
};
