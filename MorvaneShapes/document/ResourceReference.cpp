#include "document/ResourceReference.h"

#include "document/ResourceFolderStamp.h"

#include "MorvaneShapes.h"

#include "Foundation/Bundle.h"
#include "KytoFoundation/KFAlias.h"
#include "KytoFoundation/KFStringAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

const QString ResourceReference::DefaultInternalStencilKey = QStringLiteral("APPWRAPPER");

namespace {

struct Registry {
    QHash<QString, QList<Ref<ResourceReference>>> lists;
    QHash<QString, ResourceFolderStamp> stamps; // what each kind's last walk saw
    QString applicationResources;
    QString applicationBundle;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

QList<Ref<ResourceReference>>& listOf(const ResourceReferenceKind& kind)
{
    return registry().lists[kind.name];
}

void sortByTitle(QList<Ref<ResourceReference>>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const Ref<ResourceReference>& a, const Ref<ResourceReference>& b) {
        return a->compareTitle(*b) < 0;
    });
}

// The file a walk is placing and what its one look at the disk found: the reference made for it
// (its alias, its missing-file check) takes that rather than asking the disk again.
struct PlacedFile {
    QString path;
    KFAlias::FileState state;
};
thread_local const PlacedFile* placing = nullptr;

class PlacingScope {
public:
    explicit PlacingScope(const PlacedFile& file) : m_previous(std::exchange(placing, &file)) {}
    ~PlacingScope() { placing = m_previous; }
    PlacingScope(const PlacingScope&) = delete;
    PlacingScope& operator=(const PlacingScope&) = delete;

private:
    const PlacedFile* m_previous;
};

KFAlias::FileState fileStateOf(const QString& path)
{
    return placing && placing->path == path ? placing->state : KFAlias::fileStateAtPath(path);
}

// The file's name without its last extension, as a QFileInfo gives it, from the text alone: a
// walk names thousands of files and needs no file-system object for each.
QString completeBaseNameOf(const QString& path)
{
    const QStringView name = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)).toString();
}

QString joinedPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString root = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(path);
    return cleaned == root || cleaned.startsWith(root + QLatin1Char('/'));
}

// The recursive walk of one search folder. Symbolic links are followed only when what they point
// at lies inside the searched folder, each real folder is entered once (so a link loop ends), and
// depth and entry counts are bounded.
struct Walk {
    const ResourceReferenceKind& kind;
    const QSet<QString>& extensions;
    QString root;          // as given, for relative categories
    QString canonicalRoot; // for the inside test of link targets
    bool internal;
    ResourceFolderStamp* stamp;
    QSet<QString> visited;
    int entries = 0;

    // knownCanonical: the folder's real path when the caller knows it (a plain folder inside a
    // folder whose real path is known), sparing a resolution of every component of the path.
    // Each entry is looked at once (a stat, following links); what it found goes with the file to
    // add, so placing a file costs no further look at the disk.
    void folder(const QString& path, const QString& knownCanonical, const QString& category, int depth,
                const std::function<void(const QString&, const QString&, const KFAlias::FileState*)>& add)
    {
        if (depth > ResourceReference::kMaxWalkDepth)
            return;
        const QString canonical = knownCanonical.isEmpty() ? QFileInfo(path).canonicalFilePath() : knownCanonical;
        if (canonical.isEmpty() || visited.contains(canonical))
            return;
        visited.insert(canonical);
        if (stamp)
            stamp->noteFolder(canonical);
        for (const Entry& child : sortedEntries(path)) {
            if (++entries > ResourceReference::kMaxWalkEntries)
                return;
            if (child.name.startsWith(QLatin1Char('.')))
                continue;
            const QString childPath = joinedPath(path, child.name);
            const bool wanted = extensions.contains(suffixOf(child.name).toString().toLower());
            // A plain file or folder is known from the listing: a file is looked at only when it
            // is placed (a file already in the list needs no look), a folder not at all. Links
            // and entries of unknown type are looked at here.
            bool isDirectory = child.type == DT_DIR;
            std::optional<KFAlias::FileState> state;
            if (child.type != DT_REG && child.type != DT_DIR) {
                const QByteArray encoded = QFile::encodeName(childPath);
                bool isLink = child.type == DT_LNK;
                if (child.type == DT_UNKNOWN) {
                    struct stat own {};
                    isLink = ::lstat(encoded.constData(), &own) == 0 && S_ISLNK(own.st_mode);
                }
                if (isLink && !isInside(QFileInfo(childPath).canonicalFilePath(), canonicalRoot))
                    continue;
                struct stat st {};
                if (::stat(encoded.constData(), &st) != 0)
                    continue; // gone since the listing, or a link to nothing
                state = KFAlias::fileStateFromStat(st);
                isDirectory = S_ISDIR(st.st_mode);
                if (isDirectory && !wanted) {
                    folder(childPath, isLink ? QString() : joinedPath(canonical, child.name),
                           category.isEmpty() ? child.name : category + QLatin1Char('/') + child.name, depth + 1, add);
                    continue;
                }
            }
            if (wanted) {
                add(childPath, category, state ? &*state : nullptr); // a package document is not descended into
                continue;
            }
            if (isDirectory)
                folder(childPath, joinedPath(canonical, child.name),
                       category.isEmpty() ? child.name : category + QLatin1Char('/') + child.name, depth + 1, add);
        }
    }

private:
    struct Entry {
        QString name;
        unsigned char type;
    };

