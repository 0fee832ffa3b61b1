#include "archiving/GraphicsBuiltAhead.h"

#include "archiving/GraphicsBatchBuild.h"
#include "graphics/Graphic.h"
#include "shapes/Shape.h"

#include "Foundation/PoolHandOver.h"

#include <QThreadPool>

#include <algorithm>

namespace GraphicsBuiltAheadDetail {

const QString GraphicsListKey = QStringLiteral("GraphicsList");

// Pool threads building batches while the file is read, beside the pool thread that parses and the
// caller. A pool thread builds a batch at about half the pace of the caller, whose caches still hold
// the entries it has just read: with two of them the caller was left a third of the batches of a
// large document to build between entries, which held up the read; with three, a few.
constexpr int kMaxWorkersWhileReading = 3;
// What the reading left is built once it has ended, by the caller and up to this many pool threads.
constexpr int kMaxWorkersAtTheEnd = 3;
// Batches left waiting for a builder before the caller builds one itself between entries, as a
// single build would: on a busy machine the pool threads fall behind, and the end would then wait
// for most of the graphics. Where no pool thread builds while the file is read, every batch.
constexpr size_t kMaxWaitingBatches = 2;
// Pool threads free for building beside spare others: none where the process may use only two
// processors while the file is read, where builders would take turns with the reading.
int workersBeside(int spareThreads, int wanted)
{
    return std::clamp(QThreadPool::globalInstance()->maxThreadCount() - spareThreads, 0, wanted);
}

} // namespace GraphicsBuiltAheadDetail

struct GraphicsBuiltAhead::Batch {
    explicit Batch(QVariantList entries)
        : build(std::move(entries))
    {
    }
    GraphicsBatchBuild build;
    bool built = false;
};

GraphicsBuiltAhead::GraphicsBuiltAhead(qsizetype batchEntries)
    : m_batchEntries(std::max<qsizetype>(1, batchEntries))
{
}

GraphicsBuiltAhead::~GraphicsBuiltAhead()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_givenUp = true;
    m_idle.wait(lock, [this] { return m_workers == 0 && !m_joining; });
}

void GraphicsBuiltAhead::build(const QVariant& entry)
{
    if (m_finished)
        return;
    m_entries.append(entry);
    m_open.append(entry);
    if (m_open.size() >= m_batchEntries)
        closeBatch();
}

PropertyList::EntryTap GraphicsBuiltAhead::tap()
{
    return {GraphicsBuiltAheadDetail::GraphicsListKey, [this](const QVariant& entry) { build(entry); },
            [this] { return buildWaitingBatch(); }};
}

void GraphicsBuiltAhead::closeBatch()
{
    auto batch = std::make_unique<Batch>(std::exchange(m_open, {}));
    m_open.reserve(m_batchEntries);
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        first = m_batches.empty();
        m_batches.push_back(std::move(batch));
    }
    // The shape library is loaded on first use, and loading it changes the registries the graphics
    // read: that happens here, before any pool thread reads them.
    if (first)
        Shape::initialize();
    const int workers = GraphicsBuiltAheadDetail::workersBeside(2, GraphicsBuiltAheadDetail::kMaxWorkersWhileReading);
    startWorker(workers);
    buildClaimedBatches(workers == 0 ? 0 : GraphicsBuiltAheadDetail::kMaxWaitingBatches);
}

bool GraphicsBuiltAhead::startWorker(int limit)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        // A worker at work takes the next batch itself.
        if (m_workers >= limit || m_nextUnclaimed + size_t(m_workers) >= m_batches.size())
            return false;
        ++m_workers;
    }
    PoolHandOver::handedOver();
    const bool started = QThreadPool::globalInstance()->tryStart([this] {
        PoolHandOver::takenOver();
        buildClaimedBatches();
        const std::lock_guard<std::mutex> lock(m_lock);
        --m_workers;
        // Under the lock: the waiter may let go of this object as soon as it sees no worker.
        m_idle.notify_all();
    });
    if (!started) {
        // Every pool thread is busy: the batch waits for a worker that is at work, or for finish().
        const std::lock_guard<std::mutex> lock(m_lock);
        --m_workers;
        m_idle.notify_all();
    }
    return started;
}

void GraphicsBuiltAhead::buildClaimedBatches(size_t leftWaiting)
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (buildNextBatch(lock, leftWaiting)) {
    }
}

bool GraphicsBuiltAhead::buildWaitingBatch()
{
    std::unique_lock<std::mutex> lock(m_lock);
    return buildNextBatch(lock, 0);
}

bool GraphicsBuiltAhead::buildNextBatch(std::unique_lock<std::mutex>& lock, size_t leftWaiting)
{
    if (m_givenUp || m_nextUnclaimed + leftWaiting >= m_batches.size())
        return false;
    Batch* batch = m_batches[m_nextUnclaimed++].get();
    lock.unlock();
    batch->build.build();
    lock.lock();
    batch->built = true;
    joinBuilt(lock);
    return true;
}

