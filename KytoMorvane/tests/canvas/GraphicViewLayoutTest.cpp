// Directional selection, copies beside graphics, new children and lines, the family commands,
// combining shapes and switching their points, as the canvas view's commands do them.
#include "CanvasViewTestSupport.h"

#include "geometry/BooleanPathOperations.h"
#include "graphics/Connection.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
#include "shapes/BezierShape.h"
#include "shapes/LoadableShape.h"
#include "shapes/Shape.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "Foundation/AttributedString.h"
#include "Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Ties both ends of a line to graphics, each through a connection made at the centre of that
// graphic's bounds. The line's own end points do not matter to the tests that call this, which is
// why they pass placeholder lines such as (0, 0) to (1, 1).
void attach(LineGraphic* l, Graphic* tail, Graphic* head)
{
    l->setTail(tail->newConnectionAtPoint(tail->bounds().center(), 0));
    l->setHead(head->newConnectionAtPoint(head->bounds().center(), 0));
}

// Gives an empty string both for a shape without a text area and for one whose text is empty, so a
// test can compare the result without checking for null first.
QString textOf(ShapedGraphic* shape)
{
    TextArea* text = shape->textArea();
    return text && text->contentsLength() > 0 ? text->contents()->attributedString().string() : QString();
}

} // namespace

// The distances that decide are between centres, and the reference's centre is (110, 110).
// Direction 2 looks right, 3 down, 0 left and 1 up.
TEST(GraphicViewLayoutTest, SelectRightTakesTheNearestInsideTheCone)
{
    ViewFixture f;
    ShapedGraphic* reference = f.add(rectangle(QRectF(100, 100, 20, 20)));
    ShapedGraphic* near = f.add(rectangle(QRectF(200, 110, 20, 20)));     // 100 right, 10 down
    // Its centre is nearer to the reference than that of `near` (about 92 against 100), so a
    // search to the right that ignored the cone would pick this one.
    ShapedGraphic* below = f.add(rectangle(QRectF(160, 170, 20, 20)));   // 60 right, 70 down: below
    f.add(rectangle(QRectF(300, 100, 20, 20)));                          // 200 right: farther
    // Centre (60, 160), so 50 left of the reference and 50 down. A graphic exactly on the diagonal
    // belongs to neither direction: were the tie accepted, this one would be the answer for left,
    // and for down too, being nearer than `below`.
    ShapedGraphic* diagonal = f.add(rectangle(QRectF(50, 150, 20, 20))); // |dx| = |dy|
    f.selection()->clearAndSelectGraphic(reference);
    EXPECT_EQ(f.view->graphicInDirection(2), near);
    EXPECT_EQ(f.view->graphicInDirection(0), nullptr);
    EXPECT_EQ(f.view->graphicInDirection(3), below);
    // The selecting form replaces the selection with the graphic it finds and reports true. The
    // false case further down must leave the selection as it was.
    EXPECT_TRUE(f.view->selectGraphicInDirection(2));
    EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{near});
    f.selection()->clearAndSelectGraphic(diagonal);
    EXPECT_EQ(f.view->graphicInDirection(0), nullptr);
    // Seen from here the reference is 50 right and 50 up, and no other graphic is nearer to
    // straight up, so the tie alone decides the answer.
    EXPECT_EQ(f.view->graphicInDirection(1), nullptr) << "the reference lies on its diagonal";
    EXPECT_FALSE(f.view->selectGraphicInDirection(0));
    EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{diagonal});
}

