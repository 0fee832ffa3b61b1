// The table's grid: the boundary lines of each axis, the cell of each member and the rectangle it
// gives, how members get their cells when they join, the lookups, the ways a table is made, text
// order and styles.
#include "graphics/TableGroup.h"

#include "document/KMModel.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"

#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFLocalizedString.h"
#include "MorvaneShapes.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString TableStyleKey = QStringLiteral("TableStyle");
const QString TableStyleRowCountKey = QStringLiteral("RowCount");
const QString TableStyleColumnCountKey = QStringLiteral("ColumnCount");
const QString TableStyleStylesKey = QStringLiteral("Styles");
// A style dictionary naming more grid positions than this is not read.
constexpr qint64 kMaxTableStylePositions = 1000000;

// A plain pointer that nothing here deletes, so the installed object has to outlive its use by the
// tables. While it is null, drawing and knob tracking fall back to Group.
TableGroupHandles* g_tableHandles = nullptr; // installed once by the application at start-up

QString describe(const Graphic* graphic)
{
    return graphic ? graphic->shortHumanReadableDescription() : QStringLiteral("(null)");
}

} // namespace

TableGroup::TableGroup() = default;

TableGroup::~TableGroup()
{
    if (m_observedUndoManager)
        closedUndoGroup();
    if (m_replacementCellsStack)
        for (TableGroupCellExpelled& parked : *m_replacementCellsStack)
            parked.deleteGraphic();
}

QString TableGroup::shortHumanReadableDescription() const
{
    return KFLocalizedString(QStringLiteral("Table"), QString(), MorvaneShapesBundleIdentifier);
}

void TableGroup::setHandles(TableGroupHandles* handles)
{
    g_tableHandles = handles;
}

void TableGroup::drawHandlesInView(KMAbstractDrawingView* view)
{
    if (g_tableHandles)
        g_tableHandles->drawHandlesInView(*this, view);
    else
        Group::drawHandlesInView(view);
}

QImage TableGroup::outlineImageChit()
{
    return g_tableHandles ? g_tableHandles->outlineImageChit() : QImage();
}

void TableGroup::updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view)
{
    if (g_tableHandles)
        g_tableHandles->updateGraphicByTrackingKnob(*this, state, point, view);
    else
        Group::updateGraphicByTrackingKnob(state, point, view);
}

// ---- Geometry of spans -------------------------------------------------------------------------

TableGroupLine& TableGroup::lineRef(qint32 index, int axis, const char* operation)
{
    const GridDimensionInfo& grid = m_grid[axis];
    if (index < 0 || index > grid.lastLineIndex)
        throw std::out_of_range(QStringLiteral("[%1 %2]: index %3 out of range [0..%4] for axis %5")
                                    .arg(shortHumanReadableDescription(), QString::fromLatin1(operation))
                                    .arg(index).arg(grid.lastLineIndex).arg(axis).toStdString());
    return m_grid[axis].lines[index];
}

const TableGroupLine& TableGroup::gridLine(qint32 index, int axis) const
{
    // The cast lets reading share the range check of lineRef; nothing is modified through it.
    return const_cast<TableGroup*>(this)->lineRef(index, axis, "_gridLine:axis:");
}

float TableGroup::widthOfSpan(qint32 a, qint32 b, int axis) const
{
    // Positions mark the middle of a line, so half of each line's thickness comes off the
    // distance. Lines at 0 and 50 with thicknesses 2 and 4 leave 50 - 0 - 3 = 47.
    const TableGroupLine& la = gridLine(a, axis);
    const TableGroupLine& lb = gridLine(b, axis);
    return lb.position - la.position - (la.thickness + lb.thickness) / 2;
}

float TableGroup::centerOfSpan(qint32 a, qint32 b, int axis) const
{
    const TableGroupLine& la = gridLine(a, axis);
    const TableGroupLine& lb = gridLine(b, axis);
    // The middle of the clear space, not of the two positions: unequal lines shift it by a quarter
    // of their difference. Lines at 0 and 50, 2 and 4 thick, leave 1 to 48 free, with the centre
    // at 25 - 0.5 = 24.5.
    return (la.position + lb.position) / 2 + (la.thickness - lb.thickness) / 4;
}

