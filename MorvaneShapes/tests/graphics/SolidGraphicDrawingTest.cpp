// How solid and shaped graphics draw and answer hit tests: the degenerate-shape rule, shadows of
// empty shapes, a plain fill and stroke in a PDF, clicks through unfilled shapes, what legacy
// pictures raster, and a canvas of every built-in shape drawn off screen.
#include "SolidGraphicTestSupport.h"
#include "ArchivingTestSupport.h"
#include "SheetTestSupport.h"

#include "PDFTools.h"
#include "TestSupport.h"
#include "QuickDrawLog.h"
#include "geometry/KMQuickDraw.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "graphics/OffscreenDrawingView.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "MorvaneShapes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace SolidTest;

namespace {

// Tests every pixel and adds the predicate's answer as 0 or 1. Cost grows with the image's area,
// which is small in these tests.
int countPixels(const QImage& image, const std::function<bool(QColor)>& match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y));
    return n;
}

// Red, or red blended with the white ground.
bool reddish(QColor c)
{
    // Equal green and blue keep out mixtures with the blue fill, and the margin of 40 keeps out
    // white. Half red on white, about (255, 128, 128), passes as 255 > 168; a faint (255, 220,
    // 220) does not, as 255 < 260.
    return c.red() > c.green() + 40 && c.green() == c.blue();
}

// Accepts nearly pure blue only. White fails on its red of 255, and so does an edge half blended
// with white, whose red is about 128.
bool bluish(QColor c)
{
    return c.blue() > 150 && c.red() < 100;
}

// The names of the shapes the library ships, in its order.
QStringList builtInShapeNames()
{
    // The names come from the library's own property list, so a shape added there joins the sheets
    // below. Without a "shapes" list the result is empty, and the callers assert against that
    // because their loops would otherwise draw nothing.
    const QVariantMap root = PropertyList::readFile(
        Bundle::bundleWithIdentifier(MorvaneShapesBundleIdentifier)->pathForResource("Morvane", "morvaneshapes")).toMap();
    QStringList names;
    for (const QVariant& entry : root.value("shapes").toList())
        names.append(entry.toMap().value("ShapeName").toString());
    return names;
}

using TestSupport::renderedPDF;
using TestSupport::uncompressedPDF;

// Blue fill and red stroke let the pixel predicates tell the two apart, and the shadow is off so
// that it adds no pixels of its own.
Ref<TestShape> styled(const QRectF& bounds)
{
    const Ref<TestShape> g = shape(bounds);
    g->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0, 0, 1));
    g->style()->strokeStyle()->setColor(Color::colorWithCalibratedRed(1, 0, 0));
    g->style()->shadowStyle()->setDraws(false);
    return g;
}

} // namespace

TEST(SolidGraphicDrawing, AShapeThinnerThanItsStrokeIsOneRectangleInTheStrokeColour)
{
    struct Case {
        QRectF bounds;
        float lineWidth;
        bool degenerate;
    };
    // The first case has a width of 2 under a stroke of 3; the second has a height of 0.2 under
    // 0.25 although its stroke width is 0. The third is larger than its stroke both ways and shows
    // that an ordinary shape keeps its fill.
    const Case cases[] = {
        {{10, 10, 2, 40}, 3, true},    // narrower than the stroke
        {{10, 10, 40, 0.2}, 0, true},  // flatter than the view's thinnest line (1/4 point)
        {{10, 10, 40, 30}, 3, false},
    };
    for (const Case& c : cases) {
        CanvasTest::CanvasFixture f;
        const Ref<TestShape> g = styled(c.bounds);
        g->style()->strokeStyle()->setLineWidth(c.lineWidth);
        place(f, g);
        RenderingView view(4);
        const QImage image = view.imageOfModel(f.canvas.get(), QRectF(0, 0, 60, 60));
        // The degenerate rectangle is known by the absence of the fill's blue, and the other case
        // must still show some. Red has to appear in all of them, so a shape that draws nothing
        // fails too.
        EXPECT_EQ(countPixels(image, bluish) == 0, c.degenerate) << c.bounds.width();
        EXPECT_GT(countPixels(image, reddish), 0) << c.bounds.width();
    }
}

