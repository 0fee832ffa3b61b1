// The canvas's image caches: pictures drawn through them equal direct drawing at several zooms;
// when a bitmap goes stale (sub-pixel moves, shadow-only changes); identical bitmaps merged;
// expiry with a clock the test sets; the flush when a canvas goes; what is never cached.
#include "CanvasViewTestSupport.h"
#include "PictureComparison.h"

#include "drawing/KMCacheBudget.h"
#include "drawing/KMGraphicCache.h"
#include "drawing/KMHighlightCache.h"
#include "drawing/KMImageCaches.h"
#include "drawing/KMShadowCache.h"

#include "document/KMModelNotifications.h"
#include "graphics/Group.h"
#include "graphics/OffscreenDrawingView.h"
#include "shapes/LineEnd.h"
#include "styles/LineStyleElement.h"
#include "text/TextArea.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/PoolHandOver.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace CanvasViewTest;
using PictureComparison::largestChannelDifference;

namespace {

// Installs the caches for one test and puts direct drawing and the wall clock back after it.
// The shared managers start and end empty, whatever other tests of the process cached.
struct CachesInstalled {
    CachesInstalled()
    {
        flushAll();
        KMImageCaches::install();
    }
    ~CachesInstalled()
    {
        KMImageCaches::uninstall();
        KMCacheClock::setClock({});
        flushAll();
    }
    static void flushAll()
    {
        for (KMAbstractCacheManager* manager :
             std::initializer_list<KMAbstractCacheManager*>{&KMGraphicCacheManager::sharedGraphicCacheManager(),
                                                            &KMShadowCacheManager::sharedShadowCacheManager(),
                                                            &KMHighlightCacheManager::sharedHighlightCacheManager()})
            manager->flushModel(nullptr, true);
    }
};

// The caches' clock for a test: counts its readings, and each reading moves it on by step; the
// wall clock again once it goes.
struct CountingClock {
    explicit CountingClock(double start, double step = 0) : now(start), step(step)
    {
        KMCacheClock::setClock([this] {
            ++reads;
            return now += this->step;
        });
    }
    ~CountingClock() { KMCacheClock::setClock({}); }
    CountingClock(const CountingClock&) = delete;
    CountingClock& operator=(const CountingClock&) = delete;
    double now;
    double step;
    int reads = 0;
};

// An image-backed view that caches: a painter on a 200 by 200 image at a scale and offset.
struct ImageView {
    explicit ImageView(double scale, QPointF offset = {}) : image(200, 200, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(offset);
        painter.scale(scale, scale);
        view = std::make_unique<OffscreenDrawingView>(&painter, scale);
    }
    QImage image;
    QPainter painter;
    std::unique_ptr<OffscreenDrawingView> view;
};

} // namespace

TEST(KMImageCaches, PicturesThroughTheCachesEqualDirectDrawingAtEveryZoom)
{
    ViewFixture f(QSize(700, 500));
    Ref<ShapedGraphic> a = rectangle(QRectF(40.3, 50.6, 120, 80));
    a->textArea()->setContents(QStringLiteral("Cached text"));
    f.add(a);
    f.add(rectangle(QRectF(220, 90, 100, 100)));
    f.add(line(QPointF(160, 90), QPointF(220, 140)));
    f.selection()->selectGraphic(a.get());
    for (const double zoom : {1.0, 1.5, 2.0, 0.5, 0.4, 0.3}) {
        f.view->setZoom(zoom);
        const QRectF area(0, 0, 340, 220);
        KMImageCaches::uninstall();
        const QImage direct = f.picture(area);
        CachesInstalled caches;
        const QImage cold = f.picture(area); // renders the bitmaps
        const QImage warm = f.picture(area); // draws them again
        // Below 100 % a cached shadow is blurred at the view's scale, a direct one at a pixel a
        // point and then scaled down: the two blurs differ slightly; below half the cached one
        // also lands on the nearest whole pixel, which a shadow's edge shows beside the selected
        // shape's highlight. Everything else is exact.
        const int tolerance = zoom < kCacheHalfScale ? 48 : zoom < 1 ? 24 : 3;
        EXPECT_LE(largestChannelDifference(direct, cold), tolerance) << zoom;
        EXPECT_LE(largestChannelDifference(direct, warm), tolerance) << zoom;
        EXPECT_GT(KMGraphicCacheManager::sharedGraphicCacheManager().cacheCount(), 0) << zoom;
    }
}

// Zoomed out, a frame's lookups of its graphics' bitmaps run on a pool thread while the paper and
// grid are drawn, and draw what the pass would have found itself: with every pool thread busy,
// the pass looks them up itself, to the same picture.
TEST(KMImageCaches, AZoomedOutFrameLooksUpItsBitmapsWhileThePaperIsDrawn)
{
    ViewFixture f(QSize(700, 500), QSizeF(2400, 1600));
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 12; ++column)
            f.add(rectangle(QRectF(column * 190 + 20.3, row * 150 + 30.7, 120, 80)));
    CachesInstalled caches;
    f.view->setZoom(0.2);
    const QRectF area(0, 0, 2400, 1600);
    f.picture(area); // renders the bitmaps
    const quint64 before = KMImageCaches::passesLookedUpAhead();
    f.view->setNeedsDisplay();
    const QImage ahead = f.picture(area);
    EXPECT_EQ(KMImageCaches::passesLookedUpAhead(), before + 1);

    QThreadPool* pool = QThreadPool::globalInstance();
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    const int busy = pool->maxThreadCount();
    for (int i = 0; i < busy; ++i) {
        // Made whole before the hand-over mark, so that the pool thread sees all of it.
        std::function<void()> wait = [released] {
            PoolHandOver::takenOver();
            released.wait();
        };
        PoolHandOver::handedOver();
        pool->start(std::move(wait));
    }
    while (pool->activeThreadCount() < busy)
        std::this_thread::yield();
    f.view->setNeedsDisplay();
    const QImage itself = f.picture(area);
    release.set_value();
    pool->waitForDone();
    EXPECT_EQ(KMImageCaches::passesLookedUpAhead(), before + 1);
    EXPECT_EQ(largestChannelDifference(ahead, itself), 0);
    // Above a quarter, where shadows are looked up with the view's focus, the pass looks up alone.
    f.view->setZoom(0.5);
    f.picture(area);
    f.view->setNeedsDisplay();
    f.picture(area);
    EXPECT_EQ(KMImageCaches::passesLookedUpAhead(), before + 1);
}

