// The stencil browser: its window and lists on first launch, the recents, graphics selected in
// one tile at a time with the graphics pane and style tray following, canvas changes, stencil
// windows closing, and the two forms of the source list.
#include "LoopbackStencilSite.h" // spinUntil
#include "StencilLibraryFixture.h"
#include "../ShellTestSupport.h"
#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "inspectors/KMStyleCell.h"
#include "inspectors/KMStyleShelfMatrix.h"
#include "inspectors/KMStyleWidgetController.h"
#include "shell/KMDocumentController.h"
#include "shell/KMDocumentControllerServices.h"
#include "shell/KMMorvaneDocument.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMMultipleStencilGraphicView.h"
#include "stencils/KMResourceController.h"
#include "stencils/KMResourceOutlineView.h"
#include "stencils/KMSearchSourceList.h"
#include "stencils/KMStencilGraphicView.h"
#include "stencils/KMStencilPaletteView.h"
#include "stencils/KMStencilView.h"
#include "window/KMPaletteEditorWindowController.h"
#include "window/KMThinSplitView.h"

#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "document/KMStencilReference.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/Color.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QToolTip>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSplitterHandle>
#include <QTreeWidgetItem>

#include <sys/stat.h>

#include "ResourceBrowserFixture.h"

namespace {

// The browser's lists hold a stencil either wrapped in a KMResourceItem or as the bare reference.
// Taking both down to the reference lets the tests compare a row or menu entry with a tile. Null
// when the object is neither; the pointer is borrowed and keeps nothing alive.
KMStencilReference* stencilOf(const Ref<KFObject>& object)
{
    if (auto* item = dynamic_cast<KMResourceItem*>(object.get()))
        return item->stencilReference();
    return dynamic_cast<KMStencilReference*>(object.get());
}

} // namespace

