// The stencil browser's toolbar and search: the search field with its mode and filter menu, the
// reaction to new search results, applying the search to the tiles (fading or selecting the
// matching graphics), and the switch between whole stencils and wells.
#include "stencils/KMResourceController.h"

#include "stencils/KMAbstractStencilView.h"
#include "stencils/KMContextButtonCell.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMResourceOutlineView.h"
#include "stencils/KMSearchSourceList.h"
#include "stencils/KMStencilImages.h"
#include "stencils/KMStencilManager.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/KMStencilReference.h"

#include "AppKit/MenuItem.h"
#include "AppKit/SegmentedControl.h"
#include "AppKit/ToolbarItem.h"
#include "Foundation/NotificationCenter.h"
#include "KytoAppKit/KAToolbarItem.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidgetItem>

// Read by shouldFilterResults and flipped by toggleFilterResultsAction. While it is set, the tiles
// are reset with the search string; while it is clear, they stay whole and the matches are
// selected.
const QString KMResourceController::FilterResultsKey = QStringLiteral("ResourceBrowser FilterResults");
const QString KMResourceController::RecentSearchesKey = QStringLiteral("RecentStencilSearches");

namespace {

// These identifiers serve three times: as the toolbar item's name, as the object name of its view,
// and as the key in m_toolbarItems.
const QString kSearchFieldIdentifier = QStringLiteral("SearchField");
const QString kDisplayTypeIdentifier = QStringLiteral("StencilDisplayType");
const QString kActionButtonIdentifier = QStringLiteral("ActionButton");
const QString kStencilTypeAction = QStringLiteral("stencilTypeAction:");
const QString kToggleFilterAction = QStringLiteral("toggleFilterResultsAction:");

constexpr int kSearchFieldWidth = 100;    // points
constexpr int kSearchFieldMaxWidth = 200; // points
constexpr qreal kSegmentWidth = 25;       // points
// Added to width and height alike, so a size hint of 50 by 22 gives an item of 54 by 26.
constexpr int kSegmentPadding = 4;        // points added to the control's size
constexpr QSize kActionButtonSize{33, 25}; // points
// Lets searchFieldValidateMenuItem tell the Filter entry from the mode entries, which both carry
// tag 0.
constexpr int kFilterTag = -1000;

// The action button: a context button drawn by the browser's context button cell, with the small
// arrow that says a menu opens.
class ActionButton : public KAContextButton {
public:
    using KAContextButton::KAContextButton;

protected:
    // Takes over the whole painting: initStyleOption copies the button's present state into the
    // option, and the cell draws from that alone.
    void paintEvent(QPaintEvent*) override
    {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        KMContextButtonCell::drawButton(*this, option);
    }
};

} // namespace

// Null when there is no search category or it is of another type, so callers test the result
// before using it.
KMSearchSourceList* KMResourceController::searchList() const
{
    return dynamic_cast<KMSearchSourceList*>(m_searchCategory.get());
}

const QString& KMResourceController::searchString() const
{
    // The method returns a reference, so the empty answer needs a string that outlives the call; a
    // local one would leave the caller with a dangling reference.
    static const QString none;
    KMSearchSourceList* list = searchList();
    return list ? list->searchString() : none;
}

// ---- Toolbar ------------------------------------------------------------------------------------

QStringList KMResourceController::defaultToolbarItemIdentifiers()
{
    // The order is the order in the bar, as buildToolbar adds the items one by one. The flexible
    // space takes up the spare width and pushes the search field to the far end.
    return {kDisplayTypeIdentifier, kActionButtonIdentifier, FlexibleSpaceItemIdentifier, kSearchFieldIdentifier};
}

