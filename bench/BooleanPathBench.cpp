// Union, intersection and difference of curved outlines beside QPainterPath's united(),
// intersected() and subtracted() on the same operands, with each result's area error against the
// exact area: what the unite, intersect and subtract commands wait for.
#include "AppKit/BezierPath.h"
#include "geometry/BooleanPathOperations.h"

#include <QPainterPath>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

namespace BooleanPathBench {

constexpr double kRadius = 100.0;
constexpr double kCentreDistance = 120.0; // the two large circles
constexpr int kChainCircles = 100;
constexpr double kChainRadius = 50.0;
constexpr double kChainStep = 60.0; // only neighbours in the chain overlap

// A circle of `elements` cubic arcs (each arc's control points at 4/3 tan(a/4) of the radius).
BezierPath circle(QPointF centre, double radius, int elements)
{
    const double step = 2 * std::numbers::pi / elements;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto at = [&](double a) { return centre + radius * QPointF(std::cos(a), std::sin(a)); };
    auto tangent = [&](double a) { return radius * QPointF(-std::sin(a), std::cos(a)); };
    BezierPath path;
    path.moveToPoint(at(0));
    for (int i = 0; i < elements; ++i) {
        const double a0 = i * step, a1 = (i + 1) * step;
        path.curveToPoint(at(a1), at(a0) + tangent(a0) * k, at(a1) - tangent(a1) * k);
    }
    path.closePath();
    return path;
}

double lens(double r, double d)
{
    return 2 * r * r * std::acos(d / (2 * r)) - d / 2 * std::sqrt(4 * r * r - d * d);
}

// Exact area of a path whose outlines do not cross.
double area(const BezierPath& path)
{
    return std::abs(path.signedArea());
}

// Area of a QPainterPath result (polygons without holes in these cases).
double area(const QPainterPath& path)
{
    double total = 0.0;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        double twice = 0.0;
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF& a = polygon[i];
            const QPointF& b = polygon[(i + 1) % polygon.size()];
            twice += a.x() * b.y() - b.x() * a.y();
        }
        total += std::abs(twice) / 2;
    }
    return total;
}

enum Operation { Union, Intersection, Difference };

double exactTwoCircleArea(Operation op)
{
    const double disc = std::numbers::pi * kRadius * kRadius, common = lens(kRadius, kCentreDistance);
    return op == Union ? 2 * disc - common : op == Intersection ? common : disc - common;
}

void TwoCircles(benchmark::State& state)
{
    const Operation op = Operation(state.range(0));
    const BezierPath a = circle({0, 0}, kRadius, 200), b = circle({kCentreDistance, 0}, kRadius, 200);
    std::optional<BezierPath> result;
    for (auto _ : state) {
        result = op == Union ? unionPath(a, b) : op == Intersection ? intersectionPath(a, b) : subtractPath(a, b);
        benchmark::DoNotOptimize(result);
    }
    state.counters["relativeAreaError"] =
        std::abs((result ? area(*result) : 0.0) - exactTwoCircleArea(op)) / exactTwoCircleArea(op);
}
BENCHMARK(TwoCircles)->DenseRange(Union, Difference)->Unit(benchmark::kMillisecond);

void TwoCirclesQPainterPath(benchmark::State& state)
{
    const Operation op = Operation(state.range(0));
    const QPainterPath a = circle({0, 0}, kRadius, 200).toQPainterPath();
    const QPainterPath b = circle({kCentreDistance, 0}, kRadius, 200).toQPainterPath();
    QPainterPath result;
    for (auto _ : state) {
        result = op == Union ? a.united(b) : op == Intersection ? a.intersected(b) : a.subtracted(b);
        benchmark::DoNotOptimize(result);
    }
    state.counters["relativeAreaError"] = std::abs(area(result) - exactTwoCircleArea(op)) / exactTwoCircleArea(op);
}
BENCHMARK(TwoCirclesQPainterPath)->DenseRange(Union, Difference)->Unit(benchmark::kMillisecond);

double exactChainArea()
{
    return kChainCircles * std::numbers::pi * kChainRadius * kChainRadius
         - (kChainCircles - 1) * lens(kChainRadius, kChainStep);
}

void CircleChainUnion(benchmark::State& state)
{
    QList<BezierPath> circles;
    for (int i = 0; i < kChainCircles; ++i)
        circles.append(BezierPath::bezierPathWithOvalInRect(
            {i * kChainStep - kChainRadius, -kChainRadius, 2 * kChainRadius, 2 * kChainRadius}));
    std::optional<BezierPath> united;
    for (auto _ : state) {
        united = circles.front();
        for (int i = 1; i < kChainCircles && united; ++i)
            united = unionPath(*united, circles[i]);
        benchmark::DoNotOptimize(united);
    }
    state.counters["relativeAreaError"] = std::abs((united ? area(*united) : 0.0) - exactChainArea()) / exactChainArea();
}
BENCHMARK(CircleChainUnion)->Unit(benchmark::kMillisecond);

