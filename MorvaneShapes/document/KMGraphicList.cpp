/*
 * Stores the graphics in chunks of at most 512, with a parallel array of flat start indexes. An
 * index becomes a chunk and an offset by binary search over the starts; the way back goes from a
 * graphic's own chunk pointer and scans that chunk alone. An insertion or removal changes one
 * chunk, corrects the starts after it, splits or merges where the size calls for it, and ends in
 * edited(), whose new generation tells the bounds index to rebuild. Chunk pointers, chunk
 * positions and starts must agree after every edit, since indexOf relies on all three.
 */
#include "document/KMGraphicList.h"

#include "graphics/Graphic.h"

#include <algorithm>

namespace KMGraphicListDetail {
// Chunks split above this size and merge with a neighbour below a quarter of it; both keep the
// in-chunk shifts and the per-chunk offset updates short at any canvas size.
constexpr qsizetype kMaxChunk = 512;
// 128. A split leaves 256 and 257 graphics, far from this limit, so a removal soon after does not
// merge them again.
constexpr qsizetype kMinChunk = kMaxChunk / 4;
} // namespace

using namespace KMGraphicListDetail;

KMGraphicList::KMGraphicList() = default;

KMGraphicList::~KMGraphicList()
{
    // Graphics may outlive the list through other references, and their chunk pointers must not be
    // left pointing at freed chunks.
    clear();
}

void KMGraphicList::edited()
{
    ++m_generation;
    if (m_cacheValid) {
        // Also lets go of the references the cache held, so a removed graphic is not kept alive by
        // it.
        m_cache = {};
        m_cacheValid = false;
    }
}

void KMGraphicList::clear()
{
    for (const auto& chunk : m_chunks)
        for (const Ref<Graphic>& g : chunk->items)
            g->m_listChunk = nullptr;
    m_chunks.clear();
    m_starts.clear();
    m_count = 0;
    edited();
}

std::pair<qsizetype, qsizetype> KMGraphicList::locate(qsizetype index) const
{
    if (m_chunks.empty())
        return {0, 0};
    // Also covers a first chunk that is still empty, which gives {0, 0}.
    if (index >= m_count)
        return {qsizetype(m_chunks.size()) - 1, qsizetype(m_chunks.back()->items.size())};
    // The last chunk that starts at or before index.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    // With starts {0, 256}, index 255 gives chunk 0 at offset 255, and index 256 gives chunk 1 at
    // offset 0.
    const qsizetype k = qsizetype(it - m_starts.begin()) - 1;
    return {k, index - m_starts[size_t(k)]};
}

Graphic* KMGraphicList::at(qsizetype index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    const auto [k, offset] = locate(index);
    return m_chunks[size_t(k)]->items[size_t(offset)].get();
}

qsizetype KMGraphicList::indexOf(const Graphic* graphic) const
{
    // A graphic held by another canvas's list has a chunk too, so the chunk's owner is compared as
    // well.
    if (!graphic || !graphic->m_listChunk || graphic->m_listChunk->list != this)
        return -1;
    const KMGraphicListChunk* chunk = graphic->m_listChunk;
    for (size_t i = 0; i < chunk->items.size(); ++i)
        if (chunk->items[i].get() == graphic)
            return m_starts[size_t(chunk->position)] + qsizetype(i);
    return -1;
}

void KMGraphicList::shiftStarts(qsizetype fromChunk, qsizetype delta)
{
    for (size_t k = size_t(fromChunk); k < m_starts.size(); ++k)
        m_starts[k] += delta;
}

void KMGraphicList::renumberFrom(qsizetype chunk)
{
    m_starts.resize(m_chunks.size());
    // Each start is built on the one before, so the caller passes the first chunk whose place or
    // start may be wrong; all earlier ones must be right already.
    for (size_t k = size_t(std::max<qsizetype>(chunk, 0)); k < m_chunks.size(); ++k) {
        m_chunks[k]->position = qsizetype(k);
        m_starts[k] = k == 0 ? 0 : m_starts[k - 1] + qsizetype(m_chunks[k - 1]->items.size());
    }
}

void KMGraphicList::makeFirstChunk()
{
    if (!m_chunks.empty())
        return;
    auto chunk = std::make_unique<KMGraphicListChunk>();
    chunk->list = this;
    m_chunks.push_back(std::move(chunk));
    m_starts.push_back(0);
}

