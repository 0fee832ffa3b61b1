// The stencil browser's library commands: the one menu shown as the outline's context menu and as
// the action button's menu, what it offers for which items, and what each command does to the
// library and to the browser.
#include "stencils/KMResourceController.h"

#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMRemoteStencilReference.h"
#include "stencils/KMResourceOutlineView.h"
#include "stencils/KMSearchSourceList.h"
#include "stencils/KMStencilBrowserMessage.h"
#include "stencils/KMStencilCategoryAlias.h"
#include "stencils/KMStencilCategoryStencilReference.h"
#include "stencils/KMStencilManager.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/KMStencilReference.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QTreeWidgetItem>

namespace {

// Shared by each removal entry of the menu; the text has to match its key in the commands() table,
// because performAction finds the handler by this string.
const QString kDeleteAction = QStringLiteral("delete:");

// Holds the program launcher in a function-local static, built on first use and handed out by
// reference so that setRevealCommand can replace it. The default passes program and arguments
// separately to QProcess::startDetached and does not wait for the program to end.
KMResourceController::RevealCommand& revealCommand()
{
    static KMResourceController::RevealCommand command = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return command;
}

// The stencil an item stands for: itself, or the stencil of a stencil row; null for folders and
// message rows.
KMStencilReference* stencilOf(const KFObject* object)
{
    if (auto* stencil = dynamic_cast<const KMStencilReference*>(object))
        return const_cast<KMStencilReference*>(stencil);
    auto* item = dynamic_cast<const KMResourceItem*>(object);
    // Folders and message rows can also arrive as KMResourceItem, so they are turned away before
    // stencilReference() is asked.
    if (!item || dynamic_cast<const KMStencilCategory*>(item) || dynamic_cast<const KMStencilBrowserMessage*>(item))
        return nullptr;
    return item->stencilReference();
}

bool isFolderItem(const KFObject* object)
{
    // An alias to a folder counts as a folder here, although containsByIdentity descends through
    // KMStencilCategory alone.
    return dynamic_cast<const KMStencilCategory*>(object) || dynamic_cast<const KMStencilCategoryAlias*>(object);
}

// Searches a list and its nested folders for this very object, comparing pointers. Two rows for
// the same stencil are therefore different items, which lets callers tell a recents row from a
// favorites row.
bool containsByIdentity(const KMResourceItemList& list, const KFObject* item, int depth = 0)
{
    // The limit ends the recursion even if folders were nested in a loop. The top list is depth 0,
    // and an item deeper than kMaxScanDepth is reported as absent.
    if (depth > KMStencilCategory::kMaxScanDepth)
        return false;
    for (const Ref<KMResourceItem>& entry : list) {
        if (entry.get() == item)
            return true;
        // The folder itself was compared just above, so a match on a folder wins before its
        // children are searched.
        if (auto* folder = dynamic_cast<const KMStencilCategory*>(entry.get()))
            if (containsByIdentity(folder->children(), item, depth + 1))
                return true;
    }
    return false;
}

// Gives an empty string for a null stencil and for a location that is not a file URL, so callers
// need just one isEmpty() test before they use the path.
QString localFilePath(const KMStencilReference* stencil)
{
    const QUrl local = stencil ? stencil->localLocation() : QUrl();
    return local.isLocalFile() ? local.toLocalFile() : QString();
}

} // namespace

void KMResourceController::setRevealCommand(RevealCommand command)
{
    // The launcher is one static shared by the whole process, so replacing it affects every
    // controller, not just one.
    revealCommand() = std::move(command);
}

// ---- The menu -----------------------------------------------------------------------------------

