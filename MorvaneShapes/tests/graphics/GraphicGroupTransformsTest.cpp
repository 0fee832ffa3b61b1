/*
 * Checks how a graphic's centre, size and rotation follow when the group holding it is flipped,
 * stretched, turned or moved. The tests build a GroupEdit, which puts group and member into a
 * manipulation, then call the member's group methods and compare its geometry with worked values.
 * The last test needs no graphics and calls the free function sizeWithGroupRotation directly.
 * Rotations are in degrees with the y axis pointing down, so a positive turn runs clockwise.
 */
#include "CanvasTestSupport.h"

#include "graphics/GraphicGroupTransforms.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CanvasTest;

namespace {

// A group around one member, caught in the middle of a manipulation: the group's and the
// member's starting geometry are snapshotted as the group class does before it moves members.
struct GroupEdit {
    // The geometry of both graphics has to be final before the two start calls, because those take
    // the snapshots.
    GroupEdit(const QRectF& groupBounds, float groupRotation, const QRectF& memberBounds, float memberRotation)
    {
        group = Graphic::create<TestGroup>();
        member = box("m", memberBounds);
        member->reallySetRotation(memberRotation);
        group->setMembers({member});
        group->reallySetBounds(groupBounds);
        group->reallySetRotation(groupRotation);
        group->startBoundsManipulation();
        member->startManipulationByGroup();
    }
    // Ends the manipulations in the reverse order of the constructor, the member's before the
    // group's.
    ~GroupEdit()
    {
        member->stopManipulationByGroup();
        group->stopBoundsManipulation();
    }
    // Stretches the group about its origin and moves the member with it.
    void stretch(qreal sx, qreal sy)
    {
        const QRectF start = group->bounds();
        group->reallySetBounds(QRectF(start.topLeft(), QSizeF(start.width() * sx, start.height() * sy)));
        // c is the member's centre measured from the group's origin, and moved is how far scaling
        // carries it: for c = (20, 15) and a stretch of (2, 1) it is (20, 0).
        const QPointF c = member->center() - start.topLeft();
        const QPointF moved(c.x() * sx - c.x(), c.y() * sy - c.y());
        member->groupTranslateScale(group.get(), moved, QSizeF(sx, sy));
    }
    Ref<TestGroup> group;
    Ref<Graphic> member;
};

void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-4);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-4);
}

} // namespace

TEST(GroupTransforms, AMirrorReversesTheTurnRelativeToTheGroup)
{
    struct Case {
        float groupRotation;
        float memberRotation;
        bool horizontal;
        float expected;
    };
    // Either mirror turns a member's rotation r into 2 * g - r modulo 360, with g the group's
    // rotation: 0 - 30 gives 330, 40 - 30 gives 10 and 180 - 0 gives 180.
    const Case cases[] = {
        {0, 30, true, 330}, {0, 30, false, 330}, {20, 30, true, 10}, {90, 0, false, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupRotation);
        // The member sits at the group's centre, so it stays put.
        GroupEdit e(QRectF(0, 0, 100, 100), c.groupRotation, QRectF(40, 40, 20, 20), c.memberRotation);
        e.member->groupFlipped(e.group.get(), c.horizontal);
        EXPECT_FLOAT_EQ(e.member->rotation(), c.expected);
        expectNear(e.member->center(), QPointF(50, 50));
    }
    // Off centre in an unrotated group, the centre mirrors about the group's centre.
    GroupEdit e(QRectF(0, 0, 100, 100), 0, QRectF(0, 40, 20, 20), 0);
    e.member->groupFlippedHorizontally(e.group.get());
    expectNear(e.member->center(), QPointF(90, 50));
    // The second flip starts from where the first one left the member: x stays 90 instead of going
    // back to the snapshotted 10, and y = 50 lies on the mirror axis.
    e.member->groupFlippedVertically(e.group.get());
    expectNear(e.member->center(), QPointF(90, 50));
}

