// The stencil browser's toolbar and library commands as a user meets them: the search field and
// its results row, the switch between whole stencils and wells, the menu offered for each kind of
// row and what its commands change, and arranging the favourites by dragging rows.
#include "LoopbackStencilSite.h"
#include "ResourceBrowserFixture.h"
#include "../ShellTestSupport.h"

#include "shell/KMDocumentController.h"
#include "shell/KMDocumentControllerServices.h"
#include "shell/KMMorvaneDocument.h"
#include "stencils/KMAbstractStencilView.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMRemoteStencilReference.h"
#include "stencils/KMResourceController.h"
#include "stencils/KMResourceOutlineView.h"
#include "stencils/KMSearchSourceList.h"
#include "stencils/KMStencilBrowserMessage.h"
#include "stencils/KMStencilCategoryStencilReference.h"
#include "stencils/KMStencilView.h"
#include "stencils/KMStencilWellView.h"

#include "document/KMModel.h"
#include "document/KMStencilReference.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/MenuItem.h"
#include "AppKit/Window.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/SegmentedControl.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KytoAppKit/KAToolbarItem.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

// The browser, the manager and the library folders come from ResourceBrowserTest. A test saves the
// stencils it needs and then calls open(), whose optional callback arranges the favourites or
// recents; after that it works through the browser's controls and reads the result from the
// manager, the outline rows and the saved list file.
class StencilBrowserCommandsTest : public ResourceBrowserTest {
protected:
    void SetUp() override
    {
        // The base class goes first. The settings are cleared after it and before a test opens the
        // browser, so a filter, well mode or recent search left by an earlier test is not taken
        // up.
        ResourceBrowserTest::SetUp();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        for (const QString& key : {KMResourceController::FilterResultsKey, KMStencilReference::UseStencilWellsKey,
                                   KMResourceController::RecentSearchesKey})
            defaults.removeObject(key);
        // Stands in for starting a file manager: the command is only noted and reported as
        // successful. The lambda holds this fixture's pointer, so TearDown has to clear it.
        KMResourceController::setRevealCommand([this](const QString& program, const QStringList& arguments) {
            // The additions bind tighter than <<, so one string is appended for each call. Program
            // "xdg-open" with the arguments "a" and "b" gives "xdg-open a|b".
            revealed << program + QLatin1Char(' ') + arguments.join(QLatin1Char('|'));
            return true;
        });
    }
    void TearDown() override
    {
        // The browser goes before anything it may still use, and the base class is torn down last,
        // in the reverse order of SetUp.
        browser.reset();
        KMResourceController::setRevealCommand({});
        // Some tests switch to wells, which is stored in the shared defaults and would otherwise
        // carry over to other test classes.
        UserDefaults::standardUserDefaults().removeObject(KMStencilReference::UseStencilWellsKey);
        ResourceBrowserTest::TearDown();
    }

