// The stencil browser's source list: the outline of the four lists with their folders and
// stencils, the compact pop-up form that replaces it in a short pane, renaming folders, and the
// spinner of a busy list.
#include "stencils/KMResourceController.h"

#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMResourceOutlineView.h"
#include "stencils/KMResourceReferenceCell.h"
#include "stencils/KMStencilBrowserMessage.h"
#include "stencils/KMStencilCategoryAlias.h"
#include "stencils/KMStencilImageView.h"
#include "stencils/KMStencilManager.h"
#include "window/KMThinSplitView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/KMStencilReference.h"

#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QHelpEvent>
#include <QToolTip>

namespace {

// Column 0 of each row made by makeRow holds the address of its item under this role, as a plain
// number without ownership.
constexpr int kItemRole = Qt::UserRole + 1;
// Bounds the recursion in fillChildren and createSubItems, so nesting without end cannot run the
// stack out.
constexpr int kMaxDepth = KMStencilCategory::kMaxScanDepth;
const QString kShowPathsKey = QStringLiteral("ResourceBrowser ShowPaths");
const QString kShowCategoriesKey = QStringLiteral("ResourceBrowser ShowCategories");

KMResourceItem* itemOfIndex(const QModelIndex& index)
{
    // Only column 0 carries the address, so an index in column 1 is first moved over. Missing data
    // converts to 0 and so gives null. The pointer holds good only while m_rowItems keeps its
    // reference to the item.
    return reinterpret_cast<KMResourceItem*>(index.siblingAtColumn(0).data(kItemRole).value<quintptr>());
}

bool isFolder(const KMResourceItem* item)
{
    // Lists count as folders here too. A null item gives false.
    return dynamic_cast<const KMStencilCategory*>(item) != nullptr;
}

// Rows drawn by the library's row cell: icon (or the spinner's place) and title.
class ReferenceCellDelegate : public QStyledItemDelegate {
public:
    ReferenceCellDelegate(KMResourceOutlineView* outline, const KMResourceController* browser)
        : QStyledItemDelegate(outline), m_outline(outline), m_browser(browser)
    {
    }

    // Handles tool tips only and passes other help events on. An empty tip hides the one still
    // showing from another row, and true is returned in both cases because the event has been
    // dealt with.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString tip = m_browser->toolTipForItem(itemOfIndex(index));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
        return true;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        KMResourceItem* item = itemOfIndex(index);
        KMResourceReferenceCell cell(index.column() == 0 ? 0 : 1);
        // The name column is drawn from the item itself; the path column, or a row without an
        // item, is drawn from its text.
        if (index.column() == 0 && item)
            cell.setItem(Ref<KMResourceItem>(item));
        else
            cell.setString(index.data(Qt::DisplayRole).toString());
        KMResourceReferenceCell::RowState state;
        // The item is looked up through column 0, so both columns of a list's row are drawn in the
        // source list state.
        state.sourceList = dynamic_cast<KMStencilSourceList*>(item) != nullptr;
        state.highlighted = m_outline->selectionModel()->isSelected(index);
        state.active = m_outline->isActive();
        // The painter is shared by the rows of a pass; without saving and restoring, what one cell
        // sets would carry over into the next.
        painter->save();
        cell.drawInterior(*painter, QRectF(option.rect), state);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool sourceList = dynamic_cast<KMStencilSourceList*>(itemOfIndex(index)) != nullptr;
        // The width follows Qt's own measure, while the height depends only on whether the row is
        // a list or something below it.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     int(sourceList ? KMResourceController::kSourceListRowHeight : KMResourceController::kRowHeight));
    }

private:
    KMResourceOutlineView* m_outline;
    const KMResourceController* m_browser;
};

// The place of an item in the expanded-rows list.
QString expansionPath(const KMResourceItem* item)
{
    // Lists are stored by their path segment, everything else by its virtual path. A missing item
    // gives an empty path, which noteExpansion does not store.
    if (auto* list = dynamic_cast<const KMStencilSourceList*>(item))
        return list->pathSegment();
    return item ? item->virtualPath() : QString();
}

} // namespace

// ---- The outline ------------------------------------------------------------------------------

