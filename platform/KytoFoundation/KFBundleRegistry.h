#pragma once
// Plug-in bundles: folders named "<Name>.mvplugin" that hold a shared module and a registration
// description ("Registration.plist"). The registry reads every description when the application
// starts, hands each registration item to the class that registered for it (import filters,
// document types, shape files) and loads a bundle's module only when one of its classes is first
// asked for. Bundles are looked for only in the folders the application names (its own plug-in
// folders); a module's file name may not leave its bundle folder.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class KMError;
class KFBundledClass;

// One plug-in bundle: its folder, its name, its description and its module (loaded on demand).
class KFPluginBundle : public KFObject {
public:
    static constexpr qint64 kMaxDescriptionBytes = 1 << 20; // a registration plist is small

    // Reads "<path>/Registration.plist"; empty with error set when it is missing or malformed.
    static Ref<KFPluginBundle> bundleWithPath(const QString& path, KMError* error = nullptr);
    // A bundle whose classes are linked into the program (no module to load): tests and built-in
    // readers use it.
    static Ref<KFPluginBundle> builtInBundle(const QString& name, const QVariantMap& description);

    const QString& path() const { return m_path; }
    const QString& name() const { return m_name; }
    const QVariantMap& description() const { return m_description; }
    bool isLoaded() const { return m_loaded; }
    // Loads the module (once); true when it is loaded or there is none to load.
    bool load(KMError* error = nullptr);

private:
    QString m_path;
    QString m_name;
    QString m_modulePath; // empty for built-in bundles
    QVariantMap m_description;
    bool m_loaded = false;
};

// A class that a bundle offers: made by name through the process-wide class table, after the
// bundle's module (which fills that table when it loads) is loaded.
class KFBundledClass : public KFObject {
public:
    using Factory = std::function<Ref<KFObject>()>;

    KFBundledClass(QString className, Ref<KFPluginBundle> bundle, QVariantMap description);

    // The class table: modules register their classes when they load.
    static void registerClass(const QString& className, Factory factory);
    static void unregisterClass(const QString& className);
    static bool isClassRegistered(const QString& className);

    const QString& className() const { return m_className; }
    KFPluginBundle* bundle() const { return m_bundle.get(); }
    const QVariantMap& description() const { return m_description; }
    // The class's factory, loading the bundle first when needed; null when the bundle cannot be
    // loaded or does not register the class (logged once).
    Factory bundledClass() const;
    // A new instance, or null as above.
    Ref<KFObject> newInstance() const;

private:
    QString m_className;
    Ref<KFPluginBundle> m_bundle;
    QVariantMap m_description;
};

class KFBundleRegistry {
public:
    // Receives each registration item meant for it: the class name the item registers, its
    // bundle and the item's description.
    using Registrant =
        std::function<void(const QString& itemName, KFPluginBundle* bundle, const QVariantMap& description)>;

    static KFBundleRegistry& sharedRegistry();

    // A registrant (for example "KMImportFilter") receives the items already read and every
    // later one. A second registrant of the same name replaces the first.
    void addRegistrant(const QString& registrantName, Registrant registrant);
    void removeRegistrant(const QString& registrantName);

    // Reads every "*.mvplugin" folder directly inside each folder (missing folders are
    // skipped; a bundle that cannot be read is logged and skipped). Returns the bundles read.
    QList<Ref<KFPluginBundle>> scanFolders(const QStringList& folders);
    // Registers the items of one bundle's description.
    void registerBundle(const Ref<KFPluginBundle>& bundle);

    QList<Ref<KFPluginBundle>> bundles() const { return m_bundles; }

    static constexpr const char* kBundleExtension = "mvplugin";
    static constexpr const char* kDescriptionFile = "Registration.plist";

private:
    struct Item {
        QString registrant;
        QString itemName;
        Ref<KFPluginBundle> bundle;
        QVariantMap description;
    };
    void deliver(const Item& item);

    QList<Ref<KFPluginBundle>> m_bundles;
    QList<Item> m_items;
    QHash<QString, Registrant> m_registrants;
};
