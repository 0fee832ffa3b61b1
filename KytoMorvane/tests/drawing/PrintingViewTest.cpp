// Print pagination: the pages of canvases printed as grids and on one page, their rectangles,
// the fitting scale, skipped canvases, rotation, and the printed pages themselves.
#include "ShellTestSupport.h"

#include "drawing/KMShadowCache.h"
#include "drawing/PrintingView.h"

#include "AppKit/PrintInfo.h"
#include "Graphics/PDFDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"

#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ShellTestSupport::documentWithCanvases;

namespace {

// Two canvases: the first printing as 2 pages across and 3 down, the second on one page.
struct PrintingGridDocument {
    // The document is made in the initializer list because grid() and single() look into it. The
    // settings below give 2 × 3 pages for the first canvas and one for the second, the seven pages
    // the tests count on.
    PrintingGridDocument() : document(documentWithCanvases(2))
    {
        grid()->setHorizontalPagesVerticalPages(2, 3);
        single()->setPrintCanvasOnOnePage(true);
    }
    // Both return plain pointers to canvases the document holds, so they are good only as long as
    // this struct lives.
    KMModel* grid() const { return document->models()[0].get(); }
    KMModel* single() const { return document->models()[1].get(); }
    Ref<KMMorvaneDocument> document;
};

} // namespace

// Pages are numbered from 1, through the canvases in order and row by row within a grid. With two
// columns, page 6 has index 5: column 5 % 2 = 1, row 5 / 2 = 2.
TEST(PrintingView, GridAndOnePageCanvasesLayOutSevenPages)
{
    PrintingGridDocument f;
    PrintingView view(f.document.get());
    ASSERT_EQ(view.pageCount(), 7);
    const QSizeF page = f.grid()->pageSize() * f.grid()->scale();
    const struct {
        int page;
        KMModel* canvas;
        QRectF rect;
    } cases[] = {
        {1, f.grid(), QRectF(QPointF(0, 0), page)},
        {2, f.grid(), QRectF(QPointF(page.width(), 0), page)},
        {5, f.grid(), QRectF(QPointF(0, 2 * page.height()), page)}, // column 0, row 2
        {6, f.grid(), QRectF(QPointF(page.width(), 2 * page.height()), page)},
        {7, f.single(), QRectF(QPointF(0, 0), f.single()->pageSize() * f.single()->scale())},
    };
    for (const auto& c : cases) {
        // rectForPage also makes the page's canvas the current one, so currentModel has to be read
        // after it, here and below.
        EXPECT_EQ(view.rectForPage(c.page), c.rect) << "page " << c.page;
        EXPECT_EQ(view.currentModel(), c.canvas) << "page " << c.page;
    }
    EXPECT_TRUE(view.rectForPage(8).isEmpty());
    EXPECT_TRUE(view.rectForPage(0).isEmpty());

    // With only the second canvas selected, numbering starts over: page 1 is now the one that was
    // page 7.
    view.setSelectedCanvases({f.single()});
    EXPECT_EQ(view.pageCount(), 1);
    view.rectForPage(1);
    EXPECT_EQ(view.currentModel(), f.single());
}

TEST(PrintingView, CanvasWithoutAPrintableLayerPrintsNothingUnlessItIsTheOnlyOneWithOneLayer)
{
    PrintingGridDocument f;
    // The layer is switched off before the view is made, so the test does not depend on a view
    // noticing later changes. The six grid pages go and one page stays.
    f.grid()->layers().first()->setIsPrintable(false);
    PrintingView view(f.document.get());
    EXPECT_EQ(view.pageCount(), 1);
    view.rectForPage(1);
    EXPECT_EQ(view.currentModel(), f.single());

    Ref<KMMorvaneDocument> lone = documentWithCanvases(1);
    lone->models().first()->layers().first()->setIsPrintable(false);
    ASSERT_TRUE(lone->hasOnlyOneModelAndOneLayer());
    EXPECT_EQ(PrintingView(lone.get()).pageCount(), 1);
}

