/*
 * Runs the rendering and merging steps of a pass on the global thread pool in dependency order.
 * runAndWait counts each operation's unfinished dependencies and starts those with none; each
 * worker that finishes lowers the counts of its dependents and starts the ones that reach zero.
 * The calling thread sleeps until the number done equals the number given, so dependencies must
 * not form a cycle.
 */
#include "drawing/KMCacheOperation.h"

#include "drawing/KMAbstractCacheManager.h"

#include "Foundation/PoolHandOver.h"

#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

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
    // The lambda copies the list but not the graphics, which have to live until the operation has
    // run, as do manager and view.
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

// Each worker holds the pass, so the last one may still be on its way out when the waiting
// thread has returned.
void startOperation(const std::shared_ptr<CachePass>& pass, KMCacheOperation* operation)
{
    std::function<void()> work = [pass, operation] {
        PoolHandOver::takenOver();
        operation->main();
        std::vector<KMCacheOperation*> next;
        {
            std::lock_guard lock(pass->lock);
            // Needs the lock even for an operation without dependents, since operator[] then
            // inserts an empty entry.
            for (KMCacheOperation* dependent : pass->dependents[operation])
                if (--pass->waitingFor[dependent] == 0)
                    next.push_back(dependent);
            // Once the last operation is counted, the caller may return and destroy the
            // operations, so this one is not touched again. Those in next are still uncounted,
            // which keeps the caller waiting and them alive.
            ++pass->done;
        }
        for (KMCacheOperation* dependent : next)
            startOperation(pass, dependent);
        pass->finished.notify_all();
    };
    PoolHandOver::handedOver();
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
            // A dependency added twice is both listed and counted twice, so the count still comes
            // down to zero.
            pass->dependents[dependency.get()].push_back(operation.get());
            ++count;
        }
        pass->waitingFor[operation.get()] = count;
        if (count == 0)
            ready.push_back(operation.get());
    }
    // Starting waits until both maps are complete, because they are filled without the lock and
    // workers change them as soon as they run.
    for (KMCacheOperation* operation : ready)
        startOperation(pass, operation);
    std::unique_lock lock(pass->lock);
    pass->finished.wait(lock, [&] { return pass->done == operations.size(); });
}
