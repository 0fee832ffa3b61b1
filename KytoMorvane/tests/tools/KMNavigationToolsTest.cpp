/*
 * Drives the zoom, hand and browse tools against a canvas view in a scroll view and checks the
 * zoom, scroll position or target they leave behind. A press makes a tool track the pointer by
 * pulling further events from the view, so the drags and the release are queued in the scripted
 * source before mouseDown is called. Canvas points are turned into widget positions when an event
 * is built, so zoom and scroll have to be settled first. The browse test queues nothing and passes
 * its moves straight to the tool.
 */
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "CanvasViewTestSupport.h"

#include "tools/KMBrowseTool.h"
#include "tools/KMHandTool.h"
#include "tools/KMZoomTool.h"

#include "graphics/Link.h"

#include "AppKit/ScriptedEventSource.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

using namespace CanvasViewTest;

namespace {
// A canvas view in its scroll view taking its tracking events from a script.
struct ScriptedView : ViewFixture {
    ScriptedView() : ViewFixture(QSize(400, 300), QSizeF(1200, 1200)) { view->setEventSource(&events); }
    // Members of a derived class are destroyed before its base, so the view must let go of the
    // event source here or it would outlive the source it points to.
    ~ScriptedView() { view->setEventSource(nullptr); }

    // Events at canvas points, as the view's widget sees them.
    Event at(EventType type, QPointF canvasPoint, ModifierFlags flags = {}) const
    {
        return Event::mouse(type, view->convertToWidget(canvasPoint), flags);
    }
    void setZoomAndSettle(double zoom)
    {
        scroll->setZoom(zoom);
        // Lets work posted by the zoom change run, so that the geometry read and the events built
        // next match the new zoom.
        QCoreApplication::processEvents();
    }
    // Presses at from, drags through the points and releases at the last (all canvas points).
    void drag(KMTool& tool, QPointF from, const QList<QPointF>& through, ModifierFlags flags = {})
    {
        const Event down = at(EventType::LeftMouseDown, from, flags);
        // The last point is left to the release and gets no drag event of its own. With {110, 110}
        // and {101, 101} there is one drag and a release at 101; with an empty list there is no
        // drag and the release falls on the press, which is a click.
        for (qsizetype i = 0; i + 1 < through.size(); ++i)
            events.addEvent(at(EventType::LeftMouseDragged, through[i], flags));
        events.addEvent(at(EventType::LeftMouseUp, through.isEmpty() ? from : through.last(), flags));
        // Returns only after the queued events are used. All of them were converted at the old
        // zoom, as a real pointer would have reported them.
        tool.mouseDown(down, view);
    }
    double distanceInWidget(QPointF canvasPoint, QPointF widgetPoint) const
    {
        const QPointF miss = view->convertToWidget(canvasPoint) - widgetPoint;
        return std::abs(miss.x()) + std::abs(miss.y());
    }

    ScriptedEventSource events;
};
} // namespace

TEST(KMNavigationToolsTest, ZoomClicksDoubleHalveOrKeepAndKeepTheClickedPointUnderThePointer)
{
    ScriptedView fixture;
    KMZoomTool zoom;
    const QPointF clicked(150, 120);
    // Taken before the click, because the same canvas point converts to another widget position
    // once the zoom changes.
    const QPointF pointer = fixture.view->convertToWidget(clicked);
    fixture.drag(zoom, clicked, {});
    EXPECT_DOUBLE_EQ(fixture.view->zoomLevel(), 2.0);
    EXPECT_LE(fixture.distanceInWidget(clicked, pointer), 1.5);

    struct Case {
        double from;
        ModifierFlags flags;
        double expected;
    };
    // Option halves 0.1 to 0.05, Shift keeps the zoom, and 8.0 and 0.05 are the limits where a
    // click changes nothing. The 0.05 case has to stay last: the cursor check after the loop
    // relies on the view still being at that limit.
    for (const Case& c : {Case{0.1, ModifierFlag::Option, 0.05}, Case{8.0, {}, 8.0}, Case{1.5, ModifierFlag::Shift, 1.5},
                          Case{0.05, ModifierFlag::Option, 0.05}}) {
        fixture.setZoomAndSettle(c.from);
        fixture.drag(zoom, {60, 60}, {}, c.flags);
        EXPECT_DOUBLE_EQ(fixture.view->zoomLevel(), c.expected) << c.from;
    }
    // At the limit the tool offers no further zoom.
    EXPECT_EQ(zoom.cursorForGraphicView(fixture.view).qCursor().pixmap().toImage(),
              KMZoomTool::zoomNoneCursor().qCursor().pixmap().toImage());
}