// The menu has no parent, so it belongs to the caller. The ticks on the mode entries show the mode
// at the time of the call; the Filter entry gets its tick in searchFieldValidateMenuItem.
QMenu* KMResourceController::searchMenuTemplate()
{
    auto* menu = new QMenu(KMLocalizedString(QStringLiteral("Search Menu")));
    // Returns the wrapper of the new entry, so that a state or an indentation can be chained onto
    // the same QAction.
    const auto add = [menu](const QString& title, const QVariant& object, const QString& action, int tag) {
        QAction* entry = menu->addAction(title);
        MenuItem item(entry);
        item.setRepresentedObject(object);
        item.setAction(action);
        item.setTag(tag);
        return item;
    };
    const KMSearchSourceList* list = searchList();
    // Without a search list the Local entry is the one that is ticked.
    const int mode = list ? list->searchMode() : KMSearchSourceList::LocalSearch;
    // The two mode entries have an empty action name and the same tag; what tells them apart is
    // the represented object.
    add(KMLocalizedString(QStringLiteral("Local")), KMSearchSourceList::LocalModeObject, {}, 0)
        .setState(mode == KMSearchSourceList::LocalSearch ? MenuItem::OnState : MenuItem::OffState);
    add(KMLocalizedString(QStringLiteral("Morvanetopia")), KMSearchSourceList::MorvanetopiaModeObject, {}, 0)
        .setState(mode == KMSearchSourceList::RemoteSearch ? MenuItem::OnState : MenuItem::OffState);
    menu->addSeparator();
    add(KMLocalizedString(QStringLiteral("Filter")), {}, kToggleFilterAction, kFilterTag);
    // The separator gets the same tag as the title below it, so whatever goes by that tag treats
    // the two alike.
    MenuItem(menu->addSeparator()).setTag(KASearchFieldRecentsTitleMenuItemTag);
    add(KMLocalizedString(QStringLiteral("Recent Searches")), {}, {}, KASearchFieldRecentsTitleMenuItemTag);
    add(QStringLiteral("Recents"), {}, {}, KASearchFieldRecentsMenuItemTag).setIndentationLevel(1);
    add(KMLocalizedString(QStringLiteral("Clear Recent Searches")), {}, {}, KASearchFieldClearRecentsMenuItemTag);
    return menu;
}

