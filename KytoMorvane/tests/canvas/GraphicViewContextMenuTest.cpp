// The canvas's context menu as a right click builds it: over a graphic the selection becomes its
// outermost group while the graphic itself is the target, submenus with nothing to offer are left
// out; over empty canvas the paste point is remembered and the ruler units are listed.
#include "TrackingWindowSupport.h"

#include "geometry/KMScale.h"
#include "graphics/Group.h"

#include "AppKit/MenuItem.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using CanvasTracking::TrackingWindow;

namespace {

// The titles of the menu's items and submenus, in order (separators left out).
QStringList contextMenuTitles(const QMenu& menu)
{
    QStringList titles;
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            titles.append(action->menu() ? action->menu()->title() : MenuItem(action).title());
    return titles;
}

QMenu* contextSubmenu(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->menu() && action->menu()->title() == title)
            return action->menu();
    return nullptr;
}

struct ContextMenuWindow : TrackingWindow {
    ContextMenuWindow()
    {
        view->setFocus();
        settle();
    }
    std::unique_ptr<QMenu> menuAt(QPointF canvasPoint)
    {
        return view->contextMenuForEvent(mouse(EventType::RightMouseDown, canvasPoint));
    }
};

} // namespace

TEST(GraphicViewContextMenuTest, AClickOnAGroupMemberSelectsTheWholeGroupAndTargetsTheMember)
{
    ContextMenuWindow w;
    ShapedGraphic* member = w.addRectangle(QRectF(40, 40, 60, 60));
    const Ref<Group> group = Group::groupGraphics({member, w.addRectangle(QRectF(200, 40, 60, 60))});
    ShapedGraphic* other = w.addRectangle(QRectF(40, 300, 60, 60));
    w.selection()->selectGraphic(other);

    const std::unique_ptr<QMenu> menu = w.menuAt(QPointF(70, 70));
    EXPECT_EQ(w.selection()->selectedGraphics(), QList<Graphic*>{group.get()});
    EXPECT_EQ(w.view->targetGraphic(), member);
    // One selected group on a canvas with something else: it can be ordered, locked and
    // ungrouped, but there is nothing to align it with and no size to match.
    const QStringList titles = contextMenuTitles(*menu);
    EXPECT_EQ(titles.mid(0, 3), (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Copy As")}));
    for (const char* present : {"Select", "Order", "Lock", "Ungroup", "Diagram Layout", "Add to Favorite Shape Styles"})
        EXPECT_TRUE(titles.contains(QString::fromLatin1(present))) << present << ": " << titles.join(u'|').toStdString();
    for (const char* absent : {"Unlock", "Group", "Align", "Paste", "Ruler Units"})
        EXPECT_FALSE(titles.contains(QString::fromLatin1(absent))) << absent << ": " << titles.join(u'|').toStdString();
    EXPECT_EQ(contextMenuTitles(*contextSubmenu(*menu, QStringLiteral("Copy As"))),
              (QStringList{QStringLiteral("PDF"), QStringLiteral("TIFF"), QStringLiteral("Vector PICT"), QStringLiteral("AppleScript")}));
    // The group is the back-most graphic: it can only come forward.
    EXPECT_EQ(contextMenuTitles(*contextSubmenu(*menu, QStringLiteral("Order"))),
              (QStringList{QStringLiteral("Bring To Front"), QStringLiteral("Bring Forward")}));
}

TEST(GraphicViewContextMenuTest, SubmenusAppearOnlyWithSomethingToOffer)
{
    ContextMenuWindow w;
    ShapedGraphic* only = w.addRectangle(QRectF(40, 40, 60, 60));
    // The only graphic: no order, and no relatives to select, but the Select submenu stays.
    std::unique_ptr<QMenu> menu = w.menuAt(QPointF(70, 70));
    QStringList titles = contextMenuTitles(*menu);
    EXPECT_FALSE(titles.contains(QStringLiteral("Order")));
    ASSERT_TRUE(titles.contains(QStringLiteral("Select")));
    EXPECT_EQ(contextMenuTitles(*contextSubmenu(*menu, QStringLiteral("Select"))),
              (QStringList{QStringLiteral("Similar Objects"), QStringLiteral("Connected Objects")}));

    // Two selected shapes: alignment and sizes join in (a shape that does not fit its text has a
    // natural size).
    w.selection()->selectGraphics({only, w.addRectangle(QRectF(200, 40, 60, 60))});
    menu = w.menuAt(QPointF(70, 70));
    titles = contextMenuTitles(*menu);
    for (const char* present : {"Align", "Size", "Group"})
        EXPECT_TRUE(titles.contains(QString::fromLatin1(present))) << present;
    EXPECT_EQ(contextMenuTitles(*contextSubmenu(*menu, QStringLiteral("Size"))),
              (QStringList{QStringLiteral("Make Same Width"), QStringLiteral("Make Same Height"), QStringLiteral("Make Same Size"),
                           QStringLiteral("Make Natural Size")}));
}

TEST(GraphicViewContextMenuTest, AClickOnEmptyCanvasRemembersWhereAndListsTheRulerUnits)
{
    ContextMenuWindow w;
    w.addRectangle(QRectF(40, 40, 60, 60));
    w.canvas()->displayScale()->setRepresentativeFractionUnits(13);
    const std::unique_ptr<QMenu> menu = w.menuAt(QPointF(400, 300));
    EXPECT_TRUE(w.view->maybeUseLastMouseClickForPaste());
    EXPECT_EQ(w.view->lastMouseClickLocation(), QPointF(400, 300));
    EXPECT_EQ(w.view->targetGraphic(), nullptr);

    const QStringList titles = contextMenuTitles(*menu);
    EXPECT_EQ(titles.mid(0, 5), (QStringList{QStringLiteral("Paste"), QStringLiteral("Lay Out Diagram"), QStringLiteral("Snap to Grid"),
                                             QStringLiteral("Smart Alignment Guides"), QStringLiteral("Smart Distance Guides")}));
    QMenu* units = contextSubmenu(*menu, QStringLiteral("Ruler Units"));
    ASSERT_TRUE(units);
    QStringList marked;
    QStringList checked;
    for (QAction* action : units->actions()) {
        MenuItem item(action);
        EXPECT_EQ(item.action(), QStringLiteral("setCanvasUnits:"));
        EXPECT_EQ(item.title().endsWith(u'*'), item.tag() == 1 || item.tag() == 9 || item.tag() == 13) << item.tag();
        if (item.state() == MenuItem::OnState)
            checked.append(item.title());
    }
    EXPECT_EQ(checked, QStringList{KMScale::nameForUnits(13) + QLatin1Char('*')});

    // Choosing a unit sets the canvas's units.
    for (QAction* action : units->actions())
        if (MenuItem(action).tag() == 9)
            action->trigger();
    EXPECT_EQ(w.canvas()->displayScale()->displayUnits(), 9);
}

TEST(GraphicViewContextMenuTest, PasteFromTheMenuOfEmptyCanvasLandsAtTheClick)
{
    ContextMenuWindow w;
    ShapedGraphic* shape = w.addRectangle(QRectF(40, 40, 60, 60));
    w.selection()->selectGraphic(shape);
    w.view->copy();
    const std::unique_ptr<QMenu> menu = w.menuAt(QPointF(400, 300));
    QAction* paste = menu->actions().first();
    ASSERT_EQ(MenuItem(paste).action(), QStringLiteral("paste:"));
    paste->trigger();
    const QList<Graphic*> pasted = w.selection()->selectedGraphics();
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_NE(pasted.first(), shape);
    EXPECT_EQ(pasted.first()->bounds().center(), QPointF(400, 300));
}
