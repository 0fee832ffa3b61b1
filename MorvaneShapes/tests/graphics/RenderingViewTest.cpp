#include "CanvasTestSupport.h"

#include "graphics/GatheredShadows.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "Foundation/KMError.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "Graphics/PDFImageStandIns.h"
#include "TestSupport.h"

#include <QDir>

#include <functional>

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace {

Ref<BoxGraphic> colouredBox(QColor color, const QRectF& bounds)
{
    Ref<BoxGraphic> g = Graphic::create<BoxGraphic>(QString(), color);
    g->reallySetBounds(bounds);
    return g;
}

// A shape whose shadow has its own colour, offset and blur.
Ref<ShapedGraphic> shadowedShape(const char* shape, const QRectF& bounds, QColor color, QPointF offset, float fuzziness)
{
    Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
    g->setShape(Shape::shapeWithShapeName(QString::fromLatin1(shape)));
    g->setBounds(bounds);
    ShadowStyleElement* shadow = g->style()->shadowStyle();
    shadow->setColor(Color::fromQColor(color));
    shadow->setShadowVector(offset);
    shadow->setFuzziness(fuzziness);
    return g;
}

} // namespace

// Shadows rendered together (on worker threads, identical ones sharing one image) give the pixels
// of each shadow drawn alone, back to front, beneath the graphics: where shadows overlap, where
// two shadows are alike, and where a shadow runs off the drawn area.
TEST(RenderingView, ShadowsDrawnTogetherMatchEachShadowDrawnAlone)
{
    CanvasFixture f;
    const qreal seam = 2048;
    const QList<Ref<Graphic>> graphics = {
        shadowedShape("Circle", QRectF(30, 20, 60, 40), QColor(200, 0, 0, 160), {5, 6}, 4),
        shadowedShape("Rectangle", QRectF(10, 10, 70, 50), QColor(0, 0, 0, 190), {0, 4}, 8),
        shadowedShape("Diamond", QRectF(seam - 40, 15, 80, 50), QColor(0, 0, 255, 120), {-6, 3}, 12),
        shadowedShape("Rectangle", QRectF(seam + 70, 30, 60, 60), QColor(0, 90, 0, 200), {8, 8}, 6),
        shadowedShape("Rectangle", QRectF(seam - 200, 20, 60, 60), QColor(0, 90, 0, 200), {8, 8}, 6),
        shadowedShape("Rectangle", QRectF(seam - 125, 10, 60, 60), QColor(0, 90, 0, 200), {8, 8}, 6),
    };
    f.canvas->addGraphicsToLayerIndex(graphics, 0);
    const QRectF area(0, 0, seam + 120, 90); // the fourth shadow runs past the right and bottom

    for (const double scale : {1.0, 1.5}) {
        const QSize pixels = (area.size() * scale).toSize();
        const auto canvasImage = [&](const std::function<void(QPainter&)>& draw) {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(scale, scale);
            draw(painter);
            return image;
        };
        const QList<Ref<Graphic>> drawn = f.canvas->allGraphics();
        for (const bool vector : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (vector ? ", vector" : ", raster"));
            const QImage alone = canvasImage([&](QPainter& painter) {
                RenderingView view(scale);
                view.setRenderingVectorGraphics(vector);
                for (auto g = drawn.crbegin(); g != drawn.crend(); ++g)
                    view.drawSingleGraphic(painter, g->get(), true, false);
                for (auto g = drawn.crbegin(); g != drawn.crend(); ++g)
                    view.drawSingleGraphic(painter, g->get(), false, true);
            });
            const QImage together = canvasImage([&](QPainter& painter) {
                RenderingView view(scale);
                view.setAllowCaching(false);
                view.setDrawBackground(false);
                view.setRenderingVectorGraphics(vector);
                view.drawGraphics(painter, drawn, area);
            });
            // Probes that there are shadows to compare: the blue one and both green ones.
            for (const QPointF probe : {QPointF(seam - 10, 67), QPointF(seam - 150, 84), QPointF(seam + 135, 85)})
                EXPECT_LT(together.pixelColor((probe * scale).toPoint()).red(), 255) << probe.x() << "," << probe.y();
            EXPECT_EQ(TestSupport::imageDifference(together, alone, 0), 0.0);
        }
    }
}

