#include "geometry/PathMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

BezierPath polyline(const QList<QPointF>& points)
{
    BezierPath p;
    p.appendBezierPathWithPoints(points);
    return p;
}

// A path of count random lines and curves (a third of the segments straight).
BezierPath randomPath(std::mt19937& random, int count)
{
    std::uniform_real_distribution<double> coordinate(-200, 200);
    auto point = [&] { return QPointF(coordinate(random), coordinate(random)); };
    BezierPath p;
    p.moveToPoint(point());
    for (int i = 0; i < count; ++i) {
        if (random() % 3 == 0)
            p.lineToPoint(point());
        else
            p.curveToPoint(point(), point(), point());
    }
    return p;
}

} // namespace

TEST(PathMeasurement, EqualityWithinATenthOfAPoint)
{
    const BezierPath a = polyline({{0, 0}, {10, 0}});
    struct Case {
        double dx;
        bool equal;
    } cases[] = {{0.1, true}, {-0.1, true}, {0.11, false}};
    for (const Case& c : cases)
        {
        const BezierPath b = polyline({{c.dx, 0}, {10, 0}});
        EXPECT_EQ(isEqualToBezierPath(a, &b), c.equal) << c.dx;
    }
    EXPECT_FALSE(isEqualToBezierPath(a, nullptr));
    const BezierPath empty;
    EXPECT_TRUE(isEqualToBezierPath(empty, &empty));
    BezierPath closedA = a, closedB = polyline({{0, 0}, {10, 0.05}});
    closedA.closePath();
    closedB.closePath();
    EXPECT_TRUE(isEqualToBezierPath(closedA, &closedB));
    BezierPath curve;
    curve.moveToPoint({0, 0});
    curve.curveToPoint({10, 0}, {3, 5}, {7, 5});
    BezierPath curve2 = curve;
    const QPointF moved[3] = {{3, 5}, {7, 5.2}, {10, 0}};
    curve2.setAssociatedPoints(moved, 1);
    EXPECT_FALSE(isEqualToBezierPath(curve, &curve2)); // a control point differs
    EXPECT_FALSE(isEqualToBezierPath(a, &curve));
}

TEST(PathMeasurement, SegmentEndsAndLengths)
{
    const BezierPath line = polyline({{0, 0}, {10, 0}});
    EXPECT_EQ(segmentLength(line, 1), 10.0f);
    EXPECT_EQ(segmentLength(line, 0), 0.0f);
    EXPECT_EQ(bezierLength(line), 10.0);

    // A jump between subpaths counts; a close-path returns to the path's very first point.
    BezierPath jumps = polyline({{0, 0}, {10, 0}});
    jumps.moveToPoint({10, 20});
    jumps.lineToPoint({0, 20});
    jumps.closePath();
    EXPECT_EQ(segmentEndPoint(jumps, 4), QPointF(0, 0));
    EXPECT_EQ(segmentEndPoint(jumps, 9), QPointF());
    EXPECT_DOUBLE_EQ(bezierLength(jumps), 10 + 20 + 10 + 20);

    BezierPath noMove;
    noMove.lineToPoint({10, 0});
    noMove.lineToPoint({20, 0});
    EXPECT_EQ(bezierLength(noMove), 0.0);
    EXPECT_EQ(bezierLength(BezierPath()), 0.0);
}

TEST(PathMeasurement, ArcLengthMatchesAFinePolyline)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    for (int trial = 0; trial < 40; ++trial) {
        QPointF c[4];
        for (QPointF& q : c)
            q = QPointF(coordinate(random), coordinate(random));
        constexpr int kSteps = 20000;
        double polylineLength = 0;
        QPointF previous = c[0];
        for (int i = 1; i <= kSteps; ++i) {
            const double t = double(i) / kSteps, u = 1 - t;
            const QPointF q = u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
            polylineLength += std::hypot(q.x() - previous.x(), q.y() - previous.y());
            previous = q;
        }
        EXPECT_NEAR(arclength(c, 0.001), polylineLength, polylineLength * 1e-3) << trial;
        // The coarse tolerance paths use errs on the long side, by at most a few points.
        const double coarse = arclength(c, 2.0);
        EXPECT_GE(coarse, polylineLength - 1e-6);
        EXPECT_LE(coarse, polylineLength + 2.0 * 8);
    }
}