    // A stencil of one canvas: a rectangle whose notes say "router" and an oval, saved at
    // folder/relativePath.
    QString saveStencil(const QString& folder, const QString& relativePath)
    {
        const QString path = QDir(folder).filePath(relativePath);
        // The relative path may name subfolders, such as "Set/Alpha.mvstencil", which are made
        // here before the save.
        QDir().mkpath(QFileInfo(path).absolutePath());
        Ref<KMMorvaneDocument> document = ShellTestSupport::documentWithCanvases(1);
        // Only this graphic carries the word, so a search for "router" matches one graphic out of
        // the two.
        document->models().first()->graphics().last()->setNotes(AttributedString(QStringLiteral("edge router")));
        KMError error;
        // A failed save is noted but does not stop the test, because a fatal assertion cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::StencilTypeName,
                                        KMAbstractDocument::SaveAsOperation, &error));
        // Closed so that the browser finds the stencil as a file on disk and not as a document
        // that is still open.
        document->close();
        return path;
    }
    // Searches the flat list, so the subfolder of a stencil does not matter. The first item with
    // the title is returned, and a null reference if there is none.
    Ref<KMResourceItem> libraryItem(const QString& title) const
    {
        for (const Ref<KMResourceItem>& item : manager->flatAllStencilList())
            if (item->title() == title)
                return item;
        return {};
    }
    // Reads the tiles afresh on each call. Switching between stencils and wells gives views of
    // another class, so a tile pointer should not be kept across a switch. Tiles that are not
    // stencil views are left out.
    QList<KMAbstractStencilView*> tiles() const
    {
        QList<KMAbstractStencilView*> found;
        for (KMAbstractReferenceView* tile : browser->multipleResourceView()->tiles())
            if (auto* stencil = dynamic_cast<KMAbstractStencilView*>(tile))
                found << stencil;
        return found;
    }
    // The entries of a menu: "-" for a separator, "(title)" for a disabled entry.
    static QStringList entries(const QMenu* menu)
    {
        QStringList result;
        // A row without a menu gives a list with this one text, so it can be compared in the same
        // table as the rows that have one.
        if (!menu)
            return {QStringLiteral("no menu")};
        // Separators are tested first, so they give "-" whether enabled or not. A disabled "Edit
        // Stencil" gives "(Edit Stencil)".
        for (QAction* action : menu->actions())
            result << (action->isSeparator() ? QStringLiteral("-")
                       : action->isEnabled() ? action->text()
                                             : QLatin1Char('(') + action->text() + QLatin1Char(')'));
        return result;
    }
    // The title must match exactly. A missing entry is recorded as a failure with its title before
    // null is returned, so the log says which one was looked for.
    QAction* entry(QMenu* menu, const QString& title) const
    {
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        ADD_FAILURE() << "no entry " << qPrintable(title);
        return nullptr;
    }
    // Drags rows (as the outline starts a drag of its selection) over target and drops them
    // there, with the copy modifier when copy; whether the outline took the drop.
    bool dragRows(const QList<QTreeWidgetItem*>& rows, QTreeWidgetItem* target, bool copy = false, QMimeData* data = nullptr)
    {
        KMResourceOutlineView* outline = browser->stencilOutlineView();
        // Without data from the caller, the browser makes the drag data for the rows and this
        // pointer frees it on return. Data passed in stays the caller's.
        std::unique_ptr<QMimeData> own(data ? nullptr : browser->mimeDataForOutlineRows(outline, rows));
        QMimeData* carried = data ? data : own.get();
        // If the browser gives no data for the rows, no drag can start, which counts as a refusal.
        if (!carried)
            return false;
        // The centre of the row stands for a drop on the row itself and not between two rows. The
        // row has to be visible, so callers expand its parents first.
        const QPoint at = outline->visualItemRect(target).center();
        const Qt::KeyboardModifiers modifiers = copy ? Qt::ControlModifier : Qt::NoModifier;
        // Both actions are offered, so whether the rows are moved or copied is left to the outline
        // and the modifier.
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // Enter, move and drop are sent in the order Qt sends them. They go to the viewport,
        // because that is the widget of a scroll area that receives drag events.
        QDragEnterEvent enter(at, actions, carried, Qt::LeftButton, modifiers);
        QApplication::sendEvent(outline->viewport(), &enter);
        QDragMoveEvent move(at, actions, carried, Qt::LeftButton, modifiers);
        QApplication::sendEvent(outline->viewport(), &move);
        // As in a real drag, nothing is dropped where the last move was refused.
        if (!move.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), actions, carried, Qt::LeftButton, modifiers);
        QApplication::sendEvent(outline->viewport(), &drop);
        return drop.isAccepted();
    }

    // One entry for each reveal command, as the program, a space and the arguments joined by "|".
    QStringList revealed;
};

// ---- Search ----------------------------------------------------------------------------------

