/*
 * Checks curve intersection on line and cubic segments against answers worked out by hand and
 * against a brute-force count. Hand-made cases go through intersect() and compare the parameters
 * of single crossings and of shared stretches, each kind being expected without the other. Random
 * cubics have no known answers, so their crossings are counted a second time on finely sampled
 * polylines. The last test covers a cubic that crosses itself, through selfIntersection().
 */
#include "KytoAppKit/BezierSegmentIntersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kTolerance = 1e-9;
constexpr double kQuarter = 0.5522847498307937; // cubic control factor of a quarter circle

// Runs from (1, 0) at t = 0 to (0, 1) at t = 1. The expected parameters in the tables depend on
// that direction.
BezierSegment unitQuarterArc()
{
    return BezierSegment::curve({1, 0}, {1, kQuarter}, {kQuarter, 1}, {0, 1});
}

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Crossings of two polylines that sample the segments finely: the reference count.
int polylineCrossings(const BezierSegment& a, const BezierSegment& b, int samples)
{
    auto sample = [samples](const BezierSegment& s) {
        QList<QPointF> points;
        // The bound is inclusive: samples + 1 points make samples pieces, and the last point lies
        // exactly at t = 1.
        for (int i = 0; i <= samples; ++i)
            points.append(s.pointAt(double(i) / samples));
        return points;
    };
    const QList<QPointF> pa = sample(a), pb = sample(b);
    auto cross = [](const QPointF& u, const QPointF& v) { return u.x() * v.y() - u.y() * v.x(); };
    int count = 0;
    for (int i = 0; i < samples; ++i)
        for (int j = 0; j < samples; ++j) {
            // Solves pa[i] + t * r = pb[j] + u * s. Taking the cross product with s removes u and
            // gives t = cross(w, s) / cross(r, s); taking it with r removes t and gives u the same
            // way.
            const QPointF r = pa[i + 1] - pa[i], s = pb[j + 1] - pb[j], w = pb[j] - pa[i];
            const double d = cross(r, s);
            // Parallel pieces have no single crossing point, and dividing by d would give
            // infinities or NaN.
            if (d == 0)
                continue;
            const double t = cross(w, s) / d, u = cross(w, r) / d;
            // The ranges are half open so that a crossing exactly on a joint belongs to the piece
            // that starts there. With t <= 1 it would be counted for both neighbours.
            if (t >= 0 && t < 1 && u >= 0 && u < 1)
                ++count;
        }
    return count;
}

} // namespace

