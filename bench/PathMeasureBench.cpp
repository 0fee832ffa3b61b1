// Measuring a long path, as labels and line hops do on every redraw, beside Qt's own measurement
// of the same path. Each benchmark reports its length's relative error against a fine reference.
#include "geometry/PathMeasurement.h"

#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace PathMeasureBenchDetail {

constexpr int kElements = 10000;
constexpr double kReferenceTolerance = 1e-5; // points

// A wandering path of lines and curves, segments a few tens of points long.
const BezierPath& longPath()
{
    static const BezierPath path = [] {
        std::mt19937 random(2024);
        std::uniform_real_distribution<double> step(-40, 40);
        BezierPath p;
        QPointF at(0, 0);
        p.moveToPoint(at);
        auto next = [&] { return at + QPointF(step(random), step(random)); };
        for (int i = 1; i < kElements; ++i) {
            if (i % 3 == 0) {
                at = next();
                p.lineToPoint(at);
            } else {
                const QPointF c1 = next(), c2 = next();
                at = next();
                p.curveToPoint(at, c1, c2);
            }
        }
        return p;
    }();
    return path;
}

// Curves by the recursive polygon measure at tolerance (points), lines exactly.
double lengthAtTolerance(const BezierPath& p, double tolerance)
{
    double total = 0;
    QPointF current = p.pointAt(0, 0);
    for (int i = 1; i < p.elementCount(); ++i) {
        QPointF pts[3];
        if (p.elementAtIndex(i, pts) == NSCurveToBezierPathElement) {
            const QPointF c[4] = {current, pts[0], pts[1], pts[2]};
            total += arclength(c, tolerance);
            current = pts[2];
        } else {
            total += std::hypot(pts[0].x() - current.x(), pts[0].y() - current.y());
            current = pts[0];
        }
    }
    return total;
}

double referenceLength()
{
    static const double length = lengthAtTolerance(longPath(), kReferenceTolerance);
    return length;
}

void reportError(benchmark::State& state, double length)
{
    state.counters["relative_error"] = std::abs(length - referenceLength()) / referenceLength();
}

} // namespace PathMeasureBenchDetail

static void BM_BezierLength(benchmark::State& state)
{
    using namespace PathMeasureBenchDetail;
    const BezierPath& p = longPath();
    double length = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(length = bezierLength(p));
    reportError(state, length);
}
BENCHMARK(BM_BezierLength)->Unit(benchmark::kMicrosecond);

static void BM_ConvertToNewPosition(benchmark::State& state)
{
    using namespace PathMeasureBenchDetail;
    const BezierPath& p = longPath();
    float position = 0.37f;
    for (auto _ : state)
        benchmark::DoNotOptimize(convertToNewPosition(p, position));
}
BENCHMARK(BM_ConvertToNewPosition)->Unit(benchmark::kMicrosecond);

static void BM_QPainterPathLength(benchmark::State& state)
{
    using namespace PathMeasureBenchDetail;
    const QPainterPath q = longPath().toQPainterPath();
    double length = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(length = q.length());
    reportError(state, length);
}
BENCHMARK(BM_QPainterPathLength)->Unit(benchmark::kMicrosecond);

static void BM_QPainterPathPercentAtLength(benchmark::State& state)
{
    using namespace PathMeasureBenchDetail;
    const QPainterPath q = longPath().toQPainterPath();
    const double at = 0.37 * q.length();
    for (auto _ : state)
        benchmark::DoNotOptimize(q.percentAtLength(at));
}
BENCHMARK(BM_QPainterPathPercentAtLength)->Unit(benchmark::kMicrosecond);

// The same total by the path's own quadrature (Gauss-Legendre per segment), the measure the
// element-and-parameter queries use: the accuracy Qt's measurement aims at.
static void BM_LengthToSegmentTotal(benchmark::State& state)
{
    using namespace PathMeasureBenchDetail;
    const BezierPath& p = longPath();
    double total = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.lengthToSegment(p.elementCount(), 0.0, &total));
    reportError(state, total);
}
BENCHMARK(BM_LengthToSegmentTotal)->Unit(benchmark::kMicrosecond);

// The recursive polygon measure at finer tolerances (points), for equal-accuracy comparison.
static void BM_ArclengthAtTolerance(benchmark::State& state)
{
    using namespace PathMeasureBenchDetail;
    const BezierPath& p = longPath();
    const double tolerance = 1.0 / double(state.range(0));
    double total = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(total = lengthAtTolerance(p, tolerance));
    reportError(state, total);
}
BENCHMARK(BM_ArclengthAtTolerance)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