// Into a PDF, a plain opaque fill and a plain opaque stroke of one outline go in as one path that
// is filled and stroked by one operator, and the page looks as when the fill and the stroke are
// drawn one after the other; a fill or stroke that is translucent, a blend, a double line or
// absent keeps the two drawings apart.
TEST(SolidGraphicDrawing, APlainFillAndStrokeGoIntoAPDFAsOnePathThatLooksTheSame)
{
    struct Case {
        const char* what;
        const char* shapeName;
        // Runs after the common style and the outline are set, so each case states just its
        // difference from a plain blue fill and red stroke.
        std::function<void(Graphic&)> setUp;
        bool onePath;
    };
    const auto fill = [](Graphic& g) { return g.style()->fillStyle(); };
    const auto stroke = [](Graphic& g) { return g.style()->strokeStyle(); };
    const Case cases[] = {
        {"plain", "Circle", [](Graphic&) {}, true},
        {"wide stroke", "Hexagon", [&](Graphic& g) { stroke(g)->setLineWidth(7); }, true},
        {"translucent fill", "Circle",
         [&](Graphic& g) { fill(g)->setColor(Color::colorWithCalibratedRed(0, 0, 1, 0.5)); }, false},
        {"translucent stroke", "Circle",
         [&](Graphic& g) { stroke(g)->setColor(Color::colorWithCalibratedRed(1, 0, 0, 0.5)); }, false},
        {"blend", "Circle",
         [&](Graphic& g) {
             fill(g)->setFillType(FillStyleElement::LinearFill);
             fill(g)->setGradientColor(Color::colorWithCalibratedRed(1, 1, 0));
         },
         false},
        {"double line", "Circle",
         [&](Graphic& g) {
             stroke(g)->setLineWidth(6);
             stroke(g)->setGapWidth(0.4f);
         },
         false},
        {"no fill", "Circle", [&](Graphic& g) { fill(g)->setDraws(false); }, false},
    };
    QTemporaryDir folder;
    const QRectF page(0, 0, 90, 70);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fractional origin puts the outline off the pixel grid, so the partly covered edge
        // pixels take part in the comparison as well.
        const Ref<TestShape> g = styled(QRectF(15.3, 12.6, 55, 41));
        g->setShape(Shape::shapeWithShapeName(QString::fromLatin1(c.shapeName)));
        c.setUp(*g);
        // Makes the same page in two ways. With apart false the graphic draws itself and may join
        // fill and stroke; with apart true the style elements are called one after the other,
        // which gives the look that the joined path has to keep.
        const auto pdfOf = [&](bool apart) {
            return PDFDataFromDrawing(page, [&](QPainter& painter) {
                painter.fillRect(page, Qt::white);
                painter.setRenderHint(QPainter::Antialiasing);
                RenderingView vector;
                vector.setRenderingVectorGraphics(true);
                OffscreenDrawingView view(&painter, 1.0, &vector);
                if (!apart) {
                    g->drawInView(&view);
                    return;
                }
                g->style()->fillStyle()->drawInView(&view);
                // Drawing the stroke element directly bypasses the graphic's own drawing, so the
                // outline is given its pattern, caps and corners here first. The fill comes before
                // the stroke, or it would cover the stroke's inner half.
                g->style()->strokeStyle()->setLinePatternAndCapsAndCornersOnBezierPath(*g->outlinePath());
                g->style()->strokeStyle()->drawInView(&view);
            });
        };
        const QByteArray drawn = pdfOf(false), apart = pdfOf(true);
        // The operators can be searched for only in uncompressed content. An empty result is taken
        // to mean that the tool is missing, and the test is skipped rather than failed.
        const QByteArray content = uncompressedPDF(drawn, folder.path());
        if (content.isEmpty())
            GTEST_SKIP() << "qpdf is not installed (scripts/setup installs it)";
        // In PDF, B fills and strokes a path by the nonzero rule and B* by the even-odd rule.
        // Requiring the operator alone on its line keeps a letter B inside a name or text from
        // matching; separate drawing writes f and S instead.
        static const QRegularExpression fillAndStroke(QStringLiteral("\\nB\\*?\\n"));
        EXPECT_EQ(QString::fromLatin1(content).contains(fillAndStroke), c.onePath);
        for (const int dotsPerInch : {72, 144}) {
            const QImage a = renderedPDF(drawn, dotsPerInch, folder.path());
            const QImage b = renderedPDF(apart, dotsPerInch, folder.path());
            // Only two null images count as a missing tool. If just one page fails to render, the
            // comparison below still runs.
            if (a.isNull() && b.isNull())
                GTEST_SKIP() << "pdftoppm is not installed (scripts/setup installs it)";
            EXPECT_EQ(TestSupport::imageDifference(a, b, 1), 0.0) << dotsPerInch << " dpi";
        }
    }
}

