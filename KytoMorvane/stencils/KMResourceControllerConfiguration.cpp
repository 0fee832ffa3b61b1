// The stencil browser's state as one property list, kept with each inspector workspace: the
// window's visibility and frame, the panes' frames, the view mode, the expanded rows and the
// selected stencils. Without a saved state the browser starts on the "Shapes" stencil.
#include "stencils/KMResourceController.h"

#include "stencils/KMStencilCategory.h"
#include "stencils/KMStencilManager.h"
#include "stencils/KMStencilSourceList.h"
#include "stencils/KMStoredEntries.h"
#include "stencils/KMResourceOutlineView.h"
#include "window/KMThinSplitView.h"

#include "document/KMStencilReference.h"

#include "AppKit/Window.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QLayout>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

#include <cmath>

namespace {

const QString kConfigurationVisibleKey = QStringLiteral("visible");
const QString kConfigurationMiniaturizedKey = QStringLiteral("miniaturized");
const QString kConfigurationFrameKey = QStringLiteral("frame");
const QString kConfigurationPanesKey = QStringLiteral("splitview");
const QString kConfigurationSelectionKey = QStringLiteral("selectedStencils");
const QString kConfigurationWellsKey = QStringLiteral("UseStencilWells");
const QString kConfigurationExpandedKey = QStringLiteral("outlineViewItems");
const QString kDefaultStencilTitle = QStringLiteral("Shapes");

// Gives nothing when the entry is absent or not a list, and otherwise its strings in order.
// Entries of other types are dropped one by one: "A", 3, "B" gives "A", "B".
std::optional<QStringList> configurationStrings(const QVariantMap& configuration, const QString& key)
{
    const QVariant value = configuration.value(key);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& entry : value.toList())
        if (entry.typeId() == QMetaType::QString)
            strings.append(entry.toString());
    return strings;
}

} // namespace

// Collects the state from the live window, except the expanded rows, which come from the user
// defaults. Before the window is loaded there is nothing to read; if that empty answer is handed
// to loadConfiguration, it counts as a first use.
std::optional<QVariantMap> KMResourceController::saveConfiguration()
{
    if (!isWindowLoaded())
        return std::nullopt;
    Window* browser = window();
    QVariantMap configuration;
    configuration.insert(kConfigurationVisibleKey, isShownToUser());
    configuration.insert(kConfigurationMiniaturizedKey, browser->isMinimized());
    configuration.insert(kConfigurationFrameKey, stringFromRect(QRectF(browser->geometry())));
    // The panes' frames top to bottom, as their sizes lay them out (a collapsed pane has no
    // frame of its own on screen).
    QVariantList panes;
    qreal top = 0;
    // With sizes 120, 300 and 80 and a handle of 1, the panes start at 0, 121 and 422. Loading
    // uses only the heights.
    for (int size : m_splitView->sizes()) {
        panes.append(stringFromRect(QRectF(0, top, m_splitView->width(), size)));
        top += size + m_splitView->handleWidth();
    }
    configuration.insert(kConfigurationPanesKey, panes);
    QVariantList selected;
    for (const Ref<KFObject>& object : selectedStencilsCollapseArray(false)) {
        auto* item = dynamic_cast<KMResourceItem*>(object.get());
        if (!item || isSourceList(item))
            continue;
        const QString text = KMStencilManager::xmlTextOfElement(KMStencilManager::flatXMLElementForObject(item));
        if (!text.isEmpty())
            selected.append(text);
    }
    configuration.insert(kConfigurationSelectionKey, selected);
    configuration.insert(kConfigurationWellsKey, shouldUseStencilWells());
    const QVariant expanded = UserDefaults::standardUserDefaults().objectForKey(stencilOutlineViewAutosaveNameKey());
    if (expanded.isValid())
        configuration.insert(kConfigurationExpandedKey, expanded);
    return configuration;
}

