/*
 * Finds the resource folder of each bundle and answers lookups of files and localized strings in
 * it. A process-wide registry owns the bundles under one mutex, while each bundle caches its
 * folder and its string tables under another. The lookups ask resourcePath() first, and they
 * refuse file, table and subfolder names that isSafeRelativeName() rejects before a path is built
 * from them. Neither mutex is recursive, so a method that needs another locking method calls it
 * before taking the lock itself.
 */
#include "Foundation/Bundle.h"

#include "Foundation/StringsTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <memory>

const QString PlatformBundleIdentifier = QStringLiteral("com.morvane.Platform");

namespace BundleDetail {

const QString kLocalizationFolder = QStringLiteral("English.lproj");
const QString kDefaultTable = QStringLiteral("Localizable");

// The map owns its bundles through unique_ptr, so pointers handed out stay valid as entries are
// added. The mutex guards the map alone; the caches inside a bundle have their own.
struct Registry {
    QMutex mutex;
    std::map<QString, std::unique_ptr<Bundle>> bundles;
};

Registry& registry()
{
    // Made on the first call, so a library that registers its bundle while it is being loaded
    // finds the registry ready.
    static Registry instance;
    return instance;
}

QString findResourceFolder(const QString& name, const QString& buildTreeResources)
{
    // Order matters: the first candidate that is an existing folder wins. Without an application
    // object applicationDirPath() has no answer, so the installed folder is then left out of the
    // search.
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/morvane/")
                          + name;
    candidates << buildTreeResources;
    for (const QString& dataDir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << dataDir + QStringLiteral("/morvane/") + name;
    for (const QString& candidate : candidates)
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return QDir(candidate).canonicalPath();
    return {};
}

// A resource name is one path component, or a relative path of such components: nothing that
// climbs out of the folder or starts at the root.
bool isSafeRelativeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(QChar(0)))
        return false;
    // Whole components are compared, so "icons/../a.png" is refused while "a..b.png" passes.
    const QStringList parts = name.split(u'/');
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString& p) { return p == QStringLiteral(".."); });
}

} // namespace BundleDetail

Bundle::Bundle(QString identifier, QString name, QString buildTreeResources)
    : m_identifier(std::move(identifier)), m_name(std::move(name)),
      m_buildTreeResources(std::move(buildTreeResources))
{
}

QString Bundle::resourcePath() const
{
    QMutexLocker lock(&m_mutex);
    // The optional tells "not looked for yet" from "looked for and not found": an empty result is
    // kept as well, and the search is not repeated.
    if (!m_resourcePath)
        m_resourcePath = BundleDetail::findResourceFolder(m_name, m_buildTreeResources);
    return *m_resourcePath;
}

bool Bundle::registerBundle(const QString& identifier, const QString& name,
                            const QString& buildTreeResources)
{
    auto bundle = std::make_unique<Bundle>(identifier, name, buildTreeResources);
    auto& reg = BundleDetail::registry();
    QMutexLocker lock(&reg.mutex);
    // A new identifier gets a null slot here, which the next lines fill; for a known one the
    // bundle just made is dropped on return.
    auto& slot = reg.bundles[identifier];
    if (!slot)
        slot = std::move(bundle); // the first stays: callers may hold pointers to it
    return true;
}

const Bundle* Bundle::bundleWithIdentifier(const QString& identifier)
{
    // Has to come before the lock: platformBundle() takes the same mutex, and it registers the
    // bundle if nobody has asked for it yet.
    if (identifier == PlatformBundleIdentifier)
        return &platformBundle();
    auto& reg = BundleDetail::registry();
    QMutexLocker lock(&reg.mutex);
    auto it = reg.bundles.find(identifier);
    return it == reg.bundles.end() ? nullptr : it->second.get();
}

const Bundle& Bundle::platformBundle()
{
    // The static runs the registration once, before the lock below, because registerBundle() locks
    // too. After it at() finds the entry, as nothing removes bundles.
    static const bool registered = registerBundle(
        PlatformBundleIdentifier, QStringLiteral("Platform"), QStringLiteral(MORVANE_PLATFORM_RESOURCES));
    Q_UNUSED(registered);
    auto& reg = BundleDetail::registry();
    QMutexLocker lock(&reg.mutex);
    return *reg.bundles.at(PlatformBundleIdentifier);
}

