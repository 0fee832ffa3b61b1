// Zoom limits and what stays in view, the canvas centred in a larger window, and the redisplay
// of a multiple selection.
#include "CanvasViewTestSupport.h"

#include "document/KMModelNotifications.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QScrollBar>
#include <QSet>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

TEST(GraphicViewZoomTest, ZoomIsClampedAndScaledByTheCanvasScale)
{
    ViewFixture f;
    const struct {
        double requested;
        float canvasScale;
        double zoom;
        double pixelsPerPoint;
    } cases[] = {{20, 1, 8.0, 8.0}, {0.01, 1, 0.05, 0.05}, {1, 2, 1, 2}, {0.5, 1, 0.5, 0.5}};
    for (const auto& c : cases) {
        f.canvas->setScaleButNotSize(c.canvasScale);
        f.view->setZoom(c.requested);
        EXPECT_NEAR(f.view->zoomLevel(), c.zoom, 1e-6) << c.requested;
        EXPECT_NEAR(f.view->pixelsPerPoint(), c.pixelsPerPoint, 1e-6) << c.requested;
    }
}

TEST(GraphicViewZoomTest, SettingTheSameScalePostsNothing)
{
    ViewFixture f;
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(&posted, GraphicViewVisibleRectDidChangeNotification, f.view,
                                                    [&](const Notification&) { ++posted; });
    f.view->setPixelsPerPoint(1.0);
    EXPECT_EQ(posted, 0);
    f.view->setPixelsPerPoint(2.0);
    EXPECT_EQ(posted, 1);
    NotificationCenter::defaultCenter().removeObserver(&posted);
}

TEST(GraphicViewZoomTest, ZoomingOutKeepsTheCentre)
{
    ViewFixture f(QSize(300, 200), QSizeF(2000, 2000));
    f.view->setZoom(2);
    f.scroll->horizontalScrollBar()->setValue(1200);
    f.scroll->verticalScrollBar()->setValue(900);
    const QPointF centre = f.view->visibleRect().center();
    f.view->setZoom(1);
    EXPECT_NEAR(f.view->visibleRect().center().x(), centre.x(), 1.0);
    EXPECT_NEAR(f.view->visibleRect().center().y(), centre.y(), 1.0);
}

TEST(GraphicViewZoomTest, ZoomingInBringsThePartlyVisibleSelectionIntoView)
{
    ViewFixture f(QSize(300, 200), QSizeF(2000, 2000));
    ShapedGraphic* shape = f.add(rectangle(QRectF(250, 20, 80, 40)));
    f.selection()->selectGraphic(shape);
    f.view->setZoom(4);
    const QRectF visible = f.view->visibleRect();
    EXPECT_TRUE(visible.intersects(shape->frame())) << visible.x() << "," << visible.y();
}

