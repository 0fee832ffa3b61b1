/*
 * Keeps the table from references to bitmaps for one kind of cache, and decides at each lookup
 * whether a stored rendering serves, is rendered again in place or gives way to a new cache.
 * Lookups try the entries remembered per graphic (m_resolved) before the table (m_imageCaches),
 * and remember what the table finds. Renderings offered for merging wait in m_unmergedCaches until
 * mergeCaches folds those with equal digests into one cache holding all their references. A timer
 * expires unused references, and a model's deallocation drops those of its graphics. The table,
 * remembered entries, cache list and scale counts must agree, so they change together under
 * m_mergeLock.
 */
#include "drawing/KMAbstractCacheManager.h"

#include "drawing/KMCacheOperation.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"

#include "Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <unordered_set>

namespace {

// Each manager keeps its entries in a slot of its own in every graphic: the kinds are given out
// as the managers are made (one each of the three, for the process's life).
int nextDrawingCacheKind()
{
    // The first manager gets 0, the next 1. A number is not given back when its manager goes, so
    // two managers cannot meet in one slot.
    static std::atomic<int> next{0};
    return next.fetch_add(1);
}

} // namespace

// Made on another thread, or before the application object exists, a manager has no timer: nothing
// then expires by age unless removeOldCachesAndMerge is called directly.
KMAbstractCacheManager::KMAbstractCacheManager() : m_resolved(nextDrawingCacheKind())
{
    // The timer lives on the thread that made the manager, which is the main thread.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        m_maintenanceTimer = std::make_unique<QTimer>();
        m_maintenanceTimer->setInterval(kMaintenanceIntervalSeconds * 1000);
        QObject::connect(m_maintenanceTimer.get(), &QTimer::timeout, [this] { removeOldCachesAndMerge(); });
        m_maintenanceTimer->start();
    }
    // The observer captures this, so the destructor has to remove it before the manager goes.
    NotificationCenter::defaultCenter().addObserver(this, ModelWillDeallocateNotification, nullptr,
                                                    [this](const Notification& n) { modelWillDeallocate(n); });
}

KMAbstractCacheManager::~KMAbstractCacheManager() { NotificationCenter::defaultCenter().removeObserver(this); }

// Accepts every graphic here. operationForGraphic and graphicNeedsToBeRecached ask it; drawGraphic
// does not and caches whatever it is given.
bool KMAbstractCacheManager::shouldCacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) const
{
    Q_UNUSED(graphic);
    Q_UNUSED(view);
    return true;
}

// Finds or makes the cache for reference's key; the caller holds m_mergeLock. The result may still
// need rendering, so callers ask needsToRedraw. The table is changed here before any bitmap
// exists, which is why passes that may not render stay away from this method.
KMCacheRef KMAbstractCacheManager::cacheForReference(const KMCacheReferenceRef& reference)
{
    auto found = m_imageCaches.find(reference);
    if (found != m_imageCaches.end()) {
        const KMCacheRef cache = found->second;
        if (cache->isValidForCacheReference(*reference)) {
            rememberResolved(cache, *reference);
            return cache;
        }
        // Example: graphics A and B share one bitmap and A changes. The count is 2, so A leaves
        // for a new cache and B goes on drawing the old one. Had A been alone, the count of 1
        // would let its cache be marked stale and reused, with the table key left as it is.
        if (cache->numberOfReferences() < 2) {
            // Only this graphic uses it: render again in place.
            cache->updateUsingCacheReference(reference);
            rememberResolved(cache, *reference);
            return cache;
        }
        // Shared with graphics that have not changed: they keep it; this one gets its own.
        cache->removeCacheReference(*reference);
        // The scale is read from the table's own key, so this comes before the erase that destroys
        // the entry.
        tableKeyRemoved(*found->first);
        m_imageCaches.erase(found);
    }
    const KMCacheRef cache = makeCache(reference);
    m_imageCaches.emplace(reference, cache);
    tableKeyAdded(*reference);
    m_allCaches.push_back(cache);
    rememberResolved(cache, *reference);
    return cache;
}

// Compares the hashes first, which spares the virtual equality call for entries of another key.
// freshKey must be fresh.hash(); it is passed in so that a search over several entries computes it
// once.
bool KMAbstractCacheManager::resolvedServes(const Resolved& resolved, const KMAbstractCacheReference& fresh,
                                            size_t freshKey) const
{
    return resolved.key == freshKey && cacheStillServes(resolved.cache, resolved.stored, fresh);
}

