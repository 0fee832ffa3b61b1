// Frames the canvas view keeps of what it drew under the handles: a frame at a zoom seen before
// copies them, and the copy is exactly the frame drawn again; any change shows at once.
#include "CanvasViewTestSupport.h"
#include "PictureComparison.h"

#include "canvas/GraphTextView.h"
#include "drawing/KMAbstractCacheManager.h"
#include "drawing/KMGraphicCache.h"
#include "drawing/KMHighlightCache.h"
#include "drawing/KMImageCaches.h"
#include "drawing/KMShadowCache.h"

#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"

#include "AppKit/Event.h"

#include <QCoreApplication>

#include <functional>

#include <gtest/gtest.h>

using namespace CanvasViewTest;
using PictureComparison::largestChannelDifference;

namespace {

// Thirty shapes with text, shadows and a thin line, drawn through the caches, every frame worth
// keeping.
struct KeptFramesCanvas : ViewFixture {
    KeptFramesCanvas() : ViewFixture(QSize(640, 480))
    {
        KMImageCaches::install();
        GraphicView::setKeptFrameMinimumGraphics(1);
        for (int i = 0; i < 30; ++i) {
            Ref<ShapedGraphic> shape = rectangle(QRectF(20.3 + 97.1 * (i % 6), 30.6 + 83.7 * (i / 6), 60 + i, 40));
            shape->textArea()->setContents(QStringLiteral("Shape %1").arg(i));
            shapes.append(add(shape));
        }
        add(line(QPointF(25.5, 480.25), QPointF(590.75, 430.5)));
    }
    ~KeptFramesCanvas()
    {
        view->endEditing();
        GraphicView::setKeptFrameMinimumGraphics(0);
        KMImageCaches::uninstall();
        for (KMAbstractCacheManager* manager :
             std::initializer_list<KMAbstractCacheManager*>{&KMGraphicCacheManager::sharedGraphicCacheManager(),
                                                            &KMShadowCacheManager::sharedShadowCacheManager(),
                                                            &KMHighlightCacheManager::sharedHighlightCacheManager()})
            manager->flushModel(nullptr, true);
    }
    // What the viewport shows, painted as one frame on screen.
    QImage frame()
    {
        const QRect visible = view->convertRectToWidget(view->visibleRect()).toAlignedRect();
        QImage image(visible.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        view->render(&image, QPoint(), QRegion(visible));
        return image;
    }
    // The same frame drawn from scratch.
    QImage drawnAgain()
    {
        view->setNeedsDisplay();
        const quint64 copies = view->keptFrames().copies();
        QImage drawn = frame();
        EXPECT_EQ(view->keptFrames().copies(), copies) << "a frame asked to be drawn again was copied";
        return drawn;
    }
    void settle()
    {
        while (view->isRenderingLaterBitmaps())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Draws the current zoom until a frame is kept for it, then returns a copied frame.
    QImage keptFrame()
    {
        frame();
        settle();
        frame();
        const quint64 copies = view->keptFrames().copies();
        QImage copied = frame();
        EXPECT_EQ(view->keptFrames().copies(), copies + 1) << "no frame kept";
        return copied;
    }
    QList<ShapedGraphic*> shapes;
};

} // namespace

// Fractional zooms put thin lines and bitmaps at sub-pixel phases: the copy must still match
// the frame drawn again to the last bit, also when the view comes back to a zoom.
TEST(GraphicViewKeptFrames, ACopiedFrameIsTheFrameDrawnAgain)
{
    KeptFramesCanvas f;
    for (const double zoom : {1.0, 0.6, 0.37, 1.7}) {
        SCOPED_TRACE(zoom);
        f.view->setZoom(zoom);
        const QImage copied = f.keptFrame();
        EXPECT_EQ(largestChannelDifference(copied, f.drawnAgain()), 0);
    }
    // Fit, 200 % and back to fit: the fitted frame is copied.
    f.scroll->setFitInWindow(true);
    const QImage fitted = f.keptFrame();
    f.scroll->setFitInWindow(false);
    f.scroll->setZoom(2.0);
    f.frame();
    f.settle();
    f.scroll->setFitInWindow(true);
    const quint64 copies = f.view->keptFrames().copies();
    const QImage back = f.frame();
    EXPECT_EQ(f.view->keptFrames().copies(), copies + 1);
    EXPECT_EQ(largestChannelDifference(back, fitted), 0);
    EXPECT_EQ(largestChannelDifference(back, f.drawnAgain()), 0);
}

// After each change the next frame shows it, exactly as a frame drawn from scratch would.
TEST(GraphicViewKeptFrames, ChangesShowInTheNextFrame)
{
    const struct {
        const char* name;
        std::function<void(KeptFramesCanvas&)> change;
    } cases[] = {
        {"move", [](KeptFramesCanvas& f) { f.shapes.at(7)->moveBy(1.5, 0.5); }},
        {"fill", [](KeptFramesCanvas& f) {
             // As the inspector applies a style.
             Ref<ShapedGraphic> red = rectangle(QRectF(0, 0, 10, 10));
             red->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0.8, 0.1, 0.1));
             QVariantMap style;
             red->addStyleToDictionary(~0u, style);
             f.shapes.at(8)->applyStyle(style);
         }},
        {"text", [](KeptFramesCanvas& f) { f.shapes.at(9)->textArea()->setContents(QStringLiteral("Changed")); }},
        {"select", [](KeptFramesCanvas& f) { f.selection()->selectGraphic(f.shapes.at(10)); }},
        {"hide layer", [](KeptFramesCanvas& f) { f.canvas->layers().first()->setIsVisible(false); }},
        {"type", [](KeptFramesCanvas& f) {
             ShapedGraphic* shape = f.shapes.at(11);
             shape->doubleClick(shape->bounds().center(), f.view);
             auto* editor = dynamic_cast<GraphTextView*>(f.view->editorView());
             ASSERT_NE(editor, nullptr);
             editor->keyDown(Event::key(EventType::KeyDown, u'x'));
             f.view->endEditing();
         }},
        {"zoom", [](KeptFramesCanvas& f) { f.view->setZoom(0.8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptFramesCanvas f;
        f.view->setZoom(0.75);
        const QImage before = f.keptFrame();
        c.change(f);
        f.settle();
        const QImage after = f.frame();
        EXPECT_GT(largestChannelDifference(after, before), 0) << "the change does not show";
        EXPECT_EQ(largestChannelDifference(after, f.drawnAgain()), 0);
    }
}
