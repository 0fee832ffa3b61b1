// What the archiving contexts add to saving and opening a large canvas: the identifiers every
// graphic asks for while it is written (its ID, shape, line ends and layer), and the lookups
// that turn them back into objects while it is read.
#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "shapes/LineEnd.h"
#include "shapes/LoadableShape.h"

#include "AppKit/BezierPath.h"

#include <benchmark/benchmark.h>

namespace ArchivingContextsBenchDetail {

// Fixture for both benchmarks, built outside their timed loops. It holds a reference to each
// graphic, so a position in the list can stand in for an ID when importing.
struct Canvas {
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    Ref<KMModel> model = makeRef<KMModel>();
    QList<Ref<Graphic>> graphics;
    Ref<LoadableShape> custom = makeRef<LoadableShape>();
    Ref<LineEnd> arrow = LineEnd::lineEndWithName(QStringLiteral("FilledArrow"));

    explicit Canvas(qsizetype count)
    {
        document->addModel(model);
        // Must come before the loop, which puts even graphics on layer 0 and odd ones on layer 1.
        model->addLayerAtIndex(1);
        for (qsizetype i = 0; i < count; ++i) {
            graphics.append(Graphic::create<Graphic>());
            model->addGraphicToLayerIndex(graphics.last(), i % 2);
        }
        BezierPath path;
        // A triangle in a unit square centred on the origin: one corner at y -0.5, the other two
        // at y 0.5. It is closed before its property list is taken below.
        path.appendBezierPathWithPoints({{0, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
        path.closePath();
        custom->loadPropertyListRepresentation({{"ShapeName", "Bench.Custom"},
                                                {"StrokePath", path.propertyListRepresentation()},
                                                {"ShouldExport", "YES"}});
    }
};

} // namespace ArchivingContextsBenchDetail

static void BM_ExportIdentifiersPerGraphic(benchmark::State& state)
{
    ArchivingContextsBenchDetail::Canvas canvas(state.range(0));
    for (auto _ : state) {
        // A new context each round, so identifiers handed out in one round are not carried into
        // the next.
        Ref<PropertyListExportContext> context = PropertyListExportContext::createWithModel(canvas.model.get(), true);
        QVariantList written;
        written.reserve(canvas.graphics.size());
        // std::as_const keeps the loop from calling the non-const begin() of QList, which could
        // detach the list.
        for (const Ref<Graphic>& graphic : std::as_const(canvas.graphics)) {
            // Five requests a graphic, 50,000 a round at 10,000 graphics. Shape and arrow are the
            // same objects throughout, so after the first graphic these are repeat requests; the
            // null tail takes the path without a line end.
            written.append(QVariantMap{{"ID", context->identifierForGraphicByID(graphic.get())},
                                       {"Shape", context->identifierForShape(canvas.custom.get())},
                                       {"Head", context->identifierForLineEnd(canvas.arrow.get())},
                                       {"Tail", context->identifierForLineEnd(nullptr)},
                                       {"Layer", context->identifierForLayer(graphic->layer())}});
        }
        QVariantMap dictionary{{"GraphicsList", written}};
        context->finishModelExport(dictionary);
        benchmark::DoNotOptimize(dictionary);
    }
    // Items are graphics, not single identifier requests.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportIdentifiersPerGraphic)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_ImportLookupsPerGraphic(benchmark::State& state)
{
    ArchivingContextsBenchDetail::Canvas canvas(state.range(0));
    Ref<PropertyListExportContext> exporter = PropertyListExportContext::createWithModel(canvas.model.get(), true);
    // The result is dropped: the call is made so that the exporter has met the custom shape before
    // finishModelExport fills the dictionary.
    exporter->identifierForShape(canvas.custom.get());
    QVariantMap dictionary;
    exporter->finishModelExport(dictionary);
    for (auto _ : state) {
        PropertyListImportContext context;
        context.beginModelImport(dictionary, canvas.model.get());
        context.setLayersByIndex(canvas.model->layers(), false);
        for (qsizetype i = 0; i < canvas.graphics.size(); ++i) {
            // IDs run from 1 to the count: graphic 0 gets ID 1, graphic 9,999 gets ID 10,000.
            context.setGraphicForID(canvas.graphics[i].get(), qint64(i + 1));
            benchmark::DoNotOptimize(context.shapeFromIdentifier(QStringLiteral("Bench.Custom")));
            benchmark::DoNotOptimize(context.lineEndFromIdentifier(QStringLiteral("FilledArrow")));
            benchmark::DoNotOptimize(context.lineEndFromIdentifier(QStringLiteral("0")));
            // The same i % 2 that placed the graphic in Canvas.
            benchmark::DoNotOptimize(context.layerFromIdentifier(qint64(i % 2), false));
        }
        // A second pass, so each ID is registered before the first one is looked up.
        for (qsizetype i = 0; i < canvas.graphics.size(); ++i)
            benchmark::DoNotOptimize(context.graphicFromIDIdentifier(qint64(i + 1)));
        context.finishModelImport();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportLookupsPerGraphic)->Arg(10000)->Unit(benchmark::kMillisecond);
