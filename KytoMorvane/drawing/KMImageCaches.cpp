#include "drawing/KMImageCaches.h"

#include "drawing/KMCacheBudget.h"
#include "drawing/KMDevicePixelBatch.h"
#include "drawing/KMGraphicCache.h"
#include "drawing/KMHighlightCache.h"
#include "drawing/KMShadowCache.h"
#include "drawing/KMCacheOperation.h"

#include "graphics/KMSelection.h"

#include "Foundation/PoolHandOver.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

KMImageCaches& sharedCaches()
{
    static KMImageCaches caches;
    return caches;
}

int g_newBitmapsPerPass = KMImageCaches::kDefaultNewBitmapsPerPass; // main thread
quint64 g_renderingPasses = 0; // main thread
quint64 g_passesLookedUpAhead = 0; // main thread
// How far past the cursor a drawn graphic is looked for among the pass's entries: the drawing
// skips the graphics of the pass whose bounds miss the dirty area.
constexpr size_t kPassLookahead = 8;
// How many graphics are looked up under one hold of the graphic table.
constexpr qsizetype kLookupsPerRun = 64;

} // namespace

void KMImageCaches::install()
{
    // The managers are made here, on the main thread, before any worker can ask for them.
    KMGraphicCacheManager::sharedGraphicCacheManager();
    KMShadowCacheManager::sharedShadowCacheManager();
    KMHighlightCacheManager::sharedHighlightCacheManager();
    KMAbstractDrawingView::setCaches(&sharedCaches());
}

void KMImageCaches::setNewBitmapsPerPass(int count) { g_newBitmapsPerPass = count > 0 ? count : kDefaultNewBitmapsPerPass; }

namespace {

// Renders the operations of a pass and then merges what they rendered with the caches before.
void runAndMerge(const std::vector<std::shared_ptr<KMCacheOperation>>& operations, const QList<Graphic*>& rendered,
                 const QList<Graphic*>& shadowed, KMAbstractDrawingView* view)
{
    KMCacheOperationQueue::runAndWait(operations);
    std::vector<std::shared_ptr<KMCacheOperation>> merges;
    if (!rendered.isEmpty())
        merges.push_back(
            KMCacheOperation::mergeOperation(&KMGraphicCacheManager::sharedGraphicCacheManager(), rendered, view));
    if (!shadowed.isEmpty())
        merges.push_back(KMCacheOperation::mergeOperation(&KMShadowCacheManager::sharedShadowCacheManager(), shadowed, view));
    KMCacheOperationQueue::runAndWait(merges);
}

} // namespace

struct KMImageCaches::Ahead {
    QList<Graphic*> graphics;
    KMAbstractDrawingView* view = nullptr;
    QTransform toDevice;
    double passTime = 0; // the pass's reading of the clock, stamped on what the lookups make
    LookUps found;
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    bool failed = false;
};

KMImageCaches::KMImageCaches() = default;
KMImageCaches::~KMImageCaches() = default;

void KMImageCaches::lookUp(const QList<Graphic*>& graphics, KMAbstractDrawingView* view, const QTransform& toDevice,
                           LookUps& found)
{
    KMGraphicCacheManager& graphicManager = KMGraphicCacheManager::sharedGraphicCacheManager();
    KMShadowCacheManager& shadowManager = KMShadowCacheManager::sharedShadowCacheManager();
    // Below a quarter no shadow is cached (nor drawn): the shadow manager is not asked.
    const bool shadowsShow = view->pixelsPerPoint() >= kCacheQuarterScale;
    std::vector<PassEntry>& pass = found.pass;
    pass.clear();
    pass.reserve(size_t(graphics.size()));
    found.missing.clear();
    found.missingShadows = 0;
    // First what is found and what is missing: whether the pass renders depends on how much.
    // A shadow is rendered from its graphic drawn afresh, blurred: it costs as much as a bitmap.
    KMAbstractCacheManager::LookupRun run(graphicManager);
    for (qsizetype i = 0; i < graphics.size(); ++i) {
        // The graphic table is let go now and then, for workers merging another view's bitmaps.
        if (i > 0 && i % kLookupsPerRun == 0)
            run.pause();
        Graphic* graphic = graphics.at(i);
        PassEntry& entry = pass.emplace_back();
        entry.graphic = graphic;
        if (graphicManager.shouldCacheGraphic(graphic, view)) {
            entry.found.emplace(graphic, view, toDevice);
            auto current = graphicManager.currentCacheForReference(run, *entry.found);
            entry.cache = std::move(current.cache);
            entry.stored = std::move(current.stored);
            // Used by this pass: stamped here, beside the table (whose lock expiry reads the
            // stamp under), and not again when drawn.
            if (entry.stored)
                entry.stored->touch();
            if (!entry.cache) {
                entry.standIn = {std::move(current.standIn), std::move(current.standInStored)};
                found.missing.push_back(i);
            }
        }
        if (shadowsShow) {
            shadowManager.operationForGraphic(graphic, view, false, &entry.shadowWanted);
            found.missingShadows += entry.shadowWanted ? 1 : 0;
        }
    }
    run.end();
}

