#include "geometry/BoundsGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace BoundsGridDetail {

// Places round a cell closer than this share of a segment's margin may be in either order: the
// segments there are paired without asking.
constexpr double kTieShareOfMargin = 1.0 / 16;

// A segment ending in a cell and shorter than this share of the cell is paired with everything
// there: the chord of its line could leave a segment that it runs along (within margin / 1000) by
// more than the tie distance.
constexpr double kShortShareOfCell = 1.0 / 16;

// Parameters (a at 0, b at 1) of the stretch inside rect of the line through a and b, between
// *t0 and *t1 as they come, by clipping (Liang-Barsky); false when it misses rect.
bool clip(const QPointF& a, const QPointF& b, const QRectF& rect, double* t0, double* t1)
{
    const QPointF d = b - a;
    double lo = *t0, hi = *t1;
    auto edge = [&](double p, double q) { // p t <= q
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0)
            lo = std::max(lo, t);
        else
            hi = std::min(hi, t);
        return lo <= hi;
    };
    if (!(edge(-d.x(), a.x() - rect.left()) && edge(d.x(), rect.right() - a.x())
          && edge(-d.y(), a.y() - rect.top()) && edge(d.y(), rect.bottom() - a.y())))
        return false;
    *t0 = lo;
    *t1 = hi;
    return true;
}

// Distance along the border of rect, clockwise from its top left corner, to the border point
// nearest p.
double aroundBorder(const QPointF& p, const QRectF& rect)
{
    const double w = rect.width(), h = rect.height();
    const double top = std::abs(p.y() - rect.top()), right = std::abs(p.x() - rect.right());
    const double bottom = std::abs(p.y() - rect.bottom()), left = std::abs(p.x() - rect.left());
    const double nearest = std::min({top, right, bottom, left});
    const double x = std::clamp(p.x() - rect.left(), 0.0, w), y = std::clamp(p.y() - rect.top(), 0.0, h);
    if (nearest == top)
        return x;
    if (nearest == right)
        return w + y;
    if (nearest == bottom)
        return w + h + (w - x);
    return 2 * w + h + (h - y);
}

} // namespace BoundsGridDetail

BoundsGrid::BoundsGrid(const QRectF& bounds, qsizetype cellTarget) : m_bounds(bounds)
{
    const double w = std::max(bounds.width(), 0.0), h = std::max(bounds.height(), 0.0);
    const double target = double(std::max<qsizetype>(cellTarget, 1));
    double cell = w > 0 && h > 0 ? std::sqrt(w * h / target) : std::max(w, h) / target;
    if (!(cell > 0) || !std::isfinite(cell))
        cell = std::max({w, h, 1.0});
    // No side longer than the limit allows.
    cell = std::max({cell, w / kMaxCellsPerSide, h / kMaxCellsPerSide});
    m_cell = cell;
    m_columns = std::clamp(int(std::ceil(w / cell)), 1, kMaxCellsPerSide);
    m_rows = std::clamp(int(std::ceil(h / cell)), 1, kMaxCellsPerSide);
}

int BoundsGrid::column(double x) const
{
    const double c = std::floor((x - m_bounds.left()) / m_cell);
    return int(std::clamp(c, 0.0, double(m_columns - 1)));
}

int BoundsGrid::row(double y) const
{
    const double r = std::floor((y - m_bounds.top()) / m_cell);
    return int(std::clamp(r, 0.0, double(m_rows - 1)));
}

void BoundsGrid::insert(int item, const QRectF& box)
{
    if (m_segments.size() <= size_t(item))
        m_segments.resize(size_t(item) + 1);
    m_segments[size_t(item)].kind = Segment::Other;
    const int c0 = column(box.left()), c1 = column(box.right());
    const int r0 = row(box.top()), r1 = row(box.bottom());
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            m_filings.emplace_back(cellIndex(c, r), item);
}

