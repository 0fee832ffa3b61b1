// A whole Graphviz layout run of a 1,000-shape canvas (a random tree plus a few hundred extra
// lines) through each of the five engines, in one run: the time from the layout command to the
// last moved shape (conversion to DOT, the program, reading and applying its answer), beside
// counters for our share alone ("ours_ms": writing the DOT text, parsing the answer and applying
// it) and for the engine program alone on the same DOT text ("engine_ms"). Goal: ours under 20 %
// of the total.
#include "ThousandNodeGraph.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/ShapedGraphic.h"
#include "layout/GraphvizPlainOutput.h"
#include "layout/LMGraphviz.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
#include "lines/LineGraphic.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace GraphvizLayoutBench {

constexpr int kEngineTimeoutMs = 600000;
const char* const kEngines[] = {"dot", "neato", "twopi", "circo", "fdp"};

struct Canvas {
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    QList<Graphic*> all = ThousandNodeGraph::insertInto(canvas);
};

// The engine program alone on a DOT text: the whole process, input to answer.
double engineMilliseconds(const QString& engine, const QByteArray& dot, QByteArray* answer)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(engine, {QStringLiteral("-Tplain")});
    process.write(dot);
    process.closeWriteChannel();
    process.waitForFinished(kEngineTimeoutMs);
    *answer = process.readAllStandardOutput();
    return double(timer.nsecsElapsed()) / 1e6;
}

void WholeRun(benchmark::State& state)
{
    const QString engine = QLatin1String(kEngines[state.range(0)]);
    double ours = 0;
    double program = 0;
    double whole = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Canvas c;
        c.canvas->layoutInfo()->setLayoutEngine(engine);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const Ref<LayoutManager> run = LayoutManager::layoutManagerForModel(c.canvas);
        run->setDontStoreUndoInfo(true);
        if (!run->layout()) {
            state.SkipWithError("the layout program could not be started");
            return;
        }
        const QDeadlineTimer limit(kEngineTimeoutMs);
        while (run->isRunning() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        whole += double(timer.nsecsElapsed()) / 1e6;
        // A run that hit the layout program's time limit (or failed) has no time to report.
        if (run->isRunning() || !run->lastError().isNull()) {
            state.SkipWithError("the layout run did not complete");
            return;
        }

        state.PauseTiming();
        // Our share, measured apart on a fresh canvas: writing the DOT text, then reading and
        // applying the answer the program gives for it; and the program alone on that text.
        Canvas again;
        again.canvas->layoutInfo()->setLayoutEngine(engine);
        const Ref<LMGraphviz> engineRun = makeRef<LMGraphviz>();
        engineRun->setModel(again.canvas);
        engineRun->setDontStoreUndoInfo(true);
        engineRun->setGraphics(again.all);
        QElapsedTimer share;
        share.start();
        const QByteArray dot = engineRun->convertToGraph();
        ours += double(share.nsecsElapsed()) / 1e6;
        QByteArray answer;
        program += engineMilliseconds(engine, dot, &answer);
        share.restart();
        engineRun->setResultData(answer);
        engineRun->processResults(nullptr);
        ours += double(share.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["whole_ms"] = whole / runs;
    state.counters["ours_ms"] = ours / runs;
    state.counters["engine_ms"] = program / runs;
    state.counters["ours_share_pct"] = 100.0 * ours / (ours + program);
    state.SetLabel(engine.toStdString());
}
BENCHMARK(WholeRun)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace GraphvizLayoutBench