// The copy keeps the original's top edge and moves right by the width plus the column spacing: 100
// + 36 = 136, so its left edge goes from 50 to 186. The copy then becomes the selection.
TEST(GraphicViewLayoutTest, NewGraphicRightLandsOneWidthAndOneSpacingAway)
{
    ViewFixture f;
    f.canvas->setColumnSpacing(36);
    ShapedGraphic* original = f.add(rectangle(QRectF(50, 60, 100, 50)));
    f.selection()->clearAndSelectGraphic(original);
    const QList<Graphic*> made = f.view->newGraphicsInDirection(2, false);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->frame().topLeft(), QPointF(50 + 136, 60));
    EXPECT_EQ(f.selection()->selectedGraphics(), made);

    LineGraphic* l = f.add(line({0, 0}, {10, 10}));
    f.selection()->clearAndSelectGraphic(l);
    const qsizetype before = f.canvas->graphicCount();
    EXPECT_TRUE(f.view->newGraphicsInDirection(3, true).isEmpty()); // lines are not copied
    EXPECT_EQ(f.canvas->graphicCount(), before);
}

// With the layout settings chosen here, children go below their parent and further children line
// up to the right.
TEST(GraphicViewLayoutTest, NewChildGoesBelowThenBesideTheExistingChild)
{
    ViewFixture f;
    f.canvas->layoutInfo()->setLayoutType(1);
    f.canvas->layoutInfo()->setHierarchicalOrientation(1);
    ShapedGraphic* parent = f.add(rectangle(QRectF(100, 100, 60, 30)));
    Graphic* first = f.view->newChild(parent);
    ASSERT_TRUE(first);
    // The first child shares the parent's left edge and starts one row spacing under its bottom
    // edge at y = 130.
    EXPECT_EQ(first->frame().topLeft(), QPointF(100, 100 + 30 + f.canvas->rowSpacing()));
    Graphic* second = f.view->newChild(parent);
    ASSERT_TRUE(second);
    // The second child keeps the first one's top and moves right by one child width, 60 as for the
    // parent, plus the column spacing.
    EXPECT_EQ(second->frame().topLeft(), first->frame().topLeft() + QPointF(60 + f.canvas->columnSpacing(), 0));
    // Making a child must also make its line, and the line must run from parent to child, so only
    // lines with the parent at their tail are counted.
    int linesFromParent = 0;
    for (Graphic* connected : parent->connectedLines())
        linesFromParent += dynamic_cast<LineGraphic*>(connected)->tailGraphic() == parent;
    EXPECT_EQ(linesFromParent, 2);
}

// Both ends of a new line must lie on the same canvas. The first attempt reaches into a second
// canvas of the same document and gets null; the second stays on one canvas and keeps the order of
// tail and head.
TEST(GraphicViewLayoutTest, NewLineBetweenCanvasesIsRefused)
{
    ViewFixture f;
    ShapedGraphic* a = f.add(rectangle(QRectF(0, 0, 20, 20)));
    const Ref<KMModel> other = f.document->addModel();
    const Ref<ShapedGraphic> b = rectangle(QRectF(0, 0, 20, 20));
    other->addGraphicToFirstVisibleUnlockedLayer(b);
    EXPECT_EQ(f.view->newLineBetweenTailAndHead(a, b.get()), nullptr);
    ShapedGraphic* c = f.add(rectangle(QRectF(100, 0, 20, 20)));
    LineGraphic* made = f.view->newLineBetweenTailAndHead(a, c);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->tailGraphic(), a);
    EXPECT_EQ(made->headGraphic(), c);
}

