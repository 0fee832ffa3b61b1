#include "stencils/KMStencilMetadataQuery.h"

#include "stencils/KMStencilSearchText.h"

#include "document/KMStencilReference.h"
#include "document/NativePackage.h"

#include "Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <optional>
#include <unordered_map>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

const QString KMStencilMetadataQuery::DidStartGatheringNotification = QStringLiteral("KMStencilMetadataQueryDidStartGathering");
const QString KMStencilMetadataQuery::GatheringProgressNotification = QStringLiteral("KMStencilMetadataQueryGatheringProgress");
const QString KMStencilMetadataQuery::DidFinishGatheringNotification = QStringLiteral("KMStencilMetadataQueryDidFinishGathering");

namespace {

// Walked entries between two looks at whether the walk was stopped.
constexpr int kCancelCheckInterval = 256;
// Folders one search watches at most; a stencil library has far fewer. Beyond, each file's status
// is checked.
constexpr qsizetype kMaxWatches = 2048;

bool isNativeStencilSuffix(const QString& suffix)
{
    return suffix == QLatin1String("mvstencil") || suffix == QLatin1String("morvane");
}

// What a folder's watch reports. IN_MODIFY and IN_CLOSE_WRITE: a file rewritten in place keeps the
// folder's own time and may keep its size and even its time; IN_ATTRIB: a file made readable or
// unreadable reads differently.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose files other machines (or a user-space server) change without this kernel
// seeing it: their watches would stay silent.
bool changesReachTheKernel(const QByteArray& path)
{
    struct statfs system;
    if (::statfs(path.constData(), &system) != 0)
        return false;
    static constexpr unsigned long remote[] = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x65735546, // FUSE
        0x73757245, // Coda
        0x5346414F, // AFS
        0x6B414653, // kAFS
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x564C,     // NCP
        0x01161970, // GFS2
        0x7461636F, // OCFS2
    };
    const auto type = static_cast<unsigned long>(system.f_type) & 0xFFFFFFFFUL;
    for (unsigned long each : remote)
        if (type == each)
            return false;
    return true;
}

} // namespace

// What the walks found, kept between them: each folder's entries as last listed, and what each
// native stencil was found to hold. A watched folder stands as listed, and its stencils as read,
// until its watch reports a change naming them, so that no file is asked about on the way; a
// folder without a watch is listed anew on every walk and each of its native stencils' status is
// compared with the one it was read at. A walk holds the mutex from start to end: a stopped walk
// still running ends at its next look at whether it was stopped.
struct KMStencilMetadataQuery::Cache {
    // Which stencil folders changed since the search last listed them, without asking each file: one
    // inotify watch per folder reports every entry added, removed, renamed, written or re-permitted
    // in it, and the folder itself going. A folder gets no watch where none can report soundly (no
    // inotify, the watch limit reached, a network or user-space file system whose changes made
    // elsewhere never reach this machine's kernel): the search then checks that folder's files one by
    // one. Not thread-safe: one walk at a time uses it.
    class FolderWatch {
    public:
        FolderWatch() = default;
        ~FolderWatch();
        FolderWatch(const FolderWatch&) = delete;
        FolderWatch& operator=(const FolderWatch&) = delete;

        // The watch on the folder now at path (the same number for as long as the same folder stays
        // there and the watch lives), or -1 where changes cannot be reported.
        int watch(const QString& path);
        // Stops reporting through a watch whose folder went or moved.
        void forget(int watch);

        struct Change {
            int watch = -1;
            QString name;          // the entry changed; empty for the folder itself
            bool entries = false;  // an entry came, went or was renamed: the folder must be listed anew
            bool gone = false;     // the folder was removed or moved: the watch no longer reports for it
        };
        // Hands each change reported since the last call to each, in order; false when the kernel
        // dropped some (its queue overflowed), so that nothing listed before can be trusted.
        bool readChanges(const std::function<void(const Change&)>& each);

    private:
        int m_fd = -2; // -2: not opened yet; -1: inotify unavailable
        QSet<int> m_live;
    };

    // A stencil file's (or package's and its data file's) times and size.
    struct Status {
        qint64 modified = 0; // nanoseconds since the epoch
        qint64 size = -1;
        qint64 dataModified = 0;
        bool operator==(const Status&) const = default;
    };
    struct Entry {
        QString name;
        QString path;
        QString foldedTitle; // the folded name before its extension; empty for anything but a stencil
        bool stencil = false;
        bool native = false; // its contents are searched
        bool link = false;
        bool folder = false; // a folder the walk goes into (a package stencil is one)
        bool contentsKnown = false;
        QString foldedContents;
        // The status the contents were read at, compared where no watch vouches for them.
        Status status;
        // Another name of the same file elsewhere: a write through it reaches no watch here.
        bool hardLinked = false;
    };
    struct Folder {
        QList<Entry> entries; // in the order listed
        QHash<QString, qsizetype> byName;
        int watch = -1;
        bool listed = false;
    };