void KMResourceController::setupOutline()
{
    // The second column holds the stencil paths. It always exists, and updateColumnWidths hides or
    // shows it to follow the preference.
    m_outline->setColumnCount(2);
    m_outline->setHeaderLabels({QStringLiteral("name"), QStringLiteral("description")});
    m_outline->setItemDelegate(new ReferenceCellDelegate(m_outline, this));
    // A click on a selected row or the edit key starts renaming, but only in rows that makeRow has
    // marked editable.
    m_outline->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_outline->setAcceptDrops(true);
    m_outline->setDragEnabled(true);
    m_outline->setDragDropMode(QAbstractItemView::DragDrop);
    // m_reloading marks changes made by the code itself. Methods that rebuild, open or select rows
    // set it, so that these handlers react only to the user and do not store states or reload
    // tiles halfway through a rebuild.
    connect(m_outline, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_reloading)
            outlineSelectionDidChange();
    });
    connect(m_outline, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* row) {
        if (!m_reloading)
            noteExpansion(row, true);
    });
    // The spinner check is queued even during a reload, unlike the storing of the closed state.
    connect(m_outline, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* row) {
        if (!m_reloading)
            noteExpansion(row, false);
        queueIndicatorCheck();
    });
    // Qt sends this signal for any change to a row's data, not just for finished edits, hence the
    // check for the flag and for the name column.
    connect(m_outline, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        if (!m_reloading && column == 0)
            renameItem(row, row->text(0));
    });
    // The listener is set on the cell class and not on this object, so it can still be called
    // after the browser is gone; the guarded pointer turns such a call into nothing.
    QPointer<KMResourceController> self(this);
    KMResourceReferenceCell::setIconFrameListener([self](const QRectF& frame, KMResourceItem* item) {
        if (self)
            self->noteIconFrame(frame, item);
    });
    connect(m_popUpMenu, &QMenu::triggered, this, [this](QAction* entry) { selectStencilsAction(entry); });
    updateColumnWidths();
}

// The one place that decides what stands under a row: the manager's lists for recents, favourites
// and all stencils, own children for the search list and folders, and an empty list for anything
// else.
KMResourceItemList KMResourceController::childrenForCategory(KMResourceItem* item) const
{
    auto* list = dynamic_cast<KMStencilSourceList*>(item);
    if (list && list != m_searchCategory.get()) {
        switch (list->type()) {
        case KMStencilSourceList::Recent:
            return m_manager.recentStencils();
        case KMStencilSourceList::Favorites:
            return m_manager.favoriteStencilList();
        case KMStencilSourceList::All:
            // The preference chooses between the library in its folders and one flat list of
            // stencils.
            return KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(kShowCategoriesKey)
                       ? m_manager.allStencilList()
                       : m_manager.flatAllStencilList();
        case KMStencilSourceList::SearchResults:
            return m_searchCategory->children();
        default:
            return {};
        }
    }
    // Only the search list itself gets this far; any other list has returned from the switch
    // above.
    if (list)
        return m_searchCategory->children();
    if (auto* folder = dynamic_cast<KMStencilCategory*>(item))
        return folder->children();
    return {};
}

KMResourceItem* KMResourceController::itemForRow(const QTreeWidgetItem* row) const
{
    // An unknown row gives null. The result is a plain pointer whose item is kept alive by
    // m_rowItems, so it must not be held past a reload.
    return row ? m_rowItems.value(row).get() : nullptr;
}

