/*
 * Checks how a Bezier shape keeps its point array, its unit points and the host graphic's box in
 * step while points are set, loaded, nudged, inserted and deleted. Tests attach a shape to a
 * TestHost, which supplies the box, flips, rotation and undo manager and counts deletion requests.
 * Scaled points are in the host's coordinates, and unit points are relative to the centre of its
 * box. Mind the numbering: moveKnob() and knobUnderPoint() use the array index plus 11,
 * deleteKnob() the index plus 1, and insertKnobAtPoint() returns the bare index.
 */
#include "ShapeTestHost.h"

#include "shapes/BezierShape.h"

#include "AppKit/BezierPath.h"
#include "Foundation/GeometryStrings.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>
#include <limits>

namespace BezierShapeTestDetail {

using ShapeTestSupport::TestHost;

QList<NSBezierPathElement> elementKinds(const BezierPath& path)
{
    QList<NSBezierPathElement> kinds;
    for (int i = 0; i < path.elementCount(); ++i)
        kinds.append(path.elementAtIndex(i));
    return kinds;
}

// A host holding a Bezier shape made from polygon corners.
BezierShape* polygon(TestHost& host, const QList<QPointF>& corners)
{
    BezierShape* shape = host.attach(makeRef<BezierShape>());
    shape->setPolygonPoints(KMPointArray(corners));
    return shape;
}

bool allFinite(const KMPointArray& points)
{
    // Unit points come from a division by the box's size, so a degenerate box would show up here
    // as an infinity or a NaN.
    for (const QPointF& p : points.points()) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    }
    return true;
}

} // namespace BezierShapeTestDetail

TEST(BezierShape, PolygonCornersBecomeStraightSegmentsInPointArrayLayout)
{
    using namespace BezierShapeTestDetail;
    TestHost host;
    BezierShape* shape = polygon(host, {{0, 0}, {10, 0}, {10, 10}});
    // The array starts with anchor P0 and its outgoing handle, then holds incoming handle, anchor
    // and outgoing handle for each later corner, and ends with P0's incoming handle. Three corners
    // therefore give 9 points with the anchors at 0, 3 and 6. A corner's handles lie on the anchor
    // itself.
    EXPECT_EQ(shape->scaledPoints()->points(),
              QList<QPointF>({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {10, 10}, {0, 0}}));
    // The edge from the last corner back to P0 has no line element of its own; the close element
    // draws it.
    EXPECT_EQ(elementKinds(*shape->path()),
              QList<NSBezierPathElement>({NSMoveToBezierPathElement, NSLineToBezierPathElement,
                                          NSLineToBezierPathElement, NSClosePathBezierPathElement}));
    EXPECT_EQ(host.box, QRectF(0, 0, 10, 10));
    // Index 5 is (10, 10), the far corner of the 10 by 10 box. Measured from the centre that is
    // (10 - 5) / 10 = 0.5 on both axes.
    EXPECT_TRUE(ShapeTestSupport::near(shape->unitPoints()->pointAtIndex(5), QPointF(0.5, 0.5)));
    EXPECT_EQ(shape->fillPath(), shape->path());
}