void BoundsGrid::insertSegment(int item, const QPointF& a, const QPointF& b, double margin)
{
    if (m_segments.size() <= size_t(item))
        m_segments.resize(size_t(item) + 1);
    Segment& segment = m_segments[size_t(item)];
    segment = segment.kind == Segment::Unfiled ? Segment{a, b, margin, Segment::One} : Segment{{}, {}, 0.0, Segment::Other};
    // Along the longer axis one band of cells at a time, with the rows (or columns) that the
    // segment, widened by margin, reaches within the band: the cells it passes and no others.
    const bool alongX = std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y());
    const double a0 = alongX ? a.x() : a.y(), b0 = alongX ? b.x() : b.y();
    const double a1 = alongX ? a.y() : a.x(), b1 = alongX ? b.y() : b.x();
    const double lo = std::min(a0, b0), hi = std::max(a0, b0);
    const double origin = alongX ? m_bounds.left() : m_bounds.top();
    const double crossOrigin = alongX ? m_bounds.top() : m_bounds.left();
    const int bands = alongX ? m_columns : m_rows, crossBands = alongX ? m_rows : m_columns;
    auto band = [&](double v, double from, int count) {
        return int(std::clamp(std::floor((v - from) / m_cell), 0.0, double(count - 1)));
    };
    auto crossAt = [&](double v) { // the other coordinate where the main one is v
        if (b0 == a0)
            return a1;
        return a1 + (b1 - a1) * (std::clamp(v, lo, hi) - a0) / (b0 - a0);
    };
    for (int k = band(lo - margin, origin, bands); k <= band(hi + margin, origin, bands); ++k) {
        const double from = std::max(lo, origin + k * m_cell), to = std::min(hi, origin + (k + 1) * m_cell);
        const double c0 = crossAt(from), c1 = crossAt(to);
        const int first = band(std::min(c0, c1) - margin, crossOrigin, crossBands);
        const int last = band(std::max(c0, c1) + margin, crossOrigin, crossBands);
        for (int j = first; j <= last; ++j)
            m_filings.emplace_back(alongX ? cellIndex(k, j) : cellIndex(j, k), item);
    }
}

void BoundsGrid::finish(int itemCount)
{
    // Counting sorts by cell and by item; an item filed twice in a cell (by neighbouring boxes)
    // is kept once.
    const int cells = m_columns * m_rows;
    m_stamp.assign(size_t(itemCount), -1);
    std::vector<int> start(size_t(cells) + 1, 0);
    for (const auto& [cell, item] : m_filings)
        ++start[size_t(cell) + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<int> byCell(m_filings.size());
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (const auto& [cell, item] : m_filings)
            byCell[size_t(fill[size_t(cell)]++)] = item;
    }
    m_filings = {};
    m_cellStart.assign(size_t(cells) + 1, 0);
    m_cellItems.clear();
    m_cellItems.reserve(byCell.size());
    for (int cell = 0; cell < cells; ++cell) {
        for (int k = start[size_t(cell)]; k < start[size_t(cell) + 1]; ++k) {
            const int item = byCell[size_t(k)];
            if (m_stamp[size_t(item)] != cell) {
                m_stamp[size_t(item)] = cell;
                m_cellItems.push_back(item);
            }
        }
        m_cellStart[size_t(cell) + 1] = int(m_cellItems.size());
    }
    m_segments.resize(size_t(itemCount));
    m_presence.assign(m_cellItems.size(), Presence::Any);
    m_groupStart.resize(size_t(cells) * (kPresences - 1));
    std::vector<std::pair<int, int>> crossingPairs;
    for (int cell = 0; cell < cells; ++cell)
        sortOutCell(cell, crossingPairs);
    m_segments = {};
    m_scratch = {};
    std::sort(crossingPairs.begin(), crossingPairs.end());
    crossingPairs.erase(std::unique(crossingPairs.begin(), crossingPairs.end()), crossingPairs.end());
    m_partnerStart.assign(size_t(itemCount) + 1, 0);
    m_partners.resize(crossingPairs.size());
    for (size_t k = 0; k < crossingPairs.size(); ++k) {
        ++m_partnerStart[size_t(crossingPairs[k].first) + 1];
        m_partners[k] = crossingPairs[k].second;
    }
    for (size_t i = 1; i < m_partnerStart.size(); ++i)
        m_partnerStart[i] += m_partnerStart[i - 1];
    m_itemStart.assign(size_t(itemCount) + 1, 0);
    for (int item : m_cellItems)
        ++m_itemStart[size_t(item) + 1];
    for (size_t i = 1; i < m_itemStart.size(); ++i)
        m_itemStart[i] += m_itemStart[i - 1];
    m_itemCells.resize(m_cellItems.size());
    m_itemPresence.resize(m_cellItems.size());
    {
        std::vector<int> fill(m_itemStart.begin(), m_itemStart.end() - 1);
        for (int cell = 0; cell < cells; ++cell)
            for (int k = m_cellStart[size_t(cell)]; k < m_cellStart[size_t(cell) + 1]; ++k) {
                const size_t at = size_t(fill[size_t(m_cellItems[size_t(k)])]++);
                m_itemCells[at] = cell;
                m_itemPresence[at] = m_presence[size_t(k)];
            }
    }
    m_rowPrefix.assign(size_t(m_rows) * size_t(m_columns + 1), 0);
    m_columnPrefix.assign(size_t(m_columns) * size_t(m_rows + 1), 0);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            const int count = m_cellStart[size_t(cellIndex(c, r)) + 1] - m_cellStart[size_t(cellIndex(c, r))];
            m_rowPrefix[size_t(r) * size_t(m_columns + 1) + size_t(c) + 1] =
                m_rowPrefix[size_t(r) * size_t(m_columns + 1) + size_t(c)] + count;
            m_columnPrefix[size_t(c) * size_t(m_rows + 1) + size_t(r) + 1] =
                m_columnPrefix[size_t(c) * size_t(m_rows + 1) + size_t(r)] + count;
        }
    std::fill(m_stamp.begin(), m_stamp.end(), -1);
    m_query = 0;
}