TEST(KMNavigationToolsTest, ZoomRectanglesFillTheWindowAndShortDragsAreClicks)
{
    ScriptedView fixture;
    KMZoomTool zoom;
    // Read before the drag, which changes the visible area.
    const QRectF visible = fixture.view->visibleRect();
    // Half the visible width, and relatively wider than it is tall.
    fixture.drag(zoom, {40, 40}, {{40 + visible.width() / 4, 45}, {40 + visible.width() / 2, 50}});
    EXPECT_DOUBLE_EQ(fixture.view->zoomLevel(), 2.0);
    EXPECT_TRUE(fixture.view->rubberbandRect().isNull());

    fixture.setZoomAndSettle(1.0);
    // The rectangle ends only 1 by 1, yet this is no click because the pointer went out to (110,
    // 110) on the way. Filling the window would need a zoom in the hundreds, so the result stops
    // at 8.
    fixture.drag(zoom, {100, 100}, {{110, 110}, {101, 101}});
    EXPECT_DOUBLE_EQ(fixture.view->zoomLevel(), 8.0);

    // 4 window units in all: a click, which doubles.
    fixture.setZoomAndSettle(1.0);
    fixture.drag(zoom, {100, 100}, {{102, 102}});
    EXPECT_DOUBLE_EQ(fixture.view->zoomLevel(), 2.0);

    // Back at the start point: nothing to zoom to.
    fixture.setZoomAndSettle(1.0);
    fixture.drag(zoom, {100, 100}, {{140, 130}, {100, 100}});
    EXPECT_DOUBLE_EQ(fixture.view->zoomLevel(), 1.0);
}

TEST(KMNavigationToolsTest, ZoomForRubberbandRoundsToHundredthsWithinTheLimits)
{
    const QRectF visible(0, 0, 400, 300);
    struct Case {
        QRectF rubber;
        double zoom;
        double expected;
    };
    // The smaller of the two ratios wins so that the whole rectangle fits: 50 by 200 gives 400/50
    // = 8 and 300/200 = 1.5, hence 1.5. A width of 300 gives 1.333, rounded to 1.33, and 40000
    // gives 0.01, raised to 0.05. A zero width must end at the upper limit.
    for (const Case& c : {Case{{0, 0, 200, 50}, 1.0, 2.0}, Case{{0, 0, 50, 200}, 1.0, 1.5}, Case{{0, 0, 300, 10}, 1.0, 1.33},
                          Case{{0, 0, 1, 1}, 1.0, 8.0}, Case{{0, 0, 40000, 10}, 1.0, 0.05}, Case{{0, 0, 0, 10}, 1.0, 8.0}})
        EXPECT_DOUBLE_EQ(KMZoomTool::zoomForRubberband(c.rubber, visible, c.zoom), c.expected) << c.rubber.width();
}

TEST(KMNavigationToolsTest, HandDragsMoveTheVisibleAreaAgainstTheHandInCanvasPoints)
{
    ScriptedView fixture;
    fixture.setZoomAndSettle(2.0);
    // Scrolls away from the canvas edge so the visible area has room to move left by the full 50
    // points.
    fixture.view->scrollRectToVisible(QRectF(300, 300, 10, 10));
    QCoreApplication::processEvents();
    const QRectF before = fixture.view->visibleRect();
    KMHandTool hand;
    const QPointF start(150, 100); // widget pixels
    fixture.events.addEvent(Event::mouse(EventType::LeftMouseDragged, start + QPointF(40, 0)));
    // Another button's release does not end the drag.
    Event otherUp = Event::mouse(EventType::RightMouseUp, start + QPointF(60, 0));
    // Were this release taken for the end of the drag, the later move to 100 pixels would be lost
    // and the area would shift by 30 points at most.
    otherUp.buttonNumber = 1;
    fixture.events.addEvent(otherUp);
    fixture.events.addEvent(Event::mouse(EventType::LeftMouseDragged, start + QPointF(100, 0)));
    fixture.events.addEvent(Event::mouse(EventType::LeftMouseUp, start + QPointF(100, 0)));
    hand.mouseDown(Event::mouse(EventType::LeftMouseDown, start), fixture.view);
    const QRectF after = fixture.view->visibleRect();
    // 100 widget pixels at zoom 2 are 50 canvas points. The hand moves right, so the visible area
    // moves left.
    EXPECT_NEAR(after.x(), before.x() - 50, 0.5);
    EXPECT_NEAR(after.y(), before.y(), 0.5);
}

TEST(KMNavigationToolsTest, BrowseTargetsTheInnermostGraphicWithAnAction)
{
    ScriptedView fixture;
    Ref<ShapedGraphic> inner = rectangle({100, 100, 60, 60});
    Ref<ShapedGraphic> sibling = rectangle({200, 100, 60, 60});
    Ref<Group> group = Graphic::create<Group>();
    group->setGraphics({inner, sibling});
    fixture.add(group);
    fixture.add(rectangle({100, 200, 60, 60}));
    KMBrowseTool browse;
    const auto moveTo = [&](QPointF canvas) { browse.mouseMoved(fixture.at(EventType::MouseMoved, canvas), fixture.view); };

    moveTo({130, 130});
    EXPECT_EQ(fixture.view->targetGraphic(), nullptr); // neither it nor its group has an action
    group->setLink(Link::createWithURLString(QStringLiteral("https://example.org/")));
    // The same point again: the target is checked after a fresh move, now that the group has a
    // link. The pointer is over the inner rectangle, which has none, so the search goes up to the
    // group.
    moveTo({130, 130});
    EXPECT_EQ(fixture.view->targetGraphic(), group.get());
    EXPECT_EQ(fixture.view->targetHighlightMode(), KMBrowseTool::kBrowseHighlightMode);
    // Over the separate rectangle, which has no link, so the earlier target must be cleared.
    moveTo({130, 230});
    EXPECT_EQ(fixture.view->targetGraphic(), nullptr);
}