TEST_F(ResourceBrowserTest, FirstLaunchShowsRecentsAndFavouritesExpandedInTheTopRightCorner)
{
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    saveStencil(QStringLiteral("Flow.mvstencil"));
    KMResourceController& b = open([this] {
        // The first stencil goes into the recents and the last into the favourites, so both lists
        // have a row to show when expanded.
        const KMResourceItemList library = manager->flatAllStencilList();
        manager->addRecent(Ref<KFObject>(library.first().get()));
        manager->addItem(library.last());
    });
    // Mode 1 is the outline form of the source list, mode 0 the pop-up form.
    EXPECT_EQ(b.stencilSelectionMode(), 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(b.window()->frameGeometry().topRight(), screen.topRight());
    // No search string: no search-results row, the library first.
    EXPECT_EQ(topTitles(), (QStringList{"Stencil Library", "Recent Stencils", "Favorite Stencils"}));
    EXPECT_FALSE(topRow(KMStencilSourceList::All)->isExpanded());
    EXPECT_TRUE(topRow(KMStencilSourceList::Recent)->isExpanded());
    EXPECT_TRUE(topRow(KMStencilSourceList::Favorites)->isExpanded());
    // A search string adds its row above the library.
    b.setSearchString(QStringLiteral("oval"));
    EXPECT_EQ(topTitles().size(), 4);
    EXPECT_EQ(topTitles().first(), QStringLiteral("Search Results"));
    // An empty string takes the search row away again, so the library is back at the top.
    b.setSearchString(QString());
    EXPECT_EQ(topTitles().first(), QStringLiteral("Stencil Library"));
}

TEST_F(ResourceBrowserTest, FlatLibraryListsEveryStencilOnceAndTheSixthStencilShownPushesTheOldestRecentOut)
{
    const QStringList names{"Flow", "Arrows", "Boxes", "Network", "Circuits", "Maps"};
    // The remainder spreads the files over two folders: Flow, Boxes and Circuits in Group0, the
    // other three in Group1. The flat library must list them by title without regard to the
    // folder.
    for (int i = 0; i < names.size(); ++i)
        saveStencil(QStringLiteral("Group%1/%2.mvstencil").arg(i % 2).arg(names[i]));
    KMResourceController& b = open();
    QTreeWidgetItem* library = topRow(KMStencilSourceList::All);
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(childTitles(library), sorted);

    // Shown in the sorted order, Arrows first and Network last. The sixth one shown pushes Arrows
    // out, which leaves Network, Maps, Flow, Circuits and Boxes. The row is looked up anew on each
    // pass, because showing a stencil also updates the lists.
    for (int i = 0; i < names.size(); ++i)
        b.showResourceReference(Ref<KFObject>(b.itemForRow(library->child(i))));
    // The last shown first; five kept.
    EXPECT_EQ(recentTitles(), (QStringList{"Network", "Maps", "Flow", "Circuits", "Boxes"}));
    EXPECT_EQ(childTitles(topRow(KMStencilSourceList::Recent)), recentTitles());
    // The library row shown last stays the selection, and its stencil the one tile.
    ASSERT_EQ(b.stencilOutlineView()->selectedItems().size(), 1);
    EXPECT_EQ(b.stencilOutlineView()->selectedItems().first(), library->child(5));
    ASSERT_EQ(stencilTiles().size(), 1);
    EXPECT_EQ(stencilTiles().first()->title(), QStringLiteral("Network"));
}

// Typing a search text leaves the tiles of stencils chosen outside the results as they were: the
// recents are not written again at each key and each batch found.
TEST_F(ResourceBrowserTest, TypingASearchLeavesTheChosenStencilsTilesAndTheRecentsAlone)
{
    saveStencil(QStringLiteral("Arrows.mvstencil"));
    saveStencil(QStringLiteral("Boxes.mvstencil"));
    KMResourceController& b = open();
    QTreeWidgetItem* library = topRow(KMStencilSourceList::All);
    ASSERT_EQ(childTitles(library), (QStringList{"Arrows", "Boxes"}));
    // Boxes is chosen in the outline itself and not through the results. None of the texts typed
    // below occurs in its title.
    library->child(1)->setSelected(true);
    ASSERT_EQ(stencilTiles().size(), 1);
    const QByteArray listFile = QFile::encodeName(stencilListFile(userFolder));
    // The list is written whole into a new file put in the old one's place.
    const auto written = [&] {
        // The word struct is needed here: the function stat hides the type of the same name.
        struct stat status {};
        EXPECT_EQ(::stat(listFile.constData(), &status), 0);
        // Replacing the file gives it another inode. The time in nanoseconds is compared as well,
        // because a file system may hand a freed inode number out again.
        return std::pair(status.st_ino, qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec);
    };
    // Taken after Boxes was chosen, so that a write caused by that choice does not count against
    // the search.
    const auto before = written();
    const QStringList recents = recentTitles();
    const auto type = [&](const QString& text) {
        b.setSearchString(text);
        // Waits for the search to end before the next text, so that batches found late are also
        // covered by the comparison below.
        return spinUntil([&] { return !b.searchList()->isActive(); });
    };
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("ar"), QStringLiteral("arrows")})
        ASSERT_TRUE(type(text)) << qPrintable(text);
    EXPECT_EQ(written(), before);
    EXPECT_EQ(recentTitles(), recents);
    ASSERT_EQ(stencilTiles().size(), 1);
    EXPECT_EQ(stencilTiles().first()->title(), QStringLiteral("Boxes"));
}