qreal TableGroup::centerOfRow(qint32 row) const
{
    // Span values are relative to the table's top left corner, hence the offset. The table's
    // rotation is not applied here.
    return centerOfSpan(row, row + 1, kRowAxis) + bounds().y();
}

qreal TableGroup::centerOfColumn(qint32 column) const
{
    return centerOfSpan(column, column + 1, kColumnAxis) + bounds().x();
}

QSizeF TableGroup::gridSize() const
{
    // The extent of an axis is the position of its last line, without the outer half of that
    // line's thickness; an axis without lines measures 0.
    const auto last = [this](int axis) {
        const GridDimensionInfo& g = m_grid[axis];
        return g.lastLineIndex < 0 ? 0.0f : g.lines.at(g.lastLineIndex).position;
    };
    return {last(kColumnAxis), last(kRowAxis)};
}

QRectF TableGroup::boundsFromEdges(const TableGroupCellEntry& entry) const
{
    const QPointF origin = bounds().topLeft();
    // The cell starts at the inner edge of its first line and stops at the inner edge of its last.
    // With the table at x = 100 and column lines at 0 and 50, 2 and 4 thick, the cell starts at
    // 101 and is 47 wide.
    const auto span = [&](int axis, qreal* start, qreal* length) {
        const TableGroupLine& b = gridLine(entry.edge[axis].begin, axis);
        const TableGroupLine& e = gridLine(entry.edge[axis].end, axis);
        *start = b.position + b.thickness / 2;
        *length = e.position - e.thickness / 2 - *start;
    };
    qreal x = 0, w = 0, y = 0, h = 0;
    span(kColumnAxis, &x, &w);
    span(kRowAxis, &y, &h);
    return {origin.x() + x, origin.y() + y, w, h};
}

QRectF TableGroup::cellRectInCanvas(const TableGroupCellEntry& entry, QPointF* center) const
{
    // The returned rectangle stays unrotated; the rotation goes into the separate centre alone,
    // which turns about the middle of the table. At 90 degrees around (100, 100), a cell centre of
    // (120, 100) becomes (100, 120).
    const QRectF cell = boundsFromEdges(entry);
    QPointF c = cell.center();
    const float theta = rotation();
    if (theta != 0) {
        const QPointF tc = bounds().center();
        const double a = double(theta) * M_PI / 180;
        const double dx = c.x() - tc.x(), dy = c.y() - tc.y();
        c = QPointF(tc.x() + dx * std::cos(a) - dy * std::sin(a), tc.y() + dx * std::sin(a) + dy * std::cos(a));
    }
    if (center)
        *center = c;
    return cell;
}

// The pointer leads into the hash, so it must not be kept across an insertion or removal. Null
// means that the graphic has no cell here.
TableGroupCellEntry* TableGroup::mutableEntryFor(const Graphic* graphic)
{
    const auto it = mutableCells().find(graphic);
    return it == m_graphicInfo.end() ? nullptr : &it->entry;
}

QHash<const Graphic*, TableGroup::CellRecord>& TableGroup::mutableCells()
{
    // Whoever asks for the writable hash may change a span, so the position index is dropped
    // beforehand and graphicAtRow rebuilds it on demand. Changes that bypass this method would
    // leave stale answers behind.
    m_cellIndex.reset();
    return m_graphicInfo;
}

const TableGroupCellEntry* TableGroup::entryFor(const Graphic* graphic) const
{
    const auto it = m_graphicInfo.constFind(graphic);
    return it == m_graphicInfo.cend() ? nullptr : &it->entry;
}

void TableGroup::raiseNotMember(const Graphic* graphic) const
{
    throw std::invalid_argument(
        QStringLiteral("Table cell %1 not in %2").arg(describe(graphic), shortHumanReadableDescription()).toStdString());
}

void TableGroup::markManipulating(bool on)
{
    flags().manipulatingBounds = on;
}