// With fill and stroke both off, the shadow is the only thing that could mark the page, so a
// single pixel that isn't white means an empty shape has cast one.
TEST(SolidGraphicDrawing, AShapeWithoutWidthCastsNoShadow)
{
    CanvasTest::CanvasFixture f;
    const Ref<TestShape> g = styled(QRectF(20, 10, 0, 30));
    g->style()->strokeStyle()->setDraws(false);
    g->style()->fillStyle()->setDraws(false);
    g->style()->shadowStyle()->setDraws(true);
    place(f, g);
    RenderingView view(2);
    const QImage image = view.imageOfModel(f.canvas.get(), QRectF(0, 0, 60, 60));
    EXPECT_EQ(countPixels(image, [](QColor c) { return c != Qt::white; }), 0);
}

TEST(SolidGraphicHitTesting, UnfilledShapesAreClickedThroughOnlyWhenThePreferenceSaysSo)
{
    enum Fill { Unfilled, Filled, Image };
    struct Case {
        bool clickThrough;
        Fill fill;
        QPointF point;
        bool hit;
    };
    // A 100 x 50 shape at (10, 20): (60, 45) is its middle, (10.5, 45) on its left edge.
    const Case cases[] = {
        {true, Unfilled, {60, 45}, false}, {false, Unfilled, {60, 45}, true},
        {true, Filled, {60, 45}, true},    {true, Image, {60, 45}, true},
        {true, Unfilled, {10.5, 45}, true}, {false, Filled, {300, 45}, false},
    };
    for (const Case& c : cases) {
        // The preference has to be in force when the hit test below runs, and it is set anew for
        // each case because the cases differ in it.
        ScopedDefault preference("ClickThroughUnfilledObjects", c.clickThrough);
        const Ref<TestShape> g = shape(QRectF(10, 20, 100, 50));
        // The fill is off for the Image case as well, so its hit can come only from the image.
        g->style()->fillStyle()->setDraws(c.fill == Filled);
        if (c.fill == Image)
            g->setImageReference(ArchivingTestSupport::imageReference(1, ArchivingTestSupport::swatchImage(Qt::red)));
        // The middle lies 25 from the nearest edge, so the outline can't account for a hit there;
        // the fill, the image or the preference decides. The point at x 10.5 is half a unit from
        // the left edge at 10, so the stroke answers it even with click-through on.
        EXPECT_EQ(g->isHitByPoint(c.point, 2), c.hit) << c.clickThrough << " " << c.fill << " " << c.point.x();
    }
}

TEST(SolidGraphicHitTesting, ARectangleMeetsTheShapeOnlyWhereTheOutlineIs)
{
    const Ref<TestShape> g = shape(QRectF(0, 0, 100, 100), "Circle");
    // No side of this rectangle crosses the outline, so holding the whole shape has to count as
    // meeting it.
    EXPECT_TRUE(g->intersectsRect(QRectF(-10, -10, 200, 200)));  // holds it
    EXPECT_FALSE(g->intersectsRect(QRectF(300, 300, 10, 10)));   // far away
    // This rectangle overlaps the shape's bounds but not the circle. Its nearest corner, (6, 6),
    // is about 62 from the centre (50, 50), and the radius is 50.
    EXPECT_FALSE(g->intersectsRect(QRectF(-2, -2, 8, 8)));       // the corner outside the circle
    // Spans x 45 to 55 and y -2 to 8, which takes in the circle's topmost point, (50, 0).
    EXPECT_TRUE(g->intersectsRect(QRectF(45, -2, 10, 10)));      // the top of the circle
}

