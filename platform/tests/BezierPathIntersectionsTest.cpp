#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierPathIntersections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

BezierPath polyline(std::initializer_list<QPointF> points, bool closed)
{
    BezierPath path;
    path.appendBezierPathWithPoints(QList<QPointF>(points));
    if (closed)
        path.closePath();
    return path;
}

// Clockwise (y-up) square: up the left side, right along the top, down, back along the bottom.
BezierPath clockwiseSquare(double x, double y, double side)
{
    return polyline({{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}}, true);
}

double gap(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

struct ExpectedHalf {
    int segment;
    double parameter;
    double distance;
    int firstAspect, secondAspect;
};

// Tangencies are only located to about the square root of the tolerance.
void expectHalf(const KABezierPathIntersectionHalf& h, const ExpectedHalf& e, double within = 1e-9)
{
    EXPECT_EQ(h.segment, e.segment);
    EXPECT_NEAR(h.parameter, e.parameter, within);
    EXPECT_NEAR(h.parameterDistance, e.distance, 1e-9);
    EXPECT_EQ(h.firstAspect, e.firstAspect);
    EXPECT_EQ(h.secondAspect, e.secondAspect);
}

} // namespace

TEST(BezierPathIntersections, RecordsWithPlacesDistancesAndAspects)
{
    const BezierPath rising = polyline({{0, 0}, {10, 10}}, false);
    const BezierPath falling = polyline({{0, 10}, {10, 0}}, false);
    const BezierPath figureEight = polyline({{0, 0}, {100, 100}, {100, 0}, {0, 100}}, true);
    const BezierPath left = clockwiseSquare(0, 0, 100), right = clockwiseSquare(50, 0, 100);
    const BezierPath circle = BezierPath::bezierPathWithOvalInRect({-1, -1, 2, 2});
    const BezierPath throughCentre = polyline({{-2, 0}, {2, 0}}, false);
    const BezierPath touchingCircle = BezierPath::bezierPathWithOvalInRect({1, -1, 2, 2});
    struct Case {
        const char* name;
        const BezierPath& receiver;
        const BezierPath& argument;
        QList<std::pair<ExpectedHalf, ExpectedHalf>> expected;
    } cases[] = {
        // The rising line leaves the falling line's right-hand (inside) side; the falling line
        // enters the rising line's.
        {"two lines", rising, falling, {{{1, 0.5, 0, -1, -1}, {1, 0.5, 0, 1, 1}}}},
        {"figure-eight with itself", figureEight, figureEight,
         {{{1, 0.5, 0, 1, 1}, {3, 0.5, 0, -1, -1}}}},
        // The crossings sit on element ends of the circle: each is reported once, at the start of
        // the following element (the one at the closing point wraps to element 1). The oval runs
        // counter-clockwise, so the side its aspects call inside is the outside of the disc.
        {"line through a circle at its element ends", throughCentre, circle,
         {{{1, 0.25, 0, -1, -1}, {3, 0.0, 0, 1, 1}}, {{1, 0.75, 0, 1, 1}, {1, 0.0, 0, -1, -1}}}},
        // Shared top and bottom stretches: the receiver arrives from outside the argument along the
        // top and leaves into it; the argument leaves the receiver along the bottom.
        {"square and the square shifted by half", left, right,
         {{{2, 0.5, 0.5, 1, 1}, {2, 0.0, 0.5, -1, -1}}, {{4, 0.0, 0.5, -1, -1}, {4, 0.5, 0.5, 1, 1}}}},
        {"circles touching", circle, touchingCircle, {{{1, 0.0, 0, 0, 0}, {3, 0.0, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<KABezierPathIntersection> found = allIntersectionsWithPath(c.receiver, c.argument);
        ASSERT_EQ(found.size(), c.expected.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(i);
            expectHalf(found[i].receiver, c.expected[i].first);
            expectHalf(found[i].argument, c.expected[i].second);
            EXPECT_LT(gap(found[i].point, c.receiver.getPointForPosition(found[i].receiver.position())), 1e-9);
        }
    }
}

TEST(BezierPathIntersections, SharedStretchRunningAgainstTheArgumentHasNegativeDistance)
{
    const BezierPath left = clockwiseSquare(0, 0, 100);
    const BezierPath reversed = polyline({{50, 0}, {150, 0}, {150, 100}, {50, 100}}, true);
    const QList<KABezierPathIntersection> found = allIntersectionsWithPath(left, reversed);
    ASSERT_EQ(found.size(), 2);
    for (const KABezierPathIntersection& x : found) {
        EXPECT_NEAR(x.receiver.parameterDistance, 0.5, 1e-9);
        EXPECT_NEAR(x.argument.parameterDistance, -0.5, 1e-9);
        // Both ends of the stretch are the same places on both paths.
        EXPECT_LT(gap(left.getPointForPosition(x.receiver.position()),
                           reversed.getPointForPosition(x.argument.position())), 1e-9);
        EXPECT_LT(gap(left.getPointForPosition(x.receiver.endPosition()),
                           reversed.getPointForPosition(x.argument.endPosition())), 1e-9);
    }
    // Against the reversed square the receiver's sides swap; the argument, judged travelling in
    // the receiver's direction, arrives and leaves as the unreversed square did.
    expectHalf(found[0].receiver, {2, 0.5, 0.5, -1, -1});
    expectHalf(found[0].argument, {3, 1.0, -0.5, -1, -1});
    expectHalf(found[1].receiver, {4, 0.0, 0.5, 1, 1});
    expectHalf(found[1].argument, {1, 0.5, -0.5, 1, 1});
}

TEST(BezierPathIntersections, CurvesMeetAtExactPlaces)
{
    const BezierPath circle = BezierPath::bezierPathWithOvalInRect({-1, -1, 2, 2});
    // Both coordinates of the first arc's midpoint (from the path's 32-bit control points).
    const double mid = circle.getPointForPosition(KABezierPathPosition{1, 0.5}).x();
    {
        SCOPED_TRACE("diagonal through a circle");
        const BezierPath diagonal = polyline({{-2, -2}, {2, 2}}, false);
        const QList<KABezierPathIntersection> found = allIntersectionsWithPath(diagonal, circle);
        ASSERT_EQ(found.size(), 2);
        EXPECT_NEAR(found[0].receiver.parameter, (2 - mid) / 4, 1e-9);
        EXPECT_EQ(found[0].argument.segment, 3);
        EXPECT_NEAR(found[1].receiver.parameter, (2 + mid) / 4, 1e-9);
        EXPECT_EQ(found[1].argument.segment, 1);
        for (const KABezierPathIntersection& x : found)
            EXPECT_NEAR(x.argument.parameter, 0.5, 1e-9);
    }
    {
        SCOPED_TRACE("two overlapping circles");
        const BezierPath shifted = BezierPath::bezierPathWithOvalInRect({0, -1, 2, 2});
        const QList<KABezierPathIntersection> found = allIntersectionsWithPath(circle, shifted);
        ASSERT_EQ(found.size(), 2);
        for (const KABezierPathIntersection& x : found) {
            EXPECT_LT(gap(circle.getPointForPosition(x.receiver.position()),
                               shifted.getPointForPosition(x.argument.position())), 1e-6);
            // The cubic circle is within 3e-4 of the true one.
            EXPECT_NEAR(x.point.x(), 0.5, 1e-3);
            EXPECT_NEAR(std::abs(x.point.y()), std::sqrt(0.75), 1e-3);
            EXPECT_EQ(std::abs(x.receiver.firstAspect), 1);
            EXPECT_EQ(x.receiver.firstAspect, x.receiver.secondAspect);
            EXPECT_EQ(x.argument.firstAspect, -x.receiver.firstAspect);
        }
    }
    {
        SCOPED_TRACE("curves touching inside their elements");
        BezierPath below, above;
        below.moveToPoint({0, 0});
        below.curveToPoint({3, 0}, {1, 1}, {2, 1});
        above.moveToPoint({0, 1.5});
        above.curveToPoint({3, 1.5}, {1, 0.5}, {2, 0.5});
        const QList<KABezierPathIntersection> found = allIntersectionsWithPath(below, above);
        ASSERT_EQ(found.size(), 1);
        expectHalf(found[0].receiver, {1, 0.5, 0, 0, 0}, 1e-6);
        expectHalf(found[0].argument, {1, 0.5, 0, 0, 0}, 1e-6);
    }
    {
        SCOPED_TRACE("a curve looping over itself");
        BezierPath loop;
        loop.moveToPoint({0, 0});
        loop.curveToPoint({10, 0}, {20, 10}, {-10, 10});
        const QList<KABezierPathIntersection> found = allIntersectionsWithPath(loop, loop);
        ASSERT_EQ(found.size(), 1);
        EXPECT_NEAR(found[0].receiver.parameter, 0.1127016653792583, 1e-9);
        EXPECT_NEAR(found[0].argument.parameter, 0.8872983346207417, 1e-9);
    }
}

// Random closed curved outlines against each other: every place lies on both paths and the count
// matches that of fine polylines through the same elements.
TEST(BezierPathIntersections, RandomOutlinesAgreeWithFinePolylines)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    auto randomOutline = [&] {
        BezierPath path;
        path.moveToPoint({coordinate(random), coordinate(random)});
        for (int i = 0; i < 4; ++i)
            path.curveToPoint({coordinate(random), coordinate(random)},
                              {coordinate(random), coordinate(random)},
                              {coordinate(random), coordinate(random)});
        path.closePath();
        return path;
    };
    auto flatten = [](const BezierPath& path) {
        constexpr int kSamples = 400;
        QList<QPointF> points;
        for (int e = 1; e < path.elementCount(); ++e)
            for (int i = e == 1 ? 0 : 1; i <= kSamples; ++i)
                points.append(path.getPointForPosition(KABezierPathPosition{e, double(i) / kSamples}));
        return points;
    };
    auto cross = [](const QPointF& u, const QPointF& v) { return u.x() * v.y() - u.y() * v.x(); };
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        const BezierPath a = randomOutline(), b = randomOutline();
        const QList<KABezierPathIntersection> found = allIntersectionsWithPath(a, b);
        for (const KABezierPathIntersection& x : found)
            EXPECT_LT(gap(a.getPointForPosition(x.receiver.position()),
                               b.getPointForPosition(x.argument.position())), 1e-6);
        const QList<QPointF> pa = flatten(a), pb = flatten(b);
        int reference = 0;
        for (qsizetype i = 0; i + 1 < pa.size(); ++i)
            for (qsizetype j = 0; j + 1 < pb.size(); ++j) {
                const QPointF r = pa[i + 1] - pa[i], s = pb[j + 1] - pb[j], w = pb[j] - pa[i];
                const double d = cross(r, s);
                if (d == 0)
                    continue;
                const double t = cross(w, s) / d, u = cross(w, r) / d;
                reference += t >= 0 && t < 1 && u >= 0 && u < 1;
            }
        EXPECT_EQ(found.size(), reference);
    }
}
