/*
 * Defines the notification names and user-info keys of a canvas, and packs graphics into the
 * "graphics" entry or reads them back out. The entry may hold a set or a list, and both readers
 * take either form: the set reader folds a list into a set, while the list reader hands back a
 * stored list or copies out the set. Only the list form carries the sender's order through to the
 * reader.
 */
#include "document/KMModelNotifications.h"
#include "document/KMModelNotificationOrder.h"

#include "graphics/Graphic.h"

Q_DECLARE_METATYPE(KMGraphicSet)

const QString GraphicsInvalidationNotification = QStringLiteral("GraphicsInvalidated");
const QString GraphicsDidChangeNotification = QStringLiteral("GraphicsDidChange");
const QString ModelRemovedGraphicNotification = QStringLiteral("ModelRemovedGraphicNotification");
const QString StructuralChangeNotification = QStringLiteral("StructuralDidChangeNotification");
const QString ModelDidChangeNotification = QStringLiteral("ModelDidChangeNotification");
const QString ModelWillDeallocateNotification = QStringLiteral("ModelWillDeallocateNotification");
const QString DocumentDidChangeNotification = QStringLiteral("DocumentDidChangeNotification");
const QString LayerDidChangeInModelNotification = QStringLiteral("LayerDidChange");

const QString GraphicNotificationKey = QStringLiteral("graphic");
const QString GraphicsNotificationKey = QStringLiteral("graphics");
const QString DrawingBoundsNotificationKey = QStringLiteral("drawingBounds");
const QString ModelNotificationKey = QStringLiteral("model");
const QString KMNotificationUserInfoDictionaryLayerKey = QStringLiteral("Layer");
const QString KMNotificationUserInfoDictionaryLayerVisibilityKey = QStringLiteral("LayerVisibility");

Graphic* graphicFromUserInfo(const QVariantMap& userInfo)
{
    return userInfo.value(GraphicNotificationKey).value<Graphic*>();
}

KMGraphicSet graphicsFromUserInfo(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(GraphicsNotificationKey);
    if (value.canConvert<KMGraphicSet>())
        return value.value<KMGraphicSet>();
    if (value.canConvert<QList<Graphic*>>()) {
        const QList<Graphic*> list = value.value<QList<Graphic*>>();
        return KMGraphicSet(list.begin(), list.end());
    }
    // An absent entry is an invalid QVariant that converts to neither form, so it ends here, just
    // as an empty set looks to the caller; userInfoHasGraphics tells the two apart.
    return {};
}

QList<Graphic*> graphicsListFromUserInfo(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(GraphicsNotificationKey);
    // The exact type is asked for, so only an entry stored as a list skips the detour through the
    // set, which would lose its order.
    if (value.metaType() == QMetaType::fromType<QList<Graphic*>>())
        return value.value<QList<Graphic*>>();
    const KMGraphicSet set = graphicsFromUserInfo(userInfo);
    return QList<Graphic*>(set.cbegin(), set.cend());
}

bool userInfoHasGraphics(const QVariantMap& userInfo)
{
    return userInfo.contains(GraphicsNotificationKey);
}

QVariant graphicsVariant(const KMGraphicSet& graphics)
{
    return QVariant::fromValue(graphics);
}

QVariant graphicsListVariant(const QList<Graphic*>& graphics)
{
    return QVariant::fromValue(graphics);
}
