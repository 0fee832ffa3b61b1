/*
 * Checks the recognition of paths that are really a line, rectangle, circle or ellipse, together
 * with the arc fit and the coordinate tolerances it works with. Helpers build paths with an exact
 * sequence of elements, because recognition depends on how a path is put together and not just on
 * how it looks. A table then pairs near misses with true cases, and expects the kind, points and
 * radii only where the path is recognised.
 */
#include "geometry/SimpleShape.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An oval of a move-to, four quarter curves with control factor k, and a close-path.
BezierPath oval(const QRectF& r, double k = BezierPath::kQuarterCircleFactor)
{
    const QPointF c = r.center();
    const double rx = r.width() / 2, ry = r.height() / 2;
    BezierPath p;
    // Starts at the point with the largest x and goes first towards larger y. Each control point
    // lies k times the radius along the tangent; another k keeps the end points but bulges
    // differently.
    p.moveToPoint({c.x() + rx, c.y()});
    p.curveToPoint({c.x(), c.y() + ry}, {c.x() + rx, c.y() + k * ry}, {c.x() + k * rx, c.y() + ry});
    p.curveToPoint({c.x() - rx, c.y()}, {c.x() - k * rx, c.y() + ry}, {c.x() - rx, c.y() + k * ry});
    p.curveToPoint({c.x(), c.y() - ry}, {c.x() - rx, c.y() - k * ry}, {c.x() - k * rx, c.y() - ry});
    p.curveToPoint({c.x() + rx, c.y()}, {c.x() + k * rx, c.y() - ry}, {c.x() + rx, c.y() - k * ry});
    p.closePath();
    return p;
}

BezierPath rotated(BezierPath p, double degrees, const QPointF& about)
{
    QTransform t;
    // QTransform applies the step added last to a point first: the centre moves to the origin, the
    // turn follows, and then the centre moves back.
    t.translate(about.x(), about.y());
    t.rotate(degrees);
    t.translate(-about.x(), -about.y());
    p.transformUsingAffineTransform(t);
    return p;
}

BezierPath polyline(const QList<QPointF>& points, bool close)
{
    BezierPath p;
    p.appendBezierPathWithPoints(points);
    // Closing adds a close-path element, which is not the same to the recogniser as a line back to
    // the start.
    if (close)
        p.closePath();
    return p;
}

} // namespace

TEST(SimpleShape, QuarterArcFitMatchesTheModel)
{
    // A quarter circle about (10, 20) from radius vector s = (5, 0) to t = (0, 5).
    const double k = BezierPath::kQuarterCircleFactor;
    // The second and third points are the controls, 5k along the tangents from the ends. The
    // centre (10, 20) is not passed in; the fit has to find it.
    const QPointF c[4] = {{15, 20}, {15, 20 + 5 * k}, {10 + 5 * k, 25}, {10, 25}};
    QPointF s, t, centre;
    EXPECT_LT(fitQuarterArc(c, &s, &t, &centre), 1e-20);
    EXPECT_NEAR(centre.x(), 10, 1e-9);
    EXPECT_NEAR(centre.y(), 20, 1e-9);
    EXPECT_NEAR(s.x(), 5, 1e-9);
    EXPECT_NEAR(t.y(), 5, 1e-9);
    // The end radius is the weighted sum -1.321841 P0 + 0.718852 P1 + 1.091808 P2 - 0.488819 P3.
    const QPointF unit[4] = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
    // The fit is linear in its four points, so setting only P0 to (1, 0) reads off the weight of
    // P0. For the start radius the weights run in reverse order, hence -0.488819 there. The result
    // is ignored, as these points form no arc.
    fitQuarterArc(unit, &s, &t, &centre);
    EXPECT_NEAR(t.x(), -1.321841, 1e-6);
    EXPECT_NEAR(s.x(), -0.488819, 1e-6);
}

TEST(SimpleShape, CoordinateTolerancesScale)
{
    const double unit = 1.0 / 65536;
    // One unit is still equal at scale 0.5, so the tolerance does not shrink below that of scale
    // 1. Above it the tolerance grows with the scale, and exactly 100 units at scale 100 still
    // pass.
    EXPECT_TRUE(coordEqual(0, unit, 0.5));
    EXPECT_FALSE(coordEqual(0, 1.5 * unit, 1));
    EXPECT_TRUE(coordEqual(0, 100 * unit, 100));
    EXPECT_FALSE(coordEqual(0, 101 * unit, 100));
    // One value d away from three equal ones deviates by 3/4 d + 3 x 1/4 d = 1.5 d in sum.
    EXPECT_TRUE(coordEqual4(0, 0, 0, 0.99 / 16384 / 1.5, 1));
    EXPECT_FALSE(coordEqual4(0, 0, 0, 1.01 / 16384 / 1.5, 1));
    // At scale 1 the sum may reach 1/16384, which is 4 units, but at scale 100 it is limited to
    // 100 units and not 400. The factors 0.99 and 1.01 test just either side of the limit.
    EXPECT_TRUE(coordEqual4(0, 0, 0, 0.99 * 100 * unit / 1.5, 100));
    EXPECT_FALSE(coordEqual4(0, 0, 0, 1.01 * 100 * unit / 1.5, 100));
}

