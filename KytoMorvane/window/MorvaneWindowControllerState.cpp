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

const QString kZoomValuesKey = QStringLiteral("ZoomValues");
const QString kFrameKey = QStringLiteral("Frame");
const QString kZoomKey = QStringLiteral("Zoom");
const QString kFitInWindowKey = QStringLiteral("FitInWindow");
const QString kCurrentSheetKey = QStringLiteral("CurrentSheet");
const QString kVisibleRegionKey = QStringLiteral("VisibleRegion");
const QString kShowRulerKey = QStringLiteral("ShowRuler");
const QString kExpandedCanvasesKey = QStringLiteral("ExpandedCanvases");
const QString kSmallIconsKey = QStringLiteral("SmallIcons");

// Whether the point lies on the usable area of any screen.
bool isOnAScreen(QPoint point)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(),
                       [point](const QScreen* screen) { return screen->availableGeometry().contains(point); });
}

} // namespace MorvaneWindowControllerStateDetail

namespace WindowStateKeys = MorvaneWindowControllerStateDetail;

QVariantMap MorvaneWindowController::initialState() const
{
    if (!m_initialState.isEmpty())
        return m_initialState;
    return document() ? document()->windowInfo() : QVariantMap();
}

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
    const qsizetype index = wanted < 0 || wanted > last ? last : qsizetype(wanted);
    return doc->models().at(index).get();
}

QVariantList MorvaneWindowController::zoomPropertyList() const
{
    QVariantList list;
    KMAbstractDocument* doc = document();
    if (!doc)
        return list;
    for (const ZoomRecord& record : m_modelZooms) {
        KMModel* model = record.model.get();
        const bool stillThere = model && std::any_of(doc->models().cbegin(), doc->models().cend(),
                                                     [model](const Ref<KMModel>& m) { return m.get() == model; });
        if (stillThere)
            list.append(QVariant(QVariantList{model->sheetTitle(), record.zoom, record.previous}));
    }
    return list;
}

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
        if (!zoomOk || !previousOk || !std::isfinite(zoom) || !std::isfinite(previous))
            continue;
        const QString title = values.at(0).toString();
        for (const Ref<KMModel>& model : doc->models()) {
            if (model->sheetTitle() != title)
                continue;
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

QVariantMap MorvaneWindowController::propertyListRepresentation() const
{
    if (!isWindowLoaded())
        return {};
    QVariantMap state;
    state.insert(WindowStateKeys::kZoomValuesKey, zoomPropertyList());
    Window* shown = const_cast<MorvaneWindowController*>(this)->window();
    state.insert(WindowStateKeys::kFrameKey, stringFromRect(QRectF(shown->geometry())));
    const GraphicView* view = m_graphicView;
    const auto* scroll = view ? dynamic_cast<ZoomScrollView*>(view->enclosingScrollView()) : nullptr;
    state.insert(WindowStateKeys::kZoomKey, scroll ? scroll->currentZoom() : 1.0);
    state.insert(WindowStateKeys::kFitInWindowKey, scroll && scroll->fitInWindow());
    KMAbstractDocument* doc = document();
    if (doc && m_currentModel) {
        for (qsizetype i = 0; i < doc->models().size(); ++i)
            if (doc->models().at(i).get() == m_currentModel.get())
                state.insert(WindowStateKeys::kCurrentSheetKey, qint64(i));
    }
    if (view && !(doc && doc->isPalette()))
        state.insert(WindowStateKeys::kVisibleRegionKey, stringFromRect(view->visibleRect()));
    state.insert(WindowStateKeys::kShowRulerKey, m_rulersShouldBeVisible);
    if (m_canvasController) {
        state.insert(WindowStateKeys::kExpandedCanvasesKey, m_canvasController->expandedItems());
        state.insert(WindowStateKeys::kSmallIconsKey, m_canvasController->useSmallIcons());
    }
    return state;
}

void MorvaneWindowController::applyStateBeforeFirstCanvas(const QVariantMap& state)
{
    if (state.contains(WindowStateKeys::kZoomValuesKey))
        loadZoomPropertyList(state.value(WindowStateKeys::kZoomValuesKey).toList());
    if (state.contains(WindowStateKeys::kVisibleRegionKey))
        m_savedVisibleRegion = rectFromString(state.value(WindowStateKeys::kVisibleRegionKey).toString());
    m_rulersShouldBeVisible = state.value(WindowStateKeys::kShowRulerKey).toBool();
}

void MorvaneWindowController::applyStateAfterToolbar(const QVariantMap& state)
{
    auto* scroll = m_graphicView ? dynamic_cast<ZoomScrollView*>(m_graphicView->enclosingScrollView()) : nullptr;
    if (scroll && !state.contains(WindowStateKeys::kZoomValuesKey)) {
        if (state.value(WindowStateKeys::kFitInWindowKey).toBool()) {
            scroll->setFitInWindow(true);
        } else {
            scroll->setFitInWindow(false);
            scroll->setZoom(state.value(WindowStateKeys::kZoomKey, 1.0).toDouble()); // a zero or negative zoom is ignored
        }
    }
    Window* shown = window();
    if (state.contains(WindowStateKeys::kFrameKey)) {
        const QRect frame = rectFromString(state.value(WindowStateKeys::kFrameKey).toString()).toRect();
        if (frame.isValid()) {
            if (WindowStateKeys::isOnAScreen(frame.topLeft()))
                shown->setGeometry(frame);
            else
                shown->resize(frame.size()); // the default place, the saved size
        }
    }
}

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
    KMModel* model = currentSheetOf(initialState());
    // Every view showed a canvas the document no longer has: they all go.
    m_graphicView = nullptr;
    for (const QPointer<ZoomScrollView>& scroll : m_editedWorksheets)
        if (scroll) {
            if (GraphicView* view = scroll->graphicView())
                view->setGraphModel(nullptr);
            scroll->deleteLater();
        }
    m_editedWorksheets.clear();
    m_modelSelections.clear();
    setCurrentModel(nullptr);
    if (!model)
        return;
    displayModel(model);
    if (m_graphicView) {
        m_graphicView->setFocus();
        m_graphicView->checkCanvasSize();
    }
}