void KMGraphicList::insert(qsizetype index, const Ref<Graphic>& graphic)
{
    // A graphic has a single chunk pointer, so it can be in one list at a time: take it out of the
    // old one first.
    Q_ASSERT(index >= 0 && index <= m_count && graphic && !graphic->m_listChunk);
    makeFirstChunk();
    const auto [k, offset] = locate(index);
    KMGraphicListChunk* chunk = m_chunks[size_t(k)].get();
    chunk->items.insert(chunk->items.begin() + offset, graphic);
    graphic->m_listChunk = chunk;
    ++m_count;
    shiftStarts(k + 1, 1);
    if (qsizetype(chunk->items.size()) > kMaxChunk)
        split(k);
    edited();
}

void KMGraphicList::append(Ref<Graphic>&& graphic)
{
    Q_ASSERT(graphic && !graphic->m_listChunk);
    makeFirstChunk();
    const qsizetype k = qsizetype(m_chunks.size()) - 1;
    KMGraphicListChunk* chunk = m_chunks.back().get();
    // Room for the chunk's whole run at once: it fills up to the split.
    if (chunk->items.size() == chunk->items.capacity())
        chunk->items.reserve(size_t(kMaxChunk) + 1);
    // Must come before the move, which leaves graphic null.
    graphic->m_listChunk = chunk;
    chunk->items.push_back(std::move(graphic));
    ++m_count;
    if (qsizetype(chunk->items.size()) > kMaxChunk)
        split(k);
    edited();
}

Ref<Graphic> KMGraphicList::takeAt(qsizetype index)
{
    Q_ASSERT(index >= 0 && index < m_count);
    const auto [k, offset] = locate(index);
    KMGraphicListChunk* chunk = m_chunks[size_t(k)].get();
    // Moved out before the erase, so the list's reference passes to the caller.
    Ref<Graphic> graphic = std::move(chunk->items[size_t(offset)]);
    chunk->items.erase(chunk->items.begin() + offset);
    graphic->m_listChunk = nullptr;
    --m_count;
    shiftStarts(k + 1, -1);
    mergeIfSmall(k);
    edited();
    return graphic;
}

void KMGraphicList::split(qsizetype k)
{
    KMGraphicListChunk* chunk = m_chunks[size_t(k)].get();
    auto tail = std::make_unique<KMGraphicListChunk>();
    tail->list = this;
    // Splitting happens at 513: 256 stay in front and 257 go to the tail. Chunk k keeps its start,
    // so numbering resumes at k + 1.
    const auto middle = chunk->items.begin() + qsizetype(chunk->items.size()) / 2;
    tail->items.assign(std::make_move_iterator(middle), std::make_move_iterator(chunk->items.end()));
    chunk->items.erase(middle, chunk->items.end());
    for (const Ref<Graphic>& g : tail->items)
        g->m_listChunk = tail.get();
    m_chunks.insert(m_chunks.begin() + k + 1, std::move(tail));
    renumberFrom(k + 1);
}

void KMGraphicList::mergeIfSmall(qsizetype k)
{
    KMGraphicListChunk* chunk = m_chunks[size_t(k)].get();
    // An empty chunk is dropped outright; otherwise it would share its start with the next one.
    if (chunk->items.empty()) {
        m_chunks.erase(m_chunks.begin() + k);
        renumberFrom(k);
        return;
    }
    if (qsizetype(chunk->items.size()) >= kMinChunk)
        return;
    // Fold into the following chunk when both fit, else into the preceding one.
    for (qsizetype into : {k + 1, k - 1}) {
        if (into < 0 || into >= qsizetype(m_chunks.size()))
            continue;
        KMGraphicListChunk* other = m_chunks[size_t(into)].get();
        // A chunk of 127 merges with a neighbour of 385 (512 in all) but not with one of 386; when
        // neither side fits, the small chunk stays as it is.
        if (qsizetype(other->items.size() + chunk->items.size()) > kMaxChunk)
            continue;
        const qsizetype first = std::min(k, into);
        KMGraphicListChunk* front = m_chunks[size_t(first)].get();
        KMGraphicListChunk* back = m_chunks[size_t(first + 1)].get();
        // Done while back still holds its references; after the move below they are null, and the
        // erase then frees back.
        for (const Ref<Graphic>& g : back->items)
            g->m_listChunk = front;
        front->items.insert(front->items.end(), std::make_move_iterator(back->items.begin()),
                            std::make_move_iterator(back->items.end()));
        m_chunks.erase(m_chunks.begin() + first + 1);
        renumberFrom(first);
        return;
    }
}

QList<Ref<Graphic>> KMGraphicList::toList() const
{
    if (!m_cacheValid) {
        m_cache.clear();
        m_cache.reserve(m_count);
        forEach([this](Graphic* g) { m_cache.append(Ref<Graphic>(g)); });
        m_cacheValid = true;
    }
    // The returned list shares its storage with the cache. A later edit replaces the cache, so a
    // caller walking its copy still sees the array as it was.
    return m_cache;
}