TEST(SimpleShape, RecognisesLinesRectanglesCirclesAndEllipses)
{
    struct Case {
        const char* name;
        BezierPath path;
        qint32 kind; // 0: not simple
        QPointF p0, p1;
        double radius1, radius2;
    };
    BezierPath strayMove = polyline({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, true);
    strayMove.moveToPoint({500, 500});
    // Draws the same outline as the closed rectangle but ends with a line to the start and has no
    // close-path, so it must not be recognised.
    BezierPath rectangleByLine = polyline({{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}, false);
    // Moving a corner by 0.01 is too much, since the tolerance tested above is only about 0.0015
    // at scale 100. A turned circle remains a circle, but a turned ellipse is refused, as are
    // ovals with a different control factor or no height.
    const Case cases[] = {
        {"line", polyline({{0, 0}, {10, 5}}, false), KMSimpleShape::Line, {0, 0}, {10, 5}, 0, 0},
        {"two lines", polyline({{0, 0}, {10, 5}, {20, 0}}, false), 0, {}, {}, 0, 0},
        {"rectangle", polyline({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, true), KMSimpleShape::Rectangle, {0, 0}, {100, 50}, 0, 0},
        {"rectangle vertical first", polyline({{0, 0}, {0, 50}, {100, 50}, {100, 0}}, true), KMSimpleShape::Rectangle, {0, 0}, {100, 50}, 0, 0},
        {"rectangle with a stray move-to", strayMove, KMSimpleShape::Rectangle, {0, 0}, {100, 50}, 0, 0},
        {"corner moved by 0.01", polyline({{0, 0}, {100.01, 0}, {100, 50}, {0, 50}}, true), 0, {}, {}, 0, 0},
        {"closed by a line-to", rectangleByLine, 0, {}, {}, 0, 0},
        {"circle", oval({0, 0, 100, 100}), KMSimpleShape::Circle, {50, 50}, {}, 50, 0},
        {"ellipse", oval({0, 0, 100, 50}), KMSimpleShape::Ellipse, {50, 25}, {}, 50, 25},
        {"turned circle", rotated(oval({0, 0, 100, 100}), 30, {50, 50}), KMSimpleShape::Circle, {50, 50}, {}, 50, 0},
        {"turned ellipse", rotated(oval({0, 0, 100, 50}), 30, {50, 25}), 0, {}, {}, 0, 0},
        {"oval with factor 0.55", oval({0, 0, 100, 100}, 0.55), 0, {}, {}, 0, 0},
        {"flat oval", oval({0, 0, 100, 0}), 0, {}, {}, 0, 0},
        {"platform oval", BezierPath::bezierPathWithOvalInRect({10, 10, 40, 40}), KMSimpleShape::Circle, {30, 30}, {}, 20, 0},
    };
    for (const Case& c : cases) {
        KMSimpleShape shape;
        shape.radius2 = -1; // a circle leaves it alone
        const bool simple = isSimpleShape(c.path, &shape);
        ASSERT_EQ(simple, c.kind != 0) << c.name;
        if (!simple)
            continue;
        EXPECT_EQ(shape.kind, c.kind) << c.name;
        EXPECT_NEAR(shape.points[0].x(), c.p0.x(), 1e-3) << c.name;
        EXPECT_NEAR(shape.points[0].y(), c.p0.y(), 1e-3) << c.name;
        // Only lines and rectangles have a second point to compare; for a rectangle it is the
        // corner opposite the first, whichever side was drawn first.
        if (c.kind == KMSimpleShape::Line || c.kind == KMSimpleShape::Rectangle) {
            EXPECT_EQ(shape.points[1], c.p1) << c.name;
        }
        if (c.kind != KMSimpleShape::Line) {
            EXPECT_NEAR(shape.radius1, c.radius1, 1e-3) << c.name;
        }
        // A rectangle reports both radii as 0, so its corners count as square.
        if (c.kind == KMSimpleShape::Ellipse || c.kind == KMSimpleShape::Rectangle) {
            EXPECT_NEAR(shape.radius2, c.radius2, 1e-3) << c.name;
        }
        if (c.kind == KMSimpleShape::Circle) {
            EXPECT_EQ(shape.radius2, -1) << c.name;
        }
    }
    KMSimpleShape shape;
    // An empty path and a single point are too short even for a line, and must be refused without
    // reading elements that do not exist.
    EXPECT_FALSE(isSimpleShape(BezierPath(), &shape));
    EXPECT_FALSE(isSimpleShape(polyline({{0, 0}}, false), &shape));
}
