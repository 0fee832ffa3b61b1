// A scripted drag of a canvas view's selection, shared by the drag benchmarks: each drag event
// arrives a fixed interval after the last, and while the move loop waits for it the view paints
// what the last step changed, as the program's nested event loop does.
#pragma once

#include "canvas/GraphicView.h"

#include "AppKit/Event.h"
#include "AppKit/ScriptedEventSource.h"

#include <QApplication>

namespace BenchDrag {

class PaintingEventSource : public ScriptedEventSource {
protected:
    bool waitForEvents(double untilDate) override
    {
        QApplication::processEvents();
        return ScriptedEventSource::waitForEvents(untilDate);
    }
};

// Presses on pressed and drags by one point along x (direction ±1) per event, steps events, the
// last one released; returns once the move loop has ended.
inline void dragSelection(GraphicView* view, PaintingEventSource& events, Graphic* pressed, qreal direction, int steps,
                          double interval)
{
    const QPointF press = pressed->bounds().center();
    const Event down = Event::mouse(EventType::LeftMouseDown, view->convertToWidget(press));
    double at = events.currentTime();
    Event drag;
    for (int k = 1; k <= steps; ++k) {
        at += interval;
        drag = Event::mouse(EventType::LeftMouseDragged, view->convertToWidget(press + QPointF(direction * k, 0)));
        drag.timestamp = at;
        if (k > 1)
            events.addEvent(drag);
    }
    Event up = Event::mouse(EventType::LeftMouseUp, drag.locationInView);
    up.timestamp = at + interval;
    events.addEvent(up);
    Event first = Event::mouse(EventType::LeftMouseDragged, view->convertToWidget(press + QPointF(direction, 0)));
    first.timestamp = events.currentTime();
    view->moveSelectedGraphicsWithCurrentEvent(first, down, pressed);
}

} // namespace BenchDrag
