#pragma once
// The table of one kind of image cache: from references to caches, with the merging of caches
// whose bitmaps came out identical (so many graphics of one look share one bitmap), the expiry
// of references unused for 300 s (at most 1,000 a 30 s tick), the flush of a canvas's caches
// when it goes away, and the operations that render caches on worker threads. The lock order is
// written down in KMAbstractCache.h.
#include "canvas/GraphicSlotMap.h"
#include "drawing/KMAbstractCache.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class KMCacheOperation;
class KMModel;
class QTimer;
struct Notification;

class KMAbstractCacheManager {
public:
    static constexpr int kMaintenanceIntervalSeconds = 30;
    static constexpr double kUnusedLifetimeSeconds = 300;
    static constexpr int kExpiredPerTick = 1000;

    KMAbstractCacheManager();
    virtual ~KMAbstractCacheManager();
    KMAbstractCacheManager(const KMAbstractCacheManager&) = delete;
    KMAbstractCacheManager& operator=(const KMAbstractCacheManager&) = delete;

    // Whether graphic is drawn from a cache in view at all (every graphic here; kinds narrow it).
    virtual bool shouldCacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) const;
    // Cached for view, and without a cache, or with one that is stale; makes nothing.
    bool graphicNeedsToBeRecached(Graphic* graphic, KMAbstractDrawingView* view);
    // Renders the graphic's cache when needed and, unless force, draws it into view's painter;
    // with merge, a freshly rendered cache joins the merge candidates at once.
    void drawGraphic(Graphic* graphic, KMAbstractDrawingView* view, bool force, bool merge);
    void drawGraphic(Graphic* graphic, KMAbstractDrawingView* view) { drawGraphic(graphic, view, false, true); }
    // Renders only.
    void cacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) { drawGraphic(graphic, view, true, true); }
    // An operation that renders the graphic's cache on a worker thread; null when the graphic is
    // not cached for view or its cache is current. Without renderAllowed, a graphic whose cache
    // would need rendering gets no operation and nothing is made for it; wanted (when given)
    // says whether it needed one. Main thread.
    std::shared_ptr<KMCacheOperation> operationForGraphic(Graphic* graphic, KMAbstractDrawingView* view,
                                                          bool renderAllowed = true, bool* wanted = nullptr);
    // A pass looks up thousands of graphics in a row: holding the table across a run of them
    // spares a lock and an unlock at each. The lookups given a run take no lock of their own;
    // while it is held, the thread asks the manager nothing else.
    class LookupRun {
    public:
        explicit LookupRun(const KMAbstractCacheManager& manager) : m_lock(manager.m_mergeLock) {}
        // Lets the table go for a moment, for a thread waiting on it.
        void pause()
        {
            m_lock.unlock();
            m_lock.lock();
        }
        void end() { m_lock.unlock(); }

    private:
        std::unique_lock<std::mutex> m_lock;
    };
    // Merges the caches of graphics with the caches made before them.
    void mergeCachesForGraphics(const QList<Graphic*>& graphics, KMAbstractDrawingView* view);
    // The maintenance tick: references unused for 300 s go, at most 1,000 at a time, then merge.
    void removeOldCachesAndMerge();
    // Drops every reference for which condition holds, at most limit; true when it stopped at it.
    bool removeOutdatedCaches(int limit, const std::function<bool(const KMAbstractCacheReference&)>& condition);
    // Drops every cache of the graphics of canvas (null: nothing; with all, everything).
    void flushModel(const KMModel* canvas, bool all = false);
    // Bumped by every flush of any manager: pictures made from flushed bitmaps go with them.
    static quint64 flushCount();

    // Each cache with the last time any of its references was used and the bytes of its bitmap
    // (nothing for a bitmap being rendered just then), for the byte budget (KMCacheBudget).
    struct CacheUse {
        KMCacheRef cache;
        double lastUse = 0; // KMCacheClock seconds
        qint64 bytes = 0;
    };
    std::vector<CacheUse> cacheUses() const;
    // Drops the caches with every reference that uses them.
    void removeCaches(const std::vector<const KMAbstractCache*>& caches);

    // What tests look at.
    int cacheCount() const;
    int referenceCount() const;
    KMCacheRef cacheForGraphic(Graphic* graphic, KMAbstractDrawingView* view);