TEST(GraphicViewLayoutTest, UnionJoinsTextsBackFirstAndKeepsLinesAttached)
{
    ViewFixture f;
    ShapedGraphic* back = f.add(rectangle(QRectF(0, 0, 100, 60)));
    ShapedGraphic* front = f.add(rectangle(QRectF(50, 30, 100, 60)));
    ShapedGraphic* other = f.add(rectangle(QRectF(300, 300, 20, 20)));
    // A lower index means further to the front, and the graphic added later has the lower one. The
    // text check below rests on this order.
    ASSERT_LT(f.canvas->indexOfGraphic(front), f.canvas->indexOfGraphic(back));
    back->setTextContents(AttributedString(QStringLiteral("B")));
    front->setTextContents(AttributedString(QStringLiteral("A")));
    LineGraphic* l = f.add(line({0, 0}, {1, 1}));
    attach(l, other, front);
    // The front shape is named first on purpose: the joined text must follow the stacking, back to
    // front, and not the order of this list.
    f.selection()->clearAndSelectGraphics({front, back});
    // Clears what the setup recorded, so the action name checked at the end can only come from the
    // union.
    f.document->undoManager()->removeAllActions();

    ASSERT_TRUE(f.view->unionShapes());
    const QList<Graphic*> selected = f.selection()->selectedGraphics();
    ASSERT_EQ(selected.size(), 1);
    auto* made = dynamic_cast<ShapedGraphic*>(selected[0]);
    ASSERT_TRUE(made);
    EXPECT_EQ(textOf(made), "B\nA");
    EXPECT_EQ(f.canvas->indexOfGraphic(back), NSNotFound);
    EXPECT_EQ(f.canvas->indexOfGraphic(front), NSNotFound);
    // The shapes cover (0, 0) to (100, 60) and (50, 30) to (150, 90), so together they span 150 by
    // 90.
    EXPECT_EQ(made->bounds(), QRectF(0, 0, 150, 90));
    // The line pointed at the front shape, which has left the canvas; its head must have been
    // moved to the combined shape.
    EXPECT_EQ(l->headGraphic(), made);
    EXPECT_EQ(f.document->undoManager()->undoActionName(), "Union");
}

// A refused command returns false and must keep both the graphics and the selection, so the
// originals may not be removed before a result is certain.
TEST(GraphicViewLayoutTest, AFailedCombinationChangesNothing)
{
    ViewFixture f;
    ShapedGraphic* a = f.add(rectangle(QRectF(0, 0, 50, 50)));
    ShapedGraphic* b = f.add(rectangle(QRectF(200, 200, 50, 50)));
    f.selection()->clearAndSelectGraphics({a, b});
    const qsizetype before = f.canvas->graphicCount();
    EXPECT_FALSE(f.view->intersectShapes()); // apart: no area in common
    EXPECT_EQ(f.canvas->graphicCount(), before);
    EXPECT_EQ(f.selection()->count(), 2);
    f.selection()->clearAndSelectGraphic(a);
    EXPECT_FALSE(f.view->unionShapes()); // one shape is not enough
}

