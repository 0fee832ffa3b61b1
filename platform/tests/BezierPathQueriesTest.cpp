/*
 * Checks the geometric queries on BezierPath and BezierCurve, mostly against answers worked out by
 * hand on small shapes. A float position is a share of the whole path from 0 to 1, split evenly
 * among the elements after the first whatever their length, while a KABezierPathPosition names one
 * element and a parameter inside it. Queries that turn a position into a point and those that find
 * the position nearest a point are checked against each other as well. The random tests use fixed
 * seeds, so a failure repeats on the next run.
 */
#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// An L: 10 points right along y = 0, then 30 points up along x = 10.
BezierPath ell()
{
    BezierPath p;
    p.appendBezierPathWithPoints({{0, 0}, {10, 0}, {10, 30}});
    return p;
}

// Compares each axis by itself, so the tolerance bounds the x and y errors and not the distance
// between the points.
void expectNear(const QPointF& a, const QPointF& b, double tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x(), b.x(), tolerance) << what;
    EXPECT_NEAR(a.y(), b.y(), tolerance) << what;
}

} // namespace

TEST(BezierPathQueries, PointNormalAndPositionBySegmentShare)
{
    const BezierPath p = ell();
    // With two segments, position 0.25 is 0.25 * 2 = 0.5 of the first line, the point (5, 0),
    // although that is only 5 of the path's 40 points of length. At 0.5 the path is on the corner,
    // and the normal expected there is already that of the second line.
    struct Case {
        float position, offset;
        QPointF point;
        float normal;
    } cases[] = {
        {0.0f, 0, {0, 0}, 90},
        {0.25f, 0, {5, 0}, 90},
        {0.25f, 5, {5, 5}, 90}, // the offset runs along the normal, the tangent turned +90
        {0.5f, 0, {10, 0}, 180},
        {0.75f, 0, {10, 15}, 180},
        {0.75f, 2, {8, 15}, 180},
        {1.0f, 0, {10, 30}, 180},
        {-3.0f, 0, {0, 0}, 90},  // clamped
        {7.0f, 0, {10, 30}, 180},
    };
    for (const Case& c : cases) {
        expectNear(p.getPointForPosition(c.position, c.offset), c.point, 1e-5);
        EXPECT_NEAR(p.getNormalForPosition(c.position), c.normal, 1e-4) << c.position;
    }
    EXPECT_EQ(p.getPointForPosition(KABezierPathPosition{2, 0.5}), QPointF(10, 15));
    // Element 0 is the move-to and gives the start whatever the parameter; an index past the last
    // element gives the end of the path.
    EXPECT_EQ(p.getPointForPosition(KABezierPathPosition{0, 0.5}), QPointF(0, 0));
    EXPECT_EQ(p.getPointForPosition(KABezierPathPosition{9, 0.5}), QPointF(10, 30));
    EXPECT_EQ(BezierPath().getPointForPosition(0.5f, 0), QPointF());

    // The point is dropped onto the nearest line: (5, 3) lands on (5, 0), halfway along segment 1
    // of 2, so 0.5 / 2 = 0.25. Points beyond either end of the path give 0 or 1.
    EXPECT_NEAR(p.getPositionForPoint({5, 3}), 0.25, 1e-6);
    EXPECT_NEAR(p.getPositionForPoint({14, 15}), 0.75, 1e-6);
    EXPECT_NEAR(p.getPositionForPoint({-5, -5}), 0.0, 1e-6);
    EXPECT_NEAR(p.getPositionForPoint({10, 99}), 1.0, 1e-6);
}

TEST(BezierPathQueries, NearestPositionOnACurveIgnoresJumps)
{
    BezierPath p = BezierPath::bezierPathWithOvalInRect({0, 0, 100, 100});
    // Elements: move, four quarter curves, close; the first quarter runs from (100, 50) to (50, 100).
    const float pos = p.getPositionForPoint({50 + 80 * std::cos(M_PI / 4), 50 + 80 * std::sin(M_PI / 4)});
    EXPECT_NEAR(pos, 0.1, 1e-3); // halfway through segment 1 of 5 (by symmetry)

    BezierPath jump;
    jump.moveToPoint({0, 0});
    jump.lineToPoint({10, 0});
    jump.moveToPoint({10, 20});
    jump.lineToPoint({0, 20});
    // (8, 9) is nearer the undrawn jump (x = 10) than either line, yet lands on the first line.
    const float q = jump.getPositionForPoint({8, 9});
    // The second move-to still takes its share of the positions, which makes three segments; (8,
    // 0) is 0.8 of the first, so the result is 0.8 / 3, about 0.267.
    EXPECT_NEAR(q, 0.8 / 3, 1e-5);
}

