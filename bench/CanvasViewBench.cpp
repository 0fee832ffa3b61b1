// The canvas view of a 10,000-shape canvas at 1920 by 1080 on the offscreen platform: one frame
// after scrolling by one screen, each frame of the steps 100 % → 200 % → fit timed alone, and a warm
// redraw of the same screen, and typing into a 10,000-character text of one of its shapes (a key
// event and the repaint of what it changed). Frames are what the view paints for its visible area.
#include "BenchCanvasView.h"
#include "BenchDrag.h"

#include "canvas/GraphTextView.h"
#include "canvas/GraphicView.h"
#include "drawing/KMGraphicCache.h"
#include "drawing/KMImageCaches.h"
#include "drawing/KMShadowCache.h"
#include "window/ZoomScrollView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "text/TextArea.h"

#include "AppKit/Event.h"
#include "AppKit/ScriptedEventSource.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kColumns = 100;
constexpr int kRows = 100;   // 10,000 shapes
constexpr qreal kPitch = 60; // points between shape origins

// cached: drawn through the image caches, as the program draws; else directly.
Ref<GraphDocument> makeBigCanvasDocument(bool cached)
{
    if (cached)
        KMImageCaches::install();
    else
        KMImageCaches::uninstall();
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    const Ref<KMModel> canvas = document->models().first();
    canvas->setCanvasSize(QSizeF(kColumns * kPitch, kRows * kPitch));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->reallySetBounds(QRectF(c * kPitch + 10, r * kPitch + 10, 40, 30));
            canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
        }
    return document;
}

struct BigCanvas : BenchCanvasView::Shown {
    explicit BigCanvas(bool cached = true) : Shown(makeBigCanvasDocument(cached)) {}
};

void BM_CanvasViewScrollOneScreen(benchmark::State& state)
{
    BigCanvas big(state.range(0) != 0);
    QScrollBar* bar = big.scroll->verticalScrollBar();
    big.paintFrame();
    big.settle();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        big.paintFrame();
        // The bitmaps of what came into view the first time round are made between frames.
        state.PauseTiming();
        big.settle();
        state.ResumeTiming();
    }
}

// The steps 100 % → 200 % → fit, one frame each.
enum ZoomStep { ZoomTo100, ZoomTo200, ZoomToFit, kZoomSteps };

void zoomStep(BigCanvas& big, int step)
{
    switch (step) {
    case ZoomTo100:
        big.scroll->setFitInWindow(false);
        big.scroll->setZoom(1.0);
        break;
    case ZoomTo200:
        big.scroll->setZoom(2.0);
        break;
    default:
        big.scroll->setFitInWindow(true);
        break;
    }
}

// One frame of the zoom steps, the step and its frame timed: the others run untimed around it,
// so that each frame starts from the zoom before it, as it does for the user.
void BM_CanvasViewZoomStepFrame(benchmark::State& state)
{
    BigCanvas big(state.range(0) != 0);
    const int timed = int(state.range(1));
    big.paintFrame();
    big.settle();
    // A frame that shows many graphics at a new zoom leaves their bitmaps for after it: the
    // steps are gone through once, each settling, so that every zoom has all of its own, as
    // they have for a user after the first time (the frame that first shows a zoom is
    // BM_CanvasViewFirstFitFrame).
    for (int step = 0; step < kZoomSteps; ++step) {
        zoomStep(big, step);
        big.paintFrame();
        big.settle();
    }
    for (auto _ : state) {
        for (int step = 0; step < kZoomSteps; ++step) {
            if (step != timed)
                state.PauseTiming();
            zoomStep(big, step);
            big.paintFrame();
            if (step == timed)
                state.PauseTiming();
            // What a zoom shows for the first time (100 % keeps the centre the fit showed) is
            // made between the steps, where the user looks.
            big.settle();
            state.ResumeTiming();
        }
    }
}

// The first frame that fits the canvas in the window, with no bitmap made at that zoom yet.
void BM_CanvasViewFirstFitFrame(benchmark::State& state)
{
    BigCanvas big(state.range(0) != 0);
    big.paintFrame();
    big.settle();
    for (auto _ : state) {
        state.PauseTiming();
        for (KMAbstractCacheManager* manager :
             std::initializer_list<KMAbstractCacheManager*>{&KMGraphicCacheManager::sharedGraphicCacheManager(),
                                                            &KMShadowCacheManager::sharedShadowCacheManager()})
            manager->flushModel(big.canvas.get());
        zoomStep(big, ZoomTo100);
        big.paintFrame();
        big.settle();
        state.ResumeTiming();
        zoomStep(big, ZoomToFit);
        big.paintFrame();
    }
}

void BM_CanvasViewWarmRedraw(benchmark::State& state)
{
    BigCanvas big(state.range(0) != 0);
    big.paintFrame();
    big.settle();
    for (auto _ : state)
        big.paintFrame();
}

constexpr int kLongTextLength = 10000; // characters