void KMResourceController::addMenuEntry(QMenu* menu, const QString& title, const QString& action,
                                        const Ref<KFObject>& item, int tag, bool enabled)
{
    // Each entry's action name is what performAction later looks up. The tag travels with the
    // entry and is read back by newCategoryAction as an insert position.
    MenuItem entry = MenuItem::add(menu, title, action, {});
    entry.setTag(tag);
    entry.setEnabled(enabled);
    // The item is filed under the entry's QAction, which comes back as the sender when the command
    // runs. An entry without an item gets no record, and validateMenuItem relies on that absence
    // to disable commands that need one.
    if (item)
        m_menuItems.insert(entry.qAction(), item);
}

Ref<KFObject> KMResourceController::representedItem(QObject* sender) const
{
    // A null sender, or one that no entry of the current menu recorded, gives a null Ref, so each
    // command has to cope with having no item.
    return sender ? m_menuItems.value(sender) : Ref<KFObject>();
}

bool KMResourceController::canUninstall(const KFObject* item) const
{
    // Both conditions are needed: a stencil can be installed and still not be uninstallable. The
    // menu and uninstall() share this test, so what is offered and what is carried out agree.
    KMStencilReference* stencil = stencilOf(item);
    return stencil && m_manager.isUninstallable(stencil) && m_manager.isResourceInstalled(stencil);
}