TEST(BezierPathQueries, StrokeAndSegmentHitsWidenWithPadding)
{
    BezierPath p = ell();
    p.setLineWidth(1); // hit tolerance: at least 2 points from the centre line
    // Segment 0, the move-to, stands for a miss. The point (5, 3) is 3 from the centre line, out
    // of reach of the 2 point tolerance until 1.5 of padding is added.
    struct Case {
        QPointF point;
        float padding;
        int segment;
        float parameter;
    } cases[] = {
        {{5, 1.9}, 0, 1, 0.5f},
        {{5, 3}, 0, 0, 0},
        {{5, 3}, 1.5f, 1, 0.5f},
        {{11, 15}, 0, 2, 0.5f},
        {{10, 30}, 0, 2, 1.0f},
        {{30, 30}, 5, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.segmentHitByPoint(c.point, c.padding), c.segment) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(p.isStrokeHitByPoint(c.point, c.padding), c.segment != 0);
        // The position written here is the parameter inside the hit segment, not a share of the
        // path: (5, 1.9) gives 0.5, not 0.25. Starting from -1 makes a hit that leaves it
        // unwritten fail below.
        float position = -1;
        EXPECT_EQ(p._segmentHitByPoint(c.point, &position, c.padding), c.segment);
        if (c.segment) {
            EXPECT_NEAR(position, c.parameter, 1e-5);
        }
    }
    // Half the width is 10, and (5, 9) is 9 from the first line and 5 from the second.
    p.setLineWidth(20); // a wide stroke is hit anywhere on it
    EXPECT_TRUE(p.isStrokeHitByPoint({5, 9}));
}

TEST(BezierPathQueries, LineCrossingNearestTheLineStart)
{
    const BezierPath circle = BezierPath::bezierPathWithOvalInRect({0, 0, 100, 100});
    // The circle has radius 50 about (50, 50). The line from (-50, 50) to (200, 50) meets it at x
    // = 0 and x = 100, and the crossing nearer the start, (0, 50), has to be the one returned.
    struct Case {
        QPointF start, end;
        bool crosses;
        QPointF at;
    } cases[] = {
        {{50, 50}, {200, 50}, true, {100, 50}},
        {{-50, 50}, {200, 50}, true, {0, 50}},
        {{50, -50}, {50, 49}, true, {50, 0}},
        {{50, 50}, {60, 60}, false, {}},   // ends inside
        {{-50, -50}, {-10, 200}, false, {}}, // passes by
        {{20, 20}, {20, 20}, false, {}},   // no segment at all
    };
    for (const Case& c : cases) {
        // No expected crossing lies at (-1, -1), so a true result with the point left unset is
        // caught.
        QPointF at(-1, -1);
        EXPECT_EQ(circle.intersectionWithLine(&at, c.start, c.end), c.crosses);
        if (c.crosses)
            expectNear(at, c.at, 1e-3);
    }
    // Sides met exactly at the segment's end or at a corner still count; a segment beside a side
    // does not.
    const BezierPath square = BezierPath::bezierPathWithRect({0, 0, 100, 100});
    const Case edges[] = {
        {{50, 50}, {100, 50}, true, {100, 50}},
        {{150, 50}, {100, 50}, true, {100, 50}},
        {{100, -50}, {100, 0}, true, {100, 0}},
        {{-50, -50}, {0, 0}, true, {0, 0}},
        {{101, -50}, {101, 150}, false, {}},
        {{50, 150}, {50, 100.5}, false, {}},
    };
    for (const Case& c : edges) {
        QPointF at(-1, -1);
        EXPECT_EQ(square.intersectionWithLine(&at, c.start, c.end), c.crosses) << c.start.x() << "," << c.start.y();
        if (c.crosses)
            expectNear(at, c.at, 1e-9);
    }
    QPointF at;
    // An open path is crossed on its drawn lines too.
    ASSERT_TRUE(ell().intersectionWithLine(&at, {5, -5}, {5, 5}));
    expectNear(at, {5, 0}, 1e-9);
}

