#include "geometry/BoundsGrid.h"

#include <algorithm>
#include <cmath>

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
    const int c0 = column(box.left()), c1 = column(box.right());
    const int r0 = row(box.top()), r1 = row(box.bottom());
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            m_filings.emplace_back(cellIndex(c, r), item);
}

void BoundsGrid::insertSegment(int item, const QPointF& a, const QPointF& b, double margin)
{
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
    m_itemStart.assign(size_t(itemCount) + 1, 0);
    for (int item : m_cellItems)
        ++m_itemStart[size_t(item) + 1];
    for (size_t i = 1; i < m_itemStart.size(); ++i)
        m_itemStart[i] += m_itemStart[i - 1];
    m_itemCells.resize(m_cellItems.size());
    {
        std::vector<int> fill(m_itemStart.begin(), m_itemStart.end() - 1);
        for (int cell = 0; cell < cells; ++cell)
            for (int k = m_cellStart[size_t(cell)]; k < m_cellStart[size_t(cell) + 1]; ++k)
                m_itemCells[size_t(fill[size_t(m_cellItems[size_t(k)])]++)] = cell;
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

void BoundsGrid::forEachPair(const std::function<void(int, int)>& visit)
{
    const int items = int(m_itemStart.size()) - 1;
    for (int i = 0; i < items; ++i) {
        ++m_query;
        for (int k = m_itemStart[size_t(i)]; k < m_itemStart[size_t(i) + 1]; ++k) {
            const int cell = m_itemCells[size_t(k)];
            for (int m = m_cellStart[size_t(cell)]; m < m_cellStart[size_t(cell) + 1]; ++m) {
                const int j = m_cellItems[size_t(m)];
                if (j > i && firstSight(j))
                    visit(i, j);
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
