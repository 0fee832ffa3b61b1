/*
 * Finds the lines of a canvas that may cross a given one by comparing grid cells instead of paths.
 * lineDidChange only queues a line; refresh then rebuilds everything or files the queued lines
 * again and tells their neighbours that their hops are stale. nearbyLines and scanOrder answer
 * from what the last refresh left, so refresh has to come first. A line's slot is at once its
 * index in m_entries and m_stamp, its place in the back-to-front scan and the number kept in the
 * cells, and it holds until the next rebuild.
 */
#include "lines/LineHopIndex.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Group.h"
#include "lines/LineGraphic.h"

#include "AppKit/BezierPath.h"
#include "geometry/PathMeasurement.h"

#include <algorithm>
#include <cmath>

namespace LineHopIndexDetail {
// Cell coordinates are kept within this range so that far-flung points still make a key.
constexpr double kMaxCellCoordinate = 1 << 30;

// The value must not be NaN, which the segment and curve callers rule out first. floor keeps cells
// even across zero: -1 falls in cell -1 and 63 in cell 0.
int cellCoordinate(double value)
{
    return int(std::clamp(std::floor(value / LineHopIndex::kCellSize), -kMaxCellCoordinate, kMaxCellCoordinate));
}

// The row goes through quint32 first, since widening a negative row directly would set the upper
// bits and overwrite the column.
quint64 cellKey(int column, int row)
{
    return (quint64(quint32(column)) << 32) | quint32(row);
}

bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace LineHopIndexDetail

LineHopIndex::LineHopIndex(KMModel* canvas) : m_canvas(canvas) {}

LineHopIndex::~LineHopIndex() = default;

// Only marks the line: its old cells stay filed until refresh, which needs them to tell the former
// neighbours. A line without a slot is ignored, and the dirty flag keeps repeated changes from
// queueing it again.
void LineHopIndex::lineDidChange(const LineGraphic* line)
{
    const auto it = m_slots.constFind(line);
    if (it == m_slots.constEnd())
        return;
    Entry& entry = m_entries[size_t(*it)];
    if (entry.dirty)
        return;
    entry.dirty = true;
    m_dirty.push_back(*it);
}

void LineHopIndex::refresh()
{
    // Filing builds paths, and a call that comes back here from that work must not start a rebuild
    // while the loops below walk m_entries.
    if (m_refreshing)
        return;
    m_refreshing = true;
    // The canvas counts every change to which lines it shows and in what order, so an unchanged
    // count spares a walk over its graphics on every call.
    if (!m_built || m_canvas->graphicStructureChangeCount() != m_structureChangeCount)
        rebuild();
    processDirty();
    m_refreshing = false;
}

int LineHopIndex::scanOrder(const LineGraphic* line) const
{
    return m_slots.value(line, -1);
}

bool LineHopIndex::nearbyLines(const LineGraphic* line, std::vector<NearbyLine>& nearby)
{
    nearby.clear();
    const int slot = scanOrder(line);
    if (slot < 0)
        return false;
    // Stamps spare clearing a visited set for every query: a slot has been seen when its stamp
    // equals m_query. Zero stands for not seen, so when the 32-bit counter wraps to 0 the stamps
    // are wiped and counting restarts at 1.
    if (++m_query == 0) {
        std::fill(m_stamp.begin(), m_stamp.end(), 0);
        m_query = 1;
    }
    m_stamp[size_t(slot)] = m_query;
    const auto consider = [&](int other) {
        if (m_stamp[size_t(other)] == m_query)
            return;
        m_stamp[size_t(other)] = m_query;
        if (m_entries[size_t(other)].visible)
            nearby.push_back({other, m_entries[size_t(other)].line});
    };
    if (m_entries[size_t(slot)].everywhere) {
        for (size_t other = 0; other < m_entries.size(); ++other)
            consider(int(other));
    } else {
        for (int other : m_everywhere)
            consider(other);
        for (quint64 key : m_entries[size_t(slot)].cells) {
            const auto cell = m_cells.find(key);
            if (cell != m_cells.end())
                for (int other : cell->second)
                    consider(other);
        }
    }
    // Cells are visited in key order and unfile shuffles their contents, so scan order has to be
    // restored here.
    std::sort(nearby.begin(), nearby.end(),
              [](const NearbyLine& a, const NearbyLine& b) { return a.scanOrder < b.scanOrder; });
    return true;
}

void LineHopIndex::rebuild()
{
    // Every line told first, while the old entries still name them.
    // A line gone from the canvas may be freed, and another made at its address: what lines kept
    // per other line goes.
    for (const Entry& entry : m_entries) {
        entry.line->invalidateLineHops();
        entry.line->forgetPairCrossings();
    }
    // The entries go before m_groups and m_snapshot let go of their graphics, so no entry is left
    // naming a freed line.
    m_entries.clear();
    m_slots.clear();
    m_cells.clear();
    m_dirty.clear();
    m_everywhere.clear();
    m_groups.clear();
    m_structureChangeCount = m_canvas->graphicStructureChangeCount();
    m_snapshot = m_canvas->allGraphics();
    addGraphics(m_snapshot, true);
    m_stamp.assign(m_entries.size(), 0);
    m_query = 0;
    m_built = true;
    // Filing builds paths, and building one path may reset others: those come back as dirty.
    for (size_t slot = 0; slot < m_entries.size(); ++slot) {
        // Cleared before filing, so that a reset arriving during the filing queues the line again
        // for processDirty. A slot queued before its own turn in this loop has its flag cleared
        // here and is skipped there.
        m_entries[slot].dirty = false;
        file(int(slot));
        m_entries[slot].line->invalidateLineHops();
        m_entries[slot].line->forgetPairCrossings();
    }
}

void LineHopIndex::addGraphics(const QList<Ref<Graphic>>& graphics, bool visible)
{
    // Back to front, as hopping lines scan the canvas.
    for (qsizetype i = graphics.size() - 1; i >= 0; --i) {
        Graphic* graphic = graphics[i].get();
        if (!graphic)
            continue;
        // Hiding is inherited: a line in a group on a hidden layer is hidden whatever its own
        // layer says.
        const bool shown = visible && (!graphic->layer() || graphic->layer()->isVisible());
        if (auto* group = graphic->asGroup()) {
            m_groups.emplace_back(Ref<Group>(group), group->graphics());
            addGraphics(m_groups.back().second, shown);
        } else if (auto* line = dynamic_cast<LineGraphic*>(graphic)) {
            m_slots.insert(line, int(m_entries.size()));
            Entry entry;
            entry.line = line;
            entry.visible = shown;
            m_entries.push_back(std::move(entry));
        }
    }
}

void LineHopIndex::file(int slot)
{
    LineGraphic* line = m_entries[size_t(slot)].line;
    line->bezierPath();
    std::vector<quint64> cells;
    if (!cellsOfPath(line->orthogonalDrawingPath(), cells)) {
        // Too far-flung for the grid: near every line.
        m_entries[size_t(slot)].everywhere = true;
        m_everywhere.push_back(slot);
        return;
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (quint64 key : cells)
        m_cells[key].push_back(slot);
    m_entries[size_t(slot)].cells = std::move(cells);
}

void LineHopIndex::unfile(int slot)
{
    Entry& entry = m_entries[size_t(slot)];
    if (entry.everywhere) {
        entry.everywhere = false;
        m_everywhere.erase(std::find(m_everywhere.begin(), m_everywhere.end(), slot));
    }
    for (quint64 key : m_entries[size_t(slot)].cells) {
        const auto cell = m_cells.find(key);
        if (cell == m_cells.end())
            continue;
        std::vector<int>& filed = cell->second;
        const auto at = std::find(filed.begin(), filed.end(), slot);
        if (at != filed.end()) {
            *at = filed.back();
            filed.pop_back();
        }
        if (filed.empty())
            m_cells.erase(cell);
    }
    m_entries[size_t(slot)].cells.clear();
}

// Works from the cells stored for the changed line at the moment of the call. Hidden lines are
// told as well, and one sharing several cells is told several times.
void LineHopIndex::tellLinesNear(int changed)
{
    const Entry& entry = m_entries[size_t(changed)];
    if (entry.everywhere) {
        for (const Entry& other : m_entries)
            if (other.line != entry.line)
                other.line->invalidateLineHops();
        return;
    }
    for (int slot : m_everywhere)
        if (slot != changed)
            m_entries[size_t(slot)].line->invalidateLineHops();
    for (quint64 key : entry.cells) {
        const auto cell = m_cells.find(key);
        if (cell == m_cells.end())
            continue;
        for (int slot : cell->second)
            if (slot != changed)
                m_entries[size_t(slot)].line->invalidateLineHops();
    }
}

void LineHopIndex::processDirty()
{
    // Filing one line may reset others, which join the queue while it is worked off.
    for (size_t i = 0; i < m_dirty.size(); ++i) {
        const int slot = m_dirty[i];
        if (!m_entries[size_t(slot)].dirty)
            continue;
        // The order matters: the first call reaches the neighbours in the old cells, which unfile
        // then clears, and the last reaches those in the new cells. The flag is dropped first so
        // that a reset during filing queues the line afresh.
        m_entries[size_t(slot)].dirty = false;
        tellLinesNear(slot);
        unfile(slot);
        file(slot);
        tellLinesNear(slot);
    }
    m_dirty.clear();
}

// Once a segment fails, filed stays false and the remaining ones are skipped; the cells gathered
// so far are then partial, and file does not use them.
bool LineHopIndex::cellsOfPath(const BezierPath& path, std::vector<quint64>& cells) const
{
    QPointF current, subpathStart;
    bool filed = true;
    for (int i = 0; i < path.elementCount(); ++i) {
        QPointF points[3];
        switch (path.elementAtIndex(i, points)) {
        case NSMoveToBezierPathElement:
            current = subpathStart = points[0];
            break;
        case NSLineToBezierPathElement:
            filed = filed && cellsOfSegment(current, points[0], cells);
            current = points[0];
            break;
        case NSCurveToBezierPathElement: {
            const QPointF curve[4] = {current, points[0], points[1], points[2]};
            filed = filed && cellsOfCurve(curve, 0, cells);
            current = points[2];
            break;
        }
        case NSClosePathBezierPathElement:
            filed = filed && cellsOfSegment(current, subpathStart, cells);
            current = subpathStart;
            break;
        }
    }
    return filed;
}

bool LineHopIndex::cellsOfSegment(QPointF a, QPointF b, std::vector<quint64>& cells) const
{
    using namespace LineHopIndexDetail;
    if (!finite(a) || !finite(b))
        return true;
    // A long slanted segment is filed piece by piece, so that it is not filed in the whole box
    // it spans.
    const bool slanted = std::abs(a.x() - b.x()) > kCellSize && std::abs(a.y() - b.y()) > kCellSize;
    const qreal length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // From (0, 0) to (640, 480) the length is 800, which makes ceil(12.5) = 13 pieces of about 49
    // by 37 points. A segment reaching 64 points or less in either direction stays whole, as its
    // box is already thin.
    const qreal pieceCount = slanted ? std::ceil(length / kCellSize) : 1;
    if (pieceCount > qreal(kMaxCellsPerLine))
        return false;
    const int pieces = int(pieceCount);
    for (int piece = 0; piece < pieces; ++piece) {
        const QPointF p = a + (b - a) * (qreal(piece) / pieces);
        const QPointF q = a + (b - a) * (qreal(piece + 1) / pieces);
        if (!cellsOfRect(QRectF(p, q).normalized(), cells))
            return false;
    }
    return true;
}

bool LineHopIndex::cellsOfRect(const QRectF& rect, std::vector<quint64>& cells) const
{
    using namespace LineHopIndexDetail;
    const int left = cellCoordinate(rect.left() - kFilingMargin);
    const int right = cellCoordinate(rect.right() + kFilingMargin);
    const int top = cellCoordinate(rect.top() - kFilingMargin);
    const int bottom = cellCoordinate(rect.bottom() + kFilingMargin);
    // A rectangle from (0, 0) to (100, 10) grows to (-1, -1) to (101, 11): columns -1 to 1 by rows
    // -1 to 0, six cells. Cells already listed count again here, because duplicates are removed
    // only in file.
    if ((qint64(right) - left + 1) * (qint64(bottom) - top + 1) + qint64(cells.size()) > kMaxCellsPerLine)
        return false;
    for (int column = left; column <= right; ++column)
        for (int row = top; row <= bottom; ++row)
            cells.push_back(cellKey(column, row));
    return true;
}

bool LineHopIndex::cellsOfCurve(const QPointF curve[4], int depth, std::vector<quint64>& cells) const
{
    using namespace LineHopIndexDetail;
    if (!finite(curve[0]))
        return true;
    qreal left = curve[0].x(), right = left, top = curve[0].y(), bottom = top;
    for (int i = 1; i < 4; ++i) {
        if (!finite(curve[i]))
            return true;
        left = std::min(left, curve[i].x());
        right = std::max(right, curve[i].x());
        top = std::min(top, curve[i].y());
        bottom = std::max(bottom, curve[i].y());
    }
    // The span is 128 points, and both sides must exceed it for a cut, since a long flat box
    // covers few rows or columns anyway. Eight levels give at most 256 pieces, after which a box
    // is no longer cut whatever its size.
    const qreal span = kMaxCurveCells * kCellSize;
    if (depth < kMaxCurveDepth && right - left > span && bottom - top > span) {
        QPointF first[4], second[4];
        bezsplit(curve, first, second);
        return cellsOfCurve(first, depth + 1, cells) && cellsOfCurve(second, depth + 1, cells);
    }
    // The curve lies inside the box of its control points.
    return cellsOfRect(QRectF(QPointF(left, top), QPointF(right, bottom)), cells);
}
