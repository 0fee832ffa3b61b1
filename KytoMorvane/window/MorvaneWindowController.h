#pragma once
// The controller of one document window: one canvas of the document shown in a zooming scroll
// view, with one canvas view, one selection and one zoom record kept per canvas shown so far, so
// that coming back to a canvas finds its scroll position, selection and zoom as they were. The
// canvas view and the tools reach the window's mode controller, current canvas and selections
// through it.
#include "shell/KMAbstractWindowController.h"
#include "tools/KMModeControllerHost.h"
#include "window/KMMainSplitView.h"

#include "KytoInspector/KIInspectableController.h"
#include "KytoAppKit/KAFindControllerTarget.h"

#include "Foundation/NSRange.h"

#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

template <class Target>
class ActionTable;
class Graphic;
class KAFindPattern;
class KMCanvasController;
class KMListController;
class QTabWidget;
class KMError;
class KMLayer;
class LayoutManager;
class QCheckBox;
class QDialog;
class QMenu;
class GraphicView;
class KMModeController;
class KMModel;
class KMSelection;
class KMZoomControl;
class QProgressBar;
class QStackedWidget;
class RulerAccessoryView;
class TextArea;
enum class TextOrder;
class ZoomScrollView;
struct Event;
struct Notification;

// Posted with the mouse-moved event as object on every pointer movement over the window's canvas.
// The exported name keeps its old spelling; the notification name is spelt in full.
extern const QString KMMouseMovedNotfication; // "KMMouseMovedNotification"

class Bundle;
class KAToolbarItem;
class KMDiagramStyleSheetPicker;
class KMOutlineView;
class KMPresentationController;
class KMStyleWidgetController;