void KMImageCaches::lookUpAhead(const QList<Graphic*>& graphics, KMAbstractDrawingView* view, const QTransform& toDevice)
{
    KMImageCaches& caches = sharedCaches();
    dropLookUpsAhead();
    if (graphics.isEmpty() || !looksUpAheadAt(view->pixelsPerPoint()))
        return;
    auto ahead = std::make_unique<Ahead>();
    ahead->graphics = graphics;
    ahead->view = view;
    ahead->toDevice = toDevice;
    ahead->passTime = KMCacheClock::now();
    // The room of the pass before last, let go here as the pass itself would.
    releaseEndedPass();
    caches.m_pass.clear();
    ahead->found.pass.swap(caches.m_pass);
    // The work outlives no wait for it (see takeLookUpsAhead).
    Ahead* work = ahead.get();
    PoolHandOver::handedOver();
    const bool started = QThreadPool::globalInstance()->tryStart([work] {
        PoolHandOver::takenOver();
        const KMCacheClock::PassTime passTime(work->passTime);
        bool failed = false;
        try {
            lookUp(work->graphics, work->view, work->toDevice, work->found);
        } catch (...) {
            failed = true;
        }
        const std::lock_guard lock(work->lock);
        work->failed = failed;
        work->done = true;
        work->doneChanged.notify_all();
    });
    if (!started) {
        caches.m_pass.swap(ahead->found.pass);
        return;
    }
    caches.m_ahead = std::move(ahead);
}

std::optional<KMImageCaches::LookUps> KMImageCaches::takeLookUpsAhead(const QList<Graphic*>& graphics,
                                                                     const KMAbstractDrawingView* view,
                                                                     const QTransform& toDevice)
{
    const std::unique_ptr<Ahead> ahead = std::move(m_ahead);
    if (!ahead)
        return std::nullopt;
    {
        std::unique_lock lock(ahead->lock);
        ahead->doneChanged.wait(lock, [&] { return ahead->done; });
    }
    if (ahead->failed || ahead->view != view || ahead->toDevice != toDevice || ahead->graphics != graphics)
        return std::nullopt;
    ++g_passesLookedUpAhead;
    return std::move(ahead->found);
}

void KMImageCaches::dropLookUpsAhead()
{
    // For no pass: waited for, and let go.
    (void)sharedCaches().takeLookUpsAhead({}, nullptr, {});
}

quint64 KMImageCaches::passesLookedUpAhead() { return g_passesLookedUpAhead; }