// The lookups made ahead, on a pool thread, stamp what they find with the pass's one reading of
// the clock, and that stamp is what keeps the bitmaps from expiring: the pass does not stamp
// them again as it draws them.
TEST(KMImageCaches, AZoomedOutPassStampsTheBitmapsItLooksUpAheadWithItsOwnTime)
{
    CachesInstalled caches;
    CountingClock clock(1000);
    ViewFixture f(QSize(700, 500), QSizeF(2400, 1600));
    for (int column = 0; column < 12; ++column)
        f.add(rectangle(QRectF(column * 190 + 20.3, 30.7 + column * 7, 120, 80)));
    f.view->setZoom(0.2);
    const QRectF area(0, 0, 2400, 1600);
    f.picture(area); // renders the bitmaps
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    const int references = manager.referenceCount();
    ASSERT_GT(references, 0);
    clock.now += KMAbstractCacheManager::kUnusedLifetimeSeconds - 1;
    const quint64 before = KMImageCaches::passesLookedUpAhead();
    clock.reads = 0;
    f.view->setNeedsDisplay();
    f.picture(area);
    ASSERT_EQ(KMImageCaches::passesLookedUpAhead(), before + 1);
    EXPECT_EQ(clock.reads, 1);
    clock.now += 2; // the first drawing's stamps are over the lifetime, the second's are not
    manager.removeOldCachesAndMerge();
    EXPECT_EQ(manager.referenceCount(), references);
    clock.now += KMAbstractCacheManager::kUnusedLifetimeSeconds;
    manager.removeOldCachesAndMerge();
    EXPECT_EQ(manager.referenceCount(), 0);
}

// Zoomed out, a screen shows many graphics a few pixels wide. A frame that would render more new
// bitmaps than a pass may renders none: it draws stand-ins, and the bitmaps follow after the
// frame, a limited number per step between events, under the frame's own device transform and
// hints, until the area is drawn again. The settled picture is pixel for pixel the one a pass
// that renders the bitmaps itself draws, and within antialiasing the one without caches.
TEST(KMImageCaches, AFrameWithTooManyNewBitmapsDrawsStandInsAndTheSameBitmapsAreRenderedAfterIt)
{
    ViewFixture f(QSize(700, 500));
    Ref<ShapedGraphic> a = rectangle(QRectF(40.3, 50.6, 120, 80));
    a->textArea()->setContents(QStringLiteral("Small text"));
    f.add(a);
    constexpr int kSmallShapes = 20;
    for (int i = 0; i < kSmallShapes; ++i)
        f.add(rectangle(QRectF(200 + 61.7 * i, 300 + 13.1 * i, 40 + i, 30)));
    f.add(line(QPointF(160, 90), QPointF(220, 140)));
    // Shadows are left out below a quarter anyway; drawn without caches they would show.
    for (const Ref<Graphic>& graphic : f.canvas->graphics())
        if (graphic->style() && graphic->style()->shadowStyle())
            graphic->style()->shadowStyle()->setDraws(false);
    // No selection: events processed while the bitmaps are rendered may activate the window,
    // which changes the highlight's colour.
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    const QRectF area(0, 0, 1600, 700);
    constexpr int kPerPass = 8;
    constexpr int kCached = 1 + kSmallShapes; // the line is never cached
    struct Restore {
        ~Restore() { KMImageCaches::setNewBitmapsPerPass(0); }
    } restore;
    const auto graphicsWithBitmaps = [&] {
        int count = 0;
        for (const Ref<Graphic>& graphic : f.canvas->graphics())
            if (manager.shouldCacheGraphic(graphic.get(), f.view)
                && !manager.graphicNeedsToBeRecached(graphic.get(), f.view))
                ++count;
        return count;
    };
    const auto settle = [&] {
        while (f.view->isRenderingLaterBitmaps())
            QCoreApplication::processEvents();
    };
    // 0.6: bitmaps keep their sub-pixel phase, which only the frame's transform gives them.
    for (const double zoom : {0.2, 0.05, 0.6}) {
        SCOPED_TRACE(zoom);
        f.view->setZoom(zoom);
        KMImageCaches::uninstall();
        f.picture(area); // the first paint at a new zoom settles the canvas's edges
        const QImage direct = f.picture(area);
        QImage renderedInFrame;
        KMImageCaches::setNewBitmapsPerPass(0);
        {
            CachesInstalled caches;
            f.picture(area);
            EXPECT_FALSE(f.view->isRenderingLaterBitmaps());
            renderedInFrame = f.picture(area);
        }
        CachesInstalled caches;
        KMImageCaches::setNewBitmapsPerPass(kPerPass);
        const QImage first = f.picture(area);
        if (zoom < kCacheQuarterScale) {
            EXPECT_EQ(graphicsWithBitmaps(), 0);
        }
        EXPECT_GT(largestChannelDifference(first, direct), 8) << "no stand-in";
        EXPECT_TRUE(f.view->isRenderingLaterBitmaps());
        settle();
        if (zoom < kCacheQuarterScale) {
            EXPECT_EQ(graphicsWithBitmaps(), kCached);
        }
        const QImage settled = f.picture(area);
        EXPECT_FALSE(f.view->isRenderingLaterBitmaps());
        EXPECT_EQ(largestChannelDifference(settled, renderedInFrame), 0);
        EXPECT_LE(largestChannelDifference(settled, direct), 8);
        // Outside a paint only below a quarter are bitmaps found whatever their phase.
        if (zoom < kCacheQuarterScale) {
            EXPECT_TRUE(KMImageCaches::prepareCaches(f.view->visibleGraphics(), f.view));
        }
    }
}

