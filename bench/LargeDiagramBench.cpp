// Commands over the large diagram (10,000 shapes and 10,989 lines at 100 rows) in a canvas view
// of 1920 by 1080 on the offscreen platform, each timed apart from its undo: a nudge and a drag of
// everything, a duplicate, a paste and an ungroup of 8,000 shapes. An undo should cost about what
// its command cost. Each command and each undo ends with the event loop turning once, as after a
// user's event (the undo step closes, what changed is painted). Then each zoom-out step down to
// 5 % with its frame, and a walk over the whole diagram at seven zooms with the memory it holds.
// All is drawn through the image caches, as the program draws.
#include "BenchCanvasView.h"
#include "BenchDocuments.h"
#include "BenchDrag.h"

#include "canvas/GraphicView.h"

#include "drawing/KMCacheBudget.h"
#include "drawing/KMGraphicCache.h"
#include "drawing/KMHighlightCache.h"
#include "drawing/KMImageCaches.h"
#include "drawing/KMShadowCache.h"

#include "graphics/Group.h"
#include "graphics/KMSelection.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include <unistd.h>

namespace {

constexpr int kCopiedRows = 80; // 8,000 shapes duplicated, pasted or grouped

// Drawn through the image caches, as the program draws: whichever benchmark ran before.
Ref<GraphDocument> makeCachedLargeDiagram(int rows)
{
    KMImageCaches::install();
    return BenchDocuments::makeLargeDiagram(rows);
}

struct LargeDiagram : BenchCanvasView::Shown {
    explicit LargeDiagram(int rows) : Shown(makeCachedLargeDiagram(rows))
    {
        QApplication::processEvents();
        document->undoManager()->enableUndoRegistration();
    }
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

// The zoom-out steps down to the view's least zoom, each from the one before it.
constexpr double kZoomOutSteps[] = {1.0, 0.5, 0.25, 0.125, 0.0625, 0.05};

void forgetBitmaps(LargeDiagram& diagram)
{
    for (KMAbstractCacheManager* manager :
         std::initializer_list<KMAbstractCacheManager*>{&KMGraphicCacheManager::sharedGraphicCacheManager(),
                                                        &KMShadowCacheManager::sharedShadowCacheManager(),
                                                        &KMHighlightCacheManager::sharedHighlightCacheManager()})
        manager->flushModel(diagram.canvas.get());
}

// Argument 0: rows; 1: the step timed (to kZoomOutSteps[1 + it]) with its frame; 2: 1 when the
// zoom it comes to has no bitmap yet, 0 when it was drawn there before.
void BM_LargeDiagramZoomOutStep(benchmark::State& state)
{
    LargeDiagram diagram(int(state.range(0)));
    const std::size_t timed = std::size_t(state.range(1)) + 1;
    const bool first = state.range(2) != 0;
    for (const double zoom : kZoomOutSteps) {
        diagram.scroll->setZoom(zoom);
        diagram.paintFrame();
        diagram.settle();
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (first)
            forgetBitmaps(diagram);
        diagram.scroll->setZoom(kZoomOutSteps[timed - 1]);
        diagram.paintFrame();
        diagram.settle();
        state.ResumeTiming();
        diagram.scroll->setZoom(kZoomOutSteps[timed]);
        diagram.paintFrame();
        state.PauseTiming();
        diagram.settle();
        state.ResumeTiming();
    }
    state.counters["zoom_percent"] = kZoomOutSteps[timed] * 100;
}

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The whole diagram walked a screen at a time, row by row, at seven zooms, each frame's bitmaps
// made before the next as they are while the user looks: the most memory resident after any frame
// (counter peak_resident_MB), the most bytes of bitmaps counted then against the budget
// (peak_bitmap_MB, budget_MB) and the bitmaps held at the end; the time is that of the whole walk.
void BM_LargeDiagramZoomWalk(benchmark::State& state)
{
    LargeDiagram diagram(int(state.range(0)));
    const qint64 atStart = residentBytes();
    qint64 peak = atStart;
    qint64 peakBitmaps = 0;
    for (auto _ : state)
        for (const double zoom : {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0}) {
            diagram.scroll->setZoom(zoom);
            QScrollBar* across = diagram.scroll->horizontalScrollBar();
            QScrollBar* down = diagram.scroll->verticalScrollBar();
            for (int y = 0;; y = std::min(y + down->pageStep(), down->maximum())) {
                down->setValue(y);
                for (int x = 0;; x = std::min(x + across->pageStep(), across->maximum())) {
                    across->setValue(x);
                    diagram.paintFrame();
                    diagram.settle();
                    peak = std::max(peak, residentBytes());
                    peakBitmaps = std::max(peakBitmaps, KMCacheBudget::countedBitmapBytes());
                    if (x == across->maximum())
                        break;
                }
                if (y == down->maximum())
                    break;
            }
        }
    state.counters["start_resident_MB"] = double(atStart) / (1 << 20);
    state.counters["peak_resident_MB"] = double(peak) / (1 << 20);
    state.counters["peak_bitmap_MB"] = double(peakBitmaps) / (1 << 20);
    state.counters["budget_MB"] = double(KMCacheBudget::budget()) / (1 << 20);
    state.counters["bitmaps"] = double(KMGraphicCacheManager::sharedGraphicCacheManager().cacheCount());
}

} // namespace

// Rows 100: the large diagram (20: a fifth of it, where a quadratic cost shows less); the undo of each (second argument 1) against its command (0).
BENCHMARK(BM_LargeDiagramNudgeAll)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDiagramDragAll)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDiagramDuplicate)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDiagramPaste)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDiagramUngroup)->ArgsProduct({{20, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
// Rows 100; second argument, the step (0: to 50 %, … 4: to 5 %); third, 1 for a zoom not drawn before.
BENCHMARK(BM_LargeDiagramZoomOutStep)->ArgsProduct({{100}, {0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDiagramZoomWalk)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