TEST_F(StencilBrowserCommandsTest, ReturnInTheSearchFieldAddsTheResultsRowWithItsSpinnerAndClearingTheFieldRemovesIt)
{
    // The match on "net" must come from the title: the notes say "edge router", which does not
    // contain it. It also shows that case is ignored.
    saveStencil(internalFolder, QStringLiteral("Network.mvstencil"));
    KMResourceController& b = open();
    KASearchField* field = b.searchField();
    ASSERT_NE(field, nullptr);
    // The window is made active first, so that setFocus really gives the field the keyboard focus.
    ShellTestSupport::activateWindow(b.window());
    field->setFocus();
    int posts = 0;
    // The block refers to the local counter, so the observer has to be removed before this
    // function ends.
    NotificationCenter::defaultCenter().addObserver(this, KMResourceSearchResultsDidUpdateNotification, nullptr,
                                                    [&](const Notification&) { ++posts; });

    QTest::keyClicks(field, QStringLiteral("net"));
    EXPECT_EQ(topTitles().first(), QStringLiteral("Stencil Library")); // nothing until Return
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(topTitles().first(), QStringLiteral("Search Results"));
    // Looked up only now, because the row does not exist until Return has been pressed.
    QTreeWidgetItem* results = b.rowForItem(b.searchList());
    EXPECT_TRUE(results->isExpanded());
    // Checked before any waiting, while the search is still running. The results arrive later,
    // hence the wait on the next line.
    EXPECT_TRUE(b.searchList()->wantsProgressIndicator());
    ASSERT_TRUE(spinUntil([&] { return !b.searchList()->isActive(); }));
    EXPECT_FALSE(b.searchList()->wantsProgressIndicator());
    ASSERT_EQ(results->childCount(), 1);
    EXPECT_EQ(b.itemForRow(results->child(0))->title(), QStringLiteral("Network"));
    // SetUp removed the stored searches, so the list holds this one alone.
    EXPECT_EQ(field->recentSearches(), QStringList{QStringLiteral("net")});

    // The same string again does nothing.
    const int before = posts;
    QTest::keyClick(field, Qt::Key_Return);
    // Lets events that are already queued run, so that a search started again by mistake has a
    // chance to post its notification before the count is compared.
    QApplication::processEvents();
    EXPECT_EQ(posts, before);

    // Choosing the other mode in the field's menu clears the text and the row.
    QMenu* menu = field->searchMenu();
    entry(menu, QStringLiteral("Morvanetopia"))->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    // searchMode() gives a plain int, hence the cast of the enumerator.
    EXPECT_EQ(b.searchList()->searchMode(), int(KMSearchSourceList::RemoteSearch));
    EXPECT_EQ(topTitles().first(), QStringLiteral("Stencil Library"));

    QTest::keyClicks(field, QStringLiteral("flow"));
    QTest::keyClick(field, Qt::Key_Return);
    // The row appears as soon as the search starts. The test does not wait for remote results, so
    // it does not depend on what the search finds.
    EXPECT_EQ(topTitles().first(), QStringLiteral("Search Results"));
    field->clear(); // the field's clear button
    EXPECT_EQ(topTitles().first(), QStringLiteral("Stencil Library"));
    // Undoes the registration above while the counter it refers to still exists.
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(StencilBrowserCommandsTest, TheSearchSelectsMatchingGraphicsOrWithFilterOnLetsOnlyThemThrough)
{
    saveStencil(internalFolder, QStringLiteral("Routers.mvstencil"));
    KMResourceController& b = open();
    b.showResourceReference(Ref<KFObject>(libraryItem(QStringLiteral("Routers")).get()));
    ASSERT_EQ(tiles().size(), 1);
    // The notes say "edge router", so the upper-case text also shows that case is ignored.
    b.setSearchString(QStringLiteral("ROUTER"));
    ASSERT_EQ(tiles().first()->selectedGraphics().size(), 1);
    EXPECT_EQ(tiles().first()->selectedGraphics().first()->notes().string(), QStringLiteral("edge router"));

    // The field's menu checks "Filter" as the setting stands and toggles it.
    QMenu* menu = b.searchField()->searchMenu();
    EXPECT_FALSE(entry(menu, QStringLiteral("Filter"))->isChecked());
    entry(menu, QStringLiteral("Filter"))->trigger();
    EXPECT_TRUE(b.shouldFilterResults());
    // With the filter on, the tile itself holds the search text and lets one of its two graphics
    // through. With it off, the tile's text is empty and the match is selected instead.
    EXPECT_EQ(tiles().first()->searchString(), QStringLiteral("ROUTER"));
    EXPECT_EQ(tiles().first()->filteredGraphics().size(), 1);
    // The menu is fetched again, so the check mark is read as the setting stands now and not as it
    // was when the first menu was made.
    EXPECT_TRUE(entry(b.searchField()->searchMenu(), QStringLiteral("Filter"))->isChecked());
    b.toggleFilterResultsAction();
    EXPECT_TRUE(tiles().first()->searchString().isEmpty());
    // Turning the filter off selects the match again without the search text being entered anew.
    EXPECT_EQ(tiles().first()->selectedGraphics().size(), 1);
    // An empty search also takes away the selection that the search made.
    b.setSearchString(QString());
    EXPECT_TRUE(tiles().first()->selectedGraphics().isEmpty());
}

// ---- View mode --------------------------------------------------------------------------------

TEST_F(StencilBrowserCommandsTest, WellFromTheMenuFormActsAsSegmentOneAndEveryTileKeepsItsSelection)
{
    saveStencil(internalFolder, QStringLiteral("Set/Alpha.mvstencil"));
    saveStencil(internalFolder, QStringLiteral("Set/Beta.mvstencil"));
    KMResourceController& b = open();
    SegmentedControl* control = b.stencilTypeControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->selectedSegment(), 0);
    // Selecting two library items at once gives one tile for each.
    b.updateStencilSelection({Ref<KFObject>(libraryItem(QStringLiteral("Alpha")).get()),
                              Ref<KFObject>(libraryItem(QStringLiteral("Beta")).get())});
    ASSERT_EQ(tiles().size(), 2);
    // Only the second tile gets a selection, so a switch that loses it, or gives it to the first
    // tile, is noticed.
    tiles()[1]->setSelectedGraphics({tiles()[1]->graphics().first()});
    // The same graphic pointer is expected after both switches, so the new views must show the
    // existing graphics and not a stencil loaded again.
    Graphic* selected = tiles()[1]->selectedGraphics().first();

    QAction* item = b.toolbarItemForItemIdentifier(QStringLiteral("StencilDisplayType"));
    ASSERT_NE(item->menu(), nullptr);
    EXPECT_EQ(entries(item->menu()), (QStringList{"Normal", "Well"}));
    // The menu entry has to do what segment 1 does: store the setting, move the control and
    // replace the tiles, as the checks below follow.
    entry(item->menu(), QStringLiteral("Well"))->trigger();
    EXPECT_TRUE(KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(KMStencilReference::UseStencilWellsKey));
    EXPECT_EQ(control->selectedSegment(), 1);
    ASSERT_EQ(tiles().size(), 2);
    // The tiles are read again here, because the views from before the switch are of the other
    // kind.
    EXPECT_NE(dynamic_cast<KMStencilWellView*>(tiles()[1]), nullptr);
    EXPECT_TRUE(tiles()[0]->selectedGraphics().isEmpty());
    EXPECT_EQ(tiles()[1]->selectedGraphics(), QList<Graphic*>{selected});

    // Clicking segment 0 goes back, the selection with it.
    QTest::mouseClick(control->segmentButton(0), Qt::LeftButton);
    EXPECT_FALSE(b.shouldUseStencilWells());
    EXPECT_NE(dynamic_cast<KMStencilView*>(tiles()[1]), nullptr);
    EXPECT_EQ(tiles()[1]->selectedGraphics(), QList<Graphic*>{selected});
    // Other identifiers are the configuration's standard items.
    EXPECT_NE(b.toolbarItemForItemIdentifier(QStringLiteral("NSToolbarFlexibleSpaceItem")), nullptr);
    // An unknown identifier gives null, so callers have to check the result.
    EXPECT_EQ(b.toolbarItemForItemIdentifier(QStringLiteral("NoSuchItem")), nullptr);
}

