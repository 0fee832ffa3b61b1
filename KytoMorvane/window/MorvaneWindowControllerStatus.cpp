// The document window's status bar (layout progress and zoom control), the inspector feed, the
// pointer-movement notice and closing.
#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "tools/KMModeController.h"
#include "tools/KMToolPalette.h"
#include "tools/KMTool.h"
#include "window/KMZoomControl.h"
#include "window/RulerAccessoryView.h"
#include "window/ZoomScrollView.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "layout/LayoutManager.h"

#include "AppKit/Event.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"

#include <QProgressBar>
#include <QStatusBar>

const QString KMMouseMovedNotfication = QStringLiteral("KMMouseMovedNotification");

namespace {
// The width of the busy indicator of a running layout.
constexpr int kLayoutProgressWidth = 80; // pixels
} // namespace

void MorvaneWindowController::buildStatusBar()
{
    QStatusBar* bar = window()->statusBar();
    bar->setSizeGripEnabled(false);
    m_zoomControl = new KMZoomControl(bar);
    m_zoomControl->setPreviousZoomAction([this] { previousZoom(); });
    bar->addPermanentWidget(m_zoomControl);
    NotificationCenter::defaultCenter().addObserver(this, KMModelLayoutStatusChangeNotification, nullptr,
                                                    [this](const Notification& n) { layoutStatusChanged(n); });
}

QProgressBar* MorvaneWindowController::layoutProgressView()
{
    // Made on first need: most windows never run a layout, and making and sizing a hidden bar is
    // work that the way to the first window need not do.
    if (!m_layoutProgressView && window()) {
        QStatusBar* bar = window()->statusBar();
        m_layoutProgressView = new QProgressBar(bar);
        m_layoutProgressView->setObjectName(QStringLiteral("LayoutProgress"));
        m_layoutProgressView->setRange(0, 0); // busy: a layout gives no fraction done
        m_layoutProgressView->setTextVisible(false);
        m_layoutProgressView->setFixedWidth(kLayoutProgressWidth);
        m_layoutProgressView->hide();
        bar->addWidget(m_layoutProgressView);
    }
    return m_layoutProgressView;
}

void MorvaneWindowController::layoutStatusChanged(const Notification& notification)
{
    KMAbstractDocument* doc = document();
    const auto* model = notification.senderAs<KMModel>();
    if (m_isClosing || !doc || !model || model->document() != doc)
        return;
    bool running = false;
    for (const Ref<KMModel>& canvas : doc->models())
        running = running || LayoutManager::isStillLayingOutModel(canvas.get());
    if (!running && !m_layoutProgressView)
        return;
    QProgressBar* indicator = layoutProgressView();
    // A busy bar animates while it is shown and stops when hidden.
    if (indicator && running != indicator->isVisible())
        indicator->setVisible(running);
}

void MorvaneWindowController::addInspectedObjects(KIInspectedObjects& objects)
{
    KMAbstractDocument* doc = document();
    KMModel* model = m_currentModel.get();
    if (m_isClosing || !doc || !model)
        return;
    const auto add = [&objects](KFObject* object) { objects.append(KIInspectedObject{Ref<KFObject>(object), {}}); };
    KMModeController* modes = KMToolPalette::servingModeController(modeController());
    const bool toolInspected = modes && modes->currentTool() && modes->currentTool()->isInspecting();
    if (toolInspected) {
        QList<Graphic*> prototypes;
        modes->addInspectedObjects(prototypes);
        for (Graphic* prototype : prototypes)
            add(prototype);
    }
    add(static_cast<GraphDocument*>(doc));
    add(model);
    if (toolInspected)
        return;
    objects.append(KIInspectedObject{{}, m_graphicView.data()});
    // The canvases chosen in the canvas sidebar come with that sidebar; until then the current
    // canvas is the one whose selection is inspected.
    bool anySelected = false;
    if (KMSelection* sel = selectionForModel(model))
        for (Graphic* graphic : sel->orderedSelectedGraphics()) {
            add(graphic);
            anySelected = true;
        }
    if (!anySelected && model->backgroundGraphic())
        add(model->backgroundGraphic());
}

void MorvaneWindowController::mouseMoved(const Event& event)
{
    if (!m_isClosing)
        NotificationCenter::defaultCenter().post(KMMouseMovedNotfication, &event);
}

void MorvaneWindowController::close()
{
    m_isClosing = true;
    KMAbstractWindowController::close();
}