// Shadows count as bitmaps too: a frame that wants more new bitmaps of graphics and shadows than
// a pass may render renders no shadow either (rendering them held the frame for every shadow new
// at its scale). Meanwhile a shadow is drawn from its bitmap of another scale while the shadow is
// as it was, else not at all; the settled picture is pixel for pixel the one of a pass that
// renders everything itself.
TEST(KMImageCaches, AFrameWithTooManyNewShadowsLeavesThemForAfterItAndSettlesToTheSamePicture)
{
    ViewFixture f(QSize(700, 500));
    constexpr int kShapes = 6;
    // More than the graphics alone, fewer than the graphics and their shadows.
    constexpr int kPerPass = kShapes + 2;
    constexpr qreal kShadowDrop = 25; // points below each shape
    QList<ShapedGraphic*> shapes;
    for (int i = 0; i < kShapes; ++i) {
        ShapedGraphic* shape = f.add(rectangle(QRectF(30 + 100 * i, 40.4, 60, 40)));
        shape->style()->shadowStyle()->setShadowVector(QPointF(0, kShadowDrop));
        shape->style()->shadowStyle()->setFuzziness(2);
        shapes.append(shape);
    }
    // Shadows have no pixel phase: whether one has its bitmap can be asked outside a paint.
    KMShadowCacheManager& shadowManager = KMShadowCacheManager::sharedShadowCacheManager();
    struct Restore {
        ~Restore() { KMImageCaches::setNewBitmapsPerPass(0); }
    } restore;
    const QRectF area(0, 0, 660, 140);
    const auto missing = [&](KMShadowCacheManager& manager) {
        int count = 0;
        for (ShapedGraphic* shape : shapes)
            count += manager.graphicNeedsToBeRecached(shape, f.view) ? 1 : 0;
        return count;
    };
    const auto settle = [&] {
        while (f.view->isRenderingLaterBitmaps())
            QCoreApplication::processEvents();
    };
    // Where only the shadow of the first shape falls, in device pixels of the picture at zoom.
    const auto shadowOnly = [&](double zoom) { return (QPointF(60, 40.4 + 40 + kShadowDrop / 2) * zoom).toPoint(); };
    const auto isWhite = [](QRgb pixel) { return qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255; };
    const auto renderedInFrame = [&](double zoom) {
        f.view->setZoom(zoom);
        KMImageCaches::setNewBitmapsPerPass(0);
        CachesInstalled caches;
        f.picture(area);
        EXPECT_FALSE(f.view->isRenderingLaterBitmaps());
        return f.picture(area);
    };
    const QImage reference100 = renderedInFrame(1.0);
    const QImage reference150 = renderedInFrame(1.5);

    CachesInstalled caches;
    KMImageCaches::setNewBitmapsPerPass(kPerPass);
    f.view->setZoom(1.0);
    const QImage first = f.picture(area);
    EXPECT_TRUE(f.view->isRenderingLaterBitmaps());
    EXPECT_EQ(missing(shadowManager), kShapes);
    EXPECT_TRUE(isWhite(first.pixel(shadowOnly(1.0)))) << "a shadow rendered in the frame";
    settle();
    EXPECT_EQ(missing(shadowManager), 0);
    EXPECT_EQ(largestChannelDifference(f.picture(area), reference100), 0);

    // At a new zoom the 100 % shadows stand in, scaled, but not the one whose shadow changed.
    shapes.last()->didChange(GraphicChangedShadow);
    f.view->setZoom(1.5);
    const QImage standIns = f.picture(area);
    EXPECT_TRUE(f.view->isRenderingLaterBitmaps());
    EXPECT_EQ(missing(shadowManager), kShapes);
    settle();
    const QImage settled = f.picture(area);
    EXPECT_EQ(largestChannelDifference(settled, reference150), 0);
    const QPoint seen = shadowOnly(1.5);
    const QPoint changed = seen + (QPointF(100 * (kShapes - 1), 0) * 1.5).toPoint();
    EXPECT_FALSE(isWhite(settled.pixel(seen)));
    EXPECT_LE(std::abs(qRed(standIns.pixel(seen)) - qRed(settled.pixel(seen))), 8);
    EXPECT_FALSE(isWhite(settled.pixel(changed)));
    EXPECT_TRUE(isWhite(standIns.pixel(changed)));
}

// Bitmaps left for after a frame belong to its zoom: zoomed again before they are rendered, the
// view renders the new zoom's and none of the old.
TEST(KMImageCaches, BitmapsLeftByAFrameAreDroppedWhenTheZoomChangesBeforeTheyAreRendered)
{
    ViewFixture f(QSize(700, 500));
    for (int i = 0; i < 12; ++i)
        f.add(rectangle(QRectF(20 + 50 * i, 30 + 7 * i, 40, 30)));
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    struct Restore {
        ~Restore() { KMImageCaches::setNewBitmapsPerPass(0); }
    } restore;
    CachesInstalled caches;
    KMImageCaches::setNewBitmapsPerPass(4);
    const QRectF area(0, 0, 700, 200);
    f.view->setZoom(0.2);
    f.picture(area);
    ASSERT_TRUE(f.view->isRenderingLaterBitmaps());
    f.view->setZoom(0.1);
    f.picture(area);
    while (f.view->isRenderingLaterBitmaps())
        QCoreApplication::processEvents();
    for (const Ref<Graphic>& graphic : f.canvas->graphics())
        EXPECT_FALSE(manager.graphicNeedsToBeRecached(graphic.get(), f.view));
    f.view->setZoom(0.2);
    for (const Ref<Graphic>& graphic : f.canvas->graphics())
        EXPECT_TRUE(manager.graphicNeedsToBeRecached(graphic.get(), f.view));
}