// Shadows rendered ahead of those being laid down still come out in drawing order: a stack of
// overlapping shadows, more than the rendering may run ahead, each colour over the one before
// where the stack's edges leave them uncovered.
TEST(RenderingView, OverlappingShadowsPastTheRenderingWindowKeepTheirOrder)
{
    CanvasFixture f;
    constexpr int kShapes = 2 * GatheredShadows::kMaxRenderedAhead + 7;
    const QColor colors[] = {QColor(200, 0, 0, 200), QColor(0, 0, 220, 200), QColor(0, 150, 0, 200)};
    QList<Ref<Graphic>> graphics;
    for (int i = 0; i < kShapes; ++i)
        graphics.append(shadowedShape(i % 2 ? "Circle" : "Rectangle", QRectF(10 + (i % 23), 10 + (i % 17), 20, 20),
                                      colors[i % 3], {3, 3}, 2));
    f.canvas->addGraphicsToLayerIndex(graphics, 0);
    const QRectF area(0, 0, 70, 60);
    const QList<Ref<Graphic>> drawn = f.canvas->allGraphics();
    const auto canvasImage = [&](const std::function<void(QPainter&, RenderingView&)>& draw) {
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        RenderingView view;
        view.setAllowCaching(false);
        view.setDrawBackground(false);
        draw(painter, view);
        return image;
    };
    const QImage alone = canvasImage([&](QPainter& painter, RenderingView& view) {
        for (auto g = drawn.crbegin(); g != drawn.crend(); ++g)
            view.drawSingleGraphic(painter, g->get(), true, false);
        for (auto g = drawn.crbegin(); g != drawn.crend(); ++g)
            view.drawSingleGraphic(painter, g->get(), false, true);
    });
    const QImage together = canvasImage([&](QPainter& painter, RenderingView& view) {
        view.drawGraphics(painter, drawn, area);
    });
    EXPECT_EQ(TestSupport::imageDifference(together, alone, 0), 0.0);
}

// A PDF holds each distinct shadow once, however often it recurs: shapes alike in all but place
// add no image, one whose shadow differs adds its own, colour alone included, whether the writer
// takes the images or they wait as stand-ins.
TEST(RenderingView, PDFWritesEachDistinctShadowImageOnce)
{
    for (const bool standingIn : {false, true}) {
        SCOPED_TRACE(standingIn ? "stand-ins" : "images");
        const auto imagesInPDF = [standingIn](const QList<QPointF>& origins, const QList<QColor>& colors) {
            CanvasFixture f;
            QList<Ref<Graphic>> graphics;
            for (qsizetype index = 0; index < origins.size(); ++index)
                graphics.append(shadowedShape("Circle", QRectF(origins[index], QSizeF(40, 30)), colors[index], {4, 4}, 5));
            f.canvas->addGraphicsToLayerIndex(graphics, 0);
            const QRectF page(0, 0, 400, 100);
            PDFImageStandIns standIns;
            const QByteArray pdf = PDFDataFromDrawing(page, [&](QPainter& painter) {
                RenderingView view;
                view.setAllowCaching(false);
                view.setDrawBackground(false);
                view.setRenderingVectorGraphics(true);
                if (standingIn)
                    view.setImageStandIns(&standIns);
                view.drawGraphics(painter, f.canvas->allGraphics(), page);
            });
            return standingIn ? standIns.count() : pdf.count("/Subtype /Image");
        };
        const QColor grey(0, 0, 0, 128);
        const qsizetype one = imagesInPDF({{10, 10}}, {grey});
        ASSERT_GT(one, 0);
        EXPECT_EQ(imagesInPDF({{10, 10}, {110, 10}, {210, 40}}, {grey, grey, grey}), one);
        EXPECT_EQ(imagesInPDF({{10, 10}, {110, 10}}, {grey, QColor(200, 0, 0, 128)}), 2 * one);
        EXPECT_EQ(imagesInPDF({{10, 10}, {110, 10}}, {grey, QColor(0, 0, 0, 200)}), 2 * one);
    }
}

