#pragma once
// Filters for "GraphicsDidChange" notifications, used by windows, sidebars, rulers and
// inspectors to tell whether a notification concerns what they show.
#include <QSet>

struct Notification;
class Graphic;
class KMModel;

// YES when the notification's object is canvas; NO for another non-null object; with no object,
// YES when the canvas of its "graphic", or of a member of its "graphics", is canvas.
bool GraphicsDidChangeNotificationAffectsModel(const Notification& notification, const KMModel* canvas);
// The same test against membership in canvases.
bool GraphicsDidChangeNotificationAffectsModelInSet(const Notification& notification,
                                                    const QSet<const KMModel*>& canvases);
// YES when the notification names graphic under "graphic" or in "graphics".
bool GraphicsDidChangeNotificationAffectsGraphic(const Notification& notification, const Graphic* graphic);
// The number of graphics the notification names besides graphic.
int GraphicsDidChangeOtherThanGraphic(const Notification& notification, const Graphic* graphic);
