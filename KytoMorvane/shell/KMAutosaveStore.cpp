/*
 * Keeps autosaved copies of open documents in a folder that belongs to this run and finds the
 * copies that ended runs left behind. The run's folder and its lock file are made on the first
 * autosave or adoption, and the held lock tells other runs to leave the folder alone. Snapshots
 * are taken on the calling thread, then written by a single worker thread that also does the
 * removals, so both happen in the order requested. A left copy is either adopted, which moves it
 * into this run's folder, or discarded; a run folder goes once it holds no copies.
 */
#include "shell/KMAutosaveStore.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/GraphDocumentKeys.h"
#include "document/NativeFileData.h"
#include "document/NativeFileSnapshot.h"
#include "document/NativePackage.h"

#include "Foundation/FileWrapper.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>

namespace KMAutosaveStoreDetail {

const QString kLockSuffix = QStringLiteral(".lock");

QString lockPathOf(const QString& runFolder)
{
    // The lock file lies beside the run folder, not in it: for a folder "runs/a" it is
    // "runs/a.lock". It therefore never counts as a copy when the folder's content is listed.
    return runFolder + kLockSuffix;
}

// The copies of a document in a run's folder, whatever the type they were written as.
QStringList copiesOf(const QString& runFolder, const QString& identifier)
{
    QStringList paths;
    const QDir folder(runFolder);
    for (const QString& name : folder.entryList({identifier + QStringLiteral(".*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        paths << folder.filePath(name);
    return paths;
}

void removePath(const QString& path)
{
    const QFileInfo info(path);
    // A copy may be a plain file or a package folder. A symbolic link to a folder is removed as a
    // link, leaving its target alone.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    // A path that is already gone is no failure.
    if (!removed && QFileInfo::exists(path))
        qWarning().noquote() << QStringLiteral("The autosaved copy %1 could not be removed.").arg(path);
}

// The location of the document a copy stands for: "AutosavedUrl" of its dictionary (empty for
// an untitled document); nothing when the file is no readable autosaved copy.
std::optional<QUrl> originalOfCopy(const QString& path)
{
    KMError error;
    const std::shared_ptr<FileWrapper> wrapper = FileWrapper::fileWrapperWithPath(path, &error);
    // In a package the document data is one member; a flat file is the data itself.
    const std::shared_ptr<FileWrapper> data = !wrapper ? nullptr : wrapper->isDirectory() ? NativePackage::dataMember(*wrapper) : wrapper;
    if (!data)
        return std::nullopt;
    const std::optional<QVariantMap> dictionary = NativeFileData::dictionaryFromData(data->regularFileContents(), &error);
    // The key is what marks a file as an autosaved copy, even when its value is empty.
    if (!dictionary || !dictionary->contains(GraphDocumentKeys::AutosavedUrl))
        return std::nullopt;
    const QString original = dictionary->value(GraphDocumentKeys::AutosavedUrl).toString();
    // An empty URL means an untitled document, which callers must keep apart from the nullopt of
    // an unusable file.
    return original.isEmpty() ? QUrl() : QUrl(original);
}

} // namespace KMAutosaveStoreDetail

KMAutosaveStore::KMAutosaveStore(const QString& folder)
    : m_folder(folder), m_runName(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_writer(std::make_unique<QThreadPool>())
{
    // One thread makes the pool a queue: a removal requested after a write cannot overtake it and
    // leave the copy behind.
    m_writer->setMaxThreadCount(1);
}

KMAutosaveStore::~KMAutosaveStore()
{
    // Queued tasks still work in the run folder, so they must finish before the lock is released
    // and the folder is checked.
    waitForWrites();
    if (m_lock) {
        // Let go of the lock before its file goes with an empty run folder.
        m_lock->unlock();
        removeFolderWhenEmpty(QDir(m_folder).filePath(m_runName));
    }
}

QString KMAutosaveStore::runFolder(KMError* error)
{
    const QString folder = QDir(m_folder).filePath(m_runName);
    // Holding the lock means that the folder was already set up.
    if (m_lock)
        return folder;
    auto lock = std::make_unique<QLockFile>(KMAutosaveStoreDetail::lockPathOf(folder));
    // The folder is made first because the lock file needs its parent folder to exist. The lock is
    // tried without waiting, and on failure m_lock stays null, so the next call tries again.
    if (!QDir().mkpath(folder) || !lock->tryLock(0)) {
        setError(error, KMError(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                KMLocalizedString(QStringLiteral("The folder \u201c%1\u201d could not be made.")).arg(folder),
                                QString(), {{NSFilePathErrorKey, folder}}));
        return {};
    }
    m_lock = std::move(lock);
    return folder;
}

QString KMAutosaveStore::copyPath(const KMAbstractDocument& document) const
{
    // The name is the document's identifier plus the extension of its current type, so a change of
    // type gives a new path while the identifier still finds the older copy.
    return QDir(QDir(m_folder).filePath(m_runName))
        .filePath(document.autosaveIdentifier() + QLatin1Char('.') + KMAbstractDocument::extensionForType(document.fileType()));
}

bool KMAutosaveStore::autosave(KMAbstractDocument& document, KMError* error)
{
    const QString identifier = document.autosaveIdentifier();
    std::shared_ptr<std::atomic<int>>& pending = m_pending[identifier];
    if (!pending)
        pending = std::make_shared<std::atomic<int>>(0);
    // At most one counted write per document is queued, so a slow disk does not pile up snapshots.
    if (pending->load() > 0)
        return true; // the copy being written is recent enough; the next round catches up
    const QString folder = runFolder(error);
    if (folder.isEmpty())
        return false;
    // The worker gets this snapshot and never touches the document, which can go on changing or be
    // closed meanwhile.
    std::optional<NativeFileSnapshot> snapshot = document.takeAutosaveSnapshot(error);
    if (!snapshot)
        return false;
    const QString path = copyPath(document);
    // Raised before the task is queued, so that the worker cannot lower the count first.
    ++*pending;
    // The task owns everything it needs, including a share in the counter, and so outlives the map
    // entry. The shared pointer lets the task be copied without copying the snapshot.
    m_writer->start([snapshot = std::make_shared<NativeFileSnapshot>(std::move(*snapshot)), path, folder, identifier, pending] {
        KMError failure;
        // Older copies go only after the new one is written; a failed write leaves them in place.
        if (snapshot->writeToPath(path, &failure)) {
            // A copy of the type the document had before (Save As a template) is out of date.
            for (const QString& older : KMAutosaveStoreDetail::copiesOf(folder, identifier))
                if (older != path)
                    KMAutosaveStoreDetail::removePath(older);
        } else {
            qWarning().noquote() << failure.displayString();
        }
        // Lowered after a failure too, or the document would not be autosaved again.
        --*pending;
    });
    // True means that the write was queued, not that it succeeded: a failure on the worker is only
    // logged.
    return true;
}

void KMAutosaveStore::removeCopy(const KMAbstractDocument& document)
{
    if (!m_lock)
        return; // this run wrote no copy at all
    const QString folder = QDir(m_folder).filePath(m_runName);
    const QString identifier = document.autosaveIdentifier();
    m_pending.remove(identifier); // a queued write still holds its own count
    // Going through the writer's queue puts the removal behind any write of this document still
    // waiting, which would otherwise bring the copy back.
    m_writer->start([folder, identifier] {
        for (const QString& copy : KMAutosaveStoreDetail::copiesOf(folder, identifier))
            KMAutosaveStoreDetail::removePath(copy);
    });
}

void KMAutosaveStore::waitForWrites()
{
    m_writer->waitForDone();
}

QList<KMAutosaveStore::LeftCopy> KMAutosaveStore::leftCopies() const
{
    using namespace KMAutosaveStoreDetail;
    QList<LeftCopy> copies;
    const QDir folder(m_folder);
    for (const QString& run : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (run == m_runName)
            continue;
        // A run still going holds its lock; one that ended, however, left it free (or stale).
        QLockFile lock(lockPathOf(folder.filePath(run)));
        lock.setStaleLockTime(0); // a long run's lock is not stale for its age alone
        // Once taken, the lock is held until the end of this iteration, so the run's folder is
        // read under it.
        if (!lock.tryLock(0))
            continue;
        const QDir runFolder(folder.filePath(run));
        for (const QFileInfo& entry : runFolder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            // The extension is checked first, which spares opening files that cannot be copies.
            const QString type = KMDocumentController::typeFromFileExtension(entry.suffix());
            if (!GraphDocument::isNativeType(type))
                continue;
            const std::optional<QUrl> original = originalOfCopy(entry.absoluteFilePath());
            if (!original)
                continue;
            // A local original "/a/b.x" is listed as "b.x"; an empty one gets the untitled name.
            const QString displayName = original->isLocalFile() ? QFileInfo(original->toLocalFile()).fileName()
                                        : original->isEmpty()   ? KMLocalizedString(QStringLiteral("Untitled"))
                                                                : original->fileName();
            copies.append({entry.absoluteFilePath(), *original, type, entry.lastModified(), displayName});
        }
    }
    // Newest first; copies with equal times keep the order in which they were found.
    std::stable_sort(copies.begin(), copies.end(), [](const LeftCopy& a, const LeftCopy& b) { return a.saved > b.saved; });
    return copies;
}

bool KMAutosaveStore::adopt(const LeftCopy& copy, const KMAbstractDocument& document)
{
    KMError error;
    // The rename needs the destination folder to exist, and this run must hold its lock before it
    // takes over a copy.
    if (runFolder(&error).isEmpty())
        return false;
    const QString path = copyPath(document);
    // The move gives the copy the document's own identifier, so later autosaves replace it and
    // removeCopy finds it. QFile::rename does not overwrite, so an existing copy at that path
    // makes this return false.
    if (!QFile::rename(copy.path, path))
        return false;
    // The old run's folder goes with its last copy; until then it keeps the others for the next
    // launch.
    removeFolderWhenEmpty(QFileInfo(copy.path).absolutePath());
    return true;
}

void KMAutosaveStore::discard(const LeftCopy& copy)
{
    KMAutosaveStoreDetail::removePath(copy.path);
    removeFolderWhenEmpty(QFileInfo(copy.path).absolutePath());
}

void KMAutosaveStore::removeFolderWhenEmpty(const QString& folder)
{
    // What a write cut short leaves is hidden; only a copy keeps the folder.
    if (!QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        return;
    // Removing recursively takes the hidden leftovers along, and the lock file beside the folder
    // needs its own removal.
    QDir(folder).removeRecursively();
    QFile::remove(KMAutosaveStoreDetail::lockPathOf(folder));
}
