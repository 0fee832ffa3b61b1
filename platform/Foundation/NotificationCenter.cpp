/*
 * Keeps observer registrations in lists, one per name and one for observers of any name, and
 * delivers each post from them on the posting thread. A post collects the matching registrations
 * under the mutex, then runs the callbacks with it released, so a callback may itself post, add or
 * remove observers. Removal both erases a registration from its list and flags it, because a post
 * under way still shares ownership of it.
 */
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
    // The number is taken under the same lock as the append, so each list stays sorted by order,
    // which the merge in matching() relies on.
    registration->order = m_nextOrder++;
    (name.isEmpty() ? m_anyName : m_byName[name]).push_back(std::move(registration));
}

// The predicate runs with m_mutex held, so it must not call back into the center: the mutex is not
// recursive.
void NotificationCenter::removeMatching(const std::function<bool(const Registration&)>& matches)
{
    const auto removeFrom = [&matches](Registrations& list) {
        auto it = std::remove_if(list.begin(), list.end(), [&](const std::shared_ptr<Registration>& r) {
            if (!matches(*r))
                return false;
            // A post in progress holds its own copy of the list; the flag stops it from calling
            // this registration.
            r->removed = true;
            return true;
        });
        list.erase(it, list.end());
    };
    QMutexLocker lock(&m_mutex);
    removeFrom(m_anyName);
    for (auto it = m_byName.begin(); it != m_byName.end();) {
        removeFrom(it.value());
        // Dropping a name whose list became empty keeps m_byName from growing with names nobody
        // observes; erase returns the next entry, so the loop must not advance again.
        it = it.value().empty() ? m_byName.erase(it) : std::next(it);
    }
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

// Takes no lock itself: the caller must hold m_mutex while the lists are walked.
NotificationCenter::Registrations NotificationCenter::matching(const QString& name, const void* sender) const
{
    Registrations found;
    const auto named = m_byName.constFind(name);
    const Registrations none;
    const Registrations& forName = named == m_byName.cend() ? none : named.value();
    // Both lists are in registration order: merged, the post keeps it.
    auto a = forName.cbegin();
    auto b = m_anyName.cbegin();
    const auto take = [&found, sender](const std::shared_ptr<Registration>& r) {
        // A post with a null sender therefore reaches only registrations made for any sender.
        if (!r->sender || r->sender == sender)
            found.push_back(r);
    };
    // With orders 0 and 3 under the name and 1 and 2 for any name, the targets come out as 0, 1,
    // 2, 3.
    while (a != forName.cend() || b != m_anyName.cend()) {
        if (b == m_anyName.cend() || (a != forName.cend() && (*a)->order < (*b)->order))
            take(*a++);
        else
            take(*b++);
    }
    return found;
}

void NotificationCenter::postNotification(const Notification& notification)
{
    Registrations targets;
    {
        QMutexLocker lock(&m_mutex);
        targets = matching(notification.name, notification.sender);
    }
    for (const auto& r : targets) {
        bool removed;
        {
            QMutexLocker lock(&m_mutex);
            // Read again before each callback, since an earlier callback of this post may have
            // removed a later target.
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
    const auto reaches = [sender](const std::shared_ptr<Registration>& r) {
        return !r->removed && (!r->sender || r->sender == sender);
    };
    QMutexLocker lock(&m_mutex);
    const auto named = m_byName.constFind(name);
    return (named != m_byName.cend() && std::any_of(named->cbegin(), named->cend(), reaches))
        || std::any_of(m_anyName.cbegin(), m_anyName.cend(), reaches);
}

bool NotificationCenter::hasObserver(const void* observer) const
{
    const auto by = [observer](const std::shared_ptr<Registration>& r) { return r->observer == observer; };
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_anyName.cbegin(), m_anyName.cend(), by)
        || std::any_of(m_byName.cbegin(), m_byName.cend(),
                       [&by](const Registrations& list) { return std::any_of(list.cbegin(), list.cend(), by); });
}
