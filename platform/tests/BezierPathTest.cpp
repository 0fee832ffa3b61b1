/*
 * Checks how BezierPath stores its elements and what it derives from them: bounds, containment,
 * orientation, reversed and transformed copies, arcs and rounded rectangles, Qt conversions,
 * equality with hashing, and archiving. Coordinates go in as doubles, are held as 32-bit floats
 * and come back as doubles, so expected values are either exact in a float or compared with a
 * margin. Reading back goes mostly through elementAtIndex, which returns the element's kind and
 * fills an optional array with its points. The tests share no state, and each builds the paths it
 * needs.
 */
#include "AppKit/BezierPath.h"
#include "KytoAppKit/KACGAddRoundedRect.h"
#include "KytoBase/KBAssert.h"

#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

BezierPath square(const QRectF& r)
{
    return BezierPath::bezierPathWithRect(r);
}

} // namespace

TEST(BezierPath, KeepsElementKindsAndFloatPoints)
{
    BezierPath p;
    p.moveToPoint({0.1, 0});
    p.lineToPoint({10, 0});
    // The end point is passed first and the two control points after it, but elementAtIndex hands
    // them back with the controls first and the end point last.
    p.curveToPoint({20, 10}, {12, 0}, {20, 8});
    p.closePath();
    ASSERT_EQ(p.elementCount(), 4);
    QPointF pts[3];
    // The kinds are compared here as plain numbers, 0 for move, 1 for line, 2 for curve and 3 for
    // close, so renumbering the enum breaks this test.
    EXPECT_EQ(p.elementAtIndex(0, pts), 0);
    EXPECT_EQ(pts[0].x(), double(0.1f)); // stored as a 32-bit float
    EXPECT_EQ(p.elementAtIndex(1), 1);
    EXPECT_EQ(p.elementAtIndex(2, pts), 2);
    EXPECT_EQ(pts[0], QPointF(12, 0));
    EXPECT_EQ(pts[1], QPointF(20, 8));
    EXPECT_EQ(pts[2], QPointF(20, 10));
    EXPECT_EQ(p.elementAtIndex(3), 3);
    EXPECT_EQ(p.currentPoint(), QPointF(0.1f, 0)); // a close-path returns to the subpath start
    EXPECT_EQ(p.elementEndPoint(3), QPointF(0.1f, 0));
    // This is the point where segment 2 starts, which is the end of element 1.
    EXPECT_EQ(p.currentpointForSegment(2), QPointF(10, 0));
    // An index outside the path throws at either end; it is not clamped as positions are.
    EXPECT_THROW(p.elementAtIndex(4), KBException);
    EXPECT_THROW(p.elementAtIndex(-1), KBException);

    // Replacement points use the order of elementAtIndex, so the third one becomes the curve's
    // end.
    const QPointF replacement[3] = {{1, 1}, {2, 2}, {3, 3}};
    p.setAssociatedPoints(replacement, 2);
    p.elementAtIndex(2, pts);
    EXPECT_EQ(pts[2], QPointF(3, 3));
}

TEST(BezierPath, BoundsFollowCurveExtremaWhileControlBoundsHoldEveryPoint)
{
    BezierPath p;
    p.moveToPoint({0, 0});
    p.curveToPoint({100, 0}, {0, 100}, {100, 100});
    EXPECT_EQ(p.controlPointBounds(), QRectF(0, 0, 100, 100));
    // The control points' y values are 0, 100, 100, 0, so the curve's height is 300t(1 - t). That
    // is 75 at t = 0.5, well under the 100 of the control bounds.
    const QRectF b = p.bounds();
    EXPECT_DOUBLE_EQ(b.left(), 0);
    EXPECT_DOUBLE_EQ(b.width(), 100);
    EXPECT_NEAR(b.height(), 75, 1e-9); // the curve peaks at t = 0.5
    EXPECT_EQ(BezierPath().bounds(), QRectF());
    EXPECT_EQ(BezierPath().controlPointBounds(), QRectF());
}

