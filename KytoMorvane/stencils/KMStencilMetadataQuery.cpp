#include "stencils/KMStencilMetadataQuery.h"

#include "stencils/KMStencilSearchText.h"

#include "document/KMStencilReference.h"

#include "Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThreadPool>

#include <atomic>

#include <sys/stat.h>

const QString KMStencilMetadataQuery::DidStartGatheringNotification = QStringLiteral("KMStencilMetadataQueryDidStartGathering");
const QString KMStencilMetadataQuery::GatheringProgressNotification = QStringLiteral("KMStencilMetadataQueryGatheringProgress");
const QString KMStencilMetadataQuery::DidFinishGatheringNotification = QStringLiteral("KMStencilMetadataQueryDidFinishGathering");

namespace {

// Walked entries between two looks at whether the walk was stopped.
constexpr int kCancelCheckInterval = 256;

bool isNativeStencilSuffix(const QString& suffix)
{
    return suffix == QLatin1String("mvstencil") || suffix == QLatin1String("morvane");
}

} // namespace

// What each native stencil file was found to hold, by path; an entry stands while the file's
// modification time and size are those noted.
struct KMStencilMetadataQuery::Cache {
    struct Entry {
        qint64 modified = 0; // nanoseconds since the epoch
        qint64 size = -1;
        QString foldedContents;
    };
    QMutex mutex;
    QHash<QString, Entry> entries;
};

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
    QStringList batch;
    int walked = 0;
    const auto note = [&](const QString& path) {
        batch.append(path);
        if (batch.size() >= kProgressBatch) {
            found(batch);
            batch.clear();
        }
    };
    for (const QString& scope : scopes) {
        if (scope.isEmpty())
            continue;
        // Links are not followed: a link to a parent folder would walk for ever.
        QDirIterator it(QFileInfo(scope).absoluteFilePath(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (++walked > kMaxWalkEntries)
                break;
            if (walked % kCancelCheckInterval == 0 && cancelled())
                return;
            // Only the name until it is a stencil's: most entries of a folder tree are not.
            const QString name = it.fileName();
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot <= 0)
                continue;
            const QString suffix = name.mid(dot + 1).toLower();
            if (!KMStencilReference::stencilPathExtensions().contains(suffix))
                continue;
            // A file under two overlapping folders is found twice; the results keep it once.
            const QString path = it.filePath();
            if (KMStencilSearchText::fold(name.left(dot)).contains(foldedText)) {
                note(path);
                continue;
            }
            if (!isNativeStencilSuffix(suffix))
                continue;
            struct stat status;
            const QByteArray encoded = QFile::encodeName(path);
            if (::lstat(encoded.constData(), &status) != 0 || S_ISLNK(status.st_mode))
                continue;
            const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
            const qint64 size = S_ISDIR(status.st_mode) ? -2 : qint64(status.st_size);
            QString contents;
            bool known = false;
            {
                QMutexLocker lock(&cache.mutex);
                const auto entry = cache.entries.constFind(path);
                if (entry != cache.entries.cend() && entry->modified == modified && entry->size == size) {
                    contents = entry->foldedContents;
                    known = true;
                }
            }
            if (!known) {
                contents = KMStencilSearchText::foldedContentsOfStencil(path);
                QMutexLocker lock(&cache.mutex);
                cache.entries.insert(path, Cache::Entry{modified, size, contents});
            }
            if (contents.contains(foldedText))
                note(path);
        }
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