TEST(BezierShape, ControlsWithinAHundredthOfTheirAnchorsDrawStraight)
{
    using namespace BezierShapeTestDetail;
    // The handles lie on the segment's own line, so both cases look straight and only the element
    // kind tells them apart. An offset of 0.005 is below the 0.01 limit and gives a line, while
    // 0.02 gives a curve.
    const struct {
        qreal offset;
        NSBezierPathElement second;
    } cases[] = {{0.005, NSLineToBezierPathElement}, {0.02, NSCurveToBezierPathElement}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        TestHost host;
        BezierShape* shape = host.attach(makeRef<BezierShape>());
        shape->setScaledPoints(makeRef<KMPointArray>(QList<QPointF>{
            {0, 0}, {c.offset, 0}, {10 - c.offset, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {10, 10}, {0, 0}}));
        EXPECT_EQ(shape->nonRoundedPath().elementAtIndex(1), c.second);
    }
}

TEST(BezierShape, TwoPointsOrFewerHaveNoOutlineAndZeroBounds)
{
    const Ref<BezierShape> shape = makeRef<BezierShape>();
    // A new shape already holds two points, so the limit can be tested without a host or any
    // setup.
    EXPECT_EQ(shape->scaledPoints()->count(), 2u);
    EXPECT_TRUE(shape->nonRoundedPath().isEmpty());
    EXPECT_EQ(shape->computeBounds(), QRectF());
}

// A two-click pen stroke lies on one line: the graphic keeps a small extent so that the unit
// points, and the archive made of them, stay finite.
TEST(BezierShape, PointsOnOneAxisParallelLineKeepAFiniteExtent)
{
    using namespace BezierShapeTestDetail;
    // A horizontal stroke, a vertical one and two clicks on the same spot, so the width, the
    // height or both would otherwise be zero.
    const QList<QPointF> strokes[] = {{{10, 20}, {60, 20}}, {{30, 5}, {30, 90}}, {{7, 7}, {7, 7}}};
    for (const QList<QPointF>& stroke : strokes) {
        SCOPED_TRACE(testing::Message() << stroke[0].x() << "," << stroke[0].y());
        TestHost host;
        BezierShape* shape = host.attach(makeRef<BezierShape>());
        // Empties the two points a new shape starts with; otherwise they would come before the
        // clicks and shift the indices.
        shape->setScaledPoints(makeRef<KMPointArray>(QList<QPointF>{}));
        for (const QPointF& click : stroke) {
            // Each click adds three coinciding points, an anchor's share of the array. After two
            // clicks index 5 is the last point of the second one.
            for (int i = 0; i < 3; ++i)
                shape->addPoint(click);
        }
        EXPECT_GE(host.box.width(), BezierShape::kMinimumExtent);
        EXPECT_GE(host.box.height(), BezierShape::kMinimumExtent);
        EXPECT_TRUE(allFinite(*shape->unitPoints()));
        EXPECT_TRUE(allFinite(*shape->scaledPoints()));
        EXPECT_TRUE(ShapeTestSupport::near(shape->scaledPoints()->pointAtIndex(5), stroke[1]));
        // The archive holds points as text, so a NaN has to be looked for as a word in the string.
        const QVariantList written = shape->shapeData()->value("UnitPoints").toList();
        for (const QVariant& point : written)
            EXPECT_FALSE(point.toString().contains("nan", Qt::CaseInsensitive)) << point.toString().toStdString();
    }
}

TEST(BezierShape, BadUnitPointsLoadAsFinitePoints)
{
    using namespace BezierShapeTestDetail;
    // The first list mixes non-finite numbers, 1e39, which is beyond the range of a float, text
    // that is no point, and an element that is no string. The other cases are no list at all, or
    // an empty one.
    const QVariant cases[] = {QVariantList{"{nan, 1}", "{inf, -inf}", "{1e39, 0.5}", "rubbish", 42},
                              QString("{0, 0}"), 17, QVariantMap{}, QVariantList{}};
    for (const QVariant& value : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        TestHost host;
        BezierShape* shape = host.attach(makeRef<BezierShape>());
        shape->loadShapeData(QVariantMap{{"UnitPoints", value}});
        EXPECT_TRUE(allFinite(*shape->unitPoints()));
        EXPECT_TRUE(allFinite(*shape->scaledPoints()));
        // Being finite is not enough: a loaded coordinate is also held to a fixed limit, so that
        // scaling it by the box stays within reason.
        for (const QPointF& p : shape->unitPoints()->points())
            EXPECT_LE(std::abs(p.x()), BezierShape::kMaxArchivedUnitCoordinate);
    }
    // Without the key nothing changes.
    TestHost host;
    BezierShape* shape = polygon(host, {{0, 0}, {10, 0}, {10, 10}});
    shape->loadShapeData(QVariantMap{{"Other", 1}});
    shape->loadShapeData(std::nullopt);
    EXPECT_EQ(shape->unitPoints()->count(), 9u);
}

TEST(BezierShape, UnitPointsFollowTheGraphicAndRoundTripThroughShapeData)
{
    using namespace BezierShapeTestDetail;
    TestHost host;
    BezierShape* shape = polygon(host, {{0, 0}, {10, 0}, {10, 10}});
    host.box = {100, 100, 20, 40};
    host.flipH = true;
    // Rebuilds the scaled points from the unit points after the box has changed. P0 is at (-0.5,
    // -0.5); the horizontal flip turns x into 0.5, so it lands at 110 + 0.5 * 20 = 120 and 120 -
    // 0.5 * 40 = 100.
    host.resetPath();
    EXPECT_TRUE(ShapeTestSupport::near(shape->scaledPoints()->pointAtIndex(0), QPointF(120, 100)));

    TestHost other;
    // The archive carries unit points only, so the second host needs the same box and flip before
    // its scaled points can match.
    other.box = host.box;
    other.flipH = true;
    BezierShape* copy = other.attach(makeRef<BezierShape>());
    copy->loadShapeData(shape->shapeData());
    EXPECT_EQ(*copy->scaledPoints(), *shape->scaledPoints());
    EXPECT_TRUE(copy->isSimilarToShape(*shape));
    const Ref<Shape> duplicate = shape->copy();
    EXPECT_TRUE(duplicate->isSimilarToShape(*shape));
    // Knob 14 is index 3. The flip has put P1 at (100, 100), and 20 of the box's 40 points of
    // height bring it to the middle.
    copy->moveKnob(14, {0, 20}); // P1 to the middle of the left edge
    EXPECT_FALSE(copy->isSimilarToShape(*shape));
}

TEST(BezierShape, RotatedBoundsEncloseTheOutlineInTheGraphicsFrame)
{
    using namespace BezierShapeTestDetail;
    TestHost host;
    host.turn = 30;
    BezierShape* shape = polygon(host, {{0, 0}, {40, 0}, {40, 20}, {0, 20}});
    // The outline drawn through the rotated graphic is where the points were put.
    EXPECT_TRUE(ShapeTestSupport::near(shape->scaledPoints()->pointAtIndex(3), QPointF(40, 0)));
    // Turned back by the rotation, the outline fills the bounds exactly.
    BezierPath turned = *shape->path();
    // QTransform applies the last call first: the centre moves to the origin, the outline turns by
    // -30 degrees, and the centre moves back. Turning about any other point would shift the bounds
    // and fail the centre check.
    QTransform back;
    back.translate(host.box.center().x(), host.box.center().y());
    back.rotate(-30);
    back.translate(-host.box.center().x(), -host.box.center().y());
    turned.transformUsingAffineTransform(back);
    const QRectF unturned = turned.bounds();
    EXPECT_NEAR(unturned.width(), host.box.width(), 1e-3);
    EXPECT_NEAR(unturned.height(), host.box.height(), 1e-3);
    EXPECT_TRUE(ShapeTestSupport::near(unturned.center(), host.box.center()));
}

TEST(BezierShape, DeletingAnchorsKeepsTheOuterHandles)
{
    using namespace BezierShapeTestDetail;
    TestHost host;
    BezierShape* shape = polygon(host, {{0, 0}, {30, 0}, {30, 30}});
    const QList<QPointF> before = shape->scaledPoints()->points();
    shape->deleteKnob(2); // a control point: ignored
    EXPECT_EQ(shape->scaledPoints()->count(), 9u);
    // Knob 1 is index 0. P0 goes together with its handles at 1 and 8, and the remaining order is
    // 3, 4, 5, 6, 7, 2: P1's incoming handle moves to the end because P1 now leads.
    shape->deleteKnob(1); // anchor P0
    const QList<QPointF> after = shape->scaledPoints()->points();
    ASSERT_EQ(after.size(), 6);
    EXPECT_TRUE(ShapeTestSupport::near(after[0], before[3])); // the old P1 leads
    EXPECT_TRUE(ShapeTestSupport::near(after[4], before[7])); // P2's outgoing handle stays
    EXPECT_TRUE(ShapeTestSupport::near(after[5], before[2])); // P1's incoming handle closes onto it
    EXPECT_EQ(host.deletions, 0);
    // Two anchors cannot lose one and still have an outline, so the host is asked to delete the
    // graphic and the points stay as they were.
    shape->deleteKnob(4);                  // six points left: the graphic goes
    EXPECT_EQ(host.deletions, 1);
    EXPECT_EQ(shape->scaledPoints()->count(), 6u);

    TestHost square;
    BezierShape* four = polygon(square, {{0, 0}, {30, 0}, {30, 30}, {0, 30}});
    const QList<QPointF> corners = four->scaledPoints()->points();
    // Knob 4 is index 3, so indices 2 to 4 go and 12 points become 9. The old index 5, P2's
    // incoming handle, moves down to 2.
    four->deleteKnob(4); // anchor P1 with both its handles
    const QList<QPointF> left = four->scaledPoints()->points();
    ASSERT_EQ(left.size(), 9);
    EXPECT_TRUE(ShapeTestSupport::near(left[1], corners[1]));
    EXPECT_TRUE(ShapeTestSupport::near(left[2], corners[5]));
}

TEST(BezierShape, NudgingAnAnchorMovesItWithItsHandles)
{
    using namespace BezierShapeTestDetail;
    TestHost host;
    UndoManager undo;
    BezierShape* shape = polygon(host, {{0, 0}, {30, 0}, {30, 30}});
    const QList<QPointF> before = shape->scaledPoints()->points();
    // Attached only after the polygon is built, so that the undo below takes back the nudge and
    // not the setup.
    host.undo = &undo;
    shape->moveKnob(11, {5, 5});
    const QList<QPointF> after = shape->scaledPoints()->points();
    // P0's incoming handle sits at the end of the array, at index 8, and has to move along with 0
    // and 1.
    for (const int i : {0, 1, 8})
        EXPECT_TRUE(ShapeTestSupport::near(after[i], before[i] + QPointF(5, 5))) << i;
    for (const int i : {2, 3, 4, 5, 6, 7})
        EXPECT_TRUE(ShapeTestSupport::near(after[i], before[i])) << i;
    // Knobs 10 and 25 stand for indices -1 and 14, outside the nine points. They change nothing
    // and must not leave an undo step that would hide the first nudge.
    shape->moveKnob(10, {5, 5});
    shape->moveKnob(25, {5, 5});
    undo.undo();
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(ShapeTestSupport::near(shape->scaledPoints()->pointAtIndex(quint32(i)), before[i])) << i;
}

TEST(BezierShape, InsertingOnASegmentAddsAnAnchorWithRetractedHandles)
{
    using namespace BezierShapeTestDetail;
    TestHost host;
    UndoManager undo;
    BezierShape* shape = polygon(host, {{0, 0}, {30, 0}, {30, 30}});
    host.undo = &undo;
    // A miss returns -1 and leaves no undo step behind.
    EXPECT_EQ(shape->insertKnobAtPoint({200, 200}), -1);
    EXPECT_FALSE(undo.canUndo());
    const int anchor = shape->insertKnobAtPoint({30, 12}); // on the second segment
    // The new trio goes in after P1's outgoing handle at 4 and takes 5 to 7, with its anchor at 6.
    // P2's incoming handle, anchor and outgoing handle move up to 8 to 10.
    EXPECT_EQ(anchor, 6);
    ASSERT_EQ(shape->scaledPoints()->count(), 12u);
    for (const int i : {5, 6, 7})
        EXPECT_TRUE(ShapeTestSupport::near(shape->scaledPoints()->pointAtIndex(quint32(i)), QPointF(30, 12)));
    EXPECT_EQ(shape->insertKnobAtPoint({15, -15}), 3); // within the padding of the first
    // Both insertions fall into one undo step, so a single undo goes straight back to the 9
    // points.
    undo.undo();
    EXPECT_EQ(shape->scaledPoints()->count(), 9u);
}

TEST(BezierShape, CommandLetsHandlesWinOverTheirAnchors)
{
    using namespace BezierShapeTestDetail;
    TestHost host;
    BezierShape* shape = polygon(host, {{0, 0}, {30, 0}, {30, 30}});
    ShapeTestSupport::TestView view;
    int type = 0;
    EXPECT_EQ(shape->knobUnderPoint({30, 1}, 1, &type, &view), 14); // anchor P1 at index 3
    EXPECT_EQ(type, -2);
    // The modifier is read from the view's current event and not passed in, so the event must be
    // set before the call. Indices 2, 3 and 4 coincide at P1, and Command alone changes which of
    // them is hit.
    view.events.setCurrentEvent(Event::mouse(EventType::LeftMouseDown, {30, 1}, ModifierFlag::Command));
    EXPECT_EQ(shape->knobUnderPoint({30, 1}, 1, &type, &view), 15); // its outgoing handle
    EXPECT_EQ(shape->knobUnderPoint({100, 100}, 1, &type, &view), 0);
    EXPECT_EQ(type, 0);
}

TEST(BezierShape, KnobsOverlapWhenDistinctPointsCrowd)
{
    using namespace BezierShapeTestDetail;
    TestHost host;
    BezierShape* shape = polygon(host, {{0, 0}, {30, 0}, {30, 30}});
    // At scale 1 the limit is 1.5 x 7 = 10.5 points, well below the 30 points between neighbouring
    // corners.
    EXPECT_FALSE(shape->areKnobsOverlapping(1)); // coinciding handles do not count
    EXPECT_TRUE(shape->areKnobsOverlapping(3));  // 1.5 x 7 x 3 = 31.5 points
}

TEST(BezierShape, PolarConversionsKeepAnglesWithinOneTurn)
{
    qreal angle = -1, length = -1;
    BezierShape::convertPointToPolar({10, 0}, {10, 10}, &angle, &length);
    // The point lies 10 above the centre with y growing downwards, so the angle is 270 rather than
    // -90. Coinciding points have no direction and give angle 0.
    EXPECT_DOUBLE_EQ(angle, 270);
    EXPECT_DOUBLE_EQ(length, 10);
    BezierShape::convertPointToPolar({10, 10}, {10, 10}, &angle, &length);
    EXPECT_DOUBLE_EQ(angle, 0);
    EXPECT_TRUE(ShapeTestSupport::near(BezierShape::convertPolarToPoint(90, 5, {1, 1}), QPointF(1, 6)));
}