QTreeWidgetItem* KMResourceController::topRowFor(const KMResourceItem* list) const
{
    if (!m_outline)
        return nullptr;
    // Looks at top-level rows only, and gives null for a list without a row, such as the search
    // results while there is no text.
    for (int i = 0; i < m_outline->topLevelItemCount(); ++i)
        if (itemForRow(m_outline->topLevelItem(i)) == list)
            return m_outline->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem* KMResourceController::rowForItem(const KMResourceItem* item) const
{
    if (!m_outline || !item)
        return nullptr;
    // The first row showing it, in the order rows show (lists, then their children).
    QTreeWidgetItemIterator it(m_outline);
    for (; *it; ++it)
        if (itemForRow(*it) == item)
            return *it;
    return nullptr;
}

// Makes a row that is not yet in the tree; the caller has to add it, and ownership passes to the
// tree with that.
QTreeWidgetItem* KMResourceController::makeRow(const Ref<KMResourceItem>& item)
{
    auto* row = new QTreeWidgetItem;
    // This reference keeps the item alive for as long as the row carries its bare address, so the
    // entry and the row must go together: see forgetRows and reloadOutline.
    m_rowItems.insert(row, item);
    row->setData(0, kItemRole, QVariant::fromValue(quintptr(item.get())));
    row->setText(0, item->title());
    // The path is written only when the row is made, so toggleShowPathsAction has to update the
    // lists for a change to show.
    if (KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(kShowPathsKey))
        if (KMStencilReference* stencil = item->stencilReference())
            row->setText(1, stencil->normalizedPath());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // A message row is never selectable, whatever the item itself answers, so it cannot end up
    // among the selected stencils.
    if (item->isSelectable() && !dynamic_cast<KMStencilBrowserMessage*>(item.get()))
        flags |= Qt::ItemIsSelectable;
    // Folders (lists among them) can be renamed; stencils and folder aliases cannot.
    if (isFolder(item.get()))
        flags |= Qt::ItemIsEditable;
    row->setFlags(flags);
    // The arrow shows on a folder even when it has no children.
    if (isFolder(item.get()))
        row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return row;
}

// Builds the rows below one row, folder by folder. Callers start at depth 0; a folder deeper than
// kMaxDepth still gets its own row, but nothing is filled in beneath it.
void KMResourceController::fillChildren(QTreeWidgetItem* row, KMResourceItem* item, int depth)
{
    if (depth > kMaxDepth)
        return;
    const KMResourceItemList children = childrenForCategory(item);
    // The child rows are gathered first and added in one go. Each folder is filled before it joins
    // its parent, so the tree takes in finished branches instead of single rows.
    QList<QTreeWidgetItem*> rows;
    rows.reserve(children.size());
    for (const Ref<KMResourceItem>& child : children) {
        if (!child)
            continue;
        QTreeWidgetItem* childRow = makeRow(child);
        if (isFolder(child.get()))
            fillChildren(childRow, child.get(), depth + 1);
        else
            childRow->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        rows.append(childRow);
    }
    row->addChildren(rows);
}

// Removes the entries of all rows below this one but leaves the row's own. It has to run before
// those rows are deleted, because it walks them and m_rowItems is keyed by their addresses.
void KMResourceController::forgetRows(QTreeWidgetItem* row)
{
    for (int i = 0; i < row->childCount(); ++i) {
        forgetRows(row->child(i));
        m_rowItems.remove(row->child(i));
    }
}

// Opens the rows whose paths are stored. The row must already be in the tree, since Qt ignores
// opening a row without a view, and callers keep m_reloading set so that nothing is written back
// while it runs.
void KMResourceController::restoreExpansion(QTreeWidgetItem* row)
{
    const QStringList expanded =
        UserDefaults::standardUserDefaults().objectForKey(stencilOutlineViewAutosaveNameKey()).toStringList();
    QList<QTreeWidgetItem*> pending{row};
    while (!pending.isEmpty()) {
        QTreeWidgetItem* next = pending.takeLast();
        if (next->childCount() == 0)
            continue;
        // A folder is opened even if the one above it is closed; it then shows open as soon as its
        // parent is opened.
        if (expanded.contains(expansionPath(itemForRow(next))))
            next->setExpanded(true);
        for (int i = 0; i < next->childCount(); ++i)
            pending.append(next->child(i));
    }
}

void KMResourceController::noteExpansion(QTreeWidgetItem* row, bool expanded)
{
    const QString path = expansionPath(itemForRow(row));
    if (path.isEmpty())
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QStringList paths = defaults.objectForKey(stencilOutlineViewAutosaveNameKey()).toStringList();
    // Removed before it is added, so a path is stored at most once. With A and B stored, opening A
    // gives B, A, and closing it then leaves B.
    paths.removeAll(path);
    if (expanded)
        paths.append(path);
    defaults.setObject(paths, stencilOutlineViewAutosaveNameKey());
}

void KMResourceController::reloadOutline()
{
    // The selection is kept list by list: one stencil may show in several lists.
    QList<std::pair<const KMResourceItem*, const KMResourceItem*>> selected;
    // Each selected row is noted as a pair of its list and its item. After the clear below these
    // pointers are only compared and never followed, because dropping the rows may release the
    // items.
    for (QTreeWidgetItem* row : m_outline->selectedItems()) {
        QTreeWidgetItem* top = row;
        while (top->parent())
            top = top->parent();
        selected.append(std::make_pair(static_cast<const KMResourceItem*>(itemForRow(top)),
                                       static_cast<const KMResourceItem*>(itemForRow(row))));
    }
    // Clearing and selecting rows would otherwise call outlineSelectionDidChange, and the tiles
    // would follow each passing state.
    const bool reloading = std::exchange(m_reloading, true);
    m_outline->clear();
    m_rowItems.clear();
    for (const Ref<KMStencilSourceList>& list : categoryList()) {
        // The search results have a row only while there is a search text.
        if (list == m_searchCategory && !isDefinedSearchString())
            continue;
        QTreeWidgetItem* top = makeRow(Ref<KMResourceItem>(list.get()));
        // Added before it is filled and opened, because restoreExpansion works only on rows that
        // are in the tree.
        m_outline->addTopLevelItem(top);
        fillChildren(top, list.get(), 0);
        restoreExpansion(top);
        for (const auto& [listItem, item] : selected) {
            if (listItem != list.get())
                continue;
            if (item == list.get()) {
                top->setSelected(true);
                continue;
            }
            // The iterator starts past the list's own row and stops at the next row without a
            // parent, which keeps the search within this list. The first row with the item is
            // selected.
            QTreeWidgetItemIterator it(top);
            for (++it; *it && (*it)->parent(); ++it) {
                QTreeWidgetItem* candidate = *it;
                QTreeWidgetItem* up = candidate;
                while (up->parent())
                    up = up->parent();
                if (up != top)
                    break;
                if (itemForRow(candidate) == item) {
                    candidate->setSelected(true);
                    break;
                }
            }
        }
    }
    m_reloading = reloading;
}

// Brings one item's rows up to date at the least cost: the pop-up form remakes its menu, an item
// that is null or has no row causes a full reload, and otherwise only the children of its rows are
// replaced.
void KMResourceController::updateStencilListsForItem(KMResourceItem* item)
{
    // Before the window is loaded there is nothing to update.
    if (!isWindowLoaded() || !m_outline)
        return;
    if (m_stencilSelectionMode == 0) {
        recreateStencilPopUpMenu();
    } else if (!item || !rowForItem(item)) {
        reloadOutline();
    } else {
        const bool reloading = std::exchange(m_reloading, true);
        // An item may show in several lists. Its rows are collected before any is touched, since
        // the loop below deletes children that a running iterator could be standing on.
        QList<QTreeWidgetItem*> rows;
        for (QTreeWidgetItemIterator it(m_outline); *it; ++it)
            if (itemForRow(*it) == item)
                rows.append(*it);
        for (QTreeWidgetItem* row : rows) {
            // Rows under it that were selected stay selected when they are still there: the same
            // item, or failing that the same stencil.
            QList<const KMResourceItem*> selectedItems;
            QList<const KMStencilReference*> selectedStencils;
            for (QTreeWidgetItemIterator it(row); *it; ++it) {
                if (*it != row && !(*it)->parent())
                    break;
                if ((*it)->isSelected() && *it != row) {
                    selectedItems.append(itemForRow(*it));
                    selectedStencils.append(itemForRow(*it)->stencilReference());
                }
            }
            // The order matters: the entries go while the child rows still exist. takeChildren
            // then hands over ownership of these rows, so they are deleted here.
            forgetRows(row);
            qDeleteAll(row->takeChildren());
            row->setText(0, item->title());
            fillChildren(row, item, 0);
            restoreExpansion(row);
            for (int i = 0; i < row->childCount(); ++i) {
                QTreeWidgetItem* child = row->child(i);
                KMResourceItem* childItem = itemForRow(child);
                const KMStencilReference* stencil = childItem->stencilReference();
                // New search results may be new items for the same stencils, so a match by stencil
                // counts too. Selected folders can put null into selectedStencils, hence the test
                // for null before that comparison.
                if (selectedItems.contains(childItem) || (stencil && selectedStencils.contains(stencil)))
                    child->setSelected(true);
            }
        }
        m_reloading = reloading;
    }
    queueIndicatorCheck();
}

void KMResourceController::outlineSelectionDidChange()
{
    // The selection is passed on uncollapsed, so a selected folder or list arrives as itself and
    // not as its stencils.
    updateStencilSelection(selectedStencilsCollapseArray(false));
    queueIndicatorCheck();
}

// Gives the chosen objects of whichever form is in use. Without collapsing, folders stay folders;
// with it, each item is replaced by its leaves, null objects are dropped, and the result goes
// through cleanupResourceReferenceItems.
QList<Ref<KFObject>> KMResourceController::selectedStencilsCollapseArray(bool collapse) const
{
    QList<Ref<KFObject>> items;
    if (m_stencilSelectionMode == 1 && m_outline) {
        QList<QTreeWidgetItem*> rows = m_outline->selectedItems();
        // Top row first, as the rows show.
        QList<std::pair<int, QTreeWidgetItem*>> ordered;
        // Qt does not promise the order of selectedItems, so each row is paired with its number
        // and sorted by it: rows chosen as 7, then 2, come out as 2, 7.
        for (QTreeWidgetItem* row : rows)
            ordered.append({m_outline->rowForItem(row), row});
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : ordered)
            items.append(Ref<KFObject>(itemForRow(entry.second)));
    } else if (m_stencilSelectionMode == 0) {
        items = representedObject(m_selectedEntry);
    }
    if (!collapse)
        return items;
    QList<Ref<KFObject>> leaves;
    for (const Ref<KFObject>& object : items) {
        if (auto* item = dynamic_cast<KMResourceItem*>(object.get())) {
            KMResourceItemList itemLeaves;
            item->addLeavesToArray(itemLeaves);
            for (const Ref<KMResourceItem>& leaf : itemLeaves)
                leaves.append(Ref<KFObject>(leaf.get()));
        } else if (object) {
            leaves.append(object);
        }
    }
    return cleanupResourceReferenceItems(leaves);
}

