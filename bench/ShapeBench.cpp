// What a large document pays for its shapes and line ends: reading the library's
// shape-definition file, making a placed shape for every graphic, and placing the line ends of
// every line as it is rebuilt.
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"
#include "shapes/ShapeHost.h"

#include "MorvaneShapes.h"

#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"

#include <QTransform>

#include <benchmark/benchmark.h>

namespace ShapeBenchDetail {

class Host : public ShapeHost {
public:
    QTransform transform() const override { return QTransform(60, 0, 0, 40, 300, 200); }
    float cornerRadius() const override { return radius; }
    int strokeLineWidth() const override { return 1; }
    QRectF bounds() const override { return {270, 180, 60, 40}; }
    float rotation() const override { return 0; }
    float radius = 0;
};

QString libraryFile()
{
    return Bundle::bundleWithIdentifier(MorvaneShapesBundleIdentifier)
        ->pathForResource(QStringLiteral("Morvane"), QStringLiteral("morvaneshapes"));
}

} // namespace ShapeBenchDetail

// Reading every entry of the library's file into shapes and line ends (without registering).
static void BM_ReadShapeDefinitionFile(benchmark::State& state)
{
    const QString path = ShapeBenchDetail::libraryFile();
    for (auto _ : state) {
        const QVariantMap root = PropertyList::readFile(path).toMap();
        int count = 0;
        for (const QVariant& entry : root.value(QStringLiteral("shapes")).toList()) {
            Ref<LoadableShape> shape = makeRef<LoadableShape>();
            shape->loadPropertyListRepresentation(entry.toMap());
            ++count;
        }
        for (const QVariant& entry : root.value(QStringLiteral("arrowheads")).toList()) {
            Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
            end->loadPropertyListRepresentation(entry.toMap());
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ReadShapeDefinitionFile)->Unit(benchmark::kMillisecond);

// A shape for a graphic by name, placed with and without rounded corners.
static void BM_ShapeByNameAndPlace(benchmark::State& state)
{
    ShapeBenchDetail::Host host;
    host.radius = float(state.range(0));
    const QStringList names = Shape::allShapeNames();
    qsizetype i = 0;
    for (auto _ : state) {
        const Ref<Shape> shape = Shape::shapeWithShapeName(names[i++ % names.size()]);
        shape->setGraphic(&host);
        shape->resetPath();
        benchmark::DoNotOptimize(shape->path());
        shape->setGraphic(nullptr);
    }
}
BENCHMARK(BM_ShapeByNameAndPlace)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

// A line end moved to a new place and its path rebuilt, as on every step of a drag.
static void BM_PlaceLineEnd(benchmark::State& state)
{
    const Ref<LineEnd> end = LineEnd::lineEndWithName(QStringLiteral("CrowBall"));
    end->setLineWidthAndGapWidth(2, 0);
    qreal x = 0;
    for (auto _ : state) {
        x += 1;
        end->setOrigin({x, 10});
        end->setSlope({-1, 0.5});
        benchmark::DoNotOptimize(end->computeDrawingBoundsWithoutShadow());
    }
}
BENCHMARK(BM_PlaceLineEnd)->Unit(benchmark::kMicrosecond);