bool KMImageCaches::prepareCaches(const QList<Graphic*>& graphics, KMAbstractDrawingView* view)
{
    // What the passes before this one rendered is weighed against the budget; what this one
    // shows is recent and stays.
    KMCacheBudget::keepWithinBudget();
    KMImageCaches& caches = sharedCaches();
    caches.m_deferredCount = 0;
    caches.m_passView = view;
    caches.m_shadowsDeferred = false;
    caches.m_passCursor = 0;
    caches.m_passTransform = view->cachingDeviceTransform();
    std::optional<LookUps> found = caches.takeLookUpsAhead(graphics, view, caches.m_passTransform);
    releaseEndedPass();
    caches.m_pass.clear();
    if (!found) {
        found.emplace();
        found->pass.swap(caches.m_pass);
        lookUp(graphics, view, caches.m_passTransform, *found);
    }
    caches.m_pass.swap(found->pass);
    const std::vector<qsizetype>& missing = found->missing;
    const size_t missingShadows = found->missingShadows;
    KMGraphicCacheManager& graphicManager = KMGraphicCacheManager::sharedGraphicCacheManager();
    KMShadowCacheManager& shadowManager = KMShadowCacheManager::sharedShadowCacheManager();
    KMHighlightCacheManager& highlightManager = KMHighlightCacheManager::sharedHighlightCacheManager();
    const KMSelection* selection = view->selection();
    // Past the limit the whole frame waits for nothing: every missing bitmap gets a stand-in
    // (and no cache is made for it yet), and renderLaterBitmaps renders them after the frame.
    const bool renders = qsizetype(missing.size() + missingShadows) <= g_newBitmapsPerPass;
    if (!renders) {
        for (const qsizetype i : missing)
            caches.m_pass[size_t(i)].deferred = true;
        caches.m_deferredCount = missing.size() + missingShadows;
        caches.m_shadowsDeferred = missingShadows > 0;
    }
    std::vector<std::shared_ptr<KMCacheOperation>> operations;
    QList<Graphic*> rendered;
    QList<Graphic*> shadowed;
    auto nextMissing = missing.cbegin();
    for (qsizetype i = 0; i < graphics.size(); ++i) {
        Graphic* graphic = graphics.at(i);
        std::shared_ptr<KMCacheOperation> graphicOperation;
        if (nextMissing != missing.cend() && *nextMissing == i) {
            ++nextMissing;
            if (renders)
                graphicOperation = graphicManager.operationForGraphic(graphic, view);
            if (graphicOperation) {
                operations.push_back(graphicOperation);
                rendered.append(graphic);
            }
        }
        // Only plain graphics render a shadow of their own; a group's members are drawn by it.
        // Only those found wanting above are looked up again, to be made.
        const bool shadowWanted = renders && caches.m_pass[size_t(i)].shadowWanted;
        if (const auto shadowOperation = shadowWanted ? shadowManager.operationForGraphic(graphic, view) : nullptr) {
            // The shadow draws the same graphic: never on two threads at once.
            shadowOperation->addDependency(graphicOperation);
            operations.push_back(shadowOperation);
            shadowed.append(graphic);
        }
        if (selection && selection->graphicIsSelected(graphic))
            if (const auto highlightOperation = highlightManager.operationForGraphic(graphic, view))
                operations.push_back(highlightOperation);
    }
    if (!operations.empty())
        ++g_renderingPasses;
    runAndMerge(operations, rendered, shadowed, view);
    return caches.m_deferredCount == 0;
}

bool KMImageCaches::renderLaterBitmaps(const QList<Graphic*>& graphics, KMAbstractDrawingView* view)
{
    KMGraphicCacheManager& graphicManager = KMGraphicCacheManager::sharedGraphicCacheManager();
    KMShadowCacheManager& shadowManager = KMShadowCacheManager::sharedShadowCacheManager();
    const bool shadowsShow = view->pixelsPerPoint() >= kCacheQuarterScale;
    std::vector<std::shared_ptr<KMCacheOperation>> operations;
    QList<Graphic*> rendered;
    QList<Graphic*> shadowed;
    bool complete = true;
    for (Graphic* graphic : graphics) {
        bool wanted = false;
        const bool allowed = rendered.size() + shadowed.size() < g_newBitmapsPerPass;
        const auto operation = graphicManager.operationForGraphic(graphic, view, allowed, &wanted);
        bool shadowWanted = false;
        const auto shadowOperation =
            shadowsShow ? shadowManager.operationForGraphic(graphic, view, allowed, &shadowWanted) : nullptr;
        if ((wanted || shadowWanted) && !allowed) {
            complete = false;
            break;
        }
        if (operation) {
            operations.push_back(operation);
            rendered.append(graphic);
        }
        if (shadowOperation) {
            // The shadow draws the same graphic: never on two threads at once.
            shadowOperation->addDependency(operation);
            operations.push_back(shadowOperation);
            shadowed.append(graphic);
        }
    }
    runAndMerge(operations, rendered, shadowed, view);
    KMCacheBudget::keepWithinBudget();
    return complete;
}

