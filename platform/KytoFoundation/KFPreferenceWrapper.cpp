/*
 * Gives typed access to user defaults and hands out one KFPreference per key. Writes go straight
 * to the defaults; their change observer, registered for the wrapper's lifetime, passes a reported
 * key on to its preference object. Reads fetch the value afresh and convert it.
 */
#include "KytoFoundation/KFPreferenceWrapper.h"

#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFPreference.h"

KFPreferenceWrapper::KFPreferenceWrapper(UserDefaults& defaults) : m_defaults(defaults)
{
    m_defaults.addChangeObserver(this, [this](const QString& key) {
        // Looking up with find makes no entry, so a change to a key without a preference object
        // ends here.
        auto it = m_preferences.find(key);
        if (it != m_preferences.end())
            it->second->valueDidChange();
    });
}

KFPreferenceWrapper::~KFPreferenceWrapper()
{
    // The callback captured this, so it must be gone before m_preferences is destroyed.
    m_defaults.removeChangeObserver(this);
}

KFPreferenceWrapper& KFPreferenceWrapper::sharedPreferenceWrapper()
{
    static KFPreferenceWrapper wrapper(UserDefaults::standardUserDefaults());
    return wrapper;
}

QVariant KFPreferenceWrapper::objectForKey(const QString& key) const
{
    return m_defaults.objectForKey(key);
}

QVariantList KFPreferenceWrapper::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

bool KFPreferenceWrapper::boolForKey(const QString& key) const
{
    return booleanFromValue(objectForKey(key)).value_or(false);
}

qint64 KFPreferenceWrapper::integerForKey(const QString& key) const
{
    return integerFromValue(objectForKey(key)).value_or(0);
}

float KFPreferenceWrapper::floatForKey(const QString& key) const
{
    return float(numberFromValue(objectForKey(key)).value_or(0.0));
}

void KFPreferenceWrapper::setObject(const QVariant& value, const QString& key)
{
    m_defaults.setObject(value, key);
}

void KFPreferenceWrapper::setBool(bool value, const QString& key)
{
    m_defaults.setObject(value, key);
}

void KFPreferenceWrapper::setInteger(qint64 value, const QString& key)
{
    m_defaults.setObject(value, key);
}

void KFPreferenceWrapper::setFloat(float value, const QString& key)
{
    // Widening to double is exact, so narrowing it again gives the same float: 0.1f is passed on
    // as about 0.100000001.
    m_defaults.setObject(double(value), key);
}

void KFPreferenceWrapper::autoSynchronize()
{
    m_defaults.autoSynchronize();
}

KFPreference* KFPreferenceWrapper::preferenceForKey(const QString& key)
{
    // A new key gets an empty slot, filled below; the returned pointer stays valid as further keys
    // are added.
    std::unique_ptr<KFPreference>& slot = m_preferences[key];
    if (!slot)
        slot = std::make_unique<KFPreference>(*this, key);
    return slot.get();
}
