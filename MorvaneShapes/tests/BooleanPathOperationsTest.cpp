/*
 * Checks union, intersection, subtraction, combining and splitting of Bezier paths against
 * geometry worked out by hand. The helpers build simple shapes, compute exact areas and cut
 * outlines into short line pieces. The table test runs three operations on each pair of shapes and
 * judges each result twice, by its area and by random points whose membership follows from the
 * operands. The other tests cover what that cannot show: kinds of elements, number of outlines,
 * empty operands, errors and the splitting of crossing paths.
 */
#include "geometry/BooleanPathOperations.h"

#include "AppKit/BezierPath.h"
#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace BooleanPathOperationsTestSupport {

// The area a path encloses under the non-zero rule when its outlines do not cross.
double enclosedArea(const std::optional<BezierPath>& path)
{
    // An absent result counts as area 0. The absolute value drops the direction of the outline,
    // while a hole running the other way still subtracts: 10000 with a hole of 2500 gives 7500.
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
    // Valid for d from 0 to 2r; beyond that acos has no real value. For r = 50 and d = 60 it is
    // 5000 * acos(0.6) - 30 * 80, about 2236.5.
    return 2 * r * r * std::acos(d / (2 * r)) - d / 2 * std::sqrt(4 * r * r - d * d);
}

