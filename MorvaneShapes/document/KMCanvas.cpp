/*
 * Provides a canvas thumbnail that is drawn lazily, at idle time. variableIconImage returns
 * whatever image is cached and queues a drawing if there has been none; drawTheCanvasIcon later
 * fills the cache and posts CanvasIconChangeNotification, after which observers can ask again. The
 * drawing itself is delegated to a function installed for all canvases through
 * setSidebarIconDrawer.
 */
#include "document/KMCanvas.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/NotificationQueue.h"
#include "KytoFoundation/Ref.h"

#include <atomic>

const QString KMCanvas::CanvasIconDrawNotification = QStringLiteral("GoAheadAndDraw");
const QString KMCanvas::CanvasIconChangeNotification = QStringLiteral("CanvasIconChangeNotification");

namespace {
std::atomic<KMCanvas::SidebarIconDrawer> gSidebarIconDrawer{nullptr};
}

KMCanvas::~KMCanvas()
{
    // queueDrawing starts observing before it enqueues, so without observation no request can be
    // pending.
    if (!m_observingDrawRequests)
        return;
    NotificationCenter::defaultCenter().removeObserver(this);
    // A drawing still queued must not reach another object made at this address.
    NotificationQueue::defaultQueue().dequeueNotificationsMatching(
        Notification{CanvasIconDrawNotification, this, {}},
        NotificationCoalescingOnName | NotificationCoalescingOnSender);
}

void KMCanvas::setSidebarIconDrawer(SidebarIconDrawer drawer)
{
    gSidebarIconDrawer.store(drawer);
}

QImage KMCanvas::drawCanvasSidebarIcon(QSizeF size)
{
    // Loaded once, so the null test and the call use the same pointer even if the drawer is
    // replaced meanwhile.
    SidebarIconDrawer drawer = gSidebarIconDrawer.load();
    return drawer ? drawer(*this, size) : QImage();
}

QImage KMCanvas::variableIconImage(int size)
{
    // The size only grows: requests for 32, 64 and 48 before the drawing yield one image of side
    // 64.
    if (size > m_requestedVariableSize)
        m_requestedVariableSize = size;
    if (!m_iconDrawn && !m_willUpdateIcons)
        queueDrawing();
    return m_variableIconImage;
}

void KMCanvas::discardOwnCachedIcon()
{
    // An icon not yet drawn needs no request here, because variableIconImage queues the first one.
    // The old image stays available until the new one replaces it.
    if (m_iconDrawn && !m_willUpdateIcons)
        queueDrawing();
}

void KMCanvas::queueDrawing()
{
    m_willUpdateIcons = true;
    // Observing starts with the first request: most canvases and layers (those of documents
    // opened for import, printing or scripts) never show a thumbnail.
    if (!m_observingDrawRequests) {
        m_observingDrawRequests = true;
        NotificationCenter::defaultCenter().addObserver(this, CanvasIconDrawNotification, this,
                                                        [this](const Notification&) { drawTheCanvasIcon(); });
    }
    NotificationQueue::defaultQueue().enqueueNotification(Notification{CanvasIconDrawNotification, this, {}},
                                                          PostingStyle::PostWhenIdle);
}

void KMCanvas::drawTheCanvasIcon()
{
    const Ref<KMCanvas> keepAlive(this); // the change notification's observers may drop it
    const double side = m_requestedVariableSize;
    m_variableIconImage = drawCanvasSidebarIcon(QSizeF(side, side));
    m_iconDrawn = true;
    NotificationCenter::defaultCenter().postNotificationName(CanvasIconChangeNotification, this);
    // Cleared after the posting, so an observer that calls discardOwnCachedIcon during the
    // notification does not queue another drawing.
    m_willUpdateIcons = false;
}
