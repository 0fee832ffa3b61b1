// Click actions in the document window: badges drawn and redrawn where the document shows them,
// a click on a badge following its jump to another canvas, and each kind of jump.
#include "TrackingWindowSupport.h"

#include "CanvasViewTestSupport.h"

#include "window/ZoomScrollView.h"

#include "graphics/DocumentJump.h"
#include "graphics/Link.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace ClickActionsTest {

using CanvasTracking::TrackingWindow;

// A window on a document of three canvases, with a shape on the first that jumps.
struct JumpWindow : TrackingWindow {
    JumpWindow()
    {
        // Adds only the canvases still lacking, so the count comes out at three or more whatever a
        // new document starts with. The tests index canvases 0, 1 and 2 without checking.
        while (document->models().size() < 3)
            document->addModel();
        // Badges take part in drawing and hit testing only while the document shows links; with
        // this off graphicWithLinkUnderPoint finds nothing.
        document->setLinksVisible(true);
        shape = addRectangle(QRectF(100, 100, 80, 60));
        settle();
    }
    KMModel* canvasAt(int i) const { return document->models().at(i).get(); }
    void setJump(const Ref<DocumentJump>& jump) { shape->setLink(Link::createWithDocumentJump(jump)); }
    // Runs the event loop until the deferred action has run.
    void waitForCanvas(KMModel* expected)
    {
        // Returns silently when 5000 ms have passed, so a caller has to check the current canvas
        // itself afterwards.
        for (QDeadlineTimer limit(5000); controller->currentModel() != expected && !limit.hasExpired();)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    ShapedGraphic* shape = nullptr;
};

// White (red 255) fails on red and black (blue 0) fails on blue, so neither an empty page nor a
// dark stroke counts as the badge.
bool isBadgeBlue(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 150;
}

} // namespace ClickActionsTest

using namespace ClickActionsTest;

TEST(GraphicViewClickActionsTest, AClickOnTheBadgeFollowsTheJumpAndZoomsToItsRectangle)
{
    JumpWindow f;
    KMModel* third = f.canvasAt(2);
    f.setJump(DocumentJump::createWithZoomRect(QRectF(50, 40, 200, 100), third));
    const QRectF badge = f.shape->linkDrawingBoundsInView(f.view);
    // Read before the jump, because the jump changes the zoom and with it the size of the visible
    // rectangle.
    const QSizeF visible = f.view->visibleRect().size();

    // Dragged off the badge before release: nothing.
    f.gesture(badge.center(), {badge.center() + QPointF(60, 60)});
    EXPECT_FALSE(f.shape->isLinkPressed());
    // A followed click is carried out later from the event loop, so events must run before an
    // unchanged canvas proves anything.
    QApplication::processEvents();
    EXPECT_EQ(f.controller->currentModel(), f.canvasAt(0));
    EXPECT_TRUE(f.selection()->selectedGraphics().isEmpty());

    f.click(badge.center());
    f.waitForCanvas(third);
    ASSERT_EQ(f.controller->currentModel(), third);
    // The tighter side decides, so that the whole rectangle fits: a visible area of 600 by 400
    // would give min(600 / 200, 400 / 100) = 3.
    const double expected = std::min(visible.width() / 200, visible.height() / 100);
    EXPECT_DOUBLE_EQ(f.controller->graphicView()->zoomLevel(), expected);
    EXPECT_TRUE(f.controller->graphicView()->visibleRect().contains(QRectF(50, 40, 200, 100).center()));
}

