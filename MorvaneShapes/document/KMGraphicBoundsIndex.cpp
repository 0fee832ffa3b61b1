#include "document/KMGraphicBoundsIndex.h"

#include "document/KMGraphicList.h"
#include "graphics/Graphic.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// Cell coordinates stay well inside int; a rectangle reaching past them is kept apart.
constexpr double kMostCellCoordinate = 1 << 28;

// The cell holding coordinate v, or nothing when v is not finite or too far out.
bool cellCoordinate(double v, int* cell)
{
    const double c = std::floor(v / KMGraphicBoundsIndex::kCellSide);
    if (!std::isfinite(c) || std::abs(c) > kMostCellCoordinate)
        return false;
    *cell = int(c);
    return true;
}

} // namespace

KMGraphicBoundsIndex::CellSpan KMGraphicBoundsIndex::spanOf(const QRectF& rect)
{
    // As QRectF::intersects sees rectangles: turned the right way round, and meeting nothing
    // when flat.
    const QRectF r = rect.normalized();
    CellSpan span;
    if (r.width() == 0 || r.height() == 0)
        return span;
    if (!cellCoordinate(r.left(), &span.left) || !cellCoordinate(r.top(), &span.top)
        || !cellCoordinate(r.right(), &span.right) || !cellCoordinate(r.bottom(), &span.bottom))
        span.unbounded = true;
    return span;
}

bool KMGraphicBoundsIndex::isCurrentFor(const KMGraphicList& list) const
{
    return m_built && m_generation == list.generation();
}

void KMGraphicBoundsIndex::graphicBoundsInvalidated(Graphic* graphic, const KMGraphicList& list)
{
    if (!graphic)
        return;
    // Another thread touches nothing but the flag: the rest belongs to the querying thread.
    if (QThread::currentThreadId() != m_owner.load()) {
        m_droppedElsewhere.store(true);
        return;
    }
    // An index out of date is rebuilt whole; nothing to note until then.
    if (!isCurrentFor(list))
        return;
    if (m_pending.size() >= std::max(kLeastPendingLimit, m_entries.size())) {
        m_built = false;
        m_pending.clear();
        return;
    }
    m_pending.emplace_back(graphic);
}

void KMGraphicBoundsIndex::rebuild(const KMGraphicList& list)
{
    // The cells keep their storage: a rebuild after many graphics moved (a layout, a paste)
    // fills mostly the cells of the last one again, without allocating each anew.
    for (std::vector<qsizetype>& positions : m_cells)
        positions.clear();
    m_oversized.clear();
    m_pending.clear();
    m_entries.assign(std::size_t(list.count()), Entry());
    m_loose.clear();
    m_seen.assign(std::size_t(list.count()), 0);
    m_query = 0;
    m_owner.store(QThread::currentThreadId());
    m_droppedElsewhere.store(false);
    // Reading a graphic's bounds may drop those of another already read (a line follows its
    // shapes): noted from the start, placed again by the caller.
    m_generation = list.generation();
    m_built = true;
    ++m_layout;
    qsizetype position = 0;
    list.forEach([&](Graphic* graphic) { reachOf(graphic, position++); });
    for (qsizetype i = 0; i < qsizetype(m_entries.size()); ++i)
        place(i);
    m_cells.removeIf([](QHash<Cell, std::vector<qsizetype>>::iterator cell) { return cell.value().empty(); });
}

void KMGraphicBoundsIndex::reachOf(Graphic* graphic, qsizetype position)
{
    const QRectF reach = graphic->drawingReach();
    Entry& entry = m_entries[std::size_t(position)];
    entry.bounds = reach;
    entry.loose = !graphic->hasDrawingBounds();
}

void KMGraphicBoundsIndex::place(qsizetype position)
{
    ++m_layout;
    Entry& entry = m_entries[std::size_t(position)];
    if (entry.loose) {
        m_loose.push_back(position);
        return;
    }
    const CellSpan span = spanOf(entry.bounds);
    entry.oversized = span.count() > kMostCellsPerGraphic;
    if (entry.oversized) {
        m_oversized.push_back(position);
        return;
    }
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x)
            m_cells[Cell{x, y}].push_back(position);
}

void KMGraphicBoundsIndex::unplace(qsizetype position)
{
    const Entry& entry = m_entries[std::size_t(position)];
    if (entry.loose)
        return; // dropped from m_loose when it is next walked
    const auto drop = [position](std::vector<qsizetype>& positions) {
        const auto it = std::find(positions.begin(), positions.end(), position);
        if (it != positions.end()) {
            *it = positions.back();
            positions.pop_back();
        }
    };
    if (entry.oversized) {
        drop(m_oversized);
        return;
    }
    const CellSpan span = spanOf(entry.bounds);
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x) {
            const auto cell = m_cells.find(Cell{x, y});
            if (cell == m_cells.end())
                continue;
            drop(*cell);
            if (cell->empty())
                m_cells.erase(cell);
        }
}

