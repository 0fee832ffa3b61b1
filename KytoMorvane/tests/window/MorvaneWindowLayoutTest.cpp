// The document window's body: the main split view's layout and divider limits, the status bar's
// items making room, the tiled view, showing and hiding the sidebars, the window title and the
// frame the zoom button gives.
#include "CanvasViewTestSupport.h"
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMCanvasTableCell.h"
#include "window/KMMainSplitView.h"
#include "window/KMOutlineView.h"
#include "window/KMTiledView.h"
#include "window/KMZoomControl.h"
#include "window/MorvaneWindowController.h"
#include "window/ZoomScrollView.h"
#include "tools/KMModeController.h"
#include "tools/StickyMatrix.h"

#include "KytoAppKit/KAToolbarItem.h"
#include "AppKit/ToolbarItem.h"

#include "document/KMModel.h"

#include "AppKit/RulerView.h"
#include "AppKit/Window.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes a controller and hands it to the document. The raw pointer is taken before the move, since
// made is null afterwards. The document owns the result, so callers keep the document alive and
// must not delete the controller.
MorvaneWindowController* newWindow(KMMorvaneDocument* document)
{
    auto made = std::make_unique<MorvaneWindowController>();
    MorvaneWindowController* controller = made.get();
    document->addWindowController(std::move(made));
    return controller;
}

// A shown window with both sidebars, wide enough for both and the canvas.
struct LayoutFixture {
    explicit LayoutFixture(int canvases = 1)
    {
        document = makeRef<KMMorvaneDocument>();
        // Adds canvases only up to the count asked for, so a document that already has enough is
        // left as it is.
        while (document->models().size() < canvases)
            document->addModel();
        controller = newWindow(document.get());
        controller->window()->resize(1000, 600);
        controller->showWindow();
        // The tests read widths as soon as the fixture is built, so a running animation is ended
        // and the pending layout events are delivered first.
        split()->finishAnimation();
        QApplication::processEvents();
    }
    KMMainSplitView* split() const { return controller->mainSplitView(); }
    QWidget* sidebar() const { return controller->sidebarContentView(); }
    QWidget* outline() const { return controller->outlineSidebarContentView(); }
    QWidget* content() const { return controller->mainContentView(); }
    KMModel* canvas(int i) const { return document->models().at(i).get(); }
    // Shows or hides a sidebar and lets its animation run to its end.
    void showSidebar(bool show) const
    {
        controller->setIsShowingSidebar(show);
        split()->finishAnimation();
    }
    void showOutline(bool show) const
    {
        controller->setIsShowingOutlineSidebar(show);
        split()->finishAnimation();
    }
    // The divider right of subview index, dragged with the mouse from its middle to x.
    void dragDivider(int index, int x) const
    {
        // Both ends of the drag are given in the split view's coordinates and mapped into the
        // widget that lies over the divider, which is the one that gets the events.
        const QPoint from = split()->dividerRect(index).center().toPoint();
        QWidget* grip = split()->childAt(from);
        // A failed ASSERT leaves only this helper; the calling test runs on and then fails on the
        // width it expects.
        ASSERT_NE(grip, nullptr);
        QTest::mousePress(grip, Qt::LeftButton, {}, grip->mapFrom(split(), from));
        // The move is built by hand so that it reports the left button as held. The first button
        // argument stays NoButton, because no button changed during the move.
        QMouseEvent move(QEvent::MouseMove, grip->mapFrom(split(), QPoint(x, from.y())), grip->mapToGlobal(grip->mapFrom(split(), QPoint(x, from.y()))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &move);
        // The position is mapped again because the grip may have moved with the divider; a point
        // mapped before the move could then stand for another x in the split view.
        QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFrom(split(), QPoint(x, from.y())));
    }

    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr; // owned by the document
};

} // namespace

