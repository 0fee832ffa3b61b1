// The drawing-view base: cache layers at the view's device resolution, redisplay areas aligned
// to device pixels, and the two drawing passes (shadows, then graphics, back to front).
#include "CanvasViewTestSupport.h"

#include "document/KMModelNotifications.h"
#include "graphics/Group.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Draws nothing itself; records what is drawn through it and what it marks for redisplay.
class RecordingView : public KMAbstractDrawingView {
public:
    // At the default scale of 1 a point is one pixel, so the sizes and areas the tests expect can
    // be read directly in points.
    explicit RecordingView(double scale = 1.0) : m_scale(scale) {}
    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return m_scale; }
    void setPainter(QPainter* painter) { m_painter = painter; }
    QList<QRectF> marked;

protected:
    // Replaces the real redisplay request, so `marked` holds the areas exactly as the base class
    // passes them on, after its widening and alignment.
    void setNeedsDisplayInRect(const QRectF& rect) override { marked.append(rect); }

private:
    double m_scale;
    // Borrowed from the test, which clears it or lets it go out of scope; this class never deletes
    // it.
    QPainter* m_painter = nullptr;
};

} // namespace

TEST(KMAbstractDrawingViewTest, CacheLayerSizesFollowTheDeviceTransform)
{
    const struct {
        QSizeF size;
        QTransform transform;
        QSize pixels;
        // Points per pixel: the first row gives 10/20 and 5/10. After the quarter turn the width
        // is still divided by the pixel width, 10/4 = 2.5 and 4/10 = 0.4. An empty size keeps a
        // layer of one pixel but has scale 0, and the 0.2 point row expects 1, not the plain
        // quotient 0.2.
        QSizeF scale;
    } cases[] = {
        {QSizeF(10, 5), QTransform::fromScale(2, 2), QSize(20, 10), QSizeF(0.5, 0.5)},
        {QSizeF(0, 0), QTransform::fromScale(2, 2), QSize(1, 1), QSizeF(0, 0)},
        {QSizeF(0.2, 0.2), QTransform(), QSize(1, 1), QSizeF(1, 1)},
        {QSizeF(10, 4), QTransform(0, 1, 1, 0, 0, 0), QSize(4, 10), QSizeF(2.5, 0.4)}, // rotated a quarter turn
    };
    for (const auto& c : cases) {
        QSizeF scale;
        EXPECT_EQ(KMAbstractDrawingView::cacheLayerPixelSize(c.size, c.transform, &scale), c.pixels) << c.size.width();
        EXPECT_NEAR(scale.width(), c.scale.width(), 1e-6);
        EXPECT_NEAR(scale.height(), c.scale.height(), 1e-6);
    }
}

