#include "AppKit/BezierPath.h"
#include "geometry/KMPointArray.h"
#include "geometry/RoundedCorners.h"
#include "geometry/SmoothCurves.h"
#include "geometry/StrokeOutline.h"
#include "geometry/Subpaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace PathBuildersTestDetail {

struct Elem {
    NSBezierPathElement type;
    QPointF point; // end point (unused for close-path)
};

void expectElements(const BezierPath& path, const std::vector<Elem>& expected)
{
    ASSERT_EQ(path.elementCount(), int(expected.size()));
    for (int i = 0; i < path.elementCount(); ++i) {
        EXPECT_EQ(path.elementAtIndex(i), expected[i].type) << "element " << i;
        if (expected[i].type != NSClosePathBezierPathElement) {
            const QPointF p = path.elementEndPoint(i);
            EXPECT_NEAR(p.x(), expected[i].point.x(), 1e-4) << "element " << i;
            EXPECT_NEAR(p.y(), expected[i].point.y(), 1e-4) << "element " << i;
        }
    }
}

KMPointArray points(std::initializer_list<QPointF> list)
{
    return KMPointArray(QList<QPointF>(list));
}

// Radii of the arcs of a rounded path: each curve-to's distance from its start to its end seen as
// part of a circle is checked through its bounding points instead, so measure the distance of
// every curve point from the nearest arc centre candidate given.
double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace PathBuildersTestDetail

using namespace PathBuildersTestDetail;

TEST(StrokeOutline, ButtAndSquareCapsOfOneSegment)
{
    const BezierPath butt = strokepathForPoints(points({{0, 0}, {10, 0}}), NSButtLineCapStyle,
                                                NSMiterLineJoinStyle, 2, 10);
    expectElements(butt, {{NSMoveToBezierPathElement, {0, 1}},
                          {NSLineToBezierPathElement, {10, 1}},
                          {NSLineToBezierPathElement, {10, -1}},
                          {NSLineToBezierPathElement, {0, -1}},
                          {NSLineToBezierPathElement, {0, 1}},
                          {NSClosePathBezierPathElement, {}}});
    const BezierPath square = strokepathForPoints(points({{0, 0}, {10, 0}}), NSSquareLineCapStyle,
                                                  NSMiterLineJoinStyle, 2, 10);
    EXPECT_NEAR(square.bounds().left(), -1, 1e-6);
    EXPECT_NEAR(square.bounds().right(), 11, 1e-6);
    const BezierPath round = strokepathForPoints(points({{0, 0}, {10, 0}}), NSRoundLineCapStyle,
                                                 NSMiterLineJoinStyle, 2, 10);
    EXPECT_NEAR(round.bounds().left(), -1, 1e-3);
    EXPECT_NEAR(round.bounds().right(), 11, 1e-3);
    EXPECT_NEAR(round.bounds().height(), 2, 1e-3);
}

TEST(StrokeOutline, JoinsMiterBevelAndInnerSide)
{
    // A right angle: (0,0) -> (10,0) -> (10,10). The outer corner is on the -y/+x side.
    const KMPointArray corner = points({{0, 0}, {10, 0}, {10, 10}});
    const BezierPath miter = strokepathForPoints(corner, NSButtLineCapStyle, NSMiterLineJoinStyle, 2, 10);
    EXPECT_TRUE(miter.containsPoint({10.9, -0.9})) << "the sharp miter corner is inside";
    const BezierPath bevel = strokepathForPoints(corner, NSButtLineCapStyle, NSBevelLineJoinStyle, 2, 10);
    EXPECT_FALSE(bevel.containsPoint({10.9, -0.9})) << "a bevel cuts the corner off";
    EXPECT_TRUE(bevel.containsPoint({10.4, -0.4}));
    // A low miter limit turns the miter into a bevel.
    const BezierPath limited = strokepathForPoints(corner, NSButtLineCapStyle, NSMiterLineJoinStyle, 2, 1);
    EXPECT_FALSE(limited.containsPoint({10.9, -0.9}));
    // Whatever the join, the inner side gets the single intersection point (9, 1).
    for (unsigned join : {NSMiterLineJoinStyle, NSRoundLineJoinStyle, NSBevelLineJoinStyle}) {
        const BezierPath p = strokepathForPoints(corner, NSButtLineCapStyle, join, 2, 10);
        bool found = false;
        for (int i = 0; i < p.elementCount(); ++i)
            found |= distance(p.elementEndPoint(i), {9, 1}) < 1e-6;
        EXPECT_TRUE(found) << "join " << join;
    }
}