TEST(BezierPath, ContainmentFollowsTheWindingRule)
{
    // Two nested squares drawn the same way round: the inner one is a hole only under even-odd.
    BezierPath p = square({0, 0, 100, 100});
    p.appendBezierPath(square({25, 25, 50, 50}));
    // Both outlines run round the hole, but only the outer one runs round the ring. A count of 2
    // is inside under the default non-zero rule and outside under even-odd, while a count of 1 is
    // inside under both.
    const QPointF hole(50, 50), ring(10, 10), outside(150, 50);
    EXPECT_TRUE(p.containsPoint(hole));
    EXPECT_TRUE(p.containsPoint(ring));
    EXPECT_FALSE(p.containsPoint(outside));
    p.setWindingRule(NSEvenOddWindingRule);
    EXPECT_FALSE(p.containsPoint(hole));
    EXPECT_TRUE(p.containsPoint(ring));
    // An open subpath fills as if closed.
    BezierPath open;
    open.appendBezierPathWithPoints({{0, 0}, {100, 0}, {100, 100}});
    // The implied closing edge is the diagonal from (100, 100) back to (0, 0); (90, 10) lies below
    // it, inside the triangle, and (10, 90) above it.
    EXPECT_TRUE(open.containsPoint({90, 10}));
    EXPECT_FALSE(open.containsPoint({10, 90}));
}

TEST(BezierPath, ReversingRunsEverySubpathBackwardsAndTwiceRestoresIt)
{
    BezierPath p;
    p.moveToPoint({0, 0});
    p.lineToPoint({10, 0});
    p.curveToPoint({20, 10}, {15, 0}, {20, 5});
    p.moveToPoint({50, 50});
    p.lineToPoint({60, 50});
    p.lineToPoint({60, 60});
    p.closePath();
    const BezierPath r = p.bezierPathByReversingPath();
    ASSERT_EQ(r.elementCount(), p.elementCount());
    QPointF pts[3];
    EXPECT_EQ(r.elementAtIndex(0, pts), NSMoveToBezierPathElement);
    EXPECT_EQ(pts[0], QPointF(60, 60)); // the closed subpath came last, so it goes first
    // The closing edge remains a close-path and now runs from (50, 50) to (60, 60), so the element
    // count does not change.
    EXPECT_EQ(r.elementAtIndex(3), NSClosePathBezierPathElement);
    EXPECT_EQ(r.elementAtIndex(4, pts), NSMoveToBezierPathElement);
    EXPECT_EQ(pts[0], QPointF(20, 10));
    EXPECT_EQ(r.elementAtIndex(5, pts), NSCurveToBezierPathElement);
    // Run backwards, the curve swaps its control points and ends at (10, 0), where it used to
    // begin.
    EXPECT_EQ(pts[0], QPointF(20, 5));
    EXPECT_EQ(pts[1], QPointF(15, 0));
    EXPECT_EQ(pts[2], QPointF(10, 0));
    EXPECT_TRUE(r.bezierPathByReversingPath() == p);
}

TEST(BezierPath, OrientationFlipsWhenReversed)
{
    const BezierPath counterClockwise = square({0, 0, 10, 10}); // increasing angle in a y-up frame
    EXPECT_FALSE(counterClockwise.isClockwise());
    EXPECT_TRUE(counterClockwise.bezierPathByReversingPath().isClockwise());
    EXPECT_FALSE(BezierPath::bezierPathWithOvalInRect({0, 0, 10, 10}).isClockwise());
}

TEST(BezierPath, TransformMovesEveryPoint)
{
    BezierPath p;
    p.moveToPoint({1, 2});
    p.curveToPoint({3, 4}, {1, 3}, {2, 4});
    QTransform t;
    // QTransform puts each new step in front of the earlier ones, so points are scaled first and
    // then moved: (1, 2) becomes (2, 6) and then (12, 26). Swapping these two calls would change
    // the result.
    t.translate(10, 20);
    t.scale(2, 3);
    p.transformUsingAffineTransform(t);
    QPointF pts[3];
    p.elementAtIndex(0, pts);
    EXPECT_EQ(pts[0], QPointF(12, 26));
    p.elementAtIndex(1, pts);
    EXPECT_EQ(pts[0], QPointF(12, 29));
    EXPECT_EQ(pts[2], QPointF(16, 32));
}