void CircleChainUnionQPainterPath(benchmark::State& state)
{
    QList<QPainterPath> circles;
    for (int i = 0; i < kChainCircles; ++i) {
        QPainterPath p;
        p.addEllipse(QRectF(i * kChainStep - kChainRadius, -kChainRadius, 2 * kChainRadius, 2 * kChainRadius));
        circles.append(p);
    }
    QPainterPath united;
    for (auto _ : state) {
        united = circles.front();
        for (int i = 1; i < kChainCircles; ++i)
            united = united.united(circles[i]);
        benchmark::DoNotOptimize(united);
    }
    state.counters["relativeAreaError"] = std::abs(area(united) - exactChainArea()) / exactChainArea();
}
BENCHMARK(CircleChainUnionQPainterPath)->Unit(benchmark::kMillisecond);

} // namespace BooleanPathBench

namespace BooleanPathLargeBench {

// A star of `points` vertices alternating between two radii.
BezierPath star(int points)
{
    BezierPath path;
    for (int k = 0; k < points; ++k) {
        const double a = 2 * std::numbers::pi * k / points, r = k % 2 ? 50.0 : 100.0;
        const QPointF p(r * std::cos(a), r * std::sin(a));
        k == 0 ? path.moveToPoint(p) : path.lineToPoint(p);
    }
    path.closePath();
    return path;
}

// A closed zigzag of `segments` lines: out along one zigzag and back along its mirror image, so
// that every step crosses the way back once (segments / 2 loops).
BezierPath zigzag(int segments)
{
    const int steps = segments / 2;
    BezierPath path;
    for (int i = 0; i <= steps; ++i) {
        const QPointF p(i, i % 2 ? 10.0 : 0.0);
        i == 0 ? path.moveToPoint(p) : path.lineToPoint(p);
    }
    for (int i = steps - 1; i >= 1; --i)
        path.lineToPoint(QPointF(i, i % 2 ? 0.0 : 10.0));
    path.closePath();
    return path;
}

// A closed curve of `cubics` smooth arcs round a circle whose radius waves (20 waves, phase by
// seed) and wanders at random by a third of an arc's length.
BezierPath noisyRing(int cubics, QPointF centre, unsigned seed)
{
    std::mt19937 random(seed);
    const double step = 2 * std::numbers::pi / cubics;
    std::uniform_real_distribution<double> noise(-step * 100 / 3, step * 100 / 3);
    std::vector<double> radii(size_t(cubics), 0.0);
    for (int k = 0; k < cubics; ++k)
        radii[size_t(k)] = 100.0 + 5.0 * std::sin(20 * k * step + seed) + noise(random);
    auto at = [&](int k) {
        const double a = k * step;
        return centre + radii[size_t(k % cubics)] * QPointF(std::cos(a), std::sin(a));
    };
    // Catmull-Rom tangents keep the joints smooth.
    auto tangent = [&](int k) { return (at(k + 1) - at(k + cubics - 1)) / 6.0; };
    BezierPath path;
    path.moveToPoint(at(0));
    for (int k = 0; k < cubics; ++k)
        path.curveToPoint(at(k + 1), at(k) + tangent(k), at(k + 1) - tangent(k + 1));
    path.closePath();
    return path;
}

enum Figure { CircleAndStar, ZigzagAndSquare, TwoNoisyRings };

std::pair<BezierPath, BezierPath> operands(Figure figure, int n)
{
    switch (figure) {
    case CircleAndStar:
        return {BezierPath::bezierPathWithOvalInRect({-45, -75, 150, 150}), star(n)};
    case ZigzagAndSquare:
        // The square's edge passes between the zigzag's own crossings (at height 5).
        return {zigzag(n), BezierPath::bezierPathWithRect({n / 8.0, -5, n / 4.0, 12})};
    case TwoNoisyRings:
        return {noisyRing(n, {0, 0}, 1), noisyRing(n, {3, 0}, 2)};
    }
    return {};
}

void LargeUnion(benchmark::State& state)
{
    const auto [a, b] = operands(Figure(state.range(0)), int(state.range(1)));
    std::optional<BezierPath> result;
    for (auto _ : state) {
        result = unionPath(a, b);
        benchmark::DoNotOptimize(result);
    }
    state.counters["area"] = result ? std::abs(result->signedArea()) : 0.0;
}
BENCHMARK(LargeUnion)
    ->ArgsProduct({{CircleAndStar, ZigzagAndSquare, TwoNoisyRings}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond);

void LargeUnionQPainterPath(benchmark::State& state)
{
    const auto [a, b] = operands(Figure(state.range(0)), int(state.range(1)));
    const QPainterPath qa = a.toQPainterPath(), qb = b.toQPainterPath();
    QPainterPath result;
    for (auto _ : state) {
        result = qa.united(qb);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(LargeUnionQPainterPath)
    ->ArgsProduct({{CircleAndStar, ZigzagAndSquare, TwoNoisyRings}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond);

} // namespace BooleanPathLargeBench
