/*
 * Translates between names and numbers by scanning one list of pairs in order, so the first of any
 * duplicates wins; a preference is fetched as an object, then decoded like any stored setting.
 */
#include "KytoFoundation/KFEnumeration.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

KFEnumeration::KFEnumeration(QList<std::pair<QString, int>> entries, int defaultValue)
    : m_entries(std::move(entries)), m_defaultValue(defaultValue)
{
}

int KFEnumeration::valueForName(const QString& name) const
{
    for (const auto& [entryName, value] : m_entries)
        if (entryName == name)
            return value;
    return m_defaultValue;
}

QString KFEnumeration::nameForValue(int value) const
{
    for (const auto& [name, entryValue] : m_entries)
        if (entryValue == value)
            return name;
    for (const auto& [name, entryValue] : m_entries)
        if (entryValue == m_defaultValue)
            return name;
    // Reached only when the table has no entry for the default either; the result is then a null
    // string.
    return {};
}

int KFEnumeration::valueOfObject(const QVariant& object) const
{
    if (object.typeId() == QMetaType::QString)
        return valueForName(object.toString());
    if (object.typeId() == QMetaType::LongLong || object.typeId() == QMetaType::Int) {
        // Compared in 64 bits, so 4294967297 matches no entry instead of wrapping to 1.
        const qint64 number = object.toLongLong();
        for (const auto& entry : m_entries)
            if (entry.second == number)
                return entry.second;
    }
    return m_defaultValue;
}

int KFEnumeration::enumeratedValueForPreference(const QString& key) const
{
    return valueOfObject(KFPreferenceWrapper::sharedPreferenceWrapper().objectForKey(key));
}
