/*
 * Checks how notifications reach observers, both straight through a NotificationCenter and by way
 * of a NotificationQueue. A post on the center calls the matching observers before it returns, so
 * results can be read on the next line. The queue holds notifications back, merges equal ones and
 * hands them to its center when events are processed, which is why those tests call processEvents.
 * An observer is known by an address alone, and has to be removed before what its callback refers
 * to goes away.
 */
#include "Foundation/NotificationCenter.h"
#include "Foundation/NotificationQueue.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace NotificationCenterTestDetail {

// An observer that counts what it receives and unregisters itself when destroyed.
struct Counter {
    NotificationCenter& center;
    QStringList received;
    Counter(NotificationCenter& c, const QString& name, const void* sender) : center(c)
    {
        // The address of this Counter is both the observer's identity and what the callback writes
        // through, so a Counter has to stay where it was built while registered.
        center.addObserver(this, name, sender,
                           [this](const Notification& n) { received << n.name; });
    }
    ~Counter() { center.removeObserver(this); }
};

} // namespace NotificationCenterTestDetail

TEST(NotificationCenter, DeliversByNameAndSender)
{
    using NotificationCenterTestDetail::Counter;
    NotificationCenter center;
    int a = 0, b = 0;
    // An empty name or a null sender leaves that part of the filter open, so the four counters
    // cover name alone, sender alone, both and neither.
    Counter byName(center, "Changed", nullptr);
    Counter bySender(center, {}, &a);
    Counter byBoth(center, "Changed", &a);
    Counter any(center, {}, nullptr);

    center.postNotificationName("Changed", &a);
    center.postNotificationName("Changed", &b);
    center.postNotificationName("Other", &a);
    center.post("Other");

    EXPECT_EQ(byName.received, (QStringList{"Changed", "Changed"}));
    // The "Changed" from b is missed, and so is the "Other" posted without a sender, since this
    // filter asks for a.
    EXPECT_EQ(bySender.received, (QStringList{"Changed", "Other"}));
    EXPECT_EQ(byBoth.received, (QStringList{"Changed"}));
    EXPECT_EQ(any.received.size(), 4);
}

TEST(NotificationCenter, PassesSenderAndUserInfo)
{
    NotificationCenter center;
    int sender = 0;
    Notification got;
    // Any address can serve as the observer; that of got is used, and its content plays no part in
    // the registration.
    center.addObserver(&got, "N", nullptr, [&](const Notification& n) { got = n; });
    center.postNotificationName("N", &sender, {{"Key", 3}});
    EXPECT_EQ(got.senderAs<int>(), &sender);
    EXPECT_EQ(got.userInfo.value("Key").toInt(), 3);
    center.removeObserver(&got);
}

TEST(NotificationCenter, RemovalDuringAPostStopsFurtherCalls)
{
    using NotificationCenterTestDetail::Counter;
    NotificationCenter center;
    // The first observer destroys the second while the post is being delivered; the second's
    // callback would write into freed memory if it still ran.
    std::unique_ptr<Counter> victim;
    int removerCalls = 0;
    // This observer registers first and is therefore called first. Resetting the pointer runs the
    // Counter's destructor, which removes the second registration while the post is still going
    // through its observers.
    center.addObserver(&removerCalls, "N", nullptr, [&](const Notification&) {
        ++removerCalls;
        victim.reset();
    });
    victim = std::make_unique<Counter>(center, "N", nullptr);
    center.post("N");
    EXPECT_EQ(removerCalls, 1);
    center.removeObserver(&removerCalls);

    int selfCalls = 0;
    // The callback removes its own registration while it is running, and has to be able to finish.
    // The first post makes the count 1 and the second finds nobody to call.
    center.addObserver(&selfCalls, "N", nullptr, [&](const Notification&) {
        ++selfCalls;
        center.removeObserver(&selfCalls);
    });
    center.post("N");
    center.post("N");
    EXPECT_EQ(selfCalls, 1);
    EXPECT_FALSE(center.hasObserver(&selfCalls));
}