TEST(SolidGraphicPictures, RotatedOrClippedTextAndNonPlainFillsAreRastered)
{
    struct Case {
        const char* what;
        std::function<void(TestShape&)> setUp;
        // The three flags expected from quickdrawRaster(). In these cases rastered text brings the
        // fill with it, while a rastered fill leaves the text alone and the shadow is decided by
        // itself.
        bool fill;
        bool text;
        bool shadow;
    };
    const Case cases[] = {
        {"plain", [](TestShape&) {}, false, false, false},
        {"rotated text", [](TestShape& g) { g.setTextRotation(30); }, true, true, false},
        {"clipped text", [](TestShape& g) { g.setAutosizing(SolidGraphic::AutosizingClip); }, true, true, false},
        {"text beyond Mac Roman", [](TestShape& g) { g.setTextContents(AttributedString(QStringLiteral("\u05e9\u05dc\u05d5\u05dd"))); }, true, true, false},
        {"gradient", [](TestShape& g) { g.style()->fillStyle()->setFillType(FillStyleElement::LinearFill); }, true, false, false},
        {"image", [](TestShape& g) { g.setImageReference(ArchivingTestSupport::imageReference(1, ArchivingTestSupport::swatchImage(Qt::red))); }, true, false, false},
        {"shadow beneath", [](TestShape& g) { g.style()->shadowStyle()->setDrawImmediatelyBeneath(true); }, false, false, true},
    };
    for (const Case& c : cases) {
        const Ref<TestShape> g = shape();
        // The é exists in Mac Roman, so this text alone forces no raster and the plain case stays
        // all false. It is set before the case's own step, which lets the Hebrew case replace it
        // with letters that Mac Roman lacks.
        g->setTextContents(AttributedString(QStringLiteral("Caf\u00e9")));
        c.setUp(*g);
        const SolidGraphic::QuickdrawRaster raster = g->quickdrawRaster();
        EXPECT_EQ(raster.fill, c.fill) << c.what;
        EXPECT_EQ(raster.text, c.text) << c.what;
        EXPECT_EQ(raster.shadow, c.shadow) << c.what;
    }
}

// A gradient fill goes into the picture as pixels over the background's matching part, at the
// graphic's integral drawing bounds; the stroke stays a QuickDraw outline drawn over it, and a
// plain shape records no pixels at all.
TEST(SolidGraphicPictures, TheRasteredPartIsPlacedOverTheBackgroundAndTheStrokeStaysVector)
{
    // Records the drawing into a QuickDraw picture and plays it back into a log. The picture must
    // be closed before it is played, and it is released only after the playing; the log is
    // returned by value and so outlives it.
    const auto record = [](TestShape& g, const QImage& background, const QRectF& backgroundRect) {
        QuickDraw::OpenCPicParams params;
        // The far sides are 200 in 16.16 fixed point, that is 200 in the upper sixteen bits and no
        // fraction.
        params.srcRect = {0, 0, 200 << 16, 200 << 16};
        QuickDraw::PicHandle picture = KMQuickDrawOpenCPicture(&params);
        g.drawQuickdrawWithBackgroundImage(background, backgroundRect);
        KMQuickDrawClosePicture();
        QuickDrawLog log;
        EXPECT_TRUE(PictReader::play(picture->data, log));
        KMQuickDrawKillPicture(picture);
        return log;
    };
    QImage background(200, 200, QImage::Format_ARGB32_Premultiplied);
    background.fill(QColor(255, 0, 0));

    const Ref<TestShape> plain = shape(QRectF(20, 30, 100, 50), "Circle");
    // A shadow can be rastered too, so it is switched off here and below; any pixels recorded then
    // belong to the fill.
    plain->style()->shadowStyle()->setDraws(false);
    const QuickDrawLog plainLog = record(*plain, background, QRectF(0, 0, 200, 200));
    EXPECT_FALSE(plainLog.log.join(' ').contains("pixels")) << plainLog.log.join(' ').toStdString();

    const Ref<TestShape> g = shape(QRectF(20, 30, 100, 50), "Circle");
    g->style()->shadowStyle()->setDraws(false);
    g->style()->fillStyle()->setFillType(FillStyleElement::LinearFill);
    g->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0, 0, 1));
    // toAlignedRect() rounds outwards to the smallest whole-number rectangle that holds the
    // bounds, so a left edge of 19.5 would become 19. The log's size and position are compared
    // with this rectangle, not with the shape's own bounds.
    const QRect area = g->drawingBoundsWithoutShadow().toAlignedRect();
    const QuickDrawLog log = record(*g, background, QRectF(0, 0, 200, 200));
    ASSERT_FALSE(log.log.isEmpty());
    // The pixels must be the first entry, because anything recorded before them would be painted
    // over.
    EXPECT_EQ(log.log.first(), QStringLiteral("pixels %1x%2 at %3,%4").arg(area.width()).arg(area.height()).arg(area.left()).arg(area.top()));
    // Leaves out the pixel entry and looks for the stroke in the rest. Either a painted polygon or
    // lines will do, as both are vector drawing.
    EXPECT_TRUE(log.log.mid(1).join(' ').contains("paintPoly") || log.log.mid(1).join(' ').contains("line"))
        << "the stroke follows as QuickDraw: " << log.log.join(' ').toStdString();
    const QImage& pixels = log.lastPixels;
    // The first pixel is a corner of the bounding rectangle, which an ellipse never reaches, so it
    // must be the background's exact red.
    const QColor corner = pixels.pixelColor(0, 0);
    EXPECT_EQ(corner, QColor(255, 0, 0)) << "outside the ellipse the background shows";
    // The background's red is 255, so a value under 200 in the middle can't be the background
    // showing through unchanged.
    const QColor middle = pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    EXPECT_LT(middle.red(), 200) << "inside, the gradient covers the background";
}

