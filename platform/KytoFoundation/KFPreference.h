#pragma once
// One user default seen as an object: typed reads of its current value and observers called
// when that value changes (by any writer of the defaults).
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class KFPreferenceWrapper;

class KFPreference {
public:
    using Callback = std::function<void(KFPreference* preference)>;

    // The shared wrapper's preference for key.
    static KFPreference* preferenceForKey(const QString& key);

    const QString& key() const { return m_key; }
    QVariant objectValue() const;
    qint64 integerValue() const;
    float floatValue() const;
    bool boolValue() const;

    void setObjectValue(const QVariant& value);
    void setIntegerValue(qint64 value);
    void setFloatValue(float value);
    void setBoolValue(bool value);

    // observer's callback runs after each change of preference's value until removeObserver;
    // one observer may watch many preferences. Observers unregister before they are destroyed.
    static void addObserver(const void* observer, Callback callback, KFPreference* preference);
    static void removeObserver(const void* observer, KFPreference* preference);

    KFPreference(KFPreferenceWrapper& wrapper, QString key);

private:
    friend class KFPreferenceWrapper;
    void valueDidChange();

    struct Registration {
        const void* observer;
        Callback callback;
        bool removed = false;
    };
    KFPreferenceWrapper& m_wrapper;
    QString m_key;
    std::vector<std::shared_ptr<Registration>> m_observers;
};