// Makes the item and its view on the first request and keeps it in m_toolbarItems. Identifiers
// other than the three handled here go to the base class, and its answer is not stored in that
// table.
KAToolbarItem* KMResourceController::toolbarItemForItemIdentifier(const QString& identifier, bool willBeInserted)
{
    // Without this, a second request would make a second view and point m_searchField,
    // m_stencilTypeControl or m_actionButton at it, away from the one already in the bar.
    if (KAToolbarItem* made = m_toolbarItems.value(identifier))
        return made;
    KAToolbarItem* item = nullptr;
    if (identifier == kSearchFieldIdentifier) {
        item = new KAToolbarItem(identifier, this);
        item->setLabel(KMLocalizedString(QStringLiteral("Search")));
        item->setPaletteLabel(item->label());
        item->setToolTip(item->label());
        m_searchField = new KASearchField;
        m_searchField->setObjectName(identifier);
        // As delegate, the controller gets the end of editing, the choice of a mode and the
        // validation of menu entries through the searchField methods below.
        m_searchField->setDelegate(this);
        m_searchField->setRecentsAutosaveName(RecentSearchesKey);
        m_searchField->setSendsWholeSearchString(true);
        // The template is destroyed when this branch ends, so the field must have taken what it
        // needs from it by the time setSearchMenuTemplate returns.
        std::unique_ptr<QMenu> menu(searchMenuTemplate());
        m_searchField->setSearchMenuTemplate(menu.get());
        // A search may already be set before the field is made; the field then starts with the
        // list's text.
        m_searchField->setText(searchString());
        m_searchField->resize(kSearchFieldWidth, m_searchField->sizeHint().height());
        item->setView(m_searchField);
        // Minimum and maximum share the same height, so only the width can change, between 100 and
        // 200 points.
        item->setMinSize(QSize(kSearchFieldWidth, m_searchField->sizeHint().height()));
        item->setMaxSize(QSize(kSearchFieldMaxWidth, m_searchField->sizeHint().height()));
    } else if (identifier == kDisplayTypeIdentifier) {
        item = new KAToolbarItem(identifier, this);
        item->setLabel(KMLocalizedString(QStringLiteral("View Mode")));
        item->setPaletteLabel(item->label());
        item->setToolTip(KMLocalizedString(QStringLiteral("Stencil View Mode")));
        m_stencilTypeControl = new SegmentedControl(2);
        m_stencilTypeControl->setObjectName(identifier);
        m_stencilTypeControl->setImageForSegment(KMStencilImages::imageNamed(QStringLiteral("Stencil-Full")), 0);
        m_stencilTypeControl->setImageForSegment(KMStencilImages::imageNamed(QStringLiteral("Stencil-Wells")), 1);
        m_stencilTypeControl->setWidthForSegment(kSegmentWidth, 0);
        m_stencilTypeControl->setWidthForSegment(kSegmentWidth, 1);
        // Chosen before the action is attached, so showing the stored mode cannot run
        // stencilTypeAction and write the preference back.
        m_stencilTypeControl->setSelectedSegment(shouldUseStencilWells() ? 1 : 0);
        m_stencilTypeControl->setAction([this](int segment) { stencilTypeAction(segment); });
        m_stencilTypeControl->adjustSize();
        const QSize size = m_stencilTypeControl->sizeHint() + QSize(kSegmentPadding, kSegmentPadding);
        item->setView(m_stencilTypeControl);
        item->setMinSize(size);
        item->setMaxSize(size);
        // The form the toolbar shows as text: the label with a submenu of the two modes.
        auto* modes = new QMenu(item->label(), m_stencilTypeControl);
        // The tags match the segment numbers, 0 for whole stencils and 1 for wells, so both the
        // submenu and the control pass the same value to stencilTypeAction.
        for (const auto& [title, tag] : {std::pair{QStringLiteral("Normal"), 0}, std::pair{QStringLiteral("Well"), 1}}) {
            QAction* entry = modes->addAction(KMLocalizedString(title));
            MenuItem(entry).setAction(kStencilTypeAction);
            MenuItem(entry).setTag(tag);
            connect(entry, &QAction::triggered, this, [this, tag] { stencilTypeAction(tag); });
        }
        item->setMenu(modes);
    } else if (identifier == kActionButtonIdentifier) {
        item = new KAToolbarItem(identifier, this);
        item->setLabel(KMLocalizedString(QStringLiteral("Action")));
        item->setPaletteLabel(item->label());
        item->setToolTip(item->label());
        m_actionButton = new ActionButton;
        m_actionButton->setObjectName(identifier);
        m_actionButton->setDelegate(this);
        m_actionButton->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        m_actionButton->setFixedSize(kActionButtonSize);
        item->setView(m_actionButton);
        item->setMinSize(kActionButtonSize);
        item->setMaxSize(kActionButtonSize);
    } else {
        return KAToolbarWindowController::toolbarItemForItemIdentifier(identifier, willBeInserted);
    }
    m_toolbarItems.insert(identifier, item);
    return item;
}

void KMResourceController::buildToolbar()
{
    QToolBar* bar = toolbar();
    // Without a toolbar there is nothing to fill, and no items are made. An identifier that yields
    // no item is passed over.
    if (!bar)
        return;
    for (const QString& identifier : defaultToolbarItemIdentifiers())
        if (KAToolbarItem* item = toolbarItemForItemIdentifier(identifier))
            bar->addAction(item);
}

bool KMResourceController::validateToolbarItem(ToolbarItem&)
{
    // No item is ever disabled by this controller, whatever is selected.
    return true;
}

bool KMResourceController::shouldUseStencilWells() const
{
    return KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(KMStencilReference::UseStencilWellsKey);
}