void KMGraphicBoundsIndex::placePending(const KMGraphicList& list)
{
    // Reading a graphic's bounds may drop others' (and add to the notes): until none is left.
    while (!m_pending.empty()) {
        std::vector<KFWeakRef<Graphic>> pending;
        pending.swap(m_pending);
        for (const KFWeakRef<Graphic>& weak : pending) {
            Graphic* graphic = weak.get();
            if (!graphic)
                continue;
            const qsizetype position = list.indexOf(graphic->greatestAncestor());
            if (position < 0)
                continue;
            Graphic* top = list.at(position);
            const QRectF bounds = top->drawingReach();
            if (!isCurrentFor(list))
                return; // the array changed meanwhile: rebuilt by the caller
            const bool loose = !top->hasDrawingBounds();
            Entry& entry = m_entries[std::size_t(position)];
            if (bounds == entry.bounds && loose == entry.loose)
                continue;
            unplace(position);
            entry.bounds = bounds;
            entry.loose = loose;
            place(position);
        }
    }
}

bool KMGraphicBoundsIndex::settleLooseMeeting(const KMGraphicList& list, const QRectF& rect)
{
    // The list kept to the loose entries, each once; those whose reach meets rect taken out.
    std::sort(m_loose.begin(), m_loose.end());
    m_loose.erase(std::unique(m_loose.begin(), m_loose.end()), m_loose.end());
    std::vector<qsizetype> meeting;
    std::erase_if(m_loose, [&](qsizetype position) {
        const Entry& entry = m_entries[std::size_t(position)];
        if (!entry.loose)
            return true;
        if (!entry.bounds.intersects(rect))
            return false;
        meeting.push_back(position);
        return true;
    });
    for (std::size_t k = 0; k < meeting.size(); ++k) {
        const qsizetype position = meeting[k];
        const QRectF bounds = list.at(position)->drawingBounds();
        if (!isCurrentFor(list)) {
            // The array changed meanwhile (rebuilt by the caller): the rest stay loose.
            m_loose.insert(m_loose.end(), meeting.begin() + qsizetype(k), meeting.end());
            return false;
        }
        Entry& entry = m_entries[std::size_t(position)];
        if (!entry.loose)
            continue;
        entry.bounds = bounds;
        entry.loose = false;
        place(position);
    }
    return meeting.empty();
}

std::vector<qsizetype> KMGraphicBoundsIndex::indexesIntersecting(const KMGraphicList& list, const QRectF& rect)
{
    if (m_droppedElsewhere.exchange(false))
        m_built = false;
    // Measuring one graphic may drop the bounds of others (a line follows its shapes): a few
    // rounds settle what the rectangle meets, or the answer comes from the bounds themselves.
    bool settled = false;
    for (int attempt = 0; attempt < 3 && !settled; ++attempt) {
        if (!isCurrentFor(list))
            rebuild(list);
        placePending(list);
        settled = isCurrentFor(list) && m_pending.empty() && (m_loose.empty() || settleLooseMeeting(list, rect));
    }
    if (!settled) {
        // Reading bounds keeps editing the array: answer from the bounds themselves.
        m_built = false;
        std::vector<qsizetype> found;
        qsizetype position = 0;
        list.forEach([&](Graphic* graphic) {
            if (graphic->drawingBounds().intersects(rect))
                found.push_back(position);
            ++position;
        });
        return found;
    }
    // Compared exactly: a rectangle a hair away may meet other graphics.
    const auto same = [](const QRectF& a, const QRectF& b) {
        return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
    };
    if (m_hasLast && m_lastLayout == m_layout && same(m_lastRect, rect))
        return m_lastFound;
    std::vector<qsizetype> found;
    const auto remember = [&] {
        m_hasLast = true;
        m_lastLayout = m_layout;
        m_lastRect = rect;
        m_lastFound = found;
    };
    const CellSpan span = spanOf(rect);
    if (span.count() > qsizetype(m_cells.size())) {
        // A rectangle wider than the graphics are spread (a zoom that fits the canvas): every
        // cell holds a candidate, and a walk along the entries tests each once, in order.
        for (std::size_t position = 0; position < m_entries.size(); ++position)
            if (m_entries[position].bounds.intersects(rect))
                found.push_back(qsizetype(position));
        remember();
        return found;
    }
    const auto consider = [&](qsizetype position) {
        if (m_seen[std::size_t(position)] == m_query)
            return;
        m_seen[std::size_t(position)] = m_query;
        if (m_entries[std::size_t(position)].bounds.intersects(rect))
            found.push_back(position);
    };
    if (++m_query == 0) { // wrapped: forget every mark
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_query = 1;
    }
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x) {
            const auto cell = m_cells.constFind(Cell{x, y});
            if (cell != m_cells.cend())
                for (qsizetype position : *cell)
                    consider(position);
        }
    for (qsizetype position : m_oversized)
        consider(position);
    // A rectangle over much of the canvas (a zoom that fits it) finds most of the graphics: a
    // walk over the positions puts them in order for less than sorting them.
    constexpr std::size_t kWalkWhenFoundOneIn = 8; // of the positions
    if (found.size() * kWalkWhenFoundOneIn >= m_entries.size()) {
        std::vector<char> hit(m_entries.size(), 0);
        for (qsizetype position : found)
            hit[std::size_t(position)] = 1;
        std::size_t next = 0;
        for (std::size_t position = 0; position < hit.size(); ++position)
            if (hit[position])
                found[next++] = qsizetype(position);
    } else {
        std::sort(found.begin(), found.end());
    }
    remember();
    return found;
}