void BM_CanvasViewTypingIntoLongText(benchmark::State& state)
{
    BigCanvas big(state.range(0) != 0);
    big.paintFrame();
    big.settle();
    // A shape in the middle of the screen, grown to hold its long text.
    const QPointF middle = big.view->visibleRect().center();
    ShapedGraphic* solid = nullptr;
    qreal nearest = 0;
    for (const Ref<Graphic>& graphic : big.canvas->graphics()) {
        const qreal distance = (graphic->bounds().center() - middle).manhattanLength();
        if (auto* shaped = dynamic_cast<ShapedGraphic*>(graphic.get()); shaped && (!solid || distance < nearest)) {
            solid = shaped;
            nearest = distance;
        }
    }
    if (!solid || !solid->textArea()) {
        state.SkipWithError("no shape in the middle of the screen");
        return;
    }
    solid->reallySetBounds(QRectF(solid->bounds().topLeft(), QSizeF(600, 600)));
    QString text;
    for (int i = 0; i < kLongTextLength; ++i)
        text.append(i % 7 == 6 ? QChar(u' ') : QChar(u'a' + i % 26));
    solid->textArea()->setContents(text);
    solid->doubleClick(solid->bounds().center(), big.view);
    auto* editor = dynamic_cast<GraphTextView*>(big.view->editorView());
    if (!editor) {
        state.SkipWithError("no editor opened");
        return;
    }
    bool typeNext = true;
    for (auto _ : state) {
        // Typing and deleting in turn keeps the text's length.
        editor->keyDown(typeNext ? Event::key(EventType::KeyDown, u'x') : Event::key(EventType::KeyDown, EventKeys::Delete));
        typeNext = !typeNext;
        const QRect changed = big.view->convertRectToWidget(solid->drawingBounds().adjusted(-5, -5, 5, 5)).toAlignedRect();
        big.view->render(&big.frame, QPoint(), QRegion(changed));
        benchmark::DoNotOptimize(big.frame.constBits());
    }
    big.view->endEditing();
}

// One shape in the middle of the screen moved by a point and what it changed redrawn.
void BM_CanvasViewMoveOneGraphic(benchmark::State& state)
{
    BigCanvas big(state.range(0) != 0);
    big.paintFrame();
    big.settle();
    const QPointF middle = big.view->visibleRect().center();
    Graphic* moved = nullptr;
    for (const Ref<Graphic>& graphic : big.canvas->graphics())
        if (graphic->bounds().contains(middle) || !moved)
            moved = graphic.get();
    qreal step = 1;
    for (auto _ : state) {
        const QRectF before = moved->drawingBounds();
        moved->moveBy(step, 0);
        step = -step;
        const QRectF changed = before.united(moved->drawingBounds()).adjusted(-5, -5, 5, 5);
        big.view->render(&big.frame, QPoint(), QRegion(big.view->convertRectToWidget(changed).toAlignedRect()));
        benchmark::DoNotOptimize(big.frame.constBits());
    }
}

constexpr int kSelectedRows = 10;     // 1,000 selected shapes, the top rows of the canvas
constexpr int kDragEvents = 20;       // mouse moves per drag
constexpr double kDragInterval = 0.01; // seconds between them

// A selection of 1,000 shapes, each joined by a line to the shape below it outside the
// selection, dragged across the 10,000-shape canvas (model update, line routing, smart guides
// and repaint): the time of one mouse-move event. The goal is 16 ms or less.
void BM_CanvasViewDragSelection(benchmark::State& state)
{
    BigCanvas big;
    // The drags register no undo: a benchmark run would otherwise keep every step.
    big.document->undoManager()->disableUndoRegistration();
    QHash<int, Graphic*> byCell; // row × kColumns + column
    for (const Ref<Graphic>& shape : big.canvas->graphics()) {
        const QPointF at = shape->bounds().topLeft() / kPitch;
        byCell.insert(int(at.y()) * kColumns + int(at.x()), shape.get());
    }
    const auto shapeAt = [&](int row, int column) { return byCell.value(row * kColumns + column); };
    QList<Graphic*> selected;
    for (int r = 0; r < kSelectedRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            auto* top = static_cast<ShapedGraphic*>(shapeAt(r, c));
            auto* below = static_cast<ShapedGraphic*>(shapeAt(r + kSelectedRows, c));
            Ref<LineGraphic> line = Graphic::create<LineGraphic>();
            line->addPoint(top->bounds().center());
            line->addPoint(below->bounds().center());
            line->setTail(top->newConnectionAtPoint(QPointF(), 0));
            line->setHead(below->newConnectionAtPoint(QPointF(), 0));
            big.canvas->addGraphicToFirstVisibleUnlockedLayer(line);
            selected.append(top);
        }
    big.view->selection()->clearAndSelectGraphics(selected);
    BenchDrag::PaintingEventSource events;
    big.view->setEventSource(&events);
    big.paintFrame();
    big.settle();
    Graphic* pressed = shapeAt(5, 10);
    qreal direction = 1;
    for (auto _ : state) {
        BenchDrag::dragSelection(big.view, events, pressed, direction, kDragEvents, kDragInterval);
        QApplication::processEvents();
        direction = -direction;
    }
    big.view->setEventSource(nullptr);
    state.counters["per_event"] = benchmark::Counter(kDragEvents, benchmark::Counter::kIsIterationInvariantRate
                                                                      | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_CanvasViewDragSelection)->Unit(benchmark::kMillisecond);

// Argument 0: drawn directly; 1: through the image caches, as the program draws.
BENCHMARK(BM_CanvasViewTypingIntoLongText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasViewScrollOneScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Second argument: the frame timed, 0 at 100 %, 1 at 200 %, 2 fitting the window.
BENCHMARK(BM_CanvasViewZoomStepFrame)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasViewFirstFitFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasViewWarmRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasViewMoveOneGraphic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