TEST_F(ResourceBrowserTest, GraphicsAreSelectedInOneTileAtATimeAndTheGraphicsPaneAndTrayFollow)
{
    saveStencil(QStringLiteral("Arrows.mvstencil"));
    saveStencil(QStringLiteral("Boxes.mvstencil"));
    KMResourceController& b = open();
    QTreeWidgetItem* library = topRow(KMStencilSourceList::All);
    library->setExpanded(true);
    // With the library expanded, row 0 is its heading and rows 1 and 2 are Arrows and Boxes.
    // Collapsed, the same indexes would hit the other top-level lists.
    b.stencilOutlineView()->selectRowIndexes({1, 2});
    const QList<KMStencilView*> tiles = stencilTiles();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(b.multipleStencilGraphicView()->panels().size(), 1); // "No Selection"
    // With nothing selected the pane keeps one panel without a graphic, so a panel's graphic may
    // be null.
    EXPECT_EQ(b.multipleStencilGraphicView()->panels().first()->graphic(), nullptr);

    Graphic* inFirst = tiles[0]->graphics().first();
    tiles[0]->setSelectedGraphics({inFirst});
    EXPECT_EQ(b.selectedGraphics(), QList<Graphic*>{inFirst});
    const QList<Graphic*> second = tiles[1]->graphics();
    // A selection in the second tile must clear the first one's, so the browser's selected
    // graphics come from a single tile. The pane then has one panel for each graphic in the tile's
    // order, and the style tray takes the same list.
    tiles[1]->setSelectedGraphics(second);
    EXPECT_TRUE(tiles[0]->selectedGraphics().isEmpty());
    EXPECT_EQ(b.selectedGraphics(), second);
    ASSERT_EQ(b.multipleStencilGraphicView()->panels().size(), 2);
    EXPECT_EQ(b.multipleStencilGraphicView()->panels()[0]->graphic(), second[0]);
    EXPECT_EQ(b.styleMatrix()->graphics(), second);
    EXPECT_EQ(b.stencilViews(), (QList<PaletteView*>{tiles[0]->paletteView(), tiles[1]->paletteView()}));

    // A change to the second stencil's canvas refreshes its tile only.
    KMModel* canvas = tiles[1]->model();
    Ref<ShapedGraphic> added = Graphic::create<ShapedGraphic>();
    added->reallySetBounds(QRectF(10, 200, 40, 40));
    KMAbstractReferenceView* refreshed = nullptr;
    // The observer calls graphicsChanged() itself to catch the tile it returns. Registering for
    // this canvas alone keeps changes in other stencils out of the result.
    NotificationCenter::defaultCenter().addObserver(this, GraphicsDidChangeNotification, canvas, [&](const Notification& n) {
        refreshed = b.graphicsChanged(n);
    });
    canvas->addGraphicToLayerIndex(added, 0);
    // The observer holds references to local variables, so it has to go before they do.
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(refreshed, tiles[1]);
}

// The style shelf sits whole in the browser's status bar beside the tray and shows the shelf an
// earlier launch stored.
TEST_F(ResourceBrowserTest, TheStatusBarHoldsTheStyleShelfAsTheDefaultsKeptIt)
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0.1, 0.8, 0.2));
    KMStyleCell swatch;
    // The swatch is made through a real cell, so the stored form is the one the shelf itself uses
    // and not a map written by hand.
    swatch.setCellStyle(KMStyleCell::FillStyle, shape);
    QVariantMap stored;
    swatch.addPropertyListRepresentation(stored);
    KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    // Stored before the browser opens, in the place of an earlier launch. The empty map first
    // keeps the position: cell 0 must stay without a graphic and the fill style must land in cell
    // 1, not move up.
    preferences.setObject(QVariantList{QVariantMap(), stored}, KMStyleShelfMatrix::StyleShelfKey);
    KMResourceController& b = open();
    auto* shelf = b.statusBarView()->findChild<KMStyleShelfMatrix*>(QStringLiteral("styleShelf"));
    ASSERT_NE(shelf, nullptr);
    EXPECT_TRUE(b.statusBarView()->isAncestorOf(shelf));
    EXPECT_TRUE(shelf->isVisible());
    EXPECT_TRUE(shelf->acceptDrops());
    // Mapped to the window's coordinates, so that a shelf reaching past the window's edge is
    // noticed even though it counts as visible.
    const QRect inWindow(shelf->mapTo(b.window(), QPoint()), shelf->size());
    EXPECT_TRUE(b.window()->rect().contains(inWindow)) << "every shelf cell shows";
    EXPECT_EQ(shelf->size(), shelf->sizeHint());
    EXPECT_EQ(shelf->cellAtIndex(0)->graphic(), nullptr);
    EXPECT_EQ(shelf->cellAtIndex(1)->cellStyle(), quint32(KMStyleCell::FillStyle));
    // The preferences are shared by the whole process; an empty value keeps this shelf out of the
    // tests that follow.
    preferences.setObject(QVariant(), KMStyleShelfMatrix::StyleShelfKey);
}

