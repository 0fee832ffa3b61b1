// KMModel: change batching, constraint order and the canvas notifications.
#include "document/KMModel.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModelNotificationOrder.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"

#include "Foundation/Notification.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/QueuedCalls.h"

#include <algorithm>
#include <queue>
#include <vector>

namespace KMModelChangesDetail {

// Grows area (empty, or of positive size) to hold r, an area of positive size: such rectangles
// are their edges' bounds, without the general union's care for null and flipped ones (a batch
// unites ten thousand).
void unite(QRectF& area, const QRectF& r)
{
    if (area.isEmpty()) {
        area = r;
        return;
    }
    const qreal left = std::min(area.left(), r.left());
    const qreal top = std::min(area.top(), r.top());
    area = QRectF(QPointF(left, top), QPointF(std::max(area.right(), r.right()), std::max(area.bottom(), r.bottom())));
}

// The union of the graphics' drawing reaches, empty ones skipped: many changed texts are not
// laid out to say where to redraw (a reach holds what each will draw once measured).
template <typename Collection>
QRectF unionOfDrawingBounds(const Collection& graphics)
{
    QRectF area;
    for (const auto& each : graphics) {
        Graphic* g = &*each;
        if (const QRectF r = g->drawingReach(); !r.isEmpty())
            unite(area, r);
    }
    return area;
}

void postGraphicInvalidation(KMModel* canvas, Graphic* graphic, const QRectF& area)
{
    QVariantMap info{{GraphicNotificationKey, QVariant::fromValue(graphic)}};
    if (!area.isEmpty())
        info.insert(DrawingBoundsNotificationKey, area);
    NotificationCenter::defaultCenter().post(GraphicsInvalidationNotification, canvas, info);
}

// graphics: a graphicsVariant or a graphicsListVariant.
void postGraphicsInvalidation(KMModel* canvas, const QVariant& graphics, const QRectF& area)
{
    QVariantMap info{{GraphicsNotificationKey, graphics}};
    if (!area.isEmpty())
        info.insert(DrawingBoundsNotificationKey, area);
    NotificationCenter::defaultCenter().post(GraphicsInvalidationNotification, canvas, info);
}

// Within a batch, the areas the graphics covered before their first change, announced together
// in one "GraphicsInvalidated" (before the rest of the batch's announcements at the flush, or
// after the current event when the batch stays open that long, for views drawing meanwhile):
// thousands of texts changed by one command are not announced one by one. By canvas, while it
// has some waiting; the graphics are the batch's, held by it until the flush.
struct PendingInvalidation {
    const KMModel* canvas = nullptr;
    QList<Graphic*> graphics;
    QRectF area;
};

// Few canvases have areas waiting at once (one, while a command changes its graphics): a short
// list searched from its latest entry finds the canvas of every change in a step or two, where a
// table would hash each of ten thousand changes.
std::vector<PendingInvalidation>& pendingInvalidations();

// The canvas's entry, searched from the latest (the canvas a command is changing came last).
std::vector<PendingInvalidation>::iterator findPendingInvalidation(const void* canvas)
{
    std::vector<PendingInvalidation>& all = pendingInvalidations();
    for (auto it = all.end(); it != all.begin();)
        if ((--it)->canvas == canvas)
            return it;
    return all.end();
}

std::vector<PendingInvalidation>& pendingInvalidations()
{
    // Never freed: canvases may go while the process ends, after function statics are gone.
    static auto* const pending = new std::vector<PendingInvalidation>;
    static const bool watching = [] {
        // A canvas that goes with a batch still open takes what waits for it along.
        NotificationCenter::defaultCenter().addObserver(pending, ModelWillDeallocateNotification, nullptr, [](const Notification& n) {
            const void* gone = n.userInfo.value(ModelNotificationKey).value<void*>();
            const auto found = findPendingInvalidation(gone);
            if (found == pending->end())
                return;
            pending->erase(found);
            cancelQueuedCalls(gone);
        });
        return true;
    }();
    Q_UNUSED(watching);
    return *pending;
}

// The canvas's waiting areas, made empty when none wait; valid until the list next changes.
PendingInvalidation& pendingInvalidationOf(const KMModel* canvas)
{
    std::vector<PendingInvalidation>& pending = pendingInvalidations();
    if (const auto found = findPendingInvalidation(canvas); found != pending.end())
        return *found;
    pending.push_back({canvas, {}, {}});
    return pending.back();
}

// Posts the graphics' area and, unless the caller announces them itself next, the graphics.
void postPendingInvalidation(KMModel* canvas, bool withGraphics = true)
{
    std::vector<PendingInvalidation>& all = pendingInvalidations();
    const auto found = findPendingInvalidation(canvas);
    if (found == all.end())
        return;
    const PendingInvalidation pending = std::move(*found);
    all.erase(found);
    if (!withGraphics) {
        if (!pending.area.isEmpty())
            NotificationCenter::defaultCenter().post(GraphicsInvalidationNotification, canvas,
                                                     {{DrawingBoundsNotificationKey, pending.area}});
        return;
    }
    if (pending.graphics.size() == 1) {
        postGraphicInvalidation(canvas, pending.graphics.first(), pending.area);
        return;
    }
    postGraphicsInvalidation(canvas, graphicsVariant(KMGraphicSet(pending.graphics.cbegin(), pending.graphics.cend())), pending.area);
}

} // namespace