// While a graphic waits for its bitmap at a new scale, a bitmap of another scale stands in for
// it, scaled, as long as the graphic still looks as it did; else a plain box does. Neither makes
// a cache at the new scale.
TEST(KMImageCaches, AStandInIsTheGraphicsBitmapOfAnotherScaleWhileItStillLooksTheSameElseABox)
{
    CachesInstalled caches;
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    ViewFixture f;
    Ref<ShapedGraphic> seen = rectangle(QRectF(20, 20, 120, 80));
    Ref<ShapedGraphic> unseen = rectangle(QRectF(200, 20, 120, 80));
    f.add(seen);
    f.add(unseen);
    for (ShapedGraphic* shape : {seen.get(), unseen.get()})
        shape->style()->shadowStyle()->setDraws(false);
    seen->textArea()->setContents(QStringLiteral("Seen"));
    ImageView full(1.0);
    manager.drawGraphic(seen.get(), full.view.get());

    const auto standInAndDirect = [&](ShapedGraphic* shape) {
        ImageView standIn(0.5);
        manager.drawStandInForGraphic(shape, standIn.view.get());
        ImageView direct(0.5);
        KMGraphicCacheManager::drawGraphicDirectly(shape, direct.view.get());
        return std::pair(standIn.image, direct.image);
    };
    const QRgb box = KMGraphicCacheManager::kStandInBoxColor.rgba();
    const QPoint seenMiddle(40, 30); // device pixels at 50 %, inside the shape's frame
    const QPoint seenInside(16, 16); // away from its edges and its text
    const QPoint unseenMiddle(130, 30);
    {
        const auto [standIn, direct] = standInAndDirect(seen.get());
        // Scaled down, the 100 % bitmap is the picture give or take its smoothing.
        EXPECT_LE(largestChannelDifference(standIn, direct), 128);
        EXPECT_NE(standIn.pixel(seenMiddle), box);
        EXPECT_LE(std::abs(qRed(standIn.pixel(seenInside)) - qRed(direct.pixel(seenInside))), 8);
    }
    {
        const auto [standIn, direct] = standInAndDirect(unseen.get());
        EXPECT_EQ(standIn.pixel(unseenMiddle), box);
        Q_UNUSED(direct);
    }
    // Changed since: its old bitmap no longer stands in for it.
    seen->textArea()->setContents(QStringLiteral("Changed"));
    EXPECT_EQ(standInAndDirect(seen.get()).first.pixel(seenMiddle), box);
    ImageView half(0.5);
    EXPECT_FALSE(manager.cacheForGraphic(seen.get(), half.view.get()));
    EXPECT_FALSE(manager.cacheForGraphic(unseen.get(), half.view.get()));
    // A bitmap enlarged more than twice stands in no better than the box.
    ImageView small(0.2);
    manager.drawGraphic(seen.get(), small.view.get());
    const auto standInAt = [&](double scale) {
        ImageView standIn(scale);
        manager.drawStandInForGraphic(seen.get(), standIn.view.get());
        return standIn.image.pixel(QPoint(30, 30) * scale / 0.5 + QPoint(1, 1));
    };
    EXPECT_EQ(standInAt(1.0), box);
}

// Each graphic remembers the bitmaps of the last few scales it was drawn at, so that zooming
// back finds them at once: a graphic changed at one zoom must not come back from the bitmap
// another zoom kept.
TEST(KMImageCaches, ZoomingBackAfterAChangeShowsTheChangeNotTheBitmapKeptForThatZoom)
{
    ViewFixture f(QSize(700, 500));
    Ref<ShapedGraphic> a = rectangle(QRectF(40.3, 50.6, 120, 80));
    a->textArea()->setContents(QStringLiteral("Before"));
    f.add(a);
    f.add(rectangle(QRectF(220, 90, 100, 100)));
    // A cached shadow and a direct one blur slightly differently below 100 %.
    for (const Ref<Graphic>& graphic : f.canvas->graphics())
        graphic->style()->shadowStyle()->setDraws(false);
    const QRectF area(0, 0, 340, 220);
    CachesInstalled caches;
    for (const double zoom : {1.0, 2.0, 0.5}) {
        f.view->setZoom(zoom);
        f.picture(area);
    }
    a->textArea()->setContents(QStringLiteral("After the change"));
    f.view->setZoom(2.0);
    f.picture(area);
    for (const double zoom : {1.0, 0.5, 2.0}) {
        f.view->setZoom(zoom);
        const QImage cached = f.picture(area);
        KMImageCaches::uninstall();
        const QImage direct = f.picture(area);
        KMImageCaches::install();
        EXPECT_LE(largestChannelDifference(direct, cached), 3) << zoom;
    }
}

// A pass keeps the bitmap it found for each graphic for its drawing: a graphic that changes in
// between (its text, or where it lies, by a sub-pixel step or a long way) is drawn as it is now,
// not from that bitmap.
TEST(KMImageCaches, AGraphicChangedAfterItsPassFoundItsBitmapIsDrawnAsItIsNow)
{
    const struct {
        const char* change;
        std::function<void(ShapedGraphic*)> apply;
    } cases[] = {
        {"text", [](ShapedGraphic* s) { s->textArea()->setContents(QStringLiteral("After the change")); }},
        {"half a pixel", [](ShapedGraphic* s) { s->moveBy(0.5, 0.5); }},
        {"a long way", [](ShapedGraphic* s) { s->moveBy(40, 30); }},
    };
    for (const auto& c : cases) {
        CachesInstalled caches;
        ViewFixture f;
        Ref<ShapedGraphic> shape = rectangle(QRectF(10, 10, 120, 80));
        shape->textArea()->setContents(QStringLiteral("Before"));
        f.add(shape);
        shape->style()->shadowStyle()->setDraws(false);
        ImageView cached(1.0);
        const QList<Graphic*> pass{shape.get()};
        ASSERT_TRUE(KMImageCaches::prepareCaches(pass, cached.view.get())); // renders its bitmap
        ASSERT_TRUE(KMImageCaches::prepareCaches(pass, cached.view.get())); // finds it
        c.apply(shape.get());
        cached.view->drawGraphicWithAdornments(shape.get());
        KMImageCaches::endPass();
        ImageView direct(1.0);
        KMGraphicCacheManager::drawGraphicDirectly(shape.get(), direct.view.get());
        EXPECT_LE(largestChannelDifference(direct.image, cached.image), 3) << c.change;
    }
}