TEST_F(ResourceBrowserTest, ClosingStencilWindowsRevertsEditsAndDropsNeverSavedStencilsFromTheRecents)
{
    LogCapture quiet;
    saveStencil(QStringLiteral("Arrows.mvstencil"));
    KMResourceController& b = open();
    QTreeWidgetItem* library = topRow(KMStencilSourceList::All);
    b.showResourceReference(Ref<KFObject>(b.itemForRow(library->child(0))));
    ASSERT_EQ(stencilTiles().size(), 1);
    auto* stored = dynamic_cast<KMAbstractDocument*>(stencilTiles().first()->document());
    ASSERT_NE(stored, nullptr);
    // Edited in its own window and closed without saving.
    stored->setShouldEditPalette(true);
    stored->makeWindowControllers();
    auto* editor = dynamic_cast<KMPaletteEditorWindowController*>(stored->windowControllers().last());
    ASSERT_NE(editor, nullptr);
    KMModel* canvas = stored->models().first().get();
    canvas->addGraphicToLayerIndex(Graphic::create<ShapedGraphic>(), 0);
    // Marks the document as edited, so there is something to revert. The canvas now has three
    // graphics, the two saved ones and the one just added.
    stored->markChangedByReadingOtherContents();
    ASSERT_EQ(canvas->graphics().size(), 3);
    ASSERT_TRUE(stored->isDocumentEdited());
    // Told directly that the window closes, without closing it, so only the browser's own handling
    // is tested. It has to undo the edit and clear the edited mark.
    b.stencilWindowWillClose(editor);
    EXPECT_FALSE(stored->isDocumentEdited());
    // The canvas is fetched again through the tile instead of using the earlier pointer, since
    // reverting may put other models in the document.
    EXPECT_EQ(stencilTiles().first()->model()->graphics().size(), 2);

    // A stencil never saved leaves the recents when its window closes.
    Ref<KMMorvaneDocument> fresh = ShellTestSupport::documentWithCanvases(1);
    fresh->setIsPalette(true);
    // A stencil made in memory has no file, so its reference is made from the document.
    fresh->setStencilReference(new KMStencilReference(fresh.get()));
    // Keeps the reference alive while the recents take it in and drop it again.
    Ref<ResourceReference> freshReference(fresh->stencilReference());
    b.showPaletteDocument(fresh.get());
    // The new stencil goes in front of Arrows. After its window closes only Arrows is left, as a
    // saved stencil keeps its place when its window closes.
    ASSERT_EQ(manager->recentStencils().size(), 2);
    EXPECT_EQ(stencilOf(Ref<KFObject>(manager->recentStencils().first().get())), fresh->stencilReference());
    fresh->makeWindowControllers();
    b.stencilWindowWillClose(dynamic_cast<KMPaletteEditorWindowController*>(fresh->windowControllers().first()));
    ASSERT_EQ(manager->recentStencils().size(), 1);
    EXPECT_EQ(recentTitles(), QStringList{"Arrows"});
    fresh->close();
}

TEST_F(ResourceBrowserTest, ShortTopPaneSwapsToThePopUpFormWithTheSameStencilAndBack)
{
    saveStencil(QStringLiteral("Arrows.mvstencil"));
    saveStencil(QStringLiteral("Boxes.mvstencil"));
    KMResourceController& b = open();
    QTreeWidgetItem* library = topRow(KMStencilSourceList::All);
    // Both stencils are shown one after the other, so the recents hold two. The search for the
    // recents heading below depends on that.
    b.showResourceReference(Ref<KFObject>(b.itemForRow(library->child(0))));
    b.showResourceReference(Ref<KFObject>(b.itemForRow(library->child(1))));
    KMStencilReference* boxes = stencilTiles().first()->reference() ? dynamic_cast<KMStencilReference*>(stencilTiles().first()->reference()) : nullptr;
    ASSERT_NE(boxes, nullptr);

    // Too short for the outline, so the pop-up form takes its place as the splitter's first
    // widget. The pane then gets that form's fixed height and not the 20 of the drag.
    dragTopDivider(20);
    EXPECT_EQ(b.stencilSelectionMode(), 0);
    EXPECT_EQ(b.splitView()->widget(0), b.popupView());
    EXPECT_EQ(b.splitView()->sizes().first(), int(KMResourceController::kPopUpFormHeight));
    ASSERT_NE(b.selectedPopUpEntry(), nullptr);
    const QList<Ref<KFObject>> chosen = b.representedObject(b.selectedPopUpEntry());
    ASSERT_EQ(chosen.size(), 1);
    // Compared by the stencil, because a menu entry may stand for a list item while the tile has
    // the reference itself.
    EXPECT_EQ(stencilOf(chosen.first()), boxes);
    ASSERT_EQ(stencilTiles().size(), 1);
    EXPECT_EQ(stencilTiles().first()->reference(), boxes);

    // The recents heading shows every recent stencil.
    QAction* heading = nullptr;
    // The heading and the single recents have the same tag. The heading is told apart by standing
    // for more than one stencil, here Arrows and Boxes.
    for (QAction* entry : b.stencilPopUpMenu()->actions())
        if (entry->data().toInt() == KMResourceController::kRecentsTag && b.representedObject(entry).size() > 1)
            heading = entry;
    ASSERT_NE(heading, nullptr);
    heading->trigger();
    EXPECT_EQ(stencilTiles().size(), 2);
    // Back to the recent stencil alone before leaving the pop-up form.
    b.selectStencilsAction(b.menuItemMatchingObject(chosen));

    dragTopDivider(150);
    EXPECT_EQ(b.stencilSelectionMode(), 1);
    EXPECT_EQ(b.splitView()->widget(0), b.stencilOutlineView());
    const QList<Ref<KFObject>> selected = b.selectedStencilsCollapseArray(false);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(stencilOf(selected.first()), boxes);
}