// Every built-in shape with gradient and plain fills, strokes, shadows, rotation, flips and
// images, drawn through the off-screen view.
TEST(SolidGraphicDrawing, ACanvasOfEveryBuiltInShapeMatchesTheReference)
{
    const QStringList names = builtInShapeNames();
    ASSERT_FALSE(names.isEmpty());

    const SheetTest::SheetGrid grid{8, QSizeF(70, 70)};
    CanvasTest::CanvasFixture f;
    QImage picture(16, 16, QImage::Format_ARGB32);
    // Builds a checkerboard of 4 pixel squares. Pixel (0, 0) gives 0 + 0, even, so green; pixel
    // (4, 0) gives 1 + 0, odd, so yellow.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixelColor(x, y, (x / 4 + y / 4) % 2 ? QColor(250, 200, 40) : QColor(40, 140, 60));
    const Ref<ImageReference> checker = ArchivingTestSupport::imageReference(7, Image::imageWithBitmap(picture));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Ref<TestShape> g = shape(grid.place(i, QPointF(12, 14), QSizeF(44, 36)), names[i]);
        FillStyleElement* fill = g->style()->fillStyle();
        fill->setColor(Color::colorWithCalibratedRed(0.55, 0.75, 0.95));
        // The index picks the fill: 0 keeps the plain colour, 1 is a linear and 2 a radial
        // gradient, 3 an image. The other traits below repeat every 3, 5 and 7 shapes; as these
        // periods share no factor, the combinations keep changing along the sheet.
        switch (i % 4) {
        case 1:
            fill->setFillType(FillStyleElement::LinearFill);
            fill->setGradientColor(Color::colorWithCalibratedRed(0.1, 0.2, 0.6));
            break;
        case 2:
            fill->setFillType(FillStyleElement::RadialFill);
            fill->setGradientColor(Color::colorWithCalibratedRed(1, 1, 1));
            break;
        case 3:
            g->setImageReference(checker);
            break;
        default:
            break;
        }
        // Shapes 2, 5, 8 and so on have no shadow. The stroke width follows the same remainder,
        // running 1, 2, 3, so the shapes without a shadow are those with the widest stroke.
        g->style()->shadowStyle()->setDraws(i % 3 != 2);
        g->style()->strokeStyle()->setLineWidth(float(1 + i % 3));
        // Rotates shapes 4, 9, 14 and so on, while the flip takes 6, 13, 20. Shape 34 gets both,
        // rotated first and then flipped.
        if (i % 5 == 4)
            g->reallySetRotation(20);
        if (i % 7 == 6)
            g->flipHorizontally();
        g->setTextContents(AttributedString(names[i]));
        place(f, g);
    }
    const QImage image = grid.render(f.canvas.get(), names.size());
    // Changing the order of the names, the cell layout or any of the remainders above changes the
    // sheet, and the stored picture then has to be made again.
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("shaped-graphic-canvas.png")), 0.02));
}