    // The folder's entries but "." and "..", by name (a plain comparison of the names, so the
    // order is the same on every machine); none when the folder cannot be read.
    static std::vector<Entry> sortedEntries(const QString& path)
    {
        std::vector<Entry> entries;
        DIR* dir = ::opendir(QFile::encodeName(path).constData());
        if (!dir)
            return entries;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            entries.push_back({QFile::decodeName(entry->d_name), entry->d_type});
        }
        ::closedir(dir);
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return entries;
    }

    // What follows the name's last dot, as a file name's suffix is read everywhere else.
    static QStringView suffixOf(const QString& name)
    {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QStringView() : QStringView(name).mid(dot + 1);
    }
};

} // namespace

namespace ResourceReferenceDetail {

// A kind's references by file path and by category and title, so that each file a walk finds is
// placed in constant time however long the list is.
class ListIndex {
public:
    explicit ListIndex(const QList<Ref<ResourceReference>>& list)
    {
        m_byPath.reserve(list.size());
        m_byCategoryAndTitle.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            note(*list.at(i), i);
    }
    bool containsPath(const QString& path) const { return m_byPath.contains(path); }
    // The first reference whose category and title equal the reference's; -1 when none.
    qsizetype indexOfCategoryAndTitle(const ResourceReference& reference) const
    {
        return m_byCategoryAndTitle.value(categoryAndTitle(reference), -1);
    }
    void note(const ResourceReference& reference, qsizetype index)
    {
        if (const QString path = pathOf(reference); !path.isEmpty())
            m_byPath.insert(path, index);
        const QString key = categoryAndTitle(reference);
        if (!m_byCategoryAndTitle.contains(key))
            m_byCategoryAndTitle.insert(key, index);
    }
    void forgetPath(const ResourceReference& reference) { m_byPath.remove(pathOf(reference)); }

private:
    static QString pathOf(const ResourceReference& reference)
    {
        return reference.location().isLocalFile() ? reference.location().toLocalFile() : QString();
    }
    // Equal exactly when compareCategoryAndTitle answers 0.
    static QString categoryAndTitle(const ResourceReference& reference)
    {
        const QString title = reference.title();
        return (reference.category().isEmpty() ? title : reference.category()) + QChar(0) + title;
    }

    QHash<QString, qsizetype> m_byPath;
    QHash<QString, qsizetype> m_byCategoryAndTitle;
};

} // namespace ResourceReferenceDetail

ResourceReference::ResourceReference(const QString& path, const QString& category, bool internal)
    : m_internal(internal)
{
    QString standardized = QDir::cleanPath(stringByExpandingTildeInPath(path));
    if (standardized.startsWith(QLatin1String("/automount/")))
        standardized = standardized.mid(int(qstrlen("/automount")));
    m_location = QUrl::fromLocalFile(standardized);
    m_title = completeBaseNameOf(standardized);
    if (!category.isEmpty()) {
        m_category = category;
        m_rawCategory = category;
    }
    if (const KFAlias::FileState state = fileStateOf(standardized); state.regular)
        m_alias = KFAlias::aliasWithFileState(standardized, state);
}