TEST_F(ResourceBrowserTest, RenamingAFolderPostsTheListChangeOnlyWhenTheTitleChanges)
{
    saveStencil(QStringLiteral("Basic/Arrows.mvstencil"));
    // Set before the browser opens. With categories shown, the library's child is the folder
    // Basic, not the stencil Arrows inside it.
    KFPreferenceWrapper::sharedPreferenceWrapper().setBool(true, QStringLiteral("ResourceBrowser ShowCategories"));
    KMResourceController& b = open();
    QTreeWidgetItem* library = topRow(KMStencilSourceList::All);
    ASSERT_EQ(childTitles(library), QStringList{"Basic"});
    library->setExpanded(true);
    QTreeWidgetItem* folder = library->child(0);
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(this, KMStencilManager::StencilCategoryListHasChangedNotification,
                                                    nullptr, [&](const Notification&) { ++posts; });
    // The title is the one the folder already has, so observers must not be made to rebuild their
    // lists for nothing.
    b.renameItem(folder, QStringLiteral("Basic"));
    EXPECT_EQ(posts, 0);
    // Through the outline's own editing, as the user renames.
    folder->setText(0, QStringLiteral("Everyday"));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(b.itemForRow(folder)->title(), QStringLiteral("Everyday"));
    // The top row is never renamed.
    b.renameItem(library, QStringLiteral("Mine"));
    EXPECT_EQ(posts, 1);
    // The observer counts into a local variable, so it is removed before the test returns.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Put back, since the preference is shared and other tests expect the flat library.
    KFPreferenceWrapper::sharedPreferenceWrapper().setBool(false, QStringLiteral("ResourceBrowser ShowCategories"));
}