// Equality says the two references name the same rendering; the validity question then says
// whether the graphic has changed since. Both are needed, as a changed graphic still has an equal
// key. A null cache or reference, or a bitmap not yet rendered, never serves.
bool KMAbstractCacheManager::cacheStillServes(const KMCacheRef& cache, const KMCacheReferenceRef& stored,
                                              const KMAbstractCacheReference& fresh)
{
    return cache && stored && !cache->needsToRedraw() && stored->isEqual(fresh)
        && fresh.isValidForCacheReference(stored.get());
}

// Puts the cache at the front of its graphic's entries, which thus run from the latest remembered
// to the oldest. The caller holds m_mergeLock. Entries move within the array, so a pointer got
// from resolvedEntry before this call may point to another entry after it.
void KMAbstractCacheManager::rememberResolved(const KMCacheRef& cache, const KMAbstractCacheReference& fresh)
{
    const KMCacheReferenceRef stored = cache->storedReference(fresh);
    if (!stored)
        return;
    ResolvedKeys& keys = m_resolved[fresh.graphic()];
    const size_t key = stored->hash();
    // The entry of the same key, else the oldest, makes room at the front.
    int slot = 0;
    while (slot < keys.count
           && !(keys.entries[size_t(slot)].key == key && keys.entries[size_t(slot)].stored->isEqual(fresh)))
        ++slot;
    // Example: with entries A, B and room for more, a new key C raises the count to 3 and takes
    // slot 2; B and A each move back one and C goes in front. When full, the count stays and the
    // last entry is overwritten. For a key already at slot 1, only slot 0 moves.
    if (slot == keys.count) {
        if (keys.count < kResolvedKeysPerGraphic)
            ++keys.count;
        slot = keys.count - 1;
    }
    for (int i = slot; i > 0; --i)
        keys.entries[size_t(i)] = std::move(keys.entries[size_t(i - 1)]);
    keys.entries[0] = Resolved{key, cache, stored};
}

// Drops the entry that holds this very stored reference, found by address and not by equality, so
// an entry remembered since for an equal key with a newer reference stays. The caller holds
// m_mergeLock and keeps stored alive.
void KMAbstractCacheManager::forgetResolved(const KMAbstractCacheReference& stored)
{
    ResolvedKeys* found = m_resolved.find(stored.graphic());
    if (!found)
        return;
    ResolvedKeys& keys = *found;
    for (int i = 0; i < keys.count; ++i) {
        if (keys.entries[size_t(i)].stored.get() != &stored)
            continue;
        for (int j = i + 1; j < keys.count; ++j)
            keys.entries[size_t(j - 1)] = std::move(keys.entries[size_t(j)]);
        // Clearing the vacated last slot releases its cache and reference. Without it, removing
        // the last entry would keep its bitmap in memory, as no other entry is moved over it.
        keys.entries[size_t(--keys.count)] = Resolved();
        break;
    }
    if (keys.count == 0)
        m_resolved.erase(stored.graphic());
}

// The pointer leads into the graphic's entries and holds only while m_mergeLock is held and the
// entries are left alone; callers copy out the shared pointers before releasing the lock.
const KMAbstractCacheManager::Resolved* KMAbstractCacheManager::resolvedEntry(const KMAbstractCacheReference& fresh) const
{
    const ResolvedKeys* found = m_resolved.find(fresh.graphic());
    return found ? resolvedEntryIn(*found, fresh) : nullptr;
}

const KMAbstractCacheManager::Resolved* KMAbstractCacheManager::resolvedEntryIn(const ResolvedKeys& keys,
                                                                                const KMAbstractCacheReference& fresh) const
{
    const size_t freshKey = fresh.hash();
    for (int i = 0; i < keys.count; ++i)
        if (resolvedServes(keys.entries[size_t(i)], fresh, freshKey))
            return &keys.entries[size_t(i)];
    return nullptr;
}

std::pair<KMCacheRef, KMCacheReferenceRef>
KMAbstractCacheManager::resolvedCurrentCache(const KMAbstractCacheReference& fresh) const
{
    std::lock_guard lock(m_mergeLock);
    const Resolved* resolved = resolvedEntry(fresh);
    if (!resolved)
        return {};
    return {resolved->cache, resolved->stored};
}

