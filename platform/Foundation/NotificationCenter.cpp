#include "Foundation/NotificationCenter.h"

#include <QMutexLocker>

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: objects with static lifetime made after the first call (a library kept for
    // the whole process) unregister in their destructors, which run after a local static's.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(const void* observer, const QString& name,
                                     const void* sender, Callback callback)
{
    auto registration = std::make_shared<Registration>(
        Registration{observer, name, sender, std::move(callback)});
    QMutexLocker lock(&m_mutex);
    m_registrations.push_back(std::move(registration));
}

void NotificationCenter::removeMatching(const std::function<bool(const Registration&)>& matches)
{
    QMutexLocker lock(&m_mutex);
    auto it = std::remove_if(m_registrations.begin(), m_registrations.end(),
                             [&](const std::shared_ptr<Registration>& r) {
                                 if (!matches(*r))
                                     return false;
                                 // A post in progress holds its own copy of the list; the flag
                                 // stops it from calling this registration.
                                 r->removed = true;
                                 return true;
                             });
    m_registrations.erase(it, m_registrations.end());
}

void NotificationCenter::removeObserver(const void* observer)
{
    removeMatching([observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const QString& name,
                                        const void* sender)
{
    removeMatching([&](const Registration& r) {
        return r.observer == observer && (name.isEmpty() || r.name == name)
               && (!sender || r.sender == sender);
    });
}

void NotificationCenter::postNotification(const Notification& notification)
{
    std::vector<std::shared_ptr<Registration>> targets;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& r : m_registrations) {
            if ((r->name.isEmpty() || r->name == notification.name)
                && (!r->sender || r->sender == notification.sender))
                targets.push_back(r);
        }
    }
    for (const auto& r : targets) {
        bool removed;
        {
            QMutexLocker lock(&m_mutex);
            removed = r->removed;
        }
        if (!removed)
            r->callback(notification);
    }
}

void NotificationCenter::postNotificationName(const QString& name, const void* sender,
                                              const QVariantMap& userInfo)
{
    postNotification(Notification{name, sender, userInfo});
}

bool NotificationCenter::isObserved(const QString& name, const void* sender) const
{
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_registrations.begin(), m_registrations.end(), [&](const auto& r) {
        return !r->removed && (r->name.isEmpty() || r->name == name) && (!r->sender || r->sender == sender);
    });
}

bool NotificationCenter::hasObserver(const void* observer) const
{
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_registrations.begin(), m_registrations.end(),
                       [observer](const auto& r) { return r->observer == observer; });
}
