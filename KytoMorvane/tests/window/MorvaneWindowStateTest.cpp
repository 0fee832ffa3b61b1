// The document window's saved state (every key written and applied back, the older drawer keys,
// zoom records by title, fit in window) and the status bar's selection text.
#include "CanvasViewTestSupport.h"
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "tools/KMModeController.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMMainSplitView.h"
#include "window/MorvaneWindowController.h"
#include "window/ZoomScrollView.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/Window.h"
#include "Foundation/GeometryStrings.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The controller's ownership moves into the document before the window is shown. The raw pointer
// taken first is what callers get, so it is good only while the document keeps the controller.
// Saved state goes in ahead of both steps. An empty map skips that call, so the window comes up
// with its defaults.
MorvaneWindowController* newWindow(KMMorvaneDocument* document, const QVariantMap& state = {})
{
    auto made = std::make_unique<MorvaneWindowController>();
    MorvaneWindowController* controller = made.get();
    if (!state.isEmpty())
        controller->setInitialPropertyListRepresentation(state);
    document->addWindowController(std::move(made));
    controller->showWindow();
    // Widths are read straight after this returns, so the split view must not be part way through
    // an animation.
    controller->mainSplitView()->finishAnimation();
    return controller;
}

// Adds canvases until there are at least count of them. Testing the size on each pass makes this
// right however many canvases a new document starts with.
Ref<KMMorvaneDocument> documentWithCanvases(int count)
{
    Ref<KMMorvaneDocument> document = makeRef<KMMorvaneDocument>();
    while (document->models().size() < count)
        document->addModel();
    return document;
}

// The cast gives null when the canvas view sits in another kind of scroll view. Callers use the
// result unchecked.
ZoomScrollView* scrollOf(MorvaneWindowController* controller)
{
    return dynamic_cast<ZoomScrollView*>(controller->graphicView()->enclosingScrollView());
}

} // namespace

