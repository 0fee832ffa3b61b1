/*
 * Checks how the page size, page counts and canvas size of a canvas follow from the print info of
 * its document and from each other. Page size is paper less margins, divided by the scale. In page
 * mode the canvas size is page counts times page size; once a free size is set, the counts are
 * worked out from that size instead. Undo has to restore the mode along with the numbers.
 */
#include "CanvasTestSupport.h"

#include "AppKit/PrintInfo.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace KMModelPagesTest {

// US Letter with margins of 72 points left and right and 90 top and bottom: 468 x 612 pages.
Ref<PrintInfo> letter()
{
    Ref<PrintInfo> info = makeRef<PrintInfo>();
    info->setPaperSize(QSizeF(612, 792));
    info->setLeftMargin(72);
    info->setRightMargin(72);
    info->setTopMargin(90);
    info->setBottomMargin(90);
    info->setOrientation(PrintInfo::Portrait);
    return info;
}

} // namespace KMModelPagesTest

TEST(KMModelPages, ANewCanvasIsOnePageOfItsDocumentsPaperWithoutAnUndoStep)
{
    const Ref<TestDocument> document = makeRef<TestDocument>();
    document->setPrintInfo(KMModelPagesTest::letter());
    const Ref<KMModel> canvas = makeRef<KMModel>();
    // Without a document there is no paper to measure, so the count is still 0.
    EXPECT_EQ(canvas->horizontalPages(), 0u);
    document->addModel(canvas);
    EXPECT_EQ(canvas->pageSize(), QSizeF(468, 612));
    EXPECT_TRUE(canvas->canvasSizeIsMeasuredInPages());
    EXPECT_EQ(canvas->printingPages(), 1u);
    EXPECT_EQ(canvas->canvasSize(), QSizeF(468, 612));
    EXPECT_FALSE(document->undoManager()->canUndo());
}

TEST(KMModelPages, PagesAndSizesFollowEachOtherAndUndo)
{
    CanvasFixture f;
    f.document->setPrintInfo(KMModelPagesTest::letter());
    {
        UndoStep step(f.document.get());
        // A page count of 0 is raised to 1, giving 3 x 1 pages.
        f.canvas->setHorizontalPagesVerticalPages(3, 0);
    }
    EXPECT_EQ(f.canvas->horizontalPages(), 3u);
    EXPECT_EQ(f.canvas->verticalPages(), 1u);
    EXPECT_EQ(f.canvas->canvasSize(), QSizeF(3 * 468, 612));
    f.undo()->undo();
    EXPECT_EQ(f.canvas->horizontalPages(), 1u);
    f.canvas->setHorizontalPagesVerticalPages(3, 1);
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        // A width of 469 is one point more than a page of 468, so it needs two pages; a height of
        // 5 is raised to the minimum of 10 and fits on one.
        f.canvas->setCanvasSize(QSizeF(469, 5));
    }
    EXPECT_FALSE(f.canvas->canvasSizeIsMeasuredInPages());
    EXPECT_EQ(f.canvas->canvasSize(), QSizeF(469, 10));
    EXPECT_EQ(f.canvas->horizontalPages(), 2u);
    EXPECT_EQ(f.canvas->verticalPages(), 1u);
    f.undo()->undo();
    // The size came from page counts before, so undo must return to page mode and not just to the
    // old width.
    EXPECT_TRUE(f.canvas->canvasSizeIsMeasuredInPages());
    EXPECT_EQ(f.canvas->horizontalPages(), 3u);

    f.canvas->setPrintCanvasOnOnePage(true);
    // The canvas is still three pages wide, but it now prints on a single one.
    EXPECT_EQ(f.canvas->printingPages(), 1u);
    f.canvas->setCanvasOrigin(QPointF(10, 20));
    EXPECT_EQ(f.canvas->canvasOrigin(), QPointF(10, 20));
}

TEST(KMModelPages, PageSizeFollowsScalingAndTurnsAgainstThePrintInfo)
{
    CanvasFixture f;
    Ref<PrintInfo> info = KMModelPagesTest::letter();
    info->dictionary().insert(NSPrintScalingFactor, 2.0f);
    f.document->setPrintInfo(info);
    EXPECT_FLOAT_EQ(f.canvas->scale(), 2);
    // At scale 2 a page holds half as many canvas points: 468 / 2 = 234 and 612 / 2 = 306.
    EXPECT_EQ(f.canvas->pageSize(), QSizeF(234, 306));
    EXPECT_FALSE(f.canvas->orientationRotatedFromPrintInfo(info.get()));
}
