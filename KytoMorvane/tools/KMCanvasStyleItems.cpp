#include "tools/KMCanvasStyleItems.h"

#include "document/KMModel.h"
#include "document/KMModelNotifications.h"

#include "Foundation/NotificationCenter.h"

#include <QAction>
#include <QObject>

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
        m_items = build(m_owner.get());
        m_stale = false;
        ++m_builds;
    }
    return m_items;
}

void KMCanvasStyleItems::watch(KMModel* canvas)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    m_canvas = canvas;
    m_stale = true;
    if (!canvas)
        return;
    const auto stale = [this](const Notification&) { m_stale = true; };
    for (const QString& name : {GraphicsDidChangeNotification, StructuralChangeNotification, ModelRemovedGraphicNotification,
                                ModelDidChangeNotification, LayerDidChangeInModelNotification})
        center.addObserver(this, name, canvas, stale);
    // The canvas's end is announced without it as sender: a later canvas may take its address.
    center.addObserver(this, ModelWillDeallocateNotification, nullptr, [this](const Notification& notification) {
        if (notification.userInfo.value(ModelNotificationKey).value<void*>() == m_canvas) {
            m_canvas = nullptr;
            m_stale = true;
        }
    });
}
