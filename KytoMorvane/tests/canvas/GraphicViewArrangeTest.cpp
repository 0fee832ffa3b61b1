// The canvas view's arrangement commands: stacking order kept within each layer's run, same
// size against its reference with the canvas's anchors, the guide toggles, hyphenation, the
// grid command that finds nothing to do, and related graphics from an empty selection.
#include "CanvasViewTestSupport.h"

#include "graphics/Connection.h"

#include "document/GridInfo.h"
#include "text/TextArea.h"

#include "Foundation/UndoManager.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

struct ArrangeViewFixture : ViewFixture {
    bool send(const char* action) { return view->performAction(QString::fromLatin1(action), nullptr); }
    QString undoName() const { return document->undoManager()->undoActionName(); }
    // The canvas's graphics front to back, as indexes into shapes.
    QList<int> order() const
    {
        QList<int> indexes;
        for (const Ref<Graphic>& graphic : canvas->graphics())
            indexes.append(int(shapes.indexOf(graphic.get())));
        return indexes;
    }
    QList<Graphic*> shapes;
};

} // namespace

TEST(GraphicViewArrangeTest, StackingMovesStayWithinEachLayersRun)
{
    ArrangeViewFixture f;
    const Ref<KMLayer> back = f.canvas->layers().first();
    const Ref<KMLayer> front = f.canvas->addLayerAtIndex(0);
    // Front layer: 0, 1, 2; back layer: 3, 4 (each addition goes to the front of its layer).
    f.shapes.resize(5);
    for (int k = 4; k >= 0; --k) {
        const Ref<ShapedGraphic> shape = rectangle(QRectF(10 * k, 0, 20, 20));
        f.canvas->addGraphicToLayerIndex(shape, k < 3 ? 0 : 1);
        f.shapes[k] = shape.get();
    }
    ASSERT_EQ(f.order(), (QList<int>{0, 1, 2, 3, 4}));
    QApplication::processEvents();
    f.document->undoManager()->removeAllActions();

    // Nothing to bring forward when the selection already leads its layer.
    f.selection()->selectGraphics({f.shapes[0], f.shapes[1]});
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("bringForward:")), 0);
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("sendBackward:")), 1);
    f.selection()->clearSelection();
    // 0 is at the front of its layer and stays; 2 moves one place; nothing leaves its layer.
    f.selection()->selectGraphics({f.shapes[2], f.shapes[0]});
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("bringForward:")), 1);
    f.send("bringForward:");
    EXPECT_EQ(f.order(), (QList<int>{0, 2, 1, 3, 4}));
    EXPECT_EQ(f.undoName(), QStringLiteral("Bring Forward"));
    QApplication::processEvents();
    f.document->undoManager()->undo();
    EXPECT_EQ(f.order(), (QList<int>{0, 1, 2, 3, 4}));
    f.document->undoManager()->redo();
    EXPECT_EQ(f.order(), (QList<int>{0, 2, 1, 3, 4}));

    // To the back of their own layers, in canvas order.
    f.selection()->clearAndSelectGraphics({f.shapes[1], f.shapes[0], f.shapes[3]});
    f.send("sendToBack:");
    EXPECT_EQ(f.order(), (QList<int>{2, 0, 1, 4, 3}));
    EXPECT_EQ(f.undoName(), QStringLiteral("Send To Back"));

    f.selection()->clearAndSelectGraphics({f.shapes[3], f.shapes[1]});
    f.send("bringToFront:");
    EXPECT_EQ(f.order(), (QList<int>{1, 2, 0, 3, 4}));
    f.send("sendBackward:");
    EXPECT_EQ(f.order(), (QList<int>{2, 1, 0, 4, 3}));
    EXPECT_EQ(f.shapes[3]->layer(), back.get());
    EXPECT_EQ(f.shapes[1]->layer(), front.get());

    // Locked graphics keep their place.
    f.shapes[2]->setIsLocked(true);
    f.selection()->clearAndSelectGraphic(f.shapes[2]);
    f.send("sendToBack:");
    EXPECT_EQ(f.order(), (QList<int>{2, 1, 0, 4, 3}));
}