// The steps depend on their order: the frame is set before the pane sizes, which need its room,
// the minimum height follows both, and the selection comes last, once the lists are filled. No
// configuration at all means a first use with default rows and a default stencil, while an empty
// map leaves each missing setting alone and selects nothing.
void KMResourceController::loadConfiguration(const std::optional<QVariantMap>& configuration)
{
    Window* browser = window();
    m_configurationLoaded = true;
    const QVariantMap saved = configuration.value_or(QVariantMap());

    if (const std::optional<bool> visible = KMStoredEntries::boolean(saved, kConfigurationVisibleKey)) {
        if (*visible)
            showWindow();
        else
            browser->close();
    }
    // Each call is made only when the state differs. showNormal also shows a hidden window, so
    // calling it regardless could reopen the one just closed above.
    if (const std::optional<bool> miniaturized = KMStoredEntries::boolean(saved, kConfigurationMiniaturizedKey)) {
        if (*miniaturized && !browser->isMinimized())
            browser->showMinimized();
        else if (!*miniaturized && browser->isMinimized())
            browser->showNormal();
    }

    // A first use: the "Shapes" stencil, from the favourites when it is one.
    const QString defaultTitle = ResourceReference::localizedApplicationString(kDefaultStencilTitle, QStringLiteral("StencilNames"));
    Ref<KMResourceItem> defaultFavorite;
    QString defaultFolderPath;
    if (!configuration) {
        if (const Ref<KMStencilReference> stencil = KMStencilReference::stencilWithTitle(defaultTitle)) {
            defaultFolderPath = KMResourceItem::joinPath(QStringLiteral("FAVORITES"), stencil->category());
            if (const Ref<KMStencilCategory> folder = m_manager.categoryForPath(defaultFolderPath))
                defaultFavorite = KMStencilManager::itemWithPathInList(stencil->locationAsString(), folder->children());
        }
    }

    QStringList expanded;
    if (configuration)
        expanded = configurationStrings(saved, kConfigurationExpandedKey).value_or(QStringList());
    else {
        expanded = {QStringLiteral("RECENT"), QStringLiteral("FAVORITES")};
        // The favourite's own folder is opened too, so that its row can be seen once it is
        // selected.
        if (defaultFavorite && !expanded.contains(defaultFolderPath))
            expanded.append(defaultFolderPath);
    }
    if (!expanded.isEmpty()) {
        // The outline keeps its expanded rows in the defaults: they become these.
        UserDefaults::standardUserDefaults().setObject(expanded, stencilOutlineViewAutosaveNameKey());
        updateStencilLists();
        if (m_outline) {
            // The flag stays up while the rows are collapsed and opened by code. Its former value
            // is put back, not false, so that a reload already under way keeps its flag.
            const bool reloading = std::exchange(m_reloading, true);
            m_outline->collapseAll();
            // The iterator also visits rows inside collapsed parents, so a nested path is reopened
            // even when its parent is not listed. Rows are compared by the full path that
            // outlineViewPersistentObjectForItem builds, not by title alone.
            for (QTreeWidgetItemIterator it(m_outline); *it; ++it)
                if (expanded.contains(outlineViewPersistentObjectForItem(*it)))
                    (*it)->setExpanded(true);
            m_reloading = reloading;
        }
    }

    if (const std::optional<bool> wells = KMStoredEntries::boolean(saved, kConfigurationWellsKey))
        stencilTypeAction(*wells ? 1 : 0);

    if (const std::optional<QRectF> frame = KMStoredEntries::rectangle(saved.value(kConfigurationFrameKey)); frame && !frame->isEmpty()) {
        // The shrink limit follows the panes of the frame left: the saved frame sets its own.
        browser->setMinimumHeight(0);
        // Fractions are widened outwards to whole pixels: an x of 10.5 with a width of 300.2
        // becomes 10 and 301.
        browser->setGeometry(frame->toAlignedRect());
        // The panes get their new room now, before their saved sizes are applied to it.
        if (QLayout* layout = browser->layout())
            layout->activate();
        browser->update();
    }

    if (const QVariant frames = saved.value(kConfigurationPanesKey); frames.typeId() == QMetaType::QVariantList) {
        // Pane by pane: an unreadable entry leaves its pane as it is.
        const QVariantList entries = frames.toList();
        // Starting from the current sizes keeps panes without a saved entry: two entries for three
        // panes change the first two, and surplus entries are ignored.
        QList<int> sizes = m_splitView->sizes();
        bool changed = false;
        for (int i = 0; i < std::min(int(sizes.size()), int(entries.size())); ++i) {
            if (const std::optional<QRectF> pane = KMStoredEntries::rectangle(entries[i])) {
                sizes[i] = int(std::lround(pane->height()));
                changed = true;
            }
        }
        if (changed)
            m_splitView->setSubviewSizes(sizes);
    }
    // Sets the limit again after it was dropped to 0 for a saved frame. It is worked out from the
    // tile pane's height, so it has to wait for the final pane sizes.
    applyWindowMinimumHeight();

    QList<Ref<KFObject>> items;
    if (configuration) {
        for (const QString& text : configurationStrings(saved, kConfigurationSelectionKey).value_or(QStringList()))
            if (const Ref<KMResourceItem> item = m_manager.objectFromFlatXMLString(text))
                items.append(Ref<KFObject>(item.get()));
    } else {
        KMResourceItemList recents = m_manager.recentStencils();
        if (!recents.isEmpty()) {
            items.append(Ref<KFObject>(recents.first().get()));
        } else if (defaultFavorite) {
            items.append(Ref<KFObject>(defaultFavorite.get()));
        } else if (const Ref<KMStencilReference> stencil = KMStencilReference::stencilWithTitle(defaultTitle)) {
            // The stencil is entered in the recents so that the selection has an item of the lists
            // to point at. The recents are fetched again because the earlier list was taken while
            // they were empty.
            if (m_manager.addRecent(Ref<KFObject>(stencil.get()))) {
                updateStencilListsForItem(m_manager.recentsSourceList().get());
                recents = m_manager.recentStencils();
                if (!recents.isEmpty())
                    items.append(Ref<KFObject>(recents.first().get()));
            }
        }
    }
    // Also called with no items, which clears the outline's selection when the outline is in use.
    selectConfiguredStencils(items);
    queueIndicatorCheck();
}

