#pragma once
// Graphics built from the entries of a canvas's graphics list before the document around them is
// loaded (while the rest of the file is still being read), with the import context they were built
// with. A load takes them in place of building its own only where that context answered every
// question as the load's own context would have: see PropertyListImportContext::takeGraphicsBuiltAhead.
//
// The entries are gathered in batches as they are heard of; each full batch is built on a pool
// thread while the reading goes on, so that the reading thread only reads, unless the pool threads
// fall behind or there is no processor to spare for them, when the reading thread builds batches
// between entries as before. A batch left waiting is also built by the reading thread while it
// waits for the parser, which costs the read nothing. What is left when the reading ends is built
// at finish(), by the calling thread beside the pool threads still at work.
#include "archiving/GraphicIDsRegisteredAhead.h"
#include "archiving/LineEndsRestoredAhead.h"
#include "archiving/PropertyListImportContext.h"

#include "Foundation/PropertyListEntryTap.h"

#include <QList>
#include <QVariant>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class Graphic;
class GraphicsBatchBuild;

class GraphicsBuiltAhead : public PropertyListImportContext {
public:
    // Entries built together by one thread: enough that handing a batch over costs little beside
    // building it, few enough that the last one, built once the reading ends, is short.
    static constexpr qsizetype kDefaultBatchEntries = 256;

    explicit GraphicsBuiltAhead(qsizetype batchEntries = kDefaultBatchEntries);
    // Waits for the batches at work; those not begun are dropped.
    ~GraphicsBuiltAhead() override;
    GraphicsBuiltAhead(const GraphicsBuiltAhead&) = delete;
    GraphicsBuiltAhead& operator=(const GraphicsBuiltAhead&) = delete;

    // Takes the next entry, whose graphic is built as the canvas reader would build it: none for
    // an entry that is no dictionary or that gives no graphic. After an exception in any batch the
    // graphics are of no use. Called from one thread, the one that calls the rest.
    void build(const QVariant& entry);
    // A tap for the property-list reader that hands in each entry of the root dictionary's
    // "GraphicsList" as it is read (on the reading thread); this object must outlive the read.
    PropertyList::EntryTap tap();
    // Builds what is left and waits for every batch, then joins them in order. Until it returns,
    // pool threads may be building graphics: the caller must change no registry of shapes, line
    // ends or graphic classes meanwhile. Called again, it does nothing; the calls below make it.
    void finish();

    // Whether the graphics built from entries stand for what a load of the same entries would
    // build with a context of this loading version and label-offset setting, no images, no custom
    // shapes or line ends, and nothing registered yet.
    bool standsFor(const QVariantList& entries, qint32 loadingVersion, bool labelOffsetsMayBeReversed);
    // The graphics, one for each entry (null where an entry gave none); empty after the first take,
    // after which they stand for nothing.
    const QList<Ref<Graphic>>& graphics();
    QList<Ref<Graphic>> takeGraphics();
    // The entries heard of, held here until taken, so that the caller may let go of them with the
    // tree they came from; what was built then stands for nothing.
    QVariantList takeEntries();
    // Each entry's layer number (see GraphicsBatchBuild::takeLayerNumbers). Empty after the first
    // take.
    QList<std::optional<qint64>> takeLayerNumbers();
    // The identifiers the graphics register on the canvas they are placed on, in one table,
    // where it stands for them (see GraphicIDsRegisteredAhead); none after the first take.
    std::optional<GraphicIDsRegisteredAhead::Registered> takeUniqueIDs();

private:
    struct Batch;

    void closeBatch();
    // Starts one more pool thread on the batches not claimed, unless limit threads are at work or
    // there are no more batches than threads at work; false when none was started.
    bool startWorker(int limit);
    // Builds the oldest batches not yet claimed until leftWaiting are left (or the build was
    // given up).
    void buildClaimedBatches(size_t leftWaiting = 0);
    // Builds the oldest batch not yet claimed, if more than leftWaiting are; false when none was
    // built. Called and returns with the lock held.
    bool buildNextBatch(std::unique_lock<std::mutex>& lock, size_t leftWaiting);
    // One batch that waits for a builder, built by the reading thread while the reader has nothing
    // to read; false when none waits.
    bool buildWaitingBatch();
    // Joins the batches built, in order, as far as they are built; one thread at a time does it,
    // whichever finished a batch while no other was joining.
    void joinBuilt(std::unique_lock<std::mutex>& lock);
    void join(Batch& batch);
    bool settled() const;

    const qsizetype m_batchEntries;
    QVariantList m_entries;
    QVariantList m_open; // entries of the batch being gathered

    // Joined from the batches, by one thread at a time (see joinBuilt), read once finished.
    QList<Ref<Graphic>> m_graphics;
    QList<std::optional<qint64>> m_layerNumbers;
    LineEndsRestoredAhead m_lineEnds;
    GraphicIDsRegisteredAhead m_uniqueIDs;
    bool m_usable = true;
    bool m_askedForLabelOffsets = false;
    bool m_finished = false;

    // Shared with the pool threads.
    std::mutex m_lock;
    std::condition_variable m_idle;
    std::vector<std::unique_ptr<Batch>> m_batches; // in the order of their entries; null once joined
    size_t m_nextUnclaimed = 0;
    size_t m_nextToJoin = 0;
    int m_workers = 0;
    bool m_joining = false;
    bool m_givenUp = false;
};
