/*
 * Frees a QVariant tree in place or moves it into a task for the global thread pool.
 */
#include "Foundation/BackgroundRelease.h"

#include "Foundation/PoolHandOver.h"

#include <QThreadPool>

#include <functional>
#include <utility>

void releaseInBackground(QVariant&& tree, qsizetype sourceBytes)
{
    if (sourceBytes < kBackgroundReleaseBytes) {
        tree = QVariant();
        return;
    }
    std::function<void()> task = [held = std::move(tree)]() mutable {
        PoolHandOver::takenOver();
        held = QVariant();
    };
    // Marked before start(), since the task may reach takenOver() at once on another thread.
    PoolHandOver::handedOver();
    QThreadPool::globalInstance()->start(std::move(task));
}
