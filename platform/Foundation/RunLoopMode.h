#pragma once
// The mode the thread's event loop runs in: the default mode, or the event-tracking mode while a
// modal loop spins to wait for the input it tracks (a drag, a held key). The event that began
// such a loop is still being handled, so work meant for "once the current event is over" (an
// undo manager's group of the event) must wait for the default mode: it is handed to
// performInDefaultMode, which runs it when the outermost tracking ends.
#include <functional>

class QObject;

class RunLoopMode {
public:
    // Whether the thread is inside an event-tracking spin.
    static bool isEventTracking();

    // While one lives, the thread runs in the event-tracking mode (they nest).
    class EventTracking {
    public:
        EventTracking();
        ~EventTracking();
        EventTracking(const EventTracking&) = delete;
        EventTracking& operator=(const EventTracking&) = delete;
    };

    // Runs call at once outside event tracking; inside it, once the outermost tracking ends,
    // unless context is gone by then.
    static void performInDefaultMode(QObject* context, std::function<void()> call);
};