TEST_F(ResourceBrowserTest, AStencilRowsTipIsTheDescriptionOfItsOpenedStencil)
{
    const QString path = saveStencil(QStringLiteral("Arrows.mvstencil"));
    saveStencil(QStringLiteral("Basic/Boxes.mvstencil"));
    KMResourceController& b = open();
    QTreeWidgetItem* library = topRow(KMStencilSourceList::All);
    library->setExpanded(true);
    KMResourceItem* arrows = b.itemForRow(library->child(0));
    ASSERT_EQ(arrows->title(), QStringLiteral("Arrows"));
    // Not opened yet: the tip does not open it.
    EXPECT_EQ(b.toolTipForItem(arrows), QString());
    // None of the open documents may belong to this stencil, which shows that asking for the tip
    // did not load the file.
    for (const Ref<KMAbstractDocument>& document : KMDocumentController::sharedDocumentController().documents())
        EXPECT_NE(document->stencilReference(), arrows->stencilReference());

    b.showResourceReference(Ref<KFObject>(arrows));
    ASSERT_EQ(stencilTiles().size(), 1);
    GraphDocument* document = stencilTiles().first()->document();
    ASSERT_NE(document, nullptr);
    // The description is written into the open document only and not saved, so the tip must be
    // read from there and not from the file.
    document->setUserData({{QStringLiteral("kMDItemDescription"), QStringLiteral("Arrows for flow charts")}});
    EXPECT_EQ(b.toolTipForItem(arrows), QStringLiteral("Arrows for flow charts"));
    // The recents row of the same stencil has the same tip; lists have none.
    QTreeWidgetItem* recents = topRow(KMStencilSourceList::Recent);
    ASSERT_EQ(recents->childCount(), 1);
    // The recents row is another item for the same stencil, so the tip has to depend on the
    // stencil and not on the row.
    EXPECT_EQ(b.toolTipForItem(b.itemForRow(recents->child(0))), QStringLiteral("Arrows for flow charts"));
    EXPECT_EQ(b.toolTipForItem(b.itemForRow(recents)), QString());

    // The tip as the outline shows it, over the row.
    KMResourceOutlineView* outline = b.stencilOutlineView();
    QTreeWidgetItem* row = b.rowForItem(arrows);
    ASSERT_NE(row, nullptr);
    // Scrolled to first, as the row's rectangle is given in viewport coordinates and its centre
    // should lie in the part on view.
    outline->scrollToItem(row);
    const QPoint over = outline->visualItemRect(row).center();
    QHelpEvent help(QEvent::ToolTip, over, outline->viewport()->mapToGlobal(over));
    // Sent to the viewport, which is the widget that gets an item view's mouse and help events;
    // sent to the outline, the local position would be off by its frame and header.
    QApplication::sendEvent(outline->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Arrows for flow charts"));
    // The tip's text is shared by the whole program, so it is hidden before another test reads it.
    QToolTip::hideText();

    // A stencil whose file went away has none.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(b.toolTipForItem(arrows), QString());
}

TEST_F(ResourceBrowserTest, TabAndBackTabMoveBetweenTheSourceListTheTilesAndTheGraphicsPane)
{
    saveStencil(QStringLiteral("Arrows.mvstencil"));
    KMResourceController& b = open();
    b.showResourceReference(Ref<KFObject>(b.itemForRow(topRow(KMStencilSourceList::All)->child(0))));
    // Without an active window QApplication::focusWidget() is null, and the key presses below
    // would have no receiver.
    ShellTestSupport::activateWindow(b.window());
    // Goes from the given source list through the tiles to the graphics pane and back again. A
    // failed ASSERT ends only this lambda, not the test around it.
    const auto walk = [&](QWidget* source) {
        source->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), source);
        const struct {
            Qt::Key key;
            QWidget* focus;
        } steps[] = {
            {Qt::Key_Tab, b.multipleResourceView()},
            {Qt::Key_Tab, b.multipleStencilGraphicView()},
            {Qt::Key_Backtab, b.multipleResourceView()},
            {Qt::Key_Backtab, source},
        };
        for (const auto& step : steps) {
            // The key goes to the widget that has the focus now, so each step starts where the one
            // before it ended.
            QTest::keyClick(QApplication::focusWidget(), step.key);
            EXPECT_EQ(QApplication::focusWidget(), step.focus) << step.key;
        }
    };
    walk(b.stencilOutlineView());
    // The pop-up form takes the outline's place in the loop.
    dragTopDivider(20);
    ASSERT_EQ(b.stencilSelectionMode(), 0);
    walk(b.stencilPopUp());
    dragTopDivider(150);
    ASSERT_EQ(b.stencilSelectionMode(), 1);
    // Walked once more, because the swap back has to put the outline into the focus loop again in
    // place of the pop-up.
    walk(b.stencilOutlineView());
}

TEST_F(ResourceBrowserTest, TheBrowserStepsAsideWhileTheProgramIsInactiveUnlessTheUserClosedIt)
{
    KMResourceController& b = open();
    ASSERT_TRUE(b.isVisible());
    // Emitted by hand, so the test does not depend on a window manager. Only the listeners hear of
    // it; the program's real state stays as it was.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(b.isVisible());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(b.isVisible());

    // A window the user closed looks just like one hidden on deactivation. The browser must
    // remember which it was, or the next activation would bring a closed window back.
    b.window()->close();
    ASSERT_FALSE(b.isVisible());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(b.isVisible());
}