TEST(PathMeasurement, PositionAlongOneCubic)
{
    const QPointF straight[4] = {{0, 0}, {100.0 / 3, 0}, {200.0 / 3, 0}, {100, 0}};
    EXPECT_EQ(positionAlongArc(straight, 0.2f), 0.0f);
    EXPECT_EQ(positionAlongArc(straight, 50), 0.5f);
    const float t = positionAlongArc(straight, 75);
    EXPECT_NEAR(100 * t, 75, 0.25);
    EXPECT_NEAR(positionAlongArc(straight, 1000), 1.0f, 0.01f); // beyond the end: towards 1
    QPointF first[4], second[4];
    bezsplit(straight, first, second);
    EXPECT_EQ(first[3], QPointF(50, 0));
    EXPECT_EQ(second[0], first[3]);
}

TEST(PathMeasurement, ConvertsBetweenSegmentAndLengthPositions)
{
    const BezierPath line = polyline({{0, 0}, {10, 0}});
    const BezierPath ell = polyline({{0, 0}, {10, 0}, {10, 30}}); // segments of 10 and 30
    struct Case {
        const BezierPath* path;
        float oldPosition, newPosition;
    } toNew[] = {
        {&line, 0.5f, 0.5f}, {&line, 1.0f, 0.99f}, // clamped so a segment always holds it
        {&ell, 0.5f, 0.25f}, {&ell, 0.0f, 0.0f}, {&ell, 0.75f, 0.625f},
    };
    for (const Case& c : toNew)
        EXPECT_NEAR(convertToNewPosition(*c.path, c.oldPosition), c.newPosition, 1e-6) << c.oldPosition;
    struct Back {
        float newPosition, oldPosition;
    } toOld[] = {{0.25f, 0.5f}, {1.2f, 1.0f}, {-0.5f, 0.0f}, {0.625f, 0.75f}};
    for (const Back& c : toOld)
        EXPECT_NEAR(convertToOldPosition(ell, c.newPosition), c.oldPosition, 1e-6) << c.newPosition;

    // Paths that cannot be measured leave the position as it is.
    BezierPath noMove;
    noMove.lineToPoint({10, 0});
    noMove.lineToPoint({20, 0});
    EXPECT_EQ(convertToNewPosition(noMove, 0.3f), 0.3f);
    EXPECT_EQ(convertToOldPosition(noMove, 0.3f), 0.3f);
    EXPECT_EQ(convertToOldPosition(polyline({{1, 1}}), 0.3f), 0.3f);

    // A stored position that is no number converts to no number, never to an index.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(convertToNewPosition(ell, nan)));
    EXPECT_TRUE(std::isnan(positionAtDistanceAlongPath(ell, 5, nan)));
    EXPECT_EQ(ell.getPointForPosition(nan, 0), QPointF(0, 0));
    EXPECT_EQ(convertToNewPosition(ell, std::numeric_limits<float>::infinity()), convertToNewPosition(ell, 0.99f));
}

TEST(PathMeasurement, ZeroLengthPathsAndTheVeryEndConvertSoundly)
{
    const BezierPath dot = polyline({{5, 5}, {5, 5}, {5, 5}});
    EXPECT_EQ(convertToNewPosition(dot, 0.5f), 0.0f); // no length to share: never a division by 0
    EXPECT_EQ(convertToOldPosition(dot, 0.5f), 0.5f);
    // A zero-length first segment holds no part of the length.
    EXPECT_NEAR(convertToOldPosition(polyline({{0, 0}, {0, 0}, {10, 0}}), 0.5f), 0.75f, 1e-6);

    // Just below 1 is the end of the path, never its start.
    std::mt19937 random(5);
    const float almostOne = std::nextafter(1.0f, 0.0f);
    for (int trial = 0; trial < 20; ++trial) {
        const BezierPath p = randomPath(random, 1 + trial);
        EXPECT_GT(convertToOldPosition(p, almostOne), 0.99f);
    }
    // A target left over after the last segment. The total and the target are summed in the same
    // order, so finite lengths leave no such sliver; lengths that are no number (a point that is
    // none, or infinity less infinity) do: every comparison with the target fails. The end too.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const BezierPath& p : {polyline({{0, 0}, {10, 0}, {nan, 0}}), polyline({{0, 0}, {inf, 0}, {inf, 0}})})
        EXPECT_EQ(convertToOldPosition(p, almostOne), 1.0f);
}

