#include "tools/KMToolNotifications.h"

#include "KytoFoundation/KFLocalizedString.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

const QString ActiveToolPreferencesDidChangeNotification = QStringLiteral("ActiveToolPreferencesChanged");
const QString ToolPreferencesDidChangeNotification = QStringLiteral("ToolPreferencesChanged");
const QString KMToolIconDidChange = QStringLiteral("KMToolIconDidChange");
const QString ActiveToolsDefaultKey = QStringLiteral("ActiveToolsMask4");

namespace ToolDefaultsKeys {
const QString ToolOrdering = QStringLiteral("Tool Ordering");
const QString ToolHotKeys = QStringLiteral("Tool Hot Keys");
const QString StickyBehavior = QStringLiteral("Sticky Behavior");
const QString ExpandedTools = QStringLiteral("ExpandedTools");
const QString ToolsOptionClickToInspect = QStringLiteral("Tools Option Click To Inspect");
} // namespace ToolDefaultsKeys

QString KMToolsApplicationIdentifier()
{
    return QStringLiteral("com.kyto.KytoMorvane");
}

QString KMToolLocalizedString(const QString& key)
{
    return KFLocalizedString(key, QString(), KMToolsApplicationIdentifier());
}

KFPreferenceWrapper& toolPreferences()
{
    return KFPreferenceWrapper::sharedPreferenceWrapper();
}
