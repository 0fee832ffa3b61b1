// The fill pane's dial and centre picker driven by scripted events, as their tracking loops
// read them: what the target is told on a press, a drag, with Shift and on a change of Shift
// alone; where the dial's markers go; how the centre snaps, clamps and converts.
#include "inspectors/KMCenterPointView.h"
#include "inspectors/RotationView.h"

#include "AppKit/Color.h"
#include "AppKit/ScriptedEventSource.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Dial::Dial sizes the view with the same value, so offsets from kCentre, which is (32, 32), land
// where a test means them to. The rim presses use 32 - 2 = 30 points from the centre.
constexpr int kSide = 64;
constexpr QPointF kCentre(kSide / 2.0, kSide / 2.0);

// Keeps each message in order, so a test can check how many were sent as well as their values.
struct AngleRecorder : RotationViewTarget {
    void rotateToDegrees(float degrees) override { angles.append(degrees); }
    QList<float> angles;
};

struct CentreRecorder : KMCenterPointViewTarget {
    void setCenterPoint(QPointF center) override { centres.append(center); }
    QList<QPointF> centres;
};

// The drag from press through moves to a release where the last move was.
template <typename View>
void drag(View& view, const Event& press, std::initializer_list<Event> then)
{
    // The whole script is queued before trackMouse is called, because the tracking loop reads its
    // events from the source while that call runs.
    ScriptedEventSource source;
    // With no further events the release falls on the press itself. A change of modifiers is not a
    // move, so its position never becomes the release point.
    QPointF last = press.locationInView;
    for (const Event& event : then) {
        source.addEvent(event);
        if (event.type != EventType::FlagsChanged)
            last = event.locationInView;
    }
    source.addEvent(Event::mouse(EventType::LeftMouseUp, last));
    view.trackMouse(press, source);
    // A disabled view may return without reading an event, so what is left in the queue is only
    // checked for an enabled one.
    if (view.isEnabled()) {
        EXPECT_EQ(source.scriptedEventsLeft(), 0u) << "the loop ends at the release";
    }
}

Event down(QPointF at, ModifierFlags flags = {}) { return Event::mouse(EventType::LeftMouseDown, at, flags); }
Event moved(QPointF at, ModifierFlags flags = {}) { return Event::mouse(EventType::LeftMouseDragged, at, flags); }

struct Dial {
    Dial()
    {
        view.resize(kSide, kSide);
        view.setTarget(&target);
    }
    RotationView view;
    AngleRecorder target;
};

} // namespace

TEST(RotationView, ARimPressTurnsToThePointerAtOnceAndAnInsidePressWithoutMotionSendsNothing)
{
    Dial dial;
    dial.view.setFloatValue(10);
    // Straight below the centre, on the rim: clockwise from the right is 90 degrees.
    drag(dial.view, down(kCentre + QPointF(0, kSide / 2.0 - 2)), {});
    EXPECT_EQ(dial.target.angles, QList<float>{90});
    EXPECT_EQ(dial.view.floatValue(), 90);
    EXPECT_FALSE(dial.view.mouseIsDown());

    Dial inside;
    inside.view.setFloatValue(10);
    // The press is about 8.5 points from the centre, far inside the rim at 30. With no motion
    // there is no turn to add, so the angle of 10 stays.
    drag(inside.view, down(kCentre + QPointF(8, 3)), {});
    EXPECT_TRUE(inside.target.angles.isEmpty());
    EXPECT_EQ(inside.view.floatValue(), 10);

    // Inside, the dial turns by the pointer's motion from the press: a quarter turn.
    drag(inside.view, down(kCentre + QPointF(10, 0)), {moved(kCentre + QPointF(0, 10))});
    // With y pointing down, (10, 0) is at 0 degrees and (0, 10) at 90. The difference is added to
    // the starting 10 and gives 100; the press and the release add no message of their own.
    EXPECT_EQ(inside.target.angles, QList<float>{100});

    Dial disabled;
    disabled.view.setEnabled(false);
    drag(disabled.view, down(kCentre + QPointF(0, kSide / 2.0 - 2)), {});
    EXPECT_TRUE(disabled.target.angles.isEmpty());
}

TEST(RotationView, ShiftGivesMultiplesOf15AndAChangeOfShiftAloneResnapsWhereThePointerIs)
{
    Dial dial;
    const QPointF start = kCentre + QPointF(20, 0);
    // atan2(8, 18) is 23.96 degrees: 23 without Shift.
    const QPointF near23 = kCentre + QPointF(18, 8);
    drag(dial.view, down(start, ModifierFlag::Shift), {moved(near23, ModifierFlag::Shift), moved(kCentre + QPointF(10, 10), ModifierFlag::Shift)});
    // Without this check an empty list would pass the loop below.
    ASSERT_FALSE(dial.target.angles.isEmpty());
    for (float angle : dial.target.angles)
        EXPECT_EQ(std::fmod(angle, 15.0f), 0.0f) << angle;

    Dial plain;
    // The pointer stays at 23.96 degrees after the one move. Pressing Shift takes it to 30, which
    // is 6.04 away while 15 is 8.96 away, and letting Shift go brings back 23.
    drag(plain.view, down(start), {moved(near23), Event::flagsChanged(ModifierFlag::Shift), Event::flagsChanged({})});
    EXPECT_EQ(plain.target.angles, (QList<float>{23, 30, 23}));
}

