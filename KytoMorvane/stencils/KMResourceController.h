#pragma once
// The stencil browser: one floating window per program, from which the user picks stencils
// (search results, the library, recent and favourite stencils) and drags their graphics onto
// canvases. Three panes stacked in a thin split view: the source list (an outline, or a compact
// pop-up form when its pane is 25 points high or less), the stencil tiles, and a panel per
// graphic selected in the tiles; under them a status bar with the style tray.
#include "KytoAppKit/KAContextButton.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoAppKit/KASearchField.h"
#include "KytoAppKit/KASplitView.h"
#include "KytoAppKit/KAToolbarWindowController.h"
#include "KytoFoundation/Ref.h"
#include "stencils/KMResourceItem.h"
#include "stencils/KMResourceOutlineViewDelegate.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

#include <optional>

class Graphic;
class GraphDocument;
class KMAbstractReferenceView;
class KMMultipleResourceView;
class KMMultipleStencilGraphicView;
class KMSearchSourceList;
class KAToolbarItem;
class KMStencilCategory;
class KMStencilReference;
class MenuItem;
class QMimeData;
class SegmentedControl;
class KMPaletteEditorWindowController;
class KMResourceOutlineView;
class KMStencilImageView;
class KMStencilManager;
class KMStencilPaletteView;
class KMStencilSourceList;
class KMStyleWidgetController;
class KMThinSplitView;
class PaletteView;
class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QTreeWidgetItem;
class ResourceReference;
struct Notification;