TEST(GraphicViewArrangeTest, SameSizeFollowsItsReferenceAndTheCanvasAnchors)
{
    {
        // A locked reference; the canvas anchors at the middle: the other keeps its centre.
        ArrangeViewFixture f;
        f.canvas->setRowAlignment(1);
        f.canvas->setColumnAlignment(1);
        ShapedGraphic* unlocked = f.add(rectangle(QRectF(100, 100, 20, 40)));
        ShapedGraphic* locked = f.add(rectangle(QRectF(0, 0, 60, 80)));
        locked->setIsLocked(true);
        f.selection()->selectGraphics({unlocked, locked});
        f.send("makeSameSize:");
        EXPECT_EQ(unlocked->bounds(), QRectF(80, 80, 60, 80));
        EXPECT_EQ(locked->bounds(), QRectF(0, 0, 60, 80));
        EXPECT_EQ(f.undoName(), QStringLiteral("Make Same Size"));
    }
    {
        // A line first: the reference is the next graphic and only the one after it changes.
        ArrangeViewFixture f;
        f.canvas->setColumnAlignment(0);
        LineGraphic* l = f.add(line({0, 0}, {50, 50}));
        ShapedGraphic* reference = f.add(rectangle(QRectF(100, 0, 30, 30)));
        ShapedGraphic* changed = f.add(rectangle(QRectF(200, 0, 10, 10)));
        const QRectF lineBounds = l->bounds();
        f.selection()->selectGraphics({l, reference, changed});
        f.send("makeSameWidth:");
        EXPECT_EQ(changed->bounds(), QRectF(200, 0, 30, 10));
        EXPECT_EQ(reference->bounds(), QRectF(100, 0, 30, 30));
        EXPECT_EQ(l->bounds(), lineBounds);
        EXPECT_EQ(f.undoName(), QStringLiteral("Make Same Width"));
        QApplication::processEvents();
        // Already the same: no step is named.
        f.send("makeSameWidth:");
        EXPECT_EQ(f.undoName(), QStringLiteral("Make Same Width"));
        f.send("makeSameHeight:");
        EXPECT_EQ(f.undoName(), QStringLiteral("Make Same Height"));
    }
}

TEST(GraphicViewArrangeTest, GuideTogglesAndHyphenation)
{
    ArrangeViewFixture f;
    f.document->setSmartGuidesEnabled(false);
    f.document->setDistanceGuidesEnabled(true);
    f.send("toggleSmartAndDistanceGuides:");
    EXPECT_FALSE(f.document->smartGuidesEnabled());
    EXPECT_FALSE(f.document->distanceGuidesEnabled());
    f.send("toggleSmartAndDistanceGuides:");
    EXPECT_TRUE(f.document->smartGuidesEnabled());
    EXPECT_TRUE(f.document->distanceGuidesEnabled());

    ShapedGraphic* a = f.add(rectangle(QRectF(0, 0, 50, 50)));
    ShapedGraphic* b = f.add(rectangle(QRectF(60, 0, 50, 50)));
    EXPECT_EQ(f.view->allowHyphenation(false), -1);
    ASSERT_TRUE(a->textArea() && b->textArea());
    a->textArea()->setAllowsHyphenation(true);
    b->textArea()->setAllowsHyphenation(false);
    f.selection()->selectGraphics({a, b});
    f.send("toggleHyphenation:");
    EXPECT_TRUE(a->textArea()->allowsHyphenation());
    EXPECT_TRUE(b->textArea()->allowsHyphenation());
    f.send("toggleHyphenation:");
    EXPECT_FALSE(a->textArea()->allowsHyphenation());
    EXPECT_FALSE(b->textArea()->allowsHyphenation());
}