void KMResourceController::renameItem(QTreeWidgetItem* row, const QString& text)
{
    if (!row || m_outline->rowForItem(row) <= 0)
        return;
    // Only folders take a new name. An edit that ends with the old title returns here and posts no
    // notification.
    auto* folder = dynamic_cast<KMStencilCategory*>(itemForRow(row));
    if (!folder || text == folder->title())
        return;
    folder->setTitle(text);
    NotificationCenter::defaultCenter().post(KMStencilManager::StencilCategoryListHasChangedNotification);
    // Setting the text raises itemChanged, which would call this method again; the flag stops
    // that.
    const bool reloading = std::exchange(m_reloading, true);
    row->setText(0, folder->title());
    m_reloading = reloading;
}

void KMResourceController::toggleShowPathsAction()
{
    KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    preferences.setBool(!preferences.boolForKey(kShowPathsKey), kShowPathsKey);
    // The column is shown or hidden first; the rows are then made again, as only makeRow writes
    // the paths.
    updateColumnWidths();
    updateStencilLists();
}

void KMResourceController::toggleShowCategoriesAction()
{
    KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    // childrenForCategory reads this when the All list is filled, so the lists must be updated
    // afterwards.
    preferences.setBool(!preferences.boolForKey(kShowCategoriesKey), kShowCategoriesKey);
    updateStencilLists();
}