// The outlines of a path as line pieces, curves sampled finely (256 pieces per element).
QList<std::pair<QPointF, QPointF>> outlinePieces(const BezierPath& path)
{
    QList<std::pair<QPointF, QPointF>> pieces;
    // Starts at 1 because element 0 only sets the starting point and draws nothing.
    for (int e = 1; e < path.elementCount(); ++e) {
        const NSBezierPathElement kind = path.elementAtIndex(e);
        if (kind == NSMoveToBezierPathElement)
            continue;
        // A straight element is exact as a single piece; only curves need sampling.
        const int samples = kind == NSCurveToBezierPathElement ? 256 : 1;
        QPointF a = path.getPointForPosition(KABezierPathPosition{e, 0.0});
        for (int i = 1; i <= samples; ++i) {
            const QPointF b = path.getPointForPosition(KABezierPathPosition{e, double(i) / samples});
            pieces.append({a, b});
            // Each piece starts where the last one ended, so the sampled outline has no gaps.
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
        // Projects the point onto the piece and clamps to its ends: for a piece from (0, 0) to
        // (10, 0) and the point (12, 0), 1.2 becomes 1 and the distance is 2. A piece of no length
        // would divide by zero, so its start point is used.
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
    // The inner square must run the other way round. Its winding then cancels the outer one to 0
    // and leaves a hole; in the same direction the centre would stay filled.
    squareWithHole.appendBezierPath(rect(25, 25, 50, 50).bezierPathByReversingPath());
    BezierPath figureEight;
    // The diagonals cross at (50, 50), giving a left and a right triangle of 2500 each. They run
    // in opposite directions, so their signed areas would cancel.
    figureEight.appendBezierPathWithPoints({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    figureEight.closePath();
    const double pi = std::numbers::pi;
    const double lens50at60 = lens(50, 60);
    // The areas follow from the overlap: union is a + b minus the overlap, difference is a minus
    // the overlap. For the holed square of 7500, the right half shares 5000 - 1250 = 3750, so the
    // union is 7500 + 10000 - 3750 = 13750.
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
    // The fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937 random(1108);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Op {
            const char* name;
            Operation operation;
            double expected;
            // Tells from a point's membership in a and in b whether the result must hold it.
            std::function<bool(bool, bool)> truth;
        } ops[] = {
            {"union", unionPath, c.unionArea, [](bool x, bool y) { return x || y; }},
            {"intersection", intersectionPath, c.intersectionArea, [](bool x, bool y) { return x && y; }},
            {"difference", subtractPath, c.differenceArea, [](bool x, bool y) { return x && !y; }},
        };
        // The margin of 10 makes sure that points outside both operands are tried too.
        const QRectF box = c.a.bounds().united(c.b.bounds()).adjusted(-10, -10, 10, 10);
        QList<std::pair<QPointF, QPointF>> outlines = outlinePieces(c.a);
        outlines.append(outlinePieces(c.b));
        std::uniform_real_distribution<double> x(box.left(), box.right()), y(box.top(), box.bottom());
        for (const Op& op : ops) {
            SCOPED_TRACE(op.name);
            const std::optional<BezierPath> result = op.operation(c.a, c.b);
            // The 0.1 percent leaves room for circles made of Bezier curves, which only
            // approximate true ones. An expected area of 2500 allows 2.5; an expected 0 falls back
            // to 1e-6.
            EXPECT_NEAR(enclosedArea(result), op.expected, std::max(1e-6, op.expected * 0.001));
            // An empty region must come back as no path at all, not as a path without area.
            EXPECT_EQ(result.has_value(), op.expected > 0);
            int mismatches = 0, checked = 0;
            for (int i = 0; i < 1000; ++i) {
                const QPointF p(x(random), y(random));
                // Right beside an outline, rounding decides which side a point is on, so such
                // points are not judged.
                if (nearOutline(outlines, p, 1e-3))
                    continue;
                ++checked;
                const bool expected = op.truth(c.a.containsPoint(p), c.b.containsPoint(p));
                // With no result, no point counts as inside.
                mismatches += (result && result->containsPoint(p)) != expected;
            }
            EXPECT_EQ(mismatches, 0) << "of " << checked;
        }
    }
}

TEST(BooleanPathOperations, CurvesStayCurves)
{
    using namespace BooleanPathOperationsTestSupport;
    // The centres are 60 apart with radii of 50, so the outlines cross at two points and curves
    // have to be split there.
    const std::optional<BezierPath> united = unionPath(circle(0, 0, 50), circle(60, 0, 50));
    ASSERT_TRUE(united);
    int curves = 0;
    for (int i = 0; i < united->elementCount(); ++i) {
        const NSBezierPathElement kind = united->elementAtIndex(i);
        // A line element would mean that a curve had been flattened.
        EXPECT_NE(kind, NSLineToBezierPathElement) << "element " << i;
        curves += kind == NSCurveToBezierPathElement;
    }
    // A lower bound, so the exact places where curves are split stay open.
    EXPECT_GE(curves, 6);
    EXPECT_TRUE(united->isClockwise());
}

// The shared edge is traced once or not at all: the union is one outline round both squares.
TEST(BooleanPathOperations, UnionOfSquaresSharingAnEdgeIsOneOutline)
{
    using namespace BooleanPathOperationsTestSupport;
    const std::optional<BezierPath> united = unionPath(rect(0, 0, 100, 100), rect(100, 0, 100, 100));
    ASSERT_TRUE(united);
    // Each outline begins with a move, so counting moves counts outlines.
    int moves = 0;
    for (int i = 0; i < united->elementCount(); ++i)
        moves += united->elementAtIndex(i) == NSMoveToBezierPathElement;
    EXPECT_EQ(moves, 1);
    // This point lies on the former shared edge and must now be well inside the 200 by 100
    // rectangle.
    EXPECT_TRUE(united->containsPoint({100, 50}));
}

// With an operand that has no area: nothing is common with it, nothing is left of it, and
// subtracting it or uniting with it keeps the other operand.
TEST(BooleanPathOperations, EmptyOperandsActAsTheEmptyRegion)
{
    using namespace BooleanPathOperationsTestSupport;
    const BezierPath square = rect(0, 0, 100, 100);
    const BezierPath tiny = rect(5, 5, 0.00005, 0.00005); // below the degenerate-loop size
    // The same expectations hold for a path without elements and for one too small to count.
    for (const BezierPath& empty : {BezierPath(), tiny}) {
        EXPECT_FALSE(intersectionPath(square, empty));
        EXPECT_FALSE(intersectionPath(empty, square));
        EXPECT_FALSE(subtractPath(empty, square));
        // The tolerance is far tighter than in the table test because the square should come back
        // practically unchanged.
        EXPECT_NEAR(enclosedArea(subtractPath(square, empty)), 10000, 1e-9);
        EXPECT_NEAR(enclosedArea(unionPath(square, empty)), 10000, 1e-9);
        EXPECT_NEAR(enclosedArea(unionPath(empty, square)), 10000, 1e-9);
    }
    EXPECT_FALSE(formPathFromComplexPaths({}, PathCombination::Union));
    // With nothing to subtract from it, a lone path comes back equal to the input.
    EXPECT_EQ(formPathFromComplexPaths({square}, PathCombination::Subtraction), square);
}

TEST(BooleanPathOperations, UnknownCombinationRaises)
{
    try {
        // The value 7 is cast in to get a selector that the function does not recognize.
        formPathFromComplexPaths({BezierPath(), BezierPath()}, PathCombination(7));
        // Reached only if nothing was thrown; without it the test would pass silently in that
        // case.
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
    // The path crosses itself once, so it should come apart into two loops.
    const QList<BezierPath> loops = simpleComponents(figureEight);
    ASSERT_EQ(loops.size(), 2);
    // One loop holds the left triangle, the other the right one.
    EXPECT_NE(loops[0].containsPoint({10, 50}), loops[1].containsPoint({10, 50}));
    // Asking for different answers means exactly one loop holds the point, whichever order the
    // loops are returned in.
    EXPECT_NE(loops[0].containsPoint({90, 50}), loops[1].containsPoint({90, 50}));
    // An outline that does not cross itself stays a single component.
    EXPECT_EQ(simpleComponents(BooleanPathOperationsTestSupport::rect(0, 0, 10, 10)).size(), 1);
}

TEST(BooleanPathOperations, CombinedPathCutsAHoleInItsContainer)
{
    using namespace BooleanPathOperationsTestSupport;
    const BezierPath outer = rect(0, 0, 100, 100), inner = rect(25, 25, 50, 50), apart = rect(200, 0, 10, 10);
    // Both squares are drawn in the same direction, so merely appending one to the other would
    // leave the centre filled under the non-zero rule.
    const BezierPath holed = combinePath(inner, outer);
    EXPECT_TRUE(holed.containsPoint({10, 10}));
    EXPECT_FALSE(holed.containsPoint({50, 50}));
    // The small square lies outside the other one, so it must stay filled even though it runs the
    // opposite way.
    const BezierPath both = combinePath(apart.bezierPathByReversingPath(), outer);
    EXPECT_TRUE(both.containsPoint({205, 5}));
    EXPECT_TRUE(both.containsPoint({50, 50}));
}
