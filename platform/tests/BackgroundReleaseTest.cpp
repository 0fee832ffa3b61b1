/*
 * Checks which thread destroys a tree given to releaseInBackground: the caller's own below
 * kBackgroundReleaseBytes, a global pool thread from that size upwards.
 */
#include "Foundation/BackgroundRelease.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Notes the thread that frees it.
struct ReleaseWitness {
    explicit ReleaseWitness(std::atomic<QThread*>* where) : freedOn(where) {}
    ReleaseWitness(const ReleaseWitness&) = delete;
    ReleaseWitness& operator=(const ReleaseWitness&) = delete;
    std::atomic<QThread*>* freedOn;
    ~ReleaseWitness() { freedOn->store(QThread::currentThread()); }
};

} // namespace

TEST(BackgroundRelease, LargeTreesAreFreedOnAPoolThreadSmallOnesAtOnce)
{
    struct Case {
        qsizetype sourceBytes;
        bool freedByTheCaller;
    };
    const Case cases[] = {
        {0, true},
        {kBackgroundReleaseBytes - 1, true},
        {kBackgroundReleaseBytes, false},
        {qsizetype(64) << 20, false},
    };
    for (const Case& c : cases) {
        std::atomic<QThread*> freedOn{nullptr};
        // The temporaries are gone when this statement ends, so the tree holds the last reference
        // and the witness dies with it.
        QVariant tree(QVariantList{QVariant::fromValue(std::make_shared<ReleaseWitness>(&freedOn))});
        releaseInBackground(std::move(tree), c.sourceBytes);
        if (c.freedByTheCaller) {
            EXPECT_EQ(freedOn.load(), QThread::currentThread()) << c.sourceBytes;
        } else {
            // Until the pool is idle, the witness may still be alive and freedOn still null.
            QThreadPool::globalInstance()->waitForDone();
            // Null also differs from the current thread, so the next check alone would pass if
            // nothing had been freed.
            ASSERT_NE(freedOn.load(), nullptr) << c.sourceBytes;
            EXPECT_NE(freedOn.load(), QThread::currentThread()) << c.sourceBytes;
        }
    }
}