// Resizes the split view alone and checks the three frames for each width. The widths and dividers
// must add up: at 900 the canvas gets what two sidebars and two dividers leave, and where nothing
// is left a width is 0, not negative.
TEST(MorvaneWindowLayoutTest, SubviewsShareTheWidthAndNoneGoesNegative)
{
    LayoutFixture f;
    const int d = f.split()->dividerThickness();
    // Read before any resize, because the expected frames in the table are built from these
    // starting widths.
    const int sidebar = f.sidebar()->width();
    const int outline = f.outline()->width();
    // The rows go from wide to narrow and must stay in that order. A sidebar that was cut down
    // does not grow back, so a wide row after a narrow one would not find the starting widths
    // again.
    const struct {
        int width;
        int sidebar, outlineX, outline, contentX, content;
    } cases[] = {
        {900, sidebar, sidebar + d, outline, sidebar + d + outline + d, 900 - (sidebar + d + outline + d)},
        // Room for the canvas sidebar but not the outline: the outline takes what is left.
        {sidebar + 50, sidebar, sidebar + d, 50 - 2 * d, sidebar + 50, 0},
        // Narrower than the canvas sidebar: it takes all but one divider, the rest get nothing.
        {100, 100 - d, 100, 0, 100, 0},
    };
    for (const auto& c : cases) {
        f.split()->resize(c.width, 400);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(f.sidebar()->geometry(), QRect(0, 0, c.sidebar, 400));
        EXPECT_EQ(f.outline()->geometry(), QRect(c.outlineX, 0, c.outline, 400));
        EXPECT_EQ(f.content()->geometry(), QRect(c.contentX, 0, c.content, 400));
    }
    // Cut down, a sidebar keeps the width it was cut to; the canvas takes the room that comes.
    f.split()->resize(900, 400);
    EXPECT_EQ(f.sidebar()->width(), 100 - d);
    EXPECT_EQ(f.outline()->width(), 0);
    // The sum still holds: 100 - d for the sidebar, d, 0 for the outline, d, and 800 - d for the
    // canvas make 900.
    EXPECT_EQ(f.content()->geometry(), QRect(100 + d, 0, 800 - d, 400));
}

// Drags each divider past its limit and checks where it stops. The drags build on each other,
// since each one starts from the widths the last one left.
TEST(MorvaneWindowLayoutTest, DividersStopWhereTheSidebarsStayUsable)
{
    LayoutFixture f;
    KMCanvasController* canvases = f.controller->canvasController();
    KMOutlineView* outlineEditor = f.controller->outlineView();
    ASSERT_NE(outlineEditor, nullptr);
    // The first drag asks for an outline about 5 points wide. With a header over 20 points the
    // limit lies well above that, so it is the limit that decides the result.
    ASSERT_GT(outlineEditor->minimumHeaderWidth(), 20);

    // The divider right of the outline, dragged far left: the outline keeps its header.
    f.dragDivider(1, f.outline()->x() + 5);
    EXPECT_EQ(f.outline()->width(), int(outlineEditor->minimumHeaderWidth() - 2));

    // The canvas sidebar's divider dragged right into the outline: the outline keeps its header
    // less one point.
    const int outlineRight = f.outline()->x() + f.outline()->width();
    f.dragDivider(0, outlineRight - 3);
    // The right edge was noted before the drag. The difference takes in the divider as well as the
    // outline, so the outline itself is narrower than this by the divider's thickness.
    EXPECT_EQ(outlineRight - f.sidebar()->width(), int(outlineEditor->minimumHeaderWidth() - 1));

    // Without the outline, dragged far left: 54 points with small icons; with large ones, the
    // first row's icon, the margin and the disclosure triangle (and the scroller when shown).
    f.showOutline(false);
    canvases->setUseSmallIcons(true);
    f.dragDivider(0, 10);
    EXPECT_EQ(f.sidebar()->width(), 54);
    canvases->setUseSmallIcons(false);
    // The rows must be laid out for large icons before the triangle and the scroller are measured.
    QApplication::processEvents();
    KMCanvasOutlineView* rows = canvases->canvasOutlineView();
    const QModelIndex first = rows->model()->index(0, 0);
    const QRectF triangle = rows->frameOfOutlineCellAtRow(first);
    const qreal scroller = rows->verticalScrollBar()->isVisible() ? rows->verticalScrollBar()->width() : 0;
    // The same sum the limit is expected to use. With an icon 64 wide, no scroller and a triangle
    // at x 2 that is 12 wide, it would be 64 + 15 + 0 + 2 + 12 = 93.
    const qreal minimum = KMCanvasTableCell::iconSizeForItem(rows->itemForIndex(first), false).width() + 15 + scroller +
                          triangle.x() + triangle.width();
    // The sidebar was left at 54 by the drag with small icons. A larger minimum makes sure the
    // last check cannot pass on that old width.
    ASSERT_GT(minimum, 54);
    f.dragDivider(0, 10);
    EXPECT_EQ(f.sidebar()->width(), qRound(minimum));
}