TEST(BezierSegmentIntersection, PointCrossingsAtKnownParameters)
{
    // At t = 0.5 the Bernstein weights are 1/8, 3/8, 3/8, 1/8, so x = (1 + 3 + 3 * kQuarter + 0) /
    // 8, about 0.7071, and y is the same. The line from (0, 0) to (2, 2) gets there at t = mid /
    // 2, about 0.3536, while the one ending at (0.5, 0.5) stops short of the arc.
    const double mid = (4 + 3 * kQuarter) / 8; // the arc's point at t = 0.5, on the diagonal
    struct Case {
        const char* name;
        BezierSegment a, b;
        QList<SegmentCrossing> expected;
    } cases[] = {
        {"two lines", BezierSegment::line({0, 0}, {10, 10}), BezierSegment::line({0, 10}, {10, 0}),
         {{0.5, 0.5}}},
        {"lines meeting at an end", BezierSegment::line({0, 0}, {10, 0}),
         BezierSegment::line({10, 0}, {10, 5}), {{1.0, 0.0}}},
        {"parallel lines", BezierSegment::line({0, 0}, {10, 0}), BezierSegment::line({0, 1}, {10, 1}),
         {}},
        {"diagonal through the arc", BezierSegment::line({0, 0}, {2, 2}), unitQuarterArc(),
         {{mid / 2, 0.5}}},
        {"arc first, then the line", unitQuarterArc(), BezierSegment::line({0, 0}, {2, 2}),
         {{0.5, mid / 2}}},
        {"line tangent at the arc's middle", BezierSegment::line({2 * mid, 0}, {0, 2 * mid}),
         unitQuarterArc(), {{0.5, 0.5}}},
        {"line tangent at the arc's end", BezierSegment::line({-1, 1}, {1, 1}), unitQuarterArc(),
         {{0.5, 1.0}}},
        {"line missing the arc", BezierSegment::line({0, 0}, {0.5, 0.5}), unitQuarterArc(), {}},
        {"arcs touching at an end", unitQuarterArc(),
         BezierSegment::curve({0, 1}, {-kQuarter, 1}, {-1, kQuarter}, {-1, 0}), {{1.0, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SegmentIntersections found = BezierSegmentIntersection::intersect(c.a, c.b, kTolerance);
        EXPECT_TRUE(found.overlaps.isEmpty());
        // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves the
        // whole test, so the later cases are then not run.
        ASSERT_EQ(found.crossings.size(), c.expected.size());
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(found.crossings[i].t1, c.expected[i].t1, 1e-7);
            EXPECT_NEAR(found.crossings[i].t2, c.expected[i].t2, 1e-7);
        }
    }
}

// Mirror images across x = 0.5 meet on the mirror line at equal parameters.
TEST(BezierSegmentIntersection, MirroredArcsMeetOnTheMirrorLine)
{
    const BezierSegment arc = unitQuarterArc();
    BezierSegment mirror = arc;
    // Reflecting the control points reflects the whole curve and keeps its parameters, so at every
    // t the mirror's x is 1 minus the arc's. The arc's x falls steadily from 1 to 0, which leaves
    // one meeting point, at x = 0.5.
    for (QPointF& q : mirror.p)
        q.setX(1 - q.x());
    const SegmentIntersections found = BezierSegmentIntersection::intersect(arc, mirror, kTolerance);
    ASSERT_EQ(found.crossings.size(), 1);
    EXPECT_NEAR(found.crossings[0].t1, found.crossings[0].t2, 1e-9);
    EXPECT_NEAR(arc.pointAt(found.crossings[0].t1).x(), 0.5, 1e-9);
}

TEST(BezierSegmentIntersection, SharedStretches)
{
    const BezierSegment arc = unitQuarterArc();
    struct Case {
        const char* name;
        BezierSegment a, b;
        // t1 rises from start to end, and t2 is given at the same two points, so it falls when the
        // segments run in opposite directions. For the line from x = 8 to x = -2, x = 8 - 10 * t:
        // the stretch from x = 0 to x = 8 has t2 going from 0.8 to 0.
        SegmentOverlap expected;
    } cases[] = {
        {"collinear lines", BezierSegment::line({0, 0}, {10, 0}), BezierSegment::line({5, 0}, {20, 0}),
         {0.5, 1.0, 0.0, 1.0 / 3}},
        {"collinear lines running against each other", BezierSegment::line({0, 0}, {10, 0}),
         BezierSegment::line({8, 0}, {-2, 0}), {0.0, 0.8, 0.8, 0.0}},
        {"a piece of the same cubic", arc, arc.restricted(0.3, 0.9), {0.3, 0.9, 0.0, 1.0}},
        {"the same cubic reversed", arc, arc.restricted(1.0, 0.0), {0.0, 1.0, 1.0, 0.0}},
        {"a straight cubic along a line", BezierSegment::line({0, 0}, {10, 0}),
         BezierSegment::curve({4, 0}, {6, 0}, {7, 0}, {12, 0}), {0.4, 1.0, 0.0, 0.8497337004190517}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SegmentIntersections found = BezierSegmentIntersection::intersect(c.a, c.b, kTolerance);
        EXPECT_TRUE(found.crossings.isEmpty());
        ASSERT_EQ(found.overlaps.size(), 1);
        const SegmentOverlap& o = found.overlaps[0];
        EXPECT_NEAR(o.t1Start, c.expected.t1Start, 1e-7);
        EXPECT_NEAR(o.t1End, c.expected.t1End, 1e-7);
        EXPECT_NEAR(o.t2Start, c.expected.t2Start, 1e-6);
        EXPECT_NEAR(o.t2End, c.expected.t2End, 1e-6);
    }
}

TEST(BezierSegmentIntersection, RandomCubicsAgreeWithFinePolylines)
{
    // The seed is fixed so that a given build draws the same curves on each run and a reported
    // pair number can be found again.
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    auto randomCubic = [&] {
        return BezierSegment::curve({coordinate(random), coordinate(random)},
                                    {coordinate(random), coordinate(random)},
                                    {coordinate(random), coordinate(random)},
                                    {coordinate(random), coordinate(random)});
    };
    int total = 0;
    for (int pair = 0; pair < 150; ++pair) {
        const BezierSegment a = randomCubic(), b = randomCubic();
        const SegmentIntersections found = BezierSegmentIntersection::intersect(a, b, 1e-7);
        // Both parameters of a crossing must lead to the same point. This catches wrong positions,
        // which the count below would not notice.
        for (const SegmentCrossing& x : found.crossings)
            EXPECT_LT(distance(a.pointAt(x.t1), b.pointAt(x.t2)), 1e-6) << "pair " << pair;
        // The reference tests 1500 * 1500 piece pairs for each pair of curves. Two crossings
        // closer together than its pieces can resolve could be missed, so another seed or fewer
        // samples may upset the equality.
        EXPECT_EQ(found.crossings.size(), polylineCrossings(a, b, 1500)) << "pair " << pair;
        total += int(found.crossings.size());
    }
    EXPECT_GT(total, 100); // the sample really exercises crossings
}

TEST(BezierSegmentIntersection, CubicLoopCrossesItself)
{
    // Here y = 30 * t * (1 - t), so equal heights need s + t = 1. With x = 60t - 150t^2 + 100t^3,
    // symmetry then puts the double point at x = 5, where 10t^2 - 10t + 1 = 0 gives both
    // parameters. The smaller one is expected in s.
    const BezierSegment loop = BezierSegment::curve({0, 0}, {20, 10}, {-10, 10}, {10, 0});
    double s = 0, t = 0;
    ASSERT_TRUE(BezierSegmentIntersection::selfIntersection(loop, &s, &t));
    EXPECT_NEAR(s, 0.1127016653792583, 1e-12); // (1 -+ sqrt(0.6)) / 2
    EXPECT_NEAR(t, 0.8872983346207417, 1e-12);
    EXPECT_LT(distance(loop.pointAt(s), loop.pointAt(t)), 1e-9);
    EXPECT_FALSE(BezierSegmentIntersection::selfIntersection(unitQuarterArc(), &s, &t));
}