TEST(GraphicViewClickActionsTest, EveryKindOfJump)
{
    JumpWindow f;
    KMModel* second = f.canvasAt(1);
    KMModel* third = f.canvasAt(2);
    ShapedGraphic* inner = nullptr;
    {
        Ref<ShapedGraphic> a = CanvasViewTest::rectangle(QRectF(900, 700, 40, 40));
        Ref<ShapedGraphic> b = CanvasViewTest::rectangle(QRectF(960, 700, 40, 40));
        second->addGraphicToFirstVisibleUnlockedLayer(a);
        second->addGraphicToFirstVisibleUnlockedLayer(b);
        // The raw pointer is used after both Refs leave this block, so it relies on the canvas
        // keeping the shape alive.
        inner = a.get();
    }
    const Ref<Group> group = Group::groupGraphics({second->graphics().at(0).get(), second->graphics().at(1).get()});
    // Nine pages leave room around (1000, 1200), so the view can centre that point without being
    // stopped by the canvas's edge.
    third->setHorizontalPagesVerticalPages(3, 3);

    f.controller->performJump(DocumentJump::createWithSelectedGraphic(inner).get());
    ASSERT_EQ(f.controller->currentModel(), second);
    // The jump names a shape inside the group, yet the selection is the group that encloses it.
    EXPECT_EQ(f.controller->graphicView()->selectedGraphics(), QList<Graphic*>{group.get()});
    EXPECT_TRUE(f.controller->graphicView()->visibleRect().intersects(group->frame()));

    // These jumps are called directly rather than through a click, so the current canvas can be
    // checked at once without running events.
    f.controller->performJump(DocumentJump::nextModelJump());
    EXPECT_EQ(f.controller->currentModel(), third);
    f.controller->performJump(DocumentJump::nextModelJump()); // none after the last
    EXPECT_EQ(f.controller->currentModel(), third);
    f.controller->performJump(DocumentJump::previousModelJump());
    EXPECT_EQ(f.controller->currentModel(), second);

    f.controller->performJump(DocumentJump::createWithViewPoint(QPointF(1000, 1200), third).get());
    ASSERT_EQ(f.controller->currentModel(), third);
    const QRectF shown = f.controller->graphicView()->visibleRect();
    EXPECT_NEAR(shown.center().x(), 1000, 2);
    EXPECT_NEAR(shown.center().y(), 1200, 2);

    f.controller->performJump(DocumentJump::createWithModel(f.canvasAt(0)).get());
    EXPECT_EQ(f.controller->currentModel(), f.canvasAt(0));

    // From a zoom of 2, a rectangle jump still fills the window with the rectangle.
    auto* scroll = dynamic_cast<ZoomScrollView*>(f.controller->graphicView()->enclosingScrollView());
    scroll->setZoom(2.0);
    // The visible rectangle is in canvas points, so its size is multiplied by the zoom to get
    // window pixels: 300 points at zoom 2 are 600 pixels, and a 400 point wide rectangle then
    // needs zoom 1.5.
    const QSizeF pixels = f.controller->graphicView()->visibleRect().size() * 2.0;
    f.controller->performJump(DocumentJump::createWithZoomRect(QRectF(0, 0, 400, 100), second).get());
    EXPECT_DOUBLE_EQ(f.controller->graphicView()->zoomLevel(), std::min(pixels.width() / 400, pixels.height() / 100));

    // A jump whose canvas left the document changes nothing.
    const Ref<DocumentJump> stale = DocumentJump::createWithModel(third);
    // The canvas being deleted is not the current one, so second stays current unless the stale
    // jump moves it. The pointer third is not used from here on.
    f.document->deleteModel(third);
    f.controller->performJump(stale.get());
    EXPECT_EQ(f.controller->currentModel(), second);
}

TEST(GraphicViewClickActionsTest, BadgesAreDrawnAndRedrawnOnlyWhereTheDocumentShowsThem)
{
    JumpWindow f;
    f.setJump(DocumentJump::nextModelJump());
    const QRectF badge = f.shape->linkDrawingBoundsInView(f.view);
    const QRectF withBadge = f.view->invalidationRectForGraphic(f.shape);
    EXPECT_TRUE(withBadge.contains(badge));
    EXPECT_EQ(f.view->graphicWithLinkUnderPoint(badge.center()), f.shape);
    const QImage shown = f.view->grab().toImage();
    // Converted once while the badge shows, so both images are sampled at the same widget pixel, 6
    // below the badge's centre.
    const QPoint centre = f.view->convertToWidget(badge.center()).toPoint();
    EXPECT_TRUE(isBadgeBlue(shown.pixel(centre + QPoint(0, 6))));

    f.document->setLinksVisible(false);
    EXPECT_TRUE(withBadge.contains(f.view->invalidationRectForGraphic(f.shape)));
    // Together with the containment above, this means the redraw area has really shrunk once the
    // badge is hidden.
    EXPECT_NE(f.view->invalidationRectForGraphic(f.shape), withBadge);
    EXPECT_EQ(f.view->graphicWithLinkUnderPoint(badge.center()), nullptr);
    const QImage hidden = f.view->grab().toImage();
    EXPECT_FALSE(isBadgeBlue(hidden.pixel(centre + QPoint(0, 6))));
}
