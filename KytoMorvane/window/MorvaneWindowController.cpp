/*
 * Runs one document window: it builds the panes, keeps one scroll view and one selection for each
 * canvas shown so far, and switches between them. A switch goes through displayModel(), which
 * finds or makes the scroll view, and displayModelUsingScrollView(), which moves the current
 * model, the view, the style bar and the focus over together. Document notifications lead back
 * into the same path when the shown canvas is gone. Zoom is kept per canvas in records, where 0
 * stands for fitting the window, and setUpGraphicView() applies the record whenever the canvas is
 * shown or changes.
 */
#include "window/MorvaneWindowController.h"

#include "inspectors/KMStyleWidgetController.h"
#include "stencils/KMDiagramStyleSheetPicker.h"
#include "stencils/KMTemplatePicker.h"

#include "canvas/GraphicView.h"
#include "canvas/ReadOnlyGraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"
#include "tools/KMModeController.h"
#include "tools/KMToolPalette.h"
#include "tools/StickyMatrix.h"
#include "window/KMCanvasController.h"
#include "window/KMListController.h"
#include "window/KMZoomControl.h"
#include "window/RulerAccessoryView.h"
#include "window/ZoomScrollView.h"

#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/GraphicsDidChangeFilters.h"
#include "graphics/KMSelection.h"
#include "layout/LayoutManager.h"

#include "KytoInspector/KIInspectorRegistry.h"

#include "AppKit/Cursor.h"
#include "AppKit/RulerView.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QApplication>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

#include <cmath>

namespace {

// The pointers are borrowed from the references in the given list and hold nothing alive
// themselves.
QList<KMModel*> rawModels(const QList<Ref<KMModel>>& models)
{
    QList<KMModel*> list;
    for (const Ref<KMModel>& model : models)
        list.append(model.get());
    return list;
}

// An absent key gives no list at all, which differs from an empty one: it tells
// nearestRemainingNeighbour() that there is no earlier order to search.
std::optional<QList<KMModel*>> previousModels(const QVariantMap& userInfo, const QString& key)
{
    if (!userInfo.contains(key))
        return std::nullopt;
    return rawModels(userInfo.value(key).value<QList<Ref<KMModel>>>());
}

} // namespace

MorvaneWindowController::MorvaneWindowController() = default;

void MorvaneWindowController::pickDiagramStyle()
{
    // The picker is made on first use and kept for later runs; the destructor invalidates it.
    if (!m_diagramStyleSheetPicker)
        m_diagramStyleSheetPicker = std::make_unique<KMDiagramStyleSheetPicker>(this);
    m_diagramStyleSheetPicker->runModalPicker();
}

MorvaneWindowController::~MorvaneWindowController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The window goes after this controller: nothing it does while going may reach back here.
    disconnect(qApp, nullptr, this, nullptr);
    if (isWindowLoaded())
        window()->removeEventFilter(this);
    if (m_statusBarView)
        m_statusBarView->removeEventFilter(this);
    if (m_mainSplitView) {
        m_mainSplitView->finishAnimation(); // its last step reaches back here
        m_mainSplitView->setDelegate(nullptr);
    }
    // The queued style updates capture this controller, so none may be left to run after it.
    cancelQueuedCalls(this);
    // The helpers are cut off here, while the members are still whole; the ones owned by this
    // controller are destroyed only after this body has run.
    if (m_diagramStyleSheetPicker)
        m_diagramStyleSheetPicker->invalidate();
    if (m_canvasController)
        m_canvasController->invalidate();
    if (m_listController)
        m_listController->invalidate();
    // The style bar may outlive this controller in the window's widgets: it lets go of it first.
    if (m_rulerAccessoryView)
        m_rulerAccessoryView->invalidate();
    if (m_modeController)
        m_modeController->setController(nullptr);
    // The shared palette outlives this window, so it is released only if it still points at this
    // controller and not at another window's.
    if (KMToolPalette* palette = KMToolPalette::sharedPalette(); palette && palette->modeController().controller() == this)
        palette->modeController().setController(nullptr);
    // The canvas views let go of their canvases before the selections and canvases go.
    for (const QPointer<ZoomScrollView>& scroll : m_editedWorksheets)
        if (scroll && scroll->graphicView())
            scroll->graphicView()->setGraphModel(nullptr);
}

