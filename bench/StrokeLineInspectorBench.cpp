// The stroke pane on a large selection: its refresh with 10,000 shapes selected (stroke section,
// shape page and palette), with the shapes and lines of a 10,000-graphic diagram selected (the
// line page), and opening the shape palette on such a diagram, both as it is (the documents'
// shapes were found at the last change) and right after a change (one walk of the documents).
#include "BenchDocuments.h"

#include "inspectors/StrokeLineInspector.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "Foundation/UndoManager.h"
#include "KytoInspector/KIInspector.h"

#include <QCoreApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int kGraphics = 10000;
constexpr int kBezierShapes = 8; // a few drawn outlines among them, as diagrams have

struct StrokeBenchFixture {
    // shapesOnly: 10,000 shapes; otherwise a diagram of shapes and the lines joining them.
    explicit StrokeBenchFixture(bool shapesOnly)
    {
        Shape::initialize();
        document = shapesOnly ? makeRef<GraphDocument>() : BenchDocuments::makeConnectedShapesDocument(kGraphics * 2 / 3);
        canvas = document->models().first().get();
        if (shapesOnly)
            BenchDocuments::insertConnectedShapes(canvas, kGraphics);
        const QList<Ref<Graphic>> graphics = canvas->graphics();
        for (int i = 0; i < kBezierShapes && i < graphics.size(); ++i)
            if (auto* shape = dynamic_cast<ShapedGraphic*>(graphics[i].get()))
                shape->contextMakeEditable();
        pane = makeRef<StrokeLineInspector>();
        pane->initWithDictionary({{QStringLiteral("identifier"), QStringLiteral("bench.StrokeLine")}}, QString());
        pane->inspectionView()->setParent(&host);
        KIInspectedObjects objects;
        for (const Ref<Graphic>& graphic : canvas->graphics())
            objects.append(KIInspectedObject{graphic, {}});
        pane->inspectObjects(objects);
        QCoreApplication::processEvents();
        document->undoManager()->removeAllActions();
    }
    ~StrokeBenchFixture() { pane->inspectionView()->setParent(nullptr); }

    Ref<GraphDocument> document;
    KMModel* canvas = nullptr;
    QWidget host;
    Ref<StrokeLineInspector> pane;
};

void BM_StrokePaneRefreshShapes(benchmark::State& state)
{
    StrokeBenchFixture f(true);
    for (auto _ : state)
        f.pane->update();
    state.counters["graphics"] = double(f.canvas->graphicCount());
    state.counters["scans"] = f.pane->documentScanCount();
}
BENCHMARK(BM_StrokePaneRefreshShapes)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_StrokePaneRefreshShapesAndLines(benchmark::State& state)
{
    StrokeBenchFixture f(false);
    for (auto _ : state)
        f.pane->update();
    state.counters["graphics"] = double(f.canvas->graphicCount());
}
BENCHMARK(BM_StrokePaneRefreshShapesAndLines)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ShapePaletteOpen(benchmark::State& state)
{
    StrokeBenchFixture f(false);
    for (auto _ : state)
        f.pane->reloadShapeMatrix();
    state.counters["graphics"] = double(f.canvas->graphicCount());
    state.counters["shapes"] = f.pane->totalShapes();
}
BENCHMARK(BM_ShapePaletteOpen)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ShapePaletteOpenAfterAChange(benchmark::State& state)
{
    StrokeBenchFixture f(false);
    ShapedGraphic* shape = nullptr;
    for (const Ref<Graphic>& graphic : f.canvas->graphics())
        if ((shape = dynamic_cast<ShapedGraphic*>(graphic.get())))
            break;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.canvas->accumulateGraphicChanges();
        shape->style()->strokeStyle()->setLineWidth(float(1 + ++round % 2));
        f.canvas->flushGraphicChanges();
        f.document->undoManager()->removeAllActions();
        state.ResumeTiming();
        f.pane->reloadShapeMatrix();
    }
    state.counters["graphics"] = double(f.canvas->graphicCount());
    state.counters["scans"] = f.pane->documentScanCount();
}
BENCHMARK(BM_ShapePaletteOpenAfterAChange)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