// Stores the mode, remakes the tiles and puts the selection back. Any value other than 0 means
// wells. The call may come from the control or from the submenu, so the control is brought into
// line only when it shows the other segment.
void KMResourceController::stencilTypeAction(int value)
{
    // Stored before the tiles are reset, since shouldUseStencilWells goes by the stored value and
    // not by the control.
    KFPreferenceWrapper::sharedPreferenceWrapper().setBool(value != 0, KMStencilReference::UseStencilWellsKey);
    if (m_stencilTypeControl && m_stencilTypeControl->selectedSegment() != (value != 0 ? 1 : 0))
        m_stencilTypeControl->setSelectedSegment(value != 0 ? 1 : 0);
    if (!m_tiles)
        return;
    // The selection is kept by position: the tiles of the new mode show the same canvases in the
    // same order.
    QList<QList<Graphic*>> selections;
    for (KMAbstractReferenceView* tile : m_tiles->tiles()) {
        // A tile that is not a stencil view still adds an empty list. Leaving it out would shift
        // the later entries, and selections would be restored to the wrong tiles.
        auto* stencilTile = dynamic_cast<KMAbstractStencilView*>(tile);
        selections.append(stencilTile ? stencilTile->selectedGraphics() : QList<Graphic*>());
    }
    updateMultipleResourceViews();
    // Fetched again because the reset may have replaced the tiles; the earlier pointers are not
    // used after it.
    const QList<KMAbstractReferenceView*> tiles = m_tiles->tiles();
    // Restored as they were, in several tiles at once if so.
    const bool clearing = std::exchange(m_clearingSelections, true);
    // Runs to the shorter of the two lists: with three saved selections and two new tiles, the
    // first two are restored and the third is dropped.
    for (qsizetype i = 0; i < std::min(tiles.size(), selections.size()); ++i)
        if (auto* stencilTile = dynamic_cast<KMAbstractStencilView*>(tiles.at(i)))
            stencilTile->setSelectedGraphics(selections.at(i));
    // Puts back the earlier value and not plain false, so that an outer stretch that had set the
    // flag still has it. The common selection is then gathered once, with all tiles done.
    m_clearingSelections = clearing;
    populateSelectedGraphics();
}

void KMResourceController::refreshStencilViewState()
{
    // Brings the control into line with a preference that was changed elsewhere; nothing is done
    // while the toolbar is hidden or missing.
    if (m_stencilTypeControl && toolbar() && toolbar()->isVisible())
        m_stencilTypeControl->setSelectedSegment(shouldUseStencilWells() ? 1 : 0);
}

// ---- Search ------------------------------------------------------------------------------------

void KMResourceController::searchFieldDidEndEditing(KASearchField* field)
{
    updateSearchString(field->text());
}

void KMResourceController::searchFieldDidChooseSearchMode(KASearchField*, const QVariant& mode)
{
    KMSearchSourceList* list = searchList();
    if (!list)
        return;
    // Choosing a mode may empty the list's text, so the text is compared before and after. If it
    // was empty already, or is still there, nothing further is updated here.
    const bool hadText = !list->searchString().isEmpty();
    list->searchFieldDidChooseSearchMode(mode);
    if (hadText && list->searchString().isEmpty()) {
        // The text went with the mode: the field, the results row and the tiles follow.
        if (m_searchField)
            m_searchField->setText(QString());
        filterOrSelectGraphicsMatchingSearchString();
        updateStencilLists();
    }
}

bool KMResourceController::searchFieldValidateMenuItem(KASearchField*, const MenuItem& item)
{
    if (item.tag() == kFilterTag) {
        // The item comes in as const, so a second wrapper around the same QAction sets the tick.
        // It is read from the preference at each validation and so cannot go stale.
        MenuItem(item.qAction()).setState(shouldFilterResults() ? MenuItem::OnState : MenuItem::OffState);
        return true;
    }
    KMSearchSourceList* list = searchList();
    return !list || list->searchFieldValidateMenuItem();
}

void KMResourceController::setSearchString(const QString& searchString)
{
    // The result is not used; the call is made for its effect, before m_searchField is looked at.
    window();
    if (m_searchField && m_searchField->text() != searchString) {
        // The field's signals are held back while its text changes, since updateSearchString is
        // called directly below and should not be reached a second time through the field.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->setText(searchString);
    }
    updateSearchString(searchString);
}

// The common path for typed and programmatic searches. An unchanged text returns at once, so
// ending an edit without a change neither restarts the search nor touches the selection.
void KMResourceController::updateSearchString(const QString& text)
{
    KMSearchSourceList* list = searchList();
    if (!list || text == list->searchString())
        return;
    if (m_stencilSelectionMode == 1 && m_outline && m_outline->topLevelItemCount() > 0)
        m_outline->scrollToItem(m_outline->topLevelItem(0));
    // Must come before the tiles are updated: filterOrSelectGraphicsMatchingSearchString gets its
    // text from the list through searchString.
    list->setSearchString(text);
    filterOrSelectGraphicsMatchingSearchString();
    // Going from no text to "arrow" finds no row and updates all lists; from "arrow" to "arrows"
    // only the results row is refilled; back to no text updates all lists again, and reloadOutline
    // then leaves the row out.
    if (m_stencilSelectionMode == 1 && m_outline) {
        // Without a text the row goes; a first text brings it.
        if (!rowForItem(list) || !isDefinedSearchString())
            updateStencilLists(); // keeps the selection
        else
            updateStencilListsForItem(list);
        // Looked up afresh, since a reload makes new rows. m_reloading is on while the row opens,
        // so that noteExpansion does not store this as the user's own choice.
        if (QTreeWidgetItem* row = rowForItem(list)) {
            const bool reloading = std::exchange(m_reloading, true);
            row->setExpanded(true);
            m_reloading = reloading;
        }
    } else {
        updateStencilLists();
    }
    queueIndicatorCheck();
}

