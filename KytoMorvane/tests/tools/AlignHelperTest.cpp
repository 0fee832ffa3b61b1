// Rows and columns lined up against their first graphic, a single locked anchor or the canvas;
// spacing by the canvas, even distribution and the pull back from the canvas edge; the undo
// name, set only when something moved; text placement reaching into groups.
#include "CanvasViewTestSupport.h"

#include "tools/AlignHelper.h"
#include "tools/TextAlignHelper.h"

#include "graphics/Group.h"

#include "Foundation/UndoManager.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Holds a fresh document, its first canvas at the given size, and the shapes in the order they
// were added. The helpers receive that same list, so shapes[0] is the "first graphic" wherever it
// stands on the canvas, and lefts and tops report in that order too.
struct AlignCanvasFixture {
    explicit AlignCanvasFixture(QSizeF size = QSizeF(500, 500))
    {
        document = makeRef<GraphDocument>();
        canvas = document->models().first();
        canvas->setCanvasSize(size);
        // Pending events run before the undo stack is cleared, so whatever the setup leaves to the
        // event loop is cleared as well. A leftover name would show up in undoName, which one test
        // expects to be empty.
        QApplication::processEvents();
        document->undoManager()->removeAllActions();
    }
    ShapedGraphic* add(const QRectF& bounds)
    {
        const Ref<ShapedGraphic> shape = rectangle(bounds);
        canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
        shapes.append(shape.get());
        // The local Ref ends here, so the raw pointers handed out and kept in shapes rely on the
        // canvas holding the graphic.
        return shape.get();
    }
    QList<qreal> lefts() const
    {
        QList<qreal> xs;
        for (Graphic* g : shapes)
            xs.append(g->bounds().x());
        return xs;
    }
    QList<qreal> tops() const
    {
        QList<qreal> ys;
        for (Graphic* g : shapes)
            ys.append(g->bounds().y());
        return ys;
    }
    QString undoName() const { return document->undoManager()->undoActionName(); }

    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    QList<Graphic*> shapes;
};

// The size check guards the indexing below. ASSERT_EQ leaves this helper but not the calling test,
// which goes on with its next line. The tolerance is needed for gaps such as 100 / 3.
void expectNear(const QList<qreal>& actual, const QList<qreal>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-4) << "graphic " << k;
}

} // namespace

TEST(AlignHelperTest, RowAlignsToTheFirstGraphicOrToASingleLockedAnchor)
{
    // -1 locks nothing; 1 locks the middle shape, so the anchor differs from the first graphic.
    for (const int lockedIndex : {-1, 1}) {
        AlignCanvasFixture f;
        f.add(QRectF(0, 10, 20, 20));
        f.add(QRectF(50, 40, 20, 30));
        f.add(QRectF(100, 25, 20, 10));
        if (lockedIndex >= 0)
            f.shapes[lockedIndex]->setIsLocked(true);
        AlignHelper().makeRow(0, AlignHelper::KeepPositions, f.shapes, f.canvas.get(), false);
        // Without a lock the row takes the first shape's top, 10; with the lock it takes the
        // middle shape's, 40, and the first shape moves as well.
        const qreal top = lockedIndex >= 0 ? 40 : 10;
        expectNear(f.tops(), {top, top, top});
        expectNear(f.lefts(), {0, 50, 100});
        EXPECT_EQ(f.undoName(), QStringLiteral("Align Row"));
    }
}

TEST(AlignHelperTest, DistributingKeepsTheOuterGraphicsOrSpreadsAcrossTheCanvas)
{
    for (const bool toPage : {false, true}) {
        AlignCanvasFixture f;
        // Given out of order: distributing sorts them left to right.
        f.add(QRectF(100, 0, 30, 10));
        f.add(QRectF(0, 0, 10, 10));
        f.add(QRectF(160, 0, 40, 10));
        f.add(QRectF(50, 0, 20, 10));
        AlignHelper().makeRow(-1, AlignHelper::Distribute, f.shapes, f.canvas.get(), toPage);
        // The widths add up to 100. Across the canvas, the remaining 400 points make five gaps of
        // 80, counting both margins. Otherwise the outer shapes stay, spanning 0 to 200, and the
        // remaining 100 points make three gaps.
        const qreal gap = toPage ? 80 : 100.0 / 3;
        const qreal first = toPage ? gap : 0;
        // Listed in the order added, not from left to right. Across the canvas the sorted lefts
        // are 80, 170, 270 and 380; the last shape ends at 420, which leaves the right margin of
        // 80. Between the outer shapes they are 0, 43.33, 96.67 and 160.
        expectNear(f.lefts(), {first + 10 + gap + 20 + gap, first, toPage ? first + 60 + 3 * gap : 160, first + 10 + gap});
        EXPECT_EQ(f.undoName(), QStringLiteral("Distribute"));
    }
}

