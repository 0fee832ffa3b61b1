#include "canvas/KMImageCaches.h"

#include "canvas/KMGraphicCache.h"
#include "canvas/KMHighlightCache.h"
#include "canvas/KMShadowCache.h"
#include "canvas/KMCacheOperation.h"

#include "graphics/KMSelection.h"

namespace {

KMImageCaches& sharedCaches()
{
    static KMImageCaches caches;
    return caches;
}

} // namespace

void KMImageCaches::install()
{
    // The managers are made here, on the main thread, before any worker can ask for them.
    KMGraphicCacheManager::sharedGraphicCacheManager();
    KMShadowCacheManager::sharedShadowCacheManager();
    KMHighlightCacheManager::sharedHighlightCacheManager();
    KMAbstractDrawingView::setCaches(&sharedCaches());
}

void KMImageCaches::prepareCaches(const QList<Graphic*>& graphics, KMAbstractDrawingView* view)
{
    KMGraphicCacheManager& graphicManager = KMGraphicCacheManager::sharedGraphicCacheManager();
    KMShadowCacheManager& shadowManager = KMShadowCacheManager::sharedShadowCacheManager();
    KMHighlightCacheManager& highlightManager = KMHighlightCacheManager::sharedHighlightCacheManager();
    const KMSelection* selection = view->selection();
    std::vector<std::shared_ptr<KMCacheOperation>> operations;
    QList<Graphic*> rendered;
    QList<Graphic*> shadowed;
    for (Graphic* graphic : graphics) {
        const auto graphicOperation = graphicManager.operationForGraphic(graphic, view);
        if (graphicOperation) {
            operations.push_back(graphicOperation);
            rendered.append(graphic);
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
}

void KMImageCaches::uninstall() { KMAbstractDrawingView::setCaches(nullptr); }

void KMImageCaches::drawGraphic(Graphic* graphic, KMAbstractDrawingView* view)
{
    KMGraphicCacheManager::sharedGraphicCacheManager().drawGraphic(graphic, view);
}

void KMImageCaches::drawShadow(Graphic* graphic, KMAbstractDrawingView* view)
{
    KMShadowCacheManager::sharedShadowCacheManager().drawShadowForGraphic(graphic, view);
}

void KMImageCaches::drawHighlight(Graphic* graphic, KMAbstractDrawingView* view)
{
    KMHighlightCacheManager::sharedHighlightCacheManager().drawHighlightForGraphic(graphic, view);
}
