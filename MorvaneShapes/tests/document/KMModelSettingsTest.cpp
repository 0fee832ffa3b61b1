/*
 * Checks the settings of a canvas: size and page counts, automatic size, scale, page orientation,
 * colours shared with a master, snapping to the grid, and the rectangles computed for groups of
 * graphics. Most size tests start from a PagedFixture, whose canvas is one page of 540 x 720 in
 * page mode. Setting a size directly switches to a free size, and setting page counts switches
 * back, so the order of those calls decides which rule a test sees.
 */
#include "CanvasTestSupport.h"

#include "AppKit/PrintInfo.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace KMModelSettingsTestDetail {

// Paper of 612 x 792 with margins of 36: 540 x 720 pages.
struct PagedFixture : CanvasFixture {
    PagedFixture()
    {
        Ref<PrintInfo> info = makeRef<PrintInfo>();
        info->setPaperSize(QSizeF(612, 792));
        for (auto setter : {&PrintInfo::setLeftMargin, &PrintInfo::setRightMargin, &PrintInfo::setTopMargin,
                            &PrintInfo::setBottomMargin})
            (info.get()->*setter)(36);
        info->setOrientation(PrintInfo::Portrait);
        document->setPrintInfo(info);
        // Makes the canvas take its page size from the new print info before the undo stack is
        // cleared.
        canvas->printInfoChanged();
        undo()->removeAllActions();
    }
};

} // namespace KMModelSettingsTestDetail

using KMModelSettingsTestDetail::PagedFixture;

TEST(KMModelSettings, SizesAndPageCountsAreClamped)
{
    PagedFixture f;
    // The width is raised to the minimum of 10; a height of 800 exceeds one page of 720 and so
    // takes two.
    f.canvas->setCanvasSize(QSizeF(5, 800));
    EXPECT_EQ(f.canvas->canvasSize(), QSizeF(10, 800));
    EXPECT_EQ(f.canvas->horizontalPages(), 1u);
    EXPECT_EQ(f.canvas->verticalPages(), 2u);
    // Both counts are raised to 1 and the canvas returns to page mode, so the free size of 10 x
    // 800 gives way to one full page.
    f.canvas->setHorizontalPagesVerticalPages(0, 0);
    EXPECT_TRUE(f.canvas->canvasSizeIsMeasuredInPages());
    EXPECT_EQ(f.canvas->canvasSize(), QSizeF(540, 720));
    f.canvas->setScale(0);
    EXPECT_FLOAT_EQ(f.canvas->canvasScale(), KMModel::kMinimumScale);
}

// Graphics reaching x = 700 on 540-point pages: a free canvas grows to 700 points, a paged one
// to two pages; resizing while auto-adjusting records no undo.
TEST(KMModelSettings, AutoAdjustFollowsTheGraphicsWithoutUndo)
{
    for (const bool paged : {false, true}) {
        PagedFixture f;
        // This is the size the canvas has already; what the call changes is the mode, from pages
        // to a free size.
        if (!paged)
            f.canvas->setCanvasSize(QSizeF(540, 720));
        f.canvas->addGraphicToLayerIndex(box(QStringLiteral("far"), QRectF(600, 10, 100, 10)), 0);
        f.undo()->removeAllActions();
        {
            UndoStep step(f.document.get());
            f.canvas->setAutoAdjustCanvasSize(true);
        }
        EXPECT_EQ(f.canvas->canvasSize(), paged ? QSizeF(1080, 720) : QSizeF(700, 720)) << paged;
        // Holds in both modes: a free width of 700 also reaches into a second page of 540.
        EXPECT_EQ(f.canvas->horizontalPages(), 2u);
        // One undo has to bring back the old size along with the setting, although the resizing
        // left no undo action of its own.
        f.undo()->undo();
        EXPECT_EQ(f.canvas->canvasSize(), QSizeF(540, 720)) << paged;
        EXPECT_FALSE(f.canvas->autoAdjustCanvasSize());
    }
}

TEST(KMModelSettings, ScalingButNotSizeKeepsThePrintedSize)
{
    PagedFixture f;
    f.canvas->setCanvasSize(QSizeF(1000, 700));
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        // Canvas and page both shrink by half, to 500 x 350 and 270 x 360, so what gets printed
        // keeps its size and the width still takes two pages.
        f.canvas->setScaleButNotSize(2);
    }
    EXPECT_EQ(f.canvas->canvasSize(), QSizeF(500, 350));
    EXPECT_EQ(f.canvas->pageSize(), QSizeF(270, 360));
    EXPECT_EQ(f.canvas->horizontalPages(), 2u);
    f.undo()->undo();
    EXPECT_EQ(f.canvas->canvasSize(), QSizeF(1000, 700));
    EXPECT_FLOAT_EQ(f.canvas->scale(), 1);

    // Back in page mode the counts are what stays fixed: two pages of 270 x 360 give 540 x 360.
    f.canvas->setHorizontalPagesVerticalPages(2, 1);
    f.canvas->setScaleButNotSize(2);
    EXPECT_EQ(f.canvas->horizontalPages(), 2u);
    EXPECT_EQ(f.canvas->canvasSize(), QSizeF(540, 360));
}

