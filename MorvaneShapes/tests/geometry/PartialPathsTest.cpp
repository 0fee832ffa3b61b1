/*
 * Exercises cutting stretches out of bezier paths, forwards and in reverse, and closing a path
 * whose last line returns to its start. Paths are built by small helpers, passed to the calls
 * under test, and the result is turned into a line of text, so most checks are string comparisons
 * against a hand-written element list. Places are given either as an element index with a fraction
 * inside that element, or as one number from 0 to 1 over the whole path. Further tests check the
 * errors raised for unusable places and that a walk stays finite and inside its own subpath.
 */
#include "geometry/PartialPaths.h"

#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierSegmentIntersection.h"
#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

#include <functional>

namespace PartialPathsTestSupport {

// Elements as text ("M x y", "L x y", "C c1 c2 end", "Z"), coordinates to 4 significant places.
QString describe(const BezierPath& path)
{
    QStringList parts;
    // Values within 1e-9 of zero print as plain 0. Otherwise rounding noise such as 6e-17, or a
    // negative zero, would print as "6e-17" or "-0" and fail a comparison with "0".
    auto number = [](double v) { return QString::number(std::abs(v) < 1e-9 ? 0.0 : v, 'g', 4); };
    // Three points are needed for a curve-to, which fills in both control points and then the end;
    // move-to and line-to are read from p[0] alone.
    QPointF p[3];
    for (int i = 0; i < path.elementCount(); ++i) {
        switch (path.elementAtIndex(i, p)) {
        case NSMoveToBezierPathElement: parts << "M" << number(p[0].x()) << number(p[0].y()); break;
        case NSLineToBezierPathElement: parts << "L" << number(p[0].x()) << number(p[0].y()); break;
        case NSCurveToBezierPathElement:
            parts << "C";
            for (int k = 0; k < 3; ++k)
                parts << number(p[k].x()) << number(p[k].y());
            break;
        case NSClosePathBezierPathElement: parts << "Z"; break;
        }
    }
    // Single spaces and no trailing one, so expected strings must be spaced the same way; an empty
    // path gives an empty string.
    return parts.join(' ');
}

// The first point becomes the move-to and the others line-tos. Closing adds an element of its own,
// so three points give 4 elements when closed and 3 when open.
BezierPath polygon(std::initializer_list<QPointF> points, bool closed)
{
    BezierPath path;
    path.appendBezierPathWithPoints(QList<QPointF>(points));
    if (closed)
        path.closePath();
    return path;
}

// A path of one move-to and the segment as a curve-to.
BezierPath curvePath(const BezierSegment& segment)
{
    BezierPath path;
    path.moveToPoint(segment.p[0]);
    // The end point is passed before the two control points, while describe() prints the control
    // points first.
    path.curveToPoint(segment.p[3], segment.p[1], segment.p[2]);
    return path;
}

} // namespace PartialPathsTestSupport

