#include "geometry/KMScaleServices.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace KMScaleServices {

QString localizedString(const QString& english)
{
    return english;
}

bool boolDefault(const QString& key)
{
    return false;
}

QVariant objectDefault(const QString& key)
{
    return {};
}

QString preferenceString(const QString& key)
{
    return {};
}

qreal mainScreenDPI()
{
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::primaryScreen()
        : nullptr;
    if (!screen)
        return 0;
    return std::min(screen->physicalDotsPerInchX(), screen->physicalDotsPerInchY());
}

QVariant aliasResource(const QString& name)
{
    return PropertyList::readFile(QStringLiteral(MORVANE_SHAPES_RESOURCES "/%1.plist").arg(name));
}

void postNotification(const QString& name, KMScale* scale)
{
    NotificationCenter::defaultCenter().postNotificationName(name, scale);
}

void registerUndo(UndoManager* undoManager, KMScale* target, std::function<void()> undo)
{
    if (undoManager)
        undoManager->registerUndoWithTarget(target, std::move(undo));
}

} // namespace KMScaleServices