void KMResourceController::updateColumnWidths()
{
    if (!m_outline)
        return;
    QHeaderView* header = m_outline->header();
    // With this on, Qt would stretch the last column whatever its resize mode says.
    header->setStretchLastSection(false);
    if (KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(kShowPathsKey)) {
        // Three quarters of the window's minimum width, taken as at least 200: a minimum of 400
        // gives 300, and one of 120 gives 150. The path column stretches over the rest.
        const int nameWidth = std::max(100, int(0.75 * std::max(200, window()->minimumWidth())));
        header->setSectionResizeMode(0, QHeaderView::Interactive);
        header->resizeSection(0, nameWidth);
        header->setSectionResizeMode(1, QHeaderView::Stretch);
        m_outline->setColumnHidden(1, false);
    } else {
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        m_outline->setColumnHidden(1, true);
    }
}

// ---- The pop-up form ----------------------------------------------------------------------------

QList<Ref<KFObject>> KMResourceController::representedObject(const QAction* entry) const
{
    // No entry, or one that is not in the table, gives an empty list.
    return entry ? m_entryObjects.value(entry) : QList<Ref<KFObject>>();
}

QAction* KMResourceController::addEntry(QMenu* menu, const QString& title, const QList<Ref<KFObject>>& object,
                                        int indentation, int tag)
{
    // Levels are shown by four leading spaces each, so level 2 starts with eight. selectEntry
    // trims them off again for the pop-up's own text.
    QAction* entry = menu->addAction(QString(indentation * 4, QLatin1Char(' ')) + title);
    // The tag travels with the entry; selectStencilsAction reads it to learn whether the choice
    // came from a submenu.
    entry->setData(tag);
    m_entryObjects.insert(entry, object);
    return entry;
}

