/*
 * Decides whether a change notification touches a given canvas or graphic. Both canvas tests pass
 * a predicate to one shared routine, which lets the sender settle the matter and looks into the
 * userInfo only when there is no sender. The tests for a graphic read the userInfo alone.
 */
#include "graphics/GraphicsDidChangeFilters.h"

#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"

#include "Foundation/Notification.h"

#include <functional>

namespace GraphicsDidChangeFiltersDetail {

bool affects(const Notification& notification, const std::function<bool(const KMModel*)>& matches)
{
    // The cast is unchecked: a notification tested here must have a canvas as its sender, or none.
    if (notification.sender)
        return matches(static_cast<const KMModel*>(notification.sender));
    if (const Graphic* g = graphicFromUserInfo(notification.userInfo); g && matches(g->model()))
        return true;
    const KMGraphicSet graphics = graphicsFromUserInfo(notification.userInfo);
    return std::any_of(graphics.begin(), graphics.end(),
                       [&](const Graphic* g) { return g && matches(g->model()); });
}

} // namespace

using namespace GraphicsDidChangeFiltersDetail;

bool GraphicsDidChangeNotificationAffectsModel(const Notification& notification, const KMModel* canvas)
{
    return affects(notification, [canvas](const KMModel* m) { return m == canvas; });
}

bool GraphicsDidChangeNotificationAffectsModelInSet(const Notification& notification,
                                                    const QSet<const KMModel*>& canvases)
{
    return affects(notification, [&canvases](const KMModel* m) { return canvases.contains(m); });
}

bool GraphicsDidChangeNotificationAffectsGraphic(const Notification& notification, const Graphic* graphic)
{
    if (!graphic || notification.userInfo.isEmpty())
        return false;
    if (graphicFromUserInfo(notification.userInfo) == graphic)
        return true;
    // The const_cast only matches the element type of the set; the graphic is not changed.
    return graphicsFromUserInfo(notification.userInfo).contains(const_cast<Graphic*>(graphic));
}

int GraphicsDidChangeOtherThanGraphic(const Notification& notification, const Graphic* graphic)
{
    int count = 0;
    if (notification.userInfo.contains(GraphicNotificationKey)
        && graphicFromUserInfo(notification.userInfo) != graphic)
        ++count;
    const KMGraphicSet graphics = graphicsFromUserInfo(notification.userInfo);
    count += int(graphics.size());
    // With A under the single key, A and B in the set and A as graphic, the count goes 0, 2, 1:
    // only B is left.
    if (graphic && graphics.contains(const_cast<Graphic*>(graphic)))
        --count;
    return count;
}