// ---- Document -------------------------------------------------------------------------------

void MorvaneWindowController::setDocument(KMAbstractDocument* document)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Observers of the earlier document go first, so that setting a document again neither
    // registers twice nor leaves the old one reporting here.
    center.removeObserver(this, DocumentDidChangeNotification);
    center.removeObserver(this, DocumentRevertedNotification);
    if (document) {
        // The document's undo history stays: another window on the same document shares it.
        KMAbstractWindowController::setDocument(document);
        // The sender becomes a bare address, so the cast fixes which one: that of the
        // GraphDocument part, which can differ from the address of the derived object.
        const void* sender = static_cast<GraphDocument*>(document);
        center.addObserver(this, DocumentDidChangeNotification, sender,
                           [this](const Notification& n) { documentChanged(n); });
        center.addObserver(this, DocumentRevertedNotification, sender,
                           [this](const Notification&) { windowDidReload(); });
        // The other windows on the document are numbered anew.
        document->synchronizeWindowTitlesWithDocumentName();
        return;
    }
    // Without a document no canvas can stay current; clearing it also drops the observers on the
    // model.
    KMAbstractWindowController::setDocument(nullptr);
    setCurrentModel(nullptr);
}

UndoManager* MorvaneWindowController::undoManager() const
{
    return document() ? document()->undoManager() : nullptr;
}

bool MorvaneWindowController::isDocumentReadOnly() const { return document() && document()->readOnly(); }

void MorvaneWindowController::windowWillLoad()
{
    KMAbstractWindowController::windowWillLoad();
    KMTemplatePicker::sharedTemplatePicker().cancelAction(nullptr);
}

void MorvaneWindowController::windowDidLoad()
{
    Window* shown = window();
    // The body: the canvas sidebar, the outline/list sidebar and the canvas area with the status
    // bar at its foot, side by side in the main split view, which this controller lays out.
    m_mainSplitView = new KMMainSplitView(shown);
    m_mainSplitView->setBorderThicknesses(0, kStatusBarHeight);
    m_canvasController = std::make_unique<KMCanvasController>(this, m_mainSplitView);
    QWidget* sidebar = m_canvasController->sidebarView();
    sidebar->setGeometry(0, 0, kCanvasSidebarWidth, sidebar->height());
    buildOutlineSidebar(m_mainSplitView);
    m_outlineSidebarContentView->setGeometry(0, 0, kOutlineSidebarWidth, m_outlineSidebarContentView->height());
    m_mainContentView = new QWidget(m_mainSplitView);
    m_mainContentView->setObjectName(QStringLiteral("MainContentView"));
    auto* column = new QVBoxLayout(m_mainContentView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stack = new QStackedWidget(m_mainContentView);
    column->addWidget(m_stack, 1);
    // The order of these calls is the order of the panes, with the canvas area last. The delegate
    // is set only when all three are in.
    m_mainSplitView->addSubview(sidebar);
    m_mainSplitView->addSubview(m_outlineSidebarContentView);
    m_mainSplitView->addSubview(m_mainContentView);
    m_mainSplitView->setDelegate(this);
    shown->setCentralWidget(m_mainSplitView);
    buildStatusBar();
    column->addWidget(m_statusBarView);
    // The inspectors ask the key window for what they show from now on.
    (void)KIInspectorRegistry::sharedInspector();
    const QVariantMap state = initialState();
    // The saved state is applied in two parts: this one before the first canvas is displayed, the
    // other once the toolbar has been built.
    applyStateBeforeFirstCanvas(state);
    KMAbstractDocument* doc = document();
    displayModel(currentSheetOf(state));
    m_modeController = std::make_unique<KMModeController>(this);
    // A hidden window keeps no focus: the canvas takes it when the window first shows.
    connect(shown, &Window::shown, this, [this] {
        if (m_listController)
            m_listController->updateSelection();
        if (m_graphicView && isWindowLoaded() && !window()->focusWidget())
            m_graphicView->setFocus();
    });
    KMAbstractWindowController::windowDidLoad();
    buildToolbar();
    m_canvasController->reloadOutlineViews(true);
    applyStateAfterToolbar(state);
    m_canvasController->updateOutlineSelection();
    m_canvasController->updateAddAndRemoveButtons();
    scrollToSavedVisibleRegion();
    if (m_graphicView)
        m_graphicView->checkCanvasSize();
    if (m_listController)
        m_listController->updateSelection();
    // The filter goes in late, so events sent to the window while it is being built do not pass
    // through it. The destructor takes it out again.
    shown->installEventFilter(this);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, GraphicsDidChangeNotification, nullptr, [this](const Notification& n) { graphicsChanged(n); });
    center.addObserver(this, KIInspectorSelectionDidChangeNotification, nullptr, [this](const Notification&) {
        // Inspector, selection and focus changes queue the update under the same name, so a burst
        // of them ends in one update of the style tray.
        queueSelectorOnce(this, QStringLiteral("updateStyleMatrix"), [this] { updateStyleMatrix(); });
        setNeedsWindowUpdate();
    });
    // The status text and the style tray follow the selections and the layers shown.
    const auto selectionChanged = [this](const Notification&) {
        queueSelectorOnce(this, QStringLiteral("updateStyleMatrix"), [this] { updateStyleMatrix(); });
        setNeedsWindowUpdate();
    };
    center.addObserver(this, KMGraphicSelectionDidChangeNotification, nullptr, selectionChanged);
    center.addObserver(this, LayerDidChangeInModelNotification, nullptr, [this](const Notification&) { setNeedsWindowUpdate(); });
    connect(qApp, &QApplication::focusChanged, this, [this] {
        queueSelectorOnce(this, QStringLiteral("updateStyleMatrix"), [this] { updateStyleMatrix(); });
        setNeedsWindowUpdate();
    });
    updateStyleMatrix();
    windowDidUpdate();
    // The warning waits until the window is up, so that it has a window to belong to.
    if (doc && doc->loadWasFromNewerVersion())
        QTimer::singleShot(0, this, [this] { delayedError(); });
}

