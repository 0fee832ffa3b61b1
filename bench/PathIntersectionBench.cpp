// All intersections of two large curved outlines, and the self-intersections of a winding curve:
// what the boolean operations and line hops wait for on big shapes.
#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierPathIntersections.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace PathIntersectionBench {

// A path of `elements` cubics through the parametric curve at(a), a in [0, 2 pi], each with
// control points along the curve's tangents (central differences).
template <typename Curve>
BezierPath curvedPath(Curve at, int elements, bool closed)
{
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
    if (closed)
        path.closePath();
    return path;
}

// A closed wavy ring: radius 100 modulated by a wave of `waves` periods.
BezierPath wavyRing(int elements, int waves, double phase, QPointF centre)
{
    return curvedPath(
        [=](double a) {
            const double r = 100 + 8 * std::sin(waves * a + phase);
            return centre + QPointF(r * std::cos(a), r * std::sin(a));
        },
        elements, true);
}

// A rose-like open curve that crosses itself many times.
BezierPath windingCurve(int elements)
{
    return curvedPath(
        [](double a) {
            return QPointF(100 * std::cos(7 * a) * std::cos(a) + 30 * std::cos(3 * a),
                           100 * std::cos(7 * a) * std::sin(a) + 30 * std::sin(5 * a));
        },
        elements, false);
}

// Times allIntersectionsWithPath and reports how many intersections it found.
void measure(benchmark::State& state, const BezierPath& receiver, const BezierPath& other)
{
    qsizetype found = 0;
    for (auto _ : state) {
        found = allIntersectionsWithPath(receiver, other).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["intersections"] = double(found);
}

void TwoCurvedOutlines(benchmark::State& state)
{
    measure(state, wavyRing(500, 37, 0.0, {0, 0}), wavyRing(500, 41, 1.0, {12, 5}));
}
BENCHMARK(TwoCurvedOutlines)->Unit(benchmark::kMillisecond);

void SelfIntersections(benchmark::State& state)
{
    const BezierPath path = windingCurve(500);
    measure(state, path, path); // the same object: its self-intersections
}
BENCHMARK(SelfIntersections)->Unit(benchmark::kMillisecond);

} // namespace PathIntersectionBench
