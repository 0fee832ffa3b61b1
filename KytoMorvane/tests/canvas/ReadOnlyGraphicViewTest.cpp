// The canvas view of a read-only document: made by the window in place of the editable one, it
// takes no drops, selects nothing however it is clicked, and its menu and toolbar items of the
// editing commands are disabled.
#include "TrackingWindowSupport.h"

#include "canvas/ReadOnlyGraphicView.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ToolbarItem.h"

#include <QAction>

#include <gtest/gtest.h>

using CanvasTracking::TrackingWindow;

TEST(ReadOnlyGraphicViewTest, AReadOnlyDocumentsWindowShowsAViewThatTakesNoDropsAndSelectsNothing)
{
    TrackingWindow editable;
    EXPECT_FALSE(dynamic_cast<ReadOnlyGraphicView*>(editable.view));

    TrackingWindow w(true);
    ASSERT_TRUE(dynamic_cast<ReadOnlyGraphicView*>(w.view));
    EXPECT_FALSE(w.view->acceptDrops());
    ShapedGraphic* shape = w.addRectangle(QRectF(100, 100, 80, 80));
    w.settle();
    w.click(QPointF(140, 140));
    w.gesture(QPointF(20, 20), {QPointF(300, 300)}); // a rubber band over everything
    w.click(QPointF(140, 140), ModifierFlag::Shift);
    EXPECT_TRUE(w.view->selectedGraphics().isEmpty());
    EXPECT_TRUE(w.selection()->selectedGraphics().isEmpty());

    // Keys that would delete or move a selection do nothing, even to what the selection holds.
    w.selection()->selectGraphic(shape);
    w.key(EventKeys::Delete);
    w.key(EventKeys::RightArrow);
    EXPECT_EQ(w.canvas()->graphicCount(), 1);
    EXPECT_EQ(shape->bounds(), QRectF(100, 100, 80, 80));
    EXPECT_FALSE(w.view->rulerUsurpMouseDown(nullptr, nullptr));
}

TEST(ReadOnlyGraphicViewTest, EveryRefusedCommandIsDisabledInMenusAndToolbars)
{
    const char* const refused[] = {
        "showGuides:", "toggleSmartGuides:", "toggleDistanceGuides:", "snapsToGridMenuAction:", "showsGridMenuAction:",
        "group:", "ungroup:", "unlock:", "lock:", "makeNaturalSize:", "sizeToFitImage:", "bringToFront:", "bringForward:",
        "sendBackward:", "sendToBack:", "gridSelectedGraphicsAction:", "delete:", "cut:", "paste:", "duplicate:",
        "alignLeftEdges:", "alignRightEdges:", "alignTopEdges:", "alignBottomEdges:", "alignHorizontalCenters:",
        "alignVerticalCenters:", "distributeRow:", "distributeColumn:", "makeSameWidth:", "makeSameHeight:", "alignTop:",
        "alignMiddle:", "alignBottom:", "alignJustified:", "alignCenter:", "alignRight:", "alignMiddleCenter:",
        "toggleHyphenation:", "autoLayoutSelection:", "autoLayout:", "selectAll:", "deselectAll:", "placeImage:",
    };
    EXPECT_EQ(std::size(refused), 43u);
    TrackingWindow w(true);
    w.addRectangle(QRectF(100, 100, 80, 80));
    QAction action;
    for (const char* name : refused) {
        EXPECT_TRUE(ReadOnlyGraphicView::shouldBeDisabled(QString::fromLatin1(name))) << name;
        MenuItem menuItem(&action);
        menuItem.setAction(QString::fromLatin1(name));
        EXPECT_FALSE(w.view->validateMenuItem(menuItem)) << name;
        ToolbarItem toolbarItem(&action);
        EXPECT_FALSE(w.view->validateToolbarItem(toolbarItem)) << name;
    }
    // Left alignment of text is not in the list (its rule refuses it all the same), and the
    // views of the canvas stay.
    EXPECT_FALSE(ReadOnlyGraphicView::shouldBeDisabled(QStringLiteral("alignLeft:")));
    for (const char* kept : {"togglePageBreaks:", "toggleSmartAndDistanceGuides:"}) {
        MenuItem menuItem(&action);
        menuItem.setAction(QString::fromLatin1(kept));
        EXPECT_TRUE(w.view->validateMenuItem(menuItem)) << kept;
    }
    // A refused command sent past its item is not performed.
    EXPECT_FALSE(w.view->performAction(QStringLiteral("selectAll:"), nullptr));
    EXPECT_TRUE(w.selection()->selectedGraphics().isEmpty());
}