TEST_F(StencilBrowserCommandsTest, OpeningAStencilOfAnotherFormatSwitchesTheControlToWells)
{
    KMResourceController& b = open();
    ASSERT_EQ(b.stencilTypeControl()->selectedSegment(), 0);
    // An ordinary document of one canvas. Only the file URL given next makes it count as another
    // format, and the test writes no file there.
    Ref<KMMorvaneDocument> foreign = ShellTestSupport::documentWithCanvases(1);
    foreign->setFileURL(QUrl::fromLocalFile(dataHome.filePath(QStringLiteral("Shapes.vss"))));
    // No method of the browser is called. Making a reference for the foreign document is enough to
    // move the control from segment 0 to 1, so the browser has to notice it by itself.
    Ref<KMStencilReference> reference = makeRef<KMStencilReference>(foreign.get());
    EXPECT_EQ(b.stencilTypeControl()->selectedSegment(), 1);
    EXPECT_TRUE(b.shouldUseStencilWells());
}

// ---- The library menu -------------------------------------------------------------------------

TEST_F(StencilBrowserCommandsTest, TheMenuOffersWhatEachKindOfRowAllows)
{
    saveStencil(internalFolder, QStringLiteral("Builtin.mvstencil"));
    KMResourceController& b = open([this] {
        auto folder = makeRef<KMStencilCategory>();
        folder->setTitle(QStringLiteral("Mine"));
        // The added folder comes last among the favourites, which last() below relies on.
        manager->addItem(folder);
    });
    const auto remote = KMRemoteStencilReference::remoteStencilWithURL(QUrl(QStringLiteral("https://stencils.example.org/files/a.mvstencil")));
    // The host in this reference's address is what the "Download from" entry is expected to name,
    // not the title set here.
    remote->setTitle(QStringLiteral("Shared"));
    auto remoteRow = makeRef<KMStencilCategoryStencilReference>(Ref<KMStencilReference>(remote.get()));
    // Kept as it stands before the commands run, so its size can be compared once a folder has
    // been added.
    const KMResourceItemList favorites = manager->favoriteStencilList();
    Ref<KMResourceItem> folder = favorites.last();
    const auto message = makeRef<KMStencilBrowserMessage>(AttributedString(QStringLiteral("No stencils found")));
    // Each case pairs a row's item with the entries its menu should have. The built-in stencil can
    // only be edited as a copy, so its first entry is disabled.
    const struct {
        const char* what;
        Ref<KFObject> item;
        QStringList menu;
    } cases[] = {
        {"favourites header", Ref<KFObject>(manager->favoritesSourceList().get()), {"no menu"}},
        {"favourites folder", Ref<KFObject>(folder.get()), {"Delete", "-", "New Favorite Stencil Folder"}},
        {"built-in stencil", Ref<KFObject>(libraryItem(QStringLiteral("Builtin")).get()),
         {"(Edit Stencil)", "Edit a Copy", "-", "Group in New Favorite Stencil Folder"}},
        {"remote result", Ref<KFObject>(remoteRow.get()),
         {"Download from stencils.example.org", "-", "Group in New Favorite Stencil Folder"}},
        {"message row", Ref<KFObject>(message.get()), {"no menu"}},
    };
    // The caller owns the menu that actionMenu returns, hence the unique_ptr. True asks for the
    // menu of the given rows, and false further down for that of the action button.
    for (const auto& c : cases)
        EXPECT_EQ(entries(std::unique_ptr<QMenu>(b.actionMenu({c.item}, true)).get()), c.menu) << c.what;

    // The new folder of a favourites folder's menu goes right after it, titled for renaming.
    std::unique_ptr<QMenu> menu(b.actionMenu({Ref<KFObject>(folder.get())}, true));
    entry(menu.get(), QStringLiteral("New Favorite Stencil Folder"))->trigger();
    const KMResourceItemList after = manager->favoriteStencilList();
    // Fatal, because the checks that follow take last() to be the new folder.
    ASSERT_EQ(after.size(), favorites.size() + 1);
    EXPECT_EQ(after.last()->title(), QStringLiteral("Untitled Category"));
    QTreeWidgetItem* made = b.rowForItem(after.last().get());
    ASSERT_NE(made, nullptr);
    // The new folder replaces the selection, so it is the only selected row.
    EXPECT_EQ(b.stencilOutlineView()->selectedItems(), QList<QTreeWidgetItem*>{made});
    // Its title is being edited, all of it selected for typing over.
    auto* editor = b.stencilOutlineView()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Untitled Category"));
    // The folder is already in the saved list under its provisional title, while the title is
    // still being edited.
    EXPECT_TRUE(listFileText().contains(QStringLiteral("Untitled Category")));

    // The action button's menu ends with the list commands.
    const QStringList actions = entries(std::unique_ptr<QMenu>(b.actionMenu({}, false)).get());
    // With no rows given, just the commands that need no selection are left, none of them
    // disabled.
    EXPECT_EQ(actions, (QStringList{"New Stencil", "New Favorite Stencil Folder", "-", "Show Stencil Locations",
                                    "Show Folders in Stencil Library", "-", "Revert to Default Favorite Stencils",
                                    "Clear Recent Stencils"}));
}

