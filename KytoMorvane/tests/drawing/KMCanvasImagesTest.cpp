// Pictures the model asks the application for: a canvas's image at a size, the canvas and layer
// thumbnails with their scale and small-graphic rules, and the style chits of shapes and lines.
#include "ShellTestSupport.h"

#include "drawing/KMCanvasImages.h"
#include "inspectors/KMStyleCell.h"
#include "shell/KMMorvaneDocument.h"

#include "AppKit/Font.h"
#include "Foundation/AttributedString.h"
#include "AppKit/TextAttributeNames.h"
#include "KytoFoundation/RefList.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// A 400 × 300 canvas with a rectangle at (20, 20, 120, 80) and a circle at (200, 120, 100, 100).
struct CanvasImagesDocument {
    CanvasImagesDocument() : document(ShellTestSupport::documentWithCanvases(1)) { canvas = document->models().first().get(); }
    Ref<KMMorvaneDocument> document;
    KMModel* canvas = nullptr;
};

Ref<ShapedGraphic> chitShape(const QString& text = {}, const QString& font = QStringLiteral("Helvetica"))
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->setShape(Shape::shapeWithShapeName(QStringLiteral("Rectangle")));
    shape->setBounds(QRectF(0, 0, 80, 40));
    shape->setTextContents(AttributedString(
        text, TextAttributes{{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(font, 12))}}));
    return shape;
}

Ref<LineGraphic> chitLine(float width)
{
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    line->addPoint(QPointF(0, 0));
    line->addPoint(QPointF(100, 50));
    line->lineElement()->setLineWidth(width);
    return line;
}

QImage cellChit(quint32 kind, Graphic* graphic)
{
    KMStyleCell cell;
    cell.setCellStyle(kind, Ref<Graphic>(graphic));
    QImage chit = KMCanvasImages::newChitImage();
    cell.drawStyleChit(chit);
    return chit;
}

int paintedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

TEST(KMCanvasImages, ACanvasImageFitsTheGraphicsGrownByEightPointsOrTheStrokedBackground)
{
    CanvasImagesDocument d;
    KMCanvasImages::install();
    const QImage full = d.canvas->generateImageWithSides(QSizeF(2000, 2000), false, true, true);
    const QImage doubled = d.canvas->generateImageWithSides(QSizeF(2000, 2000), false, false, true);
    ASSERT_FALSE(full.isNull());
    // The graphics' drawing bounds (shadows included) grown by 8 points, at full size when the
    // scale is capped and larger when it is not.
    const QRectF drawn = KMModel::drawingBoundsForGraphics(rawPointers(d.canvas->allGraphics()));
    EXPECT_EQ(full.size(), QSize(int(drawn.width() + 16), int(drawn.height() + 16)));
    EXPECT_GT(doubled.width(), 2 * full.width());
    const QImage fitted = d.canvas->generateImageWithSides(QSizeF(100, 100), false, true, true);
    EXPECT_EQ(fitted.width(), 100);
    EXPECT_LT(fitted.height(), 100);
    EXPECT_EQ(KMOutlineStyleReference::outlineStyleIconImageWithSides(QSizeF(100, 100), d.canvas).size(), fitted.size());
    EXPECT_TRUE(KMOutlineStyleReference::outlineStyleIconImageWithSides(QSizeF(100, 100), nullptr).isNull());

    // A canvas without graphics renders the 16-point area grown around its empty bounds.
    Ref<KMModel> empty = d.document->addModel();
    EXPECT_EQ(empty->generateImageWithSides(QSizeF(100, 100), false, true, true).size(), QSize(16, 16));

    // A background whose stroke draws frames the image.
    Graphic* background = d.canvas->backgroundGraphic();
    ASSERT_TRUE(background && background->style() && background->style()->strokeStyle());
    background->setBounds(QRectF(0, 0, 400, 300));
    background->style()->strokeStyle()->setDraws(true);
    EXPECT_EQ(d.canvas->generateImageWithSides(QSizeF(200, 200), false, true, true).size(), QSize(200, 150));
}

