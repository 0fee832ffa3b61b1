#include "canvas/GraphicView.h"

#include "canvas/GraphTextView.h"
#include "canvas/GraphicViewAccessibility.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "guides/KMGuide.h"
#include "guides/KMGuideCache.h"
#include "tools/KMModeController.h"
#include "tools/KMToolPalette.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/Font.h"
#include "AppKit/QtEventSource.h"
#include "ColorSync/KAColorProfile.h"

#include "Foundation/Notification.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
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
    // Pointer movement reaches the current tool, which highlights what a click would act on.
    setMouseTracking(true);
    setAcceptDrops(true);
    // The view opens its own context menu from the mouse-down; the window's event for it would
    // reach the parents otherwise.
    setContextMenuPolicy(Qt::PreventContextMenu);
    GraphTextView::registerClasses();
    GraphicViewAccessibility::install();
    m_targetThrobTimer.setInterval(kTargetThrobInterval);
    QObject::connect(&m_targetThrobTimer, &QTimer::timeout, this, [this] { throbTargetGraphic(); });
    m_arrowKeyMoveGuideTimer.setSingleShot(true);
    QObject::connect(&m_arrowKeyMoveGuideTimer, &QTimer::timeout, this, [this] { clearArrowKeyGuides(); });
}

GraphicView::~GraphicView()
{
    endEditing();
    m_targetThrobTimer.stop();
    NotificationCenter::defaultCenter().removeObserver(static_cast<MorvaneView*>(this));
}

void GraphicView::setGraphModel(KMModel* model)
{
    m_activeLayer = model ? model->activeLayer() : nullptr;
    const bool changed = model != graphModel();
    MorvaneView::setGraphModel(model);
    if (changed)
        observeUndoReplays(model);
}

void GraphicView::observeUndoReplays(KMModel* model)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const void* observer = static_cast<MorvaneView*>(this);
    const QString starts[] = {NSUndoManagerWillUndoChangeNotification, NSUndoManagerWillRedoChangeNotification};
    const QString ends[] = {NSUndoManagerDidUndoChangeNotification, NSUndoManagerDidRedoChangeNotification};
    for (const QString& name : starts)
        center.removeObserver(observer, name);
    for (const QString& name : ends)
        center.removeObserver(observer, name);
    if (m_replayingUndo)
        undoReplayDidEnd();
    UndoManager* undo = model ? model->undoManager() : nullptr;
    if (!undo)
        return;
    for (const QString& name : starts)
        center.addObserver(observer, name, undo, [this](const Notification&) { undoReplayWillStart(); });
    for (const QString& name : ends)
        center.addObserver(observer, name, undo, [this](const Notification&) { undoReplayDidEnd(); });
}

void GraphicView::undoReplayWillStart()
{
    // A step that failed part way announced no end: what it left pending is settled first.
    if (m_replayingUndo)
        undoReplayDidEnd();
    m_replayingUndo = true;
    m_replaySelectedContainers.clear();
    if (KMSelection* sel = selection(); sel && sel->count() > 0)
        for (Graphic* graphic : sel->selectedGraphics())
            m_replaySelectedContainers.insert(graphic, graphic->group());
    beginCoalescingRedisplay();
}

void GraphicView::undoReplayDidEnd()
{
    m_replayingUndo = false;
    endCoalescingRedisplay();
    const QHash<const Graphic*, const Graphic*> containers = std::exchange(m_replaySelectedContainers, {});
    QList<Graphic*> departed;
    for (const KFWeakRef<Graphic>& graphic : std::exchange(m_replayDeparted, {}))
        if (Graphic* g = graphic.get(); g && hasLeftCanvas(g))
            departed.append(g);
    const bool touched = std::exchange(m_replayTouchedSelection, false);
    KMSelection* sel = selection();
    if (!sel)
        return;
    // Selected graphics the step put into a group that is not open are no longer what a click
    // selects: the graphic that holds them in the open group (or on the canvas) takes their place.
    QList<Graphic*> enclosed;
    QList<Graphic*> enclosing;
    QSet<const Graphic*> holders;
    if (touched && !containers.isEmpty()) {
        const QSet<Graphic*> gone(departed.cbegin(), departed.cend());
        for (Graphic* graphic : sel->selectedGraphics()) {
            const auto before = containers.constFind(graphic);
            if (gone.contains(graphic) || before == containers.cend() || *before == graphic->group())
                continue;
            Graphic* holder = graphic;
            while (holder->group() && holder->group() != m_innermostOpenGroup.get())
                holder = holder->group();
            if (holder == graphic || hasLeftCanvas(holder))
                continue;
            enclosed.append(graphic);
            if (!holders.contains(holder)) {
                holders.insert(holder);
                enclosing.append(holder);
            }
        }
    }
    if (departed.isEmpty() && enclosed.isEmpty()) {
        if (touched) {
            m_haveAlreadyInvalidatedVirtualGroup = false;
            invalidateVirtualGroup();
        }
        return;
    }
    // One change, which redisplays the frame.
    sel->beginSelectionChange();
    sel->deselectGraphics(departed + enclosed);
    sel->selectGraphics(enclosing);
    sel->endSelectionChange();
}

void GraphicView::deselectDepartedGraphics(const QList<Graphic*>& departed)
{
    KMSelection* sel = selection();
    if (!sel || departed.isEmpty())
        return;
    if (m_replayingUndo) {
        for (Graphic* graphic : departed)
            m_replayDeparted.append(KFWeakRef<Graphic>(graphic));
        return;
    }
    sel->deselectGraphics(departed);
}