// Tries the same press in three ways: the hit test, the direct drag call and real mouse events. A
// last drag higher up shows that the divider itself can move.
TEST(MorvaneWindowLayoutTest, APressInTheStatusBarBorderDragsNoDivider)
{
    LayoutFixture f;
    const QRectF divider = f.split()->dividerRect(0);
    // On the divider's own x but half a status bar above the bottom edge, so only the height of
    // the point can rule it out.
    const QPointF inBorder(divider.center().x(), f.split()->height() - MorvaneWindowController::kStatusBarHeight / 2);
    EXPECT_EQ(f.split()->dividerAt(inBorder), -1);
    EXPECT_FALSE(f.split()->dragDivider(inBorder, inBorder.x() + 80));
    // Pressed and dragged as the mouse does it, whatever is under the pointer there.
    const int before = f.sidebar()->width();
    QWidget* under = f.split()->childAt(inBorder.toPoint());
    // childAt gives null where no child lies under the point; the split view then takes the events
    // itself.
    QWidget* target = under ? under : f.split();
    const QPoint at = target->mapFrom(f.split(), inBorder.toPoint());
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, at + QPoint(80, 0), target->mapToGlobal(at + QPoint(80, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(80, 0));
    EXPECT_EQ(f.sidebar()->width(), before);
    // Above the border the same divider moves.
    f.dragDivider(0, divider.center().toPoint().x() + 40);
    // Exactly 40, because the start of the drag and its target round the divider's middle in the
    // same way, so a half point cancels out.
    EXPECT_EQ(f.sidebar()->width(), before + 40);
}

// Finds the widths where the selection button goes and returns by stepping 10 points at a time, so
// the test does not depend on the fonts or sizes of the other items.
TEST(MorvaneWindowLayoutTest, TheSelectionTextLeavesAStatusBarTooNarrowAndComesBackAtWidthFifty)
{
    LayoutFixture f;
    QPushButton* button = f.controller->selectionButton();
    ASSERT_NE(button, nullptr);
    QProgressBar* progress = f.controller->layoutProgressView();
    // isHidden tells whether the button itself was hidden, whatever the state of the widgets
    // around it.
    ASSERT_FALSE(button->isHidden());
    // Narrowed until the text's x + 66 passes the layout progress.
    f.showSidebar(false);
    f.showOutline(false);
    int width = f.controller->window()->width();
    // The lower bound ends the loop if the button never hides; the ASSERT after it then reports
    // that.
    while (!button->isHidden() && width > 100) {
        width -= 10;
        f.split()->resize(width, f.split()->height());
        if (!button->isHidden()) {
            // Shown as long as x + 66 does not pass the progress view: with the button at 200, a
            // progress view at 266 still leaves it in place and one at 265 hides it.
            EXPECT_LE(button->x() + 66, progress->x());
        }
    }
    ASSERT_TRUE(button->isHidden());
    EXPECT_GT(button->x() + 66, progress->x());
    // Widened again: back at width 50, then stretching with the bar.
    while (button->isHidden() && width < 1000) {
        width += 10;
        f.split()->resize(width, f.split()->height());
    }
    ASSERT_FALSE(button->isHidden());
    // The loop stops at the first step that shows the button, so this is the width it returns
    // with, before any stretching.
    EXPECT_EQ(button->width(), 50);
    // At width 50 the button ends 16 points short of x + 66, so more than 16 points stay free
    // before the progress view.
    EXPECT_LT(button->x() + 66, progress->x());
    // Pushed out at the left, the zoom control hides.
    f.split()->resize(20, f.split()->height());
    EXPECT_TRUE(f.controller->zoomControl()->isHidden());
}

// The viewport is 80 wide, yet the tiles get 100. They stack from the top, the second at y 40
// below the first, and together reach 110, less than the viewport's 300.
TEST(MorvaneWindowLayoutTest, ATiledViewInANarrowScrollViewIsLaidOutAHundredWide)
{
    QScrollArea scroll;
    scroll.setFrameShape(QFrame::NoFrame);
    // Without a scroll bar or a frame the viewport keeps the full 80 by 300.
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.resize(80, 300);
    // Gives the same height for every width, so the expected frames do not depend on the width the
    // tiled view asks about.
    struct Tile : QWidget {
        int height = 0;
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int) const override { return height; }
    };
    auto* tiled = new KMTiledView;
    auto* one = new Tile;
    one->height = 40;
    auto* two = new Tile;
    two->height = 70;
    one->setParent(tiled);
    two->setParent(tiled);
    // The scroll area takes ownership of the tiled view, which already owns its two tiles as their
    // parent, so nothing here is deleted by hand.
    scroll.setWidget(tiled);
    scroll.show();
    tiled->refreshSubviews();
    EXPECT_EQ(tiled->width(), 100);
    EXPECT_EQ(one->geometry(), QRect(0, 0, 100, 40));
    EXPECT_EQ(two->geometry(), QRect(0, 40, 100, 70));
    // Shorter than the content: the view fills the scroll view's height.
    EXPECT_EQ(tiled->height(), scroll.viewport()->height());
}