void KMImageCaches::uninstall()
{
    dropLookUpsAhead();
    releaseEndedPass();
    KMAbstractDrawingView::setCaches(nullptr);
}

quint64 KMImageCaches::renderingPasses() { return g_renderingPasses; }

void KMImageCaches::releaseEndedPass()
{
    KMImageCaches& caches = sharedCaches();
    caches.m_endedPass.clear();
}

void KMImageCaches::endPass()
{
    dropLookUpsAhead();
    KMImageCaches& caches = sharedCaches();
    caches.m_passCursor = 0;
    caches.m_shadowsDeferred = false;
    // A pass that ended before is let go now; this one's room goes to the next pass.
    releaseEndedPass();
    caches.m_endedPass.swap(caches.m_pass);
    if (caches.m_endedPass.empty() || caches.m_endedPassRelease)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        releaseEndedPass();
        return;
    }
    static const bool releasedAtTheEnd = [] {
        // Before the statics go: the entries hold graphics, and their ends reach other statics.
        qAddPostRoutine(&KMImageCaches::releaseEndedPass);
        return true;
    }();
    Q_UNUSED(releasedAtTheEnd);
    caches.m_endedPassRelease = true;
    QTimer::singleShot(0, application, [] {
        sharedCaches().m_endedPassRelease = false;
        releaseEndedPass();
    });
}

const KMImageCaches::PassEntry* KMImageCaches::passEntry(const Graphic* graphic)
{
    const size_t end = std::min(m_pass.size(), m_passCursor + kPassLookahead);
    for (size_t i = m_passCursor; i < end; ++i)
        if (m_pass[i].graphic == graphic) {
            m_passCursor = i + 1;
            return &m_pass[i];
        }
    return nullptr;
}

void KMImageCaches::drawGraphic(Graphic* graphic, KMAbstractDrawingView* view)
{
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    if (view == m_passView && !m_pass.empty())
        if (const PassEntry* entry = passEntry(graphic)) {
            if (entry->deferred) {
                // Rendering it here, or drawing it directly, would hold the frame for all the
                // graphics new at this scale.
                manager.drawStandInForGraphic(graphic, view, entry->found ? &*entry->found : nullptr, m_passTransform,
                                              entry->found ? &entry->standIn : nullptr);
                return;
            }
            if (entry->cache) {
                manager.drawGraphicWithResolvedCache(graphic, view, entry->cache, entry->stored,
                                                     entry->found ? &*entry->found : nullptr, m_passTransform);
                return;
            }
        }
    if (m_deferredCount > 0 && view == m_passView && manager.graphicNeedsToBeRecached(graphic, view)) {
        manager.drawStandInForGraphic(graphic, view);
        return;
    }
    manager.drawGraphic(graphic, view);
}

void KMImageCaches::drawShadow(Graphic* graphic, KMAbstractDrawingView* view)
{
    // A shadow drawn straight into the painter flushes what is gathered first; one copied one to
    // one joins it.
    KMShadowCacheManager& manager = KMShadowCacheManager::sharedShadowCacheManager();
    // Rendering the shadows here would hold the frame for all those new at this scale.
    if (m_shadowsDeferred && view == m_passView)
        manager.drawShadowOrStandInForGraphic(graphic, view);
    else
        manager.drawShadowForGraphic(graphic, view);
}

void KMImageCaches::drawHighlight(Graphic* graphic, KMAbstractDrawingView* view)
{
    KMHighlightCacheManager& manager = KMHighlightCacheManager::sharedHighlightCacheManager();
    // A highlight from its bitmap joins the pass's batch in order; one stroked straight into the
    // painter goes after what is gathered.
    if (!manager.shouldCacheGraphic(graphic, view))
        KMDevicePixelBatch::flushActive();
    manager.drawHighlightForGraphic(graphic, view);
}
