// The stencil browser's panes keep usable sizes under divider drags and double clicks delivered
// by the event loop, window resizing and zooming, and the graphics pane's animated toggle.
#include "ResourceBrowserFixture.h"

#include "stencils/KMMultipleResourceView.h"

#include "AppKit/Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {

constexpr int kThickness = KMThinSplitView::kDividerThickness;

class StencilBrowserPanesTest : public ResourceBrowserTest {
protected:
    KMResourceController& openTall()
    {
        saveStencil(QStringLiteral("Shapes.mvstencil"));
        KMResourceController& b = open();
        // Tall enough for every case: a 183-point tile area, a 200-point graphics pane and more.
        b.window()->resize(320, 760);
        QApplication::processEvents();
        return b;
    }
    QList<int> sizes() const { return browser->splitView()->sizes(); }
    int length() const { return browser->splitView()->length(); }
    // Source list and graphics pane as given, the tiles the rest.
    void layOut(int sourceList, int graphics)
    {
        browser->splitView()->setSubviewSizes({sourceList, length() - 2 * kThickness - sourceList - graphics, graphics});
        QApplication::processEvents();
    }
    void waitForToggle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !browser->isAnimatingSplitterResize(); }));
    }
};

} // namespace

TEST_F(StencilBrowserPanesTest, TheSourceListStopsAt25InItsPopUpFormAndNeverStaysCollapsed)
{
    KMResourceController& b = openTall();
    layOut(160, 90);
    ASSERT_EQ(b.stencilSelectionMode(), 1);

    dragDivider(0, 3);
    EXPECT_EQ(sizes()[0], 25);
    EXPECT_EQ(b.stencilSelectionMode(), 0);
    EXPECT_EQ(b.splitView()->widget(0), b.popupView());

    dragDivider(0, 150);
    EXPECT_EQ(sizes()[0], 150);
    EXPECT_EQ(b.stencilSelectionMode(), 1);

    // A double click collapses it; it springs back to the pop-up form's height.
    doubleClickDivider(0);
    EXPECT_EQ(sizes()[0], 25);
    EXPECT_EQ(b.stencilSelectionMode(), 0);
    EXPECT_EQ(sizes()[0] + sizes()[1] + sizes()[2] + 2 * kThickness, length());

    // Dragged far down, it stops where the tiles keep 183 points.
    dragDivider(0, length());
    EXPECT_EQ(sizes()[1], 183);
    EXPECT_EQ(sizes()[2], 90);
}

TEST_F(StencilBrowserPanesTest, DividerOneSnapsTheGraphicsPaneTo90OrHidesItAndKeepsTheTilesAt183)
{
    KMResourceController& b = openTall();
    struct Case {
        const char* what;
        int graphicsLeft; // what the drag would leave the graphics pane
        int graphicsAfter;
    };
    const Case cases[] = {
        {"leaving 120 stands", 120, 120},
        {"leaving 60 snaps to 90", 60, 90},
        {"leaving 45 snaps to 90", 45, 90},
        {"leaving 30 hides it", 30, 0},
    };
    for (const Case& c : cases) {
        layOut(100, 150);
        dragDivider(1, length() - kThickness - c.graphicsLeft);
        EXPECT_EQ(sizes()[2], c.graphicsAfter) << c.what;
        EXPECT_EQ(sizes()[0], 100) << c.what;
    }
    EXPECT_EQ(b.graphicsViewToggleImageName(), QStringLiteral("DataReveal"));

    // Dragged up into the tiles' minimum: pushed back to 183 while the graphics pane keeps 90.
    layOut(100, 150);
    dragDivider(1, 100 + kThickness + 120);
    EXPECT_EQ(sizes()[1], 183);
    EXPECT_EQ(b.graphicsViewToggleImageName(), QStringLiteral("DataRevealDown"));
    // Dragged into the tiles' minimum again, the graphics pane keeps what it had.
    layOut(length() - 2 * kThickness - 183 - 100, 100);
    dragDivider(1, sizes()[0] + kThickness + 150);
    EXPECT_EQ(sizes()[1], 183);
    EXPECT_EQ(sizes()[2], 100);
    // A hidden graphics pane opened into the tiles' minimum has no room for its own: it stays
    // hidden.
    layOut(length() - 2 * kThickness - 250, 0);
    dragDivider(1, sizes()[0] + kThickness + 150);
    EXPECT_EQ(sizes()[2], 0);
    EXPECT_EQ(sizes()[1], 250);
}