// The view copies the graphics' bitmaps to the screen in runs; what is drawn without a bitmap in
// between (a line is never cached) still lands in its place, over what is behind it and under
// what is in front.
namespace {

// With every shadow off, the largest channel difference between area drawn directly at zoom and
// drawn through the caches once their bitmaps are rendered.
int differenceFromDirectDrawing(ViewFixture& f, double zoom, const QRectF& area)
{
    for (const Ref<Graphic>& graphic : f.canvas->graphics())
        if (graphic->style() && graphic->style()->shadowStyle())
            graphic->style()->shadowStyle()->setDraws(false);
    f.view->setZoom(zoom);
    KMImageCaches::uninstall();
    f.picture(area); // the first paint at a new zoom settles the canvas's edges
    const QImage direct = f.picture(area);
    CachesInstalled caches;
    f.picture(area); // renders the bitmaps
    return largestChannelDifference(direct, f.picture(area));
}

} // namespace

TEST(KMImageCaches, BitmapsAndGraphicsDrawnWithoutOneKeepTheirOrderFromBackToFront)
{
    ViewFixture f(QSize(700, 500));
    f.add(rectangle(QRectF(20, 20, 200, 150)));
    f.add(line(QPointF(0, 95.5), QPointF(400, 95.5)));
    f.add(rectangle(QRectF(250, 60, 120, 80)));
    for (const double zoom : {1.0, 0.2})
        EXPECT_LE(differenceFromDirectDrawing(f, zoom, QRectF(0, 0, 400, 200)), 8) << zoom;
}

// Zoomed out below half, plain lines are gathered with the graphics' bitmaps and stroked
// together: each looks as it does drawn on its own, over what is behind it and under what is in
// front; lines that are not plain (dashed, with an end, a double stroke) are drawn on their own as
// before, in their places in the order.
TEST(KMImageCaches, ZoomedOutLinesLookAsTheyDoDrawnOnTheirOwn)
{
    ViewFixture f(QSize(700, 500), QSizeF(900, 700));
    f.add(rectangle(QRectF(20, 20, 300, 500))); // behind the lines
    struct Case {
        const char* name;
        std::function<void(LineStyleElement&)> style;
        QList<QPointF> points;
    };
    const Case cases[] = {
        {"plain diagonal", [](LineStyleElement&) {}, {{10.3, 10.7}, {400.2, 90.9}}},
        {"plain horizontal", [](LineStyleElement&) {}, {{0, 95.5}, {500, 95.5}}},
        {"plain with corners", [](LineStyleElement&) {}, {{30, 120}, {200, 120}, {200, 220}, {420, 260}}},
        {"thick and red",
         [](LineStyleElement& s) {
             s.setLineWidth(6);
             s.setColor(Color::colorWithCalibratedRed(0.8, 0.1, 0.1));
         },
         {{40, 300}, {500, 330}}},
        {"dashed", [](LineStyleElement& s) { s.setLinePattern(1); }, {{40, 360}, {500, 380}}},
        {"with a head",
         [](LineStyleElement& s) { s.setHeadArrow(LineEnd::lineEndWithName(QStringLiteral("FilledBall"))); },
         {{40, 420}, {500, 420}}},
        {"double",
         [](LineStyleElement& s) {
             s.setLineWidth(8);
             s.setGapWidth(0.5f);
         },
         {{40, 480}, {500, 500}}},
    };
    for (const Case& c : cases) {
        Ref<LineGraphic> l = Graphic::create<LineGraphic>();
        for (const QPointF& point : c.points)
            l->addPoint(point);
        c.style(*l->lineElement());
        f.add(l);
    }
    f.add(rectangle(QRectF(250, 50, 80, 600))); // in front of them
    // Stroked with the other segments in one call, a thick line's end pixel may round a shade
    // apart.
    for (const double zoom : {0.45, 0.3, 0.2, 0.1})
        EXPECT_LE(differenceFromDirectDrawing(f, zoom, QRectF(0, 0, 900, 700)), 16) << zoom;
}

TEST(KMImageCaches, GraphicBitmapsGoStaleByHalfPixelMovesNotByWholeOrSmallOnes)
{
    CachesInstalled caches;
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    ViewFixture f;
    Ref<ShapedGraphic> shape = rectangle(QRectF(10, 10, 40, 30));
    f.add(shape);
    ImageView view(1.0);
    manager.drawGraphic(shape.get(), view.view.get());
    const KMCacheRef first = manager.cacheForGraphic(shape.get(), view.view.get());
    ASSERT_TRUE(first);
    const struct {
        qreal dx;
        bool stale;
    } moves[] = {{1.0, false}, {0.2, false}, {0.5, true}};
    for (const auto& move : moves) {
        manager.drawGraphic(shape.get(), view.view.get()); // current again at the present place
        shape->reallySetBounds(shape->bounds().translated(move.dx, 0));
        EXPECT_EQ(manager.graphicNeedsToBeRecached(shape.get(), view.view.get()), move.stale) << move.dx;
    }
    // Re-rendered in place: the one user keeps its cache object.
    manager.drawGraphic(shape.get(), view.view.get());
    EXPECT_EQ(manager.cacheForGraphic(shape.get(), view.view.get()), first);
    // Below a quarter scale any move is fine.
    ImageView tiny(0.2);
    manager.drawGraphic(shape.get(), tiny.view.get());
    shape->reallySetBounds(shape->bounds().translated(0.5 / 0.2, 0));
    EXPECT_FALSE(manager.graphicNeedsToBeRecached(shape.get(), tiny.view.get()));
}