// The rows bracket the closing tolerance: a gap of 0.005 turns the last line into a close-path, a
// gap of 0.02 leaves it alone. A two-element path stays open although its gap is just 0.001, and a
// closed path gets no second close-path.
TEST(PartialPaths, CleanupClosesOnlyALastLineBackAtTheStart)
{
    using PartialPathsTestSupport::describe;
    using PartialPathsTestSupport::polygon;
    struct Case {
        const char* name;
        BezierPath path;
        const char* expected;
    } cases[] = {
        {"last line ends 0.005 from the start", polygon({{0, 0}, {10, 0}, {5, 8}, {0.005, 0}}, false),
         "M 0 0 L 10 0 L 5 8 Z"},
        {"last line ends 0.02 from the start", polygon({{0, 0}, {10, 0}, {5, 8}, {0.02, 0}}, false),
         "M 0 0 L 10 0 L 5 8 L 0.02 0"},
        {"two elements", polygon({{0, 0}, {0.001, 0}}, false), "M 0 0 L 0.001 0"},
        {"already closed", polygon({{0, 0}, {10, 0}, {5, 8}}, true), "M 0 0 L 10 0 L 5 8 Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(cleanupCompletedClosedPath(c.path)), QString::fromLatin1(c.expected));
    }
}

TEST(PartialPaths, StretchesBetweenPlaces)
{
    using PartialPathsTestSupport::describe;
    using PartialPathsTestSupport::polygon;
    // Element 0 is the move-to, 1 the bottom side, 2 the right side and 3 the close-path back to
    // (0, 0). So {2, 0.5} is (100, 50) and {1, 0.5} is (50, 0), and a walk from the first to the
    // second crosses the close-path, which comes out as an ordinary line.
    const BezierPath triangle = polygon({{0, 0}, {100, 0}, {100, 100}}, true); // 4 elements
    // The move-to takes no share of a 0 to 1 position, so the four sides get a quarter each: 0.125
    // * 4 = 0.5 is halfway along the first side, (50, 0), and 0.75 * 4 = 3 is the start of the
    // close-path, (0, 100).
    const BezierPath square = polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true); // 5
    using PartialPathsTestSupport::curvePath;
    const BezierSegment cubic = BezierSegment::curve({0, 0}, {0, 100}, {100, 100}, {100, 0});
    const BezierPath curve = curvePath(cubic);
    // Restricting from 0.75 down to 0.25 gives the middle half of the curve running backwards.
    // Both reverse forms must match it, because in a path with a single segment the position along
    // the path equals the parameter on the curve.
    const QString backwardsText = describe(curvePath(cubic.restricted(0.75, 0.25)));
    using Append = std::function<QPointF(BezierPath&)>;
    // In the element form calls the first flag forces a full turn when start and end coincide, and
    // the second asks for a leading move-to. The forced row passes true and false, so its text
    // begins with "L" and goes round the triangle back to (50, 0).
    struct Case {
        const char* name;
        Append append;
        QString expected;
        // The point where the stretch ends, which the call hands back besides appending to the
        // target.
        QPointF returned;
    } cases[] = {
        {"element form wraps through the close-path",
         [&](BezierPath& to) { return addPartialPathFromPosition(triangle, {2, 0.5}, {1, 0.5}, false, true, to); },
         "M 100 50 L 100 100 L 0 0 L 50 0", {50, 0}},
        {"element form within one element",
         [&](BezierPath& to) { return addPartialPathFromPosition(triangle, {1, 0.25}, {1, 0.75}, false, true, to); },
         "M 25 0 L 75 0", {75, 0}},
        {"element form forced round the whole subpath",
         [&](BezierPath& to) { return addPartialPathFromPosition(triangle, {1, 0.5}, {1, 0.5}, true, false, to); },
         "L 100 0 L 100 100 L 0 0 L 50 0", {50, 0}},
        {"reverse element form wraps back through the close-path",
         [&](BezierPath& to) { return addReversePartialPathFromPosition(triangle, {1, 0.5}, {2, 0.5}, false, true, to); },
         "M 50 0 L 0 0 L 100 100 L 100 50", {100, 50}},
        {"reverse element form within one curve",
         [&](BezierPath& to) { return addReversePartialPathFromPosition(curve, {1, 0.75}, {1, 0.25}, false, true, to); },
         backwardsText, cubic.pointAt(0.25)},
        {"old form 0.75 to 0.25 of a square wraps without a second move",
         [&](BezierPath& to) { return addPartialPathFrom(square, 0.75f, 0.25f, true, to); },
         "M 0 100 L 0 0 L 100 0", {100, 0}},
        {"old form across elements",
         [&](BezierPath& to) { return addPartialPathFrom(square, 0.125f, 0.625f, true, to); },
         "M 50 0 L 100 0 L 100 100 L 50 100", {50, 100}},
        {"old form cuts a curve exactly",
         [&](BezierPath& to) { return addPartialPathFrom(curve, 0.25f, 0.75f, true, to); },
         describe(curvePath(cubic.restricted(0.25, 0.75))),
         cubic.pointAt(0.75)},
        {"reverse old form 0.25 back to 0.75 wraps round the start",
         [&](BezierPath& to) { return addReversePartialPathFrom(square, 0.25f, 0.75f, true, to); },
         "M 100 0 L 0 0 L 0 100", {0, 100}},
        {"reverse old form within a curve", [&](BezierPath& to) { return addReversePartialPathFrom(curve, 0.75f, 0.25f, true, to); },
         backwardsText, cubic.pointAt(0.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target for each row, so the text shows just what this one call appended.
        BezierPath to;
        const QPointF returned = c.append(to);
        EXPECT_EQ(describe(to), c.expected);
        EXPECT_NEAR(returned.x(), c.returned.x(), 1e-3);
        EXPECT_NEAR(returned.y(), c.returned.y(), 1e-3);
    }
}

TEST(PartialPaths, InvalidPlacesRaiseWithTheirMessages)
{
    using PartialPathsTestSupport::polygon;
    const BezierPath triangle = polygon({{0, 0}, {100, 0}, {100, 100}}, true);
    // Begins with a line-to on purpose. With two elements, index 1 is in range, so the range check
    // passes and the complaint about the missing move-to is the one raised.
    BezierPath noMove;
    noMove.lineToPoint({10, 0});
    noMove.lineToPoint({10, 10});
    // The triangle has elements 0 to 3, so 4 is the first index out of range. The empty path
    // reports a start past the end rather than a missing move-to, which pins the range check as
    // the earlier of the two.
    struct Case {
        const char* name;
        std::function<void(BezierPath&)> call;
        const char* message;
    } cases[] = {
        {"start past the end", [&](BezierPath& to) { addPartialPathFromPosition(triangle, {4, 0}, {1, 0}, false, true, to); },
         "Start segment (4) is past end of path (4 total)"},
        {"end past the end", [&](BezierPath& to) { addReversePartialPathFromPosition(triangle, {1, 0}, {9, 0}, false, true, to); },
         "End segment (9) is past end of path (4 total)"},
        {"empty path", [&](BezierPath& to) { addPartialPathFromPosition(BezierPath(), {0, 0}, {0, 0}, false, true, to); },
         "Start segment (0) is past end of path (0 total)"},
        {"path without a leading move-to", [&](BezierPath& to) { addPartialPathFromPosition(noMove, {1, 0}, {1, 0.5}, false, true, to); },
         "Path starts with operator other than moveto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BezierPath to;
        try {
            c.call(to);
            // Reached when the call returns normally; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const KBException& e) {
            EXPECT_EQ(e.name(), NSInvalidArgumentException);
            EXPECT_EQ(e.reason(), QString::fromLatin1(c.message));
        }
        // The target must still be empty after the error, so places have to be checked before
        // anything is appended, the leading move-to included.
        EXPECT_TRUE(to.isEmpty());
    }
}

// An end place in a subpath before the start's can never be reached walking forwards: the walk
// gives up after one turn instead of running forever, and a reverse walk never strays into the
// next subpath when its own does not end with a close-path (an open subpath wraps straight on to
// its last element).
TEST(PartialPaths, WalksStayWithinTheirSubpath)
{
    using PartialPathsTestSupport::describe;
    BezierPath twoSubpaths;
    twoSubpaths.appendBezierPathWithPoints({{0, 0}, {10, 0}, {10, 10}});                // 0-2, open
    twoSubpaths.appendBezierPathWithPoints({{50, 0}, {60, 0}, {60, 10}});               // 3-5
    twoSubpaths.closePath();                                                             // 6
    BezierPath forwards;
    // Starts at (60, 5) in the second subpath and aims for (5, 0) in the first.
    addPartialPathFromPosition(twoSubpaths, {5, 0.5}, {1, 0.5}, false, true, forwards);
    // A bound of 2 * 7 = 14 elements instead of an exact text: what matters is that the walk
    // stops.
    EXPECT_LE(forwards.elementCount(), 2 * twoSubpaths.elementCount());
    BezierPath backwards;
    // Runs from (5, 0) back to (0, 0), then continues on element 2 up to its middle, (10, 5). The
    // open end (10, 10) is not emitted as a point of its own.
    addReversePartialPathFromPosition(twoSubpaths, {1, 0.5}, {2, 0.5}, false, true, backwards);
    EXPECT_EQ(describe(backwards), "M 5 0 L 0 0 L 10 5");
}