TEST(RenderingView, DrawsVisibleLayersBottomUpAndEachRunBackToFront)
{
    CanvasFixture f;
    KMModel& canvas = *f.canvas;
    canvas.addLayerAtIndex(1);
    canvas.addLayerAtIndex(2);
    // Top layer: red in front of green; middle layer: blue under both; bottom layer hidden.
    canvas.addGraphicsToLayerIndex({colouredBox(Qt::green, QRectF(20, 0, 20, 40)),
                                    colouredBox(Qt::red, QRectF(0, 0, 30, 20))}, 0);
    canvas.addGraphicToLayerIndex(colouredBox(Qt::blue, QRectF(0, 0, 60, 60)), 1);
    canvas.addGraphicToLayerIndex(colouredBox(Qt::black, QRectF(0, 0, 80, 80)), 2);
    canvas.layers()[2]->setIsVisible(false);
    // The bare graphic draws nothing.
    canvas.addGraphicToLayerIndex(Graphic::create<Graphic>(), 0);

    RenderingView view(2.0);
    EXPECT_DOUBLE_EQ(view.knobScale(), 0.5);
    EXPECT_FALSE(view.isPrinting());
    EXPECT_FALSE(view.isRenderingVectorGraphics());
    const QImage image = view.imageOfModel(&canvas, QRectF(0, 0, 80, 80));
    ASSERT_EQ(image.size(), QSize(160, 160));
    image.save(QDir::temp().filePath("morvane-rendering-view.png"));

    const struct {
        QPointF at; // canvas points
        QColor expected;
    } probes[] = {
        {{10, 10}, Qt::red},   {{25, 10}, Qt::red},   {{25, 30}, Qt::green},
        {{50, 50}, Qt::blue},  {{70, 70}, Qt::white}, {{5, 50}, Qt::blue},
    };
    for (const auto& p : probes)
        EXPECT_EQ(image.pixelColor((p.at * 2).toPoint()), p.expected) << p.at.x() << "," << p.at.y();
}

TEST(RenderingView, PrintingLeavesOutUnprintableLayers)
{
    CanvasFixture f;
    f.canvas->addLayerAtIndex(1);
    f.canvas->addGraphicToLayerIndex(colouredBox(Qt::red, QRectF(0, 0, 10, 10)), 1);
    f.canvas->layers()[1]->setIsPrintable(false);
    RenderingView view;
    EXPECT_EQ(view.imageOfModel(f.canvas.get(), QRectF(0, 0, 10, 10)).pixelColor(5, 5), QColor(Qt::red));
    view.setPrinting(true);
    EXPECT_EQ(view.imageOfModel(f.canvas.get(), QRectF(0, 0, 10, 10)).pixelColor(5, 5), QColor(Qt::white));
}

// An area that needs more pixels a side than an image may have gives no image and an error the
// caller can show, never a clipped image; at the limit the whole area is drawn.
TEST(RenderingView, AnAreaTooLargeForOneImageIsRefusedWithAnError)
{
    CanvasFixture f;
    f.canvas->addGraphicToLayerIndex(colouredBox(Qt::red, QRectF(0, 0, 20000, 10)), 0);
    const struct {
        double scale;
        QRectF area;
        bool made;
    } cases[] = {
        {1, QRectF(0, 0, 20000, 10), false},
        {2, QRectF(0, 0, 10, 9000), false},
        {1, QRectF(0, 0, qInf(), 10), false},
        {1, QRectF(0, 0, qQNaN(), 10), false},
        {1, QRectF(0, 0, RenderingView::kMaxImageSide, 1), true},
        {0.5, QRectF(0, 0, 20000, 10), true},
    };
    for (const auto& c : cases) {
        RenderingView view(c.scale);
        KMError error;
        const QImage image = view.imageOfModel(f.canvas.get(), c.area, &error);
        EXPECT_EQ(!image.isNull(), c.made) << c.scale << " " << c.area.width() << "x" << c.area.height();
        EXPECT_EQ(error.isNull(), c.made);
        if (c.made) {
            EXPECT_EQ(image.pixelColor(image.width() - 1, 0), QColor(Qt::red)) << "drawn to its far edge";
        } else {
            EXPECT_EQ(error.domain(), KMErrorDomain);
            EXPECT_EQ(error.code(), RenderingView::kImageTooLargeError);
            EXPECT_FALSE(error.localizedFailureReason().isEmpty());
        }
    }
}