TEST(KMImageCaches, AShadowOnlyChangeRendersTheShadowAgainButNotTheGraphic)
{
    CachesInstalled caches;
    KMGraphicCacheManager& graphics = KMGraphicCacheManager::sharedGraphicCacheManager();
    KMShadowCacheManager& shadows = KMShadowCacheManager::sharedShadowCacheManager();
    ViewFixture f;
    Ref<ShapedGraphic> shape = rectangle(QRectF(10, 10, 40, 30));
    f.add(shape);
    ASSERT_TRUE(shape->style()->shadowStyle() && shape->style()->shadowStyle()->draws());
    ImageView view(1.0);
    graphics.drawGraphic(shape.get(), view.view.get());
    shadows.drawShadowForGraphic(shape.get(), view.view.get());
    EXPECT_FALSE(graphics.graphicNeedsToBeRecached(shape.get(), view.view.get()));
    EXPECT_FALSE(shadows.graphicNeedsToBeRecached(shape.get(), view.view.get()));
    shape->didChange(GraphicChangedShadow);
    EXPECT_FALSE(graphics.graphicNeedsToBeRecached(shape.get(), view.view.get()));
    EXPECT_TRUE(shadows.graphicNeedsToBeRecached(shape.get(), view.view.get()));
    // A path change makes both stale.
    shadows.drawShadowForGraphic(shape.get(), view.view.get());
    shape->reallySetBounds(QRectF(10, 10, 60, 30));
    EXPECT_TRUE(graphics.graphicNeedsToBeRecached(shape.get(), view.view.get()));
    EXPECT_TRUE(shadows.graphicNeedsToBeRecached(shape.get(), view.view.get()));
    // Below a quarter scale no shadow is drawn at all.
    ImageView tiny(0.2);
    EXPECT_FALSE(shadows.shouldCacheGraphic(shape.get(), tiny.view.get()));
}

TEST(KMImageCaches, IdenticalBitmapsMergeIntoTheOlderCacheAndSplitWhenOneChanges)
{
    CachesInstalled caches;
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    ViewFixture f;
    Ref<ShapedGraphic> older = rectangle(QRectF(10, 10, 40, 30));
    Ref<ShapedGraphic> younger = rectangle(QRectF(110, 10, 40, 30)); // same look, whole points away
    f.add(older);
    f.add(younger);
    ImageView view(1.0);
    manager.drawGraphic(older.get(), view.view.get());
    const KMCacheRef olderCache = manager.cacheForGraphic(older.get(), view.view.get());
    manager.drawGraphic(younger.get(), view.view.get());
    EXPECT_EQ(manager.cacheCount(), 1);
    EXPECT_EQ(manager.referenceCount(), 2);
    EXPECT_EQ(manager.cacheForGraphic(younger.get(), view.view.get()), olderCache);
    // The changed one gets a cache of its own; the other keeps the shared one.
    younger->reallySetBounds(QRectF(110, 10, 50, 30));
    manager.drawGraphic(younger.get(), view.view.get());
    EXPECT_EQ(manager.cacheForGraphic(older.get(), view.view.get()), olderCache);
    EXPECT_NE(manager.cacheForGraphic(younger.get(), view.view.get()), olderCache);
    EXPECT_EQ(manager.cacheCount(), 2);
}

TEST(KMImageCaches, ACacheIsFoundAtItsScaleWhileAnyReferenceThereLivesThroughMergesAndExpiry)
{
    CachesInstalled caches;
    double now = 1000;
    KMCacheClock::setClock([&now] { return now; });
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    ViewFixture f;
    Ref<ShapedGraphic> a = rectangle(QRectF(10, 10, 40, 30));
    Ref<ShapedGraphic> b = rectangle(QRectF(110, 10, 40, 30)); // merges with a's bitmap
    f.add(a);
    f.add(b);
    ImageView one(1.0);
    ImageView two(2.0);
    manager.drawGraphic(a.get(), one.view.get());
    manager.drawGraphic(b.get(), one.view.get());
    manager.drawGraphic(a.get(), two.view.get());
    ASSERT_EQ(manager.cacheForGraphic(b.get(), one.view.get()), manager.cacheForGraphic(a.get(), one.view.get()));
    EXPECT_FALSE(manager.graphicNeedsToBeRecached(a.get(), one.view.get()));
    EXPECT_FALSE(manager.graphicNeedsToBeRecached(b.get(), one.view.get()));
    EXPECT_FALSE(manager.graphicNeedsToBeRecached(a.get(), two.view.get()));
    // Every reference but b's at scale 1 expires: b's is found still, a's at scale 2 no more,
    // and drawn again it is found again.
    now += KMAbstractCacheManager::kUnusedLifetimeSeconds + 1;
    manager.drawGraphic(b.get(), one.view.get());
    manager.removeOldCachesAndMerge();
    ASSERT_EQ(manager.referenceCount(), 1);
    EXPECT_FALSE(manager.graphicNeedsToBeRecached(b.get(), one.view.get()));
    EXPECT_TRUE(manager.graphicNeedsToBeRecached(a.get(), one.view.get()));
    EXPECT_TRUE(manager.graphicNeedsToBeRecached(a.get(), two.view.get()));
    manager.drawGraphic(a.get(), two.view.get());
    EXPECT_FALSE(manager.graphicNeedsToBeRecached(a.get(), two.view.get()));
    // A change that splits b from the shared bitmap keeps it found at its scale.
    b->reallySetBounds(QRectF(110, 10, 50, 30));
    manager.drawGraphic(b.get(), one.view.get());
    EXPECT_FALSE(manager.graphicNeedsToBeRecached(b.get(), one.view.get()));
    manager.flushModel(f.canvas.get());
    EXPECT_TRUE(manager.graphicNeedsToBeRecached(b.get(), one.view.get()));
    manager.drawGraphic(b.get(), one.view.get());
    EXPECT_FALSE(manager.graphicNeedsToBeRecached(b.get(), one.view.get()));
}

