/*
 * Removal happens on a copy, and a drop in the entry count is what triggers the write-back, so
 * reading an already clean or empty dictionary writes nothing to the preferences.
 */
#include "tools/KMModePreferenceExtension.h"

#include "tools/KMToolNotifications.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

QVariantMap toolHotKeysDefaults(KFPreferenceWrapper& preferences)
{
    QVariantMap hotKeys = preferences.objectForKey(ToolDefaultsKeys::ToolHotKeys).toMap();
    const qsizetype before = hotKeys.size();
    for (const char* obsolete : {"Polygon", "Alternate Line", "Alternate Shape"})
        hotKeys.remove(QString::fromLatin1(obsolete));
    if (hotKeys.size() != before)
        preferences.setObject(hotKeys, ToolDefaultsKeys::ToolHotKeys);
    return hotKeys;
}
