#include "Foundation/RunLoopMode.h"

#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace {

// Per thread, as each thread's event loop has its own mode.
struct TrackingState {
    int depth = 0;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

TrackingState& trackingState()
{
    thread_local TrackingState state;
    return state;
}

} // namespace

bool RunLoopMode::isEventTracking()
{
    return trackingState().depth > 0;
}

RunLoopMode::EventTracking::EventTracking()
{
    ++trackingState().depth;
}

RunLoopMode::EventTracking::~EventTracking()
{
    TrackingState& state = trackingState();
    if (--state.depth > 0)
        return;
    // What runs may ask to wait again (it lands in a fresh list) or track once more.
    auto waiting = std::exchange(state.waiting, {});
    for (auto& [context, call] : waiting)
        if (context)
            call();
}

void RunLoopMode::performInDefaultMode(QObject* context, std::function<void()> call)
{
    TrackingState& state = trackingState();
    if (state.depth == 0) {
        call();
        return;
    }
    state.waiting.emplace_back(context, std::move(call));
}