bool BoundsGrid::firstSight(int item)
{
    int& stamp = m_stamp[size_t(item)];
    if (stamp == m_query)
        return false;
    stamp = m_query;
    return true;
}

QRectF BoundsGrid::cellRect(int cell) const
{
    const int c = cell % m_columns, r = cell / m_columns;
    return {m_bounds.left() + c * m_cell, m_bounds.top() + r * m_cell, m_cell, m_cell};
}

void BoundsGrid::sortOutCell(int cell, std::vector<std::pair<int, int>>& crossingPairs)
{
    using namespace BoundsGridDetail;
    const int begin = m_cellStart[size_t(cell)], end = m_cellStart[size_t(cell) + 1];
    const int c = cell % m_columns, r = cell / m_columns;
    // A border cell reaches past the bounds (positions are clamped into it): no side to cross.
    const bool border = c == 0 || r == 0 || c == m_columns - 1 || r == m_rows - 1;
    std::vector<int>& through = m_scratch.through;
    std::vector<Place>& places = m_scratch.places;
    std::vector<double>& margins = m_scratch.margins;
    through.clear();
    places.clear();
    margins.clear();
    for (int k = begin; k < end && !border; ++k) {
        const Segment& s = m_segments[size_t(m_cellItems[size_t(k)])];
        if (s.kind != Segment::One || !(s.margin > 0))
            continue;
        // The cell widened by the margin its filing allowed, and by the tie distance, so that a
        // segment's own rounding near a corner or a side cannot matter.
        const double tie = s.margin * kTieShareOfMargin, widen = s.margin + tie;
        const QRectF rect = cellRect(cell).adjusted(-widen, -widen, widen, widen);
        double t0 = 0.0, t1 = 1.0;
        if (!clip(s.a, s.b, rect, &t0, &t1)) {
            m_presence[size_t(k)] = Presence::Absent;
            continue;
        }
        // A segment that ends inside is paired with the segments through the cell by the chord
        // of its whole line: whatever meets the segment there crosses that chord.
        const bool ended = t0 == 0.0 || t1 == 1.0;
        if (ended && std::max(std::abs(s.b.x() - s.a.x()), std::abs(s.b.y() - s.a.y())) < kShortShareOfCell * m_cell)
            continue; // its line may stray from a segment it runs along
        if (ended) {
            t0 = -std::numeric_limits<double>::infinity();
            t1 = std::numeric_limits<double>::infinity();
            if (!clip(s.a, s.b, rect, &t0, &t1))
                continue;
        }
        const QPointF d = s.b - s.a, p0 = s.a + t0 * d, p1 = s.a + t1 * d;
        if (!(std::max(std::abs(p1.x() - p0.x()), std::abs(p1.y() - p0.y())) > tie))
            continue; // grazing a corner
        m_presence[size_t(k)] = ended ? Presence::Ended : Presence::Through;
        places.push_back({aroundBorder(p0, rect), int(through.size())});
        places.push_back({aroundBorder(p1, rect), int(through.size())});
        through.push_back(k);
        margins.push_back(s.margin);
    }
    if (!through.empty()) {
        std::sort(places.begin(), places.end(), [](const Place& x, const Place& y) { return x.at < y.at; });
        // Segments whose ends lie closer round the border than rounding could tell apart, or whose
        // margins differ (their borders are not one), are paired like any other items.
        const double perimeter = 4 * (m_cell + 2 * margins.front() * (1 + kTieShareOfMargin));
        auto untie = [&](int t) { m_presence[size_t(through[size_t(t)])] = Presence::Any; };
        for (size_t k = 0; k < places.size(); ++k) {
            const Place& x = places[k];
            const Place& y = places[(k + 1) % places.size()];
            const double gap = k + 1 < places.size() ? y.at - x.at : y.at + perimeter - x.at;
            if (gap <= margins[size_t(x.through)] * kTieShareOfMargin) {
                untie(x.through);
                untie(y.through);
            }
            if (margins[size_t(x.through)] != margins.front())
                untie(x.through);
        }
        // Going round the border, a segment crosses exactly those that were entered after it and
        // are not yet left when it is left. Open segments are kept in a list in entry order.
        const size_t n = through.size();
        const int none = -1;
        std::vector<int>& next = m_scratch.next;
        std::vector<int>& previous = m_scratch.previous;
        std::vector<quint8>& open = m_scratch.open;
        next.assign(n, none);
        previous.assign(n, none);
        open.assign(n, 0);
        int head = none, tail = none;
        for (const Place& x : places) {
            const int t = x.through;
            if (m_presence[size_t(through[size_t(t)])] == Presence::Any)
                continue;
            if (!open[size_t(t)]) {
                open[size_t(t)] = 1;
                previous[size_t(t)] = tail;
                (tail == none ? head : next[size_t(tail)]) = t;
                tail = t;
                continue;
            }
            const int item = m_cellItems[size_t(through[size_t(t)])];
            const bool ended = m_presence[size_t(through[size_t(t)])] == Presence::Ended;
            for (int u = next[size_t(t)]; u != none; u = next[size_t(u)]) {
                if (ended && m_presence[size_t(through[size_t(u)])] == Presence::Ended)
                    continue; // paired anyway
                const int other = m_cellItems[size_t(through[size_t(u)])];
                crossingPairs.emplace_back(std::min(item, other), std::max(item, other));
            }
            (previous[size_t(t)] == none ? head : next[size_t(previous[size_t(t)])]) = next[size_t(t)];
            (next[size_t(t)] == none ? tail : previous[size_t(next[size_t(t)])]) = previous[size_t(t)];
        }
    }
    // Any, Ended, Through, then Absent, each in item order.
    std::vector<std::pair<int, Presence>>& sorted = m_scratch.sorted;
    sorted.resize(size_t(end - begin));
    int fill[kPresences] = {begin, begin, begin, begin};
    for (int k = begin; k < end; ++k)
        for (int g = int(m_presence[size_t(k)]) + 1; g < kPresences; ++g)
            ++fill[g];
    for (int g = 1; g < kPresences; ++g)
        m_groupStart[size_t(cell) * (kPresences - 1) + size_t(g - 1)] = fill[g];
    for (int k = begin; k < end; ++k)
        sorted[size_t(k - begin)] = {m_cellItems[size_t(k)], m_presence[size_t(k)]};
    for (const auto& [item, kind] : sorted) {
        const int at = fill[int(kind)]++;
        m_cellItems[size_t(at)] = item;
        m_presence[size_t(at)] = kind;
    }
    // Items filed out of their order are sorted, for forEachPair's search.
    for (int g = 0; g < kPresences; ++g) {
        const auto from = m_cellItems.begin() + groupStart(cell, g), to = m_cellItems.begin() + groupStart(cell, g + 1);
        if (!std::is_sorted(from, to))
            std::sort(from, to);
    }
}