class MorvaneWindowController : public KMAbstractWindowController,
                                public KMModeControllerHost,
                                public KIInspectableController,
                                public KAFindControllerTarget,
                                public KMMainSplitViewDelegate {
    Q_OBJECT
public:
    MorvaneWindowController();
    ~MorvaneWindowController() override;

    void setDocument(KMAbstractDocument* document) override;
    // Set from here on, so that notifications arriving while the window goes change nothing and
    // load no window.
    void close() override;
    void windowWillClose() override;
    bool isClosing() const { return m_isClosing; }

    // --- Saved window state: frame, zoom records, current canvas, visible region, rulers. The
    // document saves it under "WindowInfo"; a window loads the state given here, else the
    // document's. Null map when the window is not loaded.
    QVariantMap propertyListRepresentation() const override;
    void setInitialPropertyListRepresentation(const QVariantMap& state) { m_initialState = state; }
    // The zoom records of the canvases still in the document: [title, zoom, previous] each.
    QVariantList zoomPropertyList() const;
    // Records for the first canvas of each title; titles that match no canvas are dropped.
    void loadZoomPropertyList(const QVariantList& list);
    // Shows the canvas the state names again after the document was read anew from its file.
    void windowDidReload();

    // The sheet that gives the current canvas a diagram style or takes it away.
    void pickDiagramStyle();
    KMDiagramStyleSheetPicker* diagramStyleSheetPicker() const { return m_diagramStyleSheetPicker.get(); }

    // --- Canvases shown.
    KMModel* currentModel() const override { return m_currentModel.get(); }
    void displayModel(KMModel* model);
    void displayModelUsingScrollView(KMModel* model, ZoomScrollView* scrollView);
    // Re-applies the canvas size and zoom to the shown canvas view.
    void setUpGraphicView();
    KMSelection* selectionForModel(KMModel* model);
    // The scroll views made so far, one per canvas shown.
    QList<ZoomScrollView*> editedWorksheets() const;

    // --- Zoom records: 0 means fit in window.
    void zoomChanged(KMModel* model);
    double zoomForModel(KMModel* model) const;
    // The zoom a jump to rect shows for a visible area of the given size: the rectangle fills it
    // along its tighter side.
    static double zoomToShowRect(const QRectF& rect, QSizeF visibleSize);

    // --- Accessors.
    GraphicView* graphicView() const override;
    MorvaneView* morvaneView() const override;
    KMModeController* modeController() const { return m_modeController.get(); }
    KMSelection* selection() const override;
    // The selected graphics in canvas order, else every graphic of the current canvas.
    QList<Graphic*> currentlyActiveSelection() const;
    void setLastClickedView(QWidget* view) { m_lastClickedView = view; }
    QWidget* lastClickedView() const { return m_lastClickedView; }
    bool rulersShouldBeVisible() const { return m_rulersShouldBeVisible; }
    // Shows or hides the rulers of the canvas view (View ▸ Show Rulers, "toggleRulers:").
    void setRulersShouldBeVisible(bool visible);

    // --- Find and replace (MorvaneWindowControllerFind.cpp). The texts of the document's
    // canvases (master canvases are not searched), each canvas's in reading order: all texts on
    // visible layers, or only those that may be edited.
    QList<TextArea*> allText() const;
    QList<TextArea*> allEditableText() const;
    bool findPattern(const KAFindPattern& pattern, bool backwards, bool wrap) override;
    QString selectedString() const override;
    void replaceSelectionWithString(const QString& string) override;
    void replaceAllOfPattern(const KAFindPattern& pattern) override;
    void replaceAllOfPatternInCurrentSelection(const KAFindPattern& pattern) override;
    // Replaces every match in the texts, each text in one undoable change; a match of no
    // characters is none.
    void replaceAllOfPattern(const KAFindPattern& pattern, const QList<TextArea*>& texts);
    bool isSelectedTextEditable() const override;
    KAFindControllerTarget* kytoFindControllerTarget() { return this; }
    // A find item of the menus, by its tag (KAFindPanelAction).
    bool performFindPanelAction(int tag);
    void showGuessPanel();

    // --- Spelling (MorvaneWindowControllerSpelling.cpp).
    // "checkSpelling:": selects the next misspelled word in the document, from the text being
    // edited on, once around; true when one was found. Otherwise says that none was (or that
    // there is no dictionary).
    bool checkSpelling();
    // Where the outcome that needs saying goes: a message box in the program, tests choose.
    using SpellingAlertPresenter = std::function<void(const QString& text)>;
    static void setSpellingAlertPresenter(SpellingAlertPresenter presenter);
    UndoManager* undoManager() const override;

    // --- What the mode controller asks of the window.
    bool isDocumentReadOnly() const override;
    void clearTargetGraphic() override;
    void endEditing() override;
    void setDocumentCursor(const Cursor& cursor) override;

    // --- Inspector feed: the document, the current canvas, then (unless the current tool is
    // inspected) the canvas view and the selected graphics, else the canvas's background graphic.
    void addInspectedObjects(KIInspectedObjects& objects) override;

    // The canvas and layer sidebar at the window's left; null before the window loads.
    KMCanvasController* canvasController() const { return m_canvasController.get(); }
    static constexpr int kCanvasSidebarWidth = 190; // points: the width a window without saved state gives it
    // The outline/list sidebar beside it: a tab view whose tab 0 is the outline and tab 1 the
    // graphics list; null before the window loads.
    KMListController* listController() const { return m_listController.get(); }
    QWidget* outlineSidebarContentView() const { return m_outlineSidebarContentView; }
    QTabWidget* listOutlineTabView() const { return m_listOutlineTabView; }
    static constexpr int kOutlineSidebarWidth = 175; // points: the width a window without saved state gives it
    static constexpr int kOutlineTab = 0;
    static constexpr int kListTab = 1;
    // The outline editor of the outline tab (its rows arrive with its controller).
    KMOutlineView* outlineView() const { return m_outlineView; }

    // --- Window layout (MorvaneWindowControllerLayout.cpp): the main split view holds the canvas
    // sidebar, the outline/list sidebar and the canvas area with the status bar at its foot.
    static constexpr int kStatusBarHeight = 32;       // points: the window's bottom border
    static constexpr int kSidebarReopenWidth = 138;   // points: a canvas sidebar shown narrower than
    static constexpr int kOutlineReopenWidth = 175;   // kNarrowestShownSidebar comes back this wide
    static constexpr int kNarrowestShownSidebar = 5;  // points
    KMMainSplitView* mainSplitView() const { return m_mainSplitView; }
    QWidget* mainContentView() const { return m_mainContentView; }
    QWidget* sidebarContentView() const;
    bool isShowingSidebar() const;
    bool isShowingOutlineSidebar() const;
    void setIsShowingSidebar(bool show);
    void setIsShowingOutlineSidebar(bool show);
    void toggleSidebar() { setIsShowingSidebar(!isShowingSidebar()); }
    void toggleOutline() { toggleTab(kOutlineTab); }
    void toggleList() { toggleTab(kListTab); }
    // With Option (Alt) held, switches to the other tab; otherwise shows or hides the sidebar.
    void toggleOutlineSidebar(Qt::KeyboardModifiers modifiers);
    void toggleOutlineSidebarAction() { toggleOutlineSidebar(currentModifiers()); }
    // Shows or hides the rulers; the style bar catches up once they show.
    void toggleRulers();
    // Shows the document's first (or last) canvas.
    void displayEndOfDocument(bool last);
    // The zoom button: the frame that shows the whole drawing.
    void performZoom();
    // Hides guides, notes, magnets, links and the origin when any of the first four shows, else
    // shows all five.
    void toggleExtras();
    bool isListTabSelected() const;
    bool isAnimatingSplitView() const { return m_isAnimatingSplitView; }
    bool diagramStylesShouldBeVisible() const { return m_diagramStylesShouldBeVisible; }
    void setDiagramStylesShouldBeVisible(bool visible);
    // Set after any change of the canvas area's geometry: the next window update checks the
    // canvas size (and re-fits a canvas zoomed to fit).
    void setShouldCheckCanvas() { m_shouldCheckCanvas = true; setNeedsWindowUpdate(); }
    bool shouldCheckCanvas() const { return m_shouldCheckCanvas; }
    // The split view's delegate.
    void splitViewResizeSubviewsWithOldSize(KMMainSplitView* view, QSizeF old) override;
    qreal splitViewConstrainSplitPosition(KMMainSplitView* view, qreal proposed, int dividerIndex) override;
    void splitViewDidResizeSubviews(KMMainSplitView* view) override;
    bool animationShouldStart(KMMainSplitView*) override { m_isAnimatingSplitView = true; return true; }
    void animationDidEnd(KMMainSplitView*) override { m_isAnimatingSplitView = false; }
    // Hides the list's move control when it would stick out of the tab view.
    void tileListControl();
    // Places the status bar's items: the selection text leaves when it would meet the layout
    // progress, the style tray when it would, the zoom control when it is pushed out at the left.
    void tileStatusBar();
    QString windowTitleForDocumentDisplayName(const QString& displayName) const override;
    bool shouldCascadeWindows() const override { return false; }
    // Where a new window goes: centred at the top of the screen, clear of the inspectors and the
    // stencil browser.
    QRect defaultWindowFrame() const;
    // The frame the zoom button gives: the whole drawing with the sidebars, rulers and toolbar,
    // within the screen and the window's minimum size, the top-left corner kept.
    QRect windowWillUseStandardFrame(const QRect& defaultFrame);
    void windowDidResize();

    // --- Status text and style tray (MorvaneWindowControllerStatus.cpp).
    QPushButton* selectionButton() const { return m_selectionButton; }
    KMStyleWidgetController* styleWidget() const { return m_styleWidget.get(); }
    // The selection text as the status bar shows it now.
    QString selectionText() const;
    // After the events of a turn: the pending canvas check and the selection text.
    void windowDidUpdate();
    void setNeedsWindowUpdate();
    // Gives the style tray the graphics whose styles it shows.
    void updateStyleMatrix();
    void graphicsChanged(const Notification& notification);

    // The style bar, shown in the horizontal ruler of the canvas shown; made with the first canvas.
    RulerAccessoryView* rulerAccessoryView() const;

    // --- Status bar: the zoom control of the shown canvas and the progress of a running layout.
    KMZoomControl* zoomControl() const { return m_zoomControl; }
    // The busy indicator of a running layout, made the first time it is asked for.
    QProgressBar* layoutProgressView();
    // Shows the progress while any canvas of the document is still being laid out.
    void layoutStatusChanged(const Notification& notification);

    // Pointer movement over the canvas: announced to whoever follows the mouse.
    void mouseMoved(const Event& event);

    // --- Click actions: a jump shows its canvas and, by its kind, selects its graphic, centres
    // its point or zooms to its rectangle; stale jumps do nothing.
    void performJump(DocumentJump* jump) override;

    // --- Toolbar (MorvaneWindowControllerToolbar.cpp), built from the application's description
    // "KytoMorvanePro"; its "DrawingMode" item shows the tool buttons.
    QString toolbarConfigurationName() const override { return QStringLiteral("KytoMorvanePro"); }
    static QString toolbarIdentifier() { return QStringLiteral("KytoMorvane5alpha1 Toolbar"); }
    const Bundle* toolbarBundle() const override;
    KAToolbarItem* toolbarItemForItemIdentifier(const QString& identifier, bool willBeInserted) override;
    void toolbarDidRemoveItem(KAToolbarItem* item) override;
    // The tool item takes the tool buttons' size again after the tools changed.
    void resetModeBar() override;

    // --- Commands (MorvaneWindowControllerCommands.cpp): the canvas commands are passed on to the
    // canvas view, or to its scroll view, whichever performs them; "previousZoom:" is the window's.
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;
    // A canvas command's toolbar item is validated by the canvas view; one the view leaves
    // undecided is disabled.
    bool validateToolbarItem(ToolbarItem& item) override;
    void singleModelAction(const QString& action, QObject* sender);
    // The canvas commands a document window passes on to its canvas view.
    static bool isForwardedAction(const QString& action);
    // Returns the current canvas to the zoom it had before its last zoom change.
    void previousZoom();
    // A second window on the same document, placed down and right of this one; null when it
    // could not be made.
    MorvaneWindowController* newEditorWindow();
    // Starts a presentation of the document on the shown canvas (its first canvas while a master
    // is shown), or ends the one running; a repeating key does neither. The one started, or null.
    KMPresentationController* showPresentation();

    // --- Canvases and layers (MorvaneWindowControllerCanvases.cpp).
    // The canvases, layers and graphics chosen in the canvas sidebar, in row order: what its
    // commands work on. Set by the sidebar as its selection changes; empty while it has none.
    void setCanvasOutlineSelection(const QList<KFObject*>& items);
    QList<KFObject*> canvasOutlineSelection() const;
    QList<KMModel*> selectedOutlineCanvases() const;
    QList<KMLayer*> selectedOutlineLayers() const;
    // A menu item may carry the
    // canvas, layer or list the command is about as its represented object.
    KMModel* modelForAction(QObject* sender) const;
    // The item's represented object when it has one (no layer when it is not one), else the
    // canvas view's active layer.
    KMLayer* layerForAction(QObject* sender) const;
    bool actionAppliesToMaster(QObject* sender) const;
    QList<KMLayer*> targetLayers() const;
    bool hasWorksheetsBeforeCurrentOne() const;
    bool hasWorksheetsAfterCurrentOne() const;
    bool isAnyGraphicSelectedOnLayer(KMLayer* layer);
    // A canvas (or master canvas) right after near, else at the end of its list.
    Ref<KMModel> newWorksheet(bool master, KMModel* near);
    // A copy right after canvas, or at the end of its list; displayed.
    Ref<KMModel> duplicateWorksheet(KMModel* canvas, bool atEnd);
    // A layer right above near when near is one of canvas's own layers, else at the bottom.
    Ref<KMLayer> createNewLayerIn(KMModel* canvas, KMLayer* near);
    Ref<KMLayer> duplicateLayer(KMLayer* layer, bool atEnd);
    void setupCanvasListInMenu(QMenu* menu);
    void setupLayerListInMenu(QMenu* menu);
    void newCanvas();
    // The Delete key in the canvas sidebar: its selected canvases, else layers, else graphics.
    void removeCanvasOrLayer();
    void newWorksheetAction(QObject* sender);
    void duplicateWorksheetAction(QObject* sender);
    void deleteWorksheet();
    void removeCanvases(const QList<KMModel*>& canvases);
    void previousWorksheet();
    void nextWorksheet();
    void displayDependentCanvas();
    void newLayerAction(QObject* sender);
    void newLayerOrSharedLayer();
    void newSharedLayer(QObject* sender);
    void mergeLayerDown(KMLayer* layer);
    // Removes the layers in order; a shared layer that is the only copy of its master canvas, on
    // a document of several canvases, is removed only when the user confirms (the rest follow
    // whatever the answer).
    void removeLayers(QList<KMLayer*> layers);
    void forceRemoveLayer(KMLayer* layer);
    void deleteLayer();
    void deleteAllClones(KMLayer* layer);
    void removeSpecificMasterDependency(const QList<KMModel*>& canvases);
    enum class LayerFlag { Visible, Printable, Unlocked };
    void setLayerFlag(QObject* sender, LayerFlag flag);
    void selectLayer(KMLayer* layer);
    void selectGraphicsOfLayer(KMLayer* layer);
    void moveSelectionToLayer(KMLayer* layer);
    void removeGraphics(const QList<Graphic*>& graphics);
    // Where Shift and Alt are read from as a command runs: the keyboard, tests choose.
    using ModifierSource = std::function<Qt::KeyboardModifiers()>;
    static void setModifierSource(ModifierSource source);

    // --- Window commands (MorvaneWindowControllerFeedback.cpp).
    void beginUndo() override;
    void endUndo() override;
    // Whether closing this window closes the document: not while another document window shows it.
    bool shouldCloseDocument();
    bool beginModalLayout(LayoutManager* layout);
    void updateModalLayout(float fraction);
    void endModalLayout();
    void cancelModalLayout();
    bool isShowingLayoutProgress() const { return m_layoutSheetVisible; }
    // Milliseconds since the epoch: the system clock, tests choose.
    using Clock = std::function<qint64()>;
    static void setClock(Clock source);
    void sendFeedback();
    void cancelFeedback();
    void emailFeedback();
    // Mails a copy of the document (scrambled when the sheet asks) from the scratch folder.
    void emailDocument();
    QDialog* feedbackSheet() const;

    // The nearest remaining neighbour of object in current, given the list before a change.
    static KMModel* nearestRemainingNeighbour(KMModel* object, const QList<KMModel*>& current,
                                              const std::optional<QList<KMModel*>>& previous);

protected:
    // The template picker goes away as soon as a document window is about to show.
    void windowWillLoad() override;
    void windowDidLoad() override;
    bool mayLoadWindow() const override { return !m_isClosing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The outline/list sidebar with its tabs, the outline tab shown.
    void buildOutlineSidebar(QWidget* parent);
    void toggleTab(int tab);
    void selectTab(int tab);
    // Lays the status bar's items out for its width (before tileStatusBar decides what shows).
    void layoutStatusBarItems();
    void checkSelectionButtonSize();
    void listOutlineTabChanged(int tab);
    static const ActionTable<MorvaneWindowController>& canvasCommands();
    static const ActionTable<MorvaneWindowController>& findCommands();
    static const ActionTable<MorvaneWindowController>& feedbackCommands();
    static ModifierSource& modifierSource();
    static Qt::KeyboardModifiers currentModifiers();
    static Clock& clock();
    static qint64 nowInMilliseconds();
    // The canvas list a canvas belongs to: master canvases for a master canvas.
    QList<KMModel*> listOfModel(KMModel* canvas) const;
    void displayNeighbourInList(qsizetype step);
    void setZoomForModel(double zoom, KMModel* model);
    void showNewLayer(KMLayer* layer);
    void askBeforeRemovingOnlyCopy(const Ref<KMLayer>& clone, const QString& title, const QList<KMLayer*>& rest);
    QList<TextArea*> documentTexts(bool onlyEditable, TextOrder order) const;
    TextArea* editedText() const;
    // Where a walk over texts starts: the edited text (cleared when the list lacks it), else the
    // first text on the current canvas, else the first.
    qsizetype walkStart(const QList<TextArea*>& texts, TextArea** edited) const;
    // Selects range of text in the in-place editor, showing the text's canvas first.
    void showTextRange(TextArea* text, NSRange range, bool scroll);
    void closeFeedbackSheet();
    QString writeFeedbackCopy(const QString& path, bool scramble, KMError* error);

    // The window state to apply: the one given, else the document's.
    QVariantMap initialState() const;
    // The canvas the state's "CurrentSheet" names; past the end, the last one.
    KMModel* currentSheetOf(const QVariantMap& state) const;
    // The warning shown once the window is up when the document came from a newer version.
    void delayedError();
    // The state's zoom records, visible region and rulers, read before the first canvas shows.
    void applyStateBeforeFirstCanvas(const QVariantMap& state);
    // The sidebars, the zoom without saved zoom records, and the window frame, once the toolbar
    // is built.
    void applyStateAfterToolbar(const QVariantMap& state);
    // The canvas sidebar's expanded items, the sidebars' widths and visibility, small icons.
    void applySidebarState(const QVariantMap& state);
    // Tidies the toolbar the base class built from its description.
    void buildToolbar();
    void scrollToSavedVisibleRegion();
    // The status bar under the canvas: layout progress and zoom control.
    void buildStatusBar();

    struct ZoomRecord {
        KFWeakRef<KMModel> model;
        double zoom = 1.0; // 0: fit in window
        double previous = 1.0;
    };

    ZoomScrollView* setupNewGraphicViewForModel(KMModel* model);
    void setCurrentModel(KMModel* model);
    void documentChanged(const Notification& notification);
    ZoomRecord* zoomRecordForModel(KMModel* model);
    // Shows the canvas step places after the current one in the document's list, if any.
    void displayNeighbourModel(qsizetype step);

    QPointer<GraphicView> m_graphicView;
    QList<QPointer<ZoomScrollView>> m_editedWorksheets; // owned through m_stack
    QStackedWidget* m_stack = nullptr; // the main content area, owned by the window
    std::unique_ptr<KMCanvasController> m_canvasController; // its widgets are the window's
    std::unique_ptr<KMListController> m_listController;     // its widgets are the window's
    QPointer<QWidget> m_outlineSidebarContentView;
    QTabWidget* m_listOutlineTabView = nullptr; // owned by the window
    std::unique_ptr<KMModeController> m_modeController;
    Ref<KMModel> m_currentModel;
    QList<Ref<KMSelection>> m_modelSelections;
    QList<ZoomRecord> m_modelZooms;
    QPointer<QWidget> m_lastClickedView;
    bool m_dontRecursivelyDisplayModels = false;
    bool m_isClosing = false;
    KMZoomControl* m_zoomControl = nullptr;     // owned by the window
    QPointer<RulerAccessoryView> m_rulerAccessoryView; // owned by the ruler showing it
    QProgressBar* m_layoutProgressView = nullptr; // owned by the window; made on first need
    bool m_rulersShouldBeVisible = false;
    Ref<LayoutManager> m_layoutManager; // the layout whose progress the status bar shows
    std::optional<qint64> m_layoutStartTime;
    bool m_layoutSheetVisible = false;
    static constexpr int kProgressSteps = 1000; // of the progress bar, for a fraction done
    QList<KFWeakRef<KFObject>> m_canvasOutlineSelection;
    QPointer<QDialog> m_feedbackSheet;
    QPointer<QCheckBox> m_feedbackScrambleButton;
    static SpellingAlertPresenter& spellingAlertPresenter();
    QVariantMap m_initialState;
    std::unique_ptr<KMDiagramStyleSheetPicker> m_diagramStyleSheetPicker; // made on first use
    std::optional<QRectF> m_savedVisibleRegion; // noted at load, scrolled to once the window is built
    KMMainSplitView* m_mainSplitView = nullptr; // owned by the window
    QWidget* m_mainContentView = nullptr;       // owned by the split view
    QWidget* m_statusBarView = nullptr;         // owned by the main content view
    QPointer<QPushButton> m_selectionButton;
    std::unique_ptr<KMStyleWidgetController> m_styleWidget;
    KMOutlineView* m_outlineView = nullptr; // owned by the outline tab
    bool m_shouldCheckCanvas = false;
    bool m_isAnimatingSplitView = false;
    bool m_diagramStylesShouldBeVisible = false;
};