void TableGroup::fixupCell(Graphic* member)
{
    // A member without a complete entry, or whose span ends beyond the present grid, stays where
    // it is: its rectangle could not be computed, and gridLine would throw for a line that does
    // not exist.
    const TableGroupCellEntry* entry = entryFor(member);
    if (!entry || !entry->isComplete() || entry->edge[0].end > numberOfRows() || entry->edge[1].end > numberOfColumns())
        return;
    QPointF c;
    const QRectF cell = cellRectInCanvas(*entry, &c);
    const QRectF seen = member->groupBounds(this);
    const QPointF sc = seen.center();
    // A member that already fits within the tolerance is left alone, which avoids needless undo
    // records and resizes caused by rounding.
    if (std::abs(sc.x() - c.x()) <= kCellFitTolerance && std::abs(sc.y() - c.y()) <= kCellFitTolerance
        && std::abs(seen.width() - cell.width()) <= kCellFitTolerance
        && std::abs(seen.height() - cell.height()) <= kCellFitTolerance)
        return;
    // During a grid adjustment no bounds are saved per cell. The two tableWithGraphics factories
    // therefore save them before they raise m_adjustingGrid.
    if (m_adjustingGrid <= 0)
        member->saveBoundInfo();
    // The previous flag is put back rather than cleared, so a call made while an outer
    // manipulation is running does not end that manipulation early.
    const bool was = flags().manipulatingBounds;
    markManipulating(true);
    member->groupRecenterResize(this, c, cell.size());
    markManipulating(was);
}

void TableGroup::fixupAllCells()
{
    // Works on a list of its own that holds references, so the loop stays valid even if resizing a
    // member affects the group's list. Hidden members are fitted too.
    const QList<Ref<Graphic>> members = allHiddenAndUnhiddenGraphics();
    for (const Ref<Graphic>& member : members)
        fixupCell(member.get());
}

// ---- Public lookups ----------------------------------------------------------------------------

Graphic* TableGroup::graphicAtRow(qint32 row, qint32 column) const
{
    const qint32 rows = numberOfRows(), columns = numberOfColumns();
    if (row < 0 || column < 0 || row >= rows || column >= columns)
        return nullptr;
    // Spans are half open: a member with row edges 1 and 3 covers rows 1 and 2, but not 3.
    const auto covers = [&](const Graphic* member) {
        const TableGroupCellEntry* e = entryFor(member);
        return e && e->edge[kRowAxis].begin <= row && row < e->edge[kRowAxis].end && e->edge[kColumnAxis].begin <= column
            && column < e->edge[kColumnAxis].end;
    };
    // The index is stored row by row: with four columns, row 2 and column 1 lie in slot 2 * 4 + 1
    // = 9.
    const auto slot = [&] { return m_cellIndex->cells[std::size_t(row) * std::size_t(columns) + std::size_t(column)]; };
    if (m_cellIndex && m_cellIndex->rows == rows && m_cellIndex->columns == columns) {
        // Members leave through the group's own list as well: an entry that no longer answers
        // for the position sends the lookup back to the members.
        Graphic* found = slot();
        // An empty slot is accepted as it stands, because a new or changed entry goes through
        // mutableCells, which discards the index. A filled slot is checked by looking its pointer
        // up in the hash, without dereferencing it.
        if (!found || covers(found))
            return found;
    }
    // Built from the members in their order, the first covering a position keeping it.
    m_cellIndex = CellIndex{rows, columns, std::vector<Graphic*>(std::size_t(rows) * std::size_t(columns), nullptr)};
    for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics()) {
        const TableGroupCellEntry* e = entryFor(member.get());
        if (!e)
            continue;
        // Spans are clipped to the grid, since an entry may be unset or reach past the last line,
        // and the index has no slots for such positions.
        for (qint32 i = std::max(e->edge[kRowAxis].begin, 0); i < std::min(e->edge[kRowAxis].end, rows); ++i)
            for (qint32 j = std::max(e->edge[kColumnAxis].begin, 0); j < std::min(e->edge[kColumnAxis].end, columns); ++j) {
                Graphic*& at = m_cellIndex->cells[std::size_t(i) * std::size_t(columns) + std::size_t(j)];
                if (!at)
                    at = member.get();
            }
    }
    return slot();
}

TableGroupCellBounds TableGroup::tableBoundsOfGraphic(const Graphic* graphic) const
{
    const TableGroupCellEntry* entry = entryFor(graphic);
    // Asking for the cell of a graphic without an entry throws, unlike the lookup by position,
    // which answers null.
    if (!entry)
        raiseNotMember(graphic);
    return entry->cellBounds();
}

