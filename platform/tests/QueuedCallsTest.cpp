/*
 * Checks the calls that queueSelector, queueSelectorOnce and performAfterDelay put off until the
 * event loop runs. Requests with a key are merged per receiver and key, while those without one
 * all run. The tests queue calls, let processEvents or a nested loop run them, and compare the
 * order, the rounds, cancelling and the receiver's lifetime.
 */
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/QueuedCalls.h"
#include "KytoFoundation/Ref.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

TEST(QueuedCalls, OncePerReceiverAndKeyAfterTheCurrentEvent)
{
    int a = 0, b = 0;
    QStringList calls;
    // Nine keyed requests shrink to three calls, each keeping the place of its first request,
    // while the three b.each calls all run.
    for (int i = 0; i < 3; ++i) {
        queueSelectorOnce(&a, "update", [&] { calls << "a.update"; });
        queueSelectorOnce(&a, "layout", [&] { calls << "a.layout"; });
        queueSelectorOnce(&b, "update", [&] { calls << "b.update"; });
        queueSelector(&b, [&] { calls << "b.each"; });
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(hasQueuedCall(&a, "update"));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (QStringList{"a.update", "a.layout", "b.update", "b.each", "b.each",
                                  "b.each"}));
    EXPECT_FALSE(hasQueuedCall(&a));
}

TEST(QueuedCalls, ARequestMadeWhileRunningRunsInTheNextRound)
{
    int receiver = 0;
    int runs = 0;
    std::function<void()> again = [&] {
        // The key must be free again before the call runs, or this request would be merged into
        // the running one and lost. The limit of 2 ends the chain.
        if (++runs < 2)
            queueSelectorOnce(&receiver, "again", again);
    };
    queueSelectorOnce(&receiver, "again", again);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

TEST(QueuedCalls, CancellingDropsWaitingCallsEvenWithinARound)
{
    int a = 0, b = 0;
    QStringList calls;
    queueSelectorOnce(&a, "x", [&] { calls << "a"; cancelQueuedCalls(&b); });
    queueSelector(&b, [&] { calls << "b"; });
    performAfterDelay(&b, std::chrono::milliseconds(0), [&] { calls << "b.delayed"; });
    queueSelector(&a, [&] { calls << "a.each"; });
    QCoreApplication::processEvents();
    // A second round gives the delayed call a chance to run, so its absence shows that it was
    // cancelled.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (QStringList{"a", "a.each"}));
}

TEST(QueuedCalls, KeepsAnObjectReceiverAliveUntilItsCallRuns)
{
    struct Probe : KFObject {
        bool* destroyed;
        explicit Probe(bool* d) : destroyed(d) {}
        ~Probe() override { *destroyed = true; }
    };
    bool destroyed = false;
    bool ran = false;
    {
        Ref<Probe> probe = makeRef<Probe>(&destroyed);
        // The closure holds a raw pointer, so once the Ref above is gone only the queue keeps the
        // probe alive.
        queueSelectorOnce(probe.get(), "x", [&ran, p = probe.get()] { ran = !*p->destroyed; });
    }
    EXPECT_FALSE(destroyed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(destroyed);
}

TEST(QueuedCalls, RunsADelayedCall)
{
    int receiver = 0;
    QEventLoop loop;
    bool ran = false;
    performAfterDelay(&receiver, std::chrono::milliseconds(1), [&] {
        ran = true;
        loop.quit();
    });
    EXPECT_TRUE(hasQueuedCall(&receiver));
    QTimer::singleShot(std::chrono::seconds(20), &loop, &QEventLoop::quit); // failsafe only
    loop.exec();
    EXPECT_TRUE(ran);
    // A delayed call counts as queued until it has run.
    EXPECT_FALSE(hasQueuedCall(&receiver));
}
