#pragma once
// The application's one reader and writer of user defaults: typed reads that answer the stored
// value, else the registered default, else nil/NO/0, and the KFPreference objects of its keys.
#include <QString>
#include <QVariant>

#include <map>
#include <memory>

class KFPreference;
class UserDefaults;

class KFPreferenceWrapper {
public:
    // A wrapper over the given defaults; it must outlive the wrapper.
    explicit KFPreferenceWrapper(UserDefaults& defaults);
    KFPreferenceWrapper(const KFPreferenceWrapper&) = delete;
    KFPreferenceWrapper& operator=(const KFPreferenceWrapper&) = delete;
    ~KFPreferenceWrapper();

    // The wrapper of UserDefaults::standardUserDefaults(), made on first use.
    static KFPreferenceWrapper& sharedPreferenceWrapper();

    UserDefaults& userDefaults() const { return m_defaults; }

    QVariant objectForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const; // empty unless the value is an array
    // Lenient like archives: "YES"/"NO" strings and numbers count as booleans, numeric text as
    // numbers; a value with no such reading gives NO or 0.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    float floatForKey(const QString& key) const;

    void setObject(const QVariant& value, const QString& key); // a null value removes the key
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setFloat(float value, const QString& key);

    // Writes the values to disk soon (after the current event).
    void autoSynchronize();

    // The one preference object for key, owned by the wrapper.
    KFPreference* preferenceForKey(const QString& key);

private:
    UserDefaults& m_defaults;
    std::map<QString, std::unique_ptr<KFPreference>> m_preferences;
};