// Shapes read back through the archive factory, which leaves the default shape to the reading,
// draw exactly as the shapes they were written from: every built-in shape, with and without
// text, fills, shadows and rotation.
TEST(SolidGraphicDrawing, ACanvasReadBackFromItsArchivesDrawsAsTheOneWritten)
{
    const QStringList names = builtInShapeNames();
    ASSERT_FALSE(names.isEmpty());

    const SheetTest::SheetGrid grid{8, QSizeF(70, 70)};
    // Two canvases, one for the originals and one for the shapes read back. Both are filled in the
    // same order, so whatever overlaps is stacked alike on each.
    CanvasTest::CanvasFixture written;
    CanvasTest::CanvasFixture read;
    const Ref<PropertyListExportContext> context = PropertyListExportContext::createWithModel(nullptr, false);
    PropertyListImportContext readContext;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Ref<TestShape> g = shape(grid.place(i, QPointF(12, 14), QSizeF(44, 36)), names[i]);
        g->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0.55, 0.75, 0.95));
        // Odd shapes get a gradient, and each third one, starting with shape 0, goes without text.
        // Shape 1 therefore tests both together, shape 3 a gradient without text and shape 2 text
        // on a plain fill.
        if (i % 2)
            g->style()->fillStyle()->setFillType(FillStyleElement::LinearFill);
        g->style()->shadowStyle()->setDraws(i % 3 != 2);
        if (i % 5 == 4)
            g->reallySetRotation(20);
        if (i % 3)
            g->setTextContents(AttributedString(names[i]));
        // The original is written out and read back at once, before either shape is placed on its
        // canvas. The two contexts are shared by all the shapes in the loop.
        const Ref<Graphic> back = Graphic::graphicWithPropertyListRepresentation(g->propertyListRepresentation(context.get()),
                                                                                &readContext);
        ASSERT_TRUE(back) << qPrintable(names[i]);
        place(written, g);
        place(read, back);
    }
    const QImage expected = grid.render(written.canvas.get(), names.size());
    const QImage actual = grid.render(read.canvas.get(), names.size());
    // Both sheets are rendered in the same run by the same code, so they must agree exactly,
    // without the allowance that the stored reference picture gets.
    EXPECT_EQ(TestSupport::imageDifference(actual, expected, 0), 0.0);
}

// Glyphs highlight as text (16); the rest of the text's rectangle as the shape (1); the stroke
// as the stroke (8).
TEST(SolidGraphicHitTesting, GlyphsTheTextRectangleAndTheStrokeHighlightApart)
{
    const Ref<TestShape> g = shape(QRectF(0, 0, 300, 100));
    g->setTextContents(AttributedString(QStringLiteral("Il"),
                                        {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName("Helvetica", 40))}}));
    // The search covers only the text's own rectangle, which is far smaller than the 300 x 100
    // shape and so stays clear of the stroke. An empty rectangle would leave the loops nothing to
    // visit.
    const QRectF used = g->textArea()->textBounds();
    ASSERT_FALSE(used.isEmpty());
    int glyphs = 0;
    int between = 0;
    // Samples the middle of each unit square, at 0.5, 1.5 and so on from the left and top, so no
    // sample falls on the rectangle's border, where the answer could go either way.
    for (qreal x = used.left() + 0.5; x < used.right(); x += 1)
        for (qreal y = used.top() + 0.5; y < used.bottom(); y += 1) {
            const bool onGlyph = g->textArea()->textReallyHitAtPoint({x, y});
            (onGlyph ? glyphs : between) += 1;
            // What is expected at each point comes from the text area's own glyph test, so the
            // check holds for whatever font outlines are installed.
            ASSERT_EQ(g->highlightStyleForPoint({x, y}, nullptr),
                      onGlyph ? SolidGraphic::HighlightText : SolidGraphic::HighlightShape)
                << x << "," << y;
        }
    // Both kinds of point must have turned up. Otherwise the loop could pass having tried only
    // glyphs or only the space around them.
    EXPECT_GT(glyphs, 0);
    EXPECT_GT(between, 0);
    // The point (0, 50) is on the middle of the left edge, away from the corners.
    EXPECT_EQ(g->highlightStyleForPoint({0, 50}, nullptr), SolidGraphic::HighlightStroke);
}
