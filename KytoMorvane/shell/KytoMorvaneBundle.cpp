/*
 * Registers the application's bundle while static objects are initialized, then finds texts
 * through it.
 */
#include "shell/KytoMorvaneBundle.h"

#include "Foundation/Bundle.h"

const QString KytoMorvaneBundleIdentifier = QStringLiteral("com.kyto.KytoMorvane");

namespace KytoMorvaneBundleDetail {
// Must stay below the identifier: statics of one source file are initialized in order of
// definition, and this call reads it.
const bool kBundleRegistered = Bundle::registerBundle(KytoMorvaneBundleIdentifier, QStringLiteral("KytoMorvane"),
                                                      QStringLiteral(MORVANE_APP_RESOURCES));
} // namespace KytoMorvaneBundleDetail

const Bundle& kytoMorvaneBundle()
{
    (void)KytoMorvaneBundleDetail::kBundleRegistered;
    // Dereferenced without a check, so the registration above must have run.
    return *Bundle::bundleWithIdentifier(KytoMorvaneBundleIdentifier);
}

QString KMLocalizedString(const QString& key)
{
    return kytoMorvaneBundle().localizedStringForKey(key);
}