// Writes a tree as a flat run of entries: each folder's children follow it directly, one level
// further in and with the same tag.
void KMResourceController::createSubItems(const KMResourceItemList& items, QMenu* menu, int indentation, int tag)
{
    if (indentation > kMaxDepth)
        return;
    for (const Ref<KMResourceItem>& item : items) {
        // Messages and items without a title get no entry, and a folder passed over here takes its
        // children with it.
        if (!item || dynamic_cast<KMStencilBrowserMessage*>(item.get()) || item->title().isEmpty())
            continue;
        addEntry(menu, item->displayTitle(), {Ref<KFObject>(item.get())}, indentation, tag);
        if (auto* folder = dynamic_cast<KMStencilCategory*>(item.get()))
            createSubItems(folder->children(), menu, indentation + 1, tag);
    }
}

void KMResourceController::recreateStencilPopUpMenu()
{
    if (!m_popUpMenu)
        return;
    // Taken before the table is emptied, since afterwards the old entry no longer leads to its
    // objects. The references in the list keep them alive until the new entry is looked for.
    const QList<Ref<KFObject>> remembered = representedObject(m_selectedEntry);
    m_entryObjects.clear();
    // Clearing the menu deletes the actions it owns, so the pointer to the selected one must not
    // survive it.
    m_selectedEntry = nullptr;
    m_popUpMenu->clear();
    const auto toObjects = [](const KMResourceItemList& items) {
        QList<Ref<KFObject>> objects;
        for (const Ref<KMResourceItem>& item : items)
            objects.append(Ref<KFObject>(item.get()));
        return objects;
    };
    const KMResourceItemList results = m_searchCategory->children();
    const KMResourceItemList library = m_manager.allStencilList();
    const KMResourceItemList recents = m_manager.recentStencils();
    const KMResourceItemList favorites = m_manager.favoriteStencilList();
    // Each part appears only if it has something to show. Here the heading stands for the search
    // list itself, whereas the headings below stand for all the items of their lists at once.
    if (!results.isEmpty()) {
        addEntry(m_popUpMenu, m_searchCategory->displayTitle(), {Ref<KFObject>(m_searchCategory.get())}, 0, 0);
        createSubItems(results, m_popUpMenu, 1, 0);
    }
    if (!library.isEmpty()) {
        addEntry(m_popUpMenu, m_manager.allSourceList()->displayTitle(), toObjects(library), 0, 0);
        // Long parts move into submenus when others need the space: the library when there are
        // favourites, and the favourites when there are search results. With favourites and no
        // results, only the library is in a submenu.
        if (!favorites.isEmpty()) {
            QMenu* all = m_popUpMenu->addMenu(KMLocalizedString(QStringLiteral("All Menu")));
            createSubItems(library, all, 0, kSubmenuTag);
        } else {
            createSubItems(library, m_popUpMenu, 1, 0);
        }
    }
    if (!recents.isEmpty()) {
        addEntry(m_popUpMenu, m_manager.recentsSourceList()->displayTitle(), toObjects(recents), 0, kRecentsTag);
        createSubItems(recents, m_popUpMenu, 1, kRecentsTag);
    }
    if (!favorites.isEmpty()) {
        addEntry(m_popUpMenu, m_manager.favoritesSourceList()->displayTitle(), toObjects(favorites), 0, kFavoritesTag);
        if (!results.isEmpty()) {
            QMenu* favoritesMenu = m_popUpMenu->addMenu(KMLocalizedString(QStringLiteral("Favorites Menu")));
            createSubItems(favorites, favoritesMenu, 0, kSubmenuTag);
        } else {
            createSubItems(favorites, m_popUpMenu, 1, kFavoritesTag);
        }
    }
    // The old choice is found again by its objects. If it has no direct entry any more, null is
    // selected and the pop-up's text becomes empty.
    selectEntry(menuItemMatchingObject(remembered));
    setStencilsPopUpImage();
}

QAction* KMResourceController::menuItemMatchingObject(const QList<Ref<KFObject>>& object) const
{
    if (object.isEmpty() || !m_popUpMenu)
        return nullptr;
    // Only the menu's own entries are searched, so something that stands only in a submenu is not
    // found. The whole object list must be equal, and the first match wins: an item shown directly
    // in two parts gives the upper entry.
    for (QAction* entry : m_popUpMenu->actions())
        if (!entry->menu() && m_entryObjects.value(entry) == object)
            return entry;
    return nullptr;
}

void KMResourceController::selectEntry(QAction* entry)
{
    m_selectedEntry = entry;
    if (m_stencilPopUp)
        m_stencilPopUp->setText(entry ? entry->text().trimmed() : QString());
}