void MorvaneWindowController::delayedError()
{
    if (!isWindowLoaded())
        return;
    auto* sheet = new QMessageBox(QMessageBox::Warning, KMLocalizedString(QStringLiteral("Document from Newer KytoMorvane")),
                                  KMLocalizedString(QStringLiteral("Document from Newer KytoMorvane")), QMessageBox::NoButton,
                                  window());
    sheet->setInformativeText(KMLocalizedString(QStringLiteral(
        "This document was created with a newer version of KytoMorvane than the one you are using. Parts of this "
        "document may not be displayed correctly, and if you save from this version of KytoMorvane you may lose "
        "those features of this document that only work in newer versions")));
    sheet->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    sheet->setObjectName(QStringLiteral("NewerVersionSheet"));
    // open() returns at once, so the box lives on the heap and deletes itself when closed; no
    // pointer to it is kept.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal); // a sheet: it blocks this window only
    sheet->open();
}

// ---- Canvas display -------------------------------------------------------------------------

QList<ZoomScrollView*> MorvaneWindowController::editedWorksheets() const
{
    // Entries turn null when Qt deletes a scroll view and are not removed from the list, so every
    // reader has to skip them.
    QList<ZoomScrollView*> list;
    for (const QPointer<ZoomScrollView>& scroll : m_editedWorksheets)
        if (scroll)
            list.append(scroll.data());
    return list;
}

// Each canvas has one selection, made on first request and kept in m_modelSelections, so that
// switching away and back finds the same one. The pointer returned is borrowed from that list.
KMSelection* MorvaneWindowController::selectionForModel(KMModel* model)
{
    if (!model)
        return nullptr;
    for (const Ref<KMSelection>& selection : m_modelSelections)
        if (selection->graphModel() == model)
            return selection.get();
    Ref<KMSelection> made(new KMSelection());
    made->setGraphModel(model);
    m_modelSelections.append(made);
    return made.get();
}

