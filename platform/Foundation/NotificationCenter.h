#pragma once
// Synchronous broadcast of named notifications to observers that registered for a name, a
// sender, or both. Observers are identified by an opaque pointer so that they can unregister in
// their destructor; removing an observer, even from inside a callback of the post being
// delivered, guarantees that none of its callbacks runs afterwards.
#include "Foundation/Notification.h"

#include <QHash>
#include <QMutex>
#include <functional>
#include <memory>
#include <vector>

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre that every part of the application posts through.
    static NotificationCenter& defaultCenter();

    // Calls callback for every later notification whose name equals name (any name when empty)
    // and whose sender is sender (any sender when null). One observer may register many times.
    void addObserver(const void* observer, const QString& name, const void* sender,
                     Callback callback);

    // Removes every registration of observer.
    void removeObserver(const void* observer);
    // Removes the registrations of observer that match name and sender; an empty name or a
    // null sender matches any registration on that side.
    void removeObserver(const void* observer, const QString& name, const void* sender = nullptr);

    // Delivers the notification to every matching observer, in registration order, before
    // returning. Observers added during the post are not called for it.
    void postNotification(const Notification& notification);
    void postNotificationName(const QString& name, const void* sender = nullptr,
                              const QVariantMap& userInfo = {});
    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {})
    {
        postNotificationName(name, sender, userInfo);
    }

    // Whether observer has any registration left (for diagnostics and tests).
    bool hasObserver(const void* observer) const;
    // Whether a notification of that name from sender would reach anyone: a poster may spare
    // making what nobody would read.
    bool isObserved(const QString& name, const void* sender) const;

private:
    struct Registration {
        const void* observer;
        QString name;
        const void* sender;
        Callback callback;
        quint64 order = 0; // when it registered: posts call in this order
        bool removed = false;
    };
    using Registrations = std::vector<std::shared_ptr<Registration>>;
    void removeMatching(const std::function<bool(const Registration&)>& matches);
    // The registrations a post of name from sender reaches, in registration order.
    Registrations matching(const QString& name, const void* sender) const;

    mutable QMutex m_mutex;
    // Kept by name, so that a post looks only at the registrations for its name and those for
    // every name, not at all of them: a canvas of many shapes posts for each one it redraws.
    QHash<QString, Registrations> m_byName;
    Registrations m_anyName;
    quint64 m_nextOrder = 0;
};