TEST(GraphicViewArrangeTest, GridCommandsNameAStepOnlyForAChange)
{
    ArrangeViewFixture f;
    f.canvas->gridInfo()->setGridSpacing(10);
    ShapedGraphic* shape = f.add(rectangle(QRectF(20, 20, 40, 40)));
    f.selection()->selectGraphic(shape);
    QApplication::processEvents();
    f.document->undoManager()->setActionName(QStringLiteral("Create"));
    f.send("gridSelectedGraphicsAction:");
    EXPECT_EQ(f.undoName(), QStringLiteral("Create"));
    EXPECT_EQ(shape->bounds(), QRectF(20, 20, 40, 40));
    shape->setBounds(QRectF(23, 21, 40, 40));
    f.send("gridCenters:");
    EXPECT_EQ(shape->center(), f.canvas->forceGridPoint(QPointF(43, 41)));
    EXPECT_EQ(f.undoName(), QStringLiteral("Grid Centers"));
}

TEST(GraphicViewArrangeTest, RelatedGraphicsStartFromEveryConnectedGraphicWhenNothingIsSelected)
{
    ArrangeViewFixture f;
    ShapedGraphic* a = f.add(rectangle(QRectF(0, 0, 40, 40)));
    ShapedGraphic* b = f.add(rectangle(QRectF(100, 0, 40, 40)));
    ShapedGraphic* alone = f.add(rectangle(QRectF(200, 0, 40, 40)));
    LineGraphic* l = f.add(line({20, 20}, {120, 20}));
    l->setTail(a->newConnectionAtPoint(a->bounds().center(), 0));
    l->setHead(b->newConnectionAtPoint(b->bounds().center(), 0));
    f.send("selectRelated:");
    const QList<Graphic*> selected = f.view->selectedGraphics();
    EXPECT_TRUE(selected.contains(a));
    EXPECT_TRUE(selected.contains(b));
    EXPECT_FALSE(selected.contains(alone));
}

// The Arrange menu's alignment as the user meets it: shapes of different widths drawn left to
// right, then Select All. Align Left Edges lines every left edge up with the first graphic of
// the selection, one step "Align Column"; Make Centered Row centres them on the left-most one's
// middle and spaces them by the canvas's column spacing from it, pulled back inside the canvas.
TEST(GraphicViewArrangeTest, AlignmentCommandsFollowTheirReferenceAndStayOnTheCanvas)
{
    {
        ArrangeViewFixture f; // a canvas of one page, 612 by 792 points
        for (const QRectF& bounds : {QRectF(40, 100, 60, 40), QRectF(200, 160, 120, 50), QRectF(400, 120, 90, 30)})
            f.shapes.append(f.add(rectangle(bounds)));
        f.send("selectAll:");
        const QList<Graphic*> selected = f.selection()->selectedGraphics();
        ASSERT_EQ(selected.size(), 3);
        const qreal reference = selected.first()->bounds().x();
        ASSERT_TRUE(f.send("alignLeftEdges:"));
        for (Graphic* shape : f.shapes)
            EXPECT_EQ(shape->bounds().x(), reference);
        EXPECT_EQ(f.undoName(), QStringLiteral("Align Column"));
    }
    {
        ArrangeViewFixture f; // a canvas of one page, 612 by 792 points
        f.canvas->setColumnSpacing(36);
        for (const QRectF& bounds : {QRectF(300, 100, 200, 40), QRectF(20, 160, 120, 50), QRectF(450, 120, 90, 30)})
            f.shapes.append(f.add(rectangle(bounds)));
        f.send("selectAll:");
        ASSERT_TRUE(f.send("distributeRow:"));
        // Left to right from the left-most (x 20, middle at y 185): 20, 176, 412; ends at 502.
        EXPECT_EQ(f.shapes[1]->bounds(), QRectF(20, 160, 120, 50));
        EXPECT_EQ(f.shapes[0]->bounds(), QRectF(176, 165, 200, 40));
        EXPECT_EQ(f.shapes[2]->bounds(), QRectF(412, 170, 90, 30));
        for (Graphic* shape : f.shapes)
            EXPECT_LE(shape->bounds().right(), 612);
        EXPECT_EQ(f.undoName(), QStringLiteral("Align Row"));
    }
}