void TableGroup::setTableBoundsOfGraphic(const TableGroupCellBounds& cell, Graphic* graphic)
{
    TableGroupCellEntry* entry = mutableEntryFor(graphic);
    if (!entry)
        raiseNotMember(graphic);
    const TableGroupCellBounds old = entry->cellBounds();
    // The undo step calls this same method with the old span, which in turn registers the redo. It
    // holds references to table and member, and checks membership first because a graphic that has
    // left by then would make the call throw.
    registerUndo([self = Ref<TableGroup>(this), g = Ref<Graphic>(graphic), old] {
        if (self->entryFor(g.get()))
            self->setTableBoundsOfGraphic(old, g.get());
    });
    // The new span must be stored before fixupCell, which reads the entry again to work out the
    // rectangle.
    entry->setCellBounds(cell);
    fixupCell(graphic);
}

// ---- Guessing cells ----------------------------------------------------------------------------

CellDimensionInfo TableGroup::edgesNearestPositions(float p, float q, int axis)
{
    if (p > q)
        std::swap(p, q);
    GridDimensionInfo& grid = m_grid[axis];
    if (grid.lastLineIndex < 1) {
        grid.lines = {TableGroupLine{}, TableGroupLine{}};
        grid.lastLineIndex = 1;
        grid.lines[1].position = q - p + (grid.lines[0].thickness + grid.lines[1].thickness) / 2;
        return {0, 1};
    }
    const qint32 last = grid.lastLineIndex;
    const auto pos = [&](qint32 i) { return grid.lines.at(i).position; };
    qint32 begin = -1;
    for (qint32 i = 0; i < last; ++i)
        if (p < pos(i + 1)) {
            begin = i;
            break;
        }
    // A graphic that starts at or beyond the last line gets an empty span, which covers no
    // position of the grid.
    if (begin < 0)
        return {last, last};
    qint32 end = last;
    for (qint32 j = begin + 1; j <= last; ++j)
        if (q < pos(j)) {
            end = j;
            break;
        }
    // Outer spans that the graphic covers by less than half are trimmed. With lines at 0, 50, 100
    // and 150, a graphic from 30 to 110 first gets {0, 3}; 30 > 25 moves begin to 1 and 110 < 125
    // moves end to 2. The second test measures again, so at least one span remains.
    if (end - begin > 1) {
        if (p > (pos(begin) + pos(begin + 1)) / 2)
            ++begin;
        if (end - begin > 1 && q < (pos(end - 1) + pos(end)) / 2)
            --end;
    }
    return {begin, end};
}

void TableGroup::guessEdges(TableGroupCellEntry& entry, const QRectF& seen)
{
    // Line positions are relative to the table, so the canvas coordinates are shifted by its
    // origin first. Vertical extents choose the rows, horizontal ones the columns.
    const QPointF origin = bounds().topLeft();
    entry.edge[kRowAxis] = edgesNearestPositions(float(seen.top() - origin.y()), float(seen.bottom() - origin.y()), kRowAxis);
    entry.edge[kColumnAxis] = edgesNearestPositions(float(seen.left() - origin.x()), float(seen.right() - origin.x()), kColumnAxis);
}

// ---- Members joining and leaving ---------------------------------------------------------------

void TableGroup::willSetGraphicsTo(const QList<Ref<Graphic>>& graphics)
{
    // Newcomers are straightened before their bounds are measured below, since a turned graphic
    // would be matched to the lines by a different extent. Members that already have a cell keep
    // their rotation.
    for (const Ref<Graphic>& g : graphics)
        if (!entryFor(g.get()) && g->rotation() != 0)
            g->setRotation(0);
    // Nothing is registered for the first filling of an empty table, nor while a grid adjustment
    // is under way.
    if (!allHiddenAndUnhiddenGraphics().isEmpty() && m_adjustingGrid <= 0)
        registerComplexUndo();
    for (const Ref<Graphic>& g : graphics) {
        if (entryFor(g.get()))
            continue;
        // During an adjustment the entry goes in blank and the caller has to supply the span. A
        // graphic listed twice is skipped the second time, because it has its entry by then.
        CellRecord record{g, {}};
        if (m_adjustingGrid <= 0)
            guessEdges(record.entry, g->groupBounds(this));
        mutableCells().insert(g.get(), record);
    }
    Group::willSetGraphicsTo(graphics);
}

