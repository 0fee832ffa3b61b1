#pragma once
// Rendering caches on worker threads: an operation renders one cache (without drawing it), a
// merge operation folds the caches of a pass's graphics together, and the queue runs operations
// on the process's worker pool, each after the operations it depends on (a shadow renders its
// graphic through the graphic cache, so it waits for the graphic's operation).
#include "drawing/KMAbstractCache.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

class KMAbstractCacheManager;

class KMCacheOperation {
public:
    KMCacheOperation(KMCacheRef cache, KMCacheReferenceRef reference, KMAbstractDrawingView* view);
    KMCacheOperation(std::function<void()> work); // any other step of a pass, merges among them
    virtual ~KMCacheOperation() = default;

    // Run after dependency has finished.
    void addDependency(const std::shared_ptr<KMCacheOperation>& dependency);
    const std::vector<std::shared_ptr<KMCacheOperation>>& dependencies() const { return m_dependencies; }
    // Renders the cache (returns at once when it became current meanwhile).
    void main();

    // A merge of the caches of graphics in manager; graphics must outlive the operation.
    static std::shared_ptr<KMCacheOperation> mergeOperation(KMAbstractCacheManager* manager,
                                                            const QList<Graphic*>& graphics,
                                                            KMAbstractDrawingView* view);

private:
    KMCacheRef m_cache;
    KMCacheReferenceRef m_reference;
    KMAbstractDrawingView* m_view = nullptr; // not owned
    std::function<void()> m_work;
    std::vector<std::shared_ptr<KMCacheOperation>> m_dependencies;
};

namespace KMCacheOperationQueue {
// Runs operations on the worker pool, each after its dependencies, and returns when all are
// done. The caller's thread waits; the caches' own locks keep the renderings apart.
void runAndWait(const std::vector<std::shared_ptr<KMCacheOperation>>& operations);
} // namespace KMCacheOperationQueue
