/*
 * Holds the bitmaps of the three shared cache managers to a byte limit. A running counter, fed
 * through noteBitmapBytes, makes the frequent check in keepWithinBudget cheap; only when it passes
 * the limit does enforce take its own tally from the managers' tables, sort the caches by last use
 * and drop the oldest. The counter may be changed from any thread, while the recheck mark is a
 * plain variable and belongs to the main thread.
 */
#include "drawing/KMCacheBudget.h"

#include "drawing/KMAbstractCacheManager.h"
#include "drawing/KMGraphicCache.h"
#include "drawing/KMHighlightCache.h"
#include "drawing/KMShadowCache.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <unistd.h>

namespace {

std::atomic<qint64> g_budget{0};
std::atomic<qint64> g_counted{0};
qint64 g_recheckAt = 0; // main thread

qint64 physicalMemory()
{
    // sysconf gives -1 for a value it cannot tell; the resulting 0 ends up at kLeastBudget in
    // budget().
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * qint64(pageSize) : 0;
}

std::vector<KMAbstractCacheManager*> sharedManagers()
{
    return {&KMGraphicCacheManager::sharedGraphicCacheManager(), &KMShadowCacheManager::sharedShadowCacheManager(),
            &KMHighlightCacheManager::sharedHighlightCacheManager()};
}

} // namespace

qint64 KMCacheBudget::budget()
{
    if (const qint64 set = g_budget.load(std::memory_order_relaxed); set > 0)
        return set;
    // 4 GiB of memory gives 128 MiB; 1 GiB would give 32 and is raised to 64, 16 GiB would give
    // 512 and is cut to 256.
    return std::clamp(qint64(double(physicalMemory()) * kFractionOfPhysicalMemory), kLeastBudget, kMostBudget);
}

void KMCacheBudget::setBudget(qint64 bytes)
{
    g_budget.store(std::max<qint64>(bytes, 0), std::memory_order_relaxed);
    // A mark computed from the old limit could hold back the first check against the new one.
    g_recheckAt = 0;
}

void KMCacheBudget::noteBitmapBytes(qint64 change) { g_counted.fetch_add(change, std::memory_order_relaxed); }

qint64 KMCacheBudget::countedBitmapBytes() { return g_counted.load(std::memory_order_relaxed); }

qint64 KMCacheBudget::bitmapBytes()
{
    qint64 total = 0;
    for (KMAbstractCacheManager* manager : sharedManagers())
        for (const KMAbstractCacheManager::CacheUse& use : manager->cacheUses())
            total += use.bytes;
    return total;
}

qint64 KMCacheBudget::enforce() { return enforce(sharedManagers()); }

qint64 KMCacheBudget::enforce(const std::vector<KMAbstractCacheManager*>& managers)
{
    struct Candidate {
        KMAbstractCacheManager* manager;
        KMAbstractCacheManager::CacheUse use;
    };
    std::vector<Candidate> candidates;
    qint64 total = 0;
    for (KMAbstractCacheManager* manager : managers)
        for (KMAbstractCacheManager::CacheUse& use : manager->cacheUses()) {
            total += use.bytes;
            candidates.push_back({manager, std::move(use)});
        }
    const qint64 limit = budget();
    if (total <= limit)
        return 0;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.use.lastUse < b.use.lastUse; });
    // The later of the two times is the cutoff: with a latest pass time 0.5 s ago, a bitmap last
    // used 1 s ago can go.
    const double recent = std::max(KMCacheClock::now() - kRecentUseSeconds, KMCacheClock::latestPassTime());
    const qint64 target = qint64(double(limit) * kLowWater);
    std::vector<std::vector<const KMAbstractCache*>> dropped(managers.size());
    qint64 freed = 0;
    for (const Candidate& candidate : candidates) {
        // Candidates are sorted oldest first, so the first recent one means the rest are recent
        // too.
        if (total - freed <= target || candidate.use.lastUse >= recent)
            break;
        const auto at = std::find(managers.cbegin(), managers.cend(), candidate.manager) - managers.cbegin();
        dropped[std::size_t(at)].push_back(candidate.use.cache.get());
        freed += candidate.use.bytes;
    }
    if (freed == 0)
        return 0;
    // The raw pointers stay valid here because candidates still holds a reference to each cache.
    for (std::size_t k = 0; k < managers.size(); ++k)
        managers[k]->removeCaches(dropped[k]);
    return freed;
}

void KMCacheBudget::keepWithinBudget()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return;
    const qint64 limit = budget();
    const qint64 counted = countedBitmapBytes();
    if (counted <= limit) {
        g_recheckAt = 0;
        return;
    }
    // With a 256 MiB limit and 260 MiB left after enforcing, the next attempt waits until the
    // count exceeds 276 MiB.
    if (counted <= g_recheckAt)
        return;
    enforce();
    // What is left is what shows, or bitmaps held beyond the caches' tables: until more comes,
    // another look would free nothing.
    g_recheckAt = countedBitmapBytes() + qint64(double(limit) * kRecheckGrowth);
}