// Falls back to the table when the remembered entries miss, for instance because the key was
// pushed out by others, and remembers the hit so that the next lookup is short. Nothing is
// created: without a current rendering both pointers are null.
std::pair<KMCacheRef, KMCacheReferenceRef> KMAbstractCacheManager::currentCacheInTable(const KMAbstractCacheReference& fresh)
{
    std::lock_guard lock(m_mergeLock);
    if (const Resolved* resolved = resolvedEntry(fresh))
        return {resolved->cache, resolved->stored};
    const KMCacheRef current = currentTableEntry(fresh);
    if (!current)
        return {};
    rememberResolved(current, fresh);
    return {current, current->storedReference(fresh)};
}

KMAbstractCacheManager::CurrentOrStandIn KMAbstractCacheManager::currentCacheOrStandIn(const KMAbstractCacheReference& fresh,
                                                                                      StandInAccept accept)
{
    const LookupRun run(*this);
    return currentCacheOrStandIn(run, fresh, accept);
}

KMAbstractCacheManager::CurrentOrStandIn
KMAbstractCacheManager::currentCacheOrStandIn(const LookupRun&, const KMAbstractCacheReference& fresh, StandInAccept accept)
{
    const ResolvedKeys* keys = m_resolved.find(fresh.graphic());
    if (keys)
        if (const Resolved* resolved = resolvedEntryIn(*keys, fresh))
            return {resolved->cache, resolved->stored, {}, {}};
    if (const KMCacheRef current = currentTableEntry(fresh)) {
        rememberResolved(current, fresh);
        return {current, current->storedReference(fresh), {}, {}};
    }
    if (keys)
        for (int i = 0; i < keys->count; ++i) {
            // An entry with fresh's own key is passed over, since the searches above have just
            // found it out of date. Example: after a zoom from 1.0 to 1.1, the entry for 1.0 has
            // another key and is offered to accept. Its change counts are not checked here;
            // judging them is left to accept.
            const Resolved& entry = keys->entries[size_t(i)];
            if (entry.cache && entry.stored && !entry.cache->needsToRedraw() && !entry.stored->isEqual(fresh)
                && accept(*entry.stored, fresh))
                return {{}, {}, entry.cache, entry.stored};
        }
    return {};
}

// Looks without changing anything: a missing, unrendered or outdated cache all give null. The
// caller holds m_mergeLock.
KMCacheRef KMAbstractCacheManager::currentTableEntry(const KMAbstractCacheReference& fresh) const
{
    // The table looks up by the reference's own hash and equality; the key is never owned here
    // (an empty owner: no control block is made for a lookup asked of every graphic of a frame).
    const KMCacheReferenceRef key(KMCacheReferenceRef(), const_cast<KMAbstractCacheReference*>(&fresh));
    // References of different scales are never equal, so a scale without keys cannot match. Right
    // after a zoom this answers for each graphic without hashing.
    if (!tableHoldsScale(fresh.pixelsPerPoint()))
        return {};
    const auto found = m_imageCaches.find(key);
    if (found == m_imageCaches.end() || found->second->needsToRedraw() || !found->second->isValidForCacheReference(fresh))
        return {};
    return found->second;
}

// Unlike currentCacheOrStandIn, does not look for a current rendering first, so the caller has to
// have done that. accept runs with m_mergeLock held and is asked from the latest remembered entry
// to the oldest.
std::pair<KMCacheRef, KMCacheReferenceRef> KMAbstractCacheManager::resolvedCacheAtAnotherKey(
    const KMAbstractCacheReference& fresh, const std::function<bool(const KMAbstractCacheReference& stored)>& accept) const
{
    std::lock_guard lock(m_mergeLock);
    const ResolvedKeys* found = m_resolved.find(fresh.graphic());
    if (!found)
        return {};
    const ResolvedKeys& keys = *found;
    for (int i = 0; i < keys.count; ++i) {
        const Resolved& entry = keys.entries[size_t(i)];
        if (entry.cache && entry.stored && !entry.cache->needsToRedraw() && !entry.stored->isEqual(fresh)
            && accept(*entry.stored))
            return {entry.cache, entry.stored};
    }
    return {};
}