// Applies the selection to whichever form is active: each matching row of the outline, or the
// pop-up, which takes only the first item. Either way updateStencilSelection gets the whole list,
// including items without a row.
void KMResourceController::selectConfiguredStencils(const QList<Ref<KFObject>>& items)
{
    if (m_stencilSelectionMode == 1 && m_outline) {
        const bool reloading = std::exchange(m_reloading, true);
        m_outline->clearSelection();
        QTreeWidgetItem* first = nullptr;
        for (const Ref<KFObject>& object : items) {
            if (QTreeWidgetItem* row = rowForItem(dynamic_cast<KMResourceItem*>(object.get()))) {
                row->setSelected(true);
                if (!first)
                    first = row;
            }
        }
        m_reloading = reloading;
        updateStencilSelection(items);
        if (first)
            m_outline->scrollToItem(first);
        return;
    }
    if (!items.isEmpty()) {
        selectEntry(menuItemMatchingObject({items.first()}));
        setStencilsPopUpImage();
    }
    updateStencilSelection(items);
}

// ---- Item paths -----------------------------------------------------------------------------------

QString KMResourceController::outlineViewPersistentObjectForItem(const QTreeWidgetItem* row) const
{
    QStringList segments;
    // Climbs from the row to its top-level parent, putting each name in front: a stencil "Arrow"
    // in a folder "Basic" under "FAVORITES" gives "FAVORITES/Basic/Arrow". A row without an item
    // adds an empty segment.
    for (const QTreeWidgetItem* at = row; at; at = at->parent()) {
        KMResourceItem* item = itemForRow(at);
        auto* folder = dynamic_cast<KMStencilCategory*>(item);
        segments.prepend(folder ? folder->pathSegment() : item ? item->title() : QString());
    }
    return segments.join(QLatin1Char('/'));
}

Ref<KMResourceItem> KMResourceController::outlineViewItemForPersistentObject(const QString& path) const
{
    KMResourceItemList lists;
    for (const Ref<KMStencilSourceList>& list : categoryList())
        lists.append(Ref<KMResourceItem>(list.get()));
    return persistentItemForPathComponents(path.split(QLatin1Char('/'), Qt::SkipEmptyParts), lists);
}

// Follows the path one level at a time, with folders matched by path segment and stencils by
// title. A stencil can only match the last component, since the walk descends through folders
// alone; the first match in list order wins.
Ref<KMResourceItem> KMResourceController::persistentItemForPathComponents(QStringList components,
                                                                          const KMResourceItemList& children) const
{
    KMResourceItemList level = children;
    // One level per component: a path is never longer than the tree is deep.
    while (!components.isEmpty()) {
        // A reference into components, valid only until removeFirst below.
        const QString& first = components.first();
        Ref<KMResourceItem> match;
        for (const Ref<KMResourceItem>& child : level) {
            auto* folder = dynamic_cast<KMStencilCategory*>(child.get());
            if (folder && folder->pathSegment() == first) {
                match = child;
                break;
            }
            if (!folder && components.size() == 1 && child && child->stencilReference() && child->title() == first)
                return child;
        }
        components.removeFirst();
        if (!match)
            return {};
        if (components.isEmpty())
            return match;
        // match is only set after a successful cast to KMStencilCategory, so the static_cast
        // holds. Source lists get their children from childrenForCategory instead.
        level = dynamic_cast<KMStencilSourceList*>(match.get()) ? childrenForCategory(match.get())
                                                                : static_cast<KMStencilCategory*>(match.get())->children();
    }
    // Reached only when the path had no components to begin with.
    return {};
}