TEST_F(ResourceBrowserTest, TheSpinnerSitsOnABusySearchRowUntilTheSearchEndsOrTheRowGoes)
{
    saveStencil(QStringLiteral("Arrows.mvstencil"));
    KMResourceController& b = open();
    QProgressBar* spinner = b.progressIndicatorView();
    ASSERT_NE(spinner, nullptr);
    KMStencilSourceList* search = b.searchCategory();
    // Painting at once and then running the queued events lets the spinner settle, whether it is
    // placed during the paint or after it.
    const auto drawAndSettle = [&] {
        b.stencilOutlineView()->viewport()->repaint();
        QApplication::processEvents();
    };

    b.setSearchString(QStringLiteral("arrows"));
    // Set by hand, so the busy state does not depend on how long a search takes.
    search->setWantsProgressIndicator(true);
    drawAndSettle();
    ASSERT_FALSE(spinner->isHidden());
    // Over the search row's icon.
    QTreeWidgetItem* row = b.rowForItem(search);
    ASSERT_NE(row, nullptr);
    // Only the spinner's top left corner is compared, so it may be taller than the row.
    EXPECT_TRUE(b.stencilOutlineView()->visualItemRect(row).contains(spinner->geometry().topLeft()));

    // The search ends.
    search->setWantsProgressIndicator(false);
    // The list is named as changed after its flag is cleared, as the spinner is expected to go
    // without another repaint.
    b.updateStencilListsForItem(search);
    QApplication::processEvents();
    EXPECT_TRUE(spinner->isHidden());

    // Busy again, then the row goes with the search string.
    search->setWantsProgressIndicator(true);
    drawAndSettle();
    ASSERT_FALSE(spinner->isHidden());
    // The flag is still set here. The spinner must go because its row is gone, not because the
    // search ended.
    b.setSearchString(QString());
    QApplication::processEvents();
    EXPECT_TRUE(spinner->isHidden());

    // The pop-up form has no place for it.
    b.setSearchString(QStringLiteral("arrows"));
    drawAndSettle();
    ASSERT_FALSE(spinner->isHidden());
    dragTopDivider(20);
    ASSERT_EQ(b.stencilSelectionMode(), 0);
    // Again hidden while the search still counts as busy, and at once, with no events run after
    // the swap.
    EXPECT_TRUE(spinner->isHidden());
    search->setWantsProgressIndicator(false);
}

TEST_F(ResourceBrowserTest, WithFavouritesTheLibraryIsASubmenuWhoseChoiceShowsAsTheFirstRecent)
{
    saveStencil(QStringLiteral("Arrows.mvstencil"));
    saveStencil(QStringLiteral("Boxes.mvstencil"));
    KMResourceController& b = open();
    // The favourites are not added by this test. It stops if there are none, because the layout of
    // the menu below depends on them.
    const QStringList favourites = titles(manager->favoriteStencilList());
    ASSERT_FALSE(favourites.isEmpty());
    dragTopDivider(20);
    ASSERT_EQ(b.stencilSelectionMode(), 0);

    // Looks among the top-level entries only and gives null when no submenu has the title. The
    // return type is written out because the two return statements would otherwise deduce
    // different types.
    const auto submenu = [&](const QString& title) -> QMenu* {
        for (QAction* entry : b.stencilPopUpMenu()->actions())
            if (entry->menu() && entry->text() == title)
                return entry->menu();
        return nullptr;
    };
    // No search results: the favourites inline, the library in "All Menu".
    EXPECT_EQ(submenu(QStringLiteral("Favorites Menu")), nullptr);
    QMenu* all = submenu(QStringLiteral("All Menu"));
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->actions().size(), 2);
    QAction* arrows = all->actions().first();
    // Trimmed, since the entry's text may be padded for indentation.
    EXPECT_EQ(arrows->text().trimmed(), QStringLiteral("Arrows"));
    // Entries inside a submenu have a tag of their own, which tells them from the same stencil
    // listed at the top level.
    EXPECT_EQ(arrows->data().toInt(), KMResourceController::kSubmenuTag);

    // Triggered as a user's choice would be. Showing Arrows also makes it the first recent, and
    // that gives the pop-up a top-level entry to display in place of the one inside the submenu.
    arrows->trigger();
    ASSERT_EQ(stencilTiles().size(), 1);
    EXPECT_EQ(stencilTiles().first()->title(), QStringLiteral("Arrows"));
    // The pop-up shows the stencil as the first recent, a top-level entry.
    ASSERT_NE(b.selectedPopUpEntry(), nullptr);
    EXPECT_EQ(b.selectedPopUpEntry()->data().toInt(), KMResourceController::kRecentsTag);
    const QList<Ref<KFObject>> chosen = b.representedObject(b.selectedPopUpEntry());
    ASSERT_EQ(chosen.size(), 1);
    // The very object of the recents list, not merely another item for the same stencil.
    EXPECT_EQ(chosen.first().get(), manager->recentStencils().first().get());
    EXPECT_TRUE(b.stencilPopUpMenu()->actions().contains(b.selectedPopUpEntry()));

    // With search results the favourites go into "Favorites Menu".
    b.searchCategory()->addChild(manager->flatAllStencilList().first());
    b.updateStencilLists();
    QMenu* favorites = submenu(QStringLiteral("Favorites Menu"));
    ASSERT_NE(favorites, nullptr);
    ASSERT_EQ(favorites->actions().size(), favourites.size());
    EXPECT_EQ(favorites->actions().first()->text().trimmed(), favourites.first());
    EXPECT_EQ(favorites->actions().first()->data().toInt(), KMResourceController::kSubmenuTag);
}