int BoundsGrid::groupStart(int cell, int group) const
{
    if (group == 0)
        return m_cellStart[size_t(cell)];
    if (group == kPresences)
        return m_cellStart[size_t(cell) + 1];
    return m_groupStart[size_t(cell) * (kPresences - 1) + size_t(group - 1)];
}

void BoundsGrid::forEachPair(const std::function<void(int, int)>& visit)
{
    const int items = int(m_itemStart.size()) - 1;
    // Later items of the groups [first, last) of cell.
    auto visitAbove = [&](int i, int cell, int first, int last) {
        for (int g = first; g < last; ++g) {
            const auto groupEnd = m_cellItems.begin() + groupStart(cell, g + 1);
            for (auto it = std::upper_bound(m_cellItems.begin() + groupStart(cell, g), groupEnd, i); it != groupEnd; ++it)
                if (firstSight(*it))
                    visit(i, *it);
        }
    };
    const int any = int(Presence::Any), ended = int(Presence::Ended), through = int(Presence::Through);
    for (int i = 0; i < items; ++i) {
        ++m_query;
        for (int k = m_partnerStart[size_t(i)]; k < m_partnerStart[size_t(i) + 1]; ++k)
            if (firstSight(m_partners[size_t(k)]))
                visit(i, m_partners[size_t(k)]);
        for (int k = m_itemStart[size_t(i)]; k < m_itemStart[size_t(i) + 1]; ++k) {
            const int cell = m_itemCells[size_t(k)];
            // Segments through the cell meet the others there only where their chords cross.
            switch (m_itemPresence[size_t(k)]) {
            case Presence::Any: visitAbove(i, cell, any, through + 1); break;
            case Presence::Ended: visitAbove(i, cell, any, ended + 1); break;
            case Presence::Through: visitAbove(i, cell, any, any + 1); break;
            case Presence::Absent: break;
            }
        }
    }
}

