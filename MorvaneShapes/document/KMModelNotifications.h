#pragma once
// The names and user-info keys of the canvas notifications that every view, sidebar and
// inspector observes; observers compare names through these constants.
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

class Graphic;

extern const QString GraphicsInvalidationNotification;  // "GraphicsInvalidated"
extern const QString GraphicsDidChangeNotification;     // "GraphicsDidChange"
extern const QString ModelRemovedGraphicNotification;   // "ModelRemovedGraphicNotification"
extern const QString StructuralChangeNotification;      // "StructuralDidChangeNotification"
extern const QString ModelDidChangeNotification;        // "ModelDidChangeNotification"
extern const QString ModelWillDeallocateNotification;   // "ModelWillDeallocateNotification"
extern const QString DocumentDidChangeNotification;     // "DocumentDidChangeNotification"
extern const QString LayerDidChangeInModelNotification; // "LayerDidChange"

extern const QString GraphicNotificationKey;       // "graphic": one graphic
extern const QString GraphicsNotificationKey;      // "graphics": a set of graphics
extern const QString DrawingBoundsNotificationKey; // "drawingBounds": the rectangle to redraw
extern const QString ModelNotificationKey;         // "model": the canvas pointer
extern const QString KMNotificationUserInfoDictionaryLayerKey;           // "Layer"
extern const QString KMNotificationUserInfoDictionaryLayerVisibilityKey; // "LayerVisibility"

using KMGraphicSet = QSet<Graphic*>;

// The "graphic" entry of a user-info dictionary, or null.
Graphic* graphicFromUserInfo(const QVariantMap& userInfo);
// The "graphics" entry (a set or an array of graphics), empty when absent.
KMGraphicSet graphicsFromUserInfo(const QVariantMap& userInfo);
bool userInfoHasGraphics(const QVariantMap& userInfo);
QVariant graphicsVariant(const KMGraphicSet& graphics);
