#include "canvas/GraphicView.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"

#include "Foundation/Notification.h"
#include "Foundation/NotificationCenter.h"

#include <QTimer>

#include <algorithm>
#include <utility>

const QString GraphicViewActiveLayerDidChangeNotification = QStringLiteral("GraphicViewActiveLayerDidChangeNotification");
const QString GraphicViewVisibleRectDidChangeNotification = QStringLiteral("GraphicViewVisibleRectDidChangeNotification");

namespace {
constexpr int kTargetThrobInterval = 100; // milliseconds
} // namespace

GraphicView::GraphicView(const QRectF& frame, QWidget* parent)
    : MorvaneView(frame, parent), m_canvasSize(frame.size()), m_virtualGroup(Graphic::create<Group>())
{
    m_virtualGroup->setIsVirtual(true);
    setFocusPolicy(Qt::StrongFocus);
    m_targetThrobTimer.setInterval(kTargetThrobInterval);
    QObject::connect(&m_targetThrobTimer, &QTimer::timeout, this, [this] { throbTargetGraphic(); });
}

GraphicView::~GraphicView()
{
    m_targetThrobTimer.stop();
    NotificationCenter::defaultCenter().removeObserver(static_cast<MorvaneView*>(this));
}

void GraphicView::setGraphModel(KMModel* model)
{
    m_activeLayer = model ? model->activeLayer() : nullptr;
    MorvaneView::setGraphModel(model);
}

void GraphicView::createSelectionForModel(KMModel* model)
{
    // Every view of one window shares the window controller's selection of a canvas; a view
    // without a controller keeps its own.
    MorvaneView::createSelectionForModel(model);
}

QList<Ref<Graphic>> GraphicView::graphics() const
{
    KMLayer* active = m_activeLayer.get();
    if (active && active->model() && active->model() != graphModel())
        return active->modelGraphics();
    return MorvaneView::graphics();
}

double GraphicView::zoomLevel() const
{
    const float scale = graphModel() ? graphModel()->scale() : 1.0f;
    return scale > 0 ? pixelsPerPoint() / scale : pixelsPerPoint();
}

// ---- First responder ------------------------------------------------------------------------

bool GraphicView::acceptsFirstMouse(const Event& event)
{
    if (event.has(ModifierFlag::Option))
        return true;
    const std::optional<Event> recorded = std::exchange(m_activationMouseEvent, std::nullopt);
    return !recorded || recorded->eventNumber != event.eventNumber || recorded->timestamp != event.timestamp;
}

void GraphicView::focusInEvent(QFocusEvent* event)
{
    MorvaneView::focusInEvent(event);
    // Set for the rest of the event that made the view first responder: that click only focuses.
    m_becomingFirstResponder = true;
    QTimer::singleShot(0, this, [this] { m_becomingFirstResponder = false; });
    setNeedsDisplay();
}

void GraphicView::focusOutEvent(QFocusEvent* event)
{
    MorvaneView::focusOutEvent(event);
    // The selection highlight colour depends on being the first responder.
    setNeedsDisplay();
}

// ---- Notifications --------------------------------------------------------------------------

void GraphicView::modelChanged(const Notification& notification)
{
    KMModel* model = graphModel();
    if (model) {
        const QList<Ref<KMLayer>>& layers = model->combinedLayers();
        const bool stillThere = std::any_of(layers.begin(), layers.end(),
                                            [this](const Ref<KMLayer>& l) { return l.get() == m_activeLayer.get(); });
        if (!stillThere)
            setActiveLayer(layers.isEmpty() ? nullptr : layers.first().get());
    }
    MorvaneView::modelChanged(notification);
}

void GraphicView::layerInModelChanged(const Notification& notification)
{
    KMLayer* layer = KMLayer::layerFromNotification(notification);
    if (layer && (!layer->isVisible() || layer->isLocked()) && selection()) {
        QList<Graphic*> graphics;
        for (const Ref<Graphic>& graphic : layer->graphics())
            graphics.append(graphic.get());
        selection()->deselectGraphics(graphics);
    }
    MorvaneView::layerInModelChanged(notification);
}