TEST(BezierPathQueries, CubicLineCrossingsToDoublePrecision)
{
    const double inner = (1 - std::sqrt(1.0 / 3)) / 2; // 3t(1 - t) = 0.5
    // The roots are curve parameters in ascending order. In the straight case the control points
    // are evenly spaced, so x = 3t and the line x = 1.2 is met at t = 0.4. The arch has y = 3t(1 -
    // t), which peaks at 0.75, so the line y = 2 misses it.
    struct Case {
        const char* what;
        QPointF curve[4];
        QPointF a, b;
        int count;
        double roots[3];
    } cases[] = {
        // y = 9t(1 - t)(1 - 2t): on the axis at both ends and halfway.
        {"S through the axis", {{0, 0}, {1, 3}, {2, -3}, {3, 0}}, {-1, 0}, {4, 0}, 3, {0, 0.5, 1}},
        {"straight side", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {1.2, -10}, {1.2, 10}, 1, {0.4}},
        {"arch, twice", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {-1, 0.5}, {2, 0.5}, 2, {inner, 1 - inner}},
        {"arch met at its far end", {{0, 1}, {0, 2}, {1, 2}, {1, 0}}, {-1, 0}, {2, 0}, 1, {1}},
        {"above the arch", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {-1, 2}, {2, 2}, 0, {}},
    };
    for (const Case& c : cases) {
        double roots[3] = {-1, -1, -1};
        ASSERT_EQ(BezierCurve::lineCrossings(c.curve, c.a, c.b, roots), c.count) << c.what;
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(roots[i], c.roots[i], 1e-13) << c.what << " root " << i;
    }
}

TEST(BezierPathQueries, LengthToAPlaceAndInTotal)
{
    const BezierPath p = ell();
    double total = 0;
    // The first line is 10 long and the second 30: half of segment 1 is 5, and half of segment 2
    // is 10 + 15 = 25. Segment 0 has nothing before it, and an index past the end gives the whole
    // length.
    EXPECT_NEAR(p.lengthToSegment(1, 0.5, &total), 5, 1e-9);
    EXPECT_NEAR(total, 40, 1e-9);
    EXPECT_NEAR(p.lengthToSegment(2, 0.5, nullptr), 25, 1e-9);
    EXPECT_NEAR(p.lengthToSegment(0, 0.5, nullptr), 0, 1e-9);
    EXPECT_NEAR(p.lengthToSegment(5, 0.0, nullptr), 40, 1e-9);

    const BezierPath circle = BezierPath::bezierPathWithOvalInRect({0, 0, 100, 100});
    // The start of segment 3 comes after two quarter curves, so half the circumference lies behind
    // it. The margin is relative because cubic quarters only approximate a circle.
    EXPECT_NEAR(circle.lengthToSegment(3, 0.0, &total), M_PI * 50, M_PI * 50 * 1e-3);
    EXPECT_NEAR(total, M_PI * 100, M_PI * 100 * 1e-3);
}

TEST(BezierCurve, SplitPiecesRejoinTheOriginal)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-100, 100), parameter(0.05, 0.95);
    for (int trial = 0; trial < 50; ++trial) {
        QPointF c[4];
        for (QPointF& q : c)
            q = QPointF(coordinate(random), coordinate(random));
        const double t = parameter(random);
        QPointF first[4], second[4];
        splitBezierCurveTo(c, t, first, second);
        EXPECT_EQ(first[0], c[0]);
        EXPECT_EQ(second[3], c[3]);
        EXPECT_EQ(first[3], second[0]);
        for (double u : {0.0, 0.3, 0.7, 1.0}) {
            // A parameter u on the first piece is t * u on the original, and on the second it is t
            // + (1 - t) * u. With t = 0.4 and u = 0.7 these are 0.28 and 0.82.
            expectNear(BezierCurve::pointAt(first, u), BezierCurve::pointAt(c, t * u), 1e-9, "first");
            expectNear(BezierCurve::pointAt(second, u), BezierCurve::pointAt(c, t + (1 - t) * u), 1e-9,
                       "second");
        }
    }
}

TEST(BezierPathQueries, NearestPositionIsAsNearAsADenseSearch)
{
    std::mt19937 random(19);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    auto point = [&] { return QPointF(coordinate(random), coordinate(random)); };
    for (int trial = 0; trial < 40; ++trial) {
        BezierPath p;
        p.moveToPoint(point());
        for (int i = 0; i < 3; ++i) {
            if (i == 1)
                p.lineToPoint(point());
            else
                p.curveToPoint(point(), point(), point());
        }
        const QPointF target = point();
        const QPointF found = p.getPointForPosition(p.getPositionForPoint(target), 0);
        const double foundDistance = std::hypot(found.x() - target.x(), found.y() - target.y());
        double best = std::numeric_limits<double>::infinity();
        // Three segments share the samples, about 10000 for each.
        constexpr int kSamples = 30000;
        for (int i = 0; i <= kSamples; ++i) {
            const QPointF q = p.getPointForPosition(float(i) / kSamples, 0);
            best = std::min(best, std::hypot(q.x() - target.x(), q.y() - target.y()));
        }
        // The check is one-sided, since the result may well be nearer than the best sample; only
        // being farther by more than the margin is an error.
        EXPECT_LE(foundDistance, best + 1e-3) << trial;
    }
}