void GraphicView::createSelectionForModel(KMModel* model)
{
    // Every view of one window shares the window controller's selection of a canvas; a view
    // without a controller keeps its own.
    if (m_controller)
        setSelection(Ref<KMSelection>(m_controller->selectionForModel(model)));
    else
        MorvaneView::createSelectionForModel(model);
}

QList<Ref<Graphic>> GraphicView::graphics() const
{
    KMLayer* active = m_activeLayer.get();
    if (active && active->model() && active->model() != graphModel())
        return active->modelGraphics();
    return MorvaneView::graphics();
}

std::optional<QFont> GraphicView::defaultFontFromTextToolPrototype() const
{
    if (KMModeController* modes = modeController())
        return modes->defaultFontFromTextToolPrototype().qFont();
    return std::nullopt;
}

QColor GraphicView::defaultTextColorFromTextToolPrototype() const
{
    KMModeController* modes = modeController();
    return modes ? modes->defaultTextColorFromTextToolPrototype() : MorvaneView::defaultTextColorFromTextToolPrototype();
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
    // Focus coming back from the view's own text editor is no such click: the view was the
    // canvas being worked in, and the click goes on to end the editing (or into the editor).
    if (!m_editorView || !m_editorView->isVisible()) {
        m_becomingFirstResponder = true;
        QTimer::singleShot(0, this, [this] { m_becomingFirstResponder = false; });
    }
    updateRulers();
    setNeedsDisplay();
}

void GraphicView::focusOutEvent(QFocusEvent* event)
{
    MorvaneView::focusOutEvent(event);
    m_maybeUseLastMouseClickForPaste = false;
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
        if (Graphic* edited = editingGraphic(); edited && edited->layer() == layer)
            endEditing();
    }
    MorvaneView::layerInModelChanged(notification);
}

// ---- Event entry ----------------------------------------------------------------------------

KMModeController* GraphicView::modeController() const
{
    return m_controller ? KMToolPalette::servingModeController(m_controller->modeController()) : nullptr;
}

void GraphicView::mouseDown(const Event& event)
{
    if (m_controller)
        m_controller->setLastClickedView(this);
    if (m_becomingFirstResponder) {
        // The click that made the view first responder only focuses it when it lands on the
        // selection.
        const QPointF point = canvasPoint(event);
        const QList<Graphic*> selected = selectedGraphics();
        if (selected.size() == 1 && selected.first()->frame().contains(point))
            return;
        if (selected.size() > 1 && m_virtualGroup->frame().contains(point))
            return;
    }
    // Control-click belongs to the context menu and never reaches a tool.
    if (event.has(ModifierFlag::Control)) {
        rightMouseDown(event);
        return;
    }
    m_nonRetainedEditingGraphicAtTheStartOfMouseDown = editingGraphic();
    if (editingGraphic() && m_editorView) {
        // A double click inside the editor belongs to it; any other click ends the editing.
        const QPointF widgetPoint = event.locationInView;
        if (event.clickCount > 1 && m_editorView->geometry().contains(widgetPoint.toPoint())) {
            if (auto* editor = dynamic_cast<TextView*>(m_editorView.data()))
                editor->mouseDownAt(widgetPoint, event.clickCount, event.has(ModifierFlag::Shift));
            m_nonRetainedEditingGraphicAtTheStartOfMouseDown.reset();
            return;
        }
        endEditing();
    }
    if (KMModeController* modes = modeController())
        modes->mouseDown(event, this);
    m_nonRetainedEditingGraphicAtTheStartOfMouseDown.reset();
}

void GraphicView::otherMouseDown(const Event& event)
{
    // Only the third button scrolls (the "Hand" tool); the second does nothing.
    if (event.buttonNumber == 3)
        if (KMModeController* modes = modeController())
            modes->otherMouseDown(event, this);
}

void GraphicView::flagsChanged(const Event& event)
{
    if (KMModeController* modes = modeController())
        modes->flagsChanged(event, this);
}

void GraphicView::keyUp(const Event& event)
{
    if (KMModeController* modes = modeController())
        modes->handleKeyUp(event);
}

void GraphicView::mousePressEvent(QMouseEvent* event)
{
    // The source lives while the mouse-down is handled: tracking loops take their events from it.
    QtEventSource source(this);
    const std::optional<Event> converted = source.eventFromQtEvent(this, event);
    if (!converted)
        return MorvaneView::mousePressEvent(event);
    if (converted->type == EventType::LeftMouseDown) {
        // A click that brings an inactive window forward only activates it (unless Option is
        // held): the platform tells no one else which click did that, so the view notes it here.
        if (isVisible() && !isActiveWindow()) {
            dontAcceptThisEvent(*converted);
            activateWindow();
        }
        if (!acceptsFirstMouse(*converted))
            return;
    }
    EventSource* outer = std::exchange(m_eventSource, &source);
    if (converted->type == EventType::OtherMouseDown)
        otherMouseDown(*converted);
    else if (converted->type == EventType::LeftMouseDown)
        mouseDown(*converted);
    else if (converted->type == EventType::RightMouseDown)
        rightMouseDown(*converted);
    m_eventSource = outer;
}

void GraphicView::setCanvasUnits(int units)
{
    if (KMModel* model = graphModel())
        if (KMScale* scale = model->displayScale())
            scale->setRepresentativeFractionUnits(units);
}
