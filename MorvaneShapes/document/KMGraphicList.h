#pragma once
// The flat front-to-back graphics array of a canvas, stored as a list of chunks so that inserting,
// removing and finding a graphic's index cost O(chunk size + chunk count), about O(sqrt N),
// instead of O(N): a canvas of 100,000 graphics edits as fast per graphic as one of 1,000.
// Each graphic knows the chunk that holds it (set here only), so its index is found without a
// scan of the whole array. The list retains its graphics.
#include "KytoFoundation/Ref.h"

#include <QList>
#include <memory>
#include <vector>

class Graphic;
class KMGraphicList;

struct KMGraphicListChunk {
    const KMGraphicList* list = nullptr;
    qsizetype position = 0; // index of this chunk in the list's chunks (and starts)
    std::vector<Ref<Graphic>> items;
};


class KMGraphicList {
public:
    KMGraphicList();
    ~KMGraphicList();
    KMGraphicList(const KMGraphicList&) = delete;
    KMGraphicList& operator=(const KMGraphicList&) = delete;

    qsizetype count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    Graphic* at(qsizetype index) const;
    // The index of graphic, or -1 when it is not in this list.
    qsizetype indexOf(const Graphic* graphic) const;
    bool contains(const Graphic* graphic) const { return indexOf(graphic) >= 0; }

    // index must lie in 0..count.
    void insert(qsizetype index, const Ref<Graphic>& graphic);
    // insert(count, graphic), taking the caller's reference: a canvas being read adds every
    // graphic at the end.
    void append(Ref<Graphic>&& graphic);
    // index must lie in 0..count-1.
    Ref<Graphic> takeAt(qsizetype index);
    void clear();

    // The whole array front to back; kept until the next edit, so repeated reads are cheap.
    QList<Ref<Graphic>> toList() const;
    // Counts the edits of the array: what was derived from it at one generation holds until the
    // next.
    quint64 generation() const { return m_generation; }

    template <typename F>
    void forEach(F&& f) const
    {
        for (const auto& chunk : m_chunks)
            for (const auto& item : chunk->items)
                f(item.get());
    }

    // f(graphic) for the graphic at each index of [first, last), ascending and each below count,
    // in that order: a walk along the chunks, not a search for each (a frame asks for thousands).
    template <typename F>
    void forEachAt(const qsizetype* first, const qsizetype* last, F&& f) const
    {
        if (first == last)
            return;
        qsizetype k = locate(*first).first;
        const qsizetype chunks = qsizetype(m_chunks.size());
        for (; first != last; ++first) {
            while (k + 1 < chunks && m_starts[size_t(k + 1)] <= *first)
                ++k;
            f(m_chunks[size_t(k)]->items[size_t(*first - m_starts[size_t(k)])].get());
        }
    }

private:
    // Chunk k holding index, and the offset within it (index == count: the end of the last).
    std::pair<qsizetype, qsizetype> locate(qsizetype index) const;
    // An empty list has no chunk: the first graphic brings one.
    void makeFirstChunk();
    void shiftStarts(qsizetype fromChunk, qsizetype delta);
    void split(qsizetype chunk);
    void mergeIfSmall(qsizetype chunk);
    void renumberFrom(qsizetype chunk);
    // Drops the cached array (its cost was paid by the read that built it).
    void edited();

    std::vector<std::unique_ptr<KMGraphicListChunk>> m_chunks;
    // The flat index of each chunk's first graphic, kept in one contiguous array: every edit
    // updates the starts after it, and that pass must not chase a pointer per chunk.
    std::vector<qsizetype> m_starts;
    qsizetype m_count = 0;
    mutable QList<Ref<Graphic>> m_cache;
    mutable bool m_cacheValid = false;
    quint64 m_generation = 0;
};

