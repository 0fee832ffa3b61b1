// Union, intersection and difference of random operands against an independent reference: the
// exact area of the same combination of finely flattened copies, each operand by its own winding
// rule, and membership of sample points by winding number.
#include "PathWindingReference.h"
#include "geometry/BooleanPathOperations.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace BooleanPathDifferentialTestSupport {

using Random = std::mt19937;

// The generator is passed by reference throughout, so a draw moves the one shared sequence on.
// Adding or removing a draw changes the cases that follow.
double uniform(Random& random, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
// The distribution includes both ends, hence count - 1: pick(random, 8) gives 0 to 7. The count
// must be at least 1.
int pick(Random& random, int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

BezierPath polygon(const QList<QPointF>& points)
{
    BezierPath path;
    path.appendBezierPathWithPoints(points);
    path.closePath();
    return path;
}

// Vertices round a centre at increasing angles; radii vary for concave outlines.
BezierPath starPolygon(Random& random, QPointF centre, double radius, bool concave)
{
    // Gives 3 to 12 vertices.
    const int count = 3 + pick(random, 10);
    QList<double> angles;
    for (int k = 0; k < count; ++k)
        angles.append(uniform(random, 0, 2 * std::numbers::pi));
    // In sorted order the edges join neighbours in angle. Unsorted, they would cross one another
    // much as in randomPolygon.
    std::sort(angles.begin(), angles.end());
    QList<QPointF> points;
    for (double a : angles) {
        const double r = concave ? radius * uniform(random, 0.2, 1.0) : radius;
        points.append(centre + r * QPointF(std::cos(a), std::sin(a)));
    }
    return polygon(points);
}

// Joins 4 to 11 points in the order they are drawn, so edges may cross freely and the winding rule
// decides what is filled.
BezierPath randomPolygon(Random& random, QPointF centre, double radius)
{
    QList<QPointF> points;
    const int count = 4 + pick(random, 8);
    for (int k = 0; k < count; ++k)
        points.append(centre + QPointF(uniform(random, -radius, radius), uniform(random, -radius, radius)));
    return polygon(points);
}

// Chains 2 to 5 cubics whose control points are random too, which allows loops and crossings. The
// last curve ends at the start, so closing the path adds no visible straight edge.
BezierPath randomCubics(Random& random, QPointF centre, double radius)
{
    auto at = [&]() { return centre + QPointF(uniform(random, -radius, radius), uniform(random, -radius, radius)); };
    BezierPath path;
    const QPointF start = at();
    path.moveToPoint(start);
    const int count = 2 + pick(random, 4);
    for (int k = 0; k < count; ++k)
        path.curveToPoint(k == count - 1 ? start : at(), at(), at());
    path.closePath();
    return path;
}

BezierPath circle(QPointF centre, double r)
{
    return BezierPath::bezierPathWithOvalInRect({centre.x() - r, centre.y() - r, 2 * r, 2 * r});
}

// A square with a square hole, the hole running either way, filled by either rule.
BezierPath holed(Random& random, QPointF centre, double radius)
{
    BezierPath path = BezierPath::bezierPathWithRect({centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius});
    // The hole's half side is at most 0.8 of the outer one, so the two outlines never meet.
    const double h = radius * uniform(random, 0.2, 0.8);
    const BezierPath hole = BezierPath::bezierPathWithRect({centre.x() - h, centre.y() - h, 2 * h, 2 * h});
    // Under the non-zero rule the reversed hole is cut out while the other one is filled. Under
    // the even-odd rule both are cut out.
    path.appendBezierPath(pick(random, 2) ? hole : hole.bezierPathByReversingPath());
    return path;
}

// Leaves the winding rule alone; randomCase sets it once the operands are complete.
BezierPath randomShape(Random& random, QPointF centre, double radius)
{
    switch (pick(random, 8)) {
    case 0: return starPolygon(random, centre, radius, false);
    case 1: return starPolygon(random, centre, radius, true);
    case 2: return randomPolygon(random, centre, radius);
    case 3: return circle(centre, radius);
    case 4:
        // With radius 40 this is 80 by 56 with corners of 2 to 20, less than half the height.
        return BezierPath::bezierPathWithRoundedRect(
            {centre.x() - radius, centre.y() - radius * 0.7, 2 * radius, 1.4 * radius}, radius * uniform(random, 0.05, 0.5));
    case 5: return randomCubics(random, centre, radius);
    case 6: return holed(random, centre, radius);
    default: {
        // Two overlapping outlines in one path, the second either way round.
        BezierPath path = starPolygon(random, centre, radius, true);
        // Spans from 0.1 radius left of the centre to 1.1 radius right of it, and so reaches past
        // the star's furthest vertex.
        const BezierPath other = circle(centre + QPointF(radius * 0.5, 0), radius * 0.6);
        path.appendBezierPath(pick(random, 2) ? other : other.bezierPathByReversingPath());
        return path;
    }
    }
}

struct Case {
    BezierPath a, b;
    QString description;
};

// Operands in one of the relations users draw: overlapping, identical, duplicated, sharing edges or
// vertices, touching, nested and disjoint.
Case randomCase(Random& random)
{
    const QPointF origin(uniform(random, -50, 50), uniform(random, -50, 50));
    Case c;
    c.a = randomShape(random, origin, 40);
    switch (pick(random, 8)) {
    case 0:
    case 1:
        c.description = "overlapping";
        c.b = randomShape(random, origin + QPointF(uniform(random, -40, 40), uniform(random, -40, 40)), uniform(random, 10, 50));
        break;
    case 2:
        c.description = "identical";
        c.b = c.a;
        break;
    case 3: {
        c.description = "duplicated";
        c.b = randomShape(random, origin + QPointF(20, 10), 30);
        BezierPath twice = c.a;
        // Where the outline winds once, a copy in the same direction makes two, filled by non-zero
        // but empty by even-odd. A reversed copy makes zero, empty by both rules.
        twice.appendBezierPath(pick(random, 2) ? c.a : c.a.bezierPathByReversingPath());
        c.a = twice;
        break;
    }
    case 4: {
        c.description = "sharing an edge";
        const double w = uniform(random, 10, 60), h = uniform(random, 10, 60);
        c.a = BezierPath::bezierPathWithRect({origin.x(), origin.y(), w, h});
        // Starts at the x where the first rectangle ends. The shift is at most one height either
        // way: with h = 30 and a shift of 10, the sides share a length of 20.
        c.b = BezierPath::bezierPathWithRect({origin.x() + w, origin.y() + uniform(random, -h, h), uniform(random, 10, 60), h});
        break;
    }
    case 5: {
        c.description = "sharing a vertex or touching";
        const double w = uniform(random, 10, 60);
        c.a = BezierPath::bezierPathWithRect({origin.x(), origin.y(), w, w});
        // Either the corners meet in one point, or the circle's leftmost point touches the middle
        // of the square's right side.
        c.b = pick(random, 2) ? BezierPath::bezierPathWithRect({origin.x() + w, origin.y() + w, 30, 30})
                              : circle(origin + QPointF(w + 20, w / 2), 20);
        break;
    }
    case 6:
        c.description = "nested";
        c.b = randomShape(random, origin, uniform(random, 5, 15));
        // Swapping matters for the difference: small from large leaves most of the large shape,
        // large from small may leave nothing.
        if (pick(random, 2))
            std::swap(c.a, c.b);
        break;
    default:
        c.description = "disjoint";
        // The shapes reach at most 1.1 radii sideways, 44 and 33, far less than the 200 between
        // their centres.
        c.b = randomShape(random, origin + QPointF(200, 0), 30);
        break;
    }
    // The rules are drawn separately, so even identical operands can fill different regions.
    for (BezierPath* p : {&c.a, &c.b})
        p->setWindingRule(pick(random, 2) ? NSEvenOddWindingRule : NSNonZeroWindingRule);
    return c;
}

// The path in SVG-like notation (y as stored), with its winding rule, for failure messages.
std::string svg(const BezierPath& path)
{
    QString text = path.windingRule() == NSEvenOddWindingRule ? QStringLiteral("(even-odd) ") : QString();
    QPointF points[3];
    for (int i = 0; i < path.elementCount(); ++i) {
        switch (path.elementAtIndex(i, points)) {
        case NSMoveToBezierPathElement: text += QStringLiteral("M %1,%2 ").arg(points[0].x(), 0, 'g', 9).arg(points[0].y(), 0, 'g', 9); break;
        case NSLineToBezierPathElement: text += QStringLiteral("L %1,%2 ").arg(points[0].x(), 0, 'g', 9).arg(points[0].y(), 0, 'g', 9); break;
        case NSCurveToBezierPathElement:
            // The end point is the third one here, after the two controls, although curveToPoint
            // takes it first. Nine significant digits are enough to tell any two 32-bit floats
            // apart.
            text += QStringLiteral("C %1,%2 %3,%4 %5,%6 ")
                        .arg(points[0].x(), 0, 'g', 9).arg(points[0].y(), 0, 'g', 9)
                        .arg(points[1].x(), 0, 'g', 9).arg(points[1].y(), 0, 'g', 9)
                        .arg(points[2].x(), 0, 'g', 9).arg(points[2].y(), 0, 'g', 9);
            break;
        case NSClosePathBezierPathElement: text += QStringLiteral("Z "); break;
        }
    }
    return text.toStdString();
}

// A variable that is unset, not a number, zero or negative gives the default of 200.
int caseCount()
{
    bool ok = false;
    const int requested = qEnvironmentVariableIntValue("MORVANE_RANDOM_CASES", &ok);
    return ok && requested > 0 ? requested : 200;
}

using Operation = std::optional<BezierPath> (*)(const BezierPath&, const BezierPath&);

// Counts the points tried; those too near an outline are dropped, so fewer may be compared.
constexpr int kSamplesPerCase = 40;
// Sample points keep this fraction of the operands' size from every outline: closer, flattening
// could decide them.
constexpr double kClearance = 1e-4;

} // namespace BooleanPathDifferentialTestSupport

// The reference is built from the scaled operands and gives areas and memberships once per case;
// the three operations are then held against them.
TEST(BooleanPathDifferential, RandomOperandsMatchTheWindingReference)
{
    using namespace BooleanPathDifferentialTestSupport;
    Random random(20261212);
    const double scales[] = {1.0, 1e-5, 1e6};
    const int cases = caseCount();
    int failures = 0;
    for (int n = 0; n < cases && failures < 10; ++n) {
        Case c = randomCase(random);
        // Scales take turns: case 0 runs at 1, case 1 at 1e-5, case 2 at 1e6, case 3 at 1 again.
        const double scale = scales[n % 3];
        if (scale != 1.0)
            for (BezierPath* p : {&c.a, &c.b})
                p->transformUsingAffineTransform(QTransform::fromScale(scale, scale));
        SCOPED_TRACE(testing::Message() << "case " << n << " (" << c.description.toStdString() << ", scale " << scale << ")");
        const PathWindingReference reference({c.a, c.b});
        struct Op {
            const char* name;
            Operation operation;
            std::function<bool(bool, bool)> truth;
        } ops[] = {
            {"union", unionPath, [](bool x, bool y) { return x || y; }},
            {"intersection", intersectionPath, [](bool x, bool y) { return x && y; }},
            {"difference", subtractPath, [](bool x, bool y) { return x && !y; }},
        };
        // Sample points away from every outline, with their membership of each operand.
        std::vector<PathWindingReference::Combination> combinations{
            [](const std::vector<bool>& in) { return bool(in[0]); }, [](const std::vector<bool>& in) { return bool(in[1]); }};
        // The operands' own areas come first, so the operations follow from index 2. The captured
        // op is an element of ops, which outlives the call below.
        for (const Op& op : ops)
            combinations.push_back([&op](const std::vector<bool>& in) { return op.truth(in[0], in[1]); });
        const std::vector<double> areas = reference.areas(combinations);
        // Measured against the larger operand and not the result, as a small result can come from
        // large operands: areas of 5000 and 100 allow 0.005, plus the bound for flattened curves.
        const double tolerance = 1e-6 * std::max(areas[0], areas[1]) + reference.flatteningBound();
        const QRectF box = c.a.bounds().united(c.b.bounds());
        struct Sample {
            QPointF point;
            bool inA, inB;
        };
        std::vector<Sample> samples;
        for (int k = 0; k < kSamplesPerCase; ++k) {
            const QPointF p(uniform(random, box.left(), box.right()), uniform(random, box.top(), box.bottom()));
            // Clearance is relative to the operands' common box, so it scales with the case.
            if (reference.distanceToOutlines(p) >= kClearance * std::max(box.width(), box.height()))
                samples.push_back({p, reference.contains(0, p), reference.contains(1, p)});
        }
        for (size_t o = 0; o < std::size(ops); ++o) {
            const Op& op = ops[o];
            SCOPED_TRACE(op.name);
            const double expected = areas[2 + o];
            const std::optional<BezierPath> result = op.operation(c.a, c.b);
            const double area = result ? std::abs(result->signedArea()) : 0.0;
            // Passing expectations add no part results, so a higher total after the checks means
            // that this operation failed.
            const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            EXPECT_NEAR(area, expected, tolerance) << "A: " << svg(c.a) << "\nB: " << svg(c.b);
            // An expected area within the tolerance may come back as a sliver or as no path at
            // all, so a result is demanded just above it.
            if (expected > tolerance) {
                EXPECT_TRUE(result.has_value());
            }
            // No result is read as an empty path, so the samples then have to lie outside the
            // expected region.
            const PathWindingReference resultReference({result.value_or(BezierPath())},
                                                        PathWindingReference::Role::Result);
            if (result) {
                EXPECT_TRUE(PathWindingReference::allSubpathsClosed(*result));
            }
            for (const Sample& s : samples)
                EXPECT_EQ(resultReference.contains(0, s.point), op.truth(s.inA, s.inB))
                    << "at " << s.point.x() << ", " << s.point.y();
            // Adds at most one per operation, however many samples disagree. The loop over the
            // cases stops once ten have gathered.
            failures += ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > before;
        }
    }
}
