/*
 * Reads plug-in bundles, passes the items they describe to registrants, and makes instances of
 * plug-in classes, loading a module only when one of its classes is not yet known. scanFolders()
 * turns folders on disk into bundles, and registerBundle() splits each description into items that
 * are kept and handed on by deliver(). A KFBundledClass finds its factory by class name in a
 * process-wide table guarded by a mutex. When the name is missing it loads the bundle's module and
 * looks again, so a module has to register its classes while it loads.
 */
#include "KytoFoundation/KFBundleRegistry.h"

#include "Foundation/KMError.h"
#include "Foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QSet>

namespace {

const QString kModuleKey = QStringLiteral("Module");
const QString kItemsKey = QStringLiteral("Items");

struct ClassTable {
    QMutex mutex;
    QHash<QString, KFBundledClass::Factory> factories;
    QSet<QString> reportedMissing;
};

// Built on first use, so a static initializer can register a class whatever the order in which
// source files are initialized.
ClassTable& classTable()
{
    static ClassTable table;
    return table;
}

KMError bundleError(const QString& path, const QString& reason)
{
    return KMError(KMErrorDomain, 4, QStringLiteral("The plug-in \"%1\" could not be read.").arg(path),
                   reason, {{NSFilePathErrorKey, path}});
}

} // namespace

// Reads and checks the description only; no code is loaded until load(). With an error the
// half-filled bundle is dropped and an empty Ref returned.
Ref<KFPluginBundle> KFPluginBundle::bundleWithPath(const QString& path, KMError* error)
{
    const QString descriptionPath =
        QDir(path).filePath(QString::fromLatin1(KFBundleRegistry::kDescriptionFile));
    QFile file(descriptionPath);
    if (!QFileInfo(descriptionPath).isFile() || !file.open(QIODevice::ReadOnly)) {
        setError(error, bundleError(path, QStringLiteral("It has no registration description.")));
        return {};
    }
    // The size is checked before readAll(), so an oversized description is never brought into
    // memory.
    if (file.size() > kMaxDescriptionBytes) {
        setError(error, bundleError(path, QStringLiteral("Its registration description is too large.")));
        return {};
    }
    KMError readError;
    const QVariant plist = PropertyList::read(file.readAll(), &readError);
    if (plist.typeId() != QMetaType::QVariantMap) {
        setError(error, bundleError(path, readError ? readError.displayString()
                                                    : QStringLiteral("Its description is not a dictionary.")));
        return {};
    }
    Ref<KFPluginBundle> bundle = Ref<KFPluginBundle>::create();
    bundle->m_path = QFileInfo(path).absoluteFilePath();
    bundle->m_name = QFileInfo(path).completeBaseName();
    bundle->m_description = plist.toMap();
    // The module is optional: without the key m_modulePath stays empty and load() has nothing to
    // do. A value that is not a string becomes an empty name and is refused like a bad one.
    const QVariant module = bundle->m_description.value(kModuleKey);
    if (module.isValid()) {
        const QString name = module.typeId() == QMetaType::QString ? module.toString() : QString();
        // The module is a plain file name inside the bundle: a description never makes the
        // registry load code from anywhere else.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
            setError(error, bundleError(path, QStringLiteral("Its module name is not a file inside the bundle.")));
            return {};
        }
        bundle->m_modulePath = QDir(bundle->m_path).filePath(name);
    }
    return bundle;
}

// Marked as loaded from the start and without a path: the classes it names must be registered by
// code already in the process.
Ref<KFPluginBundle> KFPluginBundle::builtInBundle(const QString& name, const QVariantMap& description)
{
    Ref<KFPluginBundle> bundle = Ref<KFPluginBundle>::create();
    bundle->m_name = name;
    bundle->m_description = description;
    bundle->m_loaded = true;
    return bundle;
}

// A bundle without a module counts as loaded. After a failure m_loaded stays false, so the next
// call tries again.
bool KFPluginBundle::load(KMError* error)
{
    if (m_loaded || m_modulePath.isEmpty()) {
        m_loaded = true;
        return true;
    }
    const QFileInfo info(m_modulePath);
    // A symbolic link is refused because its target may lie outside the bundle, which the name
    // check in bundleWithPath() cannot tell.
    if (!info.isFile() || info.isSymLink())
        return setError(error, bundleError(m_path, QStringLiteral("Its module is missing.")));
    // Destroying a QLibrary does not unload the library, so a local object is enough.
    QLibrary library(m_modulePath);
    if (!library.load())
        return setError(error, bundleError(m_path, library.errorString()));
    m_loaded = true; // the module stays loaded for the life of the process
    return true;
}

KFBundledClass::KFBundledClass(QString className, Ref<KFPluginBundle> bundle, QVariantMap description)
    : m_className(std::move(className)), m_bundle(std::move(bundle)), m_description(std::move(description))
{
}

// A second registration under the same name replaces the earlier factory.
void KFBundledClass::registerClass(const QString& className, Factory factory)
{
    ClassTable& table = classTable();
    QMutexLocker lock(&table.mutex);
    table.factories.insert(className, std::move(factory));
}