TEST(BezierPath, OvalAndArcsLieOnTheirCircle)
{
    const BezierPath oval = BezierPath::bezierPathWithOvalInRect({0, 0, 100, 100});
    // A move-to, four quarter curves and a close-path.
    ASSERT_EQ(oval.elementCount(), 6);
    EXPECT_EQ(oval.elementAtIndex(5), NSClosePathBezierPathElement);
    // The last fifth of the positions falls on the close-path, which has no length because the
    // fourth quarter already ends at the start, so those points lie on the circle too. The margin
    // is 50 * 3e-4 = 0.015.
    for (float pos = 0; pos <= 1.0f; pos += 0.05f) {
        const QPointF q = oval.getPointForPosition(pos, 0) - QPointF(50, 50);
        EXPECT_NEAR(std::hypot(q.x(), q.y()), 50, 50 * 3e-4) << pos; // cubic circle error
    }

    // Each quarter turn takes one curve, so 270 degrees gives three. Going from 90 to 0
    // counter-clockwise sweeps 270 degrees, and clockwise only 90. Equal angles sweep nothing and
    // leave just the starting point, 10 * (cos 30, sin 30).
    struct Case {
        double start, end;
        bool clockwise;
        int curves;
        QPointF last;
    } cases[] = {
        {0, 90, false, 1, {0, 10}},
        {0, 270, false, 3, {0, -10}},
        {90, 0, false, 3, {10, 0}},  // counter-clockwise the long way round
        {90, 0, true, 1, {10, 0}},
        {0, 720, false, 4, {10, 0}}, // more than a turn draws one full circle
        {30, 30, false, 0, {8.660254, 5}},
    };
    for (const Case& c : cases) {
        BezierPath p;
        p.appendBezierPathWithArcWithCenter({0, 0}, 10, c.start, c.end, c.clockwise);
        // The extra element is the move-to that an empty path needs before its first curve.
        EXPECT_EQ(p.elementCount(), 1 + c.curves) << c.start << " " << c.end;
        EXPECT_NEAR(p.currentPoint().x(), c.last.x(), 1e-5);
        EXPECT_NEAR(p.currentPoint().y(), c.last.y(), 1e-5);
    }
    // A second arc joins the first with a line-to.
    BezierPath joined;
    joined.moveToPoint({-50, 0});
    joined.appendBezierPathWithArcWithCenter({0, 0}, 10, 180, 360);
    EXPECT_EQ(joined.elementAtIndex(1), NSLineToBezierPathElement);
}

TEST(BezierPath, ArcFromPointIsTangentToBothLegs)
{
    BezierPath p;
    p.moveToPoint({0, 0});
    // The legs meet at a right angle, so the arc touches each of them one radius from the corner:
    // 100 - 20 = 80 along the first leg and 20 up the second.
    p.appendBezierPathWithArcFromPoint({100, 0}, {100, 100}, 20);
    QPointF pts[3];
    ASSERT_EQ(p.elementAtIndex(1, pts), NSLineToBezierPathElement);
    EXPECT_NEAR(pts[0].x(), 80, 1e-4);
    EXPECT_NEAR(pts[0].y(), 0, 1e-4);
    EXPECT_NEAR(p.currentPoint().x(), 100, 1e-4);
    EXPECT_NEAR(p.currentPoint().y(), 20, 1e-4);
    // Collinear legs leave only a line to the corner.
    BezierPath straight;
    straight.moveToPoint({0, 0});
    straight.appendBezierPathWithArcFromPoint({10, 0}, {20, 0}, 5);
    EXPECT_EQ(straight.elementCount(), 2);
    EXPECT_EQ(straight.currentPoint(), QPointF(10, 0));
}