class KMResourceController : public KAToolbarWindowController,
                             public KAWindowCascadeDataSource,
                             public KMResourceOutlineViewDelegate,
                             public KASearchFieldDelegate,
                             public KAContextControlDelegate,
                             public KASplitViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kPopUpFormHeight = 25;  // points: at or below, the compact form shows
    static constexpr qreal kSourceListRowHeight = 20;
    static constexpr qreal kRowHeight = 18;
    static constexpr qreal kInitialGraphicsPaneHeight = 90;
    // The panes' limits (points): the tile area never shrinks below kMinimumTileArea, nor the
    // window so far that it would; a shown graphics pane is at least kMinimumGraphicsPane, and a
    // divider leaving it kGraphicsPaneSnap or more snaps it there (less hides it); a graphics
    // pane of kHiddenGraphicsPane or less counts as hidden.
    static constexpr qreal kMinimumTileArea = 183;
    static constexpr qreal kMinimumGraphicsPane = 90;
    static constexpr qreal kGraphicsPaneSnap = 45;
    static constexpr qreal kHiddenGraphicsPane = 1;
    // Tags of the pop-up form's entries: a library entry in a submenu, the recents, the
    // favourites.
    static constexpr int kSubmenuTag = 103, kRecentsTag = 101, kFavoritesTag = 102;

    // The one browser, made on first use.
    static KMResourceController& sharedResourceController();
    static bool hasSharedResourceController();
    // The library the one browser is made for (the default library unless set); setting it
    // frees a browser made for another.
    static void setSharedStencilManager(KMStencilManager* manager);
    // Replaces the browser with a new one, forgetting its saved frame, pane sizes and toolbar.
    static void resetSharedResourceController();
    // Where the outline keeps its expanded rows; the recents and favourites by default.
    static QString stencilOutlineViewAutosaveNameKey();
    static void registerDefaults();

    explicit KMResourceController(KMStencilManager& manager);
    ~KMResourceController() override;

    KMStencilManager& stencilManager() const { return m_manager; }
    bool isVisible();
    // On screen, or only stepped aside while the program is inactive: what the user left shown.
    bool isShownToUser() { return isVisible() || m_hiddenOnDeactivation; }
    QString toolbarConfigurationName() const override { return QStringLiteral("ResourceBrowser"); }
    bool shouldCascadeWindows() const override { return false; }
    QList<QWidget*> windowsThatShouldBeAvoided() const override;

    // ---- What the browser shows ---------------------------------------------------------------
    // The graphics selected in the tiles, tile by tile.
    const QList<Graphic*>& selectedGraphics() const { return m_selectedGraphics; }
    // Every stencil selected or under a selected folder or list, as stencil references.
    QList<Ref<KFObject>> selectedStencils() const { return selectedStencilsCollapseArray(true); }
    QList<Ref<KFObject>> selectedStencilsCollapseArray(bool collapse) const;
    // The stencil canvas views of the tiles (wells give none); in well mode every tile.
    QList<PaletteView*> stencilViews() const;
    QList<QWidget*> resourceViews() const;
    // Selects item in the source list and shows it.
    void showResourceReference(const Ref<KFObject>& item);
    // A stencil document being shown: it goes to the front of the recents and is shown.
    void showPaletteDocument(GraphDocument* document);
    void updateStencilViewControls(const ResourceReference* reference);
    // Shows the items' stencils as tiles, puts them in the recents and collects the selected
    // graphics.
    void updateStencilSelection(const QList<Ref<KFObject>>& items);

    // ---- The source list ----------------------------------------------------------------------
    // 1 while the outline form is in the top pane, 0 for the pop-up form.
    int stencilSelectionMode() const { return m_stencilSelectionMode; }
    // The four lists in display order (search results first).
    QList<Ref<KMStencilSourceList>> categoryList() const;
    KMStencilSourceList* searchCategory() const { return m_searchCategory.get(); }
    KMSearchSourceList* searchList() const;
    bool isDefinedSearchString() const { return !searchString().isEmpty(); }
    // The search list's text.
    const QString& searchString() const;
    // As if the user typed searchString in the search field and pressed Return.
    void setSearchString(const QString& searchString);
    KMResourceItemList childrenForCategory(KMResourceItem* item) const;
    // Reloads item's rows (null: everything) in the outline, or rebuilds the pop-up's menu.
    void updateStencilListsForItem(KMResourceItem* item);
    void updateStencilLists() { updateStencilListsForItem(nullptr); }
    // The form that pane 0's height calls for, keeping the selection.
    void updateStencilView();
    bool shouldSwapStencilView();
    void swapStencilView();
    // The pop-up form's menu and the entry chosen in it.
    QMenu* stencilPopUpMenu() const { return m_popUpMenu; }
    QAction* selectedPopUpEntry() const { return m_selectedEntry; }
    void selectStencilsAction(QAction* entry);
    QAction* menuItemMatchingObject(const QList<Ref<KFObject>>& object) const;
    QList<Ref<KFObject>> representedObject(const QAction* entry) const;
    // The user finished renaming the folder of row item to text.
    void renameItem(QTreeWidgetItem* item, const QString& text);
    // The library item a row shows.
    KMResourceItem* itemForRow(const QTreeWidgetItem* row) const;
    QTreeWidgetItem* rowForItem(const KMResourceItem* item) const;
    void toggleShowPathsAction();
    void toggleShowCategoriesAction();
    QProgressBar* progressIndicatorView() const { return m_progressIndicator; }
    void noteIconFrame(const QRectF& frame, KMResourceItem* item);
    // The tip over a stencil row: the description its opened stencil document carries; none for
    // other rows, a missing file or a stencil not opened yet.
    QString toolTipForItem(const KMResourceItem* item) const;

    // ---- Views --------------------------------------------------------------------------------
    KMResourceOutlineView* stencilOutlineView() const { return m_outline; }
    KMMultipleResourceView* multipleResourceView() const { return m_tiles; }
    QScrollArea* tileScrollView() const { return m_tileScroll; }
    KMMultipleStencilGraphicView* multipleStencilGraphicView() const { return m_graphicsPane; }
    KMThinSplitView* splitView() const { return m_splitView; }
    QWidget* popupView() const { return m_popupView; }
    QPushButton* stencilPopUp() const { return m_stencilPopUp; }
    KMStencilImageView* popupSelectionImage() const { return m_popupImage; }
    KMStencilPaletteView* statusBarView() const { return m_statusBar; }
    KMStyleWidgetController* styleMatrix() const { return m_styleMatrix; }
    QToolButton* graphicsViewToggleButton() const { return m_graphicsToggle; }

    // ---- Saved configuration ------------------------------------------------------------------
    // The browser's state as a property list: "visible", "miniaturized", "frame", "splitview",
    // "selectedStencils", "UseStencilWells", "outlineViewItems"; none while the window was never
    // made.
    std::optional<QVariantMap> saveConfiguration();
    // Restores a saved state; none sets the browser up for a first use (the "Shapes" stencil
    // selected, the recents and favourites expanded). Entries of the wrong kind are ignored.
    void loadConfiguration(const std::optional<QVariantMap>& configuration);
    // The item path of an outline row ("FAVORITES/Network"): its segment after its parents'.
    QString outlineViewPersistentObjectForItem(const QTreeWidgetItem* row) const;
    // The item an item path names, looked up from the four lists; null for none.
    Ref<KMResourceItem> outlineViewItemForPersistentObject(const QString& path) const;
    Ref<KMResourceItem> persistentItemForPathComponents(QStringList components, const KMResourceItemList& children) const;

    // ---- Pane layout and window sizing ------------------------------------------------------
    bool splitViewCanCollapseSubview(KASplitView* split, QWidget* pane) const;
    bool splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(KASplitView* split, QWidget* pane,
                                                                     int dividerIndex) override;
    qreal splitViewConstrainSplitPosition(KASplitView* split, qreal proposed, int dividerIndex) override;
    void splitViewResizeSubviewsWithOldSize(KASplitView* split, int oldLength, const QList<int>& oldSizes) override;
    void splitViewDidResizeSubviews(KASplitView* split) override;
    void animationDidEnd(KASplitView* split) override;
    // The window size the browser accepts when proposed: it never shrinks the tile area below
    // kMinimumTileArea.
    QSize windowWillResizeToSize(QSize proposed);
    // The zoomed frame: just large enough for the tiles, within defaultFrame (the screen).
    QRect windowWillUseStandardFrame(const QRect& defaultFrame);
    // Zooms the window to its standard frame, or back to the user's frame when it is there.
    void zoom();
    // Shows or hides the graphics pane, animated.
    void toggleStencilGraphicViewAction();
    void updateGraphicsViewToggleButton();
    // "DataRevealDown" while the graphics pane shows, else "DataReveal".
    QString graphicsViewToggleImageName() const;
    bool isAnimatingSplitterResize() const { return m_isAnimatingSplitterResize; }
    // The graphics pane's height when last hidden; negated while it shows.
    qreal lastGraphicViewHeight() const { return m_lastGraphicViewHeight; }

    // ---- Notifications -----------------------------------------------------------------------
    void stencilSelectionDidChange(const Notification& notification);
    // The first tile whose canvas a graphics change concerns, refreshed; null for none.
    KMAbstractReferenceView* graphicsChanged(const Notification& notification);
    void stencilWasSaved(const Notification& notification);
    void documentReverted(const Notification& notification);
    // A stencil's editing window closes.
    void stencilWindowWillClose(KMPaletteEditorWindowController* controller);

    // ---- Search (the toolbar's field) and filtering ------------------------------------------
    static const QString FilterResultsKey; // "ResourceBrowser FilterResults"
    static const QString RecentSearchesKey; // "RecentStencilSearches"
    KASearchField* searchField() const { return m_searchField; }
    void searchFieldDidEndEditing(KASearchField* field) override;
    void searchFieldDidChooseSearchMode(KASearchField* field, const QVariant& mode) override;
    bool searchFieldValidateMenuItem(KASearchField* field, const MenuItem& item) override;
    // Takes the field's text as the search string: nothing for the same text.
    void updateSearchString(const QString& text);
    // The search list announced new results or a change of whether it searches.
    void searchResultsChanged(const Notification& notification);
    bool shouldFilterResults() const;
    void toggleFilterResultsAction();
    // Filtering on: the tiles let only the matching graphics through; off: the matching graphics
    // are selected in every tile.
    void filterOrSelectGraphicsMatchingSearchString();
    // Rebuilds the tiles, with the search string as a filter when filtering is on.
    void updateMultipleResourceViews();

    // ---- Toolbar --------------------------------------------------------------------------------
    // The items the browser makes ("SearchField", "StencilDisplayType", "ActionButton"); for any
    // other identifier the one the "ResourceBrowser" configuration describes, or null.
    KAToolbarItem* toolbarItemForItemIdentifier(const QString& identifier, bool willBeInserted = true) override;
    // The identifiers the toolbar shows, in order.
    static QStringList defaultToolbarItemIdentifiers();
    SegmentedControl* stencilTypeControl() const { return m_stencilTypeControl; }
    KAContextButton* actionButton() const { return m_actionButton; }
    // value 0 draws whole stencils, any other their graphics in wells; selections are kept tile
    // by tile.
    void stencilTypeAction(int value);
    void refreshStencilViewState();
    bool shouldUseStencilWells() const;

    // ---- Library commands -----------------------------------------------------------------------
    // The menu for items (context menu with filter true, action button with false); null for one
    // top-level list.
    QMenu* actionMenu(const QList<Ref<KFObject>>& items, bool filter, QWidget* parent = nullptr);
    QMenu* menuForContextControl(QWidget* control) override;
    // The library item an entry of the action menu carries; null for none.
    Ref<KFObject> representedItem(QObject* sender) const;
    void deleteItems(QObject* sender);
    void editResourceReference(KMStencilReference* stencil);
    void editACopy(QObject* sender);
    void uninstall(QObject* sender);
    void installStencilAction(QObject* sender);
    void showInFinder(QObject* sender);
    void downloadStencilAction(QObject* sender);
    void groupStencilInNewFolder(QObject* sender);
    void newCategoryAction(QObject* sender);
    void revertToDefaultFavorites();
    void clearRecents();
    Ref<KMStencilCategory> newStencilCategory(KMStencilCategory* parent, int index);
    bool canUninstall(const KFObject* item) const;
    // How a file is shown in the file manager: the program and its arguments, never a shell.
    using RevealCommand = std::function<bool(const QString& program, const QStringList& arguments)>;
    static void setRevealCommand(RevealCommand command);
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;
    bool validateToolbarItem(ToolbarItem& item) override;

    // ---- Dragging in the outline ------------------------------------------------------------
    static const QString StencilDragPboardType;       // "StencilDragPboard"
    static const QString StencilHelperDragPboardType; // "StencilHelperDragPboard"
    static constexpr int kDragOperationCopy = 1, kDragOperationMove = 16;
    // The drag's contents for the rows, or null (no drag) when none of them can travel.
    QMimeData* outlineMimeDataForRows(const QList<QTreeWidgetItem*>& rows);
    bool canDropAtItem(const KMResourceItem* item) const;
    // The operation a drop of data onto item would do: 0 refuses it.
    int validateDrop(const QMimeData* data, KMResourceItem* item, int childIndex, bool copyOnly) const;
    bool acceptDrop(const QMimeData* data, KMResourceItem* item, int childIndex, bool copyOnly);

    // Outline delegate.
    QMenu* menuForResourceOutline(KMResourceOutlineView* outline, const QList<int>& rows) override;
    void keyDown(QKeyEvent* event) override;
    QMimeData* mimeDataForOutlineRows(KMResourceOutlineView* outline, const QList<QTreeWidgetItem*>& rows) override;
    int validateOutlineDrop(KMResourceOutlineView* outline, const QMimeData* data, QTreeWidgetItem* row, int childIndex,
                            bool copyOnly) override;
    bool acceptOutlineDrop(KMResourceOutlineView* outline, const QMimeData* data, QTreeWidgetItem* row, int childIndex,
                           bool copyOnly) override;
    // The window's keys: tabbing between views, scrolling the tiles.
    bool handleKey(QKeyEvent* event);
    // The browser steps aside while the program is not the active one, and comes back with it.
    void applicationStateChanged(Qt::ApplicationState state);

