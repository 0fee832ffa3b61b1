/*
 * Draws small scenes through GraphicsContext onto images and into a PDF and checks the resulting
 * pixels, along with the blur arithmetic behind shadows and the geometry of gradients. Painter and
 * context are finished before an image is read, either by closing a scope or by painter.end().
 * Single pixels are compared with a tolerance or by inequalities, while the last test compares a
 * whole sheet with a stored picture. The PDF test also runs Ghostscript, so gs must be found on
 * the path.
 */
#include "AppKit/BezierPath.h"
#include "AppKit/Shadow.h"
#include "Graphics/Gradient.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/ShadowRenderer.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace GraphicsContextTestDetail {

// The ground is opaque white so that translucent drawing shows in the colour channels: black at
// half strength reads about 128.
QImage whiteCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// QColor holds unpremultiplied channels, so expected colours can be written plainly although the
// images store premultiplied ones.
QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Each channel may differ by the tolerance, in steps of 0 to 255. Alpha counts too, so transparent
// black is not near opaque black.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance
           && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A scene with a shadowed shape, a shadowed translucent layer and a glow, drawn the same way on
// any device (100 x 60 points).
void drawShadowScene(GraphicsContext& ctx)
{
    ctx.setShadow({QSizeF(4, 5), 6.0, Color::colorWithCalibratedRed(0, 0, 0.4, 0.6)});
    ctx.setFillColor(Color::colorWithCalibratedRed(0.9, 0.2, 0.1));
    ctx.fillRect(QRectF(10, 10, 30, 25));
    ctx.clearShadow();

    // Alpha and shadow are set before the layer begins, so they apply to the finished group and
    // not to each oval. The ovals overlap between x 64 and 78, where separate drawing would show a
    // darker patch.
    ctx.saveGState();
    ctx.setAlpha(0.6);
    ctx.setShadow({QSizeF(-3, 4), 3.0, Color::colorWithCalibratedWhite(0, 0.8)});
    ctx.beginTransparencyLayer(QRectF(50, 8, 42, 42));
    ctx.setFillColor(Color::colorWithCalibratedRed(0.1, 0.5, 0.9));
    ctx.fillPath(BezierPath::bezierPathWithOvalInRect(QRectF(52, 10, 26, 26)));
    ctx.setFillColor(Color::colorWithCalibratedRed(0.1, 0.7, 0.2));
    ctx.fillPath(BezierPath::bezierPathWithOvalInRect(QRectF(64, 20, 26, 26)));
    ctx.endTransparencyLayer();
    // Puts back the alpha and the shadow from before the layer; the reference sheet goes on
    // drawing with the same context.
    ctx.restoreGState();
}

} // namespace GraphicsContextTestDetail

TEST(ShadowRenderer, BoxWidthsMatchTheGaussianVariance)
{
    using namespace GraphicsContextTestDetail;
    // A box one sample wide changes nothing, so sigma 0 means no blur.
    EXPECT_EQ(ShadowRenderer::boxWidthsForSigma(0), (std::array<int, 3>{1, 1, 1}));
    for (qreal sigma : {0.5, 1.0, 2.0, 3.7, 8.0, 40.0}) {
        qreal variance = 0;
        for (int w : ShadowRenderer::boxWidthsForSigma(sigma)) {
            // An odd width has a middle sample, which keeps the blur centred instead of shifting
            // it by half a pixel.
            EXPECT_EQ(w % 2, 1);
            // A box of w equal samples has variance (w * w - 1) / 12, and the variances of
            // successive blurs add up. Three boxes of width 3 give 3 * 8 / 12 = 2, a sigma of
            // about 1.41.
            variance += (w * w - 1) / 12.0;
        }
        // Whole odd widths can only come near the wanted variance.
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.5) << sigma;
    }
    // A negative or NaN radius is taken as no blur, so it cannot reach the width calculation as a
    // bad number.
    EXPECT_EQ(ShadowRenderer::sigmaForBlurRadius(-3), 0);
    EXPECT_EQ(ShadowRenderer::sigmaForBlurRadius(std::nan("")), 0);
}

