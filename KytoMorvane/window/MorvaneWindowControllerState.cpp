// The document window's saved state: the frame, the zoom of each canvas, the current canvas, the
// visible region and the rulers, written for the document to save and applied when the window
// loads or the document is read again.
#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "window/KMCanvasController.h"
#include "window/ZoomScrollView.h"

#include "document/KMModel.h"

#include "AppKit/Window.h"
#include "Foundation/GeometryStrings.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace MorvaneWindowControllerStateDetail {

// Keys of the saved state. propertyListRepresentation() writes under them and the methods that
// apply the state or pick the canvas read under the same ones, so a changed string leaves values
// already saved under the old one unread.
const QString kZoomValuesKey = QStringLiteral("ZoomValues");
const QString kFrameKey = QStringLiteral("Frame");
const QString kZoomKey = QStringLiteral("Zoom");
const QString kFitInWindowKey = QStringLiteral("FitInWindow");
const QString kCurrentSheetKey = QStringLiteral("CurrentSheet");
const QString kVisibleRegionKey = QStringLiteral("VisibleRegion");
const QString kShowRulerKey = QStringLiteral("ShowRuler");
const QString kShowDiagramStylesKey = QStringLiteral("ShowDiagramStyles");
const QString kShowSharedLayersKey = QStringLiteral("ShowSharedLayers");
const QString kExpandedCanvasesKey = QStringLiteral("ExpandedCanvases");
const QString kSidebarKey = QStringLiteral("Sidebar");
const QString kSidebarWidthKey = QStringLiteral("SidebarWidth");
const QString kOutlineWidthKey = QStringLiteral("OutlineWidth");
const QString kRightSidebarKey = QStringLiteral("RightSidebar");
const QString kListViewKey = QStringLiteral("ListView");
const QString kSmallIconsKey = QStringLiteral("SmallIcons");
// Written by older versions, whose sidebar was a drawer with tabs.
const QString kDrawerOpenKey = QStringLiteral("DrawerOpen");
const QString kDrawerTabKey = QStringLiteral("DrawerTab");
const QString kCanvasesDrawerTab = QStringLiteral("Canvases");

// Used when a state has no width for the sidebar, or one that is not a number.
constexpr qint64 kDefaultSidebarWidth = 138; // points
constexpr qint64 kDefaultOutlineWidth = 142; // points
// A saved width beyond this is no sidebar anyone made: it is taken as this.
constexpr qint64 kWidestSidebar = 10000; // points

// A saved sidebar width, within what a window can show.
int sidebarWidth(const QVariantMap& state, const QString& key, qint64 fallback)
{
    bool ok = false;
    const qint64 width = state.value(key).toLongLong(&ok);
    // A missing key leaves ok false and gives the fallback. Clamping is done in 64 bits, before
    // the cast, so a huge value cannot overflow the int: 250000 becomes 10000, and -5 becomes 0.
    return int(std::clamp<qint64>(ok ? width : fallback, 0, kWidestSidebar));
}

// Whether the point lies on the usable area of any screen.
bool isOnAScreen(QPoint point)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(),
                       [point](const QScreen* screen) { return screen->availableGeometry().contains(point); });
}

} // namespace MorvaneWindowControllerStateDetail

namespace WindowStateKeys = MorvaneWindowControllerStateDetail;

// A state set on the controller wins over the one the document holds. An empty one counts as not
// set, and without a document the result is an empty map, which callers must accept.
QVariantMap MorvaneWindowController::initialState() const
{
    if (!m_initialState.isEmpty())
        return m_initialState;
    return document() ? document()->windowInfo() : QVariantMap();
}

// Null only when there is no document or it has no canvases; any saved index, however odd, is
// brought to an existing canvas. The pointer is a plain one taken from the document's reference,
// so it is not the caller's to delete.
KMModel* MorvaneWindowController::currentSheetOf(const QVariantMap& state) const
{
    KMAbstractDocument* doc = document();
    if (!doc || doc->models().isEmpty())
        return nullptr;
    if (!state.contains(WindowStateKeys::kCurrentSheetKey))
        return doc->models().first().get(); // no saved canvas: any one will do
    const qsizetype last = doc->models().size() - 1;
    // The index is unsigned: a negative one reads as past the end, the last canvas.
    const qint64 wanted = state.value(WindowStateKeys::kCurrentSheetKey).toLongLong();
    // With three canvases last is 2: a saved 1 gives 1, while 7 and -1 both give 2. A value that
    // is not a number converts to 0, the first canvas.
    const qsizetype index = wanted < 0 || wanted > last ? last : qsizetype(wanted);
    return doc->models().at(index).get();
}

