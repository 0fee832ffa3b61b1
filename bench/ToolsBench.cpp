// The tools that track the pointer themselves on the 10,000-shape canvas: one mouse move of a
// magnet drag (snap, magnet update, repaint) and of the pen's preview (outline update, repaint).
// The goal is 16 ms or less per move.
#include "BenchCanvasView.h"
#include "BenchDrag.h"

#include "tools/KMMagnetTool.h"
#include "tools/KMPenTool.h"
#include "tools/KMToolNotifications.h"

#include "graphics/Group.h" // the canvas view keeps weak references to groups
#include "canvas/GraphicView.h"

#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/Event.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Plays scripted pointer gestures to the magnet and pen tools over a grid of 10,000 shapes. Each
// pass queues the rest of a gesture in the canvas's event source and then hands the press straight
// to the tool's mouseDown, which follows the pointer from that queue. The queue must therefore
// hold the event that ends the gesture, a release for the magnet and Escape for the pen, before
// mouseDown is called. A pass is one whole gesture, and the item counts turn its time into a rate
// of moves.
constexpr int kColumns = 100;
constexpr int kRows = 100; // 10,000 shapes
constexpr qreal kPitch = 60;
constexpr int kMoves = 40;
constexpr double kInterval = 0.01;

Ref<GraphDocument> makeShapes()
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    const Ref<KMModel> canvas = document->models().first();
    canvas->setCanvasSize(QSizeF(kColumns * kPitch, kRows * kPitch));
    canvas->gridInfo()->setSnapsToGrid(false);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            // Each shape sits 10 points inside its 60-point cell, leaving gaps of 20 points across
            // and 30 down: row 2, column 3 starts at (190, 130).
            shape->reallySetBounds(QRectF(c * kPitch + 10, r * kPitch + 10, 40, 30));
            canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
        }
    return document;
}

struct ToolCanvas : BenchCanvasView::Shown {
    ToolCanvas() : Shown(makeShapes())
    {
        // The passes repeat their edits on one document, and none of them should add to its undo
        // stack.
        document->undoManager()->disableUndoRegistration();
        view->setEventSource(&events);
        paintFrame();
    }
    // The event source is a member and goes before the view held by the base, so the view must let
    // go of it first.
    ~ToolCanvas() { view->setEventSource(nullptr); }
    Event at(EventType type, QPointF point, double time) const
    {
        // The point is in canvas coordinates and is converted when the event is made, so a later
        // scroll would not move an event already queued.
        Event event = Event::mouse(type, view->convertToWidget(point), {}, type == EventType::MouseMoved ? 0 : 1);
        event.timestamp = time;
        return event;
    }
    BenchDrag::PaintingEventSource events;
};

// One drag of a new magnet along the top edge of a shape in the middle of the screen.
void BM_MagnetDragMove(benchmark::State& state)
{
    ToolCanvas canvas;
    KMMagnetTool magnet;
    const QRectF visible = canvas.view->visibleRect();
    QRectF bounds;
    // Takes the first shape wholly inside the lower right two thirds of the visible area, which
    // keeps the drag clear of the top and left edges. With 1200 by 900 points visible from the
    // origin, that area starts at (400, 300).
    for (const Ref<Graphic>& graphic : canvas.canvas->graphics())
        if (visible.adjusted(visible.width() / 3, visible.height() / 3, 0, 0).contains(graphic->bounds())) {
            bounds = graphic->bounds();
            break;
        }
    int added = 0;
    for (auto _ : state) {
        double time = canvas.events.currentTime();
        const QPointF start(bounds.left() + 5, bounds.top());
        // The offset runs from 1 to 29, returns to 0 at move 30 and ends at 10. Starting 5 points
        // from the corner, the pointer stays within 34 points of it, on the 40-point edge.
        for (int k = 1; k <= kMoves; ++k)
            canvas.events.addEvent(canvas.at(EventType::LeftMouseDragged, start + QPointF(k % 30, 0), time += kInterval));
        canvas.events.addEvent(canvas.at(EventType::LeftMouseUp, start, time += kInterval));
        magnet.mouseDown(canvas.at(EventType::LeftMouseDown, start, canvas.events.currentTime()), canvas.view);
        ++added;
    }
    // Forty moves a pass: 16 ms a move is 640 ms a pass, or 62.5 items a second.
    state.SetItemsProcessed(state.iterations() * kMoves);
    // Magnets per pass: 1 when each drag left one magnet on the shape. The maximum avoids a
    // division by zero if no pass ran.
    if (Graphic* shape = canvas.view->hitGraphic(bounds.center()))
        state.counters["magnets"] = double(static_cast<KMMagneticGraphic*>(shape)->magnets().size()) / std::max(added, 1);
}

// The pen's preview following the pointer after two placed points, ended with Escape.
void BM_PenPreviewMove(benchmark::State& state)
{
    ToolCanvas canvas;
    registerToolDefaults(UserDefaults::standardUserDefaults());
    KMPenTool pen;
    pen.toolWasMade();
    const QPointF middle = canvas.view->visibleRect().center();
    for (auto _ : state) {
        double time = canvas.events.currentTime();
        // This release completes the press given to mouseDown below, placing the first point; the
        // press and release 80 points to the right place the second.
        canvas.events.addEvent(canvas.at(EventType::LeftMouseUp, middle, time += kInterval));
        canvas.events.addEvent(canvas.at(EventType::MouseMoved, middle + QPointF(80, 0), time += kInterval));
        canvas.events.addEvent(canvas.at(EventType::LeftMouseDown, middle + QPointF(80, 0), time += kInterval));
        canvas.events.addEvent(canvas.at(EventType::LeftMouseUp, middle + QPointF(80, 0), time += kInterval));
        for (int k = 1; k <= kMoves; ++k)
            canvas.events.addEvent(canvas.at(EventType::MouseMoved, middle + QPointF(40 + k, 60 + k), time += kInterval));
        // A key event has no position, so it is made without at() and needs its timestamp set here
        // to follow the last move.
        Event escape = Event::key(EventType::KeyDown, EventKeys::Escape);
        escape.timestamp = time += kInterval;
        canvas.events.addEvent(escape);
        pen.mouseDown(canvas.at(EventType::LeftMouseDown, middle, canvas.events.currentTime()), canvas.view);
    }
    // Only the 40 preview moves are counted, though the time also covers placing the two points
    // and the Escape.
    state.SetItemsProcessed(state.iterations() * kMoves);
}

} // namespace

BENCHMARK(BM_MagnetDragMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenPreviewMove)->Unit(benchmark::kMillisecond);