using namespace KMModelChangesDetail;


void KMModel::invalidateGraphic(Graphic* graphic)
{
    if (!graphic)
        return;
    // With nobody to redraw it (a canvas no window shows yet) nothing is announced, and the
    // graphic is brought up to date only as far as its reach asks (a line is routed, a changed
    // text is not laid out).
    if (!NotificationCenter::defaultCenter().isObserved(GraphicsInvalidationNotification, this)) {
        graphic->drawingReach();
        return;
    }
    postGraphicInvalidation(this, graphic, graphic->drawingBounds());
}

void KMModel::invalidateGraphicReach(Graphic* graphic)
{
    // The reach first: working it out (routing a line) may change other graphics, and the
    // waiting list with them.
    const QRectF r = graphic->drawingReach();
    PendingInvalidation& pending = pendingInvalidationOf(this);
    if (pending.graphics.isEmpty())
        queueSelectorOnce(static_cast<const void*>(this), QStringLiteral("postPendingInvalidation"),
                          [this] { postPendingInvalidation(this); });
    pending.graphics.append(graphic);
    if (!r.isEmpty())
        unite(pending.area, r);
}

void KMModel::invalidateGraphics(const QList<Graphic*>& graphics)
{
    invalidateGraphicSet(KMGraphicSet(graphics.begin(), graphics.end()));
}

void KMModel::invalidateGraphicSet(const KMGraphicSet& graphics)
{
    postGraphicsInvalidation(this, graphicsVariant(graphics), unionOfDrawingBounds(graphics));
}

void KMModel::discardCachedIcon()
{
    discardOwnCachedIcon();
    if (!isMasterModel())
        return;
    for (KMModel* dependent : dependentModels())
        dependent->discardOwnCachedIcon();
}

void KMModel::discardGraphicIcons(Graphic* graphic)
{
    discardOwnCachedIcon();
    if (KMLayer* layer = graphic->layer())
        layer->discardCachedIcon();
}

template <typename Change>
bool KMModel::forwardToDependents(const Change& change)
{
    // A master canvas announces nothing itself: each canvas showing its layer does. Only the
    // redisplay of a view showing the master canvas itself is asked of it, below.
    if (!m_isMasterModel)
        return false;
    for (KMModel* dependent : dependentModels())
        change(dependent);
    return true;
}

bool KMModel::accumulate(Graphic* graphic)
{
    if (m_accumulatedGraphics.contains(graphic))
        return false;
    m_accumulatedGraphics.insert(graphic);
    m_accumulatedHold.append(Ref<Graphic>(graphic));
    return true;
}

void KMModel::graphicWillChange(Graphic* graphic)
{
    if (forwardToDependents([graphic](KMModel* dependent) { dependent->graphicWillChange(graphic); })) {
        invalidateGraphic(graphic);
        return;
    }
    if (m_isAccumulatingGraphicChanges) {
        if (accumulate(graphic))
            invalidateGraphicReach(graphic);
        return;
    }
    invalidateGraphic(graphic);
}

void KMModel::graphicsWillChange(const QList<Graphic*>& graphics)
{
    if (forwardToDependents([&graphics](KMModel* dependent) { dependent->graphicsWillChange(graphics); })) {
        invalidateGraphics(graphics);
        return;
    }
    // The areas waiting are announced first, in the order the changes came.
    postPendingInvalidation(this);
    if (m_isAccumulatingGraphicChanges && !m_accumulatedGraphics.isEmpty()) {
        QList<Graphic*> fresh;
        for (auto it = graphics.rbegin(); it != graphics.rend(); ++it)
            if (accumulate(*it))
                fresh.append(*it);
        if (!fresh.isEmpty())
            invalidateGraphics(fresh);
        return;
    }
    if (m_isAccumulatingGraphicChanges)
        for (Graphic* g : graphics)
            accumulate(g);
    invalidateGraphics(graphics);
}

