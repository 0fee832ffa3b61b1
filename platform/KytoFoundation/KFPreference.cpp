/*
 * Presents one key of the defaults as an object that reads and writes through its wrapper and
 * keeps no copy of the value. Setters call no observer themselves: the wrapper hears of a change
 * from the defaults and calls valueDidChange, which runs the registered callbacks.
 */
#include "KytoFoundation/KFPreference.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

KFPreference::KFPreference(KFPreferenceWrapper& wrapper, QString key) : m_wrapper(wrapper), m_key(std::move(key)) {}

KFPreference* KFPreference::preferenceForKey(const QString& key)
{
    return KFPreferenceWrapper::sharedPreferenceWrapper().preferenceForKey(key);
}

QVariant KFPreference::objectValue() const { return m_wrapper.objectForKey(m_key); }
qint64 KFPreference::integerValue() const { return m_wrapper.integerForKey(m_key); }
float KFPreference::floatValue() const { return m_wrapper.floatForKey(m_key); }
bool KFPreference::boolValue() const { return m_wrapper.boolForKey(m_key); }

void KFPreference::setObjectValue(const QVariant& value) { m_wrapper.setObject(value, m_key); }
void KFPreference::setIntegerValue(qint64 value) { m_wrapper.setInteger(value, m_key); }
void KFPreference::setFloatValue(float value) { m_wrapper.setFloat(value, m_key); }
void KFPreference::setBoolValue(bool value) { m_wrapper.setBool(value, m_key); }

void KFPreference::addObserver(const void* observer, Callback callback, KFPreference* preference)
{
    if (!preference || !callback)
        return;
    // Duplicates are not checked: an observer added twice is called twice per change, and one
    // removeObserver drops both.
    preference->m_observers.push_back(std::make_shared<Registration>(Registration{observer, std::move(callback)}));
}

void KFPreference::removeObserver(const void* observer, KFPreference* preference)
{
    if (!preference)
        return;
    // Marked as well as erased: a change being delivered holds its own copy of the list.
    for (const auto& registration : preference->m_observers) {
        if (registration->observer == observer)
            registration->removed = true;
    }
    std::erase_if(preference->m_observers, [](const auto& registration) { return registration->removed; });
}

void KFPreference::valueDidChange()
{
    // Callbacks may add or remove observers, so the loop runs over a copy that shares the
    // registrations: one removed meanwhile is skipped through its flag, one added waits for the
    // next change.
    const auto observers = m_observers;
    for (const auto& registration : observers) {
        if (!registration->removed)
            registration->callback(this);
    }
}