// Reads the objects and the tag from the entry before updateStencilSelection runs, and does not
// touch the entry after it.
void KMResourceController::selectStencilsAction(QAction* entry)
{
    if (!entry)
        return;
    const QList<Ref<KFObject>> objects = representedObject(entry);
    const int tag = entry->data().toInt();
    selectEntry(entry);
    updateStencilSelection(objects);
    // An entry of a submenu shows, and the pop-up then names the recent stencil it became.
    const KMResourceItemList recents = m_manager.recentStencils();
    // Entries in a submenu cannot be found by menuItemMatchingObject, so the first of the recents
    // is looked up in their place.
    if (tag == kSubmenuTag && !recents.isEmpty())
        selectEntry(menuItemMatchingObject({Ref<KFObject>(recents.first().get())}));
    setStencilsPopUpImage();
}

void KMResourceController::setStencilsPopUpImage()
{
    if (!m_popupImage)
        return;
    const QList<Ref<KFObject>> objects = representedObject(m_selectedEntry);
    const QImage folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16).toImage();
    // No object clears the image and several show a folder, both without an object. A single
    // stencil shows its own icon, and any other single object shows the folder.
    if (objects.size() != 1) {
        m_popupImage->setStencilObject({});
        m_popupImage->setImage(objects.isEmpty() ? QImage() : folderIcon);
        return;
    }
    auto* item = dynamic_cast<KMResourceItem*>(objects.first().get());
    if (item && item->stencilReference()) {
        m_popupImage->setStencilObject(Ref<KFObject>(item->stencilReference()));
        m_popupImage->setImage(item->icon());
    } else {
        m_popupImage->setStencilObject(objects.first());
        m_popupImage->setImage(folderIcon);
    }
}

// ---- Choosing the form --------------------------------------------------------------------------

bool KMResourceController::shouldSwapStencilView()
{
    if (!m_splitView || m_splitView->count() == 0)
        return false;
    QWidget* shown = m_splitView->widget(0);
    QList<int> sizes = m_splitView->sizes();
    // The height of the upper pane decides the form: above kPopUpFormHeight the outline belongs
    // there, otherwise the pop-up. The answer is true only while the wrong one is showing.
    if (sizes.first() > kPopUpFormHeight)
        return shown == m_popupView;
    // Asking also snaps a lower pane to the exact height and takes the difference from the second
    // one: a pane 10 below that height, next to one of 300, grows by 10 and leaves 290.
    if (sizes.first() != int(kPopUpFormHeight) && sizes.size() > 1) {
        sizes[1] += sizes[0] - int(kPopUpFormHeight);
        sizes[0] = int(kPopUpFormHeight);
        m_splitView->setSizes(sizes);
    }
    return shown == m_outline;
}

void KMResourceController::swapStencilView()
{
    if (!m_splitView)
        return;
    if (shouldSwapStencilView()) {
        QWidget* shown = m_splitView->widget(0);
        QWidget* other = shown == m_outline ? static_cast<QWidget*>(m_popupView) : m_outline;
        // The sizes are noted before the exchange and set again after it, so that the new widget's
        // own size wishes do not move the divider.
        const QList<int> sizes = m_splitView->sizes();
        m_splitView->replaceWidget(0, other);
        other->show();
        m_splitView->setSizes(sizes);
        // The tiles count the other way round from m_stencilSelectionMode: here 1 is the pop-up
        // form and 0 the outline.
        m_tiles->setStencilViewMode(other == m_popupView ? 1 : 0);
        updateMultipleResourceViews();
        setupKeyViewLoop();
    }
    // Taken from the widget that is really in place, and also when nothing was exchanged, so the
    // mode agrees with what is shown after any call with a splitter.
    m_stencilSelectionMode = m_splitView->widget(0) == m_outline ? 1 : 0;
}