TEST(MorvaneWindowLayoutTest, SidebarsHideKeepingTheirWidthAndReopenWideEnough)
{
    LayoutFixture f(3);
    // Three canvases chosen in the sidebar: hiding it leaves the one shown.
    KMCanvasOutlineView* rows = f.controller->canvasController()->canvasOutlineView();
    QItemSelection chosen;
    // One range per canvas is gathered first and applied in a single select call, so the selection
    // changes once and ends with all three rows.
    for (int i = 0; i < 3; ++i)
        chosen.select(rows->indexForItem(f.canvas(i)), rows->indexForItem(f.canvas(i)));
    rows->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(rows->selectedCanvases().size(), 3);
    // Resizing the sidebar alone does not move its neighbours; adjustSubviews lays the split view
    // out around the new width, which is the one that must come back later.
    f.sidebar()->resize(160, f.sidebar()->height());
    f.split()->adjustSubviews();
    f.showSidebar(false);
    EXPECT_FALSE(f.controller->isShowingSidebar());
    EXPECT_EQ(rows->selectedCanvases(), (QList<KMModel*>{f.controller->currentModel()}));
    // The hidden sidebar takes no room and no divider, so the canvas starts after the outline and
    // one divider of 1 point.
    EXPECT_EQ(f.content()->x(), f.outline()->width() + 1);
    f.showSidebar(true);
    EXPECT_EQ(f.sidebar()->width(), 160);
    EXPECT_EQ(f.split()->subviews().first(), f.sidebar());

    // Shown narrower than 5 points: 138 for the canvas sidebar, 175 for the outline.
    f.showSidebar(false);
    f.showOutline(false);
    // Both widths, 3 and 0, are set while the views are hidden, so showing them has to replace a
    // width that is too small instead of restoring it.
    f.sidebar()->resize(3, 10);
    f.outline()->resize(0, 10);
    f.showSidebar(true);
    f.showOutline(true);
    EXPECT_EQ(f.sidebar()->width(), 138);
    EXPECT_EQ(f.outline()->width(), 175);
    EXPECT_EQ(f.split()->subviews(), (QList<QWidget*>{f.sidebar(), f.outline(), f.content()}));
}