QMenu* KMResourceController::actionMenu(const QList<Ref<KFObject>>& items, bool filter, QWidget* parent)
{
    // Item-specific entries need exactly one item. With none or several, x stays null, and what is
    // left depends on filter: the outline's context menu comes out empty, while the action
    // button's menu still has its general commands.
    const Ref<KFObject> x = items.size() == 1 ? items.first() : Ref<KFObject>();
    // A section heading alone gets no menu, whatever filter says; this return leaves the item
    // records of the previous menu in place.
    if (x && isSourceList(x.get()))
        return nullptr;
    // A message row is neither a stencil nor a folder.
    KMStencilReference* stencil = x ? stencilOf(x.get()) : nullptr;
    const bool folder = x && isFolderItem(x.get());
    // Membership goes by identity, so it tells which list this row sits in and not whether the
    // stencil also appears elsewhere.
    const bool inRecents = x && containsByIdentity(m_manager.recentStencils(), x.get());
    const bool inFavorites = x && containsByIdentity(m_manager.favoriteStencilList(), x.get());
    // The records serve one menu at a time. Clearing them before the new entries are added keeps
    // keys of an earlier menu's actions from pointing at old items; entries of that earlier menu
    // no longer resolve to an item after this.
    m_menuItems.clear();
    auto* menu = new QMenu(parent ? parent : window());
    // Adds a separator just when there is an entry above it, so sections that turn out empty leave
    // neither a leading separator nor two in a row.
    const auto separate = [menu] {
        if (!menu->isEmpty() && !menu->actions().constLast()->isSeparator())
            menu->addSeparator();
    };
    if (stencil) {
        auto* remote = dynamic_cast<KMRemoteStencilReference*>(stencil);
        if (!remote) {
            // An internal or non-native stencil still shows the entry, but greyed and without an
            // item, so validateMenuItem refuses it as well. Editing a copy stays possible for it.
            const bool editable = !stencil->isInternal() && stencil->isNative();
            addMenuEntry(menu, KMLocalizedString(QStringLiteral("Edit Stencil")), QStringLiteral("editResourceReferences:"),
                         editable ? x : Ref<KFObject>(), 0, editable);
            addMenuEntry(menu, KMLocalizedString(QStringLiteral("Edit a Copy")), QStringLiteral("editACopy:"), x);
        }
        // Recents are tested before favorites, in the same order as in deleteItems, so the title
        // names the list the stencil will really be removed from.
        if (inRecents)
            addMenuEntry(menu, KMLocalizedString(QStringLiteral("Remove from Recent Stencils")), kDeleteAction, x);
        else if (inFavorites)
            addMenuEntry(menu, KMLocalizedString(QStringLiteral("Remove from Favorite Stencils")), kDeleteAction, x);
        if (filter)
            separate();
        const QString path = localFilePath(stencil);
        // Installing and uninstalling need a local file that isStencil accepts. A stencil that is
        // installed but not uninstallable gets neither entry.
        if (!path.isEmpty() && KMStencilReference::isStencil(path)) {
            if (canUninstall(x.get()))
                addMenuEntry(menu, KMLocalizedString(QStringLiteral("Uninstall Stencil")), QStringLiteral("uninstall:"), x);
            else if (!m_manager.isResourceInstalled(stencil))
                addMenuEntry(menu, KMLocalizedString(QStringLiteral("Install Stencil")), QStringLiteral("installStencilAction:"), x);
        }
        if (!stencil->isInternal() && !path.isEmpty())
            addMenuEntry(menu, KMLocalizedString(QStringLiteral("Show in Finder")), QStringLiteral("showInFinder:"), x);
        // The entry carries the remote reference itself instead of the row; stencilOf accepts a
        // stencil directly, so downloadStencilAction reads it back the same way. A location
        // without a host gets the plain title.
        if (remote) {
            const QString host = remote->location().host();
            const QString title = host.isEmpty() ? KMLocalizedString(QStringLiteral("Download\\U2026"))
                                                 : KMLocalizedString(QStringLiteral("Download from %1")).arg(host);
            addMenuEntry(menu, title, QStringLiteral("downloadStencilAction:"), Ref<KFObject>(remote));
        }
        // filter is true for the outline's context menu. It adds grouping here and leaves out the
        // general commands further down, which belong to the action button's menu.
        if (filter) {
            separate();
            addMenuEntry(menu, KMLocalizedString(QStringLiteral("Group in New Favorite Stencil Folder")),
                         QStringLiteral("groupStencilInNewFolder:"), x);
        }
    } else if (folder) {
        if (inFavorites)
            addMenuEntry(menu, KMLocalizedString(QStringLiteral("Delete")), kDeleteAction, x);
        else if (inRecents)
            addMenuEntry(menu, KMLocalizedString(QStringLiteral("Remove from Recent Stencils")), kDeleteAction, x);
    }
    if (!filter || folder) {
        separate();
        if (!filter)
            addMenuEntry(menu, KMLocalizedString(QStringLiteral("New Stencil")), QStringLiteral("newStencil:"), {});
        // Without a selected favorite, the new folder goes to the end of the favorites list: tag 0
        // means append in newStencilCategory.
        Ref<KFObject> parentFolder(m_manager.favoritesSourceList().get());
        int tag = 0;
        auto* item = dynamic_cast<KMResourceItem*>(x.get());
        // With a selected favorite, the new folder becomes its next sibling. An item at index 2 of
        // its parent gives tag 3, and the folder is inserted at index 3. If the item were not
        // found, indexOf would give -1 and the tag 0, which appends.
        if (item && inFavorites && item->parent()) {
            parentFolder = Ref<KFObject>(item->parent());
            tag = int(item->parent()->children().indexOf(Ref<KMResourceItem>(item))) + 1;
        }
        addMenuEntry(menu, KMLocalizedString(QStringLiteral("New Favorite Stencil Folder")),
                     QStringLiteral("newCategoryAction:"), parentFolder, tag);
    }
    if (!filter) {
        KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
        separate();
        addMenuEntry(menu, KMLocalizedString(QStringLiteral("Show Stencil Locations")), QStringLiteral("toggleShowPathsAction:"), {});
        // addMenuEntry returns nothing, so the check mark is set through the menu's last action.
        // This has to follow directly after its entry, or another entry would be ticked.
        MenuItem(menu->actions().constLast())
            .setState(preferences.boolForKey(QStringLiteral("ResourceBrowser ShowPaths")) ? MenuItem::OnState : MenuItem::OffState);
        addMenuEntry(menu, KMLocalizedString(QStringLiteral("Show Folders in Stencil Library")),
                     QStringLiteral("toggleShowCategoriesAction:"), {});
        MenuItem(menu->actions().constLast())
            .setState(preferences.boolForKey(QStringLiteral("ResourceBrowser ShowCategories")) ? MenuItem::OnState : MenuItem::OffState);
        menu->addSeparator();
        addMenuEntry(menu, KMLocalizedString(QStringLiteral("Revert to Default Favorite Stencils")),
                     QStringLiteral("revertToDefaultFavorites:"), {});
        addMenuEntry(menu, KMLocalizedString(QStringLiteral("Clear Recent Stencils")), QStringLiteral("clearRecents:"), {});
    }
    // Happens for the context menu when no single stencil or folder was given. Callers have to
    // accept a null menu.
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

QList<Ref<KFObject>> KMResourceController::itemsForRows(const QList<int>& rows) const
{
    // Rows that yield no item are skipped, so the result can be shorter than rows; actionMenu
    // counts the items and not the rows.
    QList<Ref<KFObject>> items;
    // From the last row to the first, as the outline hands them.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (KMResourceItem* item = itemForRow(m_outline ? m_outline->itemAtRow(*it) : nullptr))
            items.append(Ref<KFObject>(item));
    return items;
}

QMenu* KMResourceController::menuForResourceOutline(KMResourceOutlineView* outline, const QList<int>& rows)
{
    // With several rows selected this gives null, since the context menu has entries for a single
    // item alone.
    return actionMenu(itemsForRows(rows), true, outline);
}

QMenu* KMResourceController::menuForContextControl(QWidget* control)
{
    return actionMenu(selectedStencilsCollapseArray(false), false, control);
}

void KMResourceController::keyDown(QKeyEvent* event)
{
    // The controller passes itself as sender. It is not a menu action, so deleteItems finds no
    // recorded item and falls through to the current selection.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        deleteItems(this);
}

// ---- Commands -----------------------------------------------------------------------------------

void KMResourceController::deleteItems(QObject* sender)
{
    // Collects what to remove first and removes afterwards, because removal changes the lists and
    // rows being read. The source is the item of the sending menu entry if there is one, else the
    // selected outline rows in mode 1, else the chosen pop-up entry in mode 0. The Refs keep the
    // items alive through the removal.
    KMResourceItemList favorites;
    KMResourceItemList recents;
    const auto note = [&](const Ref<KFObject>& object) {
        auto* item = dynamic_cast<KMResourceItem*>(object.get());
        if (!item)
            return;
        if (containsByIdentity(m_manager.recentStencils(), item))
            recents.append(Ref<KMResourceItem>(item));
        else if (containsByIdentity(m_manager.favoriteStencilList(), item))
            favorites.append(Ref<KMResourceItem>(item));
    };
    // A menu entry acts on the item it was built for, even if the selection differs.
    if (sender && m_menuItems.contains(sender)) {
        note(representedItem(sender));
    } else if (m_stencilSelectionMode == 1 && m_outline) {
        const QList<int> selected = m_outline->selectedRows();
        const int recentsRow = m_outline->rowForItem(topRowFor(m_manager.recentsSourceList().get()));
        const int favoritesRow = m_outline->rowForItem(topRowFor(m_manager.favoritesSourceList().get()));
        // Position decides the list: with the recents heading at row 0 and the favorites heading
        // at row 4, rows 1 to 3 count as recents and rows from 5 on as favorites. A selected
        // heading or a row without an item ends the loop, so a selection of 2, 4 and 5 removes row
        // 2 alone.
        for (int row : selected) {
            KMResourceItem* item = itemForRow(m_outline->itemAtRow(row));
            if (row > recentsRow && row < favoritesRow && item)
                recents.append(Ref<KMResourceItem>(item));
            else if (row > favoritesRow && item)
                favorites.append(Ref<KMResourceItem>(item));
            else
                break;
        }
    } else if (m_stencilSelectionMode == 0 && m_selectedEntry) {
        // The pop-up entry's data holds the tag of its list. Entries from lists other than recents
        // and favorites remove nothing.
        const int tag = m_selectedEntry->data().toInt();
        if (tag == kRecentsTag || tag == kFavoritesTag)
            for (const Ref<KFObject>& object : representedObject(m_selectedEntry))
                if (auto* item = dynamic_cast<KMResourceItem*>(object.get()))
                    (tag == kFavoritesTag ? favorites : recents).append(Ref<KMResourceItem>(item));
    }
    // With nothing collected, selection and pop-up menu stay untouched.
    if (favorites.isEmpty() && recents.isEmpty())
        return;
    if (!favorites.isEmpty()) {
        m_manager.removeItems(favorites);
        updateStencilListsForItem(m_manager.favoritesSourceList().get());
    }
    if (!recents.isEmpty()) {
        m_manager.removeRecents(recents);
        updateStencilListsForItem(m_manager.recentsSourceList().get());
    }
    // The old selection may name items that are gone. The outline has its selection worked out
    // again; the pop-up menu is rebuilt and its first entry chosen, or null if it has none.
    if (m_stencilSelectionMode == 1) {
        updateStencilSelection(selectedStencilsCollapseArray(false));
    } else if (m_popUpMenu) {
        recreateStencilPopUpMenu();
        const QList<QAction*> entries = m_popUpMenu->actions();
        selectStencilsAction(entries.isEmpty() ? nullptr : entries.first());
    }
}

void KMResourceController::editResourceReference(KMStencilReference* stencil)
{
    if (!stencil)
        return;
    // Editing in place needs a stencil that is not internal and whose document opens as a writable
    // KMAbstractDocument. If any of this fails, the code below edits a copy instead.
    auto* document = stencil->isInternal() ? nullptr : dynamic_cast<KMAbstractDocument*>(stencil->paletteDocument());
    if (document && !document->readOnly()) {
        // Keep this order: the flag is in place when the window controllers are made, and they
        // exist when the windows are shown.
        document->setShouldEditPalette(true);
        document->makeWindowControllers();
        document->showWindows();
        KMDocumentController::sharedDocumentController().noteNewRecentDocument(document);
        return;
    }
    KMDocumentController::sharedDocumentController().copyAndEditPalette(Ref<ResourceReference>(stencil));
    // The recents section is opened in the outline, and then the first recent entry is shown. An
    // empty recents list shows nothing.
    if (QTreeWidgetItem* recentsRow = m_stencilSelectionMode == 1 ? topRowFor(m_manager.recentsSourceList().get()) : nullptr)
        recentsRow->setExpanded(true);
    const KMResourceItemList recentsList = m_manager.recentStencils();
    if (!recentsList.isEmpty())
        showResourceReference(Ref<KFObject>(recentsList.first().get()));
}

void KMResourceController::editACopy(QObject* sender)
{
    KMStencilReference* stencil = stencilOf(representedItem(sender).get());
    if (!stencil)
        return;
    // Goes straight to a copy, even where editResourceReference could open the stencil's own
    // document.
    KMDocumentController::sharedDocumentController().copyAndEditPalette(Ref<ResourceReference>(stencil));
    if (QTreeWidgetItem* recentsRow = m_stencilSelectionMode == 1 ? topRowFor(m_manager.recentsSourceList().get()) : nullptr)
        recentsRow->setExpanded(true);
    const KMResourceItemList recentsList = m_manager.recentStencils();
    if (!recentsList.isEmpty())
        showResourceReference(Ref<KFObject>(recentsList.first().get()));
}

void KMResourceController::uninstall(QObject* sender)
{
    const Ref<KFObject> item = representedItem(sender);
    // The check is repeated when the command runs, since the state may have changed after the menu
    // was built.
    if (!item || !canUninstall(item.get()))
        return;
    KMStencilReference* stencil = stencilOf(item.get());
    // Uninstalling and the list changes below may drop other references to the stencil, and it is
    // still needed for removeRecent.
    Ref<KMStencilReference> keep(stencil);
    m_manager.uninstall(stencil);
    // Removes the clicked row if it is in recents or favorites. This depends on the sender's
    // record in m_menuItems, so it has to run before another actionMenu call clears it.
    deleteItems(sender);
    m_manager.rebuildAllStencilList();
    updateStencilListsForItem(m_manager.allSourceList().get());
    // Covers a recents entry for the same stencil when the clicked row came from another list; the
    // recents rows are refreshed just when removeRecent reports true.
    if (m_manager.removeRecent(stencil))
        updateStencilListsForItem(m_manager.recentsSourceList().get());
    // deleteItems returns early for a row in neither list and then leaves the pop-up menu alone,
    // so it is rebuilt here in any case.
    if (m_stencilSelectionMode == 0)
        recreateStencilPopUpMenu();
}

void KMResourceController::installStencilAction(QObject* sender)
{
    const Ref<KFObject> item = representedItem(sender);
    KMStencilReference* stencil = stencilOf(item.get());
    if (!stencil)
        return;
    Ref<KMStencilReference> keep(stencil);
    auto* row = dynamic_cast<KMResourceItem*>(item.get());
    // Membership and the old path are read before install(), which may change the stencil's
    // location; the code after it needs the state from before.
    const bool wasRecent = row && containsByIdentity(m_manager.recentStencils(), row);
    const bool wasFavorite = row && containsByIdentity(m_manager.favoriteStencilList(), row);
    const QString oldPath = localFilePath(stencil);
    m_manager.install(stencil);
    const QString newPath = localFilePath(stencil);
    // References are rewritten just when the file has moved. If either path is empty or both are
    // equal, there is nothing to match or replace.
    if (!oldPath.isEmpty() && !newPath.isEmpty() && oldPath != newPath) {
        // Search results are updated whichever list the row came from; favorites and recents are
        // updated and announced according to where the clicked row was.
        KMStencilManager::updateStencilsWithPathInList(oldPath, newPath, m_searchCategory->children());
        NotificationCenter& center = NotificationCenter::defaultCenter();
        if (wasFavorite) {
            m_manager.updateStencilsWithPath(oldPath, newPath);
            center.post(KMStencilManager::StencilCategoryListHasChangedNotification);
        }
        if (wasRecent) {
            KMStencilManager::updateStencilsWithPathInList(oldPath, newPath, m_manager.recentStencils());
            center.post(KMStencilManager::StencilRecentsHaveChangedNotification);
        }
    }
    // Runs even if the path did not change, because the list of all stencils has to be rebuilt
    // before the outline and the resource views are refreshed from it.
    m_manager.rebuildAllStencilList();
    updateStencilLists();
    updateMultipleResourceViews();
}

void KMResourceController::showInFinder(QObject* sender)
{
    KMStencilReference* stencil = stencilOf(representedItem(sender).get());
    if (!stencil || stencil->isInternal())
        return;
    const QString path = localFilePath(stencil);
    // What gets opened is the containing folder: for /lib/flow.stencil the argument is /lib.
    if (path.isEmpty())
        return;
    // The folder holding the stencil opens in the file manager; the path is an argument of its
    // own, never text for a shell.
    revealCommand()(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
}

void KMResourceController::downloadStencilAction(QObject* sender)
{
    // A stencil that is not remote, or a sender without an item, makes the cast null, and nothing
    // is fetched.
    if (auto* remote = dynamic_cast<KMRemoteStencilReference*>(stencilOf(representedItem(sender).get())))
        remote->fetch();
}

void KMResourceController::groupStencilInNewFolder(QObject* sender)
{
    KMStencilReference* stencil = stencilOf(representedItem(sender).get());
    if (!stencil)
        return;
    // Index -1 appends the folder to the favorites. At this point it is still empty, though
    // already shown and announced.
    Ref<KMStencilCategory> folder = newStencilCategory(m_manager.favoritesSourceList().get(), -1);
    // The folder gets a new reference to the stencil, so the original row stays where it is. The
    // child arrives after newStencilCategory has refreshed and posted, which is why both are done
    // again below.
    folder->addChild(makeRef<KMStencilCategoryStencilReference>(Ref<KMStencilReference>(stencil)));
    updateStencilListsForItem(m_manager.favoritesSourceList().get());
    NotificationCenter::defaultCenter().post(KMStencilManager::StencilCategoryListHasChangedNotification);
}

void KMResourceController::newCategoryAction(QObject* sender)
{
    auto* parent = dynamic_cast<KMStencilCategory*>(representedItem(sender).get());
    if (!parent)
        return;
    // The tag is the position worked out in actionMenu, and the represented item is the parent
    // folder, not the item that was selected.
    newStencilCategory(parent, MenuItem::fromSender(sender).tag());
}

Ref<KMStencilCategory> KMResourceController::newStencilCategory(KMStencilCategory* parent, int index)
{
    auto folder = makeRef<KMStencilCategory>();
    folder->setTitle(KMLocalizedString(QStringLiteral("Untitled Category")));
    // Without a parent the folder is returned loose: no list is refreshed and no notification is
    // posted.
    if (!parent)
        return folder;
    // Zero and negative indexes append, so the front of a folder cannot be asked for here. Index 3
    // places the folder after the first three children.
    if (index < 1)
        parent->addChild(folder);
    else
        parent->addChildAtIndex(folder, index);
    // The rows have to be refreshed before rowForItem below can find one for the new folder.
    updateStencilListsForItem(parent);
    NotificationCenter::defaultCenter().post(KMStencilManager::StencilCategoryListHasChangedNotification);
    if (m_stencilSelectionMode == 1 && m_outline) {
        if (QTreeWidgetItem* favoritesRow = topRowFor(m_manager.favoritesSourceList().get()); favoritesRow && !favoritesRow->isExpanded())
            favoritesRow->setExpanded(true);
        if (QTreeWidgetItem* row = rowForItem(folder.get())) {
            // Opens each enclosing row so that the new one is visible for scrolling and title
            // editing.
            for (QTreeWidgetItem* up = row->parent(); up; up = up->parent())
                up->setExpanded(true);
            m_outline->clearSelection();
            row->setSelected(true);
            // NoUpdate moves the current item without changing the selection that was just set to
            // this one row.
            m_outline->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
            m_outline->scrollToItem(row);
            m_outline->editItem(row, 0);
        }
    }
    return folder;
}

void KMResourceController::revertToDefaultFavorites()
{
    m_manager.revertToDefaultFavorites();
    // The rows are refreshed first and the selection is applied after that, so it acts on the
    // reverted list; clearRecents follows the same order.
    updateStencilListsForItem(m_manager.favoritesSourceList().get());
    selectStencils(selectedStencils());
}

void KMResourceController::clearRecents()
{
    m_manager.clearRecents();
    updateStencilListsForItem(m_manager.recentsSourceList().get());
    selectStencils(selectedStencilsCollapseArray(false));
}

// ---- Commands by name ---------------------------------------------------------------------------

namespace {

using Command = void (*)(KMResourceController&, QObject*);

// Maps action names to plain function pointers, which the lambdas can become because they capture
// nothing. The table is built once, on first use. A new menu command needs its name here exactly
// as given to addMenuEntry; otherwise performAction hands it to the base class.
const QHash<QString, Command>& commands()
{
    static const QHash<QString, Command> table{
        {QStringLiteral("delete:"), [](KMResourceController& c, QObject* s) { c.deleteItems(s); }},
        {QStringLiteral("editResourceReferences:"),
         [](KMResourceController& c, QObject* s) { c.editResourceReference(stencilOf(c.representedItem(s).get())); }},
        {QStringLiteral("editACopy:"), [](KMResourceController& c, QObject* s) { c.editACopy(s); }},
        {QStringLiteral("uninstall:"), [](KMResourceController& c, QObject* s) { c.uninstall(s); }},
        {QStringLiteral("installStencilAction:"), [](KMResourceController& c, QObject* s) { c.installStencilAction(s); }},
        {QStringLiteral("showInFinder:"), [](KMResourceController& c, QObject* s) { c.showInFinder(s); }},
        {QStringLiteral("downloadStencilAction:"), [](KMResourceController& c, QObject* s) { c.downloadStencilAction(s); }},
        {QStringLiteral("groupStencilInNewFolder:"), [](KMResourceController& c, QObject* s) { c.groupStencilInNewFolder(s); }},
        {QStringLiteral("newStencil:"), [](KMResourceController&, QObject*) { KMDocumentController::sharedDocumentController().newPalette(); }},
        {QStringLiteral("newCategoryAction:"), [](KMResourceController& c, QObject* s) { c.newCategoryAction(s); }},
        {QStringLiteral("toggleShowPathsAction:"), [](KMResourceController& c, QObject*) { c.toggleShowPathsAction(); }},
        {QStringLiteral("toggleShowCategoriesAction:"), [](KMResourceController& c, QObject*) { c.toggleShowCategoriesAction(); }},
        {QStringLiteral("revertToDefaultFavorites:"), [](KMResourceController& c, QObject*) { c.revertToDefaultFavorites(); }},
        {QStringLiteral("clearRecents:"), [](KMResourceController& c, QObject*) { c.clearRecents(); }},
        {QStringLiteral("toggleFilterResultsAction:"), [](KMResourceController& c, QObject*) { c.toggleFilterResultsAction(); }},
        {QStringLiteral("stencilTypeAction:"),
         [](KMResourceController& c, QObject* s) { c.stencilTypeAction(MenuItem::fromSender(s).tag()); }},
    };
    return table;
}

} // namespace

bool KMResourceController::respondsToAction(const QString& action) const
{
    // Looks in the same two places as performAction, so the two answers stay in step when the
    // table grows.
    return commands().contains(action) || KAToolbarWindowController::respondsToAction(action);
}

bool KMResourceController::performAction(const QString& action, QObject* sender)
{
    // The table is consulted before the base class, so a name listed there takes precedence over a
    // base action of the same name.
    const auto command = commands().constFind(action);
    if (command == commands().cend())
        return KAToolbarWindowController::performAction(action, sender);
    command.value()(*this, sender);
    // True means that a handler was found, not that it changed anything: a command whose sender
    // carries no item returns quietly and still counts as handled.
    return true;
}

bool KMResourceController::validateMenuItem(MenuItem& item)
{
    // Besides answering whether the entry is enabled, this refreshes the check mark of the filter
    // entry each time it is validated.
    const QString action = item.action();
    if (action == QLatin1String("toggleFilterResultsAction:"))
        item.setState(shouldFilterResults() ? MenuItem::OnState : MenuItem::OffState);
    // Entries of the library menu act on the item they carry: without one they do nothing.
    static const QSet<QString> needItem{QStringLiteral("editResourceReferences:"), QStringLiteral("editACopy:"),
                                        QStringLiteral("uninstall:"), QStringLiteral("installStencilAction:"),
                                        QStringLiteral("showInFinder:"), QStringLiteral("downloadStencilAction:"),
                                        QStringLiteral("groupStencilInNewFolder:"), QStringLiteral("newCategoryAction:")};
    // The delete command is not in the set because it can also work from the selection. For the
    // names in the set, an entry that actionMenu did not record with an item is disabled,
    // including one from another menu.
    return !needItem.contains(action) || m_menuItems.contains(item.qAction());
}
