// Commands over the large diagram (10,000 shapes and 10,989 lines at 100 rows) in a canvas view
// of 1920 by 1080 on the offscreen platform, each timed apart from its undo: a nudge and a drag of
// everything, a duplicate, a paste and an ungroup of 8,000 shapes. An undo should cost about what
// its command cost. Each command and each undo ends with the event loop turning once, as after a
// user's event (the undo step closes, what changed is painted).
#include "BenchDocuments.h"
#include "BenchDrag.h"

#include "canvas/GraphicView.h"
#include "window/ZoomScrollView.h"

#include "graphics/Group.h"
#include "graphics/KMSelection.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

const QSize kScreen(1920, 1080); // pixels
constexpr int kCopiedRows = 80;  // 8,000 shapes duplicated, pasted or grouped

struct LargeDiagram {
    explicit LargeDiagram(int rows)
    {
        document = BenchDocuments::makeLargeDiagram(rows);
        canvas = document->models().first();
        scroll = std::make_unique<ZoomScrollView>();
        scroll->resize(kScreen);
        view = new GraphicView();
        view->setGraphModel(canvas.get());
        view->setCanvasSize(canvas->canvasSize());
        scroll->setGraphicView(view);
        scroll->show();
        QApplication::processEvents();
        document->undoManager()->enableUndoRegistration();
    }
    ~LargeDiagram() { view->setGraphModel(nullptr); }
    // The shapes of the first rows.
    QList<Graphic*> shapesOfRows(int rows) const
    {
        QList<Graphic*> shapes;
        for (const Ref<Graphic>& graphic : canvas->graphics())
            if (dynamic_cast<ShapedGraphic*>(graphic.get()) && graphic->bounds().top() < rows * BenchDocuments::kCell)
                shapes.append(graphic.get());
        return shapes;
    }
    UndoManager* undo() const { return document->undoManager(); }
    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    std::unique_ptr<ZoomScrollView> scroll;
    GraphicView* view = nullptr;
};

void endOfEvent() { QApplication::processEvents(); }

// Argument 0: rows of the diagram; 1: 0 times the command, 1 its undo.
void runCommandAndUndo(benchmark::State& state, LargeDiagram& diagram, const std::function<void()>& command)
{
    const bool timeUndo = state.range(1) != 0;
    for (auto _ : state) {
        if (timeUndo)
            state.PauseTiming();
        command();
        endOfEvent();
        if (timeUndo)
            state.ResumeTiming();
        else
            state.PauseTiming();
        diagram.undo()->undo();
        endOfEvent();
        if (!timeUndo)
            state.ResumeTiming();
    }
    state.counters["graphics"] = double(diagram.canvas->graphicCount());
}

void BM_LargeDiagramNudgeAll(benchmark::State& state)
{
    LargeDiagram diagram(int(state.range(0)));
    diagram.view->selectAll();
    endOfEvent();
    runCommandAndUndo(state, diagram, [&] { diagram.view->moveSelectedGraphicsByPoint(QPointF(1, 0)); });
}

constexpr int kDragEvents = 10;        // mouse moves per drag
constexpr double kDragInterval = 0.01; // seconds between them

// Everything selected and dragged: with argument 1 at 0, the time of one mouse-move event of the
// drag (counter per_event); with 1, the drag's undo.
void BM_LargeDiagramDragAll(benchmark::State& state)
{
    LargeDiagram diagram(int(state.range(0)));
    diagram.view->selectAll();
    endOfEvent();
    BenchDrag::PaintingEventSource events;
    diagram.view->setEventSource(&events);
    Graphic* pressed = diagram.shapesOfRows(1).value(10);
    diagram.view->scrollRectToVisible(pressed->bounds());
    endOfEvent();
    runCommandAndUndo(state, diagram, [&] {
        BenchDrag::dragSelection(diagram.view, events, pressed, 1, kDragEvents, kDragInterval);
    });
    diagram.view->setEventSource(nullptr);
    if (state.range(1) == 0)
        state.counters["per_event"] = benchmark::Counter(kDragEvents, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
}

void BM_LargeDiagramDuplicate(benchmark::State& state)
{
    LargeDiagram diagram(int(state.range(0)));
    const QList<Graphic*> shapes = diagram.shapesOfRows(kCopiedRows);
    runCommandAndUndo(state, diagram, [&] {
        diagram.view->selection()->clearAndSelectGraphics(shapes);
        diagram.view->duplicate();
    });
}

void BM_LargeDiagramPaste(benchmark::State& state)
{
    LargeDiagram diagram(int(state.range(0)));
    diagram.view->selection()->clearAndSelectGraphics(diagram.shapesOfRows(kCopiedRows));
    diagram.view->copy();
    endOfEvent();
    runCommandAndUndo(state, diagram, [&] { diagram.view->paste(); });
}

// An ungroup of a group of 8,000 shapes, and its undo.
void BM_LargeDiagramUngroup(benchmark::State& state)
{
    LargeDiagram diagram(int(state.range(0)));
    diagram.view->selection()->clearAndSelectGraphics(diagram.shapesOfRows(kCopiedRows));
    diagram.view->group();
    endOfEvent();
    const QList<Graphic*> grouped = diagram.view->selectedGraphics();
    runCommandAndUndo(state, diagram, [&] {
        diagram.view->selection()->clearAndSelectGraphics(grouped);
        diagram.view->ungroup();
    });
}

} // namespace

// Rows 100: the large diagram (20: a fifth of it, where a quadratic cost shows less); the undo of each (second argument 1) against its command (0).
BENCHMARK(BM_LargeDiagramNudgeAll)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDiagramDragAll)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDiagramDuplicate)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDiagramPaste)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDiagramUngroup)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