TEST(StrokeOutline, RepeatedPointsAndDegenerateInputs)
{
    // Repeated points have no direction: they are skipped instead of dividing by zero.
    const BezierPath p = strokepathForPoints(points({{0, 0}, {0, 0}, {10, 0}, {10, 0}}),
                                             NSButtLineCapStyle, NSMiterLineJoinStyle, 2, 10);
    expectElements(p, {{NSMoveToBezierPathElement, {0, 1}},
                       {NSLineToBezierPathElement, {10, 1}},
                       {NSLineToBezierPathElement, {10, -1}},
                       {NSLineToBezierPathElement, {0, -1}},
                       {NSLineToBezierPathElement, {0, 1}},
                       {NSClosePathBezierPathElement, {}}});
    KMPointArray empty;
    empty.removeAllPoints();
    EXPECT_TRUE(strokepathForPoints(empty, NSRoundLineCapStyle, 0, 2, 10).isEmpty());
    const BezierPath dot = strokepathForPoints(points({{5, 5}}), NSRoundLineCapStyle, 0, 4, 10);
    EXPECT_NEAR(dot.bounds().width(), 4, 1e-4);
    EXPECT_TRUE(strokepathForPoints(points({{5, 5}}), NSButtLineCapStyle, 0, 4, 10).isEmpty());
}

TEST(Subpaths, CountDivideAndContain)
{
    BezierPath p;
    p.moveToPoint({0, 0});
    p.lineToPoint({1, 0});
    p.moveToPoint({5, 5});
    p.moveToPoint({6, 6});
    p.curveToPoint({9, 9}, {7, 6}, {8, 8});
    p.closePath();
    EXPECT_EQ(subpathCount(p), 2u);
    BezierPath lone;
    lone.moveToPoint({1, 1});
    EXPECT_EQ(subpathCount(lone), 0u);

    BezierPath two;
    two.moveToPoint({0, 0});
    two.lineToPoint({1, 0});
    two.closePath();
    two.moveToPoint({5, 5});
    two.lineToPoint({6, 5});
    const QList<BezierPath> pieces = divideMultiplePaths(two);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].elementCount(), 3);
    EXPECT_EQ(pieces[1].elementCount(), 2);

    BezierPath trailing;
    trailing.moveToPoint({0, 0});
    trailing.lineToPoint({1, 0});
    trailing.moveToPoint({3, 3});
    EXPECT_EQ(divideMultiplePaths(trailing).size(), 1);

    const BezierPath square = BezierPath::bezierPathWithRect({0, 0, 100, 100});
    EXPECT_TRUE(containsPath(square, BezierPath()));
    EXPECT_TRUE(containsPath(square, BezierPath::bezierPathWithRect({10, 10, 20, 20})));
    EXPECT_FALSE(containsPath(square, BezierPath::bezierPathWithRect({90, 90, 20, 20})));
}

TEST(RoundedCorners, SquareArcsAndTheRadiusRule)
{
    const BezierPath square = BezierPath::bezierPathWithRect({0, 0, 100, 100});
    struct Case { float radius; double expected; };
    for (const Case& c : {Case{20, 20}, Case{80, 50}}) {
        const BezierPath rounded = replaceCornersWithRadius(square, c.radius, true);
        // Every curve point lies on one of the four corner circles of the expected radius.
        const QPointF centres[4] = {{c.expected, c.expected}, {100 - c.expected, c.expected},
                                    {100 - c.expected, 100 - c.expected}, {c.expected, 100 - c.expected}};
        int curves = 0;
        for (int i = 0; i < rounded.elementCount(); ++i) {
            if (rounded.elementAtIndex(i) != NSCurveToBezierPathElement)
                continue;
            ++curves;
            const QPointF end = rounded.elementEndPoint(i);
            double best = 1e9;
            for (const QPointF& centre : centres)
                best = std::min(best, std::abs(distance(end, centre) - c.expected));
            EXPECT_LT(best, 1e-3) << "radius " << c.radius << " element " << i;
        }
        EXPECT_GE(curves, 4) << "radius " << c.radius;
        EXPECT_NEAR(rounded.bounds().width(), 100, 1e-3);
        // The corner itself is cut off.
        EXPECT_FALSE(rounded.containsPoint({1, 1}));
        EXPECT_TRUE(rounded.containsPoint({50, 50}));
    }
}

