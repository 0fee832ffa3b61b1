// Editing a table: rows and columns added as copies of a neighbour, removed, resized; a table
// rebuilt from strips; a cell's graphic replaced; flips; and the grid algebra underneath
// (inserting a boundary line, moving lines, filling a new span with copies, merging a span away,
// dropping unused lines). Cells removed during a drag of the table's own knob are parked so that
// the same drag can bring them back.
#include "graphics/TableGroup.h"

#include "document/KMModel.h"
#include "graphics/TrackingLoop.h"

#include "Foundation/UndoManager.h"
#include "MorvaneShapes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Raises the table's grid-adjusting counter for a scope.
class AdjustingGrid {
public:
    explicit AdjustingGrid(TableGroup& table) : m_table(table) { m_table.beginAdjustingGrid(); }
    ~AdjustingGrid() { m_table.endAdjustingGrid(); }
    AdjustingGrid(const AdjustingGrid&) = delete;
    AdjustingGrid& operator=(const AdjustingGrid&) = delete;

private:
    TableGroup& m_table;
};

int otherAxisOf(int axis)
{
    return 1 - axis;
}

} // namespace

void TableGroup::nameUndoAction(const char* name)
{
    if (UndoManager* undo = undoManager())
        undo->setActionName(MorvaneUndoActionName(QString::fromLatin1(name)));
}

void TableGroup::setBoundsToGridSize(bool undoable)
{
    const QRectF target(bounds().topLeft(), gridSize());
    if (undoable)
        setBounds(target);
    else
        reallySetBounds(target);
    // A size Group refuses (below its minimum) leaves the cells where they were: fit them anyway.
    fixupAllCells();
}

// ---- Grid algebra ------------------------------------------------------------------------------

qint32 TableGroup::insertBoundaryOnAxis(int axis, qint32 after)
{
    GridDimensionInfo& grid = m_grid[axis];
    if (grid.lastLineIndex < 0) {
        grid.lines = {TableGroupLine{}};
        grid.lastLineIndex = 0;
        return 0;
    }
    if (after >= grid.lastLineIndex) {
        grid.lines.append(grid.lines.last());
        return ++grid.lastLineIndex;
    }
    const qint32 k = std::max(after, qint32(-1));
    const qint32 copied = std::max(k, qint32(0));
    const qint32 result = k < 0 ? 0 : k + 1;
    grid.lines.insert(copied + 1, grid.lines.at(copied));
    ++grid.lastLineIndex;
    for (CellRecord& record : mutableCells()) {
        CellDimensionInfo& e = record.entry.edge[axis];
        if (e.begin >= result)
            ++e.begin;
        if (e.end >= result)
            ++e.end;
    }
    return result;
}

void TableGroup::setWidthOfSpan(float width, qint32 a, qint32 b, int axis)
{
    const float delta = width - widthOfSpan(a, b, axis);
    GridDimensionInfo& grid = m_grid[axis];
    for (qint32 i = b; i <= grid.lastLineIndex; ++i)
        grid.lines[i].position += delta;
    invalidateDrawingBounds();
}

