// A drag tracked through an event source is one undo step, whether the source is the program's
// (a nested Qt event loop waits for each event) or a test's script (which turns the event loop
// as the program's does): the undo manager's group of the event stays open while tracking spins
// the event loop, and closes once the event is over.
#include "AppKit/QtEventSource.h"
#include "AppKit/ScriptedEventSource.h"
#include "Foundation/RunLoopMode.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace EventTrackingUndoTestDetail {

constexpr int kDragSteps = 5;

// Sets the value as a model setter does: the inverse registered first.
void setValue(UndoManager& undo, int& value, int to)
{
    const int old = value;
    undo.registerUndoWithTarget(&value, [&undo, &value, old] { setValue(undo, value, old); });
    value = to;
}

// Tracks a press until its release, moving a value by one at each event as a drag moves a
// shape; the value's undo is registered per event, as model setters do. Before each wait the
// user's next move is made (arrive), so that every event is waited for.
int trackDrag(EventSource& source, UndoManager& undo, int& value, const std::function<void(int step)>& arrive)
{
    int events = 0;
    const double bound = source.currentTime() + 30.0; // a broken source fails instead of hanging
    for (;;) {
        arrive(events + 1);
        const std::optional<Event> event = source.nextEventMatchingMask(EventMasks::Any, bound);
        if (!event)
            break;
        setValue(undo, value, value + 1);
        ++events;
        if (event->type == EventType::LeftMouseUp)
            break;
    }
    return events;
}

// The drag's steps: moves, then the release at the last.
bool isRelease(int step) { return step == kDragSteps; }
QPointF at(int step) { return QPointF(10 + step, 10); }

} // namespace EventTrackingUndoTestDetail

using namespace EventTrackingUndoTestDetail;

TEST(EventTrackingUndo, ADragTrackedThroughTheEventLoopIsOneUndoStep)
{
    for (const bool program : {true, false}) {
        SCOPED_TRACE(program ? "the program's source" : "a test's script");
        QWidget view;
        view.resize(100, 50);
        UndoManager undo;
        std::unique_ptr<EventSource> source;
        std::function<void(int)> arrive;
        if (program) {
            source = std::make_unique<QtEventSource>(&view);
            arrive = [&view](int step) {
                if (step > kDragSteps)
                    return;
                const QEvent::Type type = isRelease(step) ? QEvent::MouseButtonRelease : QEvent::MouseMove;
                QCoreApplication::postEvent(&view, new QMouseEvent(type, at(step), at(step), isRelease(step) ? Qt::LeftButton : Qt::NoButton,
                                                                   isRelease(step) ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier));
            };
        } else {
            auto script = std::make_unique<ScriptedEventSource>();
            for (int step = 1; step <= kDragSteps; ++step) {
                Event event = Event::mouse(isRelease(step) ? EventType::LeftMouseUp : EventType::LeftMouseDragged, at(step));
                event.timestamp = 0.01 * step; // each arrives while the loop waits for it
                script->addEvent(event);
            }
            source = std::move(script);
            arrive = [](int) {};
        }
        int value = 0;
        EXPECT_EQ(trackDrag(*source, undo, value, arrive), kDragSteps);
        source.reset();
        QCoreApplication::processEvents(); // the event is over
        EXPECT_EQ(undo.groupingLevel(), 0);
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        EXPECT_EQ(value, 0);
        EXPECT_FALSE(undo.canUndo());
        undo.redo();
        EXPECT_EQ(value, kDragSteps);
    }
}

TEST(EventTrackingUndo, WorkForTheDefaultModeWaitsForTheOutermostTrackingToEnd)
{
    QObject context;
    int runs = 0;
    RunLoopMode::performInDefaultMode(&context, [&] { ++runs; });
    EXPECT_EQ(runs, 1); // outside tracking: at once
    {
        const RunLoopMode::EventTracking outer;
        {
            const RunLoopMode::EventTracking inner;
            RunLoopMode::performInDefaultMode(&context, [&] { ++runs; });
        }
        EXPECT_TRUE(RunLoopMode::isEventTracking());
        EXPECT_EQ(runs, 1);
        auto gone = std::make_unique<QObject>();
        RunLoopMode::performInDefaultMode(gone.get(), [&] { runs += 100; });
    }
    EXPECT_FALSE(RunLoopMode::isEventTracking());
    EXPECT_EQ(runs, 2); // the call whose context went is dropped
}