// Each entry is a list of title, zoom and previous zoom, in the order loadZoomPropertyList() reads
// them by position.
QVariantList MorvaneWindowController::zoomPropertyList() const
{
    QVariantList list;
    KMAbstractDocument* doc = document();
    if (!doc)
        return list;
    for (const ZoomRecord& record : m_modelZooms) {
        KMModel* model = record.model.get();
        // Records can outlive their canvas; those whose canvas is gone from the document, compared
        // by pointer, are not saved.
        const bool stillThere = model && std::any_of(doc->models().cbegin(), doc->models().cend(),
                                                     [model](const Ref<KMModel>& m) { return m.get() == model; });
        if (stillThere)
            list.append(QVariant(QVariantList{model->sheetTitle(), record.zoom, record.previous}));
    }
    return list;
}

// Matches the saved entries to the document's canvases by title, so the canvases must be in the
// document before this is called. Entries that are malformed or name no canvas are passed over
// without disturbing the others.
void MorvaneWindowController::loadZoomPropertyList(const QVariantList& list)
{
    KMAbstractDocument* doc = document();
    if (!doc)
        return;
    for (const QVariant& entry : list) {
        const QVariantList values = entry.toList();
        if (values.size() < 3 || values.at(0).typeId() != QMetaType::QString)
            continue;
        bool zoomOk = false;
        bool previousOk = false;
        const double zoom = values.at(1).toDouble(&zoomOk);
        const double previous = values.at(2).toDouble(&previousOk);
        // The ok flags only tell that a value converted, and an infinite or NaN double converts
        // too, so both numbers are also tested for being finite.
        if (!zoomOk || !previousOk || !std::isfinite(zoom) || !std::isfinite(previous))
            continue;
        const QString title = values.at(0).toString();
        for (const Ref<KMModel>& model : doc->models()) {
            if (model->sheetTitle() != title)
                continue;
            // A canvas that already has a record gets it overwritten, so that loading again does
            // not add a second one.
            if (ZoomRecord* record = zoomRecordForModel(model.get())) {
                record->zoom = zoom;
                record->previous = previous;
            } else {
                m_modelZooms.append(ZoomRecord{model.get(), zoom, previous});
            }
            break;
        }
    }
}

// Gathers the state from the live views and controllers. A window that is not loaded has none of
// these to ask and gives an empty map.
QVariantMap MorvaneWindowController::propertyListRepresentation() const
{
    if (!isWindowLoaded())
        return {};
    // The keys in the order they are described; the property list writer sorts them anyway.
    QVariantMap state;
    state.insert(WindowStateKeys::kZoomValuesKey, zoomPropertyList());
    Window* shown = const_cast<MorvaneWindowController*>(this)->window();
    state.insert(WindowStateKeys::kFrameKey, stringFromRect(QRectF(shown->geometry())));
    const GraphicView* view = m_graphicView;
    const auto* scroll = view ? dynamic_cast<ZoomScrollView*>(view->enclosingScrollView()) : nullptr;
    // Without a zooming scroll view the state still gets both keys, with zoom 1.0 and no fitting.
    state.insert(WindowStateKeys::kZoomKey, scroll ? scroll->currentZoom() : 1.0);
    state.insert(WindowStateKeys::kFitInWindowKey, scroll && scroll->fitInWindow());
    KMAbstractDocument* doc = document();
    // The canvas is saved by its position in the document. If it is not found there the key stays
    // out, and currentSheetOf() then takes the first canvas.
    if (doc && m_currentModel) {
        for (qsizetype i = 0; i < doc->models().size(); ++i)
            if (doc->models().at(i).get() == m_currentModel.get())
                state.insert(WindowStateKeys::kCurrentSheetKey, qint64(i));
    }
    if (view && !(doc && doc->isPalette()))
        state.insert(WindowStateKeys::kVisibleRegionKey, stringFromRect(view->visibleRect()));
    state.insert(WindowStateKeys::kShowRulerKey, m_rulersShouldBeVisible);
    state.insert(WindowStateKeys::kShowDiagramStylesKey, m_diagramStylesShouldBeVisible);
    if (m_canvasController) {
        state.insert(WindowStateKeys::kShowSharedLayersKey, m_canvasController->isViewingSharedLayers());
        state.insert(WindowStateKeys::kExpandedCanvasesKey, m_canvasController->expandedItems());
    }
    state.insert(WindowStateKeys::kSidebarKey, isShowingSidebar());
    if (QWidget* sidebar = sidebarContentView())
        state.insert(WindowStateKeys::kSidebarWidthKey, qint64(sidebar->width()));
    // Widths are written whether or not the sidebars are showing; their visibility has keys of its
    // own.
    if (m_outlineSidebarContentView)
        state.insert(WindowStateKeys::kOutlineWidthKey, qint64(m_outlineSidebarContentView->width()));
    // The "RightSidebar" key holds whether the outline sidebar shows, and applySidebarState()
    // reads it back as that.
    state.insert(WindowStateKeys::kRightSidebarKey, isShowingOutlineSidebar());
    state.insert(WindowStateKeys::kListViewKey, isListTabSelected());
    if (m_canvasController)
        state.insert(WindowStateKeys::kSmallIconsKey, m_canvasController->useSmallIcons());
    return state;
}

