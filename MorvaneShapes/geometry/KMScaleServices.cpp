#include "geometry/KMScaleServices.h"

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
    return {};
}

void postNotification(const QString& name, KMScale* scale)
{
}

void registerUndo(UndoManager* undoManager, KMScale* target, std::function<void()> undo)
{
}

} // namespace KMScaleServices
