// All intersections of two large curved outlines, and the self-intersections of a winding curve:
// what the boolean operations and line hops wait for on big shapes.
#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierPathIntersections.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace PathIntersectionBench {

// A closed wavy ring of `elements` curve-tos: radius 100 modulated by a wave of `waves` periods,
// each element a cubic through the curve with tangent-derived control points.
BezierPath wavyRing(int elements, int waves, double phase, QPointF centre)
{
    auto at = [&](double a) {
        const double r = 100 + 8 * std::sin(waves * a + phase);
        return centre + QPointF(r * std::cos(a), r * std::sin(a));
    };
    auto tangent = [&](double a) {
        const double h = 1e-5;
        return (at(a + h) - at(a - h)) / (2 * h);
    };
    BezierPath path;
    const double step = 2 * std::numbers::pi / elements;
    path.moveToPoint(at(0));
    for (int i = 0; i < elements; ++i) {
        const double a0 = i * step, a1 = (i + 1) * step;
        path.curveToPoint(at(a1), at(a0) + tangent(a0) * (step / 3), at(a1) - tangent(a1) * (step / 3));
    }
    path.closePath();
    return path;
}

// A rose-like winding curve that crosses itself many times.
BezierPath windingCurve(int elements)
{
    auto at = [](double a) {
        return QPointF(100 * std::cos(7 * a) * std::cos(a) + 30 * std::cos(3 * a),
                       100 * std::cos(7 * a) * std::sin(a) + 30 * std::sin(5 * a));
    };
    auto tangent = [&](double a) {
        const double h = 1e-5;
        return (at(a + h) - at(a - h)) / (2 * h);
    };
    BezierPath path;
    const double step = 2 * std::numbers::pi / elements;
    path.moveToPoint(at(0));
    for (int i = 0; i < elements; ++i) {
        const double a0 = i * step, a1 = (i + 1) * step;
        path.curveToPoint(at(a1), at(a0) + tangent(a0) * (step / 3), at(a1) - tangent(a1) * (step / 3));
    }
    return path;
}

void TwoCurvedOutlines(benchmark::State& state)
{
    const BezierPath a = wavyRing(500, 37, 0.0, {0, 0});
    const BezierPath b = wavyRing(500, 41, 1.0, {12, 5});
    qsizetype found = 0;
    for (auto _ : state) {
        found = allIntersectionsWithPath(a, b).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["intersections"] = double(found);
}
BENCHMARK(TwoCurvedOutlines)->Unit(benchmark::kMillisecond);

void SelfIntersections(benchmark::State& state)
{
    const BezierPath path = windingCurve(500);
    qsizetype found = 0;
    for (auto _ : state) {
        found = allIntersectionsWithPath(path, path).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["intersections"] = double(found);
}
BENCHMARK(SelfIntersections)->Unit(benchmark::kMillisecond);

} // namespace PathIntersectionBench
