#include "geometry/BooleanPathOperations.h"

#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierPathIntersections.h"
#include "KytoBase/KBAssert.h"
#include "LogCapture.h"
#include "PathWindingReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

namespace BooleanPathOperationsTestSupport {

// The area a path encloses under the non-zero rule when its outlines do not cross.
double enclosedArea(const std::optional<BezierPath>& path)
{
    return path ? std::abs(path->signedArea()) : 0.0;
}

BezierPath rect(double x, double y, double w, double h) { return BezierPath::bezierPathWithRect({x, y, w, h}); }
BezierPath circle(double cx, double cy, double r)
{
    return BezierPath::bezierPathWithOvalInRect({cx - r, cy - r, 2 * r, 2 * r});
}

// Area common to two circles of radius r whose centres lie d apart.
double lens(double r, double d)
{
    return 2 * r * r * std::acos(d / (2 * r)) - d / 2 * std::sqrt(4 * r * r - d * d);
}

// The outlines of a path as line pieces, curves sampled finely (256 pieces per element).
QList<std::pair<QPointF, QPointF>> outlinePieces(const BezierPath& path)
{
    QList<std::pair<QPointF, QPointF>> pieces;
    for (int e = 1; e < path.elementCount(); ++e) {
        const NSBezierPathElement kind = path.elementAtIndex(e);
        if (kind == NSMoveToBezierPathElement)
            continue;
        const int samples = kind == NSCurveToBezierPathElement ? 256 : 1;
        QPointF a = path.getPointForPosition(KABezierPathPosition{e, 0.0});
        for (int i = 1; i <= samples; ++i) {
            const QPointF b = path.getPointForPosition(KABezierPathPosition{e, double(i) / samples});
            pieces.append({a, b});
            a = b;
        }
    }
    return pieces;
}

bool nearOutline(const QList<std::pair<QPointF, QPointF>>& pieces, const QPointF& point, double within)
{
    for (const auto& [a, b] : pieces) {
        const QPointF ab = b - a, ap = point - a;
        const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
        const double t = len2 > 0 ? std::clamp((ap.x() * ab.x() + ap.y() * ab.y()) / len2, 0.0, 1.0) : 0.0;
        const QPointF q = a + ab * t - point;
        if (std::hypot(q.x(), q.y()) < within)
            return true;
    }
    return false;
}

using Operation = std::optional<BezierPath> (*)(const BezierPath&, const BezierPath&);

} // namespace BooleanPathOperationsTestSupport

