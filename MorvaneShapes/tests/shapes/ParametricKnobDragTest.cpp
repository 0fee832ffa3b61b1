/*
 * Drives the knobs of star, arc and arrow shapes with scripted mouse events and checks the
 * resulting parameters, the tip text and the undo step. A test attaches a shape to a host, and the
 * drag helper queues the events in a view, lets trackKnob() consume them, runs the caller's checks
 * on the dragged state and then undoes it. Because each drag ends undone, a second drag in the
 * same test starts from the shape's original parameters. Knob numbers begin at 11, while the knob
 * array counts from zero.
 */
#include "ShapeTestHost.h"

#include "shapes/KMAdjustableArcShape.h"
#include "shapes/KMAdjustableArrowShape.h"
#include "shapes/KMAdjustableStarShape.h"

#include "KytoAppKit/KAMouseTipWindow.h"
#include "geometry/KMPointArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ParametricKnobDragTestDetail {

using ShapeTestSupport::TestHost;
using ShapeTestSupport::TestView;

// A canvas point at a unit angle (degrees from +x, y down) and unit distance in a 100 x 100 box
// at the origin.
QPointF atUnitAngle(qreal degrees, qreal distance)
{
    const qreal radians = degrees * std::numbers::pi / 180;
    // The box centre (50, 50) is the unit origin, so angle 0 at distance 0.4 gives (90, 50).
    return QPointF(50 + 100 * distance * std::cos(radians), 50 + 100 * distance * std::sin(radians));
}

// Runs a drag of knob from its location through the points, then checks that it left exactly one
// undo step, named "Reshape", which restores the parameters and shape data from before.
template <typename Check>
void dragAndUndo(TestHost& host, int knob, const QList<QPointF>& through, ModifierFlags flags, Check check)
{
    UndoManager undo;
    TestView view;
    const std::optional<QVariantMap> before = host.shape->shapeData();
    // The press has to start on the knob itself; knob 11 is entry 0 of the array. All events are
    // queued before tracking starts, because tracking pulls them from the view.
    const Event down = view.scriptDrag(host.shape->knobs()->pointAtIndex(quint32(knob - 11)), through, flags);
    host.undo = &undo;
    host.shape->trackKnob(knob, down, &view);
    EXPECT_EQ(view.events.scriptedEventsLeft(), 0u);
    // Runs before the undo, while the shape still has its dragged parameters.
    check();
    // Without a real change here, the comparison after the undo would pass for a drag that did
    // nothing.
    EXPECT_NE(host.shape->shapeData(), before);
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), "Reshape");
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(host.shape->shapeData(), before);
    // The undo manager is local to this call, so the host must not keep pointing at it.
    host.undo = nullptr;
}

} // namespace ParametricKnobDragTestDetail

TEST(ParametricKnobDrag, StarPointKnobCountsPointsByAngleWithShiftToo)
{
    using namespace ParametricKnobDragTestDetail;
    TestHost host;
    host.box = {0, 0, 100, 100};
    KMAdjustableStarShape* star = host.attach(makeRef<KMAdjustableStarShape>());
    // 360 / |t + 90| for the angle t of the mouse: -52 degrees gives 9 points.
    dragAndUndo(host, 11, {atUnitAngle(-60, 0.4), atUnitAngle(-52, 0.4)}, ModifierFlag::Shift, [&] {
        EXPECT_EQ(star->starPoints(), 9);
        EXPECT_EQ(KAMouseTipWindow::title(), "9");
        EXPECT_FALSE(KAMouseTipWindow::isTipVisible());
    });
    EXPECT_EQ(star->starPoints(), 5);
    // The inner knob never goes below 0.05.
    dragAndUndo(host, 12, {QPointF(51, 50), QPointF(50, 50)}, {}, [&] { EXPECT_FLOAT_EQ(star->innerRadius(), 0.05f); });
    EXPECT_EQ(KMAdjustableStarShape::starPointsForUnitPoint({0, -1}), 32); // straight up: no turn at all
}