// Loads the zoom records and keeps the visible region in m_savedVisibleRegion until
// scrollToSavedVisibleRegion() uses it. A state without the list or ruler key selects the outline
// tab and leaves the rulers off.
void MorvaneWindowController::applyStateBeforeFirstCanvas(const QVariantMap& state)
{
    if (state.contains(WindowStateKeys::kZoomValuesKey))
        loadZoomPropertyList(state.value(WindowStateKeys::kZoomValuesKey).toList());
    if (state.contains(WindowStateKeys::kVisibleRegionKey))
        m_savedVisibleRegion = rectFromString(state.value(WindowStateKeys::kVisibleRegionKey).toString());
    selectTab(state.value(WindowStateKeys::kListViewKey).toBool() ? kListTab : kOutlineTab);
    m_rulersShouldBeVisible = state.value(WindowStateKeys::kShowRulerKey).toBool();
}

// An empty state leaves the sidebars as they are. In any other, each missing key falls back to its
// default.
void MorvaneWindowController::applySidebarState(const QVariantMap& state)
{
    if (state.isEmpty() || !m_canvasController)
        return;
    if (state.contains(WindowStateKeys::kExpandedCanvasesKey))
        m_canvasController->setExpandedItems(state.value(WindowStateKeys::kExpandedCanvasesKey).toList());
    QWidget* sidebar = sidebarContentView();
    sidebar->resize(WindowStateKeys::sidebarWidth(state, WindowStateKeys::kSidebarWidthKey, WindowStateKeys::kDefaultSidebarWidth),
                    sidebar->height());
    m_outlineSidebarContentView->resize(
        WindowStateKeys::sidebarWidth(state, WindowStateKeys::kOutlineWidthKey, WindowStateKeys::kDefaultOutlineWidth),
        m_outlineSidebarContentView->height());
    // The defaults differ: without their keys the canvas sidebar shows and the outline sidebar
    // does not.
    bool showSidebar = state.value(WindowStateKeys::kSidebarKey, true).toBool();
    bool showOutline = state.value(WindowStateKeys::kRightSidebarKey).toBool();
    if (state.contains(WindowStateKeys::kDrawerOpenKey)) {
        // The old drawer showed one of the two, by its tab; an open drawer without a tab, or a
        // closed one, shows neither.
        const bool open = state.value(WindowStateKeys::kDrawerOpenKey).toBool();
        const bool hasTab = state.contains(WindowStateKeys::kDrawerTabKey);
        const bool canvases = state.value(WindowStateKeys::kDrawerTabKey).toString() == WindowStateKeys::kCanvasesDrawerTab;
        // The drawer's keys override the two read above. An open drawer with the tab "Canvases"
        // gives the canvas sidebar alone, and one with any other tab the outline alone.
        showSidebar = open && hasTab && canvases;
        showOutline = open && hasTab && !canvases;
    }
    // Saved state decides alone: both sidebars leave the interface's arrangement first, so that
    // one saved narrower than a usable width comes back wide enough.
    m_mainSplitView->removeSubview(sidebar);
    m_mainSplitView->removeSubview(m_outlineSidebarContentView);
    setIsShowingSidebar(showSidebar);
    setIsShowingOutlineSidebar(showOutline);
    // A window being built shows its sidebars at once, without the animation.
    m_mainSplitView->finishAnimation();
    m_mainSplitView->adjustSubviews();
    // The setter is called only when the value differs; a missing key means large icons.
    if (const bool small = state.value(WindowStateKeys::kSmallIconsKey).toBool(); small != m_canvasController->useSmallIcons())
        m_canvasController->setUseSmallIcons(small);
}