void GraphicsBuiltAhead::joinBuilt(std::unique_lock<std::mutex>& lock)
{
    if (m_joining)
        return; // the thread joining looks again before it stops
    m_joining = true;
    while (!m_givenUp && m_nextToJoin < m_batches.size() && m_batches[m_nextToJoin]->built) {
        std::vector<std::unique_ptr<Batch>> run;
        while (m_nextToJoin < m_batches.size() && m_batches[m_nextToJoin] && m_batches[m_nextToJoin]->built)
            run.push_back(std::move(m_batches[m_nextToJoin++]));
        lock.unlock();
        for (const std::unique_ptr<Batch>& batch : run)
            join(*batch);
        run.clear();
        lock.lock();
    }
    m_joining = false;
    m_idle.notify_all();
}

void GraphicsBuiltAhead::join(Batch& batch)
{
    m_usable = m_usable && batch.build.builtWithoutQuestions();
    const QList<qint64> registered = m_usable ? batch.build.graphicIDs() : QList<qint64>();
    // A graphic ID that two batches registered is one a single build would have reported.
    m_usable = m_usable && adoptGraphicsByID(batch.build);
    m_askedForLabelOffsets = m_askedForLabelOffsets || batch.build.askedForLabelOffsets();
    if (!m_usable) {
        m_lineEnds.stop();
        m_uniqueIDs.stop();
        return;
    }
    const QList<Ref<Graphic>> graphics = batch.build.takeGraphics();
    m_lineEnds.join(graphics, registered, *this);
    m_uniqueIDs.join(graphics);
    m_graphics.append(graphics);
    m_layerNumbers.append(batch.build.takeLayerNumbers());
}

bool GraphicsBuiltAhead::settled() const
{
    return m_workers == 0 && !m_joining && m_nextToJoin == m_batches.size();
}

void GraphicsBuiltAhead::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_open.isEmpty())
        closeBatch();
    const int limit = GraphicsBuiltAheadDetail::workersBeside(1, GraphicsBuiltAheadDetail::kMaxWorkersAtTheEnd);
    while (startWorker(limit)) {
    }
    buildClaimedBatches();
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_idle.wait(lock, [this] { return settled(); });
        m_batches.clear();
        m_nextUnclaimed = m_nextToJoin = 0;
    }
    // The ends whose targets never joined: the load restores them with every graphic known.
    m_lineEnds.stop();
    if (!m_usable || m_graphics.size() != m_entries.size()) {
        m_usable = false;
        m_entries.clear();
        m_graphics.clear();
        m_layerNumbers.clear();
        m_uniqueIDs.stop();
        forgetGraphics();
    }
}

bool GraphicsBuiltAhead::standsFor(const QVariantList& entries, qint32 loadingVersion, bool labelOffsetsMayBeReversed)
{
    finish();
    if (!m_usable || entries.size() != m_entries.size() || loadingVersion != this->loadingVersion()
        || (m_askedForLabelOffsets && labelOffsetsMayBeReversed != PropertyListImportContext::labelOffsetsMayBeReversed()))
        return false;
    // The very dictionaries the graphics were built from, not equal copies: an entry the reader
    // replaced after it was heard of stands for nothing. (Two empty dictionaries share no data but
    // build alike.) Only the values are compared, side by side: the dictionaries themselves are
    // far apart in memory, and reading each would cost the load a wait for each.
    const QVariant* heard = m_entries.constData();
    const QMetaType mapType = QMetaType::fromType<QVariantMap>();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariant& mine = heard[i];
        const QVariant& theirs = entries[i];
        const QMetaType type = mine.metaType();
        if (type != theirs.metaType())
            return false;
        if (type == mapType) {
            const auto* map = static_cast<const QVariantMap*>(mine.constData());
            if (!map->isSharedWith(*static_cast<const QVariantMap*>(theirs.constData())))
                return false;
        }
    }
    return true;
}

const QList<Ref<Graphic>>& GraphicsBuiltAhead::graphics()
{
    finish();
    return m_graphics;
}

QList<Ref<Graphic>> GraphicsBuiltAhead::takeGraphics()
{
    finish();
    // What was taken stands for nothing more.
    m_usable = false;
    return std::exchange(m_graphics, {});
}

QVariantList GraphicsBuiltAhead::takeEntries()
{
    // Touched by no other thread: each batch holds its own.
    return std::exchange(m_entries, {});
}

QList<std::optional<qint64>> GraphicsBuiltAhead::takeLayerNumbers()
{
    finish();
    return std::exchange(m_layerNumbers, {});
}

std::optional<GraphicIDsRegisteredAhead::Registered> GraphicsBuiltAhead::takeUniqueIDs()
{
    finish();
    return m_uniqueIDs.take();
}