TEST(KMImageCaches, ADrawingPassStampsItsReferencesWithOneReadingOfTheClock)
{
    CachesInstalled caches;
    CountingClock clock(1000, 1);
    ViewFixture f;
    Ref<ShapedGraphic> a = rectangle(QRectF(10, 10, 40, 30));
    f.add(a);
    ImageView one(1.0);
    double passTime = 0;
    clock.reads = 0;
    {
        const KMCacheClock::PassTime pass;
        passTime = KMCacheClock::now();
        {
            const KMCacheClock::PassTime nested;
            EXPECT_EQ(KMCacheClock::now(), passTime);
        }
        EXPECT_EQ(KMGraphicCacheReference(a.get(), one.view.get()).timeStamp(), passTime);
        // Other threads go on reading the clock.
        double elsewhere = 0;
        std::thread([&] { elsewhere = KMCacheClock::now(); }).join();
        EXPECT_GT(elsewhere, passTime);
        EXPECT_EQ(KMCacheClock::now(), passTime);
    }
    EXPECT_EQ(clock.reads, 2);
    EXPECT_GT(KMCacheClock::now(), passTime + 1);
    // A canvas view's frame reads it once, however many graphics it draws.
    ViewFixture g(QSize(400, 300));
    for (int i = 0; i < 20; ++i)
        g.add(rectangle(QRectF(10 + 15 * i, 10 + 9 * i, 12, 8)));
    (void)g.picture(QRectF(0, 0, 400, 300));
    clock.reads = 0;
    (void)g.picture(QRectF(0, 0, 400, 300));
    EXPECT_EQ(clock.reads, 1);
}

TEST(KMImageCaches, UnusedReferencesExpireAThousandATickAndAGoneCanvasTakesItsCachesAlong)
{
    CachesInstalled caches;
    double now = 1000;
    KMCacheClock::setClock([&now] { return now; });
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    ImageView view(1.0);
    {
        ViewFixture f;
        QList<Ref<ShapedGraphic>> shapes;
        for (int i = 0; i < 1005; ++i) // each its own size, so nothing merges
            shapes.append(rectangle(QRectF(10, 10, 20 + i * 0.25, 10)));
        for (const auto& shape : shapes) {
            f.add(shape);
            manager.drawGraphic(shape.get(), view.view.get());
        }
        ASSERT_EQ(manager.referenceCount(), 1005);
        now += KMAbstractCacheManager::kUnusedLifetimeSeconds - 1;
        manager.removeOldCachesAndMerge();
        EXPECT_EQ(manager.referenceCount(), 1005) << "not yet 300 s unused";
        manager.drawGraphic(shapes.first().get(), view.view.get()); // used again: stays
        now += 2;
        manager.removeOldCachesAndMerge();
        EXPECT_EQ(manager.referenceCount(), 5);
        manager.removeOldCachesAndMerge();
        EXPECT_EQ(manager.referenceCount(), 1);
        manager.drawGraphic(shapes.last().get(), view.view.get());
        EXPECT_EQ(manager.referenceCount(), 2);
        // A canvas going away takes its graphics' caches along; a null canvas changes nothing.
        NotificationCenter::defaultCenter().post(ModelWillDeallocateNotification, nullptr,
                                                 {{ModelNotificationKey, QVariant::fromValue(static_cast<void*>(nullptr))}});
        EXPECT_EQ(manager.referenceCount(), 2);
        NotificationCenter::defaultCenter().post(ModelWillDeallocateNotification, nullptr,
                                                 {{ModelNotificationKey, QVariant::fromValue(static_cast<void*>(f.canvas.get()))}});
        EXPECT_EQ(manager.referenceCount(), 0);
        EXPECT_EQ(manager.cacheCount(), 0);
    }
}

// A canvas that goes away as a document closes takes its graphics' bitmaps, and so the graphics
// themselves, along at once: its weak references are cut before it tells the caches, so it is
// known by its layers, which it still holds. Another canvas's bitmaps stay.
TEST(KMImageCaches, ACanvasReleasedTakesItsBitmapsAndItsGraphicsAlong)
{
    CachesInstalled caches;
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    ImageView view(1.0);
    ViewFixture other;
    Ref<ShapedGraphic> staying = rectangle(QRectF(10, 10, 30, 20));
    other.add(staying);
    manager.drawGraphic(staying.get(), view.view.get());
    const int before = manager.referenceCount();
    KFWeakRef<Graphic> gone;
    {
        ViewFixture f;
        Ref<ShapedGraphic> shape = rectangle(QRectF(10, 10, 40, 30));
        f.add(shape);
        const Ref<ShapedGraphic> one = rectangle(QRectF(60, 10, 20, 20));
        const Ref<ShapedGraphic> two = rectangle(QRectF(90, 10, 25, 20));
        const Ref<Group> group = Group::groupGraphics({one.get(), two.get()});
        f.add(group);
        manager.drawGraphic(shape.get(), view.view.get());
        manager.drawGraphic(group.get(), view.view.get());
        ASSERT_EQ(manager.referenceCount(), before + 2);
        gone = shape.get();
    }
    EXPECT_EQ(manager.referenceCount(), before);
    EXPECT_FALSE(gone.get()) << "kept alive by its bitmap";
}

TEST(KMImageCaches, WhatIsNeverCached)
{
    CachesInstalled caches;
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    ViewFixture f;
    Ref<ShapedGraphic> wide = rectangle(QRectF(0, 0, 3000, 10));
    Ref<LineGraphic> connector = line(QPointF(0, 0), QPointF(50, 50));
    f.add(wide);
    f.add(connector);
    ImageView view(1.0);
    EXPECT_FALSE(manager.shouldCacheGraphic(wide.get(), view.view.get()));
    EXPECT_FALSE(manager.shouldCacheGraphic(connector.get(), view.view.get()));
    // Highlights are kept for plain shapes and lines too, but not past their pixel limit.
    KMHighlightCacheManager& highlights = KMHighlightCacheManager::sharedHighlightCacheManager();
    Ref<ShapedGraphic> plain = rectangle(QRectF(0, 0, 40, 30));
    Ref<ShapedGraphic> large = rectangle(QRectF(0, 0, 400, 300));
    f.add(plain);
    f.add(large);
    EXPECT_TRUE(highlights.shouldCacheGraphic(plain.get(), view.view.get()));
    EXPECT_TRUE(highlights.shouldCacheGraphic(connector.get(), view.view.get()));
    EXPECT_FALSE(highlights.shouldCacheGraphic(large.get(), view.view.get()));
}

