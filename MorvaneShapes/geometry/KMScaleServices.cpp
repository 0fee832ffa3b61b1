/*
 * Forwards the drawing scale's requests to shared services: strings and resources are looked up
 * under the library's bundle identifier, preferences through shared wrappers. The functions keep
 * no state of their own, and where a screen, bundle, text value or undo manager is absent they
 * fall back to 0, an empty or null value, or doing nothing.
 */
#include "geometry/KMScaleServices.h"

#include "MorvaneShapes.h"

#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"
#include "KytoFoundation/KFPreference.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace KMScaleServices {

QString localizedString(const QString& english)
{
    return KFLocalizedString(english, QString(), MorvaneShapesBundleIdentifier);
}

bool boolDefault(const QString& key)
{
    return KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(key);
}

QVariant objectDefault(const QString& key)
{
    return KFPreferenceWrapper::sharedPreferenceWrapper().objectForKey(key);
}

QString preferenceString(const QString& key)
{
    // A value of another type, such as a number, yields an empty string; QVariant would otherwise
    // convert it to text.
    const QVariant value = KFPreference::preferenceForKey(key)->objectValue();
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

qreal mainScreenDPI()
{
    // The primary screen needs a QGuiApplication; in a console process, or before the application
    // object exists, the cast gives null and the result is 0.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::primaryScreen()
        : nullptr;
    if (!screen)
        return 0;
    return std::min(screen->physicalDotsPerInchX(), screen->physicalDotsPerInchY());
}

QVariant aliasResource(const QString& name)
{
    const Bundle* bundle = Bundle::bundleWithIdentifier(MorvaneShapesBundleIdentifier);
    const QString path = bundle ? bundle->pathForResource(name, QStringLiteral("plist")) : QString();
    if (path.isEmpty())
        return {};
    return PropertyList::readFile(path);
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