TEST(KMAbstractDrawingViewTest, LayersTakeThePrototypeResolutionWhileFocusedForCaching)
{
    RecordingView view(1.0);
    QImage target(50, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.scale(3, 3);
    view.setPainter(&painter);
    // The focus must be locked while the painter is still set, because its threefold scale is what
    // the layers made afterwards take over: 10 points become 30 pixels.
    view.lockFocusForCaching(true);
    view.setPainter(nullptr); // a worker thread has no painter: the prototype answers
    QSizeF scale;
    EXPECT_EQ(view.newCacheLayer(QSizeF(10, 10), &scale).size(), QSize(30, 30));
    view.unlockFocusForCaching(true);
    // Not focused: the view's own resolution.
    EXPECT_EQ(view.newCacheLayer(QSizeF(10, 10), &scale).size(), QSize(10, 10));
    QImage layer;
    // Starts from a null image. Only the size of the rectangle counts for the layer; its origin at
    // (100, 100) adds no pixels.
    view.renewCacheLayer(layer, QRectF(100, 100, 4, 6), &scale);
    EXPECT_EQ(layer.size(), QSize(4, 6));
}

TEST(KMAbstractDrawingViewTest, RedisplayAreasAlignToDevicePixels)
{
    RecordingView view(1.0);
    // The area runs from 0.3 to 1.3 on both axes. Its near edge goes down to 0 and its far edge up
    // to 2, so the pixels it only partly covers are redrawn whole.
    view.invalidateRect(QRectF(0.3, 0.3, 1, 1));
    ASSERT_EQ(view.marked.size(), 1);
    EXPECT_EQ(view.marked.first(), QRectF(0, 0, 2, 2));

    Ref<ShapedGraphic> shape = CanvasViewTest::rectangle(QRectF(10.5, 10.5, 20, 20));
    const QRectF drawn = shape->drawingBounds();
    view.marked.clear();
    view.invalidateGraphic(shape.get());
    ASSERT_EQ(view.marked.size(), 1);
    const QRectF area = view.marked.first();
    // The marked area must reach at least 7 points beyond the drawing bounds on every side; more
    // is accepted, since alignment can only widen it.
    EXPECT_TRUE(area.contains(drawn.adjusted(-7, -7, 7, 7)));
    EXPECT_EQ(area.x(), std::floor(area.x()));
    // A null graphic is accepted and marks nothing, so the count stays at the one area from
    // before.
    view.invalidateGraphic(nullptr);
    EXPECT_EQ(view.marked.size(), 1);
}

TEST(KMAbstractDrawingViewTest, GroupsWithImmediatelyBeneathShadowsDrawMemberByMember)
{
    Ref<ShapedGraphic> a = CanvasViewTest::rectangle(QRectF(0, 0, 10, 10));
    Ref<ShapedGraphic> b = CanvasViewTest::rectangle(QRectF(20, 0, 10, 10));
    Ref<Group> group = Graphic::create<Group>();
    group->setGraphics({a, b});
    EXPECT_FALSE(KMAbstractDrawingView::groupHasInBetweenShadows(group.get()));
    ShadowStyleElement* shadow = b->style() ? b->style()->shadowStyle() : nullptr;
    // The check above has already run by now; only the part that needs a shadow element is
    // skipped.
    if (!shadow)
        GTEST_SKIP() << "shapes carry no shadow element by default";
    // One such member is enough: `a` keeps its default setting and the group still answers true.
    shadow->setDrawImmediatelyBeneath(true);
    EXPECT_TRUE(KMAbstractDrawingView::groupHasInBetweenShadows(group.get()));
    Ref<Group> outer = Graphic::create<Group>();
    // The outer group has no such shadow among its direct members, so a true answer shows that the
    // search goes down into nested groups.
    outer->setGraphics({group});
    EXPECT_TRUE(KMAbstractDrawingView::groupHasInBetweenShadows(outer.get()));
    EXPECT_FALSE(KMAbstractDrawingView::groupHasInBetweenShadows(a.get()));
}

// A change batch names its graphics at its end in the order they changed: the view redisplays
// where each of them now draws, as well as the area they stood in before.
TEST(KMAbstractDrawingViewTest, ABatchIsRedisplayedWhereItsGraphicsStoodAndWhereTheyNowDraw)
{
    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    const Ref<KMModel> canvas = document->models().first();
    const Ref<ShapedGraphic> a = CanvasViewTest::rectangle(QRectF(10, 10, 20, 20));
    const Ref<ShapedGraphic> b = CanvasViewTest::rectangle(QRectF(200, 10, 20, 20));
    canvas->addGraphicToFirstVisibleUnlockedLayer(a);
    canvas->addGraphicToFirstVisibleUnlockedLayer(b);
    RecordingView view;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Observing begins after both shapes are added, so nothing marked by adding them can satisfy
    // the checks below.
    center.addObserver(&view, GraphicsInvalidationNotification, canvas.get(),
                       [&view](const Notification& n) { view.invalidateGraphicsNotification(n); });
    // Taken before the move, as the bounds change with the shapes. It spans both of them and the
    // gap between.
    const QRectF before = a->drawingBounds().united(b->drawingBounds());
    // From here until the flush the changes are gathered, so both shapes arrive in one batch.
    canvas->accumulateGraphicChanges();
    for (Graphic* g : {static_cast<Graphic*>(a.get()), static_cast<Graphic*>(b.get())}) {
        g->willChange();
        // Moving down by 300 takes the shapes from 10–30 to 310–330, well clear of their old
        // place, so the old area cannot pass for the new one.
        g->setBounds(g->bounds().translated(0, 300));
        g->didChange(GraphicChangedAll);
    }
    canvas->flushGraphicChanges();
    // The handler holds a reference to the local view, while the center outlives this test, so it
    // has to be removed before the view goes.
    center.removeObserver(&view);
    const auto marked = [&view](const QRectF& area) {
        // One marked rectangle must contain the whole area; several that cover it only together do
        // not count.
        return std::any_of(view.marked.cbegin(), view.marked.cend(), [&](const QRectF& m) { return m.contains(area); });
    };
    EXPECT_TRUE(marked(before));
    EXPECT_TRUE(marked(a->drawingBounds()));
    EXPECT_TRUE(marked(b->drawingBounds()));
}