TEST(PathMeasurement, OldToNewToOldReturnsTheStart)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> position(0.0f, 0.99f);
    for (int trial = 0; trial < 30; ++trial) {
        const BezierPath p = randomPath(random, 1 + trial % 7);
        for (int i = 0; i < 20; ++i) {
            const float oldPosition = position(random);
            const float there = convertToNewPosition(p, oldPosition);
            EXPECT_NEAR(convertToOldPosition(p, there), oldPosition, 1e-4) << trial << " " << oldPosition;
        }
    }
}

TEST(PathMeasurement, PointArrayDescribesOneCyclePerSubpath)
{
    struct Case {
        BezierPath path;
        QList<QPointF> points;
    };
    BezierPath closedOnStart = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    closedOnStart.closePath();
    BezierPath closedAway = polyline({{0, 0}, {10, 0}, {10, 10}});
    closedAway.closePath();
    closedAway.moveToPoint({50, 50});
    closedAway.curveToPoint({60, 50}, {52, 55}, {58, 55});
    BezierPath openJump = polyline({{0, 0}, {10, 0}});
    openJump.moveToPoint({20, 0});
    openJump.lineToPoint({30, 0});
    const Case cases[] = {
        {polyline({{0, 0}, {10, 0}}), {{0, 0}, {0, 0}, {10, 0}}},
        {closedOnStart, {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {10, 10}, {0, 0}}},
        {closedAway,
         {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {10, 10}, {0, 0},
          {50, 50}, {52, 55}, {58, 55}}},
        {openJump, {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 0}, {30, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointArray(c.path).points(), c.points);
    EXPECT_EQ(pointArray(BezierPath()).count(), 0u);
}

TEST(PathMeasurement, PositionAtAStraightDistance)
{
    const BezierPath ell = polyline({{0, 0}, {10, 0}, {10, 30}});
    struct Case {
        float distance, from, expected;
    } cases[] = {
        {2.5f, 0.0f, 0.125f},                       // along the first line
        {10.0f, 0.25f, 0.5f + 0.5f * float(std::sqrt(75.0) / 30)}, // round the corner, straight
        {-2.5f, 0.25f, 0.125f},
        {-20.0f, 0.75f, 0.0f},                      // nothing that far back: the start
        {0.0f, 0.3f, 0.3f},
        {-1.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f},
        {500.0f, 0.5f, 1.0f},                       // nothing that far ahead: the end
    };
    for (const Case& c : cases)
        EXPECT_NEAR(positionAtDistanceAlongPath(ell, c.distance, c.from), c.expected, 1e-5)
            << c.distance << " from " << c.from;

    // On a quarter circle the place is where the chord reaches the distance.
    BezierPath arc;
    arc.moveToPoint({100, 0});
    arc.appendBezierPathWithArcWithCenter({0, 0}, 100, 0, 90);
    arc.lineToPoint({-100, 100});
    for (float d : {20.0f, 100.0f, 141.0f}) {
        const float at = positionAtDistanceAlongPath(arc, d, 0.0f);
        const QPointF q = arc.getPointForPosition(at, 0);
        EXPECT_NEAR(std::hypot(q.x() - 100, q.y()), d, d * 0.001) << d;
        EXPECT_LT(at, 2.0f / 3);
    }
    // Past the curve's end the search continues on the next line.
    const float beyond = positionAtDistanceAlongPath(arc, 160.0f, 0.0f);
    const QPointF q = arc.getPointForPosition(beyond, 0);
    EXPECT_GT(beyond, 2.0f / 3);
    EXPECT_NEAR(std::hypot(q.x() - 100, q.y()), 160, 0.01);
}
