/*
 * Keeps one process-wide finder in an atomic and asks it for a canvas's display; until one is set,
 * the answer is null.
 */
#include "layout/LayoutDisplay.h"

#include <atomic>

namespace {
std::atomic<LayoutDisplay::Finder> finderFunction{nullptr};
}

void LayoutDisplay::setFinder(Finder finder)
{
    finderFunction.store(finder);
}

LayoutDisplay* LayoutDisplay::displayForModel(KMModel* model)
{
    const Finder finder = finderFunction.load();
    return finder ? finder(model) : nullptr;
}