    QMutex mutex;
    FolderWatch watches;
    // Nodes stay where they are while others are added: a walk keeps references into its folders.
    std::unordered_map<QString, Folder> folders;
    // The folders each watch reports for: one folder may show at several paths (a bind mount).
    QHash<int, QStringList> watched;

    void applyChanges();
    void forgetContentsAbove(const QString& folder);
    void unwatch(Folder& folder, const QString& path);
    Folder& listed(const QString& path);
    bool vouchesFor(const Folder& folder, const Entry& entry) const;
    std::optional<QString> contents(Entry& entry, bool vouched);
};

KMStencilMetadataQuery::Cache::FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int KMStencilMetadataQuery::Cache::FolderWatch::watch(const QString& path)
{
    if (m_fd == -2)
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return -1;
    const QByteArray encoded = QFile::encodeName(path);
    const int watch = ::inotify_add_watch(m_fd, encoded.constData(), kWatchMask);
    if (watch < 0 || m_live.contains(watch))
        return watch;
    // Watches are counted per user: a search of a huge documents folder must not take them all
    // from the desktop's other programs.
    if (m_live.size() >= kMaxWatches || !changesReachTheKernel(encoded)) {
        ::inotify_rm_watch(m_fd, watch);
        return -1;
    }
    m_live.insert(watch);
    return watch;
}

void KMStencilMetadataQuery::Cache::FolderWatch::forget(int watch)
{
    if (m_fd >= 0 && m_live.remove(watch))
        ::inotify_rm_watch(m_fd, watch);
}

bool KMStencilMetadataQuery::Cache::FolderWatch::readChanges(const std::function<void(const Change&)>& each)
{
    if (m_fd < 0)
        return true;
    bool complete = true;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // EAGAIN: nothing more queued
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                complete = false;
                continue;
            }
            if (event->mask & IN_IGNORED)
                m_live.remove(event->wd); // the kernel ended it
            Change change;
            change.watch = event->wd;
            if (event->len > 0)
                change.name = QFile::decodeName(event->name);
            change.gone = event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED);
            // A change to the folder itself (its permissions, its going) may change what it lists.
            change.entries = change.name.isEmpty() || (event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO));
            each(change);
        }
    }
    return complete;
}

void KMStencilMetadataQuery::Cache::unwatch(Folder& folder, const QString& path)
{
    if (folder.watch < 0)
        return;
    const auto at = watched.find(folder.watch);
    if (at != watched.end()) {
        at->removeAll(path);
        if (at->isEmpty()) {
            watched.erase(at);
            watches.forget(folder.watch);
        }
    }
    folder.watch = -1;
    folder.listed = false;
}

void KMStencilMetadataQuery::Cache::forgetContentsAbove(const QString& folder)
{
    // A stencil package is a folder: a change anywhere inside it changes what it holds.
    QString inner = folder;
    for (;;) {
        const qsizetype slash = inner.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return;
        const auto parent = folders.find(inner.left(slash));
        if (parent == folders.end())
            return;
        const auto entry = parent->second.byName.constFind(inner.mid(slash + 1));
        if (entry != parent->second.byName.cend())
            parent->second.entries[*entry].contentsKnown = false;
        inner.truncate(slash);
    }
}

void KMStencilMetadataQuery::Cache::applyChanges()
{
    const bool complete = watches.readChanges([this](const FolderWatch::Change& change) {
        const auto paths = watched.constFind(change.watch);
        if (paths == watched.cend())
            return; // a watch given up, reporting its end
        const QStringList affected = *paths;
        for (const QString& path : affected) {
            const auto found = folders.find(path);
            if (found == folders.end())
                continue;
            Folder& folder = found->second;
            if (change.entries)
                folder.listed = false;
            if (!change.name.isEmpty()) {
                const auto entry = folder.byName.constFind(change.name);
                if (entry != folder.byName.cend())
                    folder.entries[*entry].contentsKnown = false;
            }
            if (change.gone)
                unwatch(folder, path);
            forgetContentsAbove(path);
        }
    });
    if (complete)
        return;
    for (auto& [path, folder] : folders) {
        folder.listed = false;
        for (Entry& entry : folder.entries)
            entry.contentsKnown = false;
    }
}