TEST(BezierPath, RoundedRectangleRoundsClampedCorners)
{
    BezierPath p = BezierPath::bezierPathWithRoundedRect({0, 0, 100, 50}, 10);
    EXPECT_EQ(p.bounds(), QRectF(0, 0, 100, 50));
    // The corner arc has its centre at (10, 10) and radius 10, while (1, 1) is about 12.7 from
    // that centre.
    EXPECT_FALSE(p.containsPoint({1, 1}));   // cut off by the corner arc
    EXPECT_TRUE(p.containsPoint({10, 10}));
    EXPECT_EQ(p.elementAtIndex(p.elementCount() - 1), NSClosePathBezierPathElement);

    // A radius above half the shorter side becomes that half: the short ends are half circles.
    BezierPath stadium = BezierPath::bezierPathWithRoundedRect({0, 0, 100, 50}, 80);
    // The radius 80 is cut to 25, which makes the right-hand end a half circle about (75, 25).
    const QPointF q = stadium.getPointForPosition(0.25f, 0) - QPointF(75, 25);
    EXPECT_NEAR(std::hypot(q.x(), q.y()), 25, 0.05);

    // Zero radii give the plain rectangle outline: move-to, three line-tos, close-path.
    BezierPath sharp;
    KACGAddRoundedRect(sharp, {0, 0, 10, 10}, 0, 0, 0, 0);
    EXPECT_EQ(sharp.elementCount(), 5);
    BezierPath none;
    // A rectangle without width adds no elements, even when radii are given.
    KACGAddRoundedRect(none, {0, 0, 0, 10}, 5, 5, 5, 5);
    EXPECT_TRUE(none.isEmpty());
}

TEST(BezierPath, QPainterPathConversionRestartsAfterClose)
{
    BezierPath p;
    p.moveToPoint({0, 0});
    p.lineToPoint({10, 0});
    p.lineToPoint({10, 10});
    p.closePath();
    p.lineToPoint({-10, 0}); // continues from the subpath start
    const QPainterPath qp = p.toQPainterPath();
    // move, line, line, closing line; then a fresh move to (0, 0) and the line.
    ASSERT_EQ(qp.elementCount(), 6);
    EXPECT_TRUE(qp.elementAt(4).isMoveTo());
    EXPECT_EQ(QPointF(qp.elementAt(4)), QPointF(0, 0));
    p.setWindingRule(NSEvenOddWindingRule);
    EXPECT_EQ(p.toQPainterPath().fillRule(), Qt::OddEvenFill);

    QPainterPath curve;
    curve.moveTo(1, 2);
    // QPainterPath takes both control points before the end point, the order elementAtIndex uses,
    // so (7, 8) is expected last.
    curve.cubicTo(3, 4, 5, 6, 7, 8);
    const BezierPath back = BezierPath::fromQPainterPath(curve);
    QPointF pts[3];
    ASSERT_EQ(back.elementCount(), 2);
    EXPECT_EQ(back.elementAtIndex(1, pts), NSCurveToBezierPathElement);
    EXPECT_EQ(pts[0], QPointF(3, 4));
    EXPECT_EQ(pts[2], QPointF(7, 8));
}

TEST(BezierPath, PenCarriesTheStrokeState)
{
    BezierPath p;
    p.setLineWidth(4);
    p.setLineCapStyle(NSRoundLineCapStyle);
    p.setLineJoinStyle(NSBevelLineJoinStyle);
    // Qt measures dashes in pen widths, so at width 4 the lengths 8, 4, 2 become 2, 1, 0.5 and the
    // offset 4 becomes 1.
    p.setLineDash({8, 4, 2}, 4);
    const QPen pen = p.pen(Qt::red);
    EXPECT_EQ(pen.widthF(), 4);
    EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
    EXPECT_EQ(pen.joinStyle(), Qt::BevelJoin);
    // In pen widths, an odd pattern repeated to an even count.
    EXPECT_EQ(pen.dashPattern(), (QList<qreal>{2, 1, 0.5, 2, 1, 0.5}));
    EXPECT_EQ(pen.dashOffset(), 1);
    EXPECT_EQ(BezierPath().pen(Qt::black).style(), Qt::SolidLine);
}