void KMModel::graphicDidChange(Graphic* graphic)
{
    if (forwardToDependents([graphic](KMModel* dependent) { dependent->graphicDidChange(graphic); })) {
        invalidateGraphic(graphic);
        return;
    }
    discardGraphicIcons(graphic);
    if (m_isAccumulatingGraphicChanges) {
        if (accumulate(graphic))
            invalidateGraphicReach(graphic);
        return;
    }
    invalidateGraphic(graphic);
    if (!graphic->isManipulatingBounds())
        NotificationCenter::defaultCenter().post(GraphicsDidChangeNotification, this,
                      {{GraphicNotificationKey, QVariant::fromValue(graphic)}});
}

void KMModel::accumulateGraphicChanges()
{
    // Batches do not nest: a second call only starts a new deferred set.
    m_isAccumulatingGraphicChanges = true;
    m_deferredConstraints.emplace();
    m_deferredHold.clear();
}

void KMModel::flushGraphicChanges()
{
    applyConstraints();
    m_isAccumulatingGraphicChanges = false;
    // Every graphic waiting is one of the batch's, which are all announced below with their
    // changes: the first announcement need only say where they stood before (a view asked to
    // redraw ten thousand changed texts twice would measure each twice).
    postPendingInvalidation(this, false);
    if (m_accumulatedGraphics.isEmpty())
        return;
    const KMGraphicSet changed = m_accumulatedGraphics;
    const QList<Ref<Graphic>> hold = std::exchange(m_accumulatedHold, {});
    NotificationCenter::defaultCenter().post(GraphicsDidChangeNotification, this, {{GraphicsNotificationKey, graphicsVariant(changed)}});
    // The area is gathered, and the graphics are announced, in the order the graphics changed,
    // which is nearer the order they lie in memory than the set's: ten thousand changed texts
    // are read in step by each walk over them (this one brings each up to date as far as its
    // reach asks, a line routed, whoever observes), not all over.
    QList<Graphic*> inOrder;
    inOrder.reserve(hold.size());
    for (const Ref<Graphic>& graphic : hold)
        inOrder.append(graphic.get());
    postGraphicsInvalidation(this, graphicsListVariant(inOrder), unionOfDrawingBounds(hold));
    m_accumulatedGraphics.clear();
}

void KMModel::reInvalidateAccumulatedGraphics()
{
    postPendingInvalidation(this);
    invalidateGraphicSet(m_accumulatedGraphics);
}

void KMModel::graphicNeedsApplyConstraints(Graphic* graphic)
{
    if (m_deferredConstraints) {
        if (!m_deferredConstraints->contains(graphic)) {
            m_deferredConstraints->insert(graphic);
            m_deferredHold.append(Ref<Graphic>(graphic));
        }
        return;
    }
    graphic->applyConstraints();
}

int KMModel::objectDepthReverseCompare(const Graphic* p, const Graphic* q)
{
    while (true) {
        if (p == q)
            return 0;
        const Graphic* pUp = p->group();
        const Graphic* qUp = q->group();
        if (!pUp && !qUp)
            return 0;
        if (!pUp)
            return 1; // q is deeper
        if (!qUp)
            return -1; // p is deeper
        p = pUp;
        q = qUp;
    }
}

void KMModel::applyConstraints()
{
    const auto later = [](const Ref<Graphic>& a, const Ref<Graphic>& b) {
        return objectDepthReverseCompare(a.get(), b.get()) > 0;
    };
    std::priority_queue<Ref<Graphic>, std::vector<Ref<Graphic>>, decltype(later)> queue(later);
    while (true) {
        if (m_deferredConstraints && !m_deferredConstraints->isEmpty()) {
            for (Graphic* g : std::as_const(*m_deferredConstraints))
                queue.push(Ref<Graphic>(g));
            m_deferredConstraints->clear();
            m_deferredHold.clear();
        }
        if (queue.empty())
            break;
        const Ref<Graphic> next = queue.top();
        queue.pop();
        next->applyConstraints();
    }
    m_deferredConstraints.reset();
    m_deferredHold.clear();
}

void KMModel::structuralChange(Graphic* graphic)
{
    Q_UNUSED(graphic);
    UndoManager* undo = undoManager();
    if (m_structuralChangeOccurred || (undo && (undo->isUndoing() || undo->isRedoing())))
        return;
    m_structuralChangeOccurred = true;
    NotificationCenter::defaultCenter().post(StructuralChangeNotification, this);
}

void KMModel::delayedStructuralChange()
{
    // The pending change is consumed here; automatic layout, which then lays the canvas out,
    // is not part of this library yet.
    m_structuralChangeOccurred = false;
}

void KMModel::postModelChangeNotification()
{
    GraphDocument* doc = document();
    if (doc && doc->allowsNotifications())
        NotificationCenter::defaultCenter().post(ModelDidChangeNotification, this);
}