TEST(AlignHelperTest, SpacedRowIsPulledBackFromTheCanvasEdgeByWholePoints)
{
    struct Case {
        qreal canvasWidth;
        qreal firstX;
        qreal lastWidth;
        QList<qreal> expected;
    };
    // Column spacing 36. First: the run ends at 392 on a canvas 350 wide, but the first shape
    // stops at x 0. Second: an overflow of 8.5 points moves the row 9 points left.
    for (const Case& c : {Case{350, 20, 100, {0, 136, 272}}, Case{450, 100.5, 86, {91.5, 227.5, 363.5}}}) {
        AlignCanvasFixture f(QSizeF(c.canvasWidth, 400));
        f.canvas->setColumnSpacing(36);
        // The shapes overlap horizontally, so spacing has to move them, while their different tops
        // show that alignment -1 leaves the other axis alone.
        f.add(QRectF(c.firstX, 0, 100, 10));
        f.add(QRectF(c.firstX + 10, 50, 100, 10));
        f.add(QRectF(c.firstX + 20, 100, c.lastWidth, 10));
        AlignHelper().makeRow(-1, AlignHelper::CanvasSpacing, f.shapes, f.canvas.get(), false);
        // Each left is 100 + 36 = 136 after the one before. The first row would start at 20, 156
        // and 292 and needs 42 points back, but gets just the 20 that bring it to x 0. The second
        // would start at 100.5, 236.5 and 372.5.
        expectNear(f.lefts(), c.expected);
        expectNear(f.tops(), {0, 50, 100});
        EXPECT_EQ(f.undoName(), QStringLiteral("Spacing"));
    }
}

TEST(AlignHelperTest, ColumnsNameTheirStepByAlignmentAndSpacing)
{
    struct Case {
        int alignment;
        int spacing;
        const char* name;
    };
    for (const Case& c : {Case{-1, AlignHelper::CanvasSpacing, "Spacing"}, Case{-1, AlignHelper::Distribute, "Distribute"},
                          Case{0, AlignHelper::KeepPositions, "Align Column"}}) {
        AlignCanvasFixture f;
        // Every case must move something, or no name is set. The lefts differ, and the vertical
        // gaps of 90 and 180 are uneven, so neither an equal spacing nor a distribution can leave
        // all three in place.
        f.add(QRectF(0, 0, 10, 10));
        f.add(QRectF(30, 100, 10, 20));
        f.add(QRectF(60, 300, 10, 10));
        AlignHelper().makeColumn(c.alignment, c.spacing, f.shapes, f.canvas.get(), false);
        EXPECT_EQ(f.undoName(), QString::fromLatin1(c.name)) << c.name;
    }
}

TEST(AlignHelperTest, SingleGraphicAlignsOnlyToThePage)
{
    AlignCanvasFixture f(QSizeF(500, 400));
    f.add(QRectF(10, 20, 100, 50));
    // Without the page, a lone graphic has nothing but itself to align to, so it stays and no undo
    // name appears.
    AlignHelper().makeColumn(1, AlignHelper::KeepPositions, f.shapes, f.canvas.get(), false);
    expectNear(f.lefts(), {10});
    EXPECT_TRUE(f.undoName().isEmpty());
    // Alignment 1 centres the shape on the page: (500 - 100) / 2 = 200. A column changes x alone,
    // so the top stays at 20.
    AlignHelper().makeColumn(1, AlignHelper::KeepPositions, f.shapes, f.canvas.get(), true);
    expectNear(f.lefts(), {200});
    expectNear(f.tops(), {20});
}

TEST(AlignHelperTest, ArrangingWhatIsAlreadyInPlaceLeavesTheUndoTitle)
{
    AlignCanvasFixture f;
    f.add(QRectF(0, 10, 20, 20));
    f.add(QRectF(50, 10, 20, 20));
    // A real change that keeps the top at 10: it gives the title below a step to belong to and
    // leaves the row already aligned.
    f.shapes[1]->setBounds(QRectF(50, 10, 20, 30));
    f.document->undoManager()->setActionName(QStringLiteral("Resize"));
    QApplication::processEvents();
    AlignHelper().makeRow(0, AlignHelper::KeepPositions, f.shapes, f.canvas.get(), false);
    EXPECT_EQ(f.undoName(), QStringLiteral("Resize"));
    // Two locked graphics: no anchor and nothing to move.
    f.shapes[0]->setIsLocked(true);
    f.shapes[1]->setIsLocked(true);
    QApplication::processEvents();
    f.document->undoManager()->setActionName(QStringLiteral("Lock"));
    // The shapes' bottoms are at 30 and 40, so it is the locks, not a finished alignment, that
    // keep them still.
    AlignHelper().makeRow(2, AlignHelper::KeepPositions, f.shapes, f.canvas.get(), false);
    EXPECT_EQ(f.undoName(), QStringLiteral("Lock"));
    expectNear(f.tops(), {10, 10});
}

TEST(TextAlignHelperTest, PlacementReachesTheMembersOfGroups)
{
    AlignCanvasFixture f;
    ShapedGraphic* a = f.add(QRectF(0, 0, 50, 50));
    ShapedGraphic* b = f.add(QRectF(60, 0, 50, 50));
    const Ref<Group> group = Group::groupGraphics({a, b});
    ASSERT_TRUE(group);
    // Just the group is passed in here and to place, so the new placement of a and b proves that
    // the helper walks down into the members.
    EXPECT_TRUE(TextAlignHelper::canPlaceGraphics({group.get()}));
    TextAlignHelper().place(1, {group.get()}, f.document->undoManager());
    EXPECT_EQ(a->textPlacement(), 1);
    EXPECT_EQ(b->textPlacement(), 1);
    EXPECT_EQ(f.undoName(), QStringLiteral("Alignment"));
    // The lock is on the group alone; the members are not locked themselves, yet placement is
    // refused.
    group->setIsLocked(true);
    EXPECT_FALSE(TextAlignHelper::canPlaceGraphics({group.get()}));
}