bool KMAbstractCacheManager::hasResolvedCurrentCache(Graphic* graphic, KMAbstractDrawingView* view) const
{
    return hasResolvedCurrentCacheFor(*makeReference(graphic, view));
}

bool KMAbstractCacheManager::hasResolvedCurrentCacheFor(const KMAbstractCacheReference& fresh) const
{
    std::lock_guard lock(m_mergeLock);
    return resolvedEntry(fresh) != nullptr;
}

// Asks the table alone and leaves it unchanged. True covers a missing cache, one not yet rendered
// and an outdated one; a graphic that is not to be cached gives false.
bool KMAbstractCacheManager::graphicNeedsToBeRecached(Graphic* graphic, KMAbstractDrawingView* view)
{
    if (!shouldCacheGraphic(graphic, view))
        return false;
    const KMCacheReferenceRef reference = makeReference(graphic, view);
    std::lock_guard lock(m_mergeLock);
    return !currentTableEntry(*reference);
}

// Draws from a current cache if there is one, otherwise gets a cache under the lock and renders it
// after the lock is released, as the lock order demands. With force the bitmap is only made
// current, not drawn. An exception is logged and ends the call before merging and the budget
// check.
void KMAbstractCacheManager::drawGraphic(Graphic* graphic, KMAbstractDrawingView* view, bool force, bool merge)
{
    KMCacheRef cache;
    bool neededRedrawing = false;
    try {
        const KMCacheReferenceRef reference = makeReference(graphic, view);
        if (const auto [current, stored] = resolvedCurrentCache(*reference); current) {
            if (!force)
                current->drawCurrentBitmap(stored, *reference, view);
            return;
        }
        {
            std::lock_guard lock(m_mergeLock);
            cache = cacheForReference(reference);
        }
        // Read before drawing, because rendering clears the state: afterwards a fresh rendering
        // could not be told from one that was already current.
        neededRedrawing = cache->needsToRedraw();
        cache->drawGraphicWithReference(*reference, view, force);
    } catch (const std::exception& exception) {
        qWarning().noquote() << QStringLiteral("Exception in [%1 drawGraphic]: %2")
                                    .arg(QString::fromLatin1(typeid(*this).name()), QString::fromUtf8(exception.what()));
        return;
    }
    // A cache still stale at this point failed to render and has no digest to merge by.
    if (merge && neededRedrawing && cache && !cache->needsToRedraw()) {
        std::lock_guard lock(m_mergeLock);
        m_unmergedCaches.push_back(cache);
        mergeCaches();
    }
    if (neededRedrawing)
        KMCacheBudget::keepWithinBudget();
}

// Returns an operation only when a bitmap has to be rendered. A null result means that the graphic
// is not cached, is already current, or needs rendering that is not allowed now; wanted is true
// whenever rendering is needed, allowed or not.
std::shared_ptr<KMCacheOperation> KMAbstractCacheManager::operationForGraphic(Graphic* graphic, KMAbstractDrawingView* view,
                                                                              bool renderAllowed, bool* wanted)
{
    if (wanted)
        *wanted = false;
    if (!shouldCacheGraphic(graphic, view))
        return {};
    // Most graphics of a pass have their current cache: found without a reference made to keep.
    if (hasResolvedCurrentCache(graphic, view))
        return {};
    const KMCacheReferenceRef reference = makeReference(graphic, view);
    std::lock_guard lock(m_mergeLock);
    // Asked again because the check above released the lock, and another thread may have
    // remembered a current cache since.
    if (resolvedEntry(*reference))
        return {};
    if (!renderAllowed) {
        // A current cache in the table serves; anything else waits for a pass that may render.
        const auto found = m_imageCaches.find(reference);
        if (found != m_imageCaches.end() && !found->second->needsToRedraw()
            && found->second->isValidForCacheReference(*reference)) {
            rememberResolved(found->second, *reference);
            return {};
        }
        if (wanted)
            *wanted = true;
        return {};
    }
    // The cache enters the table before it is rendered. Until the operation has run, another
    // request for the same key finds this cache still stale and gets its own operation for it, not
    // a second cache.
    const KMCacheRef cache = cacheForReference(reference);
    if (!cache->needsToRedraw())
        return {};
    if (wanted)
        *wanted = true;
    return std::make_shared<KMCacheOperation>(cache, reference, view);
}