void KFBundledClass::unregisterClass(const QString& className)
{
    ClassTable& table = classTable();
    QMutexLocker lock(&table.mutex);
    table.factories.remove(className);
}

bool KFBundledClass::isClassRegistered(const QString& className)
{
    ClassTable& table = classTable();
    QMutexLocker lock(&table.mutex);
    return table.factories.contains(className);
}

// Gives a copy of the factory, taken under the lock, so it stays usable if the class is
// unregistered afterwards. The result is empty when the class cannot be found.
KFBundledClass::Factory KFBundledClass::bundledClass() const
{
    ClassTable& table = classTable();
    {
        QMutexLocker lock(&table.mutex);
        const auto found = table.factories.constFind(m_className);
        if (found != table.factories.constEnd())
            return *found;
    }
    // The lock is released before load(): a module that registers its classes while loading takes
    // the same mutex, which is not recursive, and would otherwise deadlock.
    KMError error;
    if (m_bundle && !m_bundle->isLoaded() && !m_bundle->load(&error)) {
        QMutexLocker lock(&table.mutex);
        // Both failure paths share reportedMissing, so a class is warned about once however often
        // it is asked for. The set limits only the warnings; each call still looks and, if need
        // be, tries to load.
        if (!table.reportedMissing.contains(m_className)) {
            table.reportedMissing.insert(m_className);
            qWarning("Plug-in class %s: %s", qPrintable(m_className), qPrintable(error.displayString()));
        }
        return {};
    }
    QMutexLocker lock(&table.mutex);
    const auto found = table.factories.constFind(m_className);
    if (found != table.factories.constEnd())
        return *found;
    if (!table.reportedMissing.contains(m_className)) {
        table.reportedMissing.insert(m_className);
        qWarning("Plug-in class %s is not offered by its bundle %s", qPrintable(m_className),
                 m_bundle ? qPrintable(m_bundle->name()) : "(none)");
    }
    return {};
}

// The factory runs after bundledClass() has let go of the lock, so it may itself look up or
// register classes.
Ref<KFObject> KFBundledClass::newInstance() const
{
    const Factory factory = bundledClass();
    return factory ? factory() : Ref<KFObject>();
}

KFBundleRegistry& KFBundleRegistry::sharedRegistry()
{
    static KFBundleRegistry registry;
    return registry;
}

// Items registered earlier are replayed to the newcomer, so bundles may be scanned before or after
// their registrants are added.
void KFBundleRegistry::addRegistrant(const QString& registrantName, Registrant registrant)
{
    m_registrants.insert(registrantName, std::move(registrant));
    for (const Item& item : std::as_const(m_items))
        if (item.registrant == registrantName)
            deliver(item);
}

// The items stay in m_items, so a registrant added later under this name receives them again.
void KFBundleRegistry::removeRegistrant(const QString& registrantName)
{
    m_registrants.remove(registrantName);
}

QList<Ref<KFPluginBundle>> KFBundleRegistry::scanFolders(const QStringList& folders)
{
    QList<Ref<KFPluginBundle>> read;
    const QString pattern = QStringLiteral("*.") + QString::fromLatin1(kBundleExtension);
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        // Folders are taken in the order given and bundles by name within each, which fixes the
        // order of registration. A bundle that cannot be read is logged and skipped without
        // stopping the scan.
        for (const QFileInfo& entry : dir.entryInfoList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            KMError error;
            Ref<KFPluginBundle> bundle = KFPluginBundle::bundleWithPath(entry.absoluteFilePath(), &error);
            if (!bundle) {
                qWarning("%s", qPrintable(error.displayString()));
                continue;
            }
            registerBundle(bundle);
            read << bundle;
        }
    }
    return read;
}

void KFBundleRegistry::registerBundle(const Ref<KFPluginBundle>& bundle)
{
    if (!bundle)
        return;
    m_bundles << bundle;
    // "Items": { registrant: { item name: description } }
    const QVariantMap items = bundle->description().value(kItemsKey).toMap();
    // Malformed parts are dropped one by one: with { "tools": { "pen": {}, "ink": 3 }, "views": 7
    // } only "pen" becomes an item. A missing "Items" gives an empty map and no items.
    for (auto registrant = items.constBegin(); registrant != items.constEnd(); ++registrant) {
        if (registrant.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap byName = registrant.value().toMap();
        for (auto item = byName.constBegin(); item != byName.constEnd(); ++item) {
            if (item.value().typeId() != QMetaType::QVariantMap)
                continue;
            Item entry{registrant.key(), item.key(), bundle, item.value().toMap()};
            // Kept before delivery and whether or not a registrant exists yet, since
            // addRegistrant() replays from this list.
            m_items << entry;
            deliver(entry);
        }
    }
}

// Does nothing when no registrant has the name. The callback gets a plain pointer to the bundle,
// which the item's Ref keeps alive.
void KFBundleRegistry::deliver(const Item& item)
{
    const auto registrant = m_registrants.constFind(item.registrant);
    if (registrant != m_registrants.constEnd())
        (*registrant)(item.itemName, item.bundle.get(), item.description);
}
