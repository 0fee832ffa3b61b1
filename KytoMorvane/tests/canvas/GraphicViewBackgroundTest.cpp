// The paper under a canvas's background: where the background paints its pixels over in one
// opaque colour the view leaves the paper's white out, and the frame comes out as the one that
// fills the whole paper first.
#include "CanvasViewTestSupport.h"

#include "graphics/SolidGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/Color.h"

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Draws as a solid graphic does but never says what it covers: the view fills the whole paper.
class UnsaidBackground : public SolidGraphic {
public:
    std::optional<QRectF> rectPaintedOpaquely(KMAbstractDrawingView*) override { return std::nullopt; }
};

struct BackgroundCase {
    const char* name;
    double zoom; // 0: fitted in the window
    QColor color;
    bool stroked;
    QRectF bounds; // of the background; empty: the canvas
};

void styleBackground(Graphic& background, const BackgroundCase& c, const QRectF& bounds)
{
    background.reallySetBounds(bounds);
    MorvaneStyle* style = background.style();
    style->fillStyle()->setColor(Color::fromQColor(c.color));
    style->fillStyle()->setDraws(true);
    style->strokeStyle()->setDraws(c.stroked);
    style->strokeStyle()->setLineWidth(3);
}

QImage frame(ViewFixture& f)
{
    const QRect visible = f.view->convertRectToWidget(f.view->visibleRect()).toAlignedRect();
    QImage image(visible.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    f.view->render(&image, QPoint(), QRegion(visible));
    return image;
}

} // namespace

TEST(GraphicViewBackground, AnOpaqueBackgroundGivesTheFrameOfThePaperFilledWholeBeneathIt)
{
    const BackgroundCase cases[] = {
        {"fitted, white", 0, Qt::white, false, {}},
        {"fitted, coloured and stroked", 0, QColor(200, 120, 40), true, {}},
        {"off the pixel grid, inset", 0.37, QColor(20, 160, 90), false, QRectF(30.3, 20.7, 400.45, 500.2)},
        {"enlarged, inset and stroked", 2.0, Qt::white, true, QRectF(10.25, 8.5, 120.6, 90.3)},
        {"translucent", 0, QColor(0, 0, 255, 100), false, {}},
    };
    for (const BackgroundCase& c : cases) {
        ViewFixture f(QSize(520, 380));
        f.add(rectangle(QRectF(40.4, 60.2, 90, 70)));
        if (c.zoom > 0) {
            f.scroll->setFitInWindow(false);
            f.scroll->setZoom(c.zoom);
        } else {
            f.scroll->setFitInWindow(true);
        }
        const QRectF bounds = c.bounds.isEmpty() ? f.view->canvasArea() : c.bounds;
        Ref<Graphic> background(f.canvas->backgroundGraphic());
        styleBackground(*background, c, bounds);
        const QImage drawn = frame(f);
        // The pass before leaves no shift for the background of the next to take back.
        f.view->setNeedsDisplay();
        EXPECT_TRUE(drawn == frame(f)) << c.name << ", drawn again";

        const Ref<UnsaidBackground> unsaid = Graphic::create<UnsaidBackground>();
        styleBackground(*unsaid, c, bounds);
        f.canvas->setBackgroundGraphic(unsaid);
        f.view->setNeedsDisplay();
        const QImage filledWhole = frame(f);
        f.canvas->setBackgroundGraphic(background);

        EXPECT_TRUE(drawn == filledWhole) << c.name;
    }
}