QList<Ref<Graphic>> TableGroup::duplicateVectorOnAxis(int axis, qint32 n, bool fromLeft, SpanCopying* copying)
{
    struct Listed {
        Graphic* graphic;
        TableGroupCellEntry entry;
    };
    QList<Listed> listed;
    QList<Graphic*> scanned;
    if (copying && copying->candidatesKnown) {
        scanned = copying->candidates;
    } else {
        for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics())
            scanned.append(member.get());
        if (copying)
            for (const Ref<Graphic>& copy : std::as_const(copying->pending))
                scanned.append(copy.get());
    }
    for (Graphic* graphic : std::as_const(scanned)) {
        TableGroupCellEntry* entry = mutableEntryFor(graphic);
        if (!entry)
            continue;
        CellDimensionInfo& e = entry->edge[axis];
        TableGroupCellEntry copy = *entry;
        copy.edge[axis] = {n, n + 1};
        if (fromLeft) {
            if (e.begin == n) {
                e.begin = n + 1;
            } else if (e.end == n) {
                if (e.begin + 1 >= n)
                    listed.append({graphic, copy});
                else
                    e.end = n + 1;
            }
        } else if (e.begin == n && e.end <= n + 2) {
            listed.append({graphic, copy});
            e.begin = n + 1;
        }
    }
    QList<Ref<Graphic>> added;
    if (listed.isEmpty())
        return added;
    QList<Graphic*> toCopy;
    QList<TableGroupCellEntry> copyEntries;
    for (const Listed& l : std::as_const(listed)) {
        bool returned = false;
        if (m_replacementCellsStack) {
            auto& stack = *m_replacementCellsStack;
            const auto it = std::find_if(stack.begin(), stack.end(),
                                         [&](const TableGroupCellExpelled& parked) { return parked == l.entry; });
            if (it != stack.end()) {
                Ref<Graphic> back = it->takeGraphic();
                stack.erase(it);
                mutableCells().insert(back.get(), CellRecord{back, l.entry});
                added.append(back);
                returned = true;
            }
        }
        if (!returned) {
            // A copy of a copy made in this step is a copy of its source: the source's archive,
            // written once, serves them all.
            toCopy.append(copying ? copying->sourceOf.value(l.graphic, l.graphic) : l.graphic);
            copyEntries.append(l.entry);
        }
    }
    QList<Ref<Graphic>> copies;
    if (KMModel* canvas = model()) {
        if (copying) {
            QList<QVariantMap> archives;
            for (Graphic* source : std::as_const(toCopy)) {
                auto known = copying->archives.constFind(source);
                if (known == copying->archives.cend())
                    known = copying->archives.insert(source, canvas->duplicationArchives({source}).first());
                archives.append(*known);
            }
            copies = canvas->graphicsFromDuplicationArchives(archives, toCopy);
        } else {
            copies = canvas->duplicatedGraphics(toCopy);
        }
    } else {
        for (Graphic* g : std::as_const(toCopy))
            if (Ref<Graphic> c = g->copy())
                copies.append(c);
    }
    // A graphic the archive cannot make again is left out, and its span stays uncovered until
    // the uncovered spans collapse.
    for (qsizetype i = 0; i < copies.size() && i < copyEntries.size(); ++i) {
        mutableCells().insert(copies.at(i).get(), CellRecord{copies.at(i), copyEntries.at(i)});
        if (copying)
            copying->sourceOf.insert(copies.at(i).get(), toCopy.at(i));
        added.append(copies.at(i));
    }
    return added;
}

void TableGroup::adoptCells(const QList<Ref<Graphic>>& added)
{
    if (added.isEmpty())
        return;
    setGraphics(allHiddenAndUnhiddenGraphics() + added);
    // The archive names cells by their identifiers: each copy needs one of its own.
    if (model())
        for (const Ref<Graphic>& g : added)
            g->getUID();
}

void TableGroup::deleteToRight(bool toRight, qint32 k, int axis)
{
    const qint32 o = toRight ? k + 1 : k - 1;
    QList<TableGroupCellExpelled> expelled;
    QList<Ref<Graphic>> kept;
    for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics()) {
        TableGroupCellEntry* entry = mutableEntryFor(member.get());
        if (!entry) {
            kept.append(member);
            continue;
        }
        // A parked cell keeps the span it had, which is what a later split of the same drag asks
        // for when it brings the cell back.
        const TableGroupCellEntry had = *entry;
        CellDimensionInfo& e = entry->edge[axis];
        if (e.begin == o)
            e.begin = k;
        if (e.end == o)
            e.end = k;
        if (e.begin >= e.end)
            expelled.append(TableGroupCellExpelled(had, member));
        else
            kept.append(member);
    }
    if (m_fixedPointLine[axis] > 0)
        --m_fixedPointLine[axis];
    if (expelled.isEmpty())
        return;
    setGraphics(kept);
    for (TableGroupCellExpelled& parked : expelled)
        parked.graphic()->setLayer(nullptr);
    if (m_replacementCellsStack)
        m_replacementCellsStack->insert(m_replacementCellsStack->begin(), expelled.begin(), expelled.end());
    else
        for (TableGroupCellExpelled& gone : expelled)
            gone.deleteGraphic();
}

