// The bookkeeping of a canvas's graphics list at 1,000, 10,000 and 100,000 graphics: inserting
// one graphic at a time, moving graphics, deleting them one by one, and one batched change of
// every graphic (a refresh). The "per_graphic" counter is the time per graphic; it should stay
// about the same across the sizes.
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/UndoManager.h"

#include <benchmark/benchmark.h>

#include <random>

namespace CanvasBench {

// Fixed, and the generators below are seeded with it anew in each iteration, so every pass replays
// the same sequence and runs stay comparable.
constexpr unsigned kSeed = 20261212;

struct Canvas {
    Canvas()
    {
        document = makeRef<GraphDocument>();
        canvas = makeRef<KMModel>();
        document->addModel(canvas);
        // fill and the insert benchmark address layers 0, 1 and 2 by index, so the canvas must
        // have three layers once these two are added.
        canvas->addLayerAtIndex(1);
        canvas->addLayerAtIndex(2);
    }
    // n graphics spread over the three layers.
    void fill(qsizetype n)
    {
        // Filling is setup and leaves no undo actions behind. The enabling call after the loop
        // must balance this one, since the edits measured later run with registration on.
        document->undoManager()->disableUndoRegistration();
        for (qsizetype i = 0; i < n; ++i) {
            Ref<Graphic> g = Graphic::create<Graphic>();
            // A grid of 1,000 columns, 12 points apart, so the 10-point squares never touch: i =
            // 1234 lands in column 234 of row 1, at (2808, 12).
            g->reallySetBounds(QRectF(qreal(i % 1000) * 12, qreal(i / 1000) * 12, 10, 10));
            canvas->addGraphicToLayerIndex(g, i % 3);
        }
        document->undoManager()->enableUndoRegistration();
    }
    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
};

void perGraphic(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The rate divides the graphics handled by the elapsed time and the inversion turns that into
    // seconds per graphic: 5 iterations of 1,000 graphics in 0.01 s give 500,000 per second, hence
    // 2 µs.
    state.counters["per_graphic"] = benchmark::Counter(double(state.iterations() * state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CanvasInsertOneAtATime(benchmark::State& state)
{
    const qsizetype n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        Canvas c;
        std::mt19937 random(kSeed);
        // Making the graphics is not the canvas's bookkeeping; only inserting them is timed.
        QList<Ref<Graphic>> fresh;
        fresh.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            fresh.append(Graphic::create<Graphic>());
        state.ResumeTiming();
        for (qsizetype i = 0; i < n; ++i) {
            KMLayer* layer = c.canvas->layers()[i % 3].get();
            // The position counts through the whole canvas, so the layer's start is added. The
            // range includes graphicCount() itself, which allows appending and stays valid for an
            // empty layer: a layer starting at 4 with 3 graphics yields 4 to 7.
            const qsizetype at = layer->graphicIndex()
                + std::uniform_int_distribution<qsizetype>(0, layer->graphicCount())(random);
            c.canvas->insertGraphic(fresh[i], at, layer);
        }
        state.PauseTiming();
        c.document->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
    perGraphic(state);
}

// Times edit(canvas, random) on a freshly filled canvas of state.range(0) graphics.
template <typename Edit>
void onFilledCanvas(benchmark::State& state, Edit edit)
{
    const qsizetype n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        Canvas c;
        c.fill(n);
        std::mt19937 random(kSeed);
        state.ResumeTiming();
        edit(*c.canvas, random);
        state.PauseTiming();
        c.document->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
    perGraphic(state);
}

void BM_CanvasMove(benchmark::State& state)
{
    onFilledCanvas(state, [n = state.range(0)](KMModel& canvas, std::mt19937& random) {
        // Moving keeps the count at n, so one distribution serves the whole run.
        std::uniform_int_distribution<qsizetype> index(0, n - 1);
        for (qsizetype i = 0; i < n; ++i)
            canvas.moveGraphicToIndex(canvas.graphicAtIndex(index(random)), index(random));
    });
}

void BM_CanvasDeleteOneAtATime(benchmark::State& state)
{
    onFilledCanvas(state, [n = state.range(0)](KMModel& canvas, std::mt19937& random) {
        // left follows the shrinking count, keeping the index in 0 to left - 1; the loop ends
        // before that range would become empty.
        for (qsizetype left = n; left > 0; --left)
            canvas.removeGraphic(canvas.graphicAtIndex(std::uniform_int_distribution<qsizetype>(0, left - 1)(random)));
    });
}

void BM_CanvasBatchedChangeOfEveryGraphic(benchmark::State& state)
{
    const qsizetype n = state.range(0);
    // One canvas serves all iterations, because a pass neither adds nor removes graphics.
    Canvas c;
    c.fill(n);
    const QList<Ref<Graphic>> graphics = c.canvas->graphics();
    for (auto _ : state) {
        c.canvas->accumulateGraphicChanges();
        for (const Ref<Graphic>& g : graphics) {
            g->willChange();
            g->didChange(GraphicChangedAll);
        }
        // Flushing inside the loop counts the handling of the gathered changes in the measured
        // time and closes the batch before the next iteration opens another.
        c.canvas->flushGraphicChanges();
    }
    perGraphic(state);
}

// The multiplier of 10 gives exactly 1,000, 10,000 and 100,000; the library's default of 8 would
// put other sizes in between.
BENCHMARK(BM_CanvasInsertOneAtATime)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasMove)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasDeleteOneAtATime)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasBatchedChangeOfEveryGraphic)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

} // namespace CanvasBench