TEST(RoundedCorners, SharpCornersAndNothingToRound)
{
    // Corners whose usable tangent is at most an eighth of the line width stay sharp: here half
    // of each inner 0.2-point segment, 0.1 <= 0.125.
    BezierPath tiny;
    tiny.moveToPoint({0, 0});
    tiny.lineToPoint({0.2, 0});
    tiny.lineToPoint({0.2, 0.2});
    tiny.lineToPoint({0.1, 0.2});
    const BezierPath sharp = replaceCornersWithRadius(tiny, 10, false);
    for (int i = 0; i < sharp.elementCount(); ++i)
        EXPECT_NE(sharp.elementAtIndex(i), NSCurveToBezierPathElement);
    // Almost straight runs stay sharp, a 179-degree corner is rounded.
    QPointF after(200, 0.0000001);
    EXPECT_EQ(getRadiusFor(BezierPath(), {0, 0}, {100, 0}, &after, 10, true, true, nullptr), 0);
    const double a = 179.0 * M_PI / 180.0;
    after = QPointF(100 + 100 * std::cos(M_PI - a), 100 * std::sin(M_PI - a));
    EXPECT_GT(getRadiusFor(BezierPath(), {0, 0}, {100, 0}, &after, 10, true, true, nullptr), 0);
    // Radius 0 and a lone move-to return the path itself.
    const BezierPath square = BezierPath::bezierPathWithRect({0, 0, 10, 10});
    EXPECT_EQ(replaceCornersWithRadius(square, 0, true), square);
    BezierPath lone;
    lone.moveToPoint({3, 3});
    EXPECT_EQ(replaceCornersWithRadius(lone, 5, true), lone);
}

TEST(RoundedCorners, OpenPolylineKeepsItsEnds)
{
    BezierPath l;
    l.moveToPoint({0, 0});
    l.lineToPoint({100, 0});
    l.lineToPoint({100, 100});
    const BezierPath rounded = replaceCornersWithRadius(l, 10, false);
    EXPECT_EQ(rounded.elementEndPoint(0), QPointF(0, 0));
    EXPECT_EQ(rounded.elementEndPoint(rounded.elementCount() - 1), QPointF(100, 100));
    EXPECT_FALSE(rounded.containsPoint({99.5, 0.5}) && rounded.isStrokeHitByPoint({100, 0}));
}

// Strokes an even number of pixels wide sit on pixel boundaries, odd ones on pixel centres, so a
// one-pixel line covers exactly one row of pixels.
TEST(NonFuzzyLines, SnapsAxisParallelSegments)
{
    struct Case { QPointF a, b; float scale, width; QPointF expectA, expectB; };
    const Case cases[] = {
        {{10.4, 0}, {10.4, 50}, 1, 2, {10, 0}, {10, 50}},   // vertical moves to x = 10
        {{0, 2.5}, {40, 2.5}, 1, 2, {0, 2}, {40, 2}},       // ties go to even
        {{10.4, 0}, {10.4, 50}, 2, 1, {10.5, 0}, {10.5, 50}},
        {{0.3, 0.3}, {40.7, 20.2}, 1, 1, {0.3, 0.3}, {40.7, 20.2}}, // slanted: untouched
        {{0, 10}, {40, 10}, 1, 1, {0, 10.5}, {40, 10.5}},       // one pixel: the centre of row 10
        {{0, 10.9}, {40, 10.9}, 1, 0.2f, {0, 10.5}, {40, 10.5}}, // thinner than a pixel: still one
        {{0, 10.9}, {40, 10.9}, 1, 3, {0, 10.5}, {40, 10.5}},
        {{5.1, 0}, {5.1, 9}, 2, 0.5f, {5.25, 0}, {5.25, 9}},    // one pixel of half a point
        {{5.1, 0}, {5.1, 9}, 96.0f / 72, 1, {4.875, 0}, {4.875, 9}}, // 1.33 pixels make one
        {{5.1, 0}, {5.1, 9}, 96.0f / 72, 1.5f, {5.25, 0}, {5.25, 9}}, // 2 pixels: a boundary
    };
    for (const Case& c : cases) {
        BezierPath p;
        p.moveToPoint(c.a);
        p.lineToPoint(c.b);
        const BezierPath crisp = pathWithNonFuzzyLines(p, c.scale, c.width);
        EXPECT_NEAR(crisp.elementEndPoint(0).x(), c.expectA.x(), 1e-5);
        EXPECT_NEAR(crisp.elementEndPoint(0).y(), c.expectA.y(), 1e-5);
        EXPECT_NEAR(crisp.elementEndPoint(1).x(), c.expectB.x(), 1e-5);
        EXPECT_NEAR(crisp.elementEndPoint(1).y(), c.expectB.y(), 1e-5);
        EXPECT_NEAR(p.elementEndPoint(0).x(), c.a.x(), 1e-6) << "the receiver is left alone";
    }
    // A closed rectangle at half-pixel positions snaps all around, the closing side too.
    const BezierPath rect = pathWithNonFuzzyLines(BezierPath::bezierPathWithRect({0.4, 0.4, 10.2, 10.2}), 1, 2);
    EXPECT_EQ(rect.bounds(), QRectF(0, 0, 11, 11));
    const BezierPath thin = pathWithNonFuzzyLines(BezierPath::bezierPathWithRect({0.4, 0.4, 10.2, 10.2}), 1, 1);
    EXPECT_EQ(thin.bounds(), QRectF(0.5, 0.5, 10, 10));
}

