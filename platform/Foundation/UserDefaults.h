#pragma once
// The user's preferences: stored values over a separate layer of registered defaults, persisted
// as an XML property list at <configuration folder>/<name>.plist and written atomically.
// Main thread only.
#include "Foundation/KMError.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QObject;

class UserDefaults {
public:
    using ChangeCallback = std::function<void(const QString& key)>;

    // Reads folder/<name>.plist when it exists; folder defaults to configurationFolder().
    explicit UserDefaults(const QString& name, const QString& folder = {});
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;
    // Writes changes not yet written.
    ~UserDefaults();

    // The application's defaults ("Morvane.plist"), made on first use.
    static UserDefaults& standardUserDefaults();
    // $XDG_CONFIG_HOME/Morvane, or ~/.config/Morvane when the variable is unset or not absolute.
    static QString configurationFolder();

    QString path() const { return m_path; }
    // The error met reading the file at construction (null when it was read or did not exist).
    const KMError& loadError() const { return m_loadError; }

    // Adds to the registered layer; later registrations of a key replace earlier ones.
    void registerDefaults(const QVariantMap& defaults);
    const QVariantMap& registeredDefaults() const { return m_registered; }
    // Replaces the whole registered layer (observers hear of every key whose answer changes):
    // lets a scope put the layer back as it found it.
    void setRegisteredDefaults(const QVariantMap& defaults);

    // The stored value, else the registered default, else a null QVariant.
    QVariant objectForKey(const QString& key) const;
    bool hasStoredValue(const QString& key) const { return m_stored.contains(key); }
    const QVariantMap& storedValues() const { return m_stored; }
    // The registered defaults overlaid by the stored values.
    QVariantMap dictionaryRepresentation() const;

    // Stores value for key (a null value removes it). Raises NSInvalidArgumentException for a
    // value that has no property-list form, which could never be written.
    void setObject(const QVariant& value, const QString& key);
    void removeObject(const QString& key);

    // Writes the stored values when they changed since the last write; true when the file is
    // up to date. On failure the previous file is intact and the changes stay pending.
    bool synchronize(KMError* error = nullptr);
    // Has synchronize run after the current event (at once when there is no event loop);
    // repeated requests before then write once.
    void autoSynchronize();
    // While held, autoSynchronize only notes that a write is wanted (synchronize() and the write
    // at quit still write): a launch keeps the file write and its flushes to disk out of the way
    // of its first window. Releasing queues the write that was wanted meanwhile.
    void holdAutomaticWrites();
    void releaseAutomaticWrites();
    bool hasUnsavedChanges() const { return m_dirty; }

    // Calls callback with the key whenever a key's value as objectForKey answers it changes.
    void addChangeObserver(const void* observer, ChangeCallback callback);
    void removeChangeObserver(const void* observer);

private:
    void changed(const QString& key, const QVariant& before);

    QString m_path;
    KMError m_loadError;
    QVariantMap m_registered;
    QVariantMap m_stored;
    bool m_dirty = false;
    bool m_syncQueued = false;
    bool m_writesHeld = false;
    bool m_writeWantedWhileHeld = false;
    std::unique_ptr<QObject> m_context; // owns queued writes and the quit connection
    std::vector<std::pair<const void*, std::shared_ptr<ChangeCallback>>> m_observers;
};