// Results judged by their area and by which points they hold, not by their elements.
TEST(BooleanPathOperations, AreasAndInsidenessMatchTheOperands)
{
    using namespace BooleanPathOperationsTestSupport;
    BezierPath squareWithHole = rect(0, 0, 100, 100);
    squareWithHole.appendBezierPath(rect(25, 25, 50, 50).bezierPathByReversingPath());
    BezierPath figureEight;
    figureEight.appendBezierPathWithPoints({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    figureEight.closePath();
    const double pi = std::numbers::pi;
    const double lens50at60 = lens(50, 60);
    struct Case {
        const char* name;
        BezierPath a, b;
        double unionArea, intersectionArea, differenceArea;
    } cases[] = {
        {"overlapping squares", rect(0, 0, 100, 100), rect(50, 50, 100, 100), 17500, 2500, 7500},
        {"disjoint squares", rect(0, 0, 100, 100), rect(200, 0, 100, 100), 20000, 0, 10000},
        {"nested squares", rect(0, 0, 100, 100), rect(25, 25, 50, 50), 10000, 2500, 7500},
        {"inner minus outer", rect(25, 25, 50, 50), rect(0, 0, 100, 100), 10000, 2500, 0},
        {"squares sharing an edge", rect(0, 0, 100, 100), rect(100, 0, 100, 100), 20000, 0, 10000},
        {"squares sharing part of an edge", rect(0, 0, 100, 100), rect(100, 50, 100, 100), 20000, 0, 10000},
        {"overlapping circles", circle(0, 0, 50), circle(60, 0, 50), 2 * pi * 2500 - lens50at60,
         lens50at60, pi * 2500 - lens50at60},
        {"nested circles", circle(0, 0, 50), circle(10, 0, 20), pi * 2500, pi * 400, pi * 2100},
        {"disjoint circles", circle(0, 0, 50), circle(200, 0, 50), 2 * pi * 2500, 0, pi * 2500},
        {"circles touching", circle(0, 0, 50), circle(100, 0, 50), 2 * pi * 2500, 0, pi * 2500},
        {"square with a hole against its right half", squareWithHole, rect(50, 0, 100, 100), 13750,
         3750, 3750},
        {"figure-eight against its left half", figureEight, rect(0, 0, 50, 100), 7500, 2500, 2500},
    };
    std::mt19937 random(1108);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Op {
            const char* name;
            Operation operation;
            double expected;
            std::function<bool(bool, bool)> truth;
        } ops[] = {
            {"union", unionPath, c.unionArea, [](bool x, bool y) { return x || y; }},
            {"intersection", intersectionPath, c.intersectionArea, [](bool x, bool y) { return x && y; }},
            {"difference", subtractPath, c.differenceArea, [](bool x, bool y) { return x && !y; }},
        };
        const QRectF box = c.a.bounds().united(c.b.bounds()).adjusted(-10, -10, 10, 10);
        QList<std::pair<QPointF, QPointF>> outlines = outlinePieces(c.a);
        outlines.append(outlinePieces(c.b));
        std::uniform_real_distribution<double> x(box.left(), box.right()), y(box.top(), box.bottom());
        for (const Op& op : ops) {
            SCOPED_TRACE(op.name);
            const std::optional<BezierPath> result = op.operation(c.a, c.b);
            EXPECT_NEAR(enclosedArea(result), op.expected, std::max(1e-6, op.expected * 0.001));
            EXPECT_EQ(result.has_value(), op.expected > 0);
            int mismatches = 0, checked = 0;
            for (int i = 0; i < 1000; ++i) {
                const QPointF p(x(random), y(random));
                if (nearOutline(outlines, p, 1e-3))
                    continue;
                ++checked;
                const bool expected = op.truth(c.a.containsPoint(p), c.b.containsPoint(p));
                mismatches += (result && result->containsPoint(p)) != expected;
            }
            EXPECT_EQ(mismatches, 0) << "of " << checked;
        }
    }
}

TEST(BooleanPathOperations, CurvesStayCurves)
{
    using namespace BooleanPathOperationsTestSupport;
    const std::optional<BezierPath> united = unionPath(circle(0, 0, 50), circle(60, 0, 50));
    ASSERT_TRUE(united);
    int curves = 0;
    for (int i = 0; i < united->elementCount(); ++i) {
        const NSBezierPathElement kind = united->elementAtIndex(i);
        EXPECT_NE(kind, NSLineToBezierPathElement) << "element " << i;
        curves += kind == NSCurveToBezierPathElement;
    }
    EXPECT_GE(curves, 6);
    EXPECT_TRUE(united->isClockwise());
}

// The shared edge is traced once or not at all: the union is one outline round both squares.
TEST(BooleanPathOperations, UnionOfSquaresSharingAnEdgeIsOneOutline)
{
    using namespace BooleanPathOperationsTestSupport;
    const std::optional<BezierPath> united = unionPath(rect(0, 0, 100, 100), rect(100, 0, 100, 100));
    ASSERT_TRUE(united);
    int moves = 0;
    for (int i = 0; i < united->elementCount(); ++i)
        moves += united->elementAtIndex(i) == NSMoveToBezierPathElement;
    EXPECT_EQ(moves, 1);
    EXPECT_TRUE(united->containsPoint({100, 50}));
}

// With an operand that has no area: nothing is common with it, nothing is left of it, and
// subtracting it or uniting with it keeps the other operand.
TEST(BooleanPathOperations, EmptyOperandsActAsTheEmptyRegion)
{
    using namespace BooleanPathOperationsTestSupport;
    const BezierPath square = rect(0, 0, 100, 100);
    const BezierPath tiny = rect(5, 5, 0.00005, 0.00005); // below the degenerate-loop size
    for (const BezierPath& empty : {BezierPath(), tiny}) {
        EXPECT_FALSE(intersectionPath(square, empty));
        EXPECT_FALSE(intersectionPath(empty, square));
        EXPECT_FALSE(subtractPath(empty, square));
        EXPECT_NEAR(enclosedArea(subtractPath(square, empty)), 10000, 1e-9);
        EXPECT_NEAR(enclosedArea(unionPath(square, empty)), 10000, 1e-9);
        EXPECT_NEAR(enclosedArea(unionPath(empty, square)), 10000, 1e-9);
    }
    EXPECT_FALSE(formPathFromComplexPaths({}, PathCombination::Union));
    EXPECT_EQ(formPathFromComplexPaths({square}, PathCombination::Subtraction), square);
}

TEST(BooleanPathOperations, UnknownCombinationRaises)
{
    try {
        formPathFromComplexPaths({BezierPath(), BezierPath()}, PathCombination(7));
        ADD_FAILURE() << "no exception";
    } catch (const KBException& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        EXPECT_EQ(e.reason(), QStringLiteral("Unrecognized path combination selector (7)"));
    }
}

TEST(BooleanPathOperations, FigureEightSplitsIntoItsTwoLoops)
{
    BezierPath figureEight;
    figureEight.appendBezierPathWithPoints({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    figureEight.closePath();
    const QList<BezierPath> loops = simpleComponents(figureEight);
    ASSERT_EQ(loops.size(), 2);
    // One loop holds the left triangle, the other the right one.
    EXPECT_NE(loops[0].containsPoint({10, 50}), loops[1].containsPoint({10, 50}));
    EXPECT_NE(loops[0].containsPoint({90, 50}), loops[1].containsPoint({90, 50}));
    EXPECT_EQ(simpleComponents(BooleanPathOperationsTestSupport::rect(0, 0, 10, 10)).size(), 1);
}

TEST(BooleanPathOperations, CombinedPathCutsAHoleInItsContainer)
{
    using namespace BooleanPathOperationsTestSupport;
    const BezierPath outer = rect(0, 0, 100, 100), inner = rect(25, 25, 50, 50), apart = rect(200, 0, 10, 10);
    const BezierPath holed = combinePath(inner, outer);
    EXPECT_TRUE(holed.containsPoint({10, 10}));
    EXPECT_FALSE(holed.containsPoint({50, 50}));
    const BezierPath both = combinePath(apart.bezierPathByReversingPath(), outer);
    EXPECT_TRUE(both.containsPoint({205, 5}));
    EXPECT_TRUE(both.containsPoint({50, 50}));
}

namespace BooleanPathOperationsFaultSupport {

BezierPath polygon(const QList<QPointF>& points, NSWindingRule rule = NSNonZeroWindingRule)
{
    BezierPath path;
    path.appendBezierPathWithPoints(points);
    path.closePath();
    path.setWindingRule(rule);
    return path;
}

// A regular star polygon: every vertex joined to the one `step` further round.
BezierPath starPolygon(int vertices, int step, double radius, NSWindingRule rule)
{
    QList<QPointF> points;
    for (int k = 0; k < vertices; ++k) {
        const double a = 2 * std::numbers::pi * (k * step % vertices) / vertices;
        points.append(radius * QPointF(std::cos(a), std::sin(a)));
    }
    return polygon(points, rule);
}

BezierPath repeated(const BezierPath& path, int times)
{
    BezierPath result;
    for (int k = 0; k < times; ++k)
        result.appendBezierPath(path);
    return result;
}

} // namespace BooleanPathOperationsFaultSupport

// Operands users draw that once came out wrong or open: crossing subpaths of opposite directions,
// curves with self-loops, duplicated outlines, zero-area outlines, even-odd operands, and spikes
// and notches crossed where their two sides lie closer than the distance under which places are one.
TEST(BooleanPathOperations, ResultsOfDifficultOperandsAreRightAndClosed)
{
    using namespace BooleanPathOperationsTestSupport;
    using namespace BooleanPathOperationsFaultSupport;
    BezierPath squareAndReversedTab = rect(0, 0, 100, 100);
    squareAndReversedTab.appendBezierPath(polygon({{30, 90}, {30, 110}, {70, 110}, {70, 90}}));
    BezierPath selfLooping;
    selfLooping.moveToPoint({-184.737045, -52.3749237});
    selfLooping.curveToPoint({-193.028961, -110.216522}, {-170.450806, -11.7667007}, {-218.78186, -84.270546});
    selfLooping.curveToPoint({-202.088593, -121.080765}, {-217.682083, -93.877388}, {-214.45993, -70.9400864});
    selfLooping.curveToPoint({-184.737045, -52.3749237}, {-241.667648, -130.696442}, {-233.257751, -35.3175392});
    selfLooping.closePath();
    BezierPath evenOddHoled = rect(0, 0, 100, 100);
    evenOddHoled.appendBezierPath(rect(25, 25, 50, 50));
    evenOddHoled.setWindingRule(NSEvenOddWindingRule);
    const BezierPath far = rect(1000, 1000, 10, 10);
    const BezierPath pentagram = starPolygon(5, 2, 50, NSNonZeroWindingRule);
    const BezierPath evenOddPentagram = starPolygon(5, 2, 50, NSEvenOddWindingRule);
    const BezierPath decagon = starPolygon(10, 3, 50, NSNonZeroWindingRule);
    // Both sides of a spike's tip, and of a notch's end, lie within the distance under which
    // places are one where the other operand crosses them.
    const BezierPath spike = polygon({{0, -1}, {100, 0}, {0, 1}});
    const BezierPath beforeTheTip = rect(-50, -50, 149.996, 100);
    const BezierPath notched = polygon({{-10, -5}, {100, -5}, {100, 0}, {0, 0}, {100, 0.016}, {100, 5}, {-10, 5}});
    const BezierPath pastTheNotchEnd = rect(0.5, -50, 199.5, 100);
    // A closed cubic crossing itself, one of its curves with a loop smaller than the band within
    // which copies of an outline are one, combined with itself read by the other rule.
    BezierPath knot;
    knot.moveToPoint({49.967996, -35.841684});
    knot.curveToPoint({23.947382, 12.895322}, {43.431904, 26.660346}, {51.924748, 20.295390});
    knot.curveToPoint({54.423164, 35.406196}, {20.619238, 33.845392}, {43.607316, -32.716884});
    knot.curveToPoint({73.616728, 34.213728}, {51.493920, -21.162584}, {27.790380, -29.295234});
    knot.curveToPoint({49.967996, -35.841684}, {64.011064, -39.674204}, {62.476772, 31.848194});
    knot.closePath();
    BezierPath evenOddKnot = knot;
    evenOddKnot.setWindingRule(NSEvenOddWindingRule);
    // Areas of filled regions by the independent reference (exact for polygons; for curves within
    // its flattening bound, far below the tolerance here).
    auto area = [](const BezierPath& path) {
        return PathWindingReference({path}).area([](const std::vector<bool>& in) { return bool(in[0]); });
    };
    auto unionArea = [](const BezierPath& a, const BezierPath& b) {
        return PathWindingReference({a, b}).area([](const std::vector<bool>& in) { return in[0] || in[1]; });
    };
    auto intersectionArea = [](const BezierPath& a, const BezierPath& b) {
        return PathWindingReference({a, b}).area([](const std::vector<bool>& in) { return in[0] && in[1]; });
    };
    struct Case {
        const char* name;
        Operation operation;
        BezierPath a, b;
        double area;
        double flattening = 0.0; // the reference's bound for curves
    } cases[] = {
        {"crossing subpaths of opposite directions", unionPath, rect(-10, 10, 20, 20), squareAndReversedTab, 10200},
        {"a cubic with a self-loop", unionPath, selfLooping, far, area(selfLooping) + 100,
         PathWindingReference({selfLooping}).flatteningBound()},
        {"a square twice in one path", unionPath, repeated(rect(0, 0, 10, 10), 2), rect(5, 5, 10, 10), 175},
        {"a square three times in one path", unionPath, repeated(rect(0, 0, 10, 10), 3), rect(5, 5, 10, 10), 175},
        {"a self-intersecting outline minus itself", subtractPath, pentagram, pentagram, 0},
        {"a self-intersecting outline with itself", unionPath, decagon, decagon, area(decagon)},
        {"a zero-area outline with itself", unionPath, polygon({{0, 0}, {10, 0}, {5, 0}}), polygon({{0, 0}, {10, 0}, {5, 0}}), 0},
        {"an even-odd hole", unionPath, evenOddHoled, far, 7600},
        {"an even-odd pentagram", unionPath, evenOddPentagram, far, area(evenOddPentagram) + 100},
        {"a spike crossed by a square near its tip", unionPath, spike, beforeTheTip, unionArea(spike, beforeTheTip)},
        {"a spike's base in a square", intersectionPath, spike, beforeTheTip, intersectionArea(spike, beforeTheTip)},
        {"a notch crossed by a square near its end", intersectionPath, notched, pastTheNotchEnd,
         intersectionArea(notched, pastTheNotchEnd)},
        {"a knot with itself by the other rule", unionPath, knot, evenOddKnot, area(knot),
         PathWindingReference({knot}).flatteningBound()},
        {"a knot within itself by the other rule", intersectionPath, knot, evenOddKnot, area(evenOddKnot),
         PathWindingReference({knot}).flatteningBound()},
        {"a knot less itself by the other rule", subtractPath, knot, evenOddKnot, area(knot) - area(evenOddKnot),
         PathWindingReference({knot}).flatteningBound()},
    };
    EXPECT_NEAR(area(selfLooping), 1625.34, 0.01); // all three lobes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const std::optional<BezierPath> result = c.operation(c.a, c.b);
        // Result points are 32-bit floats: about 1e-7 of the coordinates.
        EXPECT_NEAR(enclosedArea(result), c.area, 1e-6 * c.area + c.flattening);
        EXPECT_EQ(result.has_value(), c.area > 0);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        if (result) {
            EXPECT_TRUE(PathWindingReference::allSubpathsClosed(*result));
        }
    }
    EXPECT_GT(area(pentagram) - area(evenOddPentagram), 100); // the centre
    EXPECT_FALSE(unionPath(evenOddPentagram, far)->containsPoint({0, 0}));
    EXPECT_TRUE(unionPath(pentagram, far)->containsPoint({0, 0}));
}

// Tolerances follow the operands' size: tiny drawings keep places a fraction of a point apart, and
// huge coordinates keep their detail.
TEST(BooleanPathOperations, TolerancesHoldFromTinyToHugeCoordinates)
{
    using namespace BooleanPathOperationsTestSupport;
    using namespace BooleanPathOperationsFaultSupport;
    // Near 1e-4 points: a sliver 2.6e-7 wide crossing a triangle's edges gives four crossings.
    const BezierPath triangle = polygon({{0, 5e-5}, {2e-4, 5e-5}, {2e-4, 7e-5}});
    const BezierPath sliver = rect(5e-5, 0, 2.6e-7, 1e-4);
    const QList<KABezierPathIntersection> found = allIntersectionsWithPath(triangle, sliver);
    EXPECT_EQ(found.size(), 4);
    for (const KABezierPathIntersection& x : found) {
        const QPointF onTriangle = triangle.getPointForPosition(x.receiver.position());
        const QPointF onSliver = sliver.getPointForPosition(x.argument.position());
        EXPECT_LT(std::hypot(onTriangle.x() - x.point.x(), onTriangle.y() - x.point.y()), 1e-12);
        EXPECT_LT(std::hypot(onSliver.x() - x.point.x(), onSliver.y() - x.point.y()), 1e-12);
    }
    const double common = PathWindingReference({triangle, sliver}).area([](const std::vector<bool>& in) { return in[0] && in[1]; });
    EXPECT_NEAR(enclosedArea(intersectionPath(triangle, sliver)), common, 1e-6 * common);

    // Squares near the largest float coordinates, and a small detail far from the origin (whose
    // coordinates the floats round: the reference reads the same floats).
    for (const auto& [a, b] : {std::pair{rect(-3e38, -3e38, 2e38, 2e38), rect(-2e38, -2e38, 2e38, 2e38)},
                               std::pair{rect(1e30, 1e30, 1e25, 1e25), rect(1e30 + 5e24, 1e30, 1e25, 1e25)}}) {
        const std::vector<double> expected = PathWindingReference({a, b}).areas(
            {[](const std::vector<bool>& in) { return in[0] || in[1]; }, [](const std::vector<bool>& in) { return in[0] && in[1]; },
             [](const std::vector<bool>& in) { return in[0] && !in[1]; }});
        EXPECT_NEAR(enclosedArea(unionPath(a, b)), expected[0], 1e-6 * expected[0]);
        EXPECT_NEAR(enclosedArea(intersectionPath(a, b)), expected[1], 1e-6 * expected[1]);
        EXPECT_NEAR(enclosedArea(subtractPath(a, b)), expected[2], 1e-6 * expected[2]);
    }
}

TEST(BooleanPathOperations, NonFiniteOperandsAreRefused)
{
    using namespace BooleanPathOperationsTestSupport;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const QPointF& bad : {QPointF(nan, 0), QPointF(0, inf), QPointF(-inf, -inf)}) {
        BezierPath path = rect(0, 0, 10, 10);
        path.lineToPoint(bad);
        EXPECT_TRUE(allIntersectionsWithPath(path, rect(5, 5, 10, 10)).isEmpty());
        for (Operation op : {Operation(unionPath), Operation(intersectionPath), Operation(subtractPath)}) {
            try {
                op(rect(5, 5, 10, 10), path);
                ADD_FAILURE() << "no exception";
            } catch (const KBException& e) {
                EXPECT_EQ(e.name(), NSInvalidArgumentException);
            }
        }
    }
}

// Operands of many long straight edges side by side, where most edges pass through the same
// places without meeting: a dense star against a circle and against a turned copy of itself. With
// 4,000 points the circle crosses spikes so near their tips that both sides of a tip lie within
// one place's reach: the outlines must still close, with nothing logged.
TEST(BooleanPathOperations, DenseStarsCombineExactly)
{
    using namespace BooleanPathOperationsTestSupport;
    auto star = [](int points, double turn) {
        BezierPath path;
        for (int k = 0; k < points; ++k) {
            const double a = 2 * std::numbers::pi * (k + turn) / points, r = k % 2 ? 50.0 : 100.0;
            const QPointF p(r * std::cos(a), r * std::sin(a));
            k == 0 ? path.moveToPoint(p) : path.lineToPoint(p);
        }
        path.closePath();
        return path;
    };
    const struct {
        const char* name;
        BezierPath dense, other;
    } cases[] = {
        {"800 points and a circle", star(800, 0.0), circle(30, 0, 75)},
        {"800 points and the star turned by a third of a point", star(800, 0.0), star(800, 1.0 / 3)},
        {"4,000 points and a circle", star(4000, 0.0), circle(30, 0, 75)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PathWindingReference reference({c.dense, c.other});
        const std::vector<double> expected = reference.areas(
            {[](const std::vector<bool>& in) { return in[0] || in[1]; }, [](const std::vector<bool>& in) { return in[0] && in[1]; },
             [](const std::vector<bool>& in) { return in[0] && !in[1]; }});
        const Operation operations[] = {unionPath, intersectionPath, subtractPath};
        for (int k = 0; k < 3; ++k) {
            LogCapture log;
            const std::optional<BezierPath> result = operations[k](c.dense, c.other);
            ASSERT_TRUE(result.has_value());
            EXPECT_NEAR(enclosedArea(result), expected[size_t(k)], 1e-6 * expected[size_t(k)] + reference.flatteningBound());
            EXPECT_TRUE(PathWindingReference::allSubpathsClosed(*result));
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        }
    }
}