// Seven shapes form a binary tree in which the parent of shape i is shape (i - 1) / 2: 1 and 2
// hang under 0, 3 and 4 under 1, 5 and 6 under 2. They start on a rising staircase with children
// above their parents, so the checks cannot pass unless the layout really moves them.
TEST(GraphicViewLayoutTest, LayoutCommandLaysATreeOutWithDot)
{
    ViewFixture f(QSize(640, 480), QSizeF(576, 400));
    QList<ShapedGraphic*> shapes;
    for (int i = 0; i < 7; ++i)
        shapes.append(f.add(rectangle(QRectF(20 + 70 * i, 300 - 35 * i, 60, 30))));
    for (int i = 1; i < 7; ++i) {
        LineGraphic* l = f.add(line({0, 0}, {1, 1}));
        attach(l, shapes[(i - 1) / 2], shapes[i]);
    }
    // Leaves the layout as the only step on the undo stack, so the single undo at the end has to
    // bring back the starting positions.
    f.document->undoManager()->removeAllActions();
    // What the "Layout" menu's "Lay Out Diagram" item sends through the responder chain.
    ASSERT_TRUE(f.view->performAction(QStringLiteral("autoLayout:"), nullptr));
    // The command returns while the layout is still running; its result arrives through the event
    // loop.
    ASSERT_EQ(LayoutManager::activeLayoutCount(), 1);
    // Thirty seconds bound the wait, so a layout that never finishes ends in failed checks instead
    // of a hang. Each pass waits at most 50 ms for events before looking at the count again.
    const QDeadlineTimer limit(30000);
    while (LayoutManager::activeLayoutCount() > 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Objects released with deleteLater() are not destroyed by calling processEvents() in a loop
    // like the one above, so their deletion is asked for explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.document->undoManager()->undoActionName(), "Layout");
    // Each parent above its children, the children side by side and the root over their middle.
    for (int i = 1; i < 7; ++i) {
        const QRectF parent = shapes[(i - 1) / 2]->bounds();
        EXPECT_LT(parent.bottom(), shapes[i]->bounds().top()) << i;
    }
    EXPECT_EQ(shapes[1]->bounds().top(), shapes[2]->bounds().top());
    EXPECT_NEAR(shapes[0]->bounds().center().x(), (shapes[1]->bounds().center().x() + shapes[2]->bounds().center().x()) / 2, 1);
    // 288 is half of the width of 576 given to the fixture, so the tree is also centred across the
    // canvas.
    EXPECT_NEAR(shapes[0]->bounds().center().x(), 288, 1);
    // Saves a picture for looking at only when the environment variable names a folder; the
    // outcome of the test does not depend on it.
    if (const QByteArray folder = qgetenv("MORVANE_PICTURE_DIR"); !folder.isEmpty())
        f.picture(QRectF(0, 0, 576, 400)).save(QString::fromLocal8Bit(folder) + QStringLiteral("/laid-out-tree.png"));
    f.document->undoManager()->undo();
    // The last shape must be back at its starting place, x = 20 + 420 = 440 and y = 300 - 210 =
    // 90.
    EXPECT_EQ(shapes[6]->bounds(), QRectF(20 + 70 * 6, 300 - 35 * 6, 60, 30));
}

namespace {

// True only for a line running from `tail` to `head`. A graphic's connected lines include those
// that leave it as well as those that arrive, so both ends are compared and a line in the opposite
// direction does not count.
bool joins(Graphic* tail, Graphic* head)
{
    for (Graphic* connected : head->connectedLines())
        if (auto* l = dynamic_cast<LineGraphic*>(connected); l && l->tailGraphic() == tail && l->headGraphic() == head)
            return true;
    return false;
}

} // namespace

TEST(GraphicViewLayoutTest, FamilyCommandsGrowTheTreeAroundTheSelection)
{
    // Grandparent → parent → node → child; every relative of the node joins the tree in its place.
    struct Case {
        // The name goes into each failure message, since the cases share the same checks.
        GraphicView::Relative relative;
        const char* name;
    };
    for (const Case c : {Case{GraphicView::Relative::Child, "child"}, Case{GraphicView::Relative::Sibling, "sibling"},
                         Case{GraphicView::Relative::Parent, "parent"}, Case{GraphicView::Relative::Aunt, "aunt"},
                         Case{GraphicView::Relative::Spouse, "spouse"}}) {
        // Every case starts from a new canvas, so a relative made by one case cannot satisfy the
        // checks of the next.
        ViewFixture f;
        ShapedGraphic* grand = f.add(rectangle(QRectF(200, 20, 60, 30)));
        ShapedGraphic* parent = f.add(rectangle(QRectF(200, 100, 60, 30)));
        ShapedGraphic* node = f.add(rectangle(QRectF(200, 180, 60, 30)));
        ShapedGraphic* child = f.add(rectangle(QRectF(200, 260, 60, 30)));
        attach(f.add(line({0, 0}, {1, 1})), grand, parent);
        attach(f.add(line({0, 0}, {1, 1})), parent, node);
        attach(f.add(line({0, 0}, {1, 1})), node, child);
        f.selection()->clearAndSelectGraphic(node);
        const QList<Graphic*> made = f.view->addRelatives(c.relative);
        ASSERT_EQ(made.size(), 1) << c.name;
        Graphic* relative = made.front();
        switch (c.relative) {
        case GraphicView::Relative::Child:
            EXPECT_TRUE(joins(node, relative)) << c.name;
            break;
        case GraphicView::Relative::Sibling:
            // A sibling is a further child of the node's parent and gets its line from there, not
            // from the node.
            EXPECT_TRUE(joins(parent, relative)) << c.name;
            break;
        case GraphicView::Relative::Parent:
            EXPECT_TRUE(joins(relative, node)) << c.name;
            break;
        case GraphicView::Relative::Aunt:
            // An aunt is a sibling of the parent, so her line comes from the grandparent.
            EXPECT_TRUE(joins(grand, relative)) << c.name;
            break;
        case GraphicView::Relative::Spouse:
            // A spouse becomes a second parent of the node's child. The node and the spouse are
            // related only through that child, so no line may run between them in either
            // direction.
            EXPECT_TRUE(joins(relative, child)) << c.name;
            EXPECT_FALSE(joins(node, relative) || joins(relative, node)) << c.name;
            break;
        }
        // The one new graphic is ready to type into.
        EXPECT_EQ(f.view->editingGraphic(), relative) << c.name;
        f.view->endEditing();
    }
}

// With two graphics selected each gets its own child. Text editing can take only one graphic, so
// here the new graphics are selected and no editor opens, unlike the single result in the test
// above.
TEST(GraphicViewLayoutTest, FamilyCommandsSelectSeveralResultsAndBeepWhenNothingIsMade)
{
    ViewFixture f;
    ShapedGraphic* a = f.add(rectangle(QRectF(20, 20, 60, 30)));
    ShapedGraphic* b = f.add(rectangle(QRectF(300, 20, 60, 30)));
    f.selection()->selectGraphics({a, b});
    const QList<Graphic*> children = f.view->addRelatives(GraphicView::Relative::Child);
    ASSERT_EQ(children.size(), 2);
    for (Graphic* made : children)
        EXPECT_TRUE(f.selection()->graphicIsSelected(made));
    EXPECT_EQ(f.view->editingGraphic(), nullptr);

    // Graphics at the top of their trees have no aunt; nothing is made.
    f.selection()->clearAndSelectGraphic(a);
    const qsizetype before = f.canvas->graphicCount();
    EXPECT_TRUE(f.view->addRelatives(GraphicView::Relative::Aunt).isEmpty());
    EXPECT_EQ(f.canvas->graphicCount(), before);
}

// The command works as a switch: a stock shape becomes free-form, and a second call turns it back
// into a loadable shape. A selection holding both kinds has no single direction to switch in, so
// neither shape may change.
TEST(GraphicViewLayoutTest, PointsCommandSwitchesOneKindOfShapeAndRefusesAMix)
{
    ViewFixture f;
    ShapedGraphic* stock = f.add(rectangle(QRectF(20, 20, 60, 30)));
    // Makes sure the starting kind is the stock one; otherwise the check after the switch could
    // pass without anything having changed.
    ASSERT_TRUE(dynamic_cast<LoadableShape*>(stock->shape()));
    f.selection()->clearAndSelectGraphic(stock);
    f.view->toggleShapePointsEditable();
    EXPECT_TRUE(dynamic_cast<BezierShape*>(stock->shape())) << "the stock shape's points become editable";

    ShapedGraphic* other = f.add(rectangle(QRectF(200, 20, 60, 30)));
    f.selection()->selectGraphics({stock, other});
    f.view->toggleShapePointsEditable(); // a free-form shape and a stock shape: refused
    EXPECT_TRUE(dynamic_cast<BezierShape*>(stock->shape()));
    EXPECT_TRUE(dynamic_cast<LoadableShape*>(other->shape()));

    f.selection()->clearAndSelectGraphic(stock);
    f.view->toggleShapePointsEditable();
    EXPECT_TRUE(dynamic_cast<LoadableShape*>(stock->shape())) << "the free-form shape becomes a custom shape";

    // Restyling needs a diagram style.
    EXPECT_FALSE(f.view->reapplyStyle());
    EXPECT_FALSE(f.view->synchronizeStyle());
}
