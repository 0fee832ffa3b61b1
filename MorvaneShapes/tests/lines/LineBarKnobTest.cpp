#include "LineTestSupport.h"
#include "ShapeTestHost.h"

#include "lines/LineSet.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>

using namespace LineTest;

namespace LineBarKnobTestDetail {

// A line from the bottom of a box at (100, 100) down into the top of one at (250, 200): its
// route stands off 7 points at each end and crosses on a horizontal bar, halfway at y = 150, that
// can move from y = 107 to y = 193 (the span, 86 points; the bar starts 43 points in).
struct BarFixture : LineCanvas {
    BarFixture()
    {
        OutlineGraphic* from = add(LineTest::shape(QRectF(50, 50, 100, 50), false, {{0, 0.5}}));
        OutlineGraphic* to = add(LineTest::shape(QRectF(225, 200, 50, 30), false, {{0, -0.5}}));
        l = add(line({{100, 100}, {250, 200}}, LineStyleElement::OrthogonalLine));
        attachTail(l, from, 1);
        attachHead(l, to, 1);
        l->bezierPath();
        settle();
    }
    // Presses the bar knob and drags it down by dy (in as many steps), with flags held.
    void dragBar(qreal dy, ModifierFlags flags = {})
    {
        const QPointF down(175, 150);
        const Event press = view.scriptDrag(down, {down + QPointF(0, dy / 2), down + QPointF(0, dy)}, flags);
        l->trackKnob(LineGraphic::kBarKnob, press, &view);
    }
    qreal barY() { return l->bezierPath()->elementEndPoint(2).y(); }

    LineGraphic* l = nullptr;
    ShapeTestSupport::TestView view;
};

} // namespace LineBarKnobTestDetail

using namespace LineBarKnobTestDetail;

TEST(LineBarKnob, TheAdjustableMiddle)
{
    BarFixture f;
    ASSERT_TRUE(f.l->isOrthogonalWithAdjustableMiddle());
    EXPECT_EQ(f.l->adjustableMiddlePreviousPoint(), QPointF(100, 107));
    EXPECT_EQ(f.l->adjustableMiddleStartPoint(), QPointF(100, 150));
    EXPECT_EQ(f.l->adjustableMiddleEndPoint(), QPointF(250, 150));
    EXPECT_EQ(f.l->adjustableMiddleNextPoint(), QPointF(250, 193));
    // A click on the bar inserts the new point after the first.
    EXPECT_EQ(f.l->segmentHitByPoint(QPointF(175, 150)), 1);
    EXPECT_EQ(f.l->segmentHitByPoint(QPointF(175, 120)), 0);
}

// The bar follows the mouse within the span; with Shift it snaps by thirds: the near end (0), the
// middle (-1) and the far end (100000). Each drag is one undo step "Bar Adjustment" that makes
// the bar manual and whose undo makes it automatic again.
TEST(LineBarKnob, DraggingTheBar)
{
    struct Case {
        qreal dy;
        bool shift;
        float stored;
        qreal barY;
    };
    const Case cases[] = {
        {10, false, 53, 160},          {-60, false, 0, 107},         {200, false, 86, 193},
        {-20, true, 0, 107},           {5, true, -1, 150},           {20, true, 100000, 193},
    };
    for (const Case& c : cases) {
        BarFixture f;
        f.dragBar(c.dy, c.shift ? ModifierFlags(ModifierFlag::Shift) : ModifierFlags());
        EXPECT_FLOAT_EQ(f.l->orthogonalBarPosition(), c.stored) << c.dy << " shift " << c.shift;
        EXPECT_FALSE(f.l->automaticBarPosition());
        EXPECT_EQ(f.barY(), c.barY) << c.dy << " shift " << c.shift;
        EXPECT_EQ(f.l->pressedKnob(), 0);
        ASSERT_TRUE(f.undo()->canUndo());
        EXPECT_EQ(f.undo()->undoActionName(), "Bar Adjustment");

        f.undo()->undo();
        EXPECT_TRUE(f.l->automaticBarPosition());
        EXPECT_EQ(f.barY(), 150);
        f.undo()->redo();
        EXPECT_FLOAT_EQ(f.l->orthogonalBarPosition(), c.stored);
        EXPECT_FALSE(f.l->automaticBarPosition());
    }
}

// A drag of at most 1 point registers nothing and leaves the bar automatic or manual as it was.
TEST(LineBarKnob, ATinyDragRegistersNoUndo)
{
    struct Case {
        bool manual;
        qreal dy;
    };
    for (const Case c : {Case{false, 1}, Case{false, -1}, Case{true, -1}}) {
        const bool manual = c.manual;
        BarFixture f;
        if (manual) {
            f.l->setOrthogonalBarPosition(LineGraphic::kBarAtFarEnd);
            f.settle();
        }
        const float before = f.l->orthogonalBarPosition();
        const qreal y = f.barY();
        f.dragBar(c.dy);
        EXPECT_FALSE(f.undo()->canUndo()) << manual;
        EXPECT_EQ(f.l->automaticBarPosition(), !manual);
        EXPECT_EQ(f.l->orthogonalBarPosition(), before);
        EXPECT_EQ(f.barY(), y);
    }
}