void TableGroup::gcBoundariesOnAxis(int axis)
{
    GridDimensionInfo& grid = m_grid[axis];
    const qint32 last = grid.lastLineIndex;
    if (last < 0)
        return;
    QList<int> edges(last + 1, 0);
    for (const CellRecord& record : std::as_const(m_graphicInfo)) {
        const CellDimensionInfo& e = record.entry.edge[axis];
        if (e.begin >= 0 && e.begin <= last)
            ++edges[e.begin];
        if (e.end >= 0 && e.end <= last)
            ++edges[e.end];
    }
    // Two used lines at one position merge, unless a cell lies between just those two: it would
    // be left with no span at all.
    QSet<qint32> mayNotMerge;
    QList<qint32> newIndex;
    QList<TableGroupLine> kept;
    for (;;) {
        newIndex = QList<qint32>(last + 1, -1);
        kept.clear();
        QList<qint32> keptFrom;
        for (qint32 i = 0; i <= last; ++i) {
            if (edges.at(i) == 0)
                continue;
            if (!kept.isEmpty() && kept.last().position == grid.lines.at(i).position && !mayNotMerge.contains(i)) {
                newIndex[i] = qint32(kept.size()) - 1;
                continue;
            }
            kept.append(grid.lines.at(i));
            newIndex[i] = qint32(kept.size()) - 1;
        }
        qint32 blocked = -1;
        for (const CellRecord& record : std::as_const(m_graphicInfo)) {
            const CellDimensionInfo& e = record.entry.edge[axis];
            if (e.begin >= 0 && e.end <= last && e.begin < e.end && newIndex.at(e.begin) == newIndex.at(e.end)) {
                blocked = e.end;
                break;
            }
        }
        if (blocked < 0)
            break;
        mayNotMerge.insert(blocked);
    }
    grid.lines = kept;
    grid.lastLineIndex = qint32(kept.size()) - 1;
    for (CellRecord& record : mutableCells()) {
        CellDimensionInfo& e = record.entry.edge[axis];
        if (e.begin >= 0 && e.begin <= last)
            e.begin = newIndex.at(e.begin);
        if (e.end >= 0 && e.end <= last)
            e.end = newIndex.at(e.end);
    }
}

bool TableGroup::collapseEmptySpansOnAxis(int axis)
{
    const qint32 last = m_grid[axis].lastLineIndex;
    if (last < 1)
        return false;
    QList<bool> covered(last, false);
    for (const CellRecord& record : std::as_const(m_graphicInfo)) {
        const CellDimensionInfo& e = record.entry.edge[axis];
        for (qint32 s = std::max(e.begin, qint32(0)); s < std::min(e.end, last); ++s)
            covered[s] = true;
    }
    // Only a width that changes counts: an operation that emptied a span of width 0 on purpose
    // (removing a row) drops its lines itself, while it still counts them.
    bool changed = false;
    for (qint32 s = last - 1; s >= 0; --s)
        if (!covered.at(s) && widthOfSpan(s, s + 1, axis) != 0) {
            setWidthOfSpan(0, s, s + 1, axis);
            changed = true;
        }
    return changed;
}

void TableGroup::forceAxisToHaveSpans(int axis, qint32 n)
{
    const qint32 spans = m_grid[axis].lastLineIndex;
    if (spans < 1 || spans >= n)
        return;
    const float average = m_grid[axis].lines.at(spans).position / float(spans);
    while (m_grid[axis].lastLineIndex < n) {
        const qint32 m = insertBoundaryOnAxis(axis, m_grid[axis].lastLineIndex);
        setWidthOfSpan(average, m - 1, m, axis);
    }
}

void TableGroup::flipEdgesOnAxis(int axis)
{
    GridDimensionInfo& grid = m_grid[axis];
    const qint32 last = grid.lastLineIndex;
    if (last < 1)
        return;
    for (CellRecord& record : mutableCells()) {
        CellDimensionInfo& e = record.entry.edge[axis];
        e = {last - e.end, last - e.begin};
    }
    // The lines are mirrored too, so that rows and columns of unequal sizes still match the
    // mirrored members.
    const float length = grid.lines.at(last).position;
    QList<TableGroupLine> mirrored(last + 1);
    for (qint32 i = 0; i <= last; ++i)
        mirrored[i] = {length - grid.lines.at(last - i).position, grid.lines.at(last - i).thickness};
    grid.lines = mirrored;
}