TEST_F(StencilBrowserPanesTest, ShrinkingTheWindowStopsAtA183PointTileAreaAndGrowingGoesToTheTiles)
{
    KMResourceController& b = openTall();
    layOut(120, 100);
    Window* window = b.window();
    const int tiles = sizes()[1];

    window->resize(window->width(), window->height() + 40);
    QApplication::processEvents();
    EXPECT_EQ(sizes(), (QList<int>{120, tiles + 40, 100}));

    // The size the browser accepts, and the window's own limit.
    const QSize proposed(window->width(), 100);
    EXPECT_EQ(b.windowWillResizeToSize(proposed).height(), window->height() - (b.tileScrollView()->height() - 183));
    EXPECT_EQ(b.windowWillResizeToSize(QSize(window->width(), window->height() - 10)).height(), window->height() - 10);
    window->resize(window->width(), 100);
    QApplication::processEvents();
    EXPECT_EQ(b.tileScrollView()->height(), 183);
    EXPECT_EQ(sizes()[0], 120);
    EXPECT_EQ(sizes()[2], 100);
}

TEST_F(StencilBrowserPanesTest, TheToggleHidesAndShowsTheGraphicsPaneAndIsEnabledOnlyWhereShowingLeavesTheTiles183)
{
    KMResourceController& b = openTall();
    layOut(100, 200);
    QToolButton* toggle = b.graphicsViewToggleButton();
    ASSERT_TRUE(toggle->isEnabled());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(b.isAnimatingSplitterResize());
    waitForToggle();
    EXPECT_EQ(sizes()[2], 0);
    EXPECT_EQ(sizes()[0], 100) << "the source list takes no part";
    EXPECT_EQ(b.lastGraphicViewHeight(), 200);
    EXPECT_EQ(b.graphicsViewToggleImageName(), QStringLiteral("DataReveal"));

    // 378 + 5 - 200 = 183.
    layOut(length() - 2 * kThickness - 378, 0);
    EXPECT_TRUE(toggle->isEnabled());
    layOut(length() - 2 * kThickness - 377, 0);
    EXPECT_FALSE(toggle->isEnabled());

    layOut(length() - 2 * kThickness - 400, 0);
    QTest::mouseClick(toggle, Qt::LeftButton);
    waitForToggle();
    EXPECT_EQ(sizes()[2], 200);
    EXPECT_EQ(sizes()[1], 400 - 200);
    EXPECT_EQ(b.lastGraphicViewHeight(), -200);
    EXPECT_EQ(b.graphicsViewToggleImageName(), QStringLiteral("DataRevealDown"));
    EXPECT_TRUE(toggle->isEnabled());
}

TEST_F(StencilBrowserPanesTest, ZoomingMakesTheWindowJustWideEnoughForItsTilesWithinTheScreen)
{
    KMResourceController& b = openTall();
    b.showResourceReference(Ref<KFObject>(manager->flatAllStencilList().first().get()));
    Window* window = b.window();
    window->setGeometry(QRect(30, 40, 700, 600));
    QApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect standard = b.windowWillUseStandardFrame(screen);
    EXPECT_TRUE(screen.contains(standard));
    EXPECT_EQ(standard.topLeft(), QPoint(30, 40));
    EXPECT_LT(standard.width(), 700) << "one tile needs less than the window had";

    b.zoom();
    QApplication::processEvents();
    EXPECT_EQ(window->geometry(), standard);
    const QSizeF ideal = b.multipleResourceView()->idealSizeForSubviews();
    EXPECT_GE(b.tileScrollView()->viewport()->width(), int(ideal.width()));
    // A second zoom goes back to the user's frame.
    b.zoom();
    QApplication::processEvents();
    EXPECT_EQ(window->geometry(), QRect(30, 40, 700, 600));

    // A default frame smaller than the tiles need bounds the zoomed frame.
    const QRect small(0, 0, 150, 150);
    EXPECT_TRUE(small.contains(b.windowWillUseStandardFrame(small)) || window->minimumHeight() > 150);
}