TEST(ShadowRenderer, BlurKeepsTheSilhouettesMassAndSpreadsIt)
{
    using namespace GraphicsContextTestDetail;
    // A 10 x 10 opaque square in a 60 x 60 plane; zero beyond the edges loses nothing here.
    const int size = 60;
    std::vector<uchar> plane(size * size, 0);
    for (int y = 25; y < 35; ++y)
        for (int x = 25; x < 35; ++x)
            plane[size_t(y * size + x)] = 255;
    ShadowRenderer::blurAlpha(plane.data(), size, size, size, 3.0);
    long total = 0;
    for (uchar a : plane)
        total += a;
    // The square holds 100 * 255 = 25500; rounding in the passes may shift the sum by 3 percent,
    // or 765.
    EXPECT_NEAR(double(total), 100.0 * 255, 100.0 * 255 * 0.03);
    EXPECT_GT(plane[size_t(30 * size + 30)], 200); // the middle stays dark
    // Column 22 is three outside the square, whose left edge is at 25.
    EXPECT_GT(plane[size_t(30 * size + 22)], 10);  // the edge has spread outward
    // Box blurs have a finite reach, so an exact 0 can be expected twenty columns out.
    EXPECT_EQ(plane[size_t(30 * size + 5)], 0);    // but not far
    // A silhouette touching the edge is blurred with nothing beyond it, and never overflows.
    std::vector<uchar> full(size_t(8 * 8), 255);
    ShadowRenderer::blurAlpha(full.data(), 8, 8, 8, 2.0);
    // The corner has nothing beyond it on two sides and loses more than a sample near the middle.
    // A sum that wrapped past 255 would upset this order.
    EXPECT_LT(full[0], 255);
    EXPECT_GT(full[size_t(3 * 8 + 3)], full[0]);
}

TEST(GraphicsContext, ShadowSitsAtTheOffsetBeneathTheDrawing)
{
    using namespace GraphicsContextTestDetail;
    QImage image = whiteCanvas(60, 60);
    {
        QPainter painter(&image);
        // Declared after the painter it draws with, so it is destroyed first; both are gone before
        // the image is read.
        GraphicsContext ctx(&painter);
        // Without antialiasing the edges fall on whole pixels, which the probes and the exact
        // image comparison below rely on.
        ctx.setShouldAntialias(false);
        // With no blur the shadow is the square moved by (6, 8), covering x 26 to 36 and y 28 to
        // 38. So (33, 35) lies in the shadow alone and (22, 36) just left of it. No fill colour is
        // set, so the square itself is the default black.
        ctx.setShadow({QSizeF(6, 8), 0.0, Color::redColor()});
        ctx.fillRect(QRectF(20, 20, 10, 10));
    }
    EXPECT_TRUE(near(at(image, 25, 25), Qt::black));  // the drawing is above its shadow
    EXPECT_TRUE(near(at(image, 33, 35), Qt::red));    // shadow only, down and to the right
    EXPECT_TRUE(near(at(image, 22, 36), Qt::white));  // left of the shadow
    EXPECT_TRUE(near(at(image, 15, 15), Qt::white));  // nothing up and to the left

    // The text system's shadow has y up: the same shadow lands in the same place.
    QImage text = whiteCanvas(60, 60);
    {
        QPainter painter(&text);
        GraphicsContext ctx(&painter);
        ctx.setShouldAntialias(false);
        // Here y points up, so -8 must turn into 8 downward for the two images to be equal.
        ctx.setShadow(Shadow(QSizeF(6, -8), 0.0, Qt::red));
        ctx.fillRect(QRectF(20, 20, 10, 10));
    }
    EXPECT_EQ(text, image);
}

