// Typing a new x for 10,000 selected shapes: through the geometry pane (its write-back, one
// change batch and undo step, and the refresh that follows) beside the bare model loop that sets
// the same bounds in one change batch.
#include "ShapesUnderPane.h"

#include "inspectors/PositionInspector.h"
#include "inspectors/UnitTextField.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"

#include "Foundation/UndoManager.h"
#include "KytoInspector/KIInspector.h"

#include <QCoreApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPlacedShapes = 10000;

struct PositionBenchFixture : ShapesUnderPane<PositionInspector> {
    explicit PositionBenchFixture(bool withPane) : ShapesUnderPane(kPlacedShapes, withPane, QStringLiteral("bench.Position")) {}
    // Alternating places, so that every round moves every shape.
    static int x(int round) { return 100 + 50 * (round % 2); }
};

void BM_PositionXThroughThePane(benchmark::State& state)
{
    PositionBenchFixture f(true);
    int round = 0;
    for (auto _ : state) {
        f.pane->xTextField()->setStringValue(QString::number(PositionBenchFixture::x(++round)));
        f.pane->dimensionTextFieldAction(f.pane->xTextField());
        QCoreApplication::processEvents(); // the undo group closes and the pane refreshes
        state.PauseTiming();
        f.document->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
    state.counters["shapes"] = kPlacedShapes;
}
BENCHMARK(BM_PositionXThroughThePane)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_PositionXBareModelLoop(benchmark::State& state)
{
    PositionBenchFixture f(false);
    int round = 0;
    for (auto _ : state) {
        const qreal x = PositionBenchFixture::x(++round);
        const QPointF origin = f.canvas->canvasOrigin();
        f.canvas->accumulateGraphicChanges();
        for (ShapedGraphic* shape : f.shapes) {
            QRectF bounds = shape->bounds();
            bounds.moveLeft(x + origin.x());
            shape->setBounds(bounds);
        }
        f.canvas->flushGraphicChanges();
        QCoreApplication::processEvents(); // the undo group closes, as in the pane's round; no pane listens
        state.PauseTiming();
        f.document->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
    state.counters["shapes"] = kPlacedShapes;
}
BENCHMARK(BM_PositionXBareModelLoop)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
