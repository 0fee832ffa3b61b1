/*
 * Looks up interface texts: the identifier overload finds the bundle and forwards to the pointer
 * overload, whose null check serves both.
 */
#include "KytoFoundation/KFLocalizedString.h"

#include "Foundation/Bundle.h"

QString KFLocalizedString(const QString& key, const QString& table, const Bundle* bundle)
{
    return bundle ? bundle->localizedStringForKey(key, {}, table) : key;
}

QString KFLocalizedString(const QString& key, const QString& table, const QString& bundleIdentifier)
{
    return KFLocalizedString(key, table, Bundle::bundleWithIdentifier(bundleIdentifier));
}
