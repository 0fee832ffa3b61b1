/*
 * Prepares and starts a layout run and keeps the list of runs still going. A run enters through
 * layout, layoutInView or layoutGraphics; the first two choose the graphics and pass them to
 * layoutGraphics, which sets the area, saves the positions for undo and hands over to the engine's
 * customLayout. The running list is shared by the whole process and owns its engines, so whatever
 * adds an engine to it must also take it off again. Times are in seconds and come from now, which
 * a test can replace.
 */
#include "layout/LayoutManager.h"

#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "layout/KMOutlineNode.h"
#include "layout/LMGraphviz.h"
#include "layout/LayoutInfo.h"

#include "MorvaneShapes.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/RefList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>

const QString KMModelLayoutStatusChangeNotification = QStringLiteral("KMModelLayoutStatusChangeNotification");

namespace {

// The running layouts; each is retained while it runs.
QList<Ref<LayoutManager>>& activeLayoutManagers()
{
    static QList<Ref<LayoutManager>> list;
    return list;
}

LayoutManager::Clock& clockFunction()
{
    static LayoutManager::Clock clock;
    return clock;
}

void observeApplicationQuit()
{
    // Set only once an application object exists, so a call made before that leaves the connection
    // to a later call.
    static bool observing = false;
    if (observing || !QCoreApplication::instance())
        return;
    observing = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { LayoutManager::appWillTerminate(); });
}

// A line attached at an end, or a graphic some line is attached to.
bool isConnected(Graphic* graphic)
{
    if (auto* line = dynamic_cast<LinelikeConnectingGraphic*>(graphic); line && graphic->isConsideredALine())
        return line->tailGraphic() || line->headGraphic();
    return !graphic->connectedLines().isEmpty();
}


} // namespace

LayoutManager::~LayoutManager() = default;

QList<Graphic*> LayoutManager::rawGraphics(const QList<Ref<Graphic>>& graphics)
{
    return rawPointers(graphics);
}

// ---- The running list -----------------------------------------------------------------------

void LayoutManager::setClock(Clock clock)
{
    clockFunction() = std::move(clock);
}

double LayoutManager::now()
{
    if (clockFunction())
        return clockFunction()();
    // The timer starts on the first call, so readings count from there and only differences
    // between them mean anything.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return double(timer.nsecsElapsed()) / 1e9;
}

Ref<LayoutManager> LayoutManager::layoutManagerForModel(KMModel* model)
{
    // Loops over a copy, because an engine that takes itself off the running list while cancelling
    // would otherwise change the list under the loop.
    const QList<Ref<LayoutManager>> running = activeLayoutManagers();
    for (const Ref<LayoutManager>& manager : running)
        if (manager->model() == model)
            manager->cancelLayout();
    Ref<LayoutManager> engine = makeRef<LMGraphviz>();
    engine->setModel(model);
    return engine;
}

QList<Ref<KMOutlineNode>> LayoutManager::outlineForGraphics(const QList<Graphic*>& graphics, KMModel* model)
{
    const Ref<LMHierarchical> engine = makeRef<LMHierarchical>();
    engine->setModel(model);
    QList<Graphic*> kept;
    for (Graphic* graphic : graphics) {
        // A line with a free end links no two nodes, so it is left out of the outline.
        if (auto* line = dynamic_cast<LinelikeConnectingGraphic*>(graphic); line && graphic->isConsideredALine()
            && (!line->headGraphic() || !line->tailGraphic()))
            continue;
        // Graphics without a layer are skipped like those on locked layers.
        KMLayer* layer = graphic->layer();
        if (!layer || layer->isLocked())
            continue;
        kept.append(graphic);
    }
    engine->setGraphics(kept);
    return engine->outline();
}

LayoutManager* LayoutManager::isStillLayingOutModel(const KMModel* model)
{
    // An engine in the list whose start time is not yet set reports a duration of 0 and is
    // therefore not counted as busy.
    for (const Ref<LayoutManager>& manager : activeLayoutManagers())
        if (manager->model() == model && manager->durationOfLayout() > kStatusDelay)
            return manager.get();
    return nullptr;
}