TEST(GroupTransforms, StretchingFollowsTheRulesForTurnedMembers)
{
    struct Case {
        const char* name;
        float memberRotation;
        QRectF member;
        qreal sx, sy;
        QSizeF expectedSize; // empty: check the ratio instead
        float expectedRotation;
    };
    // At 90 degrees the member's own height lies along the group's x axis, so a stretch of (2, 1)
    // doubles the height from 10 to 20 and leaves the width at 20.
    const Case cases[] = {
        {"scale (1, 1) only moves", 30, QRectF(10, 10, 20, 10), 1, 1, QSizeF(20, 10), 30},
        {"(2, 1) stretches an unturned member", 0, QRectF(10, 10, 20, 10), 2, 1, QSizeF(40, 10), 0},
        {"90 degrees stays 90", 90, QRectF(10, 10, 20, 10), 2, 1, QSizeF(20, 20), 90},
        {"30 degrees in a square box grown evenly stays 30", 30, QRectF(10, 10, 20, 20), 2, 2, QSizeF(), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupEdit e(QRectF(0, 0, 100, 100), 0, c.member, c.memberRotation);
        const QPointF start = e.member->center();
        e.stretch(c.sx, c.sy);
        EXPECT_NEAR(e.member->rotation(), c.expectedRotation, 1e-3);
        if (!c.expectedSize.isEmpty()) {
            EXPECT_NEAR(e.member->bounds().width(), c.expectedSize.width(), 1e-3);
            EXPECT_NEAR(e.member->bounds().height(), c.expectedSize.height(), 1e-3);
        }
        // The group's origin is (0, 0), so the centre's coordinates scale directly: (20, 15) under
        // (2, 1) goes to (40, 15).
        expectNear(e.member->center(), QPointF(start.x() * c.sx, start.y() * c.sy));
    }
}

TEST(GroupTransforms, AMemberAt45DegreesKeepsItsRatioUnderAnyStretch)
{
    for (const auto& [sx, sy] : {std::pair{2.0, 1.0}, {1.0, 3.0}, {0.5, 4.0}}) {
        SCOPED_TRACE(sx);
        GroupEdit e(QRectF(0, 0, 100, 100), 0, QRectF(20, 20, 30, 10), 45);
        e.stretch(sx, sy);
        // At 45 degrees width and height add equally to both sides of the turned box, so a box can
        // fix their sum but not their ratio. The ratio therefore has to come from the member
        // itself, here 30 / 10.
        EXPECT_NEAR(e.member->bounds().width() / e.member->bounds().height(), 3.0, 1e-6);
        EXPECT_NEAR(e.member->rotation(), 45, 1e-3);
    }
}

TEST(GroupTransforms, AStretchedTurnedMemberLeansTowardsTheLongerSide)
{
    GroupEdit e(QRectF(0, 0, 100, 100), 0, QRectF(20, 20, 20, 20), 30);
    e.stretch(3, 1);
    const float leaned = e.member->rotation();
    EXPECT_GT(leaned, 0);
    EXPECT_LT(leaned, 30);
    // The member's turned box fills the stretched box.
    const qreal side = 20 * (std::cos(M_PI / 6) + std::sin(M_PI / 6));
    // The side of the turned box is 20 * (0.866 + 0.5) = 27.32, so the box must become 81.96 wide
    // and stay 27.32 high with the leaned rotation and the new bounds taken together.
    EXPECT_NEAR(e.member->frame().width(), 3 * side, 1e-3);
    EXPECT_NEAR(e.member->frame().height(), side, 1e-3);
}

TEST(GroupTransforms, ZeroSidesDivideNothingByZero)
{
    // Zero width, zero height and both at once, since either side may end up as the divisor of a
    // ratio.
    for (const QRectF& member : {QRectF(10, 10, 0, 10), QRectF(10, 10, 10, 0), QRectF(10, 10, 0, 0)}) {
        GroupEdit e(QRectF(0, 0, 100, 100), 0, member, 30);
        e.stretch(2, 1);
        EXPECT_TRUE(std::isfinite(e.member->bounds().width()));
        EXPECT_TRUE(std::isfinite(e.member->bounds().height()));
        EXPECT_TRUE(std::isfinite(e.member->rotation()));
        e.member->groupRecenterResize(e.group.get(), QPointF(50, 50), QSizeF(0, 30));
        EXPECT_TRUE(std::isfinite(e.member->bounds().width()));
        EXPECT_TRUE(std::isfinite(e.member->rotation()));
    }
    // A group that collapsed to zero width.
    GroupEdit e(QRectF(0, 0, 0, 100), 0, QRectF(0, 10, 0, 10), 30);
    // Here the group's own starting width is zero, so a share of that width cannot be formed
    // either.
    e.member->groupTranslateScale(e.group.get(), QPointF(1, 1), QSizeF(2, 2));
    EXPECT_TRUE(std::isfinite(e.member->bounds().height()));
}

TEST(GroupTransforms, RotatingAndRecentringMoveTheMemberWithTheGroup)
{
    GroupEdit e(QRectF(0, 0, 100, 100), 0, QRectF(70, 40, 20, 20), 10);
    e.member->groupRotate(e.group.get(), 90);
    // The centre starts at (80, 50), 30 to the right of the group's centre, and a quarter turn
    // puts it 30 below.
    expectNear(e.member->center(), QPointF(50, 80));
    EXPECT_FLOAT_EQ(e.member->rotation(), 100);
    e.member->groupTranslate(e.group.get(), QPointF(5, -5));
    expectNear(e.member->center(), QPointF(55, 75));
    // Recentring to a box of the same size is a move only.
    const QSizeF box = e.member->groupBounds(e.group.get()).size();
    e.member->groupRecenterResize(e.group.get(), QPointF(0, 0), box);
    expectNear(e.member->center(), QPointF(0, 0));
    EXPECT_EQ(e.member->bounds().size(), QSizeF(20, 20));
}

TEST(GroupTransforms, SizeUnderRotationSolvesTheBoxAndKeepsTheAspectNear45)
{
    // Solved exactly: a 20 x 10 member at 30 degrees has a box it fits again.
    const qreal s = 0.5, c = std::sqrt(3.0) / 2;
    const QSizeF target(20 * c + 10 * s, 20 * s + 10 * c);
    // The size solves w * cos + h * sin = 22.32 and w * sin + h * cos = 18.66, which gives back w
    // = 20 and h = 10.
    const QSizeF size = sizeWithGroupRotation(target, 30, 2.0, target);
    EXPECT_NEAR(size.width(), 20, 1e-6);
    EXPECT_NEAR(size.height(), 10, 1e-6);
    // At 45 degrees the two equations become one, so the ratio passed as the third argument
    // decides, not the 1 : 1 of the last one.
    const QSizeF diagonal = sizeWithGroupRotation(QSizeF(40, 40), 45, 2.0, QSizeF(40, 40));
    EXPECT_NEAR(diagonal.width() / diagonal.height(), 2.0, 1e-9);
}