TEST(MorvaneWindowLayoutTest, ShowingASidebarAnimatesItsWidthAndTellsTheWindow)
{
    LayoutFixture f;
    f.showOutline(false);
    // Read after hiding: the view keeps its full width while it is away, and the animation must
    // end on it.
    const int width = f.outline()->width();
    // Called on the controller and not through showOutline, which would end the animation before
    // it could be observed.
    f.controller->setIsShowingOutlineSidebar(true);
    EXPECT_TRUE(f.controller->isAnimatingSplitView());
    EXPECT_LT(f.outline()->width(), width);
    // Runs the event loop so that the animation can advance by its own timer, and gives up after 5
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.controller->isAnimatingSplitView(); }, 5000));
    EXPECT_EQ(f.outline()->width(), width);
    // Toggled back while it is still leaving, it stays.
    f.controller->toggleSidebar();
    // The state changes as soon as the toggle is called, before the sidebar has left, so a second
    // toggle turns it back.
    EXPECT_FALSE(f.controller->isShowingSidebar());
    f.controller->toggleSidebar();
    f.split()->finishAnimation();
    EXPECT_TRUE(f.controller->isShowingSidebar());
    EXPECT_EQ(f.split()->subviews().first(), f.sidebar());
}

// Each step starts from the tab and visibility the step before it left, so the rows cannot be
// reordered or dropped one by one. Tab 0 is the outline and tab 1 the list.
TEST(MorvaneWindowLayoutTest, TheOutlineActionsShowHideAndSwitchTabs)
{
    LayoutFixture f;
    QTabWidget* tabs = f.controller->listOutlineTabView();
    ASSERT_EQ(tabs->currentIndex(), MorvaneWindowController::kOutlineTab);
    // Option changes only the tab while the sidebar is shown, and no modifier changes only the
    // visibility. The outline action hides the sidebar only when its own tab is in front; on the
    // list it switches tabs and the sidebar stays.
    const struct {
        const char* what;
        std::function<void()> act;
        bool shown;
        int tab;
    } steps[] = {
        {"Option switches to the list, shown", [&] { f.controller->toggleOutlineSidebar(Qt::AltModifier); }, true, 1},
        {"without it, hides on the list", [&] { f.controller->toggleOutlineSidebar(Qt::NoModifier); }, false, 1},
        {"and shows again on the list", [&] { f.controller->toggleOutlineSidebar(Qt::NoModifier); }, true, 1},
        {"Option switches back to the outline", [&] { f.controller->toggleOutlineSidebar(Qt::AltModifier); }, true, 0},
        {"the outline action on the outline hides", [&] { f.controller->toggleOutline(); }, false, 0},
        {"the list action shows the list", [&] { f.controller->toggleList(); }, true, 1},
        {"the outline action switches to the outline", [&] { f.controller->toggleOutline(); }, true, 0},
    };
    for (const auto& step : steps) {
        step.act();
        f.split()->finishAnimation();
        EXPECT_EQ(f.controller->isShowingOutlineSidebar(), step.shown) << step.what;
        EXPECT_EQ(tabs->currentIndex(), step.tab) << step.what;
    }
}

// The toggle gives all five flags one common value instead of turning each one over. Both halves
// start from mixed flags, which turning over would leave mixed.
TEST(MorvaneWindowLayoutTest, ExtrasShowAllFiveUnlessOneOfFourShows)
{
    LayoutFixture f;
    KMMorvaneDocument* doc = f.document.get();
    const auto all = [doc] {
        return QList<bool>{doc->showGuides(), doc->notesVisible(), doc->magnetsVisible(), doc->linksVisible(), doc->originVisible()};
    };
    for (const auto& set : {&GraphDocument::setShowGuides, &GraphDocument::setNotesVisible, &GraphDocument::setMagnetsVisible,
                            &GraphDocument::setLinksVisible})
        (doc->*set)(false);
    doc->setOriginVisible(true); // the origin alone does not count
    f.controller->toggleExtras();
    EXPECT_EQ(all(), QList<bool>(5, true));
    // Guides and origin go off while notes, magnets and links stay on. Turning each flag over
    // would bring these two back; the expected result is that they stay off.
    doc->setShowGuides(false);
    doc->setOriginVisible(false);
    f.controller->toggleExtras(); // magnets still show: all five go
    EXPECT_EQ(all(), QList<bool>(5, false));
}