TEST(GraphicsContext, TransparencyLayerCompositesAsOneImage)
{
    using namespace GraphicsContextTestDetail;
    auto draw = [](bool layer) {
        QImage image = whiteCanvas(60, 30);
        QPainter painter(&image);
        GraphicsContext ctx(&painter);
        // Set before the layer, the alpha is applied once, when the layer is composited. Applied
        // to the fills inside as well, it would leave the result far lighter than the 128 expected
        // below.
        ctx.setAlpha(0.5);
        if (layer)
            ctx.beginTransparencyLayer();
        ctx.setFillColor(Color::blackColor());
        ctx.fillRect(QRectF(0, 0, 40, 30));
        ctx.fillRect(QRectF(20, 0, 40, 30));
        if (layer)
            ctx.endTransparencyLayer();
        EXPECT_EQ(ctx.transparencyLayerDepth(), 0);
        // The painter is still in scope at the return, so it is ended by hand before the image is
        // handed out.
        painter.end();
        return image;
    };
    const QImage grouped = draw(true);
    EXPECT_TRUE(near(at(grouped, 30, 15), at(grouped, 10, 15), 2)); // overlap as dark as the rest
    EXPECT_NEAR(at(grouped, 10, 15).red(), 128, 3);
    const QImage separate = draw(false);
    // Drawn separately, the overlap is halved twice, 255 * 0.5 * 0.5 or about 64 against 128
    // beside it, well past the margin of 20.
    EXPECT_LT(at(separate, 30, 15).red() + 20, at(separate, 10, 15).red()); // overlap darker
}

TEST(GraphicsContext, CompositingOperationsInsideALayer)
{
    using namespace GraphicsContextTestDetail;
    // The operation acts within the filled rectangle only; outside it the destination stays.
    struct Case {
        CompositeOperation operation;
        // The three areas as drawn below: both rectangles for x 10 to 20, red alone for 20 to 30,
        // blue alone for 0 to 10.
        QColor overlap, sourceOnly, destinationOnly;
    };
    const QColor red(255, 0, 0), blue(0, 0, 255), clear(0, 0, 0, 0);
    // Multiply takes the product of each channel, so red times blue is black, while PlusLighter
    // adds them to magenta. Where the destination is empty both leave plain red.
    const Case cases[] = {
        {CompositeOperation::SourceOver, red, red, blue},
        {CompositeOperation::SourceIn, red, clear, blue},
        {CompositeOperation::SourceOut, clear, red, blue},
        {CompositeOperation::SourceAtop, red, clear, blue},
        {CompositeOperation::DestinationOver, blue, red, blue},
        {CompositeOperation::DestinationIn, blue, clear, blue},
        {CompositeOperation::DestinationOut, clear, clear, blue},
        {CompositeOperation::XOR, clear, red, blue},
        {CompositeOperation::Clear, clear, clear, blue},
        {CompositeOperation::Multiply, QColor(0, 0, 0), red, blue},
        {CompositeOperation::PlusLighter, QColor(255, 0, 255), red, blue},
    };
    for (const Case& c : cases) {
        QImage image(30, 10, QImage::Format_ARGB32_Premultiplied);
        // The image starts transparent because the in, out and atop operations depend on the
        // destination's alpha; on an opaque ground the red-only area could not come out clear.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        GraphicsContext ctx(&painter);
        ctx.setShouldAntialias(false);
        ctx.setFillColor(Color::blueColor());
        ctx.fillRect(QRectF(0, 0, 20, 10));
        ctx.fillRectWithOperation(QRectF(10, 0, 20, 10), Color::redColor(), c.operation);
        // The operation holds for that one fill; the context's own setting is left at SourceOver.
        EXPECT_EQ(ctx.compositeOperation(), CompositeOperation::SourceOver);
        painter.end();
        const int op = int(c.operation);
        EXPECT_TRUE(near(at(image, 15, 5), c.overlap, 2)) << op;
        EXPECT_TRUE(near(at(image, 25, 5), c.sourceOnly, 2)) << op;
        EXPECT_TRUE(near(at(image, 5, 5), c.destinationOnly, 2)) << op;
    }
}