// Offers the graphics' caches for merging. A graphic without a cache gets an empty one here, which
// mergeCaches passes over because it has no rendering yet.
void KMAbstractCacheManager::mergeCachesForGraphics(const QList<Graphic*>& graphics, KMAbstractDrawingView* view)
{
    std::lock_guard lock(m_mergeLock);
    for (Graphic* graphic : graphics)
        m_unmergedCaches.push_back(cacheForReference(makeReference(graphic, view)));
    if (!m_unmergedCaches.empty())
        mergeCaches();
}

// Folds caches with equal bitmaps into the oldest and returns how many caches left the list,
// emptied ones included. The caller holds m_mergeLock. Unrendered caches are skipped, and the
// waiting list is cleared all the same once it has been gone through.
int KMAbstractCacheManager::mergeCaches()
{
    if (m_allCaches.empty() || m_unmergedCaches.empty())
        return 0;
    // Candidates by digest, in the order they came.
    std::unordered_map<QByteArray, std::vector<KMCacheRef>> byDigest;
    size_t candidates = 0;
    for (const KMCacheRef& cache : m_unmergedCaches) {
        if (cache->needsToRedraw() || cache->md5().isEmpty())
            continue;
        auto& list = byDigest[cache->md5()];
        if (std::find(list.begin(), list.end(), cache) == list.end()) {
            list.push_back(cache);
            ++candidates;
        }
    }
    if (candidates == 0) {
        m_unmergedCaches.clear();
        return 0;
    }
    std::unordered_set<KMAbstractCache*> removed;
    // The oldest equal cache survives and takes the references of the younger ones.
    for (const KMCacheRef& survivor : m_allCaches) {
        if (survivor->needsToRedraw() || removed.count(survivor.get()))
            continue;
        if (survivor->numberOfReferences() == 0) {
            removed.insert(survivor.get());
            continue;
        }
        if (survivor->md5().isEmpty())
            continue;
        const auto list = byDigest.find(survivor->md5());
        if (list == byDigest.end())
            continue;
        // Example: A is older than candidates B and C, and all three are equal. A takes the
        // references of both, removed reaches 2, the number of candidates, and the walk ends. The
        // removed set also keeps B from becoming a survivor itself.
        for (const KMCacheRef& other : list->second) {
            if (other == survivor || removed.count(other.get()) || !survivor->isEqualToCache(*other))
                continue;
            survivor->addCacheReferences(*other);
            const auto references = other->cacheReferences();
            for (auto it = references.rbegin(); it != references.rend(); ++it) {
                // Erasing first replaces the key object as well as the cache, which emplace alone
                // would not do for a key already present. The scale counts change only if the
                // number of keys did; normally both calls succeed and the count stays.
                const bool erased = m_imageCaches.erase(*it) > 0;
                const bool added = m_imageCaches.emplace(*it, survivor).second;
                if (added && !erased)
                    tableKeyAdded(**it);
                else if (erased && !added)
                    tableKeyRemoved(**it);
                // Remembered entries must follow to the survivor, or lookups would go on handing
                // out the removed cache and keep its bitmap alive.
                if (ResolvedKeys* resolved = m_resolved.find((*it)->graphic()))
                    for (int i = 0; i < resolved->count; ++i)
                        if (resolved->entries[size_t(i)].cache == other)
                            resolved->entries[size_t(i)].cache = survivor;
            }
            removed.insert(other.get());
        }
        if (removed.size() >= candidates)
            break;
    }
    m_allCaches.erase(std::remove_if(m_allCaches.begin(), m_allCaches.end(),
                                     [&](const KMCacheRef& cache) { return removed.count(cache.get()) > 0; }),
                      m_allCaches.end());
    m_unmergedCaches.clear();
    return int(removed.size());
}