TEST(MorvaneWindowLayoutTest, TitlesNumberWindowsNameKindsCanvasesAndReadOnly)
{
    Ref<KMMorvaneDocument> document = makeRef<KMMorvaneDocument>();
    MorvaneWindowController* first = newWindow(document.get());
    const QString name = document->displayName();
    EXPECT_EQ(first->windowTitleForDocumentDisplayName(name), name) << "one canvas: no canvas title";
    MorvaneWindowController* second = newWindow(document.get());
    EXPECT_EQ(first->windowTitleForDocumentDisplayName(name), name + QStringLiteral(" (2)"));
    // With two windows the one added last carries 1 and the earlier one 2; with a single window
    // there was no number.
    EXPECT_EQ(second->windowTitleForDocumentDisplayName(name), name + QStringLiteral(" (1)"));
    second->showWindow();
    document->addModel();
    second->displayModel(document->models().last().get());
    // The canvas title comes after the window number, and only now that the document has a second
    // canvas.
    EXPECT_EQ(second->windowTitleForDocumentDisplayName(name),
              name + QStringLiteral(" (1): ") + document->models().last()->sheetTitle());
    document->setReadOnly(true);
    // Only the ending is checked, since the mark follows the number and the canvas title.
    EXPECT_TRUE(second->windowTitleForDocumentDisplayName(name).endsWith(QStringLiteral(" [READ ONLY]")));

    Ref<KMMorvaneDocument> stencil = makeRef<KMMorvaneDocument>();
    stencil->setIsPalette(true);
    stencil->addModel();
    MorvaneWindowController* stencilWindow = newWindow(stencil.get());
    // The title is built from the name passed in, so any name will do here; the kind goes in front
    // of it.
    EXPECT_EQ(stencilWindow->windowTitleForDocumentDisplayName(QStringLiteral("Shapes")), QStringLiteral("Stencil: Shapes"));
}

TEST(MorvaneWindowLayoutTest, TheZoomButtonFrameHoldsTheDrawingSidebarsAndRulers)
{
    LayoutFixture f;
    f.controller->setRulersShouldBeVisible(true);
    Window* window = f.controller->window();
    window->setGeometry(60, 70, 700, 500);
    QApplication::processEvents();
    ZoomScrollView* scroll = dynamic_cast<ZoomScrollView*>(f.controller->graphicView()->enclosingScrollView());
    scroll->setZoom(0.25); // a small drawing: the frame is its size, not the screen's
    const QRect frame = f.controller->windowWillUseStandardFrame(window->geometry());
    // Drawing bounds are unscaled, so they are multiplied by the zoom: a drawing 800 wide takes
    // 200 at 0.25.
    const int drawingWidth = qRound(f.controller->graphicView()->drawingBounds().width() * 0.25);
    const int sidebars = f.sidebar()->width() + f.outline()->width() + 2 * f.split()->dividerThickness();
    // A lower bound with 3 points of slack, because the frame may hold more than the parts added
    // up here.
    EXPECT_GE(frame.width(), drawingWidth + sidebars + scroll->verticalRuler()->width() - 3);
    EXPECT_EQ(frame.topLeft(), QPoint(60, 70));
    // A large drawing stops at the screen; a tiny one at the window's minimum size.
    scroll->setZoom(8.0);
    const QRect huge = f.controller->windowWillUseStandardFrame(window->geometry());
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_LE(huge.width(), screen.width());
    EXPECT_LE(huge.height(), screen.height());
    // Larger than the 700 by 500 set above, so the minimum decides the size and not the drawing or
    // the current frame.
    window->setMinimumSize(900, 650);
    scroll->setZoom(0.05);
    const QRect tiny = f.controller->windowWillUseStandardFrame(window->geometry());
    EXPECT_GE(tiny.width(), 900);
    EXPECT_GE(tiny.height(), 650);
    // Compared with the window's position as it is now, since raising the minimum size can itself
    // change the window's geometry.
    EXPECT_EQ(tiny.topLeft(), window->geometry().topLeft());
}

