#include "LineTestSupport.h"

#include "geometry/PathMeasurement.h"

#include <gtest/gtest.h>

using namespace LineTest;

namespace {

// A line from a square on the left to a square on the right, both ends attached.
struct Attached : LineCanvas {
    Attached()
    {
        left = add(shape(QRectF(0, 0, 100, 100)));
        right = add(shape(QRectF(300, 0, 100, 100)));
        connector = add(line({{50, 50}, {200, 120}, {350, 50}}));
        attachTail(connector, left);
        attachHead(connector, right);
        connector->bezierPath();
    }
    void expectAttachedTo(Graphic* tail, Graphic* head) const
    {
        EXPECT_EQ(connector->tailGraphic(), tail);
        EXPECT_EQ(connector->headGraphic(), head);
        EXPECT_EQ(tail->connections().size(), 1);
        EXPECT_EQ(head->connections().size(), 1);
    }
    OutlineGraphic* left = nullptr;
    OutlineGraphic* right = nullptr;
    LineGraphic* connector = nullptr;
};

} // namespace

// Rotating, mirroring and reversing move the points and keep the ends on their graphics.
TEST(LineTransforms, EditsKeepAttachments)
{
    {
        Attached f;
        f.connector->reallySetRotation(-30);
        EXPECT_FLOAT_EQ(f.connector->rotation(), 330);
        f.connector->bezierPath();
        f.expectAttachedTo(f.left, f.right);
    }
    {
        Attached f;
        const QPointF bend = f.connector->pointAtIndex(1);
        f.connector->groupFlipped(nullptr, false);
        EXPECT_EQ(f.connector->pointAtIndex(1), QPointF(bend.x(), -bend.y()));
        f.connector->bezierPath();
        f.expectAttachedTo(f.left, f.right);
    }
    {
        Attached f;
        const KMPointArray before = f.connector->pointArray();
        f.settle();
        {
            CanvasTest::UndoStep step(f.document.get());
            f.connector->reverseLine();
        }
        f.connector->bezierPath();
        f.expectAttachedTo(f.right, f.left);
        EXPECT_EQ(f.connector->pointAtIndex(0), before.pointAtIndex(2));
        EXPECT_EQ(f.connector->pointAtIndex(2), before.pointAtIndex(0));
        f.undo()->undo();
        f.connector->bezierPath();
        f.expectAttachedTo(f.left, f.right);
        EXPECT_EQ(f.connector->pointArray(), before);
    }
}

// Rotation by an angle outside [0, 360) turns the points by its normalised value.
TEST(LineTransforms, RotationIsNormalised)
{
    Ref<LineGraphic> l = line({{0, 0}, {100, 0}});
    l->reallySetRotation(-30);
    EXPECT_FLOAT_EQ(l->rotation(), 330);
    // Turned by 330 (that is -30) degrees about the centre (50, 0.5).
    const QPointF c(50, 0.5);
    const QPointF expected = c + QPointF(-50 * std::cos(M_PI / 6) - 0.5 * std::sin(M_PI / 6), 50 * std::sin(M_PI / 6) - 0.5 * std::cos(M_PI / 6));
    EXPECT_TRUE(near(l->pointAtIndex(0), expected, 1e-3)) << l->pointAtIndex(0).x() << "," << l->pointAtIndex(0).y();
}

// Resizing maps the points into the new bounds; a horizontal line stays horizontal.
TEST(LineTransforms, SettingBoundsMapsThePoints)
{
    LineCanvas f;
    LineGraphic* flat = f.add(line({{10, 10}, {60, 10}, {110, 10}}));
    flat->setBounds(QRectF(20, 40, 200, 80));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(flat->pointAtIndex(i).y(), 40);
    EXPECT_EQ(flat->pointAtIndex(2).x(), 220);

    LineGraphic* bent = f.add(line({{0, 0}, {100, 100}}));
    f.settle();
    {
        CanvasTest::UndoStep step(f.document.get());
        bent->setBounds(QRectF(0, 0, 50, 200));
    }
    EXPECT_EQ(bent->pointAtIndex(1), QPointF(50, 200));
    f.undo()->undo();
    EXPECT_EQ(bent->pointAtIndex(1), QPointF(100, 100));
}

// A Bézier line reversed draws the same curve the other way: control offsets swap sides with
// their points.
TEST(LineTransforms, ReversingABezierLineKeepsItsCurve)
{
    Ref<LineGraphic> l = line({{0, 0}, {100, 0}, {200, 100}}, LineStyleElement::BezierLine);
    l->bezierPath();
    l->setControlPoint({30, -60}, l->pointAtIndex(0), 0);
    l->setControlPoint({80, 40}, l->pointAtIndex(1), 1);
    l->setControlPoint({140, -30}, l->pointAtIndex(1), 2);
    l->setControlPoint({200, 20}, l->pointAtIndex(2), 3);
    l->resetPath();
    const BezierPath forwards = *l->bezierPath();
    l->reverseLine();
    const BezierPath backwards = *l->bezierPath();
    const BezierPath expected = forwards.bezierPathByReversingPath();
    EXPECT_TRUE(isEqualToBezierPath(backwards, &expected));
}

// setBezierPath takes over any path as a Bézier line: a move-to and two curves give three
// points and four offsets.
TEST(LineTransforms, SetBezierPath)
{
    BezierPath path;
    path.moveToPoint({0, 0});
    path.curveToPoint({100, 0}, {20, -40}, {80, -40});
    path.curveToPoint({200, 50}, {120, 40}, {180, 50});
    Ref<LineGraphic> l = line({{5, 5}, {6, 6}});
    l->setBezierPath(path);
    EXPECT_EQ(l->lineType(), LineStyleElement::BezierLine);
    EXPECT_EQ(l->pointCount(), 3);
    EXPECT_EQ(l->relativeControlPoints().points(),
              (QList<QPointF>{{20, -40}, {-20, -40}, {20, 40}, {-20, 0}}));
    EXPECT_TRUE(isEqualToBezierPath(*l->bezierPath(), &path));
}

// Inside a group the line turns about the group's centre and stretches along its axes.
TEST(LineTransforms, GroupTransforms)
{
    Ref<LineGraphic> l = line({{0, 0}, {100, 0}});
    l->groupRotate(nullptr, 90);
    EXPECT_TRUE(near(l->pointAtIndex(1), {0, 100}, 1e-4));
    l->groupTranslateScale(nullptr, {10, 0}, {1, 2});
    EXPECT_TRUE(near(l->pointAtIndex(0), {10, -50}, 1e-4));
    EXPECT_TRUE(near(l->pointAtIndex(1), {10, 150}, 1e-4));
    EXPECT_EQ(l->bounds(), QRectF(10, -50, 1, 200));
}

// In a turned group a line measures its points along the group's axes: a diagonal line in a
// group turned to its direction is as long as the line and has no height.
TEST(LineTransforms, GroupBoundsFollowTheGroupsAxes)
{
    Ref<LineGraphic> l = line({{0, 0}, {100, 100}});
    Ref<CanvasTest::BoxGraphic> turned = CanvasTest::box();
    turned->setRotationValueButDoNotRotate(45);
    const QRectF box = l->groupBounds(turned.get());
    EXPECT_NEAR(box.width(), 100 * std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(box.height(), 0, 1e-3);
    EXPECT_TRUE(near(box.center(), {50, 50}, 1e-3));
    Ref<CanvasTest::BoxGraphic> straight = CanvasTest::box();
    EXPECT_EQ(l->groupBounds(straight.get()), l->bounds());
}