qsizetype BoundsGrid::rayCost(const QPointF& point, Ray ray) const
{
    const int c = column(point.x()), r = row(point.y());
    const size_t rowBase = size_t(r) * size_t(m_columns + 1);
    const size_t columnBase = size_t(c) * size_t(m_rows + 1);
    switch (ray) {
    case Ray::PlusX: return m_rowPrefix[rowBase + size_t(m_columns)] - m_rowPrefix[rowBase + size_t(c)];
    case Ray::MinusX: return m_rowPrefix[rowBase + size_t(c) + 1];
    case Ray::PlusY: return m_columnPrefix[columnBase + size_t(m_rows)] - m_columnPrefix[columnBase + size_t(r)];
    case Ray::MinusY: return m_columnPrefix[columnBase + size_t(r) + 1];
    }
    return 0;
}

void BoundsGrid::itemsOnRay(const QPointF& point, Ray ray, std::vector<int>& items)
{
    ++m_query;
    items.clear();
    const int c = column(point.x()), r = row(point.y());
    auto take = [&](int cell) {
        for (int m = m_cellStart[size_t(cell)]; m < m_cellStart[size_t(cell) + 1]; ++m)
            if (firstSight(m_cellItems[size_t(m)]))
                items.push_back(m_cellItems[size_t(m)]);
    };
    switch (ray) {
    case Ray::PlusX:
        for (int k = c; k < m_columns; ++k)
            take(cellIndex(k, r));
        break;
    case Ray::MinusX:
        for (int k = c; k >= 0; --k)
            take(cellIndex(k, r));
        break;
    case Ray::PlusY:
        for (int k = r; k < m_rows; ++k)
            take(cellIndex(c, k));
        break;
    case Ray::MinusY:
        for (int k = r; k >= 0; --k)
            take(cellIndex(c, k));
        break;
    }
}