void TableGroup::tableFlip(bool horizontal)
{
    if (horizontal)
        Group::flipHorizontally();
    else
        Group::flipVertically();
    flipEdgesOnAxis(horizontal ? kColumnAxis : kRowAxis);
    const AdjustingGrid adjusting(*this);
    fixupAllCells();
}

void TableGroup::flipHorizontally()
{
    tableFlip(true);
}

void TableGroup::flipVertically()
{
    tableFlip(false);
}

// ---- Rows and columns --------------------------------------------------------------------------

void TableGroup::duplicateSpan(int axis, qint32 index)
{
    const float w = widthOfSpan(index, index + 1, axis);
    willChange();
    registerComplexUndo();
    nameUndoAction(axis == kRowAxis ? "Add Row" : "Add Column");
    {
        const AdjustingGrid adjusting(*this);
        // The snapshot above undoes all of it, in one step.
        const TrackingLoop::UndoRegistrationOff quiet(undoManager());
        const qint32 m = insertBoundaryOnAxis(axis, index + 1);
        setWidthOfSpan(w, m - 1, m, axis);
        adoptCells(duplicateVectorOnAxis(axis, m - 1, true));
        // A new row negotiates its size with an enclosing group; a new column is stored as is.
        setBoundsToGridSize(axis == kRowAxis);
    }
    didChange(GraphicChangedAll);
}

void TableGroup::removeSpan(int axis, qint32 index)
{
    gridLine(index + 1, axis); // range check before anything changes
    // The last row or column stays: a table without one has no cells, and deleting the table
    // is the delete command's job.
    if (m_grid[axis].lastLineIndex <= 1)
        return;
    willChange();
    registerComplexUndo();
    nameUndoAction(axis == kRowAxis ? "Remove Row" : "Remove Column");
    {
        const AdjustingGrid adjusting(*this);
        const TrackingLoop::UndoRegistrationOff quiet(undoManager());
        setWidthOfSpan(0, index, index + 1, axis);
        deleteToRight(true, index, axis);
        gcBoundariesOnAxis(axis);
        if (!isDeletingGroup())
            setBoundsToGridSize(false);
    }
    didChange(GraphicChangedAll);
}

void TableGroup::duplicateRow(qint32 row)
{
    duplicateSpan(kRowAxis, row);
}

void TableGroup::duplicateColumn(qint32 column)
{
    duplicateSpan(kColumnAxis, column);
}

void TableGroup::removeRow(qint32 row)
{
    removeSpan(kRowAxis, row);
}

void TableGroup::removeColumn(qint32 column)
{
    removeSpan(kColumnAxis, column);
}

void TableGroup::setWidthOfSpanUndoably(float width, qint32 index, int axis)
{
    gridLine(index + 1, axis);
    registerUndoGridPositions();
    willChange();
    const AdjustingGrid adjusting(*this);
    setWidthOfSpan(std::isfinite(width) ? std::max(width, 0.0f) : widthOfSpan(index, index + 1, axis), index, index + 1, axis);
    setBoundsToGridSize(false);
    didChange(GraphicChangedAll);
}

void TableGroup::setWidthOfRow(float height, qint32 row)
{
    setWidthOfSpanUndoably(height, row, kRowAxis);
}

void TableGroup::setWidthOfColumn(float width, qint32 column)
{
    setWidthOfSpanUndoably(width, column, kColumnAxis);
}

void TableGroup::setPositionOfBoundary(float position, qint32 line, bool horizontal)
{
    const int axis = horizontal ? kRowAxis : kColumnAxis;
    TableGroupLine& moved = lineRef(line, axis, "setPosition:ofBoundary:horizontal:");
    registerUndoGridPositions();
    // A line stays between its neighbours: the positions never decrease.
    const GridDimensionInfo& grid = m_grid[axis];
    float p = std::isfinite(position) ? position : moved.position;
    if (line > 0)
        p = std::max(p, grid.lines.at(line - 1).position);
    if (line < grid.lastLineIndex)
        p = std::min(p, grid.lines.at(line + 1).position);
    if (moved.position == p)
        return;
    const AdjustingGrid adjusting(*this);
    moved.position = p;
    for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics())
        if (const TableGroupCellEntry* e = entryFor(member.get()); e && (e->edge[axis].begin == line || e->edge[axis].end == line))
            fixupCell(member.get());
    didChange(GraphicChangedAll);
}