ZoomScrollView* MorvaneWindowController::setupNewGraphicViewForModel(KMModel* model)
{
    auto* scroll = new ZoomScrollView(m_stack);
    // A document opened read-only is shown by a view that selects and edits nothing.
    GraphicView* view = isDocumentReadOnly() ? new ReadOnlyGraphicView(QRectF(0, 0, 100, 100))
                                             : new GraphicView(QRectF(0, 0, 100, 100));
    view->setMorvaneWindowController(this);
    view->setGraphModel(model);
    const QVariantMap state = initialState();
    scroll->setGraphicView(view);
    if (state.value(QStringLiteral("FitInWindow")).toBool()) {
        scroll->setFitInWindow(true);
    } else {
        scroll->setFitInWindow(false);
        scroll->setZoom(state.value(QStringLiteral("Zoom"), 1.0).toDouble());
    }
    m_stack->addWidget(scroll);
    // Registering the view here is what lets displayModel() find it next time instead of making a
    // second one for the same canvas.
    m_editedWorksheets.append(scroll);
    return scroll;
}

void MorvaneWindowController::displayModel(KMModel* model)
{
    // Nothing happens for the canvas already shown, while another switch is under way, or while
    // the window is closing.
    if (!model || model == m_currentModel.get() || m_dontRecursivelyDisplayModels || m_isClosing)
        return;
    if (!m_stack)
        (void)window(); // the window's content area holds the views
    if (!m_stack)
        return;
    // A switch posts notifications and updates the outline selection, and either may ask for a
    // canvas again; such a request is ignored until the flag falls.
    m_dontRecursivelyDisplayModels = true;
    ZoomScrollView* found = nullptr;
    // The search runs from the newest view to the oldest and passes over deleted ones.
    for (auto it = m_editedWorksheets.crbegin(); it != m_editedWorksheets.crend() && !found; ++it)
        if (*it && (*it)->graphicView() && (*it)->graphicView()->graphModel() == model)
            found = it->data();
    if (!found)
        found = setupNewGraphicViewForModel(model);
    displayModelUsingScrollView(model, found);
    m_dontRecursivelyDisplayModels = false;
}

void MorvaneWindowController::displayModelUsingScrollView(KMModel* model, ZoomScrollView* scrollView)
{
    // This comes before the early return, so the zoom control gets its scroll view even when the
    // canvas is already the current one.
    if (m_zoomControl && scrollView)
        m_zoomControl->setDelegate(scrollView);
    if (!scrollView || model == m_currentModel.get())
        return;
    // The focus is read before the stack switches pages, since hiding a focused widget takes the
    // focus from it.
    const bool hadFocus = m_graphicView && m_graphicView->hasFocus();
    if (m_graphicView) {
        // Text editing ends while the old canvas is still current, so what was typed is finished
        // there and not during the change.
        m_graphicView->endEditing();
        if (KMSelection* selection = m_graphicView->selection())
            selection->resetSelectionDepth();
        m_graphicView->setTargetGraphic(nullptr);
    }
    // setUpGraphicView() reads both m_currentModel and m_graphicView, so both must already name
    // the new canvas when it is called.
    setCurrentModel(model);
    m_graphicView = scrollView->graphicView();
    m_stack->setCurrentWidget(scrollView);
    setUpGraphicView();
    if (KMSelection* selection = m_graphicView->selection())
        selection->resetSelectionDepth();
    // The style bar moves to the shown canvas's ruler.
    if (!m_rulerAccessoryView)
        m_rulerAccessoryView = new RulerAccessoryView(this, window());
    scrollView->horizontalRuler()->setAccessoryView(m_rulerAccessoryView);
    m_rulerAccessoryView->setNeedsUpdate();
    m_graphicView->setRulersVisible(m_rulersShouldBeVisible);
    m_graphicView->setNeedsDisplay();
    m_graphicView->checkCanvasSize();
    // The canvas is the window's first responder unless something else in it has the focus, so
    // that tool digits and hot keys and the canvas commands of the menus reach it.
    if (hadFocus || !window()->focusWidget())
        m_graphicView->setFocus();
    // The shown selection is now another object although neither selection changed, so observers
    // are told by hand. This controller's own observer then queues the style update.
    NotificationCenter::defaultCenter().post(KMGraphicSelectionDidChangeNotification, m_graphicView->selection());
    if (m_canvasController)
        m_canvasController->updateOutlineSelection();
    if (KMModeController* modes = KMToolPalette::servingModeController(modeController()))
        modes->setCurrentCursor();
    synchronizeWindowTitleWithDocumentName();
}