protected:
    // The current cache of the graphic of fresh and the reference it stores, found without
    // searching the table: each graphic keeps the entries its last lookups resolved (one per
    // scale, the few latest), and an entry serves while it has fresh's key, its bitmap is
    // rendered and still valid for fresh. Both null otherwise (the table then decides).
    std::pair<KMCacheRef, KMCacheReferenceRef> resolvedCurrentCache(const KMAbstractCacheReference& fresh) const;
    // The current cache of fresh kept in the table, for what resolvedCurrentCache did not find:
    // remembered as the graphic's resolved entry when there is one; both null when there is
    // none (the graphic then needs rendering). Makes nothing.
    std::pair<KMCacheRef, KMCacheReferenceRef> currentCacheInTable(const KMAbstractCacheReference& fresh);
    // currentCacheInTable and, when it finds none, resolvedCacheAtAnotherKey, in one visit of the
    // graphic's entries: a frame at a new scale asks both of thousands of graphics.
    struct CurrentOrStandIn {
        KMCacheRef cache;
        KMCacheReferenceRef stored;
        KMCacheRef standIn; // only without a current cache
        KMCacheReferenceRef standInStored;
    };
    using StandInAccept = bool (*)(const KMAbstractCacheReference& stored, const KMAbstractCacheReference& fresh);
    CurrentOrStandIn currentCacheOrStandIn(const KMAbstractCacheReference& fresh, StandInAccept accept);
    CurrentOrStandIn currentCacheOrStandIn(const LookupRun& run, const KMAbstractCacheReference& fresh,
                                           StandInAccept accept);
    // Whether cache, found with its stored reference, still serves fresh: rendered, of fresh's key
    // and valid for it.
    static bool cacheStillServes(const KMCacheRef& cache, const KMCacheReferenceRef& stored,
                                 const KMAbstractCacheReference& fresh);
    // Of the graphic's resolved entries at other keys (another scale), a rendered one that
    // accept says still shows the graphic as it is, latest first; both null when none does.
    std::pair<KMCacheRef, KMCacheReferenceRef>
    resolvedCacheAtAnotherKey(const KMAbstractCacheReference& fresh,
                              const std::function<bool(const KMAbstractCacheReference& stored)>& accept) const;
    // Whether graphic's resolved entry for view serves as it is (see resolvedCurrentCache). Kinds
    // override it with a reference on the stack: a pass asks it of every graphic of the frame.
    virtual bool hasResolvedCurrentCache(Graphic* graphic, KMAbstractDrawingView* view) const;
    bool hasResolvedCurrentCacheFor(const KMAbstractCacheReference& fresh) const;
    virtual KMCacheReferenceRef makeReference(Graphic* graphic, KMAbstractDrawingView* view) const = 0;
    virtual KMCacheRef makeCache(const KMCacheReferenceRef& reference) const = 0;

private:
    using Table = std::unordered_map<KMCacheReferenceRef, KMCacheRef, KMCacheReferenceHash, KMCacheReferenceEqual>;
    // The cache of reference: the stored one while it serves, re-rendered in place when only
    // reference uses it, else a new one. The caller holds m_mergeLock.
    KMCacheRef cacheForReference(const KMCacheReferenceRef& reference);
    // The table's cache of fresh when it is rendered and valid for fresh, else null. The caller
    // holds m_mergeLock.
    KMCacheRef currentTableEntry(const KMAbstractCacheReference& fresh) const;
    // Folds equal candidates into the oldest equal cache; the caller holds m_mergeLock.
    int mergeCaches();
    // Each graphic's last resolved entries (see resolvedCurrentCache); the caller holds
    // m_mergeLock.
    struct Resolved {
        size_t key = 0; // stored's hash: entries of other keys are passed over without reading them
        KMCacheRef cache;
        KMCacheReferenceRef stored;
    };
    // Zooming back and forth between a few scales finds each of them without the table.
    static constexpr int kResolvedKeysPerGraphic = 4;
    // Latest first; entries with distinct keys.
    struct ResolvedKeys {
        int count = 0;
        std::array<Resolved, kResolvedKeysPerGraphic> entries;
    };
    const Resolved* resolvedEntry(const KMAbstractCacheReference& fresh) const;
    const Resolved* resolvedEntryIn(const ResolvedKeys& keys, const KMAbstractCacheReference& fresh) const;
    bool resolvedServes(const Resolved& resolved, const KMAbstractCacheReference& fresh, size_t freshKey) const;
    void rememberResolved(const KMCacheRef& cache, const KMAbstractCacheReference& fresh);
    void forgetResolved(const KMAbstractCacheReference& stored);
    void modelWillDeallocate(const Notification& notification);
    // The table's keys by scale: a frame at a zoom never drawn before asks for thousands of
    // graphics at a scale no key has, and each lookup would miss in a table of thousands.
    // Every reference kind's equality compares its scale, so a scale without keys finds nothing.
    // The caller holds m_mergeLock.
    bool tableHoldsScale(float pixelsPerPoint) const;
    void tableKeyAdded(const KMAbstractCacheReference& key);
    void tableKeyRemoved(const KMAbstractCacheReference& key);

    mutable std::mutex m_mergeLock; // guards the three collections below
    Table m_imageCaches;
    std::vector<KMCacheRef> m_allCaches;      // in order of creation
    std::vector<KMCacheRef> m_unmergedCaches; // rendered since the last merge
    // A drawing pass asks for the same thousands of graphics frame after frame: looking each up
    // in m_imageCaches (a reference made, hashed, compared, then found again in its cache) costs
    // more than copying its bitmap. Mirrors the table: kept on every lookup, re-pointed by
    // merges, dropped with expired references.
    GraphicSlotMap<ResolvedKeys> m_resolved;
    struct ScaleKeys {
        float pixelsPerPoint = 0;
        size_t count = 0;
    };
    std::vector<ScaleKeys> m_tableScales; // the few scales drawn at; none with a count of 0
    std::unique_ptr<QTimer> m_maintenanceTimer;
};