void TableGroup::didSetGraphicsFrom(const QList<Ref<Graphic>>& old, const QSet<Graphic*>& removed)
{
    bool collapsed = false;
    if (!removed.isEmpty()) {
        QSet<const Graphic*> current;
        for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics())
            current.insert(member.get());
        // Erasing yields the next iterator, so the loop advances by hand just when an entry is
        // kept.
        for (auto it = mutableCells().begin(); it != mutableCells().end();) {
            if (!current.contains(it.key()))
                it = mutableCells().erase(it);
            else
                ++it;
        }
        // These are bare pointers to members, so they are cleared once their graphic has left;
        // otherwise they could outlive it.
        if (m_constraintPrivilegedCell && !current.contains(m_constraintPrivilegedCell))
            m_constraintPrivilegedCell = nullptr;
        if (m_trackingState.nonretainedGraphic && !current.contains(m_trackingState.nonretainedGraphic))
            m_trackingState.nonretainedGraphic = nullptr;
        // A table that has lost its last member keeps its lines, as there is no cell left to
        // define the grid.
        if (!current.isEmpty())
            for (int axis = 0; axis < 2; ++axis)
                if (collapseEmptySpansOnAxis(axis)) {
                    gcBoundariesOnAxis(axis);
                    collapsed = true;
                }
    }
    Group::didSetGraphicsFrom(old, removed);
    // The bounds follow the reduced grid after the base class has finished its own bookkeeping.
    // The top left corner stays in place, and an enclosing group is told so that it can adapt.
    if (collapsed && !isDeletingGroup() && !allHiddenAndUnhiddenGraphics().isEmpty()) {
        reallySetBounds(QRectF(bounds().topLeft(), gridSize()));
        if (Graphic* enclosing = group())
            enclosing->containedGraphicDidChangeBounds(this);
    }
}

// ---- Making tables -----------------------------------------------------------------------------

Ref<TableGroup> TableGroup::tableWithGraphic(Graphic* graphic)
{
    if (!graphic)
        return {};
    return groupGraphicsAs<TableGroup>({graphic});
}

Ref<TableGroup> TableGroup::tableWithGraphics(const QList<Graphic*>& graphics, qint32 rows, qint32 columns)
{
    // The product is computed in the wider type so that large counts do not overflow. Seven
    // graphics for 2 rows and 3 columns throw, while five are fine and leave one position empty.
    if (rows < 1 || columns < 1 || graphics.size() > qsizetype(rows) * columns)
        throw std::invalid_argument("tableWithGraphics: more graphics than cells");
    // Saved before grouping, while the graphics still have their old bounds: arrangeCells raises
    // m_adjustingGrid, under which fixupCell saves nothing.
    for (Graphic* g : graphics)
        if (g)
            g->saveBoundInfo();
    Ref<TableGroup> table = groupGraphicsAs<TableGroup>(graphics);
    if (table)
        table->arrangeCells(graphics, rows, columns);
    return table;
}

void TableGroup::arrangeCells(const QList<Graphic*>& graphics, qint32 rows, qint32 columns)
{
    ++m_adjustingGrid;
    for (int axis = 0; axis < 2; ++axis) {
        const qint32 n = axis == kRowAxis ? rows : columns;
        m_grid[axis].lines = QList<TableGroupLine>(n + 1);
        m_grid[axis].lastLineIndex = n;
    }
    QList<float> heights(rows, 0), widths(columns, 0);
    qint32 k = 0;
    for (Graphic* g : graphics) {
        TableGroupCellEntry* entry = mutableEntryFor(g);
        if (!entry)
            continue; // not groupable: left out of the table
        // Positions fill row by row, and k counts just the graphics that have an entry, so skipped
        // ones leave no gap. With three columns, the fifth graphic has k = 4 and goes to row 1,
        // column 1.
        const qint32 r = k / columns, c = k % columns;
        ++k;
        entry->edge[kRowAxis] = {r, r + 1};
        entry->edge[kColumnAxis] = {c, c + 1};
        const QRectF seen = g->groupBounds(this);
        heights[r] = std::max(heights[r], float(seen.height()));
        widths[c] = std::max(widths[c], float(seen.width()));
    }
    // The tallest member sets each row and the widest each column. The lines need their final
    // positions before the members are fitted, because the cell rectangles are computed from them.
    setRowsAndColumns(heights, widths);
    fixupAllCells();
    --m_adjustingGrid;
}