TEST(MorvaneWindowStateTest, EveryKeyWrittenComesBackInAWindowMadeFromIt)
{
    // With three canvases the middle one can be chosen, which neither a fallback to the first nor
    // one to the last would match.
    Ref<KMMorvaneDocument> document = documentWithCanvases(3);
    MorvaneWindowController* first = newWindow(document.get());
    // The frame is placed relative to the usable part of the screen, since the two windows'
    // geometries must match exactly at the end.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    first->window()->setGeometry(QRect(available.topLeft() + QPoint(30, 40), QSize(900, 640)));
    first->displayModel(document->models().at(1).get());
    // Zoom is kept per canvas, so it is set after canvas 1 is displayed; set earlier, it would
    // belong to the canvas shown before.
    scrollOf(first)->setZoom(2.0);
    first->setRulersShouldBeVisible(true);
    first->setDiagramStylesShouldBeVisible(true);
    first->canvasController()->setUseSmallIcons(true);
    // The two widths differ so that mixing up SidebarWidth and OutlineWidth would show. The height
    // of 10 plays no part in the checks.
    first->sidebarContentView()->resize(150, 10);
    first->outlineSidebarContentView()->resize(160, 10);
    first->mainSplitView()->adjustSubviews();
    first->toggleList();
    // Hidden only after it got its width: the state must still carry 150 for a sidebar that is not
    // showing.
    first->setIsShowingSidebar(false);
    first->mainSplitView()->finishAnimation();

    const QVariantMap written = first->propertyListRepresentation();
    // Only the presence of the keys is checked here. Their values are tested through the second
    // window and the comparison of whole maps.
    for (const char* key : {"ZoomValues", "Frame", "Zoom", "FitInWindow", "CurrentSheet", "VisibleRegion", "ShowRuler",
                            "ShowDiagramStyles", "ShowSharedLayers", "ExpandedCanvases", "Sidebar", "SidebarWidth",
                            "OutlineWidth", "RightSidebar", "ListView", "SmallIcons"})
        EXPECT_TRUE(written.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(written.value(QStringLiteral("SidebarWidth")).toLongLong(), 150);
    EXPECT_EQ(written.value(QStringLiteral("OutlineWidth")).toLongLong(), 160);

    // Both windows belong to one document, so the current canvases can be compared by pointer.
    MorvaneWindowController* again = newWindow(document.get(), written);
    EXPECT_EQ(again->currentModel(), document->models().at(1).get());
    EXPECT_DOUBLE_EQ(again->graphicView()->zoomLevel(), 2.0);
    EXPECT_TRUE(again->rulersShouldBeVisible());
    EXPECT_TRUE(again->canvasController()->useSmallIcons());
    EXPECT_FALSE(again->isShowingSidebar());
    EXPECT_TRUE(again->isShowingOutlineSidebar());
    EXPECT_TRUE(again->isListTabSelected());
    EXPECT_EQ(again->outlineSidebarContentView()->width(), 160);
    EXPECT_EQ(again->sidebarContentView()->width(), 150);
    EXPECT_EQ(again->window()->geometry(), first->window()->geometry());
    // What the second window writes is what it was made from, but for what only a shown window
    // knows (where it is scrolled, the diagram styles it does not keep).
    QVariantMap rewritten = again->propertyListRepresentation();
    // Both maps lose the same two keys, after which any key missing on one side, added on the
    // other or holding another value fails the comparison.
    QVariantMap expected = written;
    for (const QString& key : {QStringLiteral("VisibleRegion"), QStringLiteral("ShowDiagramStyles")}) {
        rewritten.remove(key);
        expected.remove(key);
    }
    EXPECT_EQ(rewritten, expected);
}

TEST(MorvaneWindowStateTest, OlderDrawerKeysChooseTheSidebars)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    // With DrawerOpen present the newer keys lose: the first row expects the sidebar though
    // Sidebar is false, and the third expects no outline though RightSidebar is true. In the last
    // row CurrentSheet keeps the map from being empty, as newWindow would otherwise skip restoring
    // altogether.
    const struct {
        const char* what;
        QVariantMap state;
        bool sidebar, outline;
    } cases[] = {
        {"open on the canvases", {{"DrawerOpen", true}, {"DrawerTab", "Canvases"}, {"Sidebar", false}}, true, false},
        {"open on another tab", {{"DrawerOpen", true}, {"DrawerTab", "Outline"}}, false, true},
        {"open without a tab", {{"DrawerOpen", true}, {"RightSidebar", true}}, false, false},
        {"closed, whatever Sidebar says", {{"DrawerOpen", false}, {"DrawerTab", "Canvases"}, {"Sidebar", true}}, false, false},
        {"no drawer: Sidebar and RightSidebar", {{"Sidebar", false}, {"RightSidebar", true}}, false, true},
        {"no drawer, defaults", {{"CurrentSheet", 0}}, true, false},
    };
    for (const auto& c : cases) {
        // Each row opens one more window on the same document; the earlier ones stay with it, and
        // their sidebars must not affect the new window.
        MorvaneWindowController* controller = newWindow(document.get(), c.state);
        EXPECT_EQ(controller->isShowingSidebar(), c.sidebar) << c.what;
        EXPECT_EQ(controller->isShowingOutlineSidebar(), c.outline) << c.what;
    }
}

TEST(MorvaneWindowStateTest, HostileSidebarWidthsStayWithinTheWindow)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    // One width is far too large and one negative. Cut down to 32 bits without a limit, the
    // largest 64-bit value would turn into -1.
    const QVariantMap state{{"Sidebar", false},
                            {"RightSidebar", true},
                            {"SidebarWidth", qint64(std::numeric_limits<qint64>::max())},
                            {"OutlineWidth", qint64(-500)}};
    MorvaneWindowController* controller = newWindow(document.get(), state);
    // Shown at a width under 5 points, the outline comes back at its usual width.
    EXPECT_EQ(controller->outlineSidebarContentView()->width(), MorvaneWindowController::kOutlineReopenWidth);
    // The canvas sidebar is still hidden here, so its width is held to a fixed bound rather than
    // to the window's width.
    EXPECT_LE(controller->sidebarContentView()->width(), 10000);
    // Shown, the canvas sidebar takes at most the window; nothing is left with a negative width.
    controller->setIsShowingSidebar(true);
    controller->mainSplitView()->finishAnimation();
    const int splitWidth = controller->mainSplitView()->width();
    EXPECT_LE(controller->sidebarContentView()->width(), splitWidth);
    EXPECT_GE(controller->outlineSidebarContentView()->width(), 0);
    EXPECT_GE(controller->mainContentView()->width(), 0);
    // The right edge is checked as well as the width, because a view of acceptable width could
    // still be pushed out of the split view.
    EXPECT_LE(controller->mainContentView()->x() + controller->mainContentView()->width(), splitWidth);
}

