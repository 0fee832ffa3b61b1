#pragma once
// Work shared between the shared thread pool and the calling thread.
#include "Foundation/PoolHandOver.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <latch>
#include <mutex>

// Runs work on as many shared pool threads as the pool takes now, up to one fewer than the
// pieces of work there are (the caller works too, on the last); wait() returns once every started
// run of work has returned. work must stay alive until then.
class PoolWorkers {
public:
    template <typename Work>
    PoolWorkers(qsizetype pieces, Work& work)
        : m_wanted(helpersFor(pieces))
        , m_finished(m_wanted)
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        qsizetype started = 0;
        while (started < m_wanted) {
            std::function<void()> task = [this, &work] {
                PoolHandOver::takenOver();
                work();
                m_finished.count_down();
            };
            // Marked once the task is made, just before the pool takes it.
            PoolHandOver::handedOver();
            if (!pool->tryStart(std::move(task)))
                break;
            ++started;
        }
        if (started < m_wanted)
            m_finished.count_down(m_wanted - started);
    }
    // The started runs hold this object: it never goes before they have returned.
    ~PoolWorkers() { wait(); }
    PoolWorkers(const PoolWorkers&) = delete;
    PoolWorkers& operator=(const PoolWorkers&) = delete;

    void wait() { m_finished.wait(); }

private:
    static qsizetype helpersFor(qsizetype pieces)
    {
        return std::max<qsizetype>(
            0, std::min<qsizetype>(pieces - 1, QThreadPool::globalInstance()->maxThreadCount() - 1));
    }

    const qsizetype m_wanted;
    std::latch m_finished;
};

// Runs independent pieces of work on the shared thread pool with the calling thread taking its
// share, so that a caller that is itself a pool thread never waits on a full pool. Returns once
// every piece has run; the first exception thrown by a piece is rethrown then.
template <typename Function>
void concurrentFor(qsizetype count, Function&& function)
{
    if (count <= 0)
        return;
    std::atomic<qsizetype> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        for (qsizetype index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            try {
                function(index);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    PoolWorkers workers(count, work);
    work();
    workers.wait();
    if (failure)
        std::rethrow_exception(failure);
}