TEST(NotificationCenter, RemovesOnlyTheMatchingRegistrations)
{
    NotificationCenter center;
    int sender = 0;
    QStringList got;
    const void* observer = &got;
    for (const char* name : {"A", "B"})
        center.addObserver(observer, name, &sender, [&](const Notification& n) { got << n.name; });
    // No sender is given here, so the name alone decides; the registration for "B" under the same
    // observer stays.
    center.removeObserver(observer, "A");
    center.post("A", &sender);
    center.post("B", &sender);
    EXPECT_EQ(got, QStringList{"B"});
    // With the name left open, whatever this observer still has for that sender goes, here the
    // registration for "B".
    center.removeObserver(observer, {}, &sender);
    EXPECT_FALSE(center.hasObserver(observer));
}

// Registrations for one name and for every name are kept apart; a post still calls them in the
// order they registered, and says who it would reach before it is made.
TEST(NotificationCenter, CallsInRegistrationOrderAcrossNamedAndAnyNameObservers)
{
    NotificationCenter center;
    int a = 0, b = 0;
    QStringList calls;
    const struct {
        const char* label;
        const char* name;
        const void* sender;
    } registrations[] = {
        {"named", "N", nullptr}, {"any", "", nullptr}, {"named-a", "N", &a},
        {"any-a", "", &a},       {"other", "M", nullptr}, {"named-b", "N", &b},
        {"named-late", "N", nullptr},
    };
    // Each registration is its own observer, its label's address.
    const auto observer = [&registrations](const char* label) -> const void* {
        for (const auto& r : registrations)
            if (qstrcmp(r.label, label) == 0)
                return r.label;
        return nullptr;
    };
    for (const auto& r : registrations)
        center.addObserver(r.label, QString::fromLatin1(r.name), r.sender,
                           [&calls, label = r.label](const Notification&) { calls << label; });
    center.post("N", &a);
    // Five of the seven registrations match: "other" listens for M and "named-b" for another
    // sender. Named and any-name observers alternate here, so calling one group before the other
    // would break the order.
    EXPECT_EQ(calls, (QStringList{"named", "any", "named-a", "any-a", "named-late"}));

    calls.clear();
    center.removeObserver(observer("any"));
    center.removeObserver(observer("named-late"));
    center.post("N", &b);
    // Of the observers still registered, "any-a" and "named-a" want sender a, and "other" wants M.
    EXPECT_EQ(calls, (QStringList{"named", "named-b"}));

    EXPECT_TRUE(center.isObserved("M", &b));
    EXPECT_TRUE(center.isObserved("Z", &a)); // "any-a" takes every name from a
    EXPECT_FALSE(center.isObserved("Z", &b));
    center.removeObserver(observer("any-a"));
    center.removeObserver(observer("other"));
    // With "other" gone, M has no listener of its own, and with "any-a" gone no open-name
    // registration is left to answer for M or Z.
    EXPECT_FALSE(center.isObserved("M", &b));
    EXPECT_FALSE(center.isObserved("Z", &a));
    EXPECT_TRUE(center.hasObserver(observer("named-b")));
    EXPECT_FALSE(center.hasObserver(observer("other")));
}

