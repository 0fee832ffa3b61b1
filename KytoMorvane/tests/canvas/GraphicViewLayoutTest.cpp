// Directional selection, copies beside graphics, new children and lines, and combining shapes,
// as the canvas view's commands do them.
#include "CanvasViewTestSupport.h"

#include "geometry/BooleanPathOperations.h"
#include "graphics/Connection.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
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

void attach(LineGraphic* l, Graphic* tail, Graphic* head)
{
    l->setTail(tail->newConnectionAtPoint(tail->bounds().center(), 0));
    l->setHead(head->newConnectionAtPoint(head->bounds().center(), 0));
}

QString textOf(ShapedGraphic* shape)
{
    TextArea* text = shape->textArea();
    return text && text->contentsLength() > 0 ? text->contents()->attributedString().string() : QString();
}

} // namespace

TEST(GraphicViewLayoutTest, SelectRightTakesTheNearestInsideTheCone)
{
    ViewFixture f;
    ShapedGraphic* reference = f.add(rectangle(QRectF(100, 100, 20, 20)));
    ShapedGraphic* near = f.add(rectangle(QRectF(200, 110, 20, 20)));     // 100 right, 10 down
    ShapedGraphic* below = f.add(rectangle(QRectF(160, 170, 20, 20)));   // 60 right, 70 down: below
    f.add(rectangle(QRectF(300, 100, 20, 20)));                          // 200 right: farther
    ShapedGraphic* diagonal = f.add(rectangle(QRectF(50, 150, 20, 20))); // |dx| = |dy|
    f.selection()->clearAndSelectGraphic(reference);
    EXPECT_EQ(f.view->graphicInDirection(2), near);
    EXPECT_EQ(f.view->graphicInDirection(0), nullptr);
    EXPECT_EQ(f.view->graphicInDirection(3), below);
    EXPECT_TRUE(f.view->selectGraphicInDirection(2));
    EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{near});
    f.selection()->clearAndSelectGraphic(diagonal);
    EXPECT_EQ(f.view->graphicInDirection(0), nullptr);
    EXPECT_EQ(f.view->graphicInDirection(1), nullptr) << "the reference lies on its diagonal";
    EXPECT_FALSE(f.view->selectGraphicInDirection(0));
    EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{diagonal});
}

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

TEST(GraphicViewLayoutTest, NewChildGoesBelowThenBesideTheExistingChild)
{
    ViewFixture f;
    f.canvas->layoutInfo()->setLayoutType(1);
    f.canvas->layoutInfo()->setHierarchicalOrientation(1);
    ShapedGraphic* parent = f.add(rectangle(QRectF(100, 100, 60, 30)));
    Graphic* first = f.view->newChild(parent);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame().topLeft(), QPointF(100, 100 + 30 + f.canvas->rowSpacing()));
    Graphic* second = f.view->newChild(parent);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->frame().topLeft(), first->frame().topLeft() + QPointF(60 + f.canvas->columnSpacing(), 0));
    int linesFromParent = 0;
    for (Graphic* connected : parent->connectedLines())
        linesFromParent += dynamic_cast<LineGraphic*>(connected)->tailGraphic() == parent;
    EXPECT_EQ(linesFromParent, 2);
}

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
    ASSERT_LT(f.canvas->indexOfGraphic(front), f.canvas->indexOfGraphic(back));
    back->setTextContents(AttributedString(QStringLiteral("B")));
    front->setTextContents(AttributedString(QStringLiteral("A")));
    LineGraphic* l = f.add(line({0, 0}, {1, 1}));
    attach(l, other, front);
    f.selection()->clearAndSelectGraphics({front, back});
    f.document->undoManager()->removeAllActions();

    ASSERT_TRUE(f.view->unionShapes());
    const QList<Graphic*> selected = f.selection()->selectedGraphics();
    ASSERT_EQ(selected.size(), 1);
    auto* made = dynamic_cast<ShapedGraphic*>(selected[0]);
    ASSERT_TRUE(made);
    EXPECT_EQ(textOf(made), "B\nA");
    EXPECT_EQ(f.canvas->indexOfGraphic(back), NSNotFound);
    EXPECT_EQ(f.canvas->indexOfGraphic(front), NSNotFound);
    EXPECT_EQ(made->bounds(), QRectF(0, 0, 150, 90));
    EXPECT_EQ(l->headGraphic(), made);
    EXPECT_EQ(f.document->undoManager()->undoActionName(), "Union");
}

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
    f.document->undoManager()->removeAllActions();
    // What the "Layout" menu's "Lay Out Diagram" item sends through the responder chain.
    ASSERT_TRUE(f.view->performAction(QStringLiteral("autoLayout:"), nullptr));
    ASSERT_EQ(LayoutManager::activeLayoutCount(), 1);
    const QDeadlineTimer limit(30000);
    while (LayoutManager::activeLayoutCount() > 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.document->undoManager()->undoActionName(), "Layout");
    // Each parent above its children, the children side by side and the root over their middle.
    for (int i = 1; i < 7; ++i) {
        const QRectF parent = shapes[(i - 1) / 2]->bounds();
        EXPECT_LT(parent.bottom(), shapes[i]->bounds().top()) << i;
    }
    EXPECT_EQ(shapes[1]->bounds().top(), shapes[2]->bounds().top());
    EXPECT_NEAR(shapes[0]->bounds().center().x(), (shapes[1]->bounds().center().x() + shapes[2]->bounds().center().x()) / 2, 1);
    EXPECT_NEAR(shapes[0]->bounds().center().x(), 288, 1);
    if (const QByteArray folder = qgetenv("MORVANE_PICTURE_DIR"); !folder.isEmpty())
        f.picture(QRectF(0, 0, 576, 400)).save(QString::fromLocal8Bit(folder) + QStringLiteral("/laid-out-tree.png"));
    f.document->undoManager()->undo();
    EXPECT_EQ(shapes[6]->bounds(), QRectF(20 + 70 * 6, 300 - 35 * 6, 60, 30));
}