QString Bundle::pathForResource(const QString& name, const QString& type,
                                const QString& subdirectory) const
{
    const QString resources = resourcePath();
    if (resources.isEmpty())
        return {};
    // The joined name is what gets checked, so a type cannot complete a climbing path: "a/" with
    // type "." gives "a/..", which is refused.
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    if (!BundleDetail::isSafeRelativeName(file)
        || (!subdirectory.isEmpty() && !BundleDetail::isSafeRelativeName(subdirectory)))
        return {};
    const QString base = subdirectory.isEmpty() ? resources : resources + u'/' + subdirectory;
    // The folder itself is tried before English.lproj, so a file present in both is taken from the
    // folder.
    for (const QString& folder : {base, base + u'/' + BundleDetail::kLocalizationFolder}) {
        const QString path = folder + u'/' + file;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QStringList Bundle::pathsForResourcesOfType(const QString& type, const QString& subdirectory) const
{
    const QString resources = resourcePath();
    if (resources.isEmpty()
        || (!subdirectory.isEmpty() && !BundleDetail::isSafeRelativeName(subdirectory)))
        return {};
    const QString base = subdirectory.isEmpty() ? resources : resources + u'/' + subdirectory;
    // A plain type is matched as a suffix, ignoring case as the name filter does: the filter would
    // be compiled into a regular expression at every call, which the launch pays for on its main
    // thread. A type holding wildcard or escape characters keeps the filter's meaning.
    const bool plainType = std::none_of(type.cbegin(), type.cend(), [](QChar c) {
        return c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'\\';
    });
    // An empty type counts as plain, and the loop below then takes every entry. For "png" no
    // filter is set and "A.PNG" matches by its suffix.
    const QStringList filters = plainType ? QStringList() : QStringList{QStringLiteral("*.") + type};
    const QString suffix = u'.' + type;
    QStringList paths;
    // Names are sorted within each folder, not across the two: b.png of the folder comes before
    // a.png of English.lproj.
    for (const QString& folder : {base, base + u'/' + BundleDetail::kLocalizationFolder}) {
        const QDir dir(folder);
        for (const QString& entry : dir.entryList(filters, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (!plainType || type.isEmpty() || entry.endsWith(suffix, Qt::CaseInsensitive))
                paths << dir.filePath(entry);
    }
    return paths;
}

QString Bundle::localizedStringForKey(const QString& key, const QString& value,
                                      const QString& table) const
{
    const QString tableName = table.isEmpty() ? BundleDetail::kDefaultTable : table;
    // Fetched before the lock, since resourcePath() locks m_mutex itself.
    const QString resources = resourcePath();
    QMutexLocker lock(&m_mutex);
    auto it = m_tables.find(tableName);
    // The lock is held through the read, so two threads asking for one table do not both read it.
    // A refused or absent table is stored as an empty one, and a failed read is stored too, so
    // each table is tried, and warned about, once per bundle.
    if (it == m_tables.end()) {
        QHash<QString, QString> strings;
        if (BundleDetail::isSafeRelativeName(tableName) && !resources.isEmpty()) {
            const QString path = resources + u'/' + BundleDetail::kLocalizationFolder + u'/'
                                 + tableName + QStringLiteral(".strings");
            if (QFileInfo::exists(path)) {
                QString error;
                strings = StringsTable::read(path, &error);
                if (!error.isEmpty())
                    qWarning("String table %s: %s", qPrintable(path), qPrintable(error));
            }
        }
        it = m_tables.insert(tableName, strings);
    }
    const auto found = it->constFind(key);
    if (found != it->constEnd())
        return *found;
    // For a missing key "Open", the value "Open file" is returned if given, else "Open". An entry
    // that exists but is empty was already returned above as it stands.
    return value.isEmpty() ? key : value;
}