void KMResourceController::updateStencilView()
{
    // Resizing the splitter and rebuilding the lists may lead back here; the flag keeps a swap
    // from starting within another.
    if (m_swapping)
        return;
    // Read while the old form and its mode are still in force. The references keep the chosen
    // objects alive while menu and rows are made anew.
    const QList<Ref<KFObject>> remembered = selectedStencilsCollapseArray(false);
    if (!shouldSwapStencilView())
        return;
    m_swapping = true;
    const bool leavingPopUp = m_stencilSelectionMode == 0;
    if (leavingPopUp)
        updateStencilListsForItem(m_manager.recentsSourceList().get());
    // This changes m_stencilSelectionMode, so the code after it works on the new form, while
    // leavingPopUp still tells which one was left.
    swapStencilView();
    updateStencilLists();
    if (m_stencilSelectionMode == 1) {
        // The rows are selected without a call to outlineSelectionDidChange, because the same
        // objects are chosen as before and only the form has changed.
        const bool reloading = std::exchange(m_reloading, true);
        m_outline->clearSelection();
        QTreeWidgetItem* first = nullptr;
        for (const Ref<KFObject>& object : remembered) {
            auto* item = dynamic_cast<KMResourceItem*>(object.get());
            QTreeWidgetItem* row = nullptr;
            // A stencil chosen in a heading's list shows as its row in the recents first.
            if (item)
                row = rowForItem(item);
            if (row) {
                row->setSelected(true);
                if (!first)
                    first = row;
            }
        }
        // Scrolls to the first remembered object that has a row; objects without one are simply
        // not selected.
        if (first)
            m_outline->scrollToItem(first);
        m_reloading = reloading;
    } else if (!remembered.isEmpty()) {
        auto* first = dynamic_cast<KMResourceItem*>(remembered.first().get());
        const bool inLibrary = first && KMStencilManager::listContainsItem(m_manager.allStencilList(), first);
        const bool inFavorites = first && KMStencilManager::listContainsItem(m_manager.favoriteStencilList(), first);
        // Decides whether the item can have a direct entry. Library items are looked up through
        // the recents, and so are favourites while search results are present, because
        // recreateStencilPopUpMenu then puts the favourites into a submenu. In those cases the
        // first recent stencil is selected and shown instead.
        if (first && !inLibrary && (m_searchCategory->children().isEmpty() || !inFavorites)) {
            selectEntry(menuItemMatchingObject({remembered.first()}));
        } else {
            const KMResourceItemList recents = m_manager.recentStencils();
            selectEntry(recents.isEmpty() ? nullptr : menuItemMatchingObject({Ref<KFObject>(recents.first().get())}));
            updateStencilSelection(representedObject(m_selectedEntry));
        }
        setStencilsPopUpImage();
    }
    m_swapping = false;
}

QString KMResourceController::toolTipForItem(const KMResourceItem* item) const
{
    // Lists and folders have no tip; a stencil's comes from its document, which is not opened
    // for the tip's sake.
    if (!item || isFolder(item))
        return {};
    KMStencilReference* stencil = item->stencilReference();
    if (!stencil || stencil->isFileMissing())
        return {};
    // Only documents that are already open are searched; if none belongs to the stencil, the tip
    // is empty.
    for (const Ref<KMAbstractDocument>& document : KMDocumentController::sharedDocumentController().documents())
        if (document->stencilReference() == stencil)
            return document->userData().value(QStringLiteral("kMDItemDescription")).toString();
    return {};
}

// ---- The spinner --------------------------------------------------------------------------------

void KMResourceController::noteIconFrame(const QRectF& frame, KMResourceItem* item)
{
    // Reached from the cell's drawing through the listener set in setupOutline. Only a busy item
    // is remembered and moves the spinner, so the frames of other rows leave it where it is.
    if (item && item->wantsProgressIndicator()) {
        m_progressIndicatingItem = Ref<KMResourceItem>(item);
        if (m_progressIndicator)
            m_progressIndicator->move(frame.topLeft().toPoint());
    }
    // This runs during painting, so showing or hiding the spinner is left to the queued check.
    queueIndicatorCheck();
}

void KMResourceController::queueIndicatorCheck()
{
    QPointer<KMResourceController> self(this);
    // The guarded pointer is tested when the queued call runs, as the browser may have been closed
    // in the meantime.
    queueSelectorOnce(this, QStringLiteral("fixupIndicatorVisibility"), [self] {
        if (self)
            self->fixupIndicatorVisibility();
    });
}

void KMResourceController::fixupIndicatorVisibility()
{
    if (!m_progressIndicator)
        return;
    if (m_progressIndicatingItem) {
        // The busy item is forgotten when the pop-up form is in use, when its work is over, or
        // when it no longer has a row. It is set again the next time its row is drawn while busy.
        if (m_stencilSelectionMode == 0 || !m_progressIndicatingItem->wantsProgressIndicator() ||
            !rowForItem(m_progressIndicatingItem.get()))
            m_progressIndicatingItem = {};
    }
    // isHidden tells whether the spinner itself was hidden, not whether its window can be seen, so
    // show and hide are called only when the state really changes.
    if (m_progressIndicatingItem && m_progressIndicator->isHidden())
        m_progressIndicator->show();
    else if (!m_progressIndicatingItem && !m_progressIndicator->isHidden())
        m_progressIndicator->hide();
}