TEST(NotificationQueue, CoalescesAndPostsAfterTheCurrentEvent)
{
    NotificationCenter center;
    NotificationQueue queue(center);
    int s1 = 0, s2 = 0;
    QStringList got;
    center.addObserver(&got, {}, nullptr, [&](const Notification& n) {
        got << QStringLiteral("%1:%2:%3")
                   .arg(n.name, n.sender == &s1 ? "s1" : "s2")
                   .arg(n.userInfo.value("N").toInt());
    });
    const auto note = [](const char* name, const void* sender, int n) {
        return Notification{name, sender, {{"N", n}}};
    };
    // The idle notification is queued first on purpose: it has to come out last, so the posting
    // style outranks the order of arrival.
    queue.enqueueNotification(note("Idle", &s1, 1), PostingStyle::PostWhenIdle);
    queue.enqueueNotification(note("Soon", &s1, 1), PostingStyle::PostASAP);
    queue.enqueueNotification(note("Soon", &s1, 2), PostingStyle::PostASAP);
    // By default notifications merge only when name and sender both agree, so this one from s2
    // stays beside the one from s1.
    queue.enqueueNotification(note("Soon", &s2, 3), PostingStyle::PostASAP);
    queue.enqueueNotification(note("ByName", &s1, 4), PostingStyle::PostASAP,
                              NotificationCoalescingOnName);
    // Merging on the name alone ignores the sender, so this replaces the entry from s1, and value
    // 5 from s2 is what gets posted.
    queue.enqueueNotification(note("ByName", &s2, 5), PostingStyle::PostASAP,
                              NotificationCoalescingOnName);
    queue.enqueueNotification(note("Every", &s1, 6), PostingStyle::PostASAP,
                              NotificationNoCoalescing);
    EXPECT_TRUE(got.isEmpty());
    // Seven were queued and two replaced: the second "Soon" from s1 took the place of the first,
    // and the second "ByName" likewise, which leaves 7 - 2 = 5.
    EXPECT_EQ(queue.pendingCount(), 5);
    QCoreApplication::processEvents();
    // A second pass gives the idle notification its turn in case the first was spent on the
    // others.
    QCoreApplication::processEvents();
    EXPECT_EQ(got, (QStringList{"Soon:s1:2", "Soon:s2:3", "ByName:s2:5", "Every:s1:6",
                                "Idle:s1:1"}));

    // Posting now drops the queued equal one.
    got.clear();
    queue.enqueueNotification(note("Tile", &s1, 1), PostingStyle::PostASAP);
    queue.enqueueNotification(note("Tile", &s1, 2), PostingStyle::PostNow);
    EXPECT_EQ(got, QStringList{"Tile:s1:2"});
    // Events are processed once more to show that the earlier entry, with value 1, was really
    // dropped and not just late.
    QCoreApplication::processEvents();
    EXPECT_EQ(got, QStringList{"Tile:s1:2"});
    EXPECT_EQ(queue.pendingCount(), 0);
    center.removeObserver(&got);
}

TEST(NotificationQueue, NotificationsQueuedByObserversPostInALaterRound)
{
    NotificationCenter center;
    NotificationQueue queue(center);
    int posts = 0;
    center.addObserver(&posts, "Again", nullptr, [&](const Notification& n) {
        // The first and second posts queue another and the third doesn't, which ends the chain.
        if (++posts < 3)
            queue.enqueueNotification(n, PostingStyle::PostASAP);
    });
    queue.enqueueNotification({"Again", nullptr, {}}, PostingStyle::PostASAP);
    // Each pass must deliver exactly one post. If the queue also took what was added while it was
    // posting, posts would already be 3 after the first round.
    for (int round = 1; round <= 3; ++round) {
        QCoreApplication::processEvents();
        EXPECT_EQ(posts, round);
    }
    center.removeObserver(&posts);
}

TEST(NotificationQueue, ADestroyedQueuePostsNothing)
{
    NotificationCenter center;
    int posts = 0;
    center.addObserver(&posts, {}, nullptr, [&](const Notification&) { ++posts; });
    {
        // The queue ends with this block while the center and its observer live on, so an entry
        // that survived the queue, soon or idle, would still be counted when events are processed
        // below.
        NotificationQueue queue(center);
        queue.enqueueNotification({"N", nullptr, {}}, PostingStyle::PostASAP);
        queue.enqueueNotification({"M", nullptr, {}}, PostingStyle::PostWhenIdle);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 0);
    center.removeObserver(&posts);
}