KMStencilMetadataQuery::Cache::Folder& KMStencilMetadataQuery::Cache::listed(const QString& path)
{
    Folder& folder = folders[path];
    // Asked on every walk: another folder put in this one's place gets a watch of its own.
    const int watch = watches.watch(path);
    if (watch >= 0 && watch == folder.watch && folder.listed)
        return folder;
    // What was read under the same watch and not reported changed stands; without a watch what
    // the status check confirms; under a new watch nothing (it may have changed before it).
    const bool sameWatch = watch >= 0 && watch == folder.watch;
    if (!sameWatch) {
        unwatch(folder, path);
        if (watch >= 0) {
            folder.watch = watch;
            QStringList& paths = watched[watch];
            if (!paths.contains(path))
                paths.append(path);
            // What a package holds was read before anything watched inside it.
            forgetContentsAbove(path);
        }
    }
    const bool carry = sameWatch || watch < 0;
    // Listed after the watch is in place, so that what changes from here on is reported.
    QList<Entry> old = std::exchange(folder.entries, {});
    const QHash<QString, qsizetype> oldByName = std::exchange(folder.byName, {});
    QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        Entry entry;
        entry.name = it.fileName();
        entry.path = it.filePath();
        const QFileInfo info = it.fileInfo();
        entry.link = info.isSymLink();
        entry.folder = info.isDir() && !entry.link;
        // Only the name until it is a stencil's: most entries of a folder tree are not.
        const qsizetype dot = entry.name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            const QString suffix = entry.name.mid(dot + 1).toLower();
            if (KMStencilReference::stencilPathExtensions().contains(suffix)) {
                entry.stencil = true;
                entry.native = isNativeStencilSuffix(suffix);
                entry.foldedTitle = KMStencilSearchText::fold(entry.name.left(dot));
            }
        }
        if (const auto before = oldByName.constFind(entry.name); carry && before != oldByName.cend()) {
            Entry& was = old[*before];
            if (was.contentsKnown && was.native == entry.native && was.folder == entry.folder && was.link == entry.link) {
                entry.contentsKnown = true;
                entry.foldedContents = std::move(was.foldedContents);
                entry.status = was.status;
                entry.hardLinked = was.hardLinked;
            }
        }
        folder.byName.insert(entry.name, folder.entries.size());
        folder.entries.append(std::move(entry));
    }
    // Folders no longer here are forgotten with everything under them.
    for (const Entry& was : std::as_const(old)) {
        if (!was.folder || folder.byName.contains(was.name))
            continue;
        const QString inner = was.path + QLatin1Char('/');
        for (auto each = folders.begin(); each != folders.end();) {
            if (each->first == was.path || each->first.startsWith(inner)) {
                unwatch(each->second, each->first);
                each = folders.erase(each);
            } else {
                ++each;
            }
        }
    }
    folder.listed = folder.watch >= 0;
    return folder;
}

bool KMStencilMetadataQuery::Cache::vouchesFor(const Folder& folder, const Entry& entry) const
{
    if (folder.watch < 0)
        return false;
    if (!entry.folder)
        return true;
    // A package's data file is inside it: only the package's own watch reports its rewriting.
    const auto package = folders.find(entry.path);
    return package != folders.end() && package->second.watch >= 0;
}

std::optional<QString> KMStencilMetadataQuery::Cache::contents(Entry& entry, bool vouched)
{
    if (vouched && entry.contentsKnown && !entry.hardLinked)
        return entry.foldedContents;
    struct stat status;
    const QByteArray encoded = QFile::encodeName(entry.path);
    if (::lstat(encoded.constData(), &status) != 0 || S_ISLNK(status.st_mode))
        return std::nullopt;
    const auto nanoseconds = [](const struct stat& of) {
        return qint64(of.st_mtim.tv_sec) * 1000000000 + of.st_mtim.tv_nsec;
    };
    Status now{nanoseconds(status), qint64(status.st_size), 0};
    nlink_t links = status.st_nlink;
    if (S_ISDIR(status.st_mode)) {
        // A package's folder keeps its time while its data file is rewritten in place.
        const QByteArray data = QFile::encodeName(QDir(entry.path).filePath(NativePackage::kDataFilename));
        struct stat dataStatus;
        const bool hasData = ::stat(data.constData(), &dataStatus) == 0;
        now.size = hasData ? qint64(dataStatus.st_size) : -2;
        now.dataModified = hasData ? nanoseconds(dataStatus) : 0;
        links = hasData ? dataStatus.st_nlink : 1;
    }
    if (!entry.contentsKnown || entry.status != now) {
        entry.foldedContents = KMStencilSearchText::foldedContentsOfStencil(entry.path);
        entry.contentsKnown = true;
        entry.status = now;
        entry.hardLinked = links > 1;
    }
    return entry.foldedContents;
}

