#include "CanvasTestSupport.h"

#include "graphics/RenderingView.h"

#include "Foundation/KMError.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace {

Ref<BoxGraphic> colouredBox(QColor color, const QRectF& bounds)
{
    Ref<BoxGraphic> g = Graphic::create<BoxGraphic>(QString(), color);
    g->reallySetBounds(bounds);
    return g;
}

} // namespace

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