// Only the current canvas is observed: the earlier one's observers are removed before the new ones
// are added. A null model leaves none.
void MorvaneWindowController::setCurrentModel(KMModel* model)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, ModelDidChangeNotification);
    center.removeObserver(this, ModelRemovedGraphicNotification);
    m_currentModel = Ref<KMModel>(model);
    if (!model)
        return;
    center.addObserver(this, ModelDidChangeNotification, model, [this](const Notification&) { setUpGraphicView(); });
    // Editing ends before the removed graphic leaves the selection, so no text edit stays open on
    // a graphic that is gone.
    center.addObserver(this, ModelRemovedGraphicNotification, model, [this](const Notification& n) {
        endEditing();
        if (KMSelection* sel = selection())
            if (Graphic* graphic = graphicFromUserInfo(n.userInfo))
                sel->deselectGraphic(graphic);
    });
}

// Brings the view in line with its model, both on a switch and on each change of the model. The
// zoom is set again from the record every time, so a zoom that zoomChanged() has not recorded
// would be lost at the next model change.
void MorvaneWindowController::setUpGraphicView()
{
    GraphicView* view = m_graphicView;
    KMModel* model = m_currentModel.get();
    if (!view || !model || m_isClosing)
        return;
    view->setCanvasSize(model->canvasSize());
    auto* scroll = dynamic_cast<ZoomScrollView*>(view->enclosingScrollView());
    const double zoom = zoomForModel(model);
    if (scroll) {
        // A recorded 0 is the mark for fitting the window, not a factor, and must not reach
        // setZoom().
        if (zoom == 0) {
            scroll->setFitInWindow(true);
        } else {
            scroll->setFitInWindow(false);
            scroll->setZoom(zoom);
        }
    }
}

// ---- Zoom records ---------------------------------------------------------------------------

MorvaneWindowController::ZoomRecord* MorvaneWindowController::zoomRecordForModel(KMModel* model)
{
    // The pointer goes into the list itself and is valid only until a record is added or removed.
    for (ZoomRecord& record : m_modelZooms)
        if (record.model.get() == model)
            return &record;
    return nullptr;
}

// Reports about canvases other than the shown one are ignored, so setting up a view in the
// background records nothing.
void MorvaneWindowController::zoomChanged(KMModel* model)
{
    if (!model || !m_graphicView || m_graphicView->graphModel() != model)
        return;
    auto* scroll = dynamic_cast<ZoomScrollView*>(m_graphicView->enclosingScrollView());
    // Fitting is recorded as 0 whatever the actual factor, so resizing a fitted window does not
    // count as a change of zoom.
    const double zoom = scroll && scroll->fitInWindow() ? 0.0 : m_graphicView->zoomLevel();
    if (m_zoomControl && m_zoomControl->delegate() == scroll)
        m_zoomControl->updateZoomValue();
    ZoomRecord* record = zoomRecordForModel(model);
    if (!record) {
        m_modelZooms.append(ZoomRecord{model, zoom, 1.0});
        return;
    }
    // Only a real change moves the old value to previous. Going from 1 to 2 and then to fit leaves
    // zoom 0 and previous 2; returning to 2 leaves previous 0, so the two values trade places.
    if (record->zoom != zoom) {
        record->previous = record->zoom;
        record->zoom = zoom;
    }
}

double MorvaneWindowController::zoomForModel(KMModel* model) const
{
    for (const ZoomRecord& record : m_modelZooms)
        if (record.model.get() == model)
            return record.zoom;
    // A canvas without a record is shown at 100 %.
    return 1.0;
}

double MorvaneWindowController::zoomToShowRect(const QRectF& rect, QSizeF visibleSize)
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    // Written as a negated test so that a width or height that is not a number also gives 1.
    if (!(w > 0) || !(h > 0))
        return 1.0;
    // The tighter side decides, compared by cross-multiplying. A 200 by 100 rect in a 400 by 400
    // area gives 80000 against 40000, so the width rules and the zoom is 2.
    return w * visibleSize.height() > h * visibleSize.width() ? visibleSize.width() / w : visibleSize.height() / h;
}