TEST(BezierPath, EqualByContentAndHashedAlike)
{
    BezierPath a = square({0, 0, 10, 10});
    BezierPath b = square({0, 0, 10, 10});
    b.setLineWidth(7); // stroke state is not content
    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));

    BezierPath negativeZero, positiveZero;
    // The two zeros compare equal but differ in their sign bit, so a hash taken over the raw bytes
    // would give equal paths different hashes.
    negativeZero.moveToPoint({-0.0, 1});
    positiveZero.moveToPoint({0.0, 1});
    EXPECT_TRUE(negativeZero == positiveZero);
    EXPECT_EQ(qHash(negativeZero), qHash(positiveZero));

    // Floats near 10 are about a millionth apart, so 10.0001 is still a different value once
    // stored.
    BezierPath c = square({0, 0, 10, 10.0001});
    EXPECT_FALSE(a == c);
    BezierPath d = a;
    // The first elements still match those of the other path; only the added one tells them apart.
    d.lineToPoint({0, 0});
    EXPECT_FALSE(a == d);
}

TEST(BezierPathArchive, RoundTripsEveryElementAndPointExactly)
{
    BezierPath p;
    // These values strain the conversion to text: one near the largest float, one below the
    // smallest normal float, a negative zero, thirds, and 16777217, which a float cannot hold.
    // They are rounded when stored, and the archive has to reproduce the stored values, not the
    // ones written here.
    p.moveToPoint({0.1, -1e-7});
    p.lineToPoint({3.4e38, 12.5});
    p.curveToPoint({1.0 / 3, 2.0 / 3}, {-0.0, 16777217}, {1e-38, 123456.789});
    p.closePath();
    p.moveToPoint({5, 5});
    p.setWindingRule(NSEvenOddWindingRule);
    const QVariant plist = p.propertyListRepresentation();
    BezierPath back;
    ASSERT_TRUE(back.loadPropertyListRepresentation(plist));
    EXPECT_TRUE(back == p);
    EXPECT_EQ(qHash(back), qHash(p));
    EXPECT_EQ(back.windingRule(), NSEvenOddWindingRule);
    // Written in the shortest form that reads back exactly.
    EXPECT_EQ(plist.toMap().value("Elements").toList().at(1).toString(), "L 3.4e+38 12.5");
}

TEST(BezierPathArchive, RejectsMalformedArchives)
{
    auto archive = [](QVariantList elements) {
        QVariantMap m;
        m.insert("Elements", elements);
        return QVariant(m);
    };
    // The first three cases have no usable element list. The others each break one element: an
    // unknown or doubled letter, too few or too many numbers, a value that is not finite or not a
    // number, or an entry that is not a string.
    const QVariant cases[] = {
        QVariant(),
        QVariant(QStringLiteral("M 0 0")),
        QVariant(QVariantMap{}),
        archive({"M 0"}),
        archive({"M 0 0 1"}),
        archive({"Q 0 0"}),
        archive({"MM 0 0"}),
        archive({"L nan 0"}),
        archive({"L inf 0"}),
        archive({"L 1e40 0"}), // overflows a 32-bit float
        archive({"C 1 2 3 4 5"}),
        archive({"Z 1 1"}),
        archive({QVariant(qint64(3))}),
        archive({"L x 0"}),
    };
    for (const QVariant& c : cases) {
        // Starting from a filled path shows that a failed load empties it and does not leave the
        // old outline behind.
        BezierPath p = square({0, 0, 1, 1});
        EXPECT_FALSE(p.loadPropertyListRepresentation(c)) << c.toString().toStdString();
        EXPECT_TRUE(p.isEmpty());
    }
    BezierPath p;
    // Extra spaces are accepted, and so is an archive that names no winding rule.
    EXPECT_TRUE(p.loadPropertyListRepresentation(archive({"M 0 0", " L  1   2 ", "Z"})));
    EXPECT_EQ(p.elementCount(), 3);
}