void LayoutManager::addActiveLayoutManager(LayoutManager* manager)
{
    observeApplicationQuit();
    activeLayoutManagers().append(Ref<LayoutManager>(manager));
    // Not while the mouse is tracked: the timer fires from the main loop only. A run that ended
    // and went before the test fires is simply not found.
    const KFWeakRef<LayoutManager> weak(manager);
    // Without an application there is no main loop to fire the timer; the engine is listed all the
    // same, only the delayed notice is dropped.
    if (!QCoreApplication::instance())
        return;
    QTimer::singleShot(int(kStatusDelay * 1000), QCoreApplication::instance(), [weak] {
        if (LayoutManager* engine = weak.get())
            delayedQueueTest(engine);
    });
}

void LayoutManager::removeActiveLayoutManager(LayoutManager* manager)
{
    // The list may hold the last reference, and the engine is still needed below for its canvas,
    // so it is kept alive until the notice is out.
    const Ref<LayoutManager> keep(manager);
    activeLayoutManagers().removeIf([manager](const Ref<LayoutManager>& m) { return m.get() == manager; });
    NotificationCenter::defaultCenter().post(KMModelLayoutStatusChangeNotification, manager->model());
}

void LayoutManager::delayedQueueTest(LayoutManager* manager)
{
    // Being in the list is the test for still running; an engine already removed posts nothing
    // here, as its removal posted the notice.
    for (const Ref<LayoutManager>& running : activeLayoutManagers())
        if (running.get() == manager) {
            NotificationCenter::defaultCenter().post(KMModelLayoutStatusChangeNotification, manager->model());
            return;
        }
}

void LayoutManager::appWillTerminate()
{
    // The list is emptied before the cancelling starts, so an engine that removes itself meanwhile
    // finds nothing to erase and the loop runs over its own copy.
    const QList<Ref<LayoutManager>> running = std::exchange(activeLayoutManagers(), {});
    for (const Ref<LayoutManager>& manager : running)
        manager->cancelLayout();
}

qsizetype LayoutManager::activeLayoutCount()
{
    return activeLayoutManagers().size();
}

// ---- One run --------------------------------------------------------------------------------

void LayoutManager::setModel(KMModel* model)
{
    m_model = Ref<KMModel>(model);
}

void LayoutManager::setGraphics(const QList<Graphic*>& graphics)
{
    m_graphics.clear();
    for (Graphic* graphic : graphics)
        m_graphics.append(Ref<Graphic>(graphic));
}

void LayoutManager::setBackToFrontGraphics(const QList<Ref<Graphic>>& graphics)
{
    m_backToFrontGraphics = graphics;
}

double LayoutManager::durationOfLayout() const
{
    // The start time is stored after customLayout has succeeded, so on a first run the duration is
    // 0 until then.
    return m_layoutStartTime ? now() - *m_layoutStartTime : 0.0;
}

bool LayoutManager::layout(KMError* error)
{
    if (!m_model)
        return true;
    return layoutGraphics(rawGraphics(m_model->graphics()), true, error);
}

bool LayoutManager::layoutGraphics(const QList<Graphic*>& graphics, bool useCanvas, KMError* error)
{
    setGraphics(graphics);
    if (useCanvas && m_model) {
        const QSizeF size = m_model->canvasSize();
        const qreal dx = m_model->columnSpacing();
        const qreal dy = m_model->rowSpacing();
        // The spacing is taken off on both sides: an 800 by 600 canvas with spacings 20 and 30
        // gives an area at (20, 30) of 760 by 540.
        m_graphBounds = QRectF(dx, dy, size.width() - 2 * dx, size.height() - 2 * dy);
        m_usingGraphicBounds = false;
    } else {
        m_graphBounds = KMModel::boundsForGraphics(graphics);
        m_usingGraphicBounds = true;
    }
    // Nothing to lay out counts as success, but the area is already set and no start time is
    // stored.
    if (graphics.isEmpty())
        return true;
    if (!canStartLayout(error))
        return false;
    // Must come before customLayout, which may move graphics at once; afterwards the old positions
    // would be lost. Engines that record undo with their results do it through
    // recordUndoForResults instead.
    if (!recordsUndoWithResults())
        saveUndoPositionStates();
    if (!customLayout(error))
        return false;
    m_layoutStartTime = now();
    return true;
}

void LayoutManager::saveUndoPositionStates()
{
    if (m_dontStoreUndoInfo)
        return;
    for (const Ref<Graphic>& graphic : m_graphics)
        graphic->saveUndoPositionState();
}