// Follows the tool item through removal and return. The matrix and its item refer to each other,
// and both sides of that link must agree after each step.
TEST(MorvaneWindowLayoutTest, TheToolbarComesFromItsDescriptionAndTheToolItemCanLeaveAndComeBack)
{
    LayoutFixture f;
    MorvaneWindowController* c = f.controller;
    EXPECT_EQ(c->toolbarConfigurationName(), QStringLiteral("KytoMorvanePro"));
    for (const char* identifier : {"DrawingMode", "BringToFront", "SendToBack", "Lock", "Unlock", "Group", "Ungroup",
                                   "LayoutGraph", "LayoutSelection"})
        EXPECT_TRUE(c->toolbarAllowedItemIdentifiers().contains(QString::fromLatin1(identifier))) << identifier;
    StickyMatrix* matrix = c->modeController()->matrixView();
    KAToolbarItem* tools = c->toolbarItemWithIdentifier(QStringLiteral("DrawingMode"));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(matrix->toolbarItem(), tools);
    EXPECT_TRUE(tools->view()->isAncestorOf(matrix));

    ASSERT_TRUE(c->removeToolbarItemWithIdentifier(QStringLiteral("DrawingMode")));
    EXPECT_EQ(c->toolbarItemWithIdentifier(QStringLiteral("DrawingMode")), nullptr);
    // The matrix must let go of its item on removal, or it would go on naming one that the toolbar
    // no longer has.
    EXPECT_EQ(matrix->toolbarItem(), nullptr);
    ASSERT_EQ(c->modeController()->matrixView(), matrix); // the buttons outlive their item
    ASSERT_TRUE(c->insertToolbarItemWithIdentifier(QStringLiteral("DrawingMode"), 0));
    // Looked up again after the insertion; the pointer from before the removal is not used any
    // more.
    KAToolbarItem* back = c->toolbarItemWithIdentifier(QStringLiteral("DrawingMode"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(matrix->toolbarItem(), back);
    EXPECT_TRUE(back->view()->isAncestorOf(matrix));
    // The item's view must not shrink below the matrix, or some of the buttons would be cut off.
    EXPECT_EQ(back->view()->minimumSize(), matrix->size());
    EXPECT_FALSE(c->insertToolbarItemWithIdentifier(QStringLiteral("DrawingMode"), 0)) << "only once";

    // An arrangement item starts disabled; validation enables it when the canvas can do it.
    ASSERT_TRUE(c->insertToolbarItemWithIdentifier(QStringLiteral("Group"), -1));
    // Checked before any validation has been asked for, so this is the state the item is made
    // with.
    EXPECT_FALSE(c->toolbarItemWithIdentifier(QStringLiteral("Group"))->isEnabled());

    // The rulers item shows whether the rulers are shown.
    KAToolbarItem* rulers = c->toolbarItemWithIdentifier(QStringLiteral("Rulers"));
    ASSERT_NE(rulers, nullptr);
    // The image is brought up to date by validation, so it is run before each look at the image
    // name: Rulers-Hide while the rulers are off, Rulers-Show once they are on.
    c->validateToolbarItems();
    EXPECT_EQ(ToolbarItem(rulers).imageName(), QStringLiteral("Rulers-Hide"));
    c->setRulersShouldBeVisible(true);
    c->validateToolbarItems();
    EXPECT_EQ(ToolbarItem(rulers).imageName(), QStringLiteral("Rulers-Show"));
    EXPECT_TRUE(rulers->usesTintedImage());
}
