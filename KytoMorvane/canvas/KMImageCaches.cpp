#include "canvas/KMImageCaches.h"

#include "canvas/KMDevicePixelBatch.h"
#include "canvas/KMGraphicCache.h"
#include "canvas/KMHighlightCache.h"
#include "canvas/KMShadowCache.h"
#include "canvas/KMCacheOperation.h"

#include "graphics/KMSelection.h"

#include <algorithm>
#include <tuple>

namespace {

KMImageCaches& sharedCaches()
{
    static KMImageCaches caches;
    return caches;
}

int g_newBitmapsPerPass = KMImageCaches::kDefaultNewBitmapsPerPass; // main thread
// How far past the cursor a drawn graphic is looked for among the pass's entries: the drawing
// skips the graphics of the pass whose bounds miss the dirty area.
constexpr size_t kPassLookahead = 8;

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

bool KMImageCaches::prepareCaches(const QList<Graphic*>& graphics, KMAbstractDrawingView* view)
{
    KMImageCaches& caches = sharedCaches();
    caches.m_deferred.clear();
    caches.m_passView = view;
    caches.m_pass.clear();
    caches.m_pass.reserve(size_t(graphics.size()));
    caches.m_passCursor = 0;
    caches.m_passTransform = view->cachingDeviceTransform();
    KMGraphicCacheManager& graphicManager = KMGraphicCacheManager::sharedGraphicCacheManager();
    KMShadowCacheManager& shadowManager = KMShadowCacheManager::sharedShadowCacheManager();
    KMHighlightCacheManager& highlightManager = KMHighlightCacheManager::sharedHighlightCacheManager();
    const KMSelection* selection = view->selection();
    std::vector<std::shared_ptr<KMCacheOperation>> operations;
    QList<Graphic*> rendered;
    QList<Graphic*> shadowed;
    for (Graphic* graphic : graphics) {
        PassEntry& entry = caches.m_pass.emplace_back();
        entry.graphic = graphic;
        std::shared_ptr<KMCacheOperation> graphicOperation;
        if (graphicManager.shouldCacheGraphic(graphic, view)) {
            entry.found.emplace(graphic, view, caches.m_passTransform);
            std::tie(entry.cache, entry.stored) = graphicManager.resolvedCurrentCacheForReference(*entry.found);
        }
        if (!entry.cache) {
            // Past the limit a graphic that needs a new bitmap gets a stand-in this time (and no
            // cache is made for it yet); a later pass renders it.
            bool wanted = false;
            graphicOperation =
                graphicManager.operationForGraphic(graphic, view, rendered.size() < g_newBitmapsPerPass, &wanted);
            if (wanted && !graphicOperation)
                caches.m_deferred.insert(graphic);
            if (graphicOperation) {
                operations.push_back(graphicOperation);
                rendered.append(graphic);
            }
        }
        // Only plain graphics render a shadow of their own; a group's members are drawn by it.
        if (const auto shadowOperation = shadowManager.operationForGraphic(graphic, view)) {
            // The shadow draws the same graphic: never on two threads at once.
            shadowOperation->addDependency(graphicOperation);
            operations.push_back(shadowOperation);
            shadowed.append(graphic);
        }
        if (selection && selection->graphicIsSelected(graphic))
            if (const auto highlightOperation = highlightManager.operationForGraphic(graphic, view))
                operations.push_back(highlightOperation);
    }
    KMCacheOperationQueue::runAndWait(operations);
    std::vector<std::shared_ptr<KMCacheOperation>> merges;
    if (!rendered.isEmpty())
        merges.push_back(KMCacheOperation::mergeOperation(&graphicManager, rendered, view));
    if (!shadowed.isEmpty())
        merges.push_back(KMCacheOperation::mergeOperation(&shadowManager, shadowed, view));
    KMCacheOperationQueue::runAndWait(merges);
    return caches.m_deferred.isEmpty();
}

void KMImageCaches::uninstall() { KMAbstractDrawingView::setCaches(nullptr); }

void KMImageCaches::endPass()
{
    KMImageCaches& caches = sharedCaches();
    caches.m_pass.clear();
    caches.m_passCursor = 0;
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
    if (!m_deferred.isEmpty() && view == m_passView && m_deferred.contains(graphic)) {
        // Rendering it here, or drawing it directly, would undo the pass's limit: thousands of
        // graphics new at this scale would hold the frame.
        KMGraphicCacheManager::sharedGraphicCacheManager().drawStandInForGraphic(graphic, view);
        return;
    }
    if (view == m_passView && !m_pass.empty())
        if (const PassEntry* entry = passEntry(graphic); entry && entry->cache) {
            KMGraphicCacheManager::sharedGraphicCacheManager().drawGraphicWithResolvedCache(
                graphic, view, entry->cache, entry->stored, entry->found ? &*entry->found : nullptr, m_passTransform);
            return;
        }
    KMGraphicCacheManager::sharedGraphicCacheManager().drawGraphic(graphic, view);
}

void KMImageCaches::drawShadow(Graphic* graphic, KMAbstractDrawingView* view)
{
    // Shadows and highlights may draw straight into the painter: what is gathered goes first.
    KMDevicePixelBatch::flushActive();
    KMShadowCacheManager::sharedShadowCacheManager().drawShadowForGraphic(graphic, view);
}

void KMImageCaches::drawHighlight(Graphic* graphic, KMAbstractDrawingView* view)
{
    KMDevicePixelBatch::flushActive();
    KMHighlightCacheManager::sharedHighlightCacheManager().drawHighlightForGraphic(graphic, view);
}