void LayoutManager::recordUndoForResults()
{
    UndoManager* undo = m_model ? m_model->undoManager() : nullptr;
    if (m_dontStoreUndoInfo || !undo || !undo->isUndoRegistrationEnabled())
        return;
    // The group gathers the position undo of all the graphics into one step, which is named while
    // the group is still open.
    undo->beginUndoGrouping();
    saveUndoPositionStates();
    undo->setActionName(KFLocalizedString(QStringLiteral("Layout"), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier));
    undo->endUndoGrouping();
}

bool LayoutManager::layoutInView(const LayoutViewState* view, const QList<Graphic*>& ordering, KMError* error)
{
    QList<Ref<Graphic>> order;
    for (Graphic* graphic : ordering)
        order.append(Ref<Graphic>(graphic));
    // The ordering is turned around for the engines: A, B, C is stored as C, B, A. It affects only
    // the order, not which graphics are laid out.
    reverseArray(order);
    m_backToFrontGraphics = order;
    QList<Graphic*> chosen;
    const QList<Graphic*> all = m_model ? rawGraphics(m_model->graphics()) : QList<Graphic*>();
    // Targets 2 and 3 fall back to all graphics when there is no view, and target 3 also when the
    // view has no active layer. An empty selection does not fall back: it chooses nothing, and the
    // run ends at once as a success.
    switch (m_model ? m_model->layoutInfo()->layoutTarget() : 0) {
    case 1:
        for (Graphic* graphic : all)
            if (isConnected(graphic))
                chosen.append(graphic);
        break;
    case 2:
        chosen = view ? view->selectedGraphics : all;
        break;
    case 3:
        chosen = view && view->activeLayer ? rawGraphics(view->activeLayer->graphics()) : all;
        break;
    default:
        chosen = all;
        break;
    }
    return layoutGraphics(chosen, true, error);
}

bool LayoutManager::canStartLayout(KMError* error)
{
    Q_UNUSED(error);
    return true;
}

bool LayoutManager::customLayout(KMError* error)
{
    Q_UNUSED(error);
    // Reaching the base version means the engine did not override it, so this throws instead of
    // reporting an ordinary layout failure.
    throw std::logic_error("LayoutManager::customLayout must be implemented by a concrete layout engine");
}

// ---- Animated moves -------------------------------------------------------------------------

QPointF LayoutManager::snappedPoint(QPointF point) const
{
    if (m_model && m_model->gridInfo() && m_model->gridInfo()->snapsToGrid())
        return m_model->gridPoint(point);
    return QPointF(std::round(point.x()), std::round(point.y()));
}

void LayoutManager::moveGraphicCenter(Graphic* graphic, QPointF center, double ratio)
{
    // The point is snapped relative to the layout area, before the area's origin is added. With
    // rounding, a centre x of 80.4 and an area starting at 20 give a target of 100. From a current
    // centre of 60, a ratio of 0.5 moves by 20; a second call with 0.5 measures from 80 and moves
    // by 10, so each ratio is a share of the distance left, and 1 lands on the target.
    const QPointF c = snappedPoint(center);
    const QRectF b = graphic->bounds();
    const qreal dx = (c.x() + m_graphBounds.x() - (b.x() + b.width() / 2)) * ratio;
    const qreal dy = (c.y() + m_graphBounds.y() - (b.y() + b.height() / 2)) * ratio;
    if (dx != 0 || dy != 0)
        graphic->moveBy(dx, dy);
}

void LayoutManager::moveGraphicFrame(Graphic* graphic, const QRectF& frame, double ratio)
{
    // Here the corner is snapped, not the centre: a frame at x 10.4 with width 25 snaps to 10 and
    // is centred at 22.5 plus the area's origin. The graphic is only moved, so one of another size
    // than the frame ends up centred in it.
    const QPointF o = snappedPoint(frame.topLeft());
    const QPointF target(o.x() + frame.width() / 2 + m_graphBounds.x(), o.y() + frame.height() / 2 + m_graphBounds.y());
    const QRectF b = graphic->bounds();
    const qreal dx = (target.x() - (b.x() + b.width() / 2)) * ratio;
    const qreal dy = (target.y() - (b.y() + b.height() / 2)) * ratio;
    if (dx != 0 || dy != 0)
        graphic->moveBy(dx, dy);
}
