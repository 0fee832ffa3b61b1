// Setting the fill colour of 10,000 selected shapes: through the fill pane (its write-back, one
// change batch and undo step, and the refresh that follows) beside the bare model loop that sets
// each element's colour in one change batch, and the pane's refresh alone.
#include "ShapesUnderPane.h"

#include "inspectors/FillInspector.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/ColorWell.h"
#include "Foundation/UndoManager.h"
#include "KytoInspector/KIInspector.h"

#include <QCoreApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSelectedShapes = 10000;

struct FillBenchFixture : ShapesUnderPane<FillInspector> {
    explicit FillBenchFixture(bool withPane) : ShapesUnderPane(kSelectedShapes, withPane, QStringLiteral("bench.Fill")) {}
    // Alternating colours, so that every round changes every element.
    static Color colour(int round) { return Color::colorWithCalibratedRed(round % 2, 0.5, 1 - round % 2); }
};

void BM_FillColourThroughThePane(benchmark::State& state)
{
    FillBenchFixture f(true);
    int round = 0;
    for (auto _ : state) {
        f.pane->fillColorWell()->setColor(FillBenchFixture::colour(++round));
        f.pane->fillColorWellAction();
        QCoreApplication::processEvents(); // the undo group closes and the pane refreshes
        state.PauseTiming();
        f.document->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
    state.counters["shapes"] = kSelectedShapes;
}
BENCHMARK(BM_FillColourThroughThePane)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_FillColourBareModelLoop(benchmark::State& state)
{
    FillBenchFixture f(false);
    int round = 0;
    for (auto _ : state) {
        const Color colour = FillBenchFixture::colour(++round);
        f.canvas->accumulateGraphicChanges();
        for (ShapedGraphic* shape : f.shapes)
            shape->style()->fillStyle()->setColor(colour);
        f.canvas->flushGraphicChanges();
        QCoreApplication::processEvents(); // the undo group closes, as in the pane's round; no pane listens
        state.PauseTiming();
        f.document->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
    state.counters["shapes"] = kSelectedShapes;
}
BENCHMARK(BM_FillColourBareModelLoop)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_FillPaneRefresh(benchmark::State& state)
{
    FillBenchFixture f(true);
    for (auto _ : state)
        f.pane->update();
    state.counters["shapes"] = kSelectedShapes;
}
BENCHMARK(BM_FillPaneRefresh)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