// ---- Accessors ------------------------------------------------------------------------------

RulerAccessoryView* MorvaneWindowController::rulerAccessoryView() const { return m_rulerAccessoryView; }

GraphicView* MorvaneWindowController::graphicView() const
{
    // The view is withheld while its window is hidden. Methods here that must work regardless,
    // such as endEditing() and selection(), use m_graphicView directly.
    if (!isWindowLoaded() || !m_graphicView || !m_graphicView->window()->isVisible())
        return nullptr;
    return m_graphicView;
}

MorvaneView* MorvaneWindowController::morvaneView() const { return m_graphicView; }

KMSelection* MorvaneWindowController::selection() const { return m_graphicView ? m_graphicView->selection() : nullptr; }

QList<Graphic*> MorvaneWindowController::currentlyActiveSelection() const
{
    KMSelection* sel = selection();
    QList<Graphic*> graphics = sel ? sel->orderedSelectedGraphics() : QList<Graphic*>();
    // With nothing selected the whole canvas counts as the selection. The pointers are borrowed
    // from the model.
    if (graphics.isEmpty() && m_currentModel)
        for (const Ref<Graphic>& graphic : m_currentModel->allGraphics())
            graphics.append(graphic.get());
    return graphics;
}

void MorvaneWindowController::clearTargetGraphic()
{
    if (m_graphicView)
        m_graphicView->setTargetGraphic(nullptr);
}

void MorvaneWindowController::endEditing()
{
    if (m_graphicView)
        m_graphicView->endEditing();
}

void MorvaneWindowController::setDocumentCursor(const Cursor& cursor)
{
    if (m_graphicView)
        m_graphicView->setCursor(cursor.qCursor());
}

// ---- Document changes -----------------------------------------------------------------------

KMModel* MorvaneWindowController::nearestRemainingNeighbour(KMModel* object, const QList<KMModel*>& current,
                                                            const std::optional<QList<KMModel*>>& previous)
{
    // A canvas that is still there is its own answer, even without an earlier list.
    if (current.contains(object))
        return object;
    if (!previous || current.isEmpty())
        return nullptr;
    const qsizetype old = previous->indexOf(object);
    if (old < 0)
        return nullptr;
    if (current.size() == 1)
        return current.first();
    // Earlier canvases are preferred to later ones, however near those are. With A, B, C, D
    // before, A and D left and C asked for, the search passes B and gives A.
    for (qsizetype i = old - 1; i >= 0; --i)
        if (current.contains(previous->at(i)))
            return previous->at(i);
    for (qsizetype i = old + 1; i < previous->size(); ++i)
        if (current.contains(previous->at(i)))
            return previous->at(i);
    // Reached when no canvas of the old list remains, as when all were replaced at once.
    return current.first();
}

void MorvaneWindowController::documentChanged(const Notification& notification)
{
    KMAbstractDocument* doc = document();
    if (!doc || doc->models().isEmpty() || m_isClosing)
        return;
    // m_currentModel holds a reference, so the pointer stays valid for comparing even when the
    // document has dropped the canvas.
    KMModel* current = m_currentModel.get();
    // Masters are tried first. An ordinary canvas is in neither master list and gives null here,
    // so the search goes on among the ordinary canvases and ends, failing that, at the first one.
    KMModel* chosen = nearestRemainingNeighbour(current, rawModels(doc->masterModels()),
                                                previousModels(notification.userInfo, GraphDocument::PreviousMasterModelsKey));
    if (!chosen)
        chosen = nearestRemainingNeighbour(current, rawModels(doc->models()),
                                           previousModels(notification.userInfo, GraphDocument::PreviousModelsKey));
    if (!chosen)
        chosen = doc->models().first().get();
    // The sidebar is reloaded before the switch, because displayModel() selects the canvas's row
    // and needs the rows to match the document.
    if (m_canvasController)
        m_canvasController->reloadOutlineViews(true);
    if (chosen != current)
        displayModel(chosen);
    // Needed even when the canvas stays the same, since displayModel() is not called then and the
    // rows have just been reloaded.
    if (m_canvasController)
        m_canvasController->updateOutlineSelection();
    synchronizeWindowTitleWithDocumentName();
}