// The bitmaps of every kind together stay within the byte budget: past it the least recently used
// go first, while those of what was just drawn stay and are found again without rendering.
TEST(KMImageCaches, BitmapsPastTheByteBudgetGoLeastRecentlyUsedFirst)
{
    CachesInstalled caches;
    double now = 1000;
    KMCacheClock::setClock([&now] { return now; });
    KMGraphicCacheManager& manager = KMGraphicCacheManager::sharedGraphicCacheManager();
    ViewFixture f;
    QList<Ref<ShapedGraphic>> shapes;
    for (int k = 0; k < 6; ++k) {
        shapes.append(rectangle(QRectF(10 + 60 * k, 10, 40, 30 + k))); // no two alike: no merging
        f.add(shapes.last());
    }
    // Drawn at three scales, a minute apart: the largest bitmaps last.
    std::vector<std::unique_ptr<ImageView>> views;
    for (const double scale : {1.0, 2.0, 3.0}) {
        views.push_back(std::make_unique<ImageView>(scale));
        for (const Ref<ShapedGraphic>& shape : shapes)
            manager.drawGraphic(shape.get(), views.back()->view.get());
        now += 60;
    }
    const qint64 all = KMCacheBudget::bitmapBytes();
    ASSERT_GT(all, 0);
    qint64 latest = 0;
    for (const KMAbstractCacheManager::CacheUse& use : manager.cacheUses())
        if (use.lastUse == now - 60)
            latest += use.bytes;
    // The running total counts every live bitmap, also any held outside the tables.
    const qint64 offTables = KMCacheBudget::countedBitmapBytes() - all;
    ASSERT_GE(offTables, 0);
    KMCacheBudget::setBudget(all); // within it: nothing goes
    EXPECT_EQ(KMCacheBudget::enforce(), 0);
    // Under it, by so much that eviction down to its low water leaves just the latest scale's
    // bytes: the two older scales go whole, the latest stays as it is.
    const qint64 budget = qint64(std::ceil(double(latest) / KMCacheBudget::kLowWater)) + 1;
    ASSERT_LT(budget, all);
    KMCacheBudget::setBudget(budget);
    now += 1;
    EXPECT_EQ(KMCacheBudget::enforce(), all - latest);
    EXPECT_EQ(KMCacheBudget::bitmapBytes(), latest);
    EXPECT_EQ(KMCacheBudget::countedBitmapBytes(), latest + offTables);
    for (const Ref<ShapedGraphic>& shape : shapes) {
        EXPECT_TRUE(manager.graphicNeedsToBeRecached(shape.get(), views.front()->view.get()));
        EXPECT_FALSE(manager.graphicNeedsToBeRecached(shape.get(), views.back()->view.get()));
    }
    // What shows now stays, however small the budget.
    KMCacheBudget::setBudget(1);
    now += KMCacheBudget::kRecentUseSeconds / 2;
    for (const Ref<ShapedGraphic>& shape : shapes)
        manager.drawGraphic(shape.get(), views.back()->view.get());
    KMCacheBudget::enforce();
    for (const Ref<ShapedGraphic>& shape : shapes)
        EXPECT_FALSE(manager.graphicNeedsToBeRecached(shape.get(), views.back()->view.get()));
    // The budget is kept where bitmaps are added, without waiting for anything: drawing at a new
    // scale once the others are no longer recent leaves only the new scale's bitmaps.
    now += KMCacheBudget::kRecentUseSeconds * 2;
    views.push_back(std::make_unique<ImageView>(1.5));
    for (const Ref<ShapedGraphic>& shape : shapes)
        manager.drawGraphic(shape.get(), views.back()->view.get());
    for (const Ref<ShapedGraphic>& shape : shapes) {
        EXPECT_FALSE(manager.graphicNeedsToBeRecached(shape.get(), views.back()->view.get()));
        EXPECT_TRUE(manager.graphicNeedsToBeRecached(shape.get(), views[2]->view.get()));
    }
    KMCacheBudget::setBudget(0);
}

// A quick walk over a document a screen at a time at several zooms (a screen a tenth of a
// second), with a byte budget of a few screens: after each frame (and what it left to render
// after it) the bitmaps of every kind together, counted in their bytes as they are rendered and
// dropped, stay within the budget (only the latest screen's are kept whatever it says, not all
// those of the last seconds), and the running count is what the bitmaps held take.
TEST(KMImageCaches, AZoomWalkKeepsTheBitmapsWithinTheByteBudget)
{
    ViewFixture f(QSize(300, 200), QSizeF(1600, 1200));
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 16; ++column) // no two alike: no merging
            f.add(rectangle(QRectF(column * 100 + 10.3, row * 100 + 20.6, 50 + column, 40 + row)));
    CachesInstalled caches;
    CountingClock clock(1000);
    constexpr qint64 kBudget = qint64(3) << 20; // bytes
    KMCacheBudget::setBudget(kBudget);
    qint64 most = 0;
    for (const double zoom : {0.5, 1.0, 2.0, 3.0, 1.5}) {
        f.view->setZoom(zoom);
        QScrollBar* across = f.scroll->horizontalScrollBar();
        QScrollBar* down = f.scroll->verticalScrollBar();
        for (int y = 0;; y = std::min(y + down->pageStep(), down->maximum())) {
            down->setValue(y);
            for (int x = 0;; x = std::min(x + across->pageStep(), across->maximum())) {
                across->setValue(x);
                clock.now += KMCacheBudget::kRecentUseSeconds / 20;
                f.picture(f.view->visibleRect());
                while (f.view->isRenderingLaterBitmaps())
                    QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                const qint64 counted = KMCacheBudget::countedBitmapBytes();
                EXPECT_LE(counted, kBudget) << "zoom " << zoom << " at " << x << ", " << y;
                EXPECT_EQ(counted, KMCacheBudget::bitmapBytes()) << "zoom " << zoom << " at " << x << ", " << y;
                most = std::max(most, counted);
                if (x == across->maximum())
                    break;
            }
            if (y == down->maximum())
                break;
        }
    }
    EXPECT_GT(most, kBudget / 2) << "the walk never came near the budget";
    KMCacheBudget::setBudget(0);
}