void TableGroup::insertGraphicsAtPosition(const QList<Ref<Graphic>>& graphics, qint32 position, bool asRow)
{
    const int axis = asRow ? kRowAxis : kColumnAxis;
    const int across = otherAxisOf(axis);
    if (graphics.size() != m_grid[across].lastLineIndex)
        throw std::invalid_argument(QStringLiteral("Wrong number of cells (%1) supplied to %2")
                                        .arg(graphics.size())
                                        .arg(QStringLiteral("insertGraphics:atPosition:asRow:"))
                                        .toStdString());
    const qint32 last = m_grid[axis].lastLineIndex;
    const qint32 k = std::clamp(position, qint32(0), last);
    const float w = k < last ? widthOfSpan(k, k + 1, axis) : widthOfSpan(last - 1, last, axis);
    willChange();
    registerComplexUndo();
    nameUndoAction(asRow ? "Add Row" : "Add Column");
    {
        const AdjustingGrid adjusting(*this);
        // The snapshot above undoes all of it, in one step.
        const TrackingLoop::UndoRegistrationOff quiet(undoManager());
        const qint32 m = insertBoundaryOnAxis(axis, k);
        setWidthOfSpan(w, m - 1, m, axis);
        // The cells that began at the copied line keep their own row or column rather than
        // stretching over the new one, which the new graphics fill.
        for (CellRecord& record : mutableCells())
            if (record.entry.edge[axis].begin == m - 1)
                record.entry.edge[axis].begin = m;
        for (qsizetype i = 0; i < graphics.size(); ++i) {
            CellRecord record{graphics.at(i), {}};
            record.entry.edge[axis] = {m - 1, m};
            record.entry.edge[across] = {qint32(i), qint32(i) + 1};
            mutableCells().insert(graphics.at(i).get(), record);
        }
        setGraphics(allHiddenAndUnhiddenGraphics() + graphics);
        if (model())
            for (const Ref<Graphic>& g : graphics)
                g->getUID();
        setBoundsToGridSize(true);
    }
    didChange(GraphicChangedAll);
}

void TableGroup::setGraphicsAttachingStrips(const QList<Ref<Graphic>>& graphics, const QList<QList<Graphic*>>& strips, int axis)
{
    if (strips.isEmpty() || strips.size() > kMaxArchivedLinesPerAxis || strips.first().size() > kMaxArchivedLinesPerAxis)
        throw std::invalid_argument("setGraphics:attachingStrips:widths:alongAxis: no strips, or too many");
    const int across = otherAxisOf(axis);
    willChange();
    registerComplexUndo();
    {
        const AdjustingGrid adjusting(*this);
        // The snapshot above undoes all of it, in one step.
        const TrackingLoop::UndoRegistrationOff quiet(undoManager());
        forceAxisToHaveSpans(axis, qint32(strips.size()));
        forceAxisToHaveSpans(across, qint32(strips.first().size()));
        for (qsizetype i = 0; i < strips.size(); ++i)
            for (qsizetype j = 0; j < strips.at(i).size(); ++j) {
                Graphic* g = strips.at(i).at(j);
                if (!g)
                    continue;
                CellRecord record{Ref<Graphic>(g), {}};
                record.entry.edge[axis] = {qint32(i), qint32(i) + 1};
                record.entry.edge[across] = {qint32(j), qint32(j) + 1};
                mutableCells().insert(g, record);
            }
        gcBoundariesOnAxis(axis);
        gcBoundariesOnAxis(across);
        reallySetBounds(QRectF(bounds().topLeft(), gridSize()));
        setGraphics(graphics);
        fixupAllCells();
    }
    didChange(GraphicChangedAll);
}

void TableGroup::replaceGraphic(Graphic* member, const Ref<Graphic>& replacement)
{
    if (!replacement || member == replacement.get())
        return;
    const TableGroupCellEntry* entry = entryFor(member);
    if (!entry)
        return;
    const TableGroupCellEntry cell = *entry;
    const QRectF rect = containedGraphicWillChangeBounds(member, replacement->bounds(), replacement->rotation());
    mutableCells().insert(replacement.get(), CellRecord{replacement, cell});
    Group::replaceGraphic(member, replacement);
    mutableCells().remove(member);
    replacement->setBounds(rect);
    containedGraphicDidChangeBounds(replacement.get());
}

