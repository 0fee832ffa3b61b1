/*
 * Holds the menu actions made for one canvas and decides when they are out of date. itemsForCanvas
 * first moves the observers if another canvas is asked for, then builds if the stale flag is set.
 * The observers merely set that flag, so however many changes arrive between two requests, they
 * cost one build.
 */
#include "tools/KMCanvasStyleItems.h"

#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"

#include "Foundation/NotificationCenter.h"

#include <QAction>
#include <QObject>

#include <algorithm>

KMCanvasStyleItems::KMCanvasStyleItems() = default;

KMCanvasStyleItems::~KMCanvasStyleItems()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

const QList<QAction*>& KMCanvasStyleItems::itemsForCanvas(KMModel* canvas, const Builder& build)
{
    if (canvas != m_canvas)
        watch(canvas);
    if (m_stale) {
        // The old items go with their owner (a menu showing them drops them).
        m_owner = std::make_unique<QObject>();
        // The items' parent is the new owner, so replacing m_owner at the next build deletes them
        // together.
        m_items = build(m_owner.get());
        m_drawingCounts.clear();
        if (canvas)
            canvas->forEachGraphic([this](Graphic* graphic) { m_drawingCounts.insert(graphic, graphic->drawingChangeCount()); });
        m_stale = false;
        ++m_builds;
    }
    return m_items;
}

void KMCanvasStyleItems::watch(KMModel* canvas)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Removes the observers of the previous canvas too; without this its changes would still mark
    // the new canvas's items stale.
    center.removeObserver(this);
    m_canvas = canvas;
    m_stale = true;
    if (!canvas)
        return;
    const auto stale = [this](const Notification&) { m_stale = true; };
    for (const QString& name : {StructuralChangeNotification, ModelRemovedGraphicNotification, ModelDidChangeNotification,
                                LayerDidChangeInModelNotification})
        center.addObserver(this, name, canvas, stale);
    center.addObserver(this, GraphicsDidChangeNotification, canvas,
                       [this](const Notification& notification) { graphicsChanged(notification); });
    // The canvas's end is announced without it as sender: a later canvas may take its address.
    center.addObserver(this, ModelWillDeallocateNotification, nullptr, [this](const Notification& notification) {
        if (notification.userInfo.value(ModelNotificationKey).value<void*>() == m_canvas) {
            m_canvas = nullptr;
            m_stale = true;
        }
    });
}

void KMCanvasStyleItems::graphicsChanged(const Notification& notification)
{
    // Once stale, the items stay so until rebuilt, and comparing counters would add nothing.
    if (m_stale)
        return;
    if (!userInfoHasGraphics(notification.userInfo)) {
        m_stale = !isDrawnAsWhenMade(graphicFromUserInfo(notification.userInfo));
        return;
    }
    const KMGraphicSet changed = graphicsFromUserInfo(notification.userInfo);
    // One changed graphic with a different counter is enough; an empty set leaves the items valid.
    m_stale = !std::all_of(changed.begin(), changed.end(), [this](const Graphic* graphic) { return isDrawnAsWhenMade(graphic); });
}

bool KMCanvasStyleItems::isDrawnAsWhenMade(const Graphic* graphic) const
{
    // A graphic not known from then (a group's member, say) may have changed anything.
    const auto known = m_drawingCounts.constFind(graphic);
    // A null graphic counts as changed, which errs towards a needless build rather than outdated
    // items.
    return graphic && known != m_drawingCounts.constEnd() && *known == graphic->drawingChangeCount();
}
