#pragma once
// The autosaved copies of the open documents: one file a document, named by an identifier the
// document keeps for its life (never by its display name, which two documents may share), in a
// folder of this run of the program that a lock marks as in use. A copy is written on a worker
// thread from a snapshot the main thread takes, so the window never waits for the disk; removing
// a copy queues behind the writes of it. Copies left by a run that ended without closing its
// documents (a crash, a kill) are found at the next start, to be offered back.
#include "Foundation/KMError.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class KMAbstractDocument;
class QLockFile;
class QThreadPool;

class KMAutosaveStore {
public:
    // A copy an earlier run left.
    struct LeftCopy {
        QString path;
        QUrl originalURL;    // the document's own file; empty for an untitled document
        QString type;        // the document type its extension names
        QDateTime saved;     // when it was written
        QString displayName; // the original's file name, else "Untitled"
    };

    // folder holds one folder per run (and the run's lock beside it).
    explicit KMAutosaveStore(const QString& folder);
    // Waits for the queued writes; this run's folder goes when no copy is left in it.
    ~KMAutosaveStore();
    KMAutosaveStore(const KMAutosaveStore&) = delete;
    KMAutosaveStore& operator=(const KMAutosaveStore&) = delete;

    // Takes the document's snapshot now and queues the write of its copy. False with *error
    // when nothing could be queued (the document's file vanished, the folder cannot be made). A
    // document whose last copy is still being written is passed over until the next time.
    bool autosave(KMAbstractDocument& document, KMError* error);
    // Queues the removal of the document's copy, after any write of it already queued.
    void removeCopy(const KMAbstractDocument& document);
    // Where this run keeps the document's copy (whether or not one was written).
    QString copyPath(const KMAbstractDocument& document) const;
    // Returns once every queued write and removal is done.
    void waitForWrites();

    // The copies of runs that are over (their lock is free), newest first. Files that are no
    // readable native document are left out (and left alone).
    QList<LeftCopy> leftCopies() const;
    // The copy becomes this run's copy of document, restored from it; false when it cannot be
    // moved (it is then left where it was).
    bool adopt(const LeftCopy& copy, const KMAbstractDocument& document);
    // Deletes the copy; the folder of its run goes with its last copy.
    void discard(const LeftCopy& copy);

private:
    QString runFolder(KMError* error);
    static void removeFolderWhenEmpty(const QString& folder);

    QString m_folder;
    QString m_runName;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QThreadPool> m_writer; // one thread: writes and removals keep their order
    // Writes queued and not yet done, by document identifier (shared with the worker).
    QHash<QString, std::shared_ptr<std::atomic<int>>> m_pending;
};