ResourceReference::~ResourceReference() = default;

void ResourceReference::setApplicationResources(const QString& resourcePath, const QString& bundleIdentifier)
{
    registry().applicationResources = resourcePath;
    registry().applicationBundle = bundleIdentifier;
}

QString ResourceReference::applicationResourcePath()
{
    return registry().applicationResources;
}

QString ResourceReference::localizedApplicationString(const QString& key, const QString& table)
{
    const Bundle* bundle = Bundle::bundleWithIdentifier(registry().applicationBundle);
    return bundle ? bundle->localizedStringForKey(key, key, table) : key;
}

QList<Ref<ResourceReference>> ResourceReference::allReferences(const ResourceReferenceKind& kind, bool refresh)
{
    Registry& reg = registry();
    if (!reg.lists.contains(kind.name)) {
        reg.lists.insert(kind.name, {});
        buildList(kind);
        sortByTitle(listOf(kind));
    } else if (refresh) {
        buildList(kind);
        sortByTitle(listOf(kind));
    }
    QList<Ref<ResourceReference>>& list = listOf(kind);
    list.removeIf([](const Ref<ResourceReference>& r) { return !r->location().isValid() || r->location().isEmpty(); });
    return list;
}

QList<ResourceCategory> ResourceReference::referencesAndCategories(const ResourceReferenceKind& kind)
{
    const QString miscellaneous = MorvaneLocalizedString(QStringLiteral("Miscellaneous"));
    QList<ResourceCategory> groups;
    QHash<QString, qsizetype> indexOfGroup;
    for (const Ref<ResourceReference>& reference : allReferences(kind)) {
        const QString name = reference->category().isEmpty() ? miscellaneous : reference->category();
        auto found = indexOfGroup.constFind(name);
        if (found == indexOfGroup.constEnd()) {
            found = indexOfGroup.insert(name, groups.size());
            groups.append({name, {}});
        }
        groups[*found].children << reference;
    }
    const auto misc = indexOfGroup.constFind(miscellaneous);
    if (misc != indexOfGroup.constEnd())
        groups.move(*misc, groups.size() - 1);
    return groups;
}

Ref<ResourceReference> ResourceReference::referenceWithTitle(const ResourceReferenceKind& kind, const QString& title)
{
    for (const Ref<ResourceReference>& reference : allReferences(kind))
        if (reference->title() == title)
            return reference;
    return {};
}

Ref<ResourceReference> ResourceReference::referenceWithPath(const ResourceReferenceKind& kind, const QString& path)
{
    for (const Ref<ResourceReference>& reference : allReferences(kind))
        if (reference->location().isLocalFile() && reference->location().toLocalFile() == path)
            return reference;
    return {};
}

bool ResourceReference::isFileMissing(const ResourceReference* reference)
{
    const QUrl location = reference->localLocation();
    if (!location.isLocalFile() || fileStateOf(location.toLocalFile()).exists)
        return false;
    return const_cast<ResourceReference*>(reference)->resolveAlias() ? false : true;
}

void ResourceReference::buildList(const ResourceReferenceKind& kind)
{
    const QStringList paths = kind.searchPaths ? kind.searchPaths() : QStringList();
    Registry& shared = registry();
    // Activation and the pickers ask often; the folders rarely change in between.
    if (const auto stamp = shared.stamps.constFind(kind.name); stamp != shared.stamps.cend() && stamp->holdsFor(paths))
        return;
    ResourceFolderStamp stamp(paths);
    addReferencesFromPaths(kind, paths, kind.extensions, &stamp);
    shared.stamps.insert(kind.name, stamp);
    if (kind.didBuildList)
        kind.didBuildList();
}

void ResourceReference::resetRegistry()
{
    registry().lists.clear();
    registry().stamps.clear();
}

void ResourceReference::addReferencesFromPaths(const ResourceReferenceKind& kind, const QStringList& paths,
                                               const QSet<QString>& extensions)
{
    addReferencesFromPaths(kind, paths, extensions, nullptr);
}