TEST(SmoothCurves, SplinesThroughPoints)
{
    BezierPath p;
    replacePathWithContinuousCurve(p, points({{0, 0}, {50, 0}, {100, 0}}));
    for (int i = 1; i < p.elementCount(); ++i)
        EXPECT_EQ(p.elementAtIndex(i), NSLineToBezierPathElement) << "collinear points make lines";

    replacePathWithContinuousClosedCurve(p, points({{0, 0}, {100, 0}, {50, 80}}));
    ASSERT_EQ(p.elementCount(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(p.elementAtIndex(i), NSCurveToBezierPathElement);
    EXPECT_EQ(p.elementEndPoint(3), QPointF(0, 0));

    // Open spline: the first control point lies a 0.3333 share of P1 - P0 from P0.
    replacePathWithContinuousCurve(p, points({{0, 0}, {30, 30}, {60, 0}}));
    QPointF c[3];
    ASSERT_EQ(p.elementAtIndex(1, c), NSCurveToBezierPathElement);
    EXPECT_NEAR(c[0].x(), 30 * 0.3333, 1e-4);
    EXPECT_NEAR(c[0].y(), 30 * 0.3333, 1e-4);
    EXPECT_EQ(c[2], QPointF(30, 30));
}

TEST(SmoothCurves, RelativeControlPointsAndBezierLines)
{
    KMPointArray relative;
    BezierPath p;
    // Wrong size: refilled from straight lines, thirds of each segment.
    replaceStraightPathWithBezierLine(p, points({{0, 0}, {30, 0}, {30, 30}}), relative);
    ASSERT_EQ(relative.count(), 4u);
    EXPECT_EQ(relative.pointAtIndex(0), QPointF(10, 0));
    EXPECT_EQ(relative.pointAtIndex(1), QPointF(-10, 0));
    EXPECT_EQ(p.elementAtIndex(1), NSLineToBezierPathElement);

    // The right size: curves with the stored offsets; the path reads back the same offsets.
    relative = points({{5, 5}, {-5, 5}, {1, 2}, {3, 4}});
    replaceStraightPathWithBezierLine(p, points({{0, 0}, {30, 0}, {30, 30}}), relative);
    ASSERT_EQ(p.elementCount(), 3);
    KMPointArray back;
    populateWithRelativeControlPoints(p, back);
    EXPECT_EQ(back, relative);

    // The other fallback is a smooth curve.
    KMPointArray wrong = points({{1, 1}});
    replacePathWithBezierLine(p, points({{0, 0}, {30, 30}, {60, 0}}), wrong);
    EXPECT_EQ(p.elementAtIndex(1), NSCurveToBezierPathElement);
    EXPECT_EQ(wrong.count(), 4u);
}