TEST(KMCanvasImages, ThumbnailsTakeTheirScaleFromTheSizeCappedForCanvasesOnly)
{
    CanvasImagesDocument d;
    KMLayer* layer = d.canvas->layers().first().get();
    EXPECT_EQ(KMCanvasImages::canvasSidebarIcon(*d.canvas, QSizeF(800, 800)).size(), QSize(400, 300));
    EXPECT_EQ(KMCanvasImages::layerSidebarIcon(*layer, QSizeF(800, 800)).size(), QSize(800, 600));
    EXPECT_EQ(KMCanvasImages::canvasSidebarIcon(*d.canvas, QSizeF(80, 80)).size(), QSize(80, 60));

    // Without a document there is nothing to show.
    Ref<KMModel> loose = makeRef<KMModel>();
    loose->setCanvasSize(QSizeF(100, 100));
    EXPECT_TRUE(KMCanvasImages::canvasSidebarIcon(*loose, QSizeF(64, 64)).isNull());
}

TEST(KMCanvasImages, ThumbnailsLeaveOutGraphicsTooSmallToSeeAndAllOfThemOnATinyThumbnail)
{
    CanvasImagesDocument d;
    CanvasImagesDocument blank;
    for (const Ref<Graphic>& g : blank.canvas->graphics())
        blank.canvas->removeGraphic(g.get());
    ASSERT_EQ(blank.canvas->graphicCount(), 0);

    // Below five points a side only the background shows.
    EXPECT_EQ(KMCanvasImages::canvasSidebarIcon(*d.canvas, QSizeF(4, 4)), KMCanvasImages::canvasSidebarIcon(*blank.canvas, QSizeF(4, 4)));
    // At 40 points (scale 0.1) the two graphics show; a 2-point dot (0.2 at that scale) does not.
    const QImage withGraphics = KMCanvasImages::canvasSidebarIcon(*d.canvas, QSizeF(40, 40));
    EXPECT_NE(withGraphics, KMCanvasImages::canvasSidebarIcon(*blank.canvas, QSizeF(40, 40)));
    Ref<ShapedGraphic> dot = Graphic::create<ShapedGraphic>();
    dot->reallySetBounds(QRectF(10, 10, 2, 2));
    blank.canvas->addGraphicToLayerIndex(dot, 0);
    EXPECT_EQ(KMCanvasImages::canvasSidebarIcon(*blank.canvas, QSizeF(40, 40)),
              KMCanvasImages::canvasSidebarIcon(*blank.canvas, QSizeF(40, 40)));
    blank.canvas->removeGraphic(dot.get());
    const QImage without = KMCanvasImages::canvasSidebarIcon(*blank.canvas, QSizeF(40, 40));
    blank.canvas->addGraphicToLayerIndex(dot, 0);
    EXPECT_EQ(KMCanvasImages::canvasSidebarIcon(*blank.canvas, QSizeF(40, 40)), without);
    // At 400 points the same dot is drawn.
    const QImage largeWithout = [&] {
        blank.canvas->removeGraphic(dot.get());
        return KMCanvasImages::canvasSidebarIcon(*blank.canvas, QSizeF(400, 400));
    }();
    blank.canvas->addGraphicToLayerIndex(dot, 0);
    EXPECT_NE(KMCanvasImages::canvasSidebarIcon(*blank.canvas, QSizeF(400, 400)), largeWithout);
}