void ResourceReference::addReferencesFromPaths(const ResourceReferenceKind& kind, const QStringList& paths,
                                               const QSet<QString>& extensions, ResourceFolderStamp* stamp)
{
    QList<Ref<ResourceReference>>& list = listOf(kind);
    list.removeIf([](const Ref<ResourceReference>& reference) { return reference->isFileMissing(); });
    ResourceReferenceDetail::ListIndex index(list);

    const QString appResources = applicationResourcePath();
    for (const QString& entry : paths) {
        QString path;
        bool internal = false;
        if (entry == DefaultInternalStencilKey) {
            if (appResources.isEmpty())
                continue;
            path = QDir(appResources).filePath(kind.internalResourceName);
            internal = true;
        } else {
            path = QDir::cleanPath(stringByExpandingTildeInPath(entry));
            internal = isInside(path, appResources);
        }
        if (stamp)
            stamp->noteFolder(path); // also when missing: its making is a change
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        if (extensions.contains(info.suffix().toLower())) {
            addWithPath(kind, index, info.absoluteFilePath(), {}, internal);
            continue;
        }
        if (!info.isDir())
            continue;
        Walk walk{kind, extensions, info.absoluteFilePath(), info.canonicalFilePath(), internal, stamp, {}};
        walk.folder(info.absoluteFilePath(), {}, {}, 0,
                    [&](const QString& file, const QString& category, const KFAlias::FileState* state) {
                        addWithPath(kind, index, file, category, internal, state);
                    });
    }
}

void ResourceReference::addWithPath(const ResourceReferenceKind& kind, ResourceReferenceDetail::ListIndex& index,
                                    const QString& path, const QString& category, bool internal,
                                    const KFAlias::FileState* state)
{
    QList<Ref<ResourceReference>>& list = listOf(kind);
    const QString cleaned = QDir::cleanPath(path);
    if (index.containsPath(cleaned))
        return;
    const PlacedFile found{cleaned, state ? *state : KFAlias::fileStateAtPath(cleaned)};
    if (!found.state.exists)
        return;
    const PlacingScope scope(found);
    Ref<ResourceReference> reference = kind.make(cleaned, category, internal);
    if (!reference)
        return;
    if (const qsizetype existing = index.indexOfCategoryAndTitle(*reference); existing >= 0) {
        index.forgetPath(*list.at(existing));
        list[existing] = reference; // the later search folder wins
        index.note(*reference, existing);
        return;
    }
    index.note(*reference, list.size());
    list << reference;
}

QString ResourceReference::title() const
{
    if (!m_title.isEmpty())
        return m_title;
    // The file's display name: its name without the extension.
    return m_location.isLocalFile() ? QFileInfo(m_location.toLocalFile()).completeBaseName() : QString();
}

QString ResourceReference::category() const
{
    return m_category;
}

void ResourceReference::setCategory(const QString& category)
{
    m_category = category;
}

QString ResourceReference::locationAsString() const
{
    return m_location.isLocalFile() ? m_location.toLocalFile() : m_location.toString();
}

int ResourceReference::compareTitle(const ResourceReference& other) const
{
    return title().compare(other.title());
}

int ResourceReference::compareCategoryAndTitle(const ResourceReference& other) const
{
    const QString mine = m_category.isEmpty() ? title() : m_category;
    const QString theirs = other.m_category.isEmpty() ? other.title() : other.m_category;
    if (const int byCategory = mine.compare(theirs))
        return byCategory;
    return compareTitle(other);
}

bool ResourceReference::resolveAlias()
{
    if (!m_alias)
        return false;
    const QString searchRoot = QFileInfo(m_alias->storedPath()).absolutePath();
    const QString found = m_alias->path(searchRoot);
    if (found.isEmpty())
        return false;
    m_location = QUrl::fromLocalFile(found);
    m_title.clear();
    return true;
}

void ResourceReference::localizeFromTable(const QString& table)
{
    if (!m_internal)
        return;
    m_title = localizedApplicationString(m_title, table);
    if (!m_category.isEmpty())
        m_category = localizedApplicationString(m_category, table);
}
