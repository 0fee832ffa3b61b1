// Hit testing of the canvas view at several zooms: lines win within the padding, locked graphics
// and layers are skipped unless asked for, small graphics are hit within the padding.
#include "CanvasViewTestSupport.h"

#include "graphics/Group.h"
#include "graphics/Link.h"

#include "Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace CanvasViewTest;

TEST(MorvaneViewHitTest, PaddingShrinksOnlyWhenZoomedIn)
{
    ViewFixture f;
    const struct {
        double zoom;
        qreal padding;
    } cases[] = {{0.5, 5}, {1, 5}, {2, 2.5}, {8, 0.625}};
    for (const auto& c : cases) {
        f.view->setZoom(c.zoom);
        EXPECT_DOUBLE_EQ(f.view->hitPadding(), c.padding) << c.zoom;
    }
}

// One canvas: a shape from (100,100) to (200,160), a line 3 points to the right of its right
// edge running down through it, a locked shape, and a 2 by 2 point shape far away.
struct HitCanvas : ViewFixture {
    HitCanvas()
    {
        shape = add(rectangle(QRectF(100, 100, 100, 60)));
        edgeLine = add(line(QPointF(150, 80), QPointF(150, 180)));
        locked = add(rectangle(QRectF(300, 100, 60, 60)));
        locked->setIsLocked(true);
        tiny = add(rectangle(QRectF(400, 400, 2, 2)));
    }
    ShapedGraphic* shape;
    LineGraphic* edgeLine;
    ShapedGraphic* locked;
    ShapedGraphic* tiny;
};

TEST(MorvaneViewHitTest, HitTableAtThreeZooms)
{
    HitCanvas f;
    for (double zoom : {0.5, 1.0, 2.0}) {
        f.view->setZoom(zoom);
        const qreal h = f.view->hitPadding();
        const struct {
            const char* what;
            QPointF point;
            unsigned options;
            Graphic* expected;
        } cases[] = {
            // Inside the shape but 2 points beside the line: the line wins.
            {"line beside, shape under", QPointF(152, 130), MorvaneView::HitLockedGraphics, f.edgeLine},
            {"shape alone", QPointF(120, 130), MorvaneView::HitLockedGraphics, f.shape},
            {"within padding of shape only", QPointF(200 + h * 0.8, 110), MorvaneView::HitLockedGraphics, f.shape},
            {"lines only skips the shape", QPointF(120, 130), MorvaneView::HitLinesOnly, nullptr},
            {"locked graphic accepted", QPointF(330, 130), MorvaneView::HitLockedGraphics, f.locked},
            {"locked graphic refused", QPointF(330, 130), 0, nullptr},
            {"small graphic within padding", QPointF(400 + 2 + h * 0.8, 401), MorvaneView::HitLockedGraphics, f.tiny},
            {"nothing", QPointF(20, 20), MorvaneView::HitLockedGraphics, nullptr},
        };
        for (const auto& c : cases)
            EXPECT_EQ(f.view->graphicUnderPoint(c.point, c.options), c.expected) << c.what << " at zoom " << zoom;
    }
}

TEST(MorvaneViewHitTest, LockedLayersAndHiddenLayersAreSkipped)
{
    HitCanvas f;
    KMLayer* layer = f.shape->layer();
    layer->setIsLocked(true);
    EXPECT_EQ(f.view->graphicUnderPoint(QPointF(120, 130)), nullptr);
    EXPECT_EQ(f.view->graphicUnderPoint(QPointF(120, 130), MorvaneView::HitLockedLayers | MorvaneView::HitLockedGraphics),
              f.shape);
    EXPECT_EQ(f.view->hitGraphic(QPointF(120, 130)), nullptr);
    layer->setIsLocked(false);
    layer->setIsVisible(false);
    EXPECT_EQ(f.view->graphicUnderPoint(QPointF(120, 130), MorvaneView::HitLockedLayers), nullptr);
}

TEST(MorvaneViewHitTest, ListHitPrefersLinesAndExactHits)
{
    HitCanvas f;
    const QList<Ref<Graphic>> list = f.view->graphics();
    EXPECT_EQ(f.view->hitGraphic(QPointF(152, 130)), f.edgeLine);
    EXPECT_EQ(f.view->hitGraphic(QPointF(120, 130)), f.shape);
    // 3 points outside the shape's right edge, no exact hit: the padded candidate.
    EXPECT_EQ(f.view->hitGraphic(QPointF(203, 110)), f.shape);
    EXPECT_EQ(f.view->hitGraphic(QPointF(20, 20)), nullptr);
}

TEST(MorvaneViewHitTest, RectangleQueriesAndLockedFilter)
{
    HitCanvas f;
    const QSet<Graphic*> enclosed = f.view->graphicsEnclosedByRect(QRectF(90, 70, 130, 120));
    EXPECT_TRUE(enclosed.contains(f.shape));
    EXPECT_FALSE(enclosed.contains(f.locked));
    const QSet<Graphic*> meeting = f.view->graphicsIntersectingRect(QRectF(190, 150, 150, 10));
    EXPECT_TRUE(meeting.contains(f.shape));
    EXPECT_TRUE(meeting.contains(f.locked));
    EXPECT_EQ(MorvaneView::filterLockedGraphics({f.shape, f.locked, f.tiny}), (QList<Graphic*>{f.shape, f.tiny}));
    const QList<Graphic*> visible = f.view->visibleGraphics(QRectF(0, 0, 250, 250), false);
    EXPECT_TRUE(visible.contains(f.shape) && visible.contains(f.edgeLine));
    EXPECT_FALSE(visible.contains(f.tiny));
}

TEST(MorvaneViewHitTest, SwitchingToNoCanvasStopsObservingAndDropsTheSelection)
{
    HitCanvas f;
    f.selection()->selectGraphic(f.shape);
    f.view->setGraphModel(nullptr);
    EXPECT_EQ(f.view->selection(), nullptr);
    EXPECT_FALSE(NotificationCenter::defaultCenter().hasObserver(static_cast<MorvaneView*>(f.view)));
}

// An action badge answers a point only while the document shows links, and only then is it drawn;
// a group without an action of its own passes the search on to its members.
TEST(MorvaneViewHitTest, ActionBadgesAreFoundAndDrawnOnlyWhileLinksShow)
{
    ViewFixture f;
    ShapedGraphic* linked = f.add(rectangle(QRectF(100, 100, 60, 60)));
    ShapedGraphic* plain = f.add(rectangle(QRectF(300, 100, 60, 60)));
    linked->setLink(Link::linkWithPropertyList({{QStringLiteral("url"), QStringLiteral("https://example.org")}}));
    const QRectF badge = linked->linkDrawingBoundsInView(f.view);

    f.document->setLinksVisible(false);
    EXPECT_EQ(f.view->graphicWithLinkUnderPoint(badge.center()), nullptr);
    const QImage hidden = f.picture(badge);
    f.document->setLinksVisible(true);
    EXPECT_EQ(f.view->graphicWithLinkUnderPoint(badge.center()), linked);
    EXPECT_NE(f.picture(badge), hidden);
    EXPECT_EQ(f.view->graphicWithLinkUnderPoint(plain->bounds().center()), nullptr);

    const Ref<Group> group = Group::groupGraphics({linked, plain});
    ASSERT_TRUE(group);
    EXPECT_EQ(f.view->graphicWithLinkUnderPoint(badge.center()), linked);
}
