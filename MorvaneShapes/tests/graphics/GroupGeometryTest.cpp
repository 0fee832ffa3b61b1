/*
 * Checks that a group's bounds, rotation, flip, hit testing and drawing stay in step with its
 * members. Squares 100 on a side start side by side from x 0, index 0 in front; a test then
 * changes the group and reads the members, or changes a member and reads the groups around it.
 * Where undo is tested, the list is emptied first so that grouping is not what gets undone, and
 * the edit's UndoStep closes before undo is called. Turned geometry is compared within a
 * tolerance, upright bounds exactly.
 */
#include "GroupTestSupport.h"

#include "geometry/KMGeometry.h"
#include "graphics/RenderingView.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using namespace GroupTest;
using CanvasTest::UndoStep;

namespace {

constexpr qreal kGroupTolerance = 0.001;

void expectGroupNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), kGroupTolerance);
    EXPECT_NEAR(actual.y(), expected.y(), kGroupTolerance);
}

void expectGroupNear(QSizeF actual, QSizeF expected)
{
    EXPECT_NEAR(actual.width(), expected.width(), kGroupTolerance);
    EXPECT_NEAR(actual.height(), expected.height(), kGroupTolerance);
}

// The offset of p from c measured along axes turned by degrees.
QPointF offsetInGroupAxes(QPointF p, QPointF c, qreal degrees)
{
    // Subtracting c makes this a turn about the origin, and the negated angle cancels the group's
    // own turn, so a member 50 along the group's axis gives (50, 0) at any rotation.
    return KMRotatePointByDegreesAboutCenter(p - c, float(-degrees), QPointF());
}

} // namespace

