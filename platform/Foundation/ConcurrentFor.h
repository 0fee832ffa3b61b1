#pragma once
// Runs independent pieces of work on the shared thread pool with the calling thread taking its
// share, so that a caller that is itself a pool thread never waits on a full pool. Returns once
// every piece has run; the first exception thrown by a piece is rethrown then.
#include "Foundation/PoolHandOver.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <latch>
#include <mutex>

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
    QThreadPool* pool = QThreadPool::globalInstance();
    const qsizetype helpers = std::min<qsizetype>(count - 1, std::max(0, pool->maxThreadCount() - 1));
    std::latch finished(helpers);
    qsizetype started = 0;
    const auto helper = [&] {
        PoolHandOver::takenOver();
        work();
        finished.count_down();
    };
    while (started < helpers) {
        std::function<void()> task = helper;
        // Marked once the task is made, just before the pool takes it.
        PoolHandOver::handedOver();
        if (!pool->tryStart(std::move(task)))
            break;
        ++started;
    }
    if (started < helpers)
        finished.count_down(helpers - started);
    work();
    finished.wait();
    if (failure)
        std::rethrow_exception(failure);
}