void TableGroup::setRowsAndColumns(const QList<float>& rowHeights, const QList<float>& columnWidths)
{
    for (int axis = 0; axis < 2; ++axis) {
        const QList<float>& sizes = axis == kRowAxis ? rowHeights : columnWidths;
        GridDimensionInfo& grid = m_grid[axis];
        grid.lines = QList<TableGroupLine>(sizes.size() + 1);
        grid.lastLineIndex = qint32(sizes.size());
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const TableGroupLine& prev = grid.lines.at(i);
            TableGroupLine& next = grid.lines[i + 1];
            next.position = prev.position + prev.thickness / 2 + std::max(0.0f, sizes.at(i)) + next.thickness / 2;
        }
    }
    // The qualified call runs the basic version and skips overrides in derived classes. The
    // members are not fitted here; both callers in this file do that next with fixupAllCells.
    Graphic::reallySetBounds(QRectF(bounds().topLeft(), gridSize()));
    invalidateDrawingBounds();
}

void TableGroup::setTableBoundsForGraphics(const QList<TableGroupCellBounds>& cells, const QList<Graphic*>& graphics)
{
    // The lists are paired by index, so cells must be at least as long as graphics. A graphic
    // without an entry is passed over without shifting the pairs after it.
    for (qsizetype i = 0; i < graphics.size(); ++i)
        if (TableGroupCellEntry* entry = mutableEntryFor(graphics.at(i)))
            entry->setCellBounds(cells.at(i));
}

Ref<TableGroup> TableGroup::tableWithGraphicsAndBounds(const QList<Graphic*>& graphics,
                                                       const QList<TableGroupCellBounds>& cells,
                                                       const QList<float>& rowHeights,
                                                       const QList<float>& columnWidths)
{
    if (graphics.size() != cells.size() || rowHeights.isEmpty() || columnWidths.isEmpty())
        throw std::invalid_argument("tableWithGraphicsAndBounds: one span per graphic and at least one row and column");
    // All spans are checked before anything is changed, so a refusal leaves the graphics as they
    // were. With three rows, {2, 3} is the last valid single row. Overlaps are accepted, and
    // graphicAtRow then answers the earlier member.
    for (const TableGroupCellBounds& c : cells)
        if (c.rowBegin < 0 || c.rowBegin >= c.rowEnd || c.rowEnd > rowHeights.size() || c.columnBegin < 0
            || c.columnBegin >= c.columnEnd || c.columnEnd > columnWidths.size())
            throw std::invalid_argument("tableWithGraphicsAndBounds: a span lies outside the grid");
    for (Graphic* g : graphics)
        if (g)
            g->saveBoundInfo();
    Ref<TableGroup> table = groupGraphicsAs<TableGroup>(graphics);
    if (!table)
        return table;
    ++table->m_adjustingGrid;
    // The steps depend on each other: line positions first, then spans, then the members fitted to
    // them, then the connections. They all lie between willChange and didChange, so they are
    // announced as one change.
    table->willChange();
    table->setRowsAndColumns(rowHeights, columnWidths);
    table->setTableBoundsForGraphics(cells, graphics);
    table->fixupAllCells();
    table->resetConnections();
    table->didChange(GraphicChangedAll);
    --table->m_adjustingGrid;
    return table;
}

// ---- Text and styles ---------------------------------------------------------------------------

QList<Graphic*> TableGroup::graphicsInReadingOrder() const
{
    QList<Graphic*> order = memberGraphics();
    // Sorts by the first row and then the first column of each span. Members without an entry come
    // last, and ties keep the order of the member list because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [this](const Graphic* a, const Graphic* b) {
        const TableGroupCellEntry* ea = entryFor(a);
        const TableGroupCellEntry* eb = entryFor(b);
        if (!ea || !eb)
            return ea && !eb;
        if (ea->edge[kRowAxis].begin != eb->edge[kRowAxis].begin)
            return ea->edge[kRowAxis].begin < eb->edge[kRowAxis].begin;
        return ea->edge[kColumnAxis].begin < eb->edge[kColumnAxis].begin;
    });
    return order;
}