TEST(MorvaneWindowStateTest, AZoomEntryGoesToTheFirstCanvasOfItsTitle)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    document->models().at(0)->setSheetTitle(QStringLiteral("Same"));
    document->models().at(1)->setSheetTitle(QStringLiteral("Same"));
    // Each record starts with a title and a zoom. Both canvases match "Same", and no canvas
    // matches "Gone".
    const QVariantMap state{{"ZoomValues", QVariantList{QVariantList{"Same", 3.0, 1.0}, QVariantList{"Gone", 2.0, 1.0}}}};
    MorvaneWindowController* controller = newWindow(document.get(), state);
    EXPECT_DOUBLE_EQ(controller->zoomForModel(document->models().at(0).get()), 3.0);
    EXPECT_DOUBLE_EQ(controller->zoomForModel(document->models().at(1).get()), 1.0); // no record of its own
    // Two records went in and one comes out: "Gone" is dropped, and the second canvas at 1.0 adds
    // none.
    EXPECT_EQ(controller->zoomPropertyList().size(), 1);
}

TEST(MorvaneWindowStateTest, SavedWhileFittingTheWindowWritesFitAndAZeroZoom)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    MorvaneWindowController* controller = newWindow(document.get());
    scrollOf(controller)->toggleFitInWindow();
    // The call above toggles, so this makes sure that fitting was switched on and not off.
    ASSERT_TRUE(scrollOf(controller)->fitInWindow());
    const QVariantMap state = controller->propertyListRepresentation();
    EXPECT_TRUE(state.value(QStringLiteral("FitInWindow")).toBool());
    const QVariantList zooms = state.value(QStringLiteral("ZoomValues")).toList();
    ASSERT_EQ(zooms.size(), 1);
    // A zoom of 0 is no scale. It goes with FitInWindow, and the window made from this state must
    // fit again instead of applying it.
    EXPECT_EQ(zooms.first().toList().value(1).toDouble(), 0.0);
    MorvaneWindowController* again = newWindow(document.get(), state);
    EXPECT_TRUE(scrollOf(again)->fitInWindow());
}

TEST(MorvaneWindowStateTest, SelectionTextCountsVisibleGraphicsOfTheChosenCanvases)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    KMModel* canvas = document->models().first().get();
    QList<Ref<ShapedGraphic>> shapes;
    for (int i = 0; i < 10; ++i) {
        // The rectangles are 20 wide and start 30 apart, from 20 to 40 up to 290 to 310, so none
        // overlap.
        shapes.append(CanvasViewTest::rectangle(QRectF(20 + 30 * i, 20, 20, 20)));
        canvas->addGraphicToFirstVisibleUnlockedLayer(shapes.last());
    }
    MorvaneWindowController* controller = newWindow(document.get());
    ASSERT_EQ(controller->currentModel(), canvas);
    KMSelection* selection = controller->selectionForModel(canvas);
    // Calls the window's update directly, so the text is current without waiting for the event
    // loop.
    const auto statusShown = [controller] {
        controller->windowDidUpdate();
        return controller->selectionButton()->property("title").toString();
    };
    EXPECT_EQ(statusShown(), QStringLiteral("Canvas selected"));
    for (int i = 0; i < 3; ++i)
        selection->selectGraphic(shapes.at(i).get());
    EXPECT_EQ(statusShown(), QStringLiteral("3 of 10 objects selected"));
    // Graphics on a hidden layer are not counted.
    Ref<KMLayer> hidden = canvas->addLayerAtIndex(canvas->layers().size());
    // Placed straight into the new layer, which is hidden afterwards. If hidden graphics counted,
    // the total would read 11.
    canvas->insertGraphic(CanvasViewTest::rectangle(QRectF(400, 300, 20, 20)), 0, hidden.get());
    hidden->setIsVisible(false);
    EXPECT_EQ(statusShown(), QStringLiteral("3 of 10 objects selected"));
    // Two canvases chosen in the sidebar.
    KMCanvasOutlineView* rows = controller->canvasController()->canvasOutlineView();
    // Both rows are gathered into one selection, and ClearAndSelect replaces whatever was chosen
    // before, leaving exactly these two canvases.
    QItemSelection chosen;
    for (const Ref<KMModel>& each : document->models())
        chosen.select(rows->indexForItem(each.get()), rows->indexForItem(each.get()));
    rows->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    // The second canvas is empty, so the numbers stay at 3 and 10 and only the wording changes.
    EXPECT_EQ(statusShown(), QStringLiteral("3 of 10 selected on 2 canvases"));
}