// ---- Dragging the table's own edge -------------------------------------------------------------

bool TableGroup::extendAxisToApproximateBounds(int axis, float start, float end, float* origin)
{
    if (!origin || m_grid[axis].lastLineIndex < 1)
        return false;
    float o = *origin;
    const CellDimensionInfo near = edgesNearestPositions(start - o, end - o, axis);
    const qint32 last = m_grid[axis].lastLineIndex;
    // Whole spans, rounded half up; never so many that the axis passes the archive's limit.
    const qint32 room = std::max(qint32(0), kMaxArchivedLinesPerAxis - 1 - last);
    const auto spansFor = [room](float excess, float width) -> qint32 {
        if (!(width > 0) || !(excess > 0))
            return 0;
        const double n = std::floor(double(excess) / double(width) + 0.5);
        return qint32(std::min<double>(n, room));
    };
    qint32 atStart = near.begin > 0 ? -near.begin : spansFor(o - start, widthOfSpan(0, 1, axis));
    qint32 atEnd = near.end < last ? near.end - last
                                   : spansFor(end - (o + gridLine(last, axis).position), widthOfSpan(last - 1, last, axis));
    if (atStart > 0 && atEnd > 0 && atStart + atEnd > room)
        atEnd = std::max(qint32(0), room - atStart);
    if (atStart == 0 && atEnd == 0)
        return false;
    registerComplexUndo();
    const AdjustingGrid adjusting(*this);
    // The snapshot above undoes the whole step; the cells added join the members at once, not
    // one span at a time.
    const TrackingLoop::UndoRegistrationOff quiet(undoManager());
    SpanCopying copying;
    if (atEnd > 0) {
        // Only the cells ending on the last line can touch it; after each new span, those that
        // stretched over it and the copies in it.
        copying.candidatesKnown = true;
        const qint32 former = m_grid[axis].lastLineIndex;
        for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics())
            if (const TableGroupCellEntry* e = entryFor(member.get()); e && e->edge[axis].end == former)
                copying.candidates.append(member.get());
    }
    for (qint32 i = 0; i < atEnd; ++i) {
        const qint32 former = m_grid[axis].lastLineIndex;
        const float w = widthOfSpan(former - 1, former, axis);
        const qint32 m = insertBoundaryOnAxis(axis, former);
        setWidthOfSpan(w, m - 1, m, axis);
        const QList<Ref<Graphic>> copies = duplicateVectorOnAxis(axis, former, true, &copying);
        QList<Graphic*> next;
        for (Graphic* candidate : std::as_const(copying.candidates))
            if (const TableGroupCellEntry* e = entryFor(candidate); e && e->edge[axis].end == m)
                next.append(candidate);
        for (const Ref<Graphic>& copy : copies)
            next.append(copy.get());
        copying.candidates = next;
        copying.pending += copies;
    }
    copying.candidatesKnown = false;
    for (qint32 i = 0; i < atStart; ++i) {
        const float w = widthOfSpan(0, 1, axis);
        insertBoundaryOnAxis(axis, 0);
        setWidthOfSpan(w, 0, 1, axis);
        copying.pending += duplicateVectorOnAxis(axis, 0, false, &copying);
        o -= gridLine(1, axis).position;
    }
    const QList<Ref<Graphic>> added = copying.pending;
    adoptCells(added);
    qint32 lastNow = m_grid[axis].lastLineIndex;
    for (qint32 left = -atEnd; left > 0 && lastNow > 1; --left) {
        deleteToRight(true, lastNow - 1, axis);
        --lastNow;
    }
    if (atStart < 0) {
        const qint32 count = -atStart;
        o += gridLine(std::min(count, std::max(lastNow - 1, qint32(0))), axis).position;
        for (qint32 m = 1; m <= count && m < lastNow; ++m) {
            setWidthOfSpan(0, m - 1, m, axis);
            deleteToRight(false, m, axis);
        }
    }
    gcBoundariesOnAxis(axis);
    *origin = o;
    return true;
}