TEST_F(StencilBrowserCommandsTest, DeleteRemovesSelectedRecentsButNothingWhenTheSelectionStartsInTheLibrary)
{
    saveStencil(internalFolder, QStringLiteral("One.mvstencil"));
    saveStencil(internalFolder, QStringLiteral("Two.mvstencil"));
    // The recents are filled in the callback, so that both rows exist when the browser shows the
    // list.
    KMResourceController& b = open([this] {
        manager->addRecent(Ref<KFObject>(libraryItem(QStringLiteral("One")).get()));
        manager->addRecent(Ref<KFObject>(libraryItem(QStringLiteral("Two")).get()));
    });
    KMResourceOutlineView* outline = b.stencilOutlineView();
    QTreeWidgetItem* library = b.rowForItem(manager->allSourceList().get());
    // The library has to be open for its first child to have a row that can be selected.
    library->setExpanded(true);
    QTreeWidgetItem* recents = b.rowForItem(manager->recentsSourceList().get());
    ASSERT_EQ(recents->childCount(), 2);
    // The selection runs over two lists and begins with the library stencil, whose row stands
    // higher.
    outline->selectRowIndexes({outline->rowForItem(library->child(0)), outline->rowForItem(recents->child(0))});
    ShellTestSupport::activateWindow(b.window());
    outline->setFocus();
    QTest::keyClick(outline, Qt::Key_Backspace);
    // The selected recent stays as well: the whole command is dropped, not only its library part.
    EXPECT_EQ(manager->recentStencils().size(), 2);

    // The row is looked up again, because the tree may have been rebuilt since the first lookup.
    recents = b.rowForItem(manager->recentsSourceList().get());
    outline->selectRowIndexes({outline->rowForItem(recents->child(1))});
    // Backspace was tried above and Delete here. With a selection of recents only, one of the two
    // goes: 2 - 1 = 1.
    QTest::keyClick(outline, Qt::Key_Delete);
    EXPECT_EQ(titles(manager->recentStencils()).size(), 1);
}

