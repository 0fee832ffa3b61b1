// A canvas's background lands where the first frame put it in every frame after: a drawing pass
// leaves no antialias shift behind for the next pass's background to take back.
#include "CanvasViewTestSupport.h"

#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/Color.h"

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

QImage frame(ViewFixture& f)
{
    const QRect visible = f.view->convertRectToWidget(f.view->visibleRect()).toAlignedRect();
    QImage image(visible.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    f.view->render(&image, QPoint(), QRegion(visible));
    return image;
}

} // namespace

TEST(GraphicViewBackground, EveryFrameDrawsTheBackgroundWhereTheFirstDid)
{
    const struct {
        const char* name;
        double zoom; // 0: fitted in the window
        QColor color;
        bool stroked;
        QRectF bounds; // of the background; empty: the canvas
    } cases[] = {
        {"fitted, white", 0, Qt::white, false, {}},
        {"fitted, coloured and stroked", 0, QColor(200, 120, 40), true, {}},
        {"off the pixel grid, inset", 0.37, QColor(20, 160, 90), false, QRectF(30.3, 20.7, 400.45, 500.2)},
        {"enlarged, inset and stroked", 2.0, Qt::white, true, QRectF(10.25, 8.5, 120.6, 90.3)},
        {"translucent", 0, QColor(0, 0, 255, 100), false, {}},
    };
    for (const auto& c : cases) {
        ViewFixture f(QSize(520, 380));
        f.add(rectangle(QRectF(40.4, 60.2, 90, 70)));
        if (c.zoom > 0) {
            f.scroll->setFitInWindow(false);
            f.scroll->setZoom(c.zoom);
        } else {
            f.scroll->setFitInWindow(true);
        }
        Graphic* background = f.canvas->backgroundGraphic();
        background->reallySetBounds(c.bounds.isEmpty() ? f.view->canvasArea() : c.bounds);
        MorvaneStyle* style = background->style();
        style->fillStyle()->setColor(Color::fromQColor(c.color));
        style->fillStyle()->setDraws(true);
        style->strokeStyle()->setDraws(c.stroked);
        style->strokeStyle()->setLineWidth(3);
        const QImage first = frame(f);
        f.view->setNeedsDisplay();
        EXPECT_TRUE(frame(f) == first) << c.name;
    }
}
