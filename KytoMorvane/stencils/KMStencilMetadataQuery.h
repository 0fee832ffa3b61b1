#pragma once
// The local stencil search's file query: walks the stencil folders on a worker thread for stencil
// files whose name, or (for native stencils) whose graphics' texts, notes or user data, hold the
// search text literally, case and accents aside. Each folder's entries and what each native stencil
// holds are read once and kept until the folder's watch reports them changed (where no watch can,
// while the file's modification time and size stay the same). The start, each batch of files found
// and the end are announced on the main loop; a stopped or restarted query's late batches are
// dropped. Main thread only, apart from the walk itself.
#include "KytoFoundation/KFObject.h"

#include <QString>
#include <QStringList>

#include <QHash>

#include <functional>
#include <memory>

class KMStencilMetadataQuery : public KFObject {
public:
    static const QString DidStartGatheringNotification;  // "KMStencilMetadataQueryDidStartGathering"
    static const QString GatheringProgressNotification;  // "KMStencilMetadataQueryGatheringProgress"
    static const QString DidFinishGatheringNotification; // "KMStencilMetadataQueryDidFinishGathering"
    // Entries one search walks at most, over all its folders: a library is far smaller.
    static constexpr int kMaxWalkEntries = 200000;
    // Files found before a batch is sent to the main loop.
    static constexpr int kProgressBatch = 64;

    KMStencilMetadataQuery();
    ~KMStencilMetadataQuery() override;

    // Take effect at the next start. The text is matched as it stands ("a*b" finds "a*b").
    void setSearchText(const QString& text) { m_searchText = text; }
    const QString& searchText() const { return m_searchText; }
    void setSearchScopes(const QStringList& folders) { m_scopes = folders; }
    const QStringList& searchScopes() const { return m_scopes; }

    // Forgets the results and starts a walk; false (nothing started) for an empty text.
    bool startQuery();
    void stopQuery();
    bool isStarted() const { return m_started; }
    bool isGathering() const { return m_gathering; }
    // The paths found so far, in the order found, each once.
    const QStringList& results() const { return m_results; }

    // The walk itself, for one text (folded) and folders, on the calling thread; found is called
    // with each batch. Shared with the benchmark that sets it beside a bare walk.
    struct Cache;
    static void walk(const QString& foldedText, const QStringList& scopes, Cache& cache,
                     const std::function<bool()>& cancelled, const std::function<void(const QStringList&)>& found);

private:
    struct Shared;
    void deliver(const QStringList& paths, bool final);

    QString m_searchText;
    QStringList m_scopes;
    QStringList m_results;
    QHash<QString, bool> m_resultSet;
    bool m_started = false;
    bool m_gathering = false;
    std::shared_ptr<Shared> m_shared;
    quint64 m_generation = 0;
};