TEST_F(StencilBrowserCommandsTest, InstallingCopiesIntoTheUserFolderAndASecondInstallChangesNothing)
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Removes the folder even when a fatal assertion leaves the test early. It refers to the path
    // declared just above, which outlives it.
    const auto cleanup = qScopeGuard([&] { QDir(QDir(downloads).filePath(QStringLiteral("Fetched"))).removeRecursively(); });
    const QString outside = saveStencil(downloads, QStringLiteral("Fetched/Racks.mvstencil"));
    KMResourceController& b = open();
    // Made from the path alone and not taken from the manager's lists, so it stands for a stencil
    // outside the library.
    Ref<KMStencilReference> stencil = makeRef<KMStencilReference>(outside, QString(), false);
    auto row = makeRef<KMStencilCategoryStencilReference>(stencil);
    std::unique_ptr<QMenu> menu(b.actionMenu({Ref<KFObject>(row.get())}, true));
    // Unlike a built-in stencil, this one can be edited in place, installed and shown in its
    // folder.
    EXPECT_EQ(entries(menu.get()), (QStringList{"Edit Stencil", "Edit a Copy", "-", "Install Stencil", "Show in Finder", "-",
                                                "Group in New Favorite Stencil Folder"}));
    entry(menu.get(), QStringLiteral("Show in Finder"))->trigger();
    // The folder that holds the stencil is opened, not the file: the argument ends in "Fetched".
    EXPECT_EQ(revealed, QStringList{QStringLiteral("xdg-open ") + QFileInfo(outside).absolutePath()});

    entry(menu.get(), QStringLiteral("Install Stencil"))->trigger();
    // Only the file name is kept, so Fetched/Racks.mvstencil becomes Racks.mvstencil directly in
    // the user folder.
    const QString installed = QDir(userFolder).filePath(QStringLiteral("Racks.mvstencil"));
    // The reference now points at the installed copy, which is how the second install finds that
    // nothing is left to do.
    EXPECT_EQ(stencil->localLocation(), QUrl::fromLocalFile(installed));
    ASSERT_TRUE(QFileInfo::exists(installed));
    // Read after the first install, so that just the effect of the second is compared.
    const QString listBefore = listFileText();
    const QDateTime stamp = QFileInfo(installed).lastModified();
    entry(menu.get(), QStringLiteral("Install Stencil"))->trigger();
    EXPECT_EQ(stencil->localLocation(), QUrl::fromLocalFile(installed));
    // An unchanged time shows that the file was not written again.
    EXPECT_EQ(QFileInfo(installed).lastModified(), stamp);
    EXPECT_EQ(listFileText(), listBefore);
    // Nothing was moved to the trash to make room for a second copy, and no message was presented.
    EXPECT_TRUE(trashed.isEmpty());
    EXPECT_TRUE(presented.isEmpty()) << qPrintable(presented.join(QLatin1Char('\n')));
}