protected:
    void windowDidLoad() override;
    // The window's title: the browser shows no document.
    QString documentDisplayName() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContents();
    void setupOutline();
    void registerObservers();
    void selectStencils(const QList<Ref<KFObject>>& items);
    void populateSelectedGraphics();
    QList<Ref<KFObject>> cleanupResourceReferenceItems(const QList<Ref<KFObject>>& items) const;
    bool isSourceList(const KFObject* object) const;
    void graphicsObservation(bool on);
    // Outline building.
    void reloadOutline();
    void fillChildren(QTreeWidgetItem* row, KMResourceItem* item, int depth);
    QTreeWidgetItem* makeRow(const Ref<KMResourceItem>& item);
    void forgetRows(QTreeWidgetItem* row);
    void restoreExpansion(QTreeWidgetItem* row);
    void noteExpansion(QTreeWidgetItem* row, bool expanded);
    QTreeWidgetItem* topRowFor(const KMResourceItem* list) const;
    void outlineSelectionDidChange();
    void updateColumnWidths();
    // The pop-up form.
    void recreateStencilPopUpMenu();
    void createSubItems(const KMResourceItemList& items, QMenu* menu, int indentation, int tag);
    QAction* addEntry(QMenu* menu, const QString& title, const QList<Ref<KFObject>>& object, int indentation, int tag);
    void selectEntry(QAction* entry);
    void setStencilsPopUpImage();
    void fixupIndicatorVisibility();
    void queueIndicatorCheck();
    void setupKeyViewLoop();
    void applyPaneSizes(const QList<int>& sizes);
    void applyWindowMinimumHeight();
    void selectConfiguredStencils(const QList<Ref<KFObject>>& items);
    // Toolbar and menus.
    void buildToolbar();
    QMenu* searchMenuTemplate();
    QList<Ref<KFObject>> itemsForRows(const QList<int>& rows) const;
    void addMenuEntry(QMenu* menu, const QString& title, const QString& action, const Ref<KFObject>& item, int tag = 0,
                      bool enabled = true);
    QList<Ref<KFObject>> itemsFromDragData(const QMimeData* data) const;

    KMStencilManager& m_manager;
    int m_stencilSelectionMode = 1;
    KMMultipleResourceView* m_tiles = nullptr;
    KMMultipleStencilGraphicView* m_graphicsPane = nullptr;
    KMResourceOutlineView* m_outline = nullptr;
    KMThinSplitView* m_splitView = nullptr;
    KMStyleWidgetController* m_styleMatrix = nullptr;
    KMStencilPaletteView* m_statusBar = nullptr;
    // Both forms of the source list live as long as the browser; only one is in the split view.
    QPointer<QWidget> m_popupView;
    QPushButton* m_stencilPopUp = nullptr;
    KMStencilImageView* m_popupImage = nullptr;
    QToolButton* m_graphicsToggle = nullptr;
    QScrollArea* m_tileScroll = nullptr;
    QScrollArea* m_graphicsScroll = nullptr;
    QList<Graphic*> m_selectedGraphics;
    Ref<KMStencilSourceList> m_searchCategory;
    KASearchField* m_searchField = nullptr;
    SegmentedControl* m_stencilTypeControl = nullptr;
    KAContextButton* m_actionButton = nullptr;
    QHash<QString, QPointer<KAToolbarItem>> m_toolbarItems;
    // The items the entries of the menus built last carry.
    QHash<const QObject*, Ref<KFObject>> m_menuItems;
    // The dragged rows' items, by row number at the drag's start, while the drag lasts.
    QHash<int, Ref<KMResourceItem>> m_draggedRows;
    QPointer<QMimeData> m_dragData;
    qreal m_lastGraphicViewHeight = kInitialGraphicsPaneHeight;
    bool m_isAnimatingSplitterResize = false;
    // Pane 0's size before an animation of the graphics pane: the animation leaves it alone.
    int m_sourceListHeightBeforeAnimation = -1;
    QString m_toggleImageName;
    // The frame the user gave the window before it was zoomed.
    std::optional<QRect> m_userFrame;
    // Whether a saved state (or the first use's set-up) was applied.
    bool m_configurationLoaded = false;
    Ref<KMResourceItem> m_progressIndicatingItem;
    QProgressBar* m_progressIndicator = nullptr;
    // Rows and the items they show (kept alive while shown).
    QHash<const QTreeWidgetItem*, Ref<KMResourceItem>> m_rowItems;
    QMenu* m_popUpMenu = nullptr;
    QAction* m_selectedEntry = nullptr;
    QHash<const QAction*, QList<Ref<KFObject>>> m_entryObjects;
    // The rows the tiles were last made for, as selected (kept alive, so never mistaken for others).
    QList<Ref<KFObject>> m_shownSelection;
    bool m_reloading = false;
    bool m_clearingSelections = false;
    bool m_swapping = false;
    bool m_hiddenOnDeactivation = false;
};