TEST(GraphicsContext, FocusRingOnlyLeavesTheGlowTintedBySourceIn)
{
    using namespace GraphicsContextTestDetail;
    // As a highlight is made: a glow of the path in a layer, coloured by a source-in fill.
    QImage image = whiteCanvas(60, 60);
    {
        QPainter painter(&image);
        GraphicsContext ctx(&painter);
        // The layer is needed for the tint: directly on the opaque canvas a source-in fill would
        // turn the whole rectangle green.
        ctx.beginTransparencyLayer();
        ctx.setFocusRingStyle(FocusRingStyle::Only);
        ctx.fillRect(QRectF(20, 20, 20, 20));
        // Switched off before the tint, which would otherwise be drawn as a glow itself. Source-in
        // then keeps the alpha of the glow and replaces its colour.
        ctx.setFocusRingStyle(FocusRingStyle::None);
        ctx.fillRectWithOperation(QRectF(0, 0, 60, 60), Color::greenColor(),
                                  CompositeOperation::SourceIn);
        ctx.endTransparencyLayer();
    }
    EXPECT_TRUE(near(at(image, 30, 30), Qt::white)); // the drawing itself is not shown
    // Two pixels outside the left edge at 20. Green over white lowers red and leaves green high,
    // which is what the two limits tell apart from a grey glow.
    const QColor glow = at(image, 18, 30);
    EXPECT_LT(glow.red(), 200);
    EXPECT_GT(glow.green(), 200);                    // green glow just outside the edge
    EXPECT_TRUE(near(at(image, 5, 5), Qt::white));   // fading away from it
}