void KMResourceController::searchResultsChanged(const Notification& notification)
{
    KMSearchSourceList* list = searchList();
    if (!list)
        return;
    // The wish for a spinner is brought up to date whoever sent the notification; the rows and
    // tiles below change only when this browser's own list sent it.
    list->setWantsProgressIndicator(list->isActive());
    if (notification.sender != list)
        return;
    if (isDefinedSearchString())
        updateStencilListsForItem(list);
    else
        updateStencilLists();
    // The row may just have been made again, and a new row starts closed unless its path is among
    // the stored ones.
    if (QTreeWidgetItem* row = m_stencilSelectionMode == 1 ? rowForItem(list) : nullptr) {
        const bool reloading = std::exchange(m_reloading, true);
        row->setExpanded(true);
        m_reloading = reloading;
    }
    // The selection is shown again when a selected result changed, or the results row itself is
    // selected (its tiles are the results). Other rows stay the same items: showing them again
    // would only make the tiles anew and record the stencils as recent once more, at every key.
    if (m_stencilSelectionMode == 1) {
        const QList<Ref<KFObject>> selection = selectedStencilsCollapseArray(false);
        if (selection != m_shownSelection || selection.contains(Ref<KFObject>(list)))
            updateStencilSelection(selection);
    } else if (m_selectedEntry)
        selectStencilsAction(m_selectedEntry);
    // The spinner's place is known once the row has been drawn.
    if (m_outline)
        m_outline->viewport()->update();
    queueIndicatorCheck();
}

bool KMResourceController::shouldFilterResults() const
{
    return KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(FilterResultsKey);
}

void KMResourceController::toggleFilterResultsAction()
{
    KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    const bool filter = !preferences.boolForKey(FilterResultsKey);
    preferences.setBool(filter, FilterResultsKey);
    // Turning the filter off first brings back the whole tiles, so that matches are selected among
    // all graphics. Turning it on needs no such step, as the call below resets the tiles itself.
    if (!filter && m_tiles)
        m_tiles->resetSubviews();
    filterOrSelectGraphicsMatchingSearchString();
}

void KMResourceController::filterOrSelectGraphicsMatchingSearchString()
{
    if (!m_tiles)
        return;
    const QString& text = searchString();
    // With the filter on, the tiles are reset with the text, even an empty one, and the method
    // ends without setting any selection.
    if (shouldFilterResults()) {
        m_tiles->resetSubviewsWithSearchString(text);
        return;
    }
    // Every tile selects its own matches: selecting here does not clear the other tiles.
    const bool clearing = std::exchange(m_clearingSelections, true);
    // With the text "valve" each stencil tile gets its matches as its selection, and a tile
    // without a match ends with none. An empty text clears the selection in every stencil tile.
    for (KMAbstractReferenceView* tile : m_tiles->tiles())
        if (auto* stencilTile = dynamic_cast<KMAbstractStencilView*>(tile))
            stencilTile->setSelectedGraphics(text.isEmpty() ? QList<Graphic*>()
                                                            : KMAbstractStencilView::filterGraphics(stencilTile->graphics(), text));
    m_clearingSelections = clearing;
    populateSelectedGraphics();
}

void KMResourceController::updateMultipleResourceViews()
{
    if (!m_tiles)
        return;
    // The same choice as in filterOrSelectGraphicsMatchingSearchString, but with the filter off
    // the tiles are only reset and no matches are selected.
    if (shouldFilterResults())
        m_tiles->resetSubviewsWithSearchString(searchString());
    else
        m_tiles->resetSubviews();
}