TEST(PrintingView, OnePageScaleShrinksToTheFarEdgesAndNeverEnlarges)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    KMModel* canvas = document->models().first().get();
    const QSizeF page = canvas->pageSize();
    EXPECT_DOUBLE_EQ(PrintingView::printingScale(canvas), 1.0) << "graphics well inside the page";

    Ref<ShapedGraphic> wide = Graphic::create<ShapedGraphic>();
    // The graphic starts at the page's right edge and is half a page wide, so the drawing reaches
    // 1.5 page widths and has to shrink by 1 / 1.5 = 2/3.
    wide->reallySetBounds(QRectF(page.width(), 10, page.width() / 2, 20));
    canvas->addGraphicToLayerIndex(wide, 0);
    QList<Graphic*> all;
    for (const Ref<Graphic>& graphic : canvas->allGraphics())
        all.append(graphic.get());
    // The reach is measured from the canvas origin to the far edge, x plus width, not as the width
    // of the bounds alone. The drawn bounds may pass the graphic's own a little, hence the looser
    // 0.01 for the plain 2/3.
    const QRectF reach = KMModel::drawingBoundsForGraphics(all);
    EXPECT_NEAR(PrintingView::printingScale(canvas), page.width() / (reach.x() + reach.width()), 1e-9);
    EXPECT_NEAR(PrintingView::printingScale(canvas), 2.0 / 3.0, 0.01);

    Ref<KMMorvaneDocument> empty = KMMorvaneDocument::create();
    EXPECT_DOUBLE_EQ(PrintingView::printingScale(empty->models().first().get()), 1.0);
}

TEST(PrintingView, RotatedCanvasSwapsItsPagesAndFrame)
{
    PrintingGridDocument f;
    // Taking the opposite of the document's orientation turns the canvas whatever the default
    // paper is. For a page of 500 by 700, page 2 then lies at (0, 500) and measures 700 by 500.
    f.grid()->setPageOrientation(f.document->printInfo()->orientation() == PrintInfo::Portrait ? PrintInfo::Landscape
                                                                                              : PrintInfo::Portrait);
    PrintingView view(f.document.get());
    const QSizeF page = f.grid()->pageSize() * f.grid()->scale();
    const unsigned across = f.grid()->horizontalPages();
    ASSERT_GT(across, 1u);
    // Page 2 is row 0, column 1 of the canvas: a step down the turned paper.
    EXPECT_EQ(view.rectForPage(2), QRectF(0, page.width(), page.height(), page.width()));
    // beginPage works on the canvas the rectForPage call above made current, so the two keep this
    // order.
    view.beginPage();
    EXPECT_TRUE(view.currentModelRotated());
    EXPECT_EQ(view.frameSize(), f.grid()->canvasSize().transposed() * f.grid()->scale());
}

TEST(PrintingView, PrintedPagesShowTheirCanvas)
{
    PrintingGridDocument f;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("printed.pdf"));
    {
        // The writer and view live in an inner scope, so both are gone before the file is read
        // back. At 72 dots per inch one device unit is one point.
        QPdfWriter writer(path);
        writer.setResolution(72);
        PrintingView view(f.document.get());
        ASSERT_TRUE(view.print(writer));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString reason;
    const std::unique_ptr<PDFDocument> pdf = PDFDocument::load(file.readAll(), &reason);
    ASSERT_TRUE(pdf) << reason.toStdString();
    EXPECT_EQ(pdf->pageCount(), 7);
}

TEST(PrintingView, ShadowsAreRenderedIntoTheCacheBeforeThePages)
{
    PrintingGridDocument f;
    PrintingView view(f.document.get());
    KMShadowCacheManager& shadows = KMShadowCacheManager::sharedShadowCacheManager();
    QList<Graphic*> shadowed;
    for (const Ref<KMModel>& canvas : f.document->models()) {
        // The cache is shared by the whole process, so each canvas is flushed first; shadows left
        // by another test would make the check before previewShadows fail.
        shadows.flushModel(canvas.get());
        for (const Ref<Graphic>& graphic : canvas->graphics())
            if (shadows.shouldCacheGraphic(graphic.get(), &view))
                shadowed.append(graphic.get());
    }
    // With no shadowed graphic both loops below would pass without checking anything.
    ASSERT_FALSE(shadowed.isEmpty());
    for (Graphic* graphic : shadowed)
        EXPECT_TRUE(shadows.graphicNeedsToBeRecached(graphic, &view));
    view.previewShadows();
    for (Graphic* graphic : shadowed)
        EXPECT_FALSE(shadows.graphicNeedsToBeRecached(graphic, &view));
    // The walk ends on the first canvas, as the print system's first page expects.
    EXPECT_EQ(view.currentModel(), f.grid());
}