// Between the query (main thread) and its walks (worker threads). owner is read and cleared on the
// main thread only.
struct KMStencilMetadataQuery::Shared {
    Cache cache;
    std::atomic<quint64> generation{0};
    KMStencilMetadataQuery* owner = nullptr;
};

KMStencilMetadataQuery::KMStencilMetadataQuery() : m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

KMStencilMetadataQuery::~KMStencilMetadataQuery()
{
    // A walk still running finds the generation moved on and stops; its batches find no owner.
    m_shared->generation.fetch_add(1);
    m_shared->owner = nullptr;
}

void KMStencilMetadataQuery::walk(const QString& foldedText, const QStringList& scopes, Cache& cache,
                                  const std::function<bool()>& cancelled,
                                  const std::function<void(const QStringList&)>& found)
{
    QMutexLocker lock(&cache.mutex);
    cache.applyChanges();
    QStringList batch;
    int walked = 0;
    bool stopped = false;
    const auto note = [&](const QString& path) {
        batch.append(path);
        if (batch.size() >= kProgressBatch) {
            found(batch);
            batch.clear();
        }
    };
    // Each folder's entries, each folder entry followed by what it holds: the order of a recursive
    // directory iterator. Links are not followed: a link to a parent folder would walk for ever.
    const std::function<void(const QString&)> visit = [&](const QString& path) {
        Cache::Folder& folder = cache.listed(path);
        for (qsizetype i = 0; i < folder.entries.size(); ++i) {
            if (++walked > kMaxWalkEntries)
                return;
            if (walked % kCancelCheckInterval == 0 && cancelled()) {
                stopped = true;
                return;
            }
            Cache::Entry& entry = folder.entries[i];
            // A file under two overlapping folders is found twice; the results keep it once.
            if (entry.stencil) {
                if (entry.foldedTitle.contains(foldedText)) {
                    note(entry.path);
                } else if (entry.native && !entry.link) {
                    const std::optional<QString> contents = cache.contents(entry, cache.vouchesFor(folder, entry));
                    if (contents && contents->contains(foldedText))
                        note(entry.path);
                }
            }
            if (entry.folder) {
                visit(entry.path);
                if (stopped || walked > kMaxWalkEntries)
                    return;
            }
        }
    };
    for (const QString& scope : scopes) {
        if (scope.isEmpty())
            continue;
        visit(QFileInfo(scope).absoluteFilePath());
        if (stopped)
            return; // nothing more is wanted
        if (walked > kMaxWalkEntries)
            break;
    }
    if (!batch.isEmpty())
        found(batch);
}

bool KMStencilMetadataQuery::startQuery()
{
    stopQuery();
    m_results.clear();
    m_resultSet.clear();
    if (m_searchText.isEmpty())
        return false;
    m_started = true;
    m_gathering = true;
    m_generation = m_shared->generation.fetch_add(1) + 1;
    const quint64 generation = m_generation;
    const QString folded = KMStencilSearchText::fold(m_searchText);
    const QStringList scopes = m_scopes;
    const std::weak_ptr<Shared> weak = m_shared;
    // The batches go back to the main loop in the order found; the last one closes the gathering.
    const auto send = [weak, generation](const QStringList& paths, bool final) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, generation, paths, final] {
                const std::shared_ptr<Shared> shared = weak.lock();
                if (shared && shared->owner && shared->generation.load() == generation)
                    shared->owner->deliver(paths, final);
            },
            Qt::QueuedConnection);
    };
    std::shared_ptr<Shared> shared = m_shared;
    QThreadPool::globalInstance()->start([shared, generation, folded, scopes, send] {
        const auto cancelled = [&] { return shared->generation.load() != generation; };
        walk(folded, scopes, shared->cache, cancelled, [&](const QStringList& paths) { send(paths, false); });
        if (!cancelled())
            send({}, true);
    });
    NotificationCenter::defaultCenter().post(DidStartGatheringNotification, this);
    return true;
}

void KMStencilMetadataQuery::stopQuery()
{
    if (!m_started)
        return;
    m_shared->generation.fetch_add(1);
    m_started = false;
    m_gathering = false;
}

void KMStencilMetadataQuery::deliver(const QStringList& paths, bool final)
{
    Ref<KMStencilMetadataQuery> keep(this);
    for (const QString& path : paths)
        if (!std::exchange(m_resultSet[path], true))
            m_results.append(path);
    if (final) {
        m_gathering = false;
        NotificationCenter::defaultCenter().post(DidFinishGatheringNotification, this);
    } else {
        NotificationCenter::defaultCenter().post(GatheringProgressNotification, this);
    }
}