TEST(KMModelSettings, OrientationTurnsThePageOnlyAgainstThePrintInfo)
{
    const struct {
        int orientation;
        QSizeF page;
    } cases[] = {{2, {540, 720}}, {0, {540, 720}}, {1, {720, 540}}};
    // Of the three values only 1 turns the page. Each case gets a new fixture, so no orientation
    // carries over into the next.
    for (const auto& c : cases) {
        PagedFixture f;
        f.canvas->setPageOrientation(c.orientation);
        EXPECT_EQ(f.canvas->pageSize(), c.page) << c.orientation;
        EXPECT_EQ(f.canvas->canvasSize(), c.page) << c.orientation; // one page, in page mode
    }
}

TEST(KMModelSettings, AMastersCanvasColourRecoloursOnlyDependentsWithTheSameColour)
{
    CanvasFixture f;
    const SharedMaster shared(f);
    // Done before the master changes, so that this canvas no longer has the master's colour while
    // the fixture's canvas still has it.
    shared.other->setCanvasColor(Qt::yellow);
    shared.master->setCanvasColor(Qt::blue);
    EXPECT_EQ(f.canvas->canvasColor(), QColor(Qt::blue));
    EXPECT_EQ(shared.other->canvasColor(), QColor(Qt::yellow));
}

TEST(KMModelSettings, AdjustingToTheGridSnapsPositionsAndSizes)
{
    CanvasFixture f;
    const Ref<Graphic> centred = box(QStringLiteral("c"), QRectF(1, 1, 10, 10));
    const Ref<Graphic> edged = box(QStringLiteral("e"), QRectF(1, 1, 10, 10));
    const Ref<Graphic> locked = box(QStringLiteral("l"), QRectF(1, 1, 10, 10));
    // With grid edges off, the centre of the graphic is snapped and its size kept; with them on,
    // the corners are snapped and the size may change, here from 10 to 9.
    centred->setGridEdges(false);
    locked->setIsLocked(true);
    for (const Ref<Graphic>& g : {centred, edged, locked})
        f.canvas->addGraphicToLayerIndex(g, 0);
    const QList<Graphic*> all{centred.get(), edged.get(), locked.get()};
    // With neither positions nor sizes to adjust, or with no graphics, the call reports false and
    // moves nothing.
    EXPECT_FALSE(f.canvas->adjustGraphicsToGrid(all, false, false));
    EXPECT_FALSE(f.canvas->adjustGraphicsToGrid({}, true, true));
    EXPECT_EQ(centred->bounds(), QRectF(1, 1, 10, 10));
    EXPECT_TRUE(f.canvas->adjustGraphicsToGrid(all, true, false));
    EXPECT_EQ(centred->bounds(), QRectF(4, 4, 10, 10)); // centre 6 → 9
    EXPECT_EQ(edged->bounds(), QRectF(0, 0, 9, 9));     // corners 1 → 0, 11 → 9
    EXPECT_EQ(locked->bounds(), QRectF(1, 1, 10, 10));
    // Starts from the (4, 4, 10, 10) left by the previous call. Adjusting sizes snaps the corners
    // even though grid edges are off for this graphic.
    EXPECT_TRUE(f.canvas->adjustGraphicsToGrid({centred.get()}, false, true));
    EXPECT_EQ(centred->bounds(), QRectF(0, 0, 18, 18)); // corners 4 → 0, 14 → 18
}

TEST(KMModelSettings, BoundsOfGraphicsWidenToWholePoints)
{
    CanvasFixture f;
    const Ref<Graphic> a = box(QStringLiteral("a"), QRectF(0.5, 2, 10, 3.25));
    const Ref<Graphic> b = box(QStringLiteral("b"), QRectF(20, 4, 5, 5));
    // The plain union, not widened: x from 0.5 to 25 and y from 2 to 9.
    EXPECT_EQ(KMModel::boundsForGraphics({a.get(), b.get()}), QRectF(0.5, 2, 24.5, 7));
    // Here x from 0.5 to 10.5 widens to 0 to 11 while the height stays 3.25; the drawing bounds
    // below also widen the bottom edge, from 5.25 to 6.
    EXPECT_EQ(KMModel::frameForGraphics({a.get()}), QRectF(0, 2, 11, 3.25));
    EXPECT_EQ(KMModel::drawingBoundsForGraphics({a.get()}), QRectF(0, 2, 11, 4));
    EXPECT_EQ(KMModel::drawingBoundsForGraphics({}), QRectF(0, 0, 0, 0));
}