// Removes references that meet condition, from the newest cache to the oldest, and each cache left
// without any. The limit counts references, not caches. True means the limit was reached and more
// may remain; false means the walk was completed. condition runs with m_mergeLock held.
bool KMAbstractCacheManager::removeOutdatedCaches(int limit,
                                                  const std::function<bool(const KMAbstractCacheReference&)>& condition)
{
    std::lock_guard lock(m_mergeLock);
    int count = 0;
    for (auto cache = m_allCaches.end(); cache != m_allCaches.begin();) {
        --cache;
        // The copy keeps each reference alive while the table, the remembered entries and the
        // cache let go of it, and allows removal during the walk.
        const std::vector<KMCacheReferenceRef> references = (*cache)->cacheReferences();
        for (auto reference = references.rbegin(); reference != references.rend(); ++reference) {
            if (!condition(**reference))
                continue;
            if (m_imageCaches.erase(*reference) > 0)
                tableKeyRemoved(**reference);
            forgetResolved(**reference);
            (*cache)->removeCacheReference(**reference);
            const bool emptied = (*cache)->numberOfReferences() == 0;
            if (emptied) {
                m_unmergedCaches.erase(std::remove(m_unmergedCaches.begin(), m_unmergedCaches.end(), *cache),
                                       m_unmergedCaches.end());
                // erase returns the following cache, already visited, and the outer loop steps
                // back from it. Example: with A, B, C, erasing B returns C and the next step
                // reaches A. The inner loop must stop after this, as cache no longer points to the
                // one whose references it walks.
                cache = m_allCaches.erase(cache);
            }
            if (++count >= limit)
                return true;
            if (emptied)
                break;
        }
    }
    return false;
}

// Lists each cache with the latest use among its references: a bitmap shared by graphics used at
// 10 and 50 counts as used at 50. Bytes read 0 for a cache that is busy at that moment. The list
// holds the caches, so they outlive their removal from the table.
std::vector<KMAbstractCacheManager::CacheUse> KMAbstractCacheManager::cacheUses() const
{
    std::vector<CacheUse> uses;
    {
        std::lock_guard lock(m_mergeLock);
        uses.reserve(m_allCaches.size());
        for (const KMCacheRef& cache : m_allCaches) {
            double last = 0;
            for (const KMCacheReferenceRef& reference : cache->cacheReferences())
                last = std::max(last, reference->timeStamp());
            uses.push_back({cache, last, 0});
        }
    }
    // The bitmaps are read under their own locks, never while the table's is held.
    for (CacheUse& use : uses)
        use.bytes = use.cache->bitmapBytes();
    return uses;
}

// The given pointers are only compared with the listed caches, not followed, so one whose cache
// has left the list meanwhile is ignored. A cache that a drawing still holds lives on until that
// drawing releases it.
void KMAbstractCacheManager::removeCaches(const std::vector<const KMAbstractCache*>& caches)
{
    if (caches.empty())
        return;
    const std::unordered_set<const KMAbstractCache*> doomed(caches.begin(), caches.end());
    std::lock_guard lock(m_mergeLock);
    for (const KMCacheRef& cache : m_allCaches) {
        if (!doomed.count(cache.get()))
            continue;
        for (const KMCacheReferenceRef& reference : cache->cacheReferences()) {
            if (m_imageCaches.erase(reference) > 0)
                tableKeyRemoved(*reference);
            forgetResolved(*reference);
            cache->removeCacheReference(*reference);
        }
    }
    const auto gone = [&doomed](const KMCacheRef& cache) { return doomed.count(cache.get()) > 0; };
    m_unmergedCaches.erase(std::remove_if(m_unmergedCaches.begin(), m_unmergedCaches.end(), gone), m_unmergedCaches.end());
    m_allCaches.erase(std::remove_if(m_allCaches.begin(), m_allCaches.end(), gone), m_allCaches.end());
}

void KMAbstractCacheManager::removeOldCachesAndMerge()
{
    const double cutoff = KMCacheClock::now() - kUnusedLifetimeSeconds;
    // The limit keeps one tick short; references beyond it wait for the next. This call takes
    // m_mergeLock itself, so the lock for merging is taken only afterwards.
    removeOutdatedCaches(kExpiredPerTick, [cutoff](const KMAbstractCacheReference& r) { return cutoff > r.timeStamp(); });
    {
        std::lock_guard lock(m_mergeLock);
        mergeCaches();
    }
}

namespace {
std::atomic<quint64> g_flushCount{0};
} // namespace

// One count for all managers, raised by each flushModel call even if nothing is removed. Relaxed
// order makes it a plain counter: a new value does not tell another thread that the removal is
// done.
quint64 KMAbstractCacheManager::flushCount() { return g_flushCount.load(std::memory_order_relaxed); }