void TableGroup::addEditableText(QList<TextArea*>& texts)
{
    for (Graphic* g : graphicsInReadingOrder())
        g->addEditableText(texts);
}

void TableGroup::addText(QList<TextArea*>& texts)
{
    for (Graphic* g : graphicsInReadingOrder())
        g->addText(texts);
}

bool TableGroup::canApplyStyle(const QVariantMap& styleDictionary) const
{
    return !isLocked() && styleDictionary.contains(TableStyleKey);
}

void TableGroup::addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const
{
    const qint32 rows = numberOfRows(), columns = numberOfColumns();
    QVariantList styles;
    for (qint32 i = 0; i < rows; ++i)
        for (qint32 j = 0; j < columns; ++j) {
            // An empty position still adds an empty map, as applyStyle finds styles by index in
            // row order. A member spanning several positions is recorded at each of them.
            QVariantMap style;
            if (Graphic* g = graphicAtRow(i, j))
                g->addStyleToDictionary(filterMask, style);
            styles.append(style);
        }
    dictionary.insert(TableStyleKey, QVariantMap{{TableStyleRowCountKey, qint64(std::max(rows, 0))},
                                                 {TableStyleColumnCountKey, qint64(std::max(columns, 0))},
                                                 {TableStyleStylesKey, styles}});
}

void TableGroup::applyStyle(const QVariantMap& styleDictionary)
{
    const QVariantMap table = dictionaryForKey(styleDictionary, TableStyleKey);
    // Missing or unreadable counts become 0 and fail the range test below, leaving the table
    // unchanged.
    const qint64 r = integerFromValue(table.value(TableStyleRowCountKey)).value_or(0);
    const qint64 c = integerFromValue(table.value(TableStyleColumnCountKey)).value_or(0);
    const QVariant stylesValue = table.value(TableStyleStylesKey);
    if (r < 1 || c < 1 || r * c > kMaxTableStylePositions || stylesValue.typeId() != QMetaType::QVariantList)
        return;
    const QVariantList styles = stylesValue.toList();
    // Cells alike take the style alike: the first one's steps are kept for the others to follow.
    const MorvaneStyle::LookKeeping keeping;
    // Each cell's change is the table's change too: outside a batch the table would be measured
    // and redisplayed whole once per cell.
    KMModel* canvas = model();
    // The batch is opened only if none is running, and whoever opens it flushes it, so a caller's
    // own batch is not cut short.
    const bool batch = canvas && !canvas->isAccumlatingGraphicChanges();
    if (batch)
        canvas->accumulateGraphicChanges();
    for (qint32 i = 0; i < numberOfRows(); ++i)
        for (qint32 j = 0; j < numberOfColumns(); ++j) {
            // Beyond the recorded grid, the last row and column repeat. With 2 by 2 styles, row 3
            // and column 2 use index 2 * 1 + 1 = 3, so a distinct first row stays confined to the
            // top. A cell spanning several positions takes their styles one after another.
            const qint64 index = c * std::min<qint64>(r - 1, i) + std::min<qint64>(c - 1, j);
            Graphic* g = graphicAtRow(i, j);
            if (g && index < styles.size() && styles.at(index).typeId() == QMetaType::QVariantMap)
                g->applyStyle(styles.at(index).toMap());
        }
    if (batch)
        canvas->flushGraphicChanges();
}

bool TableGroup::isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const
{
    const auto* table = dynamic_cast<const TableGroup*>(other);
    if (!table)
        return false;
    // Only the positions both tables have are compared: a table of two rows can be similar to one
    // of five, and tables with no common position count as similar.
    const qint32 rows = std::min(numberOfRows(), table->numberOfRows());
    const qint32 columns = std::min(numberOfColumns(), table->numberOfColumns());
    for (qint32 i = 0; i < rows; ++i)
        for (qint32 j = 0; j < columns; ++j) {
            const Graphic* mine = graphicAtRow(i, j);
            const Graphic* theirs = table->graphicAtRow(i, j);
            if (!mine || !theirs) {
                // Two empty positions match; an empty one against a filled one does not.
                if (mine != theirs)
                    return false;
                continue;
            }
            if (!mine->isSimilarToGraphic(theirs, filterStyles))
                return false;
        }
    return true;
}