TEST_F(ResourceBrowserTest, OfTwoTilesShowingOneStencilACanvasChangeRefreshesTheFirst)
{
    saveStencil(QStringLiteral("Arrows.mvstencil"));
    saveStencil(QStringLiteral("Boxes.mvstencil"));
    KMResourceController& b = open();
    const KMResourceItemList library = manager->flatAllStencilList();
    ASSERT_EQ(library.size(), 2);
    // Boxes, Arrows and Boxes again (its library row, then the stencil itself).
    b.updateStencilSelection({Ref<KFObject>(library.last().get()), Ref<KFObject>(library.first().get()),
                              Ref<KFObject>(library.last()->stencilReference())});
    const QList<KMStencilView*> tiles = stencilTiles();
    ASSERT_EQ(tiles.size(), 3);
    // The rest of the test needs this shared canvas; with a canvas for each tile there would be no
    // choice between them.
    ASSERT_EQ(tiles[0]->model(), tiles[2]->model());

    KMModel* canvas = tiles[2]->model();
    KMAbstractReferenceView* refreshed = nullptr;
    NotificationCenter::defaultCenter().addObserver(this, GraphicsDidChangeNotification, canvas, [&](const Notification& n) {
        refreshed = b.graphicsChanged(n);
    });
    canvas->addGraphicToLayerIndex(Graphic::create<ShapedGraphic>(), 0);
    NotificationCenter::defaultCenter().removeObserver(this);
    // The change was made through the third tile's canvas, but a notification names only the
    // canvas. The first tile in order that shows it is the one refreshed.
    EXPECT_EQ(refreshed, tiles[0]);
}

TEST(ResourceBrowserResetTest, ResettingForgetsTheFrameSplitAndToolbarAndShowsANewBrowser)
{
    // This test uses no fixture, so it installs the document controller's services itself before
    // the shared browser is made.
    KMDocumentControllerServices::installAtLaunch();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    KMResourceController& first = KMResourceController::sharedResourceController();
    first.showWindow();
    QApplication::processEvents();
    const QStringList keys{QStringLiteral("NSWindow Frame ResourceBrowser"), QStringLiteral("ResourceBrowserSplitView"),
                           QStringLiteral("NSToolbar Configuration ResourceBrowser")};
    // Written after the first browser has been shown, so these recognisable values stand in for
    // whatever it had saved of itself.
    defaults.setObject(QStringLiteral("10 20 400 500"), keys[0]);
    defaults.setObject(QVariantList{60, 400, 60}, keys[1]);
    defaults.setObject(QVariantMap{{QStringLiteral("TB Display Mode"), 1}}, keys[2]);
    // Becomes null when the window is destroyed, which tells a window really gone from one only
    // hidden.
    const QPointer<Window> oldWindow(first.window());

    // The reference to the first browser must not be used after this call; a new one is fetched
    // below.
    KMResourceController::resetSharedResourceController();
    QApplication::processEvents();
    EXPECT_TRUE(oldWindow.isNull());
    KMResourceController& fresh = KMResourceController::sharedResourceController();
    // Nothing here calls showWindow() again, so the new browser has to be on screen by itself.
    EXPECT_TRUE(fresh.isVisible());
    // Nothing of the forgotten state comes back: the new window sits in the top right corner,
    // whatever it saves of itself now.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(fresh.window()->frameGeometry().topRight(), screen.topRight());
    // The new window may already have saved a frame and a split of its own, so these two keys need
    // only differ from the old values. The toolbar's key must be gone entirely.
    EXPECT_NE(defaults.objectForKey(keys[0]).toString(), QStringLiteral("10 20 400 500"));
    EXPECT_NE(defaults.objectForKey(keys[1]), QVariant(QVariantList{60, 400, 60}));
    EXPECT_FALSE(defaults.objectForKey(keys[2]).isValid());
    KMResourceController::resetSharedResourceController();
}