TEST(RotationView, FourMarkersSitRightBelowLeftAndAboveAtAngleZeroAndFollowTheAngle)
{
    Dial dial;
    dial.view.setBlipCount(4);
    const QList<QRectF> places = dial.view.blipRects();
    ASSERT_EQ(places.size(), 4);
    const QPointF c = dial.view._center();
    const QPointF expected[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}; // widget coordinates: y down
    const qreal radius = kSide / 2.0 - RotationView::kMarkerInset;
    for (int i = 0; i < 4; ++i) {
        // The distance between marker and expected place may be up to one point in any direction,
        // so the rectangles need not be centred on fractional positions.
        const QPointF off = places[i].center() - (c + expected[i] * radius);
        EXPECT_LE(std::hypot(off.x(), off.y()), 1.0) << "marker " << i;
    }
    dial.view.setFloatValue(90);
    // A quarter turn puts the first marker on the vertical line through the centre, so its x is
    // compared with the centre's.
    EXPECT_LE(std::abs(dial.view.blipRects().first().center().x() - c.x()), 1.0) << "the first marker shows the angle";
}

TEST(RotationView, ADisabledDialDrawsItsDiscInLightGreyWhateverTheBlendsColours)
{
    Dial dial;
    dial.view.setColor(Color::redColor());
    dial.view.setGradientColor(Color::blueColor());
    dial.view.setEnabled(false);
    // The middle is taken from the image's own size, which is larger than 64 when the device pixel
    // ratio is above 1.
    const QImage drawn = dial.view.grab().toImage();
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    EXPECT_NEAR(middle.red(), 230, 2);
    EXPECT_NEAR(middle.green(), 230, 2);
    EXPECT_NEAR(middle.blue(), 230, 2);
}

TEST(KMCenterPointView, TheMarkerSnapsToTheCentreLinesClampsAtTheEdgeAndThePaneGetsTheShapesFraction)
{
    KMCenterPointView view;
    view.resize(100, 100);
    view.setHasShapeRect(true);
    CentreRecorder target;
    view.setTarget(&target);
    // Places are measured from the inner rectangle, so the expected fractions hold whatever margin
    // the view keeps around it.
    const QPointF m = view.innerRect().center();
    const qreal h = view.innerRect().height();

    // The press already sends a centre, so two moves make three. The first move is exactly 3
    // points off the line and still snaps to x 0, while its y stops at -0.5; the second stops at
    // 0.5 in x.
    drag(view, down(m + QPointF(2.9, 20)), {moved(m + QPointF(-3, -200)), moved(m + QPointF(400, 0))});
    ASSERT_EQ(target.centres.size(), 3);
    EXPECT_EQ(target.centres[0].x(), 0.0) << "within 3 points of the vertical centre line";
    // The fraction is rounded to float before it is multiplied, and the expected value has to be
    // rounded the same way to agree within 1e-9.
    EXPECT_NEAR(target.centres[0].y(), float(20 / h) * KMCenterPointView::kShapeRectToPublic, 1e-9);
    EXPECT_EQ(target.centres[1], QPointF(0, -0.5 * KMCenterPointView::kShapeRectToPublic));
    EXPECT_EQ(target.centres[2], QPointF(0.5 * KMCenterPointView::kShapeRectToPublic, 0));
    // The stored point is the plain fraction of the shape; kShapeRectToPublic is applied only to
    // what the target receives and centerPoint() returns.
    EXPECT_EQ(view.storedCenterPoint(), QPointF(0.5, 0));

    // Giving back what it reports changes nothing and redraws nothing.
    const int repaints = view.repaintRequests();
    view.setCenterPoint(view.centerPoint());
    EXPECT_EQ(view.repaintRequests(), repaints);
    EXPECT_EQ(view.storedCenterPoint(), QPointF(0.5, 0));

    // Only drags clamp.
    view.setCenterPoint(QPointF(2, 0));
    // A public 2 is stored as 1.5, so one stored unit is 4/3 public units. The value lies well
    // past the 0.5 at which a drag stops.
    EXPECT_EQ(view.storedCenterPoint(), QPointF(1.5, 0));

    KMCenterPointView disabled;
    disabled.resize(100, 100);
    disabled.setTarget(&target);
    disabled.setEnabled(false);
    drag(disabled, down(QPointF(10, 10)), {});
    // The recorder is shared with the first view, so a press accepted by the disabled one would
    // make this four.
    EXPECT_EQ(target.centres.size(), 3);
}