TEST(GroupGeometry, WideningScalesWidthsAndSpacingAndUndoesInOneStep)
{
    SquaresOnCanvas f("AB");
    Ref<Group> group = Group::groupGraphics({f[0], f[1]});
    ASSERT_EQ(group->bounds(), QRectF(0, 0, 200, 100));
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        group->setBounds(QRectF(0, 0, 400, 100));
    }
    EXPECT_EQ(group->bounds(), QRectF(0, 0, 400, 100));
    // Doubling the width scales x by 2 from the left edge: A's 0 to 100 becomes 0 to 200, and B
    // starts at 200 instead of 100.
    EXPECT_EQ(f[0]->bounds(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(f[1]->bounds(), QRectF(200, 0, 200, 100));
    EXPECT_FALSE(group->isManipulatingBounds());

    f.undo()->undo();
    EXPECT_EQ(group->bounds(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(f[0]->bounds(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(f[1]->bounds(), QRectF(100, 0, 100, 100));
}

TEST(GroupGeometry, RefusedSizesAndAreaLessOldBoundsLeaveMembersAlone)
{
    SquaresOnCanvas f("AB");
    Ref<Group> group = Group::groupGraphics({f[0], f[1]});
    group->reallySetBounds(QRectF(0, 0, 0.0000001, 100)); // below the minimum size: refused
    EXPECT_EQ(group->bounds(), QRectF(0, 0, 200, 100));
    // An old width of 0 would make the horizontal scale 200 / 0, so such old bounds must leave the
    // members where they are.
    group->updateChildrenAfterSettingBoundsFrom(QRectF(0, 0, 0, 100));
    EXPECT_EQ(f[1]->bounds(), QRectF(100, 0, 100, 100));
    EXPECT_EQ(Graphic::create<Group>()->computeBoundsWithGraphics({}), QRectF());
}

TEST(GroupGeometry, ATurnedGroupScalesMembersAlongItsOwnAxes)
{
    SquaresOnCanvas f("AB");
    Ref<Group> group = Group::groupGraphics({f[0], f[1]});
    group->setRotation(30);
    const QPointF c = group->center();
    expectGroupNear(c, QPointF(100, 50));
    expectGroupNear(group->bounds().size(), QSizeF(200, 100)); // measured along the group's axes
    const QPointF before = offsetInGroupAxes(f[1]->center(), c, 30);
    expectGroupNear(before, QPointF(50, 0));

    // The new rectangle runs from -100 to 300 and keeps c as its centre, so only the extent along
    // the turned axis doubles and the centre offsets grow from 50 to 100.
    group->setBounds(QRectF(c.x() - 200, c.y() - 50, 400, 100));
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(f[i]->rotation(), 30);
        expectGroupNear(f[i]->bounds().size(), QSizeF(200, 100));
    }
    expectGroupNear(offsetInGroupAxes(f[1]->center(), c, 30), QPointF(100, 0));
    expectGroupNear(offsetInGroupAxes(f[0]->center(), c, 30), QPointF(-100, 0));
    expectGroupNear(group->bounds().size(), QSizeF(400, 100));
}

TEST(GroupGeometry, RotatingTurnsMemberCentresAboutTheGroupCentre)
{
    SquaresOnCanvas f("AB");
    f[1]->reallySetBounds(QRectF(100, 0, 100, 50));
    Ref<Group> group = Group::groupGraphics({f[0], f[1]});
    const QPointF c = group->center();
    group->setRotation(90);
    EXPECT_FLOAT_EQ(group->rotation(), 90);
    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(f[i]->rotation(), 90);
    expectGroupNear(f[0]->center(), KMRotatePointByDegreesAboutCenter(QPointF(50, 50), 90, c));
    expectGroupNear(f[1]->center(), KMRotatePointByDegreesAboutCenter(QPointF(150, 25), 90, c));
    expectGroupNear(group->center(), c);
    // bounds keep their size along the group's axes while frame is the upright box, so only frame
    // swaps 200 and 100 at a quarter turn.
    expectGroupNear(group->bounds().size(), QSizeF(200, 100));
    expectGroupNear(group->frame().size(), QSizeF(100, 200));
}

TEST(GroupGeometry, FlippingMirrorsMembersAboutTheGroupCentre)
{
    SquaresOnCanvas f("AB");
    // Unequal widths make mirroring more than a swap of places: the group spans 0 to 150, x
    // becomes 150 - x, and A's 0 to 100 lands on 50 to 150.
    f[1]->reallySetBounds(QRectF(100, 0, 50, 100));
    Ref<Group> group = Group::groupGraphics({f[0], f[1]});
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        group->flipHorizontally();
    }
    EXPECT_TRUE(group->isFlippedHorizontally());
    EXPECT_EQ(f[0]->bounds(), QRectF(50, 0, 100, 100));
    EXPECT_EQ(f[1]->bounds(), QRectF(0, 0, 50, 100));
    EXPECT_TRUE(f.shapes[0]->isFlippedHorizontally());
    f.undo()->undo();
    EXPECT_FALSE(group->isFlippedHorizontally());
    EXPECT_EQ(f[1]->bounds(), QRectF(100, 0, 50, 100));
}

TEST(GroupGeometry, AMovedMemberResizesEveryEnclosingGroupAtOnce)
{
    SquaresOnCanvas f("ABC");
    Ref<Group> inner = Group::groupGraphics({f[0], f[1]});
    Ref<Group> outer = Group::groupGraphics({inner.get(), f[2]});
    ASSERT_EQ(outer->bounds(), QRectF(0, 0, 300, 100));
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        f[0]->moveBy(-50, 200);
    }
    // A now spans -50 to 50 by 200 to 300 and B still 100 to 200 by 0 to 100, which makes inner
    // 250 by 300; C's right edge at 300 makes outer 350 wide.
    EXPECT_EQ(inner->bounds(), QRectF(-50, 0, 250, 300));
    EXPECT_EQ(outer->bounds(), QRectF(-50, 0, 350, 300));
    EXPECT_EQ(outer->solidPath()->bounds(), outer->bounds());
    // Moving the group moves every member and stores the group's own move once.
    outer->moveBy(10, 0);
    EXPECT_EQ(f[2]->bounds(), QRectF(210, 0, 100, 100));
    EXPECT_EQ(f[0]->bounds(), QRectF(-40, 200, 100, 100));
    EXPECT_EQ(outer->bounds(), QRectF(-40, 0, 350, 300));

    f.undo()->undo();
    f.undo()->undo();
    EXPECT_EQ(f[0]->bounds(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(outer->bounds(), QRectF(0, 0, 300, 100));
}

TEST(GroupGeometry, ATurnedGroupKeepsItsMembersExtentAlongItsAxes)
{
    Ref<Group> group = Graphic::create<Group>();
    // It has no area, but its edge at y 0 counts: without it the group would start at 50 and be
    // only 50 high.
    Ref<Square> thin = square("t", QRectF(0, 0, 100, 0));
    Ref<Square> other = square("o", QRectF(0, 50, 100, 50));
    group->setGraphics({thin, other});
    EXPECT_EQ(group->bounds(), QRectF(0, 0, 100, 100));
    // Both members turned with the group keep their extent along its axes.
    group->reallySetRotation(45);
    // The recomputed size has to come from extents along the turned axes; the upright box of this
    // square at 45 degrees would be about 141 on a side.
    group->forceRecomputeBounds();
    expectGroupNear(group->bounds().size(), QSizeF(100, 100));
    expectGroupNear(group->center(), QPointF(50, 50));
}

TEST(GroupGeometry, FirstLevelHitPrefersADirectHitOverANearOne)
{
    SquaresOnCanvas f("AB");
    f[1]->reallySetBounds(QRectF(150, 0, 100, 100));
    Ref<Group> group = Group::groupGraphics({f[0], f[1]});
    struct Case {
        QPointF point;
        int member; // -1: none
    };
    const Case cases[] = {
        {QPointF(103, 50), 0},  // 3 points outside A
        {QPointF(147, 50), 1},  // 3 points outside B
        {QPointF(125, 50), -1}, // out of reach of both
        {QPointF(50, 50), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(group->firstLevelHitGraphic(c.point), c.member < 0 ? nullptr : f[c.member]);

    // A front member hit directly wins over a back member within reach.
    SquaresOnCanvas g("FB");
    g[1]->reallySetBounds(QRectF(97, 0, 100, 100));
    Ref<Group> overlapping = Group::groupGraphics({g[0], g[1]});
    // 95 lies inside F and 2 points short of B's edge at 97, nearer than the 3 points that counted
    // as a hit above.
    EXPECT_EQ(overlapping->firstLevelHitGraphic(QPointF(95, 50)), g[0]);
    EXPECT_EQ(overlapping->hitGraphic(QPointF(150, 50), 0), g[1]);
    EXPECT_TRUE(overlapping->isHitByPoint(QPointF(150, 50), 0));
    EXPECT_FALSE(overlapping->isHitByPoint(QPointF(150, 150), 0));
}

TEST(GroupGeometry, MembersDrawBackMostFirst)
{
    SquaresOnCanvas f("AB");
    f.shapes[0]->color = Qt::red;
    f.shapes[1]->color = Qt::blue;
    f[1]->reallySetBounds(QRectF(50, 0, 100, 100)); // B lies behind A's right half
    Ref<Group> group = Group::groupGraphics({f[0], f[1]});
    EXPECT_EQ(group->drawingBounds(), QRectF(0, 0, 150, 100));
    RenderingView view;
    // Ten wider than the group, so that x 155 shows the background. At x 75 the squares overlap,
    // and A has to be painted last for red to show.
    const QImage image = view.imageOfModel(f.canvas.get(), QRectF(0, 0, 160, 100));
    EXPECT_EQ(image.pixelColor(75, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(125, 50), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(155, 50), QColor(Qt::white));
}