// Applies the sidebars, then the zoom, then the frame. Unlike the sidebars, the frame is set even
// for an empty state, to the default one.
void MorvaneWindowController::applyStateAfterToolbar(const QVariantMap& state)
{
    applySidebarState(state);
    auto* scroll = m_graphicView ? dynamic_cast<ZoomScrollView*>(m_graphicView->enclosingScrollView()) : nullptr;
    // The single zoom and the fitting count only in a state without zooms per canvas; otherwise
    // the records from loadZoomPropertyList() stand.
    if (scroll && !state.contains(WindowStateKeys::kZoomValuesKey)) {
        if (state.value(WindowStateKeys::kFitInWindowKey).toBool()) {
            scroll->setFitInWindow(true);
        } else {
            scroll->setFitInWindow(false);
            scroll->setZoom(state.value(WindowStateKeys::kZoomKey, 1.0).toDouble()); // a zero or negative zoom is ignored
        }
    }
    Window* shown = window();
    // A default QRect is invalid, so a missing frame takes the last branch below.
    const QRect frame = state.contains(WindowStateKeys::kFrameKey)
                            ? rectFromString(state.value(WindowStateKeys::kFrameKey).toString()).toRect()
                            : QRect();
    // Only the top left corner has to be on a screen, so a window hanging over the right or bottom
    // edge keeps its place. With one screen 1920 wide, a frame of 800 by 600 saved at x 2500 opens
    // at the default corner, still 800 by 600.
    if (frame.isValid() && WindowStateKeys::isOnAScreen(frame.topLeft()))
        shown->setGeometry(frame);
    else if (frame.isValid())
        shown->setGeometry(QRect(defaultWindowFrame().topLeft(), frame.size())); // the default place, the saved size
    else
        shown->setGeometry(defaultWindowFrame());
}

// Works once: the region is dropped even when there was nothing to scroll, so a later call cannot
// jump back to it.
void MorvaneWindowController::scrollToSavedVisibleRegion()
{
    if (m_graphicView && m_savedVisibleRegion && !m_savedVisibleRegion->isEmpty())
        m_graphicView->scrollRectToVisible(*m_savedVisibleRegion);
    m_savedVisibleRegion.reset();
}

void MorvaneWindowController::windowDidReload()
{
    if (m_isClosing)
        return;
    // Only the current canvas is read again, as an unsigned index (default the first).
    QVariantMap state = initialState();
    if (!state.contains(WindowStateKeys::kCurrentSheetKey))
        state.insert(WindowStateKeys::kCurrentSheetKey, qint64(0));
    // Looked up before the teardown, since its result decides whether anything is displayed
    // afterwards.
    KMModel* model = currentSheetOf(state);
    // Every view showed a canvas the document no longer has: they all go.
    m_graphicView = nullptr;
    for (const QPointer<ZoomScrollView>& scroll : m_editedWorksheets)
        if (scroll) {
            // deleteLater() leaves the view alive until control returns to the event loop, so it
            // is parted from its canvas now.
            if (GraphicView* view = scroll->graphicView())
                view->setGraphModel(nullptr);
            scroll->deleteLater();
        }
    m_editedWorksheets.clear();
    m_modelSelections.clear();
    // Cleared before the early return, so a document without canvases leaves no current canvas
    // behind.
    setCurrentModel(nullptr);
    if (!model)
        return;
    displayModel(model);
    // The pointer was nulled above, so it is set here only if a new view has been put in place
    // since.
    if (m_graphicView) {
        m_graphicView->setFocus();
        m_graphicView->checkCanvasSize();
    }
}
