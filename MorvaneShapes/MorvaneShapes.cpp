/*
 * Gives the library its identity and looks up its localized texts: loading it registers the
 * resources under the bundle identifier, and both lookups pass that same identifier to find their
 * tables.
 */
#include "MorvaneShapes.h"

#include "Foundation/Bundle.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QCoreApplication>

// Must stay above the registration, which reads it: statics of one file are initialised in the
// order they are written.
const QString MorvaneShapesBundleIdentifier = QStringLiteral("com.morvane.MorvaneShapes");
const QString KMApplicationIdentifier = QStringLiteral("com.morvane.KytoMorvane");

namespace MorvaneShapesDetail {
// Registered when the library is loaded, so that its string tables are found by identifier.
const bool kBundleRegistered = Bundle::registerBundle(
    MorvaneShapesBundleIdentifier, QStringLiteral("MorvaneShapes"),
    QStringLiteral(MORVANE_SHAPES_RESOURCES));
} // namespace MorvaneShapesDetail

QString MorvaneUndoActionName(const QString& key)
{
    return KFLocalizedString(key, QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier);
}

QString MorvaneLocalizedString(const QString& key)
{
    return KFLocalizedString(key, QString(), MorvaneShapesBundleIdentifier);
}

QString KMApplicationVersion()
{
    return QCoreApplication::applicationVersion();
}
