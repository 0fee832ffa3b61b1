#pragma once
// The byte budget of the canvas's image caches: the bitmaps of every kind together may take a
// fixed share of the machine's memory. Past it, the bitmaps used least recently go first (those
// of what shows now stay), down to a little under the budget so that the next pass does not start
// over.
#include <QtGlobal>

#include <vector>

class KMAbstractCacheManager;

class KMCacheBudget {
public:
    // A thirty-second of physical memory, between the floor and the ceiling. The ceiling holds
    // dozens of screens of bitmaps at any zoom; past it, a walk over a large diagram at several
    // zooms kept most of a gigabyte of bitmaps of what had scrolled away, and the heap they were
    // freed into stays with the process.
    static constexpr double kFractionOfPhysicalMemory = 1.0 / 32;
    static constexpr qint64 kLeastBudget = qint64(64) << 20; // bytes
    static constexpr qint64 kMostBudget = qint64(256) << 20; // bytes
    // Eviction goes down to this share of the budget.
    static constexpr double kLowWater = 0.75;
    // Bitmaps used this recently by the latest drawing pass (or by any drawing, before the
    // first pass) belong to what is on screen: they stay whatever the budget. Those of the
    // passes before it go like any other: a quick walk over a large diagram draws dozens of
    // screens in that time.
    static constexpr double kRecentUseSeconds = 2;
    // Past the budget with only what shows left, the budget is looked at again once the bitmaps
    // have grown by this share of it, not at every bitmap added.
    static constexpr double kRecheckGrowth = 1.0 / 16;

    // In bytes; tests set it (0 or less: the share of physical memory again).
    static qint64 budget();
    static void setBudget(qint64 bytes);
    // The three managers' bitmaps, in bytes; a bitmap being rendered counts as nothing.
    static qint64 bitmapBytes();
    // The running total of every cache's bitmap, kept by the caches as they render and go: what
    // tells, at no cost, whether the budget needs looking at. Any thread.
    static void noteBitmapBytes(qint64 change);
    static qint64 countedBitmapBytes();
    // Drops the least recently used bitmaps while the managers' together pass the budget; the
    // bytes let go. Main thread.
    static qint64 enforce();
    static qint64 enforce(const std::vector<KMAbstractCacheManager*>& managers);
    // Where bitmaps were just added: enforces the budget when the running total passes it. Does
    // nothing off the main thread (the main thread's next call sees the total).
    static void keepWithinBudget();
};
