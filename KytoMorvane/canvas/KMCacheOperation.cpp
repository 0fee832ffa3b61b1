#include "canvas/KMCacheOperation.h"

#include "canvas/KMAbstractCacheManager.h"

#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

KMCacheOperation::KMCacheOperation(KMCacheRef cache, KMCacheReferenceRef reference, KMAbstractDrawingView* view)
    : m_cache(std::move(cache)), m_reference(std::move(reference)), m_view(view)
{
}

KMCacheOperation::KMCacheOperation(std::function<void()> work) : m_work(std::move(work)) {}

void KMCacheOperation::addDependency(const std::shared_ptr<KMCacheOperation>& dependency)
{
    if (dependency)
        m_dependencies.push_back(dependency);
}

void KMCacheOperation::main()
{
    if (m_work) {
        m_work();
        return;
    }
    if (m_cache && m_reference)
        m_cache->drawGraphicWithReference(*m_reference, m_view, true);
}

std::shared_ptr<KMCacheOperation> KMCacheOperation::mergeOperation(KMAbstractCacheManager* manager,
                                                                  const QList<Graphic*>& graphics,
                                                                  KMAbstractDrawingView* view)
{
    return std::make_shared<KMCacheOperation>([manager, graphics, view] { manager->mergeCachesForGraphics(graphics, view); });
}

namespace {

struct CachePass {
    std::mutex lock;
    std::condition_variable finished;
    std::unordered_map<KMCacheOperation*, int> waitingFor; // unfinished dependencies
    std::unordered_map<KMCacheOperation*, std::vector<KMCacheOperation*>> dependents;
    size_t done = 0;
};

// Qt's pool hands work to its threads under locks that the thread sanitizer cannot see, Qt not
// being built with it. These marks tell it what the hand-over guarantees: all that was written
// before a start is seen by the work.
#if defined(__SANITIZE_THREAD__)
char handOverMark;
void markHandedOver() { __tsan_release(&handOverMark); }
void markTakenOver() { __tsan_acquire(&handOverMark); }
#else
void markHandedOver() {}
void markTakenOver() {}
#endif

// Each worker holds the pass, so the last one may still be on its way out when the waiting
// thread has returned.
void startOperation(const std::shared_ptr<CachePass>& pass, KMCacheOperation* operation)
{
    std::function<void()> work = [pass, operation] {
        markTakenOver();
        operation->main();
        std::vector<KMCacheOperation*> next;
        {
            std::lock_guard lock(pass->lock);
            for (KMCacheOperation* dependent : pass->dependents[operation])
                if (--pass->waitingFor[dependent] == 0)
                    next.push_back(dependent);
            ++pass->done;
        }
        for (KMCacheOperation* dependent : next)
            startOperation(pass, dependent);
        pass->finished.notify_all();
    };
    markHandedOver();
    QThreadPool::globalInstance()->start(std::move(work));
}

} // namespace

void KMCacheOperationQueue::runAndWait(const std::vector<std::shared_ptr<KMCacheOperation>>& operations)
{
    if (operations.empty())
        return;
    auto pass = std::make_shared<CachePass>();
    std::vector<KMCacheOperation*> ready;
    for (const auto& operation : operations) {
        int count = 0;
        for (const auto& dependency : operation->dependencies()) {
            // Only dependencies of this pass are waited for: an outside one has finished before.
            if (std::find(operations.begin(), operations.end(), dependency) == operations.end())
                continue;
            pass->dependents[dependency.get()].push_back(operation.get());
            ++count;
        }
        pass->waitingFor[operation.get()] = count;
        if (count == 0)
            ready.push_back(operation.get());
    }
    for (KMCacheOperation* operation : ready)
        startOperation(pass, operation);
    std::unique_lock lock(pass->lock);
    pass->finished.wait(lock, [&] { return pass->done == operations.size(); });
}
