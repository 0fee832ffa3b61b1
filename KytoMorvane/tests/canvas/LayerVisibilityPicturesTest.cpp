// Which layers a picture shows: one canvas with a layer of each visibility and printability,
// drawn on screen, printed, exported with non-printing layers, and with hidden layers shown.
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "shell/KMMorvaneDocument.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Four layers, each with a square of its own colour: visible and printable (red), visible and
// not printable (green), hidden and printable (blue), hidden and not printable (yellow).
struct LayerMatrixCanvas {
    struct Square {
        bool visible, printable;
        QColor color;
        QRectF bounds;
    };
    // The position in this table is also the layer index and the index into each case's `shown`
    // list, so the three must keep the same order.
    static inline const Square kSquares[] = {
        {true, true, QColor(220, 30, 30), QRectF(10, 10, 40, 40)},
        {true, false, QColor(30, 170, 30), QRectF(60, 10, 40, 40)},
        {false, true, QColor(30, 30, 220), QRectF(10, 60, 40, 40)},
        {false, false, QColor(230, 200, 20), QRectF(60, 60, 40, 40)},
    };

    LayerMatrixCanvas() : document(ShellTestSupport::documentWithCanvases(1))
    {
        // A plain pointer into the document; the `document` member keeps the canvas alive as long
        // as this struct.
        canvas = document->models().first().get();
        for (const Ref<Graphic>& g : canvas->graphics())
            canvas->removeGraphic(g.get());
        canvas->setCanvasSize(QSizeF(110, 110));
        // Starts at 1 because the canvas already has layer 0, which takes the first square.
        for (int index = 1; index < 4; ++index)
            canvas->addLayerAtIndex(index);
        for (int index = 0; index < 4; ++index) {
            const Square& square = kSquares[index];
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->reallySetBounds(square.bounds);
            shape->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(square.color.redF(), square.color.greenF(), square.color.blueF()));
            canvas->addGraphicToLayerIndex(shape, index);
            KMLayer* layer = canvas->layers().at(index).get();
            layer->setIsVisible(square.visible);
            layer->setIsPrintable(square.printable);
        }
    }
    // The area equals the canvas size and starts at the origin, so square coordinates can be used
    // as pixel positions in the picture.
    QImage picture(RenderingView& view) const { return view.imageOfModel(canvas, QRectF(0, 0, 110, 110)); }

    Ref<KMMorvaneDocument> document;
    KMModel* canvas = nullptr;
};

bool showsSquare(const QImage& picture, const LayerMatrixCanvas::Square& square)
{
    // The centre is far from the edges, so outlines and smoothing there do not affect the sample.
    // The red square is read at (30, 30).
    const QColor centre = picture.pixelColor(square.bounds.center().toPoint());
    // A tolerance of 40 per channel allows for colour conversion yet keeps the squares apart: red
    // and yellow, the closest in their red channel, differ by 170 in green. White paper differs
    // from each square by at least 225 in some channel.
    return std::abs(centre.red() - square.color.red()) < 40 && std::abs(centre.green() - square.color.green()) < 40
           && std::abs(centre.blue() - square.color.blue()) < 40;
}

} // namespace

TEST(LayerVisibilityPictures, EachWayOfDrawingShowsTheLayersItsRuleKeeps)
{
    LayerMatrixCanvas f;
    const struct {
        const char* reference;
        bool printing, exporting, ignorePrintable, ignoreVisibility;
        // Printing alone drops green. Exporting with the printable setting ignored brings green
        // back but leaves blue hidden. Ignoring visibility without printing or exporting shows
        // even yellow, since the printable setting does not count on screen.
        bool shown[4]; // red, green, blue, yellow
    } cases[] = {
        {"layers-display.png", false, false, false, false, {true, true, false, false}},
        {"layers-printed.png", true, false, false, false, {true, false, false, false}},
        {"layers-exported-all.png", false, true, true, false, {true, true, false, false}},
        {"layers-hidden-shown.png", false, false, false, true, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        // A new view for each case, so no flag carries over from the one before; the canvas is
        // shared and is not changed by the cases.
        RenderingView view;
        view.setPrinting(c.printing);
        view.setExporting(c.exporting);
        view.setIgnorePrintableSetting(c.ignorePrintable);
        view.setIgnoreVisibility(c.ignoreVisibility);
        const QImage picture = f.picture(view);
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(showsSquare(picture, LayerMatrixCanvas::kSquares[index]), c.shown[index]) << c.reference << " square " << index;
        // The samples above tell which layer is wrong; the reference picture also covers what lies
        // outside the four centres, such as edges and background.
        EXPECT_TRUE(TestSupport::matchesReferenceImage(picture, TestSupport::dataPath(MORVANE_TEST_DATA, c.reference))) << c.reference;
    }
}