TEST(KMCanvasImages, ASolidChitShowsAnAInTheGraphicsOwnFontOnlyWhenItHasText)
{
    const QImage plain = KMCanvasImages::solidImageChit(chitShape().get());
    const QImage lettered = KMCanvasImages::solidImageChit(chitShape(QStringLiteral("Hello")).get());
    const QImage otherText = KMCanvasImages::solidImageChit(chitShape(QStringLiteral("World")).get());
    const QImage otherFont = KMCanvasImages::solidImageChit(chitShape(QStringLiteral("Hello"), QStringLiteral("Courier")).get());
    ASSERT_EQ(plain.size(), KMCanvasImages::newChitImage().size());
    EXPECT_GT(paintedPixels(plain), 0);
    EXPECT_NE(lettered, plain);
    EXPECT_EQ(lettered, otherText); // only the letter A shows, whatever the text says
    EXPECT_NE(lettered, otherFont);
}

TEST(KMCanvasImages, TheModelAsksForChitsThroughTheInstalledDrawers)
{
    KMCanvasImages::install();
    Ref<ShapedGraphic> shape = chitShape(QStringLiteral("x"));
    Ref<LineGraphic> line = chitLine(2);
    EXPECT_EQ(shape->outlineImageChit(), KMCanvasImages::solidImageChit(shape.get()));
    const QImage lineChit = line->outlineImageChit();
    EXPECT_GT(paintedPixels(lineChit), 0);
    EXPECT_EQ(lineChit, cellChit(KMStyleCell::AllStyles, line.get()));
}

TEST(KMCanvasImages, StyleChitsCapWideStrokesAndRoundCornersAndShowIconsForElementsThatAreOff)
{
    // A stroke swatch of a line 12 points wide is drawn 10 wide.
    Ref<LineGraphic> wide = chitLine(12);
    Ref<LineGraphic> capped = chitLine(10);
    Ref<LineGraphic> thin = chitLine(4);
    EXPECT_EQ(cellChit(KMStyleCell::StrokeStyle, wide.get()), cellChit(KMStyleCell::StrokeStyle, capped.get()));
    EXPECT_NE(cellChit(KMStyleCell::StrokeStyle, thin.get()), cellChit(KMStyleCell::StrokeStyle, capped.get()));

    // A shape swatch of a rounded rectangle with radius 30 is drawn with radius 16.
    Ref<ShapedGraphic> round30 = chitShape();
    Ref<ShapedGraphic> round16 = chitShape();
    Ref<ShapedGraphic> square = chitShape();
    round30->style()->strokeStyle()->setCornerRadius(30);
    round16->style()->strokeStyle()->setCornerRadius(16);
    EXPECT_EQ(cellChit(KMStyleCell::AllStyles, round30.get()), cellChit(KMStyleCell::AllStyles, round16.get()));
    EXPECT_NE(cellChit(KMStyleCell::AllStyles, square.get()), cellChit(KMStyleCell::AllStyles, round16.get()));

    // A fill swatch of a shape without fill shows the "NoFill" icon.
    Ref<ShapedGraphic> unfilled = chitShape();
    unfilled->style()->fillStyle()->setDraws(false);
    QImage icon = KMCanvasImages::newChitImage();
    KMStyleCell::drawImageOntoChit(QStringLiteral("NoFill"), icon);
    EXPECT_EQ(cellChit(KMStyleCell::FillStyle, unfilled.get()), icon);
    EXPECT_GT(paintedPixels(icon), 0);
    EXPECT_EQ(KMStyleCell::iconNameForStyle(unfilled.get(), KMStyleCell::ImageStyle), "NoImage");
    EXPECT_EQ(KMStyleCell::iconNameForStyle(square.get(), KMStyleCell::TextPositionStyle), "Text_MiddleMiddle");
    EXPECT_TRUE(KMStyleCell::iconNameForStyle(square.get(), KMStyleCell::FillStyle).isEmpty());

    // The all-styles swatch ignores the text position.
    Ref<ShapedGraphic> top = chitShape();
    top->setTextPlacement(0);
    EXPECT_EQ(cellChit(KMStyleCell::AllStyles, top.get()), cellChit(KMStyleCell::AllStyles, square.get()));
}