TEST(GraphicsContext, ShadowsLookTheSameInPDFAndTheDrawingStaysVector)
{
    using namespace GraphicsContextTestDetail;
    constexpr int kDpi = 144;
    // At 144 dpi a point is two pixels, so the 100 x 60 point page becomes 200 x 120 pixels.
    QImage raster = whiteCanvas(100 * kDpi / 72, 60 * kDpi / 72);
    {
        QPainter painter(&raster);
        painter.scale(kDpi / 72.0, kDpi / 72.0);
        GraphicsContext ctx(&painter);
        // Raster devices take shadow lengths in device pixels; scale them as the PDF does.
        ctx.setShadow({QSizeF(8, 10), 12.0, Color::colorWithCalibratedRed(0, 0, 0.4, 0.6)});
        ctx.setFillColor(Color::colorWithCalibratedRed(0.9, 0.2, 0.1));
        ctx.fillRect(QRectF(10, 10, 30, 25));
    }
    QByteArray pdf;
    {
        // The buffer outlives the writer and the painter, which are destroyed before it at the
        // closing brace; the PDF is complete only once the painting has ended.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(100, 60), QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        // At 72 dpi one painter unit is one point, so the rectangle has the same coordinates as in
        // the scaled raster; zero margins keep the origin at the page corner.
        writer.setResolution(72);
        QPainter painter(&writer);
        GraphicsContext ctx(&painter);
        EXPECT_TRUE(ctx.isVectorDevice());
        // Half the raster's lengths, since these are in points: 4 points make 8 pixels at 144 dpi.
        ctx.setShadow({QSizeF(4, 5), 6.0, Color::colorWithCalibratedRed(0, 0, 0.4, 0.6)});
        ctx.setFillColor(Color::colorWithCalibratedRed(0.9, 0.2, 0.1));
        ctx.fillRect(QRectF(10, 10, 30, 25));
    }
    // One image, the shadow, with its alpha as a soft mask; the rectangle stays a path.
    EXPECT_EQ(pdf.count("/Subtype /Image"), 2);
    // Rendered back to pixels by Ghostscript, a renderer of its own.
    QTemporaryDir dir;
    QFile file(dir.filePath("shadow.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closed first so that the bytes have left QFile's buffer when the other process opens the
    // file.
    file.close();
    QProcess gs;
    // The resolution is the raster's, which makes both pictures the same size in pixels.
    gs.start("gs", {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=png16m",
                    QStringLiteral("-r%1").arg(kDpi), "-dGraphicsAlphaBits=4",
                    "-dInterpolateControl=-1", "-o", dir.filePath("shadow.png"), file.fileName()});
    // Also false when gs could not be started, so a machine without it fails here and not at the
    // exit code.
    ASSERT_TRUE(gs.waitForFinished(60000));
    ASSERT_EQ(gs.exitCode(), 0) << gs.readAllStandardError().toStdString();
    const QImage rendered(dir.filePath("shadow.png"));
    ASSERT_EQ(rendered.size(), raster.size());
    EXPECT_LT(TestSupport::imageDifference(rendered, raster, 16), 0.01);
}

TEST(GraphicsContext, GradientEndpointsSpanTheRectangle)
{
    using namespace GraphicsContextTestDetail;
    const QRectF rect(0, 0, 100, 50);
    // Angle 0 runs from left to right at half the height, and 90 runs from the top down, since y
    // grows downward here.
    auto [start, end] = Gradient::linearEndpoints(rect, 0);
    EXPECT_EQ(start, QPointF(0, 25));
    EXPECT_EQ(end, QPointF(100, 25));
    std::tie(start, end) = Gradient::linearEndpoints(rect, 90);
    // Near rather than equal, because the cosine of 90 degrees does not come out as exactly 0 in
    // floating point.
    EXPECT_NEAR(start.y(), 0, 1e-9);
    EXPECT_NEAR(end.y(), 50, 1e-9);
    const Gradient three({{Color::whiteColor(), 1.0}, {Color::blackColor(), 0.0},
                          {Color::redColor(), 0.5}});
    // The stops were given as 1.0, 0.0, 0.5 and must come back sorted by location.
    EXPECT_EQ(three.colorStop(0).second, 0.0);
    // 0.25 is halfway between black at 0 and red at 0.5, which gives half red. A location past the
    // last stop, such as 2.0, takes the colour of that stop.
    EXPECT_EQ(three.interpolatedColorAtLocation(0.25), QColor::fromRgbF(0.5, 0, 0));
    EXPECT_EQ(three.interpolatedColorAtLocation(2.0), QColor(Qt::white));
    // A gradient without stops has no colour to give, so making one throws.
    EXPECT_THROW(Gradient(QList<std::pair<Color, qreal>>{}), std::logic_error);
}

TEST(GraphicsContext, ReferenceSheetOfLayersShadowsModesAndGradients)
{
    using namespace GraphicsContextTestDetail;
    QImage sheet = whiteCanvas(320, 200);
    {
        QPainter painter(&sheet);
        GraphicsContext ctx(&painter);
        drawShadowScene(ctx);

        // A glow around a stroked curve, tinted as a highlight.
        ctx.beginTransparencyLayer(QRectF(100, 0, 110, 60));
        ctx.setFocusRingStyle(FocusRingStyle::Only);
        QPainterPath curve(QPointF(115, 45));
        curve.cubicTo(130, 0, 170, 60, 195, 15);
        ctx.setStrokeColor(Color::blackColor());
        ctx.strokePath(curve, QPen(Qt::black, 3));
        ctx.setFocusRingStyle(FocusRingStyle::None);
        ctx.fillRectWithOperation(QRectF(100, 0, 110, 60),
                                  Color::colorWithCalibratedRed(1.0, 0.6, 0.0),
                                  CompositeOperation::SourceIn);
        ctx.endTransparencyLayer();

        // A shadowed curve with a glow above.
        ctx.saveGState();
        // With no offset the shadow spreads evenly round the line. The saved state keeps it from
        // reaching the cells drawn further down.
        ctx.setShadow({QSizeF(0, 0), 8.0, Color::colorWithCalibratedRed(0.6, 0, 0.6, 0.9)});
        ctx.setFocusRingStyle(FocusRingStyle::Above);
        ctx.setStrokeColor(Color::colorWithCalibratedWhite(0.2));
        QPainterPath zigzag(QPointF(225, 45));
        zigzag.lineTo(245, 15);
        zigzag.lineTo(265, 45);
        zigzag.lineTo(285, 15);
        zigzag.lineTo(305, 45);
        ctx.strokePath(zigzag, QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        ctx.restoreGState();

        // Compositing operations: blue circle, then a red square with the operation, each in
        // its own layer over the white sheet.
        const CompositeOperation operations[] = {
            CompositeOperation::SourceOver,   CompositeOperation::SourceIn,
            CompositeOperation::SourceOut,    CompositeOperation::SourceAtop,
            CompositeOperation::DestinationOver, CompositeOperation::DestinationIn,
            CompositeOperation::DestinationOut,  CompositeOperation::DestinationAtop,
            CompositeOperation::XOR,          CompositeOperation::Copy,
            CompositeOperation::Multiply,     CompositeOperation::Screen,
            CompositeOperation::PlusLighter,  CompositeOperation::Difference,
        };
        for (int i = 0; i < int(std::size(operations)); ++i) {
            // Seven cells to a row, 45 apart: operation 8 lands in column 1 of row 1, at (50,
            // 110). The second row ends at y 150, clear of the gradients at 158.
            const QRectF cell(5 + (i % 7) * 45, 65 + (i / 7) * 45, 40, 40);
            // In a layer of its own the operation meets only the circle; on the sheet itself the
            // opaque white would be the destination everywhere.
            ctx.beginTransparencyLayer(cell);
            ctx.setFillColor(Color::colorWithCalibratedRed(0.1, 0.3, 0.9, 0.9));
            // The circle spans 2 to 26 within the cell and the square 14 to 38, so each cell shows
            // both shapes alone and their overlap from 14 to 26.
            ctx.fillPath(BezierPath::bezierPathWithOvalInRect(cell.adjusted(2, 2, -14, -14)));
            ctx.saveGState();
            ctx.clipToRect(cell);
            ctx.fillRectWithOperation(cell.adjusted(14, 14, -2, -2),
                                      Color::colorWithCalibratedRed(0.95, 0.1, 0.1, 0.8),
                                      operations[i]);
            // Restored before the layer ends, so that the save and the clip nest inside the layer.
            ctx.restoreGState();
            ctx.endTransparencyLayer();
        }

        // Gradients and a pattern with its phase.
        const Gradient two(Color::colorWithCalibratedRed(1, 1, 0.2),
                           Color::colorWithCalibratedRed(0.1, 0.2, 0.8));
        two.drawInRect(ctx, QRectF(5, 158, 50, 36), 0);
        two.drawInRect(ctx, QRectF(60, 158, 50, 36), 90);
        const Gradient three({{Color::whiteColor(), 0.0},
                              {Color::colorWithCalibratedRed(0.57, 0.92, 0.59), 0.3},
                              {Color::colorWithCalibratedWhite(0.2), 1.0}});
        three.drawInRect(ctx, QRectF(115, 158, 50, 36), 45);
        three.drawInRect(ctx, QRectF(170, 158, 50, 36), QPointF(0.5, 0.5));
        QImage tile(6, 6, QImage::Format_ARGB32);
        // Clear apart from one green pixel in each column, so the repeated tile forms diagonal
        // stripes with the white sheet showing between them.
        tile.fill(Qt::transparent);
        for (int k = 0; k < 6; ++k)
            tile.setPixelColor(k, k, QColor(20, 120, 20));
        ctx.saveGState();
        // The phase moves the tiling by two pixels along x and has to be set before the fill that
        // uses it.
        ctx.setPatternPhase(QPointF(2, 0));
        ctx.setFillColor(Color::colorWithPatternImage(tile));
        ctx.fillRect(QRectF(225, 158, 90, 36));
        ctx.restoreGState();
    }
    // The sheet is compared after its painter is gone. An intended change to how shadows, glows,
    // operations, gradients or patterns look needs a new reference picture too.
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        sheet, TestSupport::dataPath(MORVANE_TEST_DATA, "graphics-context-sheet.png"), 0.01, 24));
}