void KMAbstractCacheManager::flushModel(const KMModel* canvas, bool all)
{
    g_flushCount.fetch_add(1, std::memory_order_relaxed);
    if (all) {
        removeOutdatedCaches(std::numeric_limits<int>::max(), [](const KMAbstractCacheReference&) { return true; });
        return;
    }
    if (!canvas)
        return;
    // A canvas being deallocated has had its weak references cut before it says so (its layers no
    // longer name it): its graphics are known by the layers it still holds.
    std::vector<const KMLayer*> layers;
    for (const Ref<KMLayer>& layer : canvas->layers())
        layers.push_back(layer.get());
    layers.push_back(canvas->backgroundLayer());
    removeOutdatedCaches(std::numeric_limits<int>::max(), [canvas, &layers](const KMAbstractCacheReference& r) {
        Graphic* graphic = r.graphic();
        if (!graphic)
            return false;
        // While the graphic still names its model this decides alone; the layers serve when that
        // link is already cut.
        if (graphic->model() == canvas)
            return true;
        const KMLayer* layer = graphic->greatestAncestor()->layer();
        // The layer is asked of the outermost ancestor, which covers nested graphics. The null
        // test also keeps graphics without a layer from matching a null background layer in the
        // list.
        return layer && std::find(layers.cbegin(), layers.cend(), layer) != layers.cend();
    });
}

void KMAbstractCacheManager::modelWillDeallocate(const Notification& notification)
{
    const QVariant model = notification.userInfo.value(ModelNotificationKey);
    if (model.typeId() == QMetaType::QString && model.toString() == QLatin1String("ALL"))
        flushModel(nullptr, true);
    else
        flushModel(static_cast<const KMModel*>(model.value<void*>()));
}

namespace {

// Scales that are not numbers are counted together: each key added is also removed.
bool sameScale(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

bool KMAbstractCacheManager::tableHoldsScale(float pixelsPerPoint) const
{
    return std::any_of(m_tableScales.cbegin(), m_tableScales.cend(),
                       [pixelsPerPoint](const ScaleKeys& keys) { return sameScale(keys.pixelsPerPoint, pixelsPerPoint); });
}

// Keeps one count per scale. Example: keys at 2.0, 2.0 and 0.5 give counts of 2 and 1; removing
// the last one drops the 0.5 entry, and lookups at 0.5 then end early. Each insertion and removal
// of a table key has to be reported, or tableHoldsScale would hide caches that exist.
void KMAbstractCacheManager::tableKeyAdded(const KMAbstractCacheReference& key)
{
    const float scale = key.pixelsPerPoint();
    for (ScaleKeys& keys : m_tableScales)
        if (sameScale(keys.pixelsPerPoint, scale)) {
            ++keys.count;
            return;
        }
    m_tableScales.push_back(ScaleKeys{scale, 1});
}

void KMAbstractCacheManager::tableKeyRemoved(const KMAbstractCacheReference& key)
{
    const float scale = key.pixelsPerPoint();
    for (auto keys = m_tableScales.begin(); keys != m_tableScales.end(); ++keys)
        if (sameScale(keys->pixelsPerPoint, scale)) {
            if (--keys->count == 0)
                m_tableScales.erase(keys);
            return;
        }
}

// Counts bitmaps, while referenceCount counts keys: two graphics sharing one bitmap give 1 and 2.
// Merging lowers only the first.
int KMAbstractCacheManager::cacheCount() const
{
    std::lock_guard lock(m_mergeLock);
    return int(m_allCaches.size());
}

int KMAbstractCacheManager::referenceCount() const
{
    std::lock_guard lock(m_mergeLock);
    return int(m_imageCaches.size());
}

// Returns whatever the table holds under the key, even if stale or not yet rendered, and null when
// there is no such key.
KMCacheRef KMAbstractCacheManager::cacheForGraphic(Graphic* graphic, KMAbstractDrawingView* view)
{
    const KMCacheReferenceRef reference = makeReference(graphic, view);
    std::lock_guard lock(m_mergeLock);
    const auto found = m_imageCaches.find(reference);
    return found == m_imageCaches.end() ? KMCacheRef() : found->second;
}