// ---- Dragging ----------------------------------------------------------------------------------

TEST_F(StencilBrowserCommandsTest, DragsCopyIntoTheFavouritesMoveWithinThemAndAreRefusedElsewhere)
{
    saveStencil(internalFolder, QStringLiteral("Lib.mvstencil"));
    KMResourceController& b = open([this] {
        auto folder = makeRef<KMStencilCategory>();
        folder->setTitle(QStringLiteral("Box"));
        // Leaves one empty folder as the only favourite, so the expected trees below start from
        // "Box[]" whatever the default favourites are.
        manager->favoritesSourceList()->replaceChildren({folder});
        manager->serializeStencilList();
    });
    KMResourceOutlineView* outline = b.stencilOutlineView();
    // Looks the row up on each call, because a drop may rebuild the rows and leave an older
    // pointer dangling.
    const auto row = [&](const Ref<KMResourceItem>& item) { return b.rowForItem(item.get()); };
    QTreeWidgetItem* library = row(Ref<KMResourceItem>(manager->allSourceList().get()));
    library->setExpanded(true);
    const auto favoritesRow = [&] { return row(Ref<KMResourceItem>(manager->favoritesSourceList().get())); };

    // Library to the favourites header: a copy at the top; the library keeps its stencil.
    ASSERT_TRUE(dragRows({library->child(0)}, favoritesRow()));
    // In this notation a folder's children stand in brackets, so Lib lies before an empty Box at
    // the top level.
    EXPECT_EQ(tree(manager->favoriteStencilList()), QStringLiteral("Lib, Box[]"));
    EXPECT_EQ(titles(manager->flatAllStencilList()), QStringList{QStringLiteral("Lib")});
    EXPECT_TRUE(listFileText().contains(QStringLiteral("Lib")));

    // Within the favourites: into the folder, moved; with the copy modifier, copied.
    Ref<KMResourceItem> box = manager->favoriteStencilList().last();
    // A drop on the header put Lib first, so first() is Lib and last() is Box.
    ASSERT_TRUE(dragRows({row(manager->favoriteStencilList().first())}, row(box)));
    // Lib is gone from the top level, so this drag was a move.
    EXPECT_EQ(tree(manager->favoriteStencilList()), QStringLiteral("Box[Lib]"));
    // The last argument holds down the copy modifier, so Lib stays in Box and a second one appears
    // at the top.
    ASSERT_TRUE(dragRows({row(box)->child(0)}, favoritesRow(), true));
    EXPECT_EQ(tree(manager->favoriteStencilList()), QStringLiteral("Lib, Box[Lib]"));

    // A folder onto itself, and drops outside the favourites, are refused.
    outline->expandAll();
    // Taking this drop would put the folder inside itself.
    EXPECT_FALSE(dragRows({row(box)}, row(box)));
    EXPECT_FALSE(dragRows({row(box)->child(0)}, row(Ref<KMResourceItem>(manager->allSourceList().get()))));
    EXPECT_FALSE(dragRows({row(box)->child(0)}, row(Ref<KMResourceItem>(manager->recentsSourceList().get()))));
    // One comparison covers all three refusals: none of them may have changed the favourites.
    EXPECT_EQ(tree(manager->favoriteStencilList()), QStringLiteral("Lib, Box[Lib]"));

    // Data from elsewhere: garbled texts are skipped and its rows never move anything.
    Pasteboard foreign = Pasteboard::pasteboardWithUniqueName();
    foreign.declareTypes({KMResourceController::StencilDragPboardType, KMResourceController::StencilHelperDragPboardType});
    // Four entries: an unfinished tag, an unknown element, a number in place of a text, and one
    // readable category.
    foreign.setPropertyList(QVariantList{QStringLiteral("<stencil-ref"), QStringLiteral("<evil/>"), qint64(5),
                                         QStringLiteral("<category name=\"Dropped\"/>")},
                            KMResourceController::StencilDragPboardType);
    // The count agrees with the four entries, but the move indexes 0 and 1 would name existing
    // favourites and 99 lies beyond the list. A drop that followed them would take rows away.
    foreign.setPropertyList(QVariantMap{{QStringLiteral("count"), qint64(4)},
                                        {QStringLiteral("moveIndexes"), QVariantList{qint64(0), qint64(1), qint64(99)}},
                                        {QStringLiteral("dragOperation"), qint64(16)}},
                            KMResourceController::StencilHelperDragPboardType);
    // Owned by the test, because dragRows does not free data that is passed to it.
    std::unique_ptr<QMimeData> data(foreign.mimeDataCopy());
    ASSERT_TRUE(dragRows({}, favoritesRow(), false, data.get()));
    // The drop is accepted for the sake of its one readable entry, which goes to the top. Lib and
    // Box stay where they were although the indexes 0 and 1 were named.
    EXPECT_EQ(tree(manager->favoriteStencilList()), QStringLiteral("Dropped[], Lib, Box[Lib]"));
}

} // namespace