TEST(GraphicViewZoomTest, SmallCanvasIsCentredWithoutScrollers)
{
    ViewFixture f(QSize(800, 600), QSizeF(400, 300));
    EXPECT_EQ(f.scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(f.scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QRectF bounds = f.view->bounds();
    EXPECT_NEAR(bounds.center().x(), 200, 1.0);
    EXPECT_NEAR(bounds.center().y(), 150, 1.0);
}

TEST(GraphicViewZoomTest, WideCanvasAlsoGetsAVerticalScrollerWhenTheHorizontalOneWouldCover)
{
    ViewFixture probe(QSize(400, 300), QSizeF(100, 100));
    const int sw = probe.scroll->scrollerWidth();
    ViewFixture f(QSize(400, 300), QSizeF(420, 300 - sw / 2));
    EXPECT_EQ(f.scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f.scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    f.scroll->setFitInWindow(true);
    EXPECT_EQ(f.scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(f.scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_LT(f.view->zoomLevel(), 1.0);
}

// Fitting reads the bounds of every graphic once for the zoom and the canvas size together:
// a graphic moved afterwards counts at the next fit.
TEST(GraphicViewZoomTest, FittingAgainFollowsAGraphicMovedPastTheCanvas)
{
    ViewFixture f(QSize(400, 300), QSizeF(400, 300));
    Ref<ShapedGraphic> shape = rectangle(QRectF(10, 10, 40, 30));
    f.add(shape);
    f.scroll->setFitInWindow(true);
    const double before = f.view->zoomLevel();
    shape->reallySetBounds(QRectF(1500, 10, 40, 30));
    f.scroll->setFitInWindow(true);
    EXPECT_LT(f.view->zoomLevel(), before / 2);
    EXPECT_GE(f.view->drawingBounds().right(), 1540);
}

TEST(GraphicViewZoomTest, RulersEchoAMovedRectangleAndTheCornerResetsTheOrigin)
{
    ViewFixture f;
    f.view->setRulersVisible(true);
    RulerView* horizontal = f.scroll->horizontalRuler();
    RulerView* vertical = f.scroll->verticalRuler();
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_EQ(horizontal->client(), f.view);

    f.view->beginEchoingMoveToRulers(QRectF(50, 60, 0, 0)); // a zero-size rectangle: one line each
    EXPECT_EQ(horizontal->rulerlineLocations().size(), 1);
    EXPECT_EQ(vertical->rulerlineLocations().size(), 1);
    f.view->continueEchoingMoveToRulers(QRectF(50, 60, 40, 20));
    EXPECT_EQ(horizontal->rulerlineLocations().size(), 3);
    EXPECT_EQ(vertical->rulerlineLocations().size(), 3);
    f.view->stopEchoingMoveToRulers();
    EXPECT_TRUE(horizontal->rulerlineLocations().isEmpty());

    f.canvas->setCanvasOrigin(QPointF(30, 40));
    f.document->setOriginVisible(true);
    f.view->cornerMouseDown(QPointF(2, 2), 1); // a single click does not reset
    EXPECT_EQ(f.canvas->canvasOrigin(), QPointF(30, 40));
    f.view->cornerMouseDown(QPointF(2, 2), 2);
    EXPECT_EQ(f.canvas->canvasOrigin(), QPointF(0, 0));
    EXPECT_FALSE(f.document->originVisible());
    f.view->setRulersVisible(false);
    EXPECT_FALSE(horizontal->isVisible());
}

TEST(GraphicViewZoomTest, ZoomToSelectionFitsTheSelectionCentredWithinTheLimits)
{
    const struct {
        QRectF shape; // canvas points
        float canvasScale;
        const char* what;
    } cases[] = {
        {QRectF(900, 700, 200, 100), 1, "fits by its width"},
        {QRectF(1200, 900, 100, 150), 2, "by its height, over the canvas's scale"},
        {QRectF(1500, 1500, 2, 2), 1, "a speck: no nearer than the largest zoom"},
        {QRectF(0, 0, 3000, 3000), 1, "the whole canvas"},
        {QRectF(100, 100, 60000, 60000), 1, "far past the canvas: no further than the smallest zoom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewFixture f(QSize(400, 300), QSizeF(3000, 3000));
        f.canvas->setScaleButNotSize(c.canvasScale);
        ShapedGraphic* shape = f.add(rectangle(c.shape));
        f.selection()->selectGraphic(shape);
        const QRectF bounds = shape->drawingBounds();
        const QSizeF window = f.view->visibleRect().size() * f.view->pixelsPerPoint();
        const double fit = std::min(window.width() / bounds.width(), window.height() / bounds.height()) / c.canvasScale;
        f.view->zoomToSelection();
        EXPECT_NEAR(f.view->zoomLevel(), std::clamp(fit, GraphicView::KMMinZoom, GraphicView::KMMaxZoom), 0.01);
        // Centred where the canvas reaches far enough around the selection.
        const QRectF visible = f.view->visibleRect();
        const QRectF room = f.view->canvasArea().adjusted(visible.width() / 2, visible.height() / 2,
                                                          -visible.width() / 2, -visible.height() / 2);
        if (room.contains(bounds.center())) {
            const qreal pixel = 1 / f.view->pixelsPerPoint();
            EXPECT_NEAR(visible.center().x(), bounds.center().x(), 2 * pixel);
            EXPECT_NEAR(visible.center().y(), bounds.center().y(), 2 * pixel);
        }
    }
}

// A master canvas announces the changes of its graphics through the canvases that use it; a view
// of the master canvas itself, which listens to that canvas alone, is still told to redraw them,
// whether or not a canvas uses it.
TEST(GraphicViewZoomTest, AViewOfAMasterCanvasIsToldToRedrawItsMovedGraphic)
{
    for (const bool used : {false, true}) {
        SCOPED_TRACE(used ? "used by a canvas" : "unused");
        ViewFixture f;
        const Ref<KMModel> master = f.document->addMasterModel();
        if (used) {
            ASSERT_NE(f.canvas->addMasterModel(master.get()), nullptr);
        }
        f.view->setGraphModel(master.get());
        Ref<ShapedGraphic> shape = rectangle(QRectF(40, 40, 60, 40));
        master->addGraphicToFirstVisibleUnlockedLayer(shape);
        QApplication::processEvents();
        EXPECT_GT(countPosts(GraphicsInvalidationNotification, master.get(), [&] { shape->moveBy(30, 0); }), 0);
    }
}

// A canvas of 10,000 points at a scale of 1,000 and 800 % is 80 million pixels a side, far past
// what a widget may measure: the view scrolls by the document's pixels, so its far corner is
// reached, drawn, and its points map to the mouse and back.
TEST(GraphicViewZoomTest, TheFarCornerOfAHugeCanvasIsReachedAtTheHighestZoom)
{
    ViewFixture f(QSize(400, 300), QSizeF(10000, 10000));
    f.canvas->setScaleButNotSize(1000);
    ShapedGraphic* far = f.add(rectangle(QRectF(9950, 9960, 30, 20)));
    far->style()->shadowStyle()->setDraws(false); // a blur 8,000 pixels a point wide is all slowness
    f.view->setZoom(GraphicView::KMMaxZoom);
    ASSERT_DOUBLE_EQ(f.view->pixelsPerPoint(), 8000);
    QScrollBar* down = f.scroll->verticalScrollBar();
    EXPECT_GE(down->maximum(), 10000 * 8000 - 300 - f.scroll->scrollerWidth());
    EXPECT_LE(f.view->height(), f.scroll->viewport()->height());

    const QPointF inside = far->frame().center();
    f.view->scrollRectToVisible(QRectF(inside - QPointF(0.01, 0.01), QSizeF(0.02, 0.02)));
    const QRectF visible = f.view->visibleRect();
    ASSERT_TRUE(visible.contains(inside));
    const QPointF widget = f.view->convertToWidget(inside);
    EXPECT_TRUE(QRectF(f.view->rect()).contains(widget));
    EXPECT_NEAR(f.view->convertFromWidget(widget).x(), inside.x(), 1e-6);
    EXPECT_NEAR(f.view->convertFromWidget(widget).y(), inside.y(), 1e-6);
    // At 8,000 pixels a point the stroke is wider than the window: the outer side of the shape's
    // left stroke in the middle of it, drawn, makes no blank picture.
    const QPointF edge(far->frame().left() - qreal(far->strokeLineWidth()) / 2, inside.y());
    f.view->scrollRectToVisible(QRectF(edge - QPointF(0.01, 0.01), QSizeF(0.02, 0.02)));
    ASSERT_TRUE(f.view->visibleRect().contains(edge));
    const QImage shown = f.picture(f.view->visibleRect());
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 3)
            colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 1) << "the shape's edge is drawn";

    // Scrolling back to the start shows the canvas's origin again.
    down->setValue(0);
    f.scroll->horizontalScrollBar()->setValue(0);
    EXPECT_NEAR(f.view->visibleRect().top(), f.view->bounds().top(), 1e-6);
}