// Command-clicking the bar makes it automatic without a drag; undo puts the manual bar back.
TEST(LineBarKnob, CommandClickMakesTheBarAutomatic)
{
    BarFixture f;
    f.l->setOrthogonalBarPosition(20);
    f.settle();
    EXPECT_EQ(f.barY(), 127);
    const Event press = f.view.scriptDrag(QPointF(175, 127), {}, ModifierFlag::Command);
    f.l->trackKnob(LineGraphic::kBarKnobAlternate, press, &f.view);
    EXPECT_TRUE(f.l->automaticBarPosition());
    EXPECT_EQ(f.barY(), 150);
    f.undo()->undo();
    EXPECT_FALSE(f.l->automaticBarPosition());
    EXPECT_EQ(f.barY(), 127);
}

// What the bar would be if it became automatic again: its own desired position, lowered by the
// automatic partners of its set; -1 while it is automatic already.
TEST(LineBarKnob, PositionByBecomingAutomatic)
{
    BarFixture f;
    EXPECT_EQ(f.l->newOrthogonalBarPositionByBecomingAutomatic(), -1);
    f.l->setOrthogonalBarPosition(70);
    EXPECT_FLOAT_EQ(f.l->newOrthogonalBarPositionByBecomingAutomatic(), 43);

    // A partner from the same magnet that wants its bar at 30.
    Graphic* from = f.l->tailGraphic();
    OutlineGraphic* other = f.add(LineTest::shape(QRectF(325, 174, 50, 30), false, {{0, -0.5}}));
    LineGraphic* partner = f.add(line({{100, 100}, {350, 174}}, LineStyleElement::OrthogonalLine));
    attachTail(partner, from, 1);
    attachHead(partner, other, 1);
    partner->bezierPath();
    EXPECT_FLOAT_EQ(partner->desiredOrthogonalBarPosition(), 30);
    EXPECT_FLOAT_EQ(f.l->newOrthogonalBarPositionByBecomingAutomatic(), 30);
    EXPECT_EQ(f.l->lineSet(), partner->lineSet());
}

// The context menu's line-end actions change one end only ("None" removes it); adding a point
// inserts it on the segment clicked, as one undo step "Point".
TEST(LineContextActions, EndsAndPoints)
{
    Shape::initialize();
    const QString arrow = LineEnd::allLineEnds().at(1)->lineEndName();
    const QString other = LineEnd::allLineEnds().at(2)->lineEndName();
    struct Case {
        bool head;
        QString name;
        QString headAfter, tailAfter;
    };
    const Case cases[] = {{true, {}, {}, arrow}, {false, {}, arrow, {}}, {true, other, other, arrow}, {false, other, arrow, other}};
    for (const Case& c : cases) {
        LineCanvas f;
        LineGraphic* l = f.add(line({{0, 0}, {100, 0}, {100, 100}}));
        l->lineElement()->setHeadArrow(LineEnd::lineEndWithName(arrow));
        l->lineElement()->setTailArrow(LineEnd::lineEndWithName(arrow));
        c.head ? l->contextualSetHead(c.name) : l->contextualSetTail(c.name);
        const LineEnd* head = l->lineElement()->headArrow();
        const LineEnd* tail = l->lineElement()->tailArrow();
        EXPECT_EQ(head ? head->lineEndName() : QString(), c.headAfter) << c.head << c.name.toStdString();
        EXPECT_EQ(tail ? tail->lineEndName() : QString(), c.tailAfter) << c.head << c.name.toStdString();
    }

    LineCanvas f;
    LineGraphic* l = f.add(line({{0, 0}, {100, 0}, {100, 100}}));
    f.settle();
    l->contextualAddPoint(QPointF(100, 40));
    ASSERT_EQ(l->pointCount(), 4);
    EXPECT_EQ(l->pointAtIndex(2), QPointF(100, 40));
    EXPECT_EQ(f.undo()->undoActionName(), "Point");
}

// The line-end menu: "None" then every registered end, each a picture with a blank title, the
// current end checked; choosing an item sets that end only.
TEST(LineContextActions, TheLineEndMenuListsEveryEndWithTheCurrentOneChecked)
{
    Shape::initialize();
    const QList<Ref<LineEnd>>& ends = LineEnd::allLineEnds();
    const QString arrow = ends.at(1)->lineEndName();
    LineCanvas f;
    LineGraphic* l = f.add(line({{0, 0}, {100, 0}}));
    l->lineElement()->setHeadArrow(LineEnd::lineEndWithName(arrow));
    for (const bool tail : {false, true}) {
        const std::unique_ptr<QMenu> menu(l->contextualLineEndingMenu(tail));
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), ends.size() + 1);
        for (qsizetype i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->text(), " ") << i;
            EXPECT_FALSE(items[i]->icon().isNull()) << i;
            const bool current = tail ? i == 0 : i == 2; // the head holds the second registered end
            EXPECT_EQ(items[i]->isChecked(), current) << tail << " " << i;
        }
    }
    const std::unique_ptr<QMenu> heads(l->contextualLineEndingMenu(false));
    heads->actions().at(0)->trigger();
    EXPECT_EQ(l->lineElement()->headArrow(), nullptr) << "\"None\" removes the head";
    const std::unique_ptr<QMenu> tails(l->contextualLineEndingMenu(true));
    tails->actions().at(2)->trigger();
    ASSERT_TRUE(l->lineElement()->tailArrow());
    EXPECT_EQ(l->lineElement()->tailArrow()->lineEndName(), arrow);
}