TEST(ParametricKnobDrag, ArcKnobShowsItsAngleInTheTip)
{
    using namespace ParametricKnobDragTestDetail;
    TestHost host;
    host.box = {0, 0, 100, 100};
    host.usesShapeTextRect = true;
    KMAdjustableArcShape* arc = host.attach(makeRef<KMAdjustableArcShape>());
    // The shape measures angles from straight up, 90 degrees away from +x. The mouse ends at 180
    // degrees, which gives 180 + 90 = 270, and the tip shows 270 - 360 = -90.
    dragAndUndo(host, 12, {QPointF(50, 100), QPointF(0, 50)}, {}, [&] {
        EXPECT_EQ(arc->endAngle(), 270);
        EXPECT_EQ(KAMouseTipWindow::title(), QStringLiteral("-90\u00B0")); // shown within -179 .. 180
        EXPECT_EQ(host.position->textScale(), arc->scaleRect());
        EXPECT_GT(host.groupNotices, 0);
    });
    EXPECT_EQ(arc->endAngle(), 30);
    // With Shift the angle moves in steps of 15 degrees (37 + 90 = 127 becomes 120).
    dragAndUndo(host, 11, {atUnitAngle(37.5, 0.4)}, ModifierFlag::Shift, [&] {
        EXPECT_EQ(arc->startAngle(), 120);
        EXPECT_EQ(KAMouseTipWindow::title(), QStringLiteral("120\u00B0"));
    });
}

TEST(ParametricKnobDrag, ArrowKnobStopsAtTheTipTheAxisAndTheBounds)
{
    using namespace ParametricKnobDragTestDetail;
    // The knob starts at (146, 25), which means width 200 - 146 = 54 and ratio (50 - 25) / 50 =
    // 0.5. A mouse at (120, 30) gives 80 and 0.4. With Shift the move there is 26 across and 5
    // down, so just the width follows; at (150, 10) it is 4 against 15, so just the ratio does.
    const struct {
        const char* what;
        QPointF mouse;
        ModifierFlags flags;
        float width;
        float ratio;
    } cases[] = {
        {"inside", {120, 30}, {}, 80, 0.4f},
        {"past the tip", {250, 30}, {}, 0, 0.4f},
        {"across the axis", {120, 70}, {}, 80, 0},
        {"beyond width and half height", {-100, -100}, {}, 200, 1},
        {"with Shift the larger change alone", {120, 30}, ModifierFlag::Shift, 80, 0.5f},
        {"with Shift the shaft alone", {150, 10}, ModifierFlag::Shift, 54, 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.box = {0, 0, 200, 100};
        host.fitsText = true;
        KMAdjustableArrowShape* arrow = host.attach(makeRef<KMAdjustableArrowShape>());
        ASSERT_TRUE(ShapeTestSupport::near(arrow->knobs()->pointAtIndex(0), QPointF(146, 25)));
        dragAndUndo(host, 11, {c.mouse}, c.flags, [&] {
            EXPECT_FLOAT_EQ(arrow->arrowWidth(), c.width);
            EXPECT_FLOAT_EQ(arrow->shaftHeightRatio(), c.ratio);
            EXPECT_EQ(host.textFlow, 0); // the text no longer resizes the arrow
        });
    }
}

TEST(ParametricKnobDrag, AClickWithoutADragChangesNothing)
{
    using namespace ParametricKnobDragTestDetail;
    TestHost host;
    host.box = {0, 0, 100, 100};
    host.attach(makeRef<KMAdjustableStarShape>());
    UndoManager undo;
    host.undo = &undo;
    TestView view;
    const Event down = view.scriptDrag(host.shape->knobs()->pointAtIndex(0), {});
    // Counted after attaching, so changes made during setup do not matter.
    const int changes = host.changes;
    host.shape->trackKnob(11, down, &view);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(host.changes, changes);
    // The knob is still selected in the view, although the shape stays as it was.
    EXPECT_EQ(view.knobs, QList<int>{11});
}

TEST(ParametricKnobs, HitAndLocateKnobsThroughFlipsAndRotation)
{
    ParametricKnobDragTestDetail::TestHost host;
    host.box = {0, 0, 100, 100};
    host.flipH = true;
    host.turn = 90;
    KMAdjustableStarShape* star = host.attach(makeRef<KMAdjustableStarShape>());
    // The left factor applies first: the unit point is flipped and then turned and placed on the
    // canvas.
    const QTransform toCanvas = host.flippednessTransform() * host.knobTransform();
    const QPointF knob12 = toCanvas.map(star->innerPointAtIndex(0));
    EXPECT_TRUE(ShapeTestSupport::near(star->knobs()->pointAtIndex(1), knob12));
    int type = 0;
    // An offset of 3 along both axes still hits, while 5 along one axis misses. The miss also
    // resets the type from -2 to 0.
    EXPECT_EQ(star->knobUnderPoint(knob12 + QPointF(3, -3), 1, &type, nullptr), 12);
    EXPECT_EQ(type, -2);
    EXPECT_EQ(star->knobUnderPoint(knob12 + QPointF(5, 0), 1, &type, nullptr), 0);
    EXPECT_EQ(type, 0);
}
