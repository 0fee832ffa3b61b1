// How a table answers resizing: the whole table scales its rows and columns; a dragged cell
// pushes the lines of its row and column while the line on the far side stays put on the canvas;
// rows and columns then grow until no cell is smaller than its content needs and shrink where
// every cell has room to spare. Every step is undone through snapshots of the grid.
#include "graphics/TableGroup.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "geometry/KMGeometry.h"
#include "graphics/KMKnobTrackingState.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"
#include "MorvaneShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A change on one axis can queue the other again, so applyConstraints stops after this many passes
// instead of looping until nothing is queued.
constexpr int kMaxConstraintPasses = 3;

// A difference of exactly the tolerance still counts as equal, so rounding between float line
// positions and qreal bounds does not trigger another layout.
bool sizesDiffer(qreal a, qreal b)
{
    return std::abs(a - b) > TableGroup::kCellFitTolerance;
}

} // namespace

// ---- Knobs -------------------------------------------------------------------------------------

void TableGroup::setFixedLine(int axis, qint32 line)
{
    m_fixedPointLine[axis] = line;
    // An index outside the grid is stored all the same but leaves the fixed point as it was;
    // applyConstraints repeats the range check before it uses the index.
    if (line < 0 || line > m_grid[axis].lastLineIndex)
        return;
    // Line positions count from the table's origin, so the canvas position is the origin plus the
    // line's offset.
    const qreal position = m_grid[axis].lines.at(line).position;
    if (axis == kColumnAxis)
        m_fixedPoint.setX(bounds().x() + position);
    else
        m_fixedPoint.setY(bounds().y() + position);
}

// Takes the canvas position from the caller instead of working it out from bounds() and the grid,
// so the line need not exist yet.
void TableGroup::setFixedLineAt(int axis, qint32 line, qreal canvasPosition)
{
    m_fixedPointLine[axis] = line;
    if (axis == kColumnAxis)
        m_fixedPoint.setX(canvasPosition);
    else
        m_fixedPoint.setY(canvasPosition);
}

void TableGroup::pressKnob(int knob, KMAbstractDrawingView* view, bool invalidate)
{
    // While this stack exists, deleteToRight parks cells in it and duplicateVectorOnAxis takes
    // them back. An existing stack is kept, so cells parked earlier in the press are not lost.
    if (knob != 0 && !m_replacementCellsStack)
        m_replacementCellsStack = std::make_unique<std::deque<TableGroupCellExpelled>>();
    Group::pressKnob(knob, view, invalidate);
    qint32 x = 0, y = 0;
    if (knob != 0 && KMKnobToXY(quint32(knob), &x, &y)) {
        m_fixedPointLine[0] = m_fixedPointLine[1] = -1;
        if (y > 0)
            setFixedLine(kRowAxis, 0);
        else if (y < 0)
            setFixedLine(kRowAxis, numberOfRows());
        if (x > 0)
            setFixedLine(kColumnAxis, 0);
        else if (x < 0)
            setFixedLine(kColumnAxis, numberOfColumns());
    }
    if (knob == 0) {
        if (m_replacementCellsStack) {
            // The stack is moved out of the member before its cells are deleted, so code reached
            // from a deletion finds no stack to park in or take from.
            std::unique_ptr<std::deque<TableGroupCellExpelled>> parked = std::move(m_replacementCellsStack);
            for (TableGroupCellExpelled& cell : *parked)
                cell.deleteGraphic();
        }
        // A released knob pins nothing: later edits may move the table's origin again.
        m_fixedPointLine[0] = m_fixedPointLine[1] = -1;
    }
}

void TableGroup::containedGraphicPressedKnob(Graphic* member, int knob, KMAbstractDrawingView* view)
{
    for (const Ref<Graphic>& other : allHiddenAndUnhiddenGraphics()) {
        if (other.get() == member)
            continue;
        if (knob != 0)
            other->startManipulationByGroup();
        else
            other->stopManipulationByGroup();
    }
    // Cleared ahead of the early return, so a call without a view, a cell entry or a knob
    // direction leaves no tracked edge or pinned line from an earlier drag.
    m_trackingState = TrackingState{};
    m_fixedPointLine[0] = m_fixedPointLine[1] = -1;
    qint32 x = 0, y = 0;
    const TableGroupCellEntry* entry = entryFor(member);
    if (!view || !entry || !KMKnobToXY(quint32(knob), &x, &y))
        return;
    registerUndoGridPositions();
    const CellDimensionInfo rows = entry->edge[kRowAxis];
    const CellDimensionInfo columns = entry->edge[kColumnAxis];
    if (y > 0) {
        m_trackingState.span[kRowAxis].end = rows.end;
        setFixedLine(kRowAxis, rows.begin);
    } else if (y < 0) {
        m_trackingState.span[kRowAxis].begin = rows.begin;
        setFixedLine(kRowAxis, rows.end);
    }
    if (x > 0) {
        m_trackingState.span[kColumnAxis].end = columns.end;
        setFixedLine(kColumnAxis, columns.begin);
    } else if (x < 0) {
        m_trackingState.span[kColumnAxis].begin = columns.begin;
        setFixedLine(kColumnAxis, columns.end);
    }
    m_trackingState.nonretainedGraphic = member;
}

QString TableGroup::mouseTipWhileMovingKnob(const KMKnobTrackingState& state, KMAbstractDrawingView* view) const
{
    // The text is looked up with printf-style places, which QString::arg does not fill, so they
    // are rewritten afterwards: rows become %1 and columns %2.
    if (state.knob == 2 || state.knob == 4 || state.knob == 6 || state.knob == 8)
        return KFLocalizedString(QStringLiteral("rows: %d\ncols: %d"), QString(), MorvaneShapesBundleIdentifier)
            .replace(QStringLiteral("rows: %d"), QStringLiteral("rows: %1"))
            .replace(QStringLiteral("cols: %d"), QStringLiteral("cols: %2"))
            .arg(numberOfRows())
            .arg(numberOfColumns());
    return Group::mouseTipWhileMovingKnob(state, view);
}

// ---- Cells changing ----------------------------------------------------------------------------

QRectF TableGroup::containedGraphicWillChangeBounds(Graphic* member, const QRectF& proposed, float memberRotation)
{
    // Called for its effects only; the rectangle it returns is not used.
    Group::containedGraphicWillChangeBounds(member, proposed, memberRotation);
    const TableGroupCellEntry* entry = entryFor(member);
    // An entry that is incomplete or ends past the last line has no cell rectangle to compare
    // with, so the proposal is granted unchanged after a warning.
    if (!entry || !entry->isComplete() || entry->edge[kRowAxis].end > numberOfRows()
        || entry->edge[kColumnAxis].end > numberOfColumns()) {
        qWarning().noquote() << QStringLiteral("Table cell %1 not in %2")
                                    .arg(member ? member->shortHumanReadableDescription() : QStringLiteral("(null)"),
                                         shortHumanReadableDescription());
        return proposed;
    }
    // The cell's rectangle lies along the table's axes, so the member's size is compared after
    // turning it by its angle relative to the table: 40 by 20 at 90 degrees takes up 20 by 40.
    const float d = memberRotation - rotation();
    const QSizeF turned = KMSizeOfCircumscribedRectAtAngle(proposed.size(), d);
    const QRectF cell = boundsFromEdges(*entry);
    if (turned.width() >= cell.width() && turned.height() >= cell.height())
        return proposed;
    // Only at multiples of 90 degrees does a member's width or height run along a single axis of
    // the grid; at other angles the proposal passes without a lower limit.
    const double turn = normalizedRotation(d);
    if (std::fmod(turn, 90.0) != 0)
        return proposed;
    qreal leastWidth = 0, leastHeight = 0;
    // The limits are the largest minimum width among cells beginning in the same column and the
    // largest minimum height among those beginning in the same row. The member itself is included;
    // a cell that merely stretches across from an earlier line is not.
    for (const CellRecord& record : std::as_const(m_graphicInfo)) {
        const QSizeF least = record.member->minimumSize();
        if (record.entry.edge[kColumnAxis].begin == entry->edge[kColumnAxis].begin)
            leastWidth = std::max(leastWidth, least.width());
        if (record.entry.edge[kRowAxis].begin == entry->edge[kRowAxis].begin)
            leastHeight = std::max(leastHeight, least.height());
    }
    // After a quarter turn the member's width runs along the row axis. With limits of 30 for the
    // column and 10 for the row, the member must be at least 10 wide and 30 high.
    if (std::fmod(turn, 180.0) == 90)
        std::swap(leastWidth, leastHeight);
    QRectF granted = proposed;
    granted.setWidth(std::max(proposed.width(), leastWidth));
    granted.setHeight(std::max(proposed.height(), leastHeight));
    return granted;
}

void TableGroup::containedGraphicDidChangeBounds(Graphic* member)
{
    // Cells moved by the table's own layout report back here; the flag, set below and in
    // applyConstraints, stops them from moving the lines again.
    if (flags().manipulatingBounds)
        return;
    // A change made outside a grid adjustment and outside the member's own manipulation gets its
    // snapshot here, before any line moves. A knob drag registered one when the knob was pressed.
    if (m_adjustingGrid <= 0 && member && !member->isManipulatingBounds())
        registerUndoGridPositions();
    const TableGroupCellEntry* entry = entryFor(member);
    if (!entry || !entry->isComplete() || entry->edge[kRowAxis].end > numberOfRows()
        || entry->edge[kColumnAxis].end > numberOfColumns())
        return;
    const bool was = flags().manipulatingBounds;
    ++m_adjustingGrid;
    markManipulating(true);
    const QRectF seen = member->groupBounds(this);
    const QRectF cell = boundsFromEdges(*entry);
    const CellDimensionInfo rows = entry->edge[kRowAxis];
    const CellDimensionInfo columns = entry->edge[kColumnAxis];
    if (sizesDiffer(seen.width(), cell.width())) {
        setWidthOfSpan(float(seen.width()), columns.begin, columns.end, kColumnAxis);
        addPendingRange(kColumnAxis, columns.begin, columns.end);
    }
    if (sizesDiffer(seen.height(), cell.height())) {
        setWidthOfSpan(float(seen.height()), rows.begin, rows.end, kRowAxis);
        addPendingRange(kRowAxis, rows.begin, rows.end);
    }
    // enforceMinimumSizesForAxis measures this cell by its actual bounds and does not refit it, so
    // the size just given to it stands.
    m_constraintPrivilegedCell = member;
    const CellDimensionInfo* tracked = m_trackingState.span;
    for (const Ref<Graphic>& other : allHiddenAndUnhiddenGraphics()) {
        const TableGroupCellEntry* e = entryFor(other.get());
        if (other.get() == member || !e)
            continue;
        // Only cells sharing a dragged edge are refitted straight away. An edge that is not
        // tracked is negative and matches no cell.
        const bool shares = (tracked[kRowAxis].begin >= 0 && e->edge[kRowAxis].begin == tracked[kRowAxis].begin)
                            || (tracked[kRowAxis].end >= 0 && e->edge[kRowAxis].end == tracked[kRowAxis].end)
                            || (tracked[kColumnAxis].begin >= 0 && e->edge[kColumnAxis].begin == tracked[kColumnAxis].begin)
                            || (tracked[kColumnAxis].end >= 0 && e->edge[kColumnAxis].end == tracked[kColumnAxis].end);
        if (shares)
            fixupCell(other.get());
    }
    markManipulating(was);
    --m_adjustingGrid;
    invalidateDrawingBounds();
    resetPath();
    didChange(GraphicChangedAll | GraphicChangedOffset);
    needsApplyConstraints();
    resetConnections();
}

// Refused while the table itself is laying out its cells, whose sizes then come from the grid.
bool TableGroup::containedGraphicCanShrink(const Graphic* member) const
{
    Q_UNUSED(member);
    return !flags().manipulatingBounds;
}

bool TableGroup::containedGraphicShouldImplicitlyDelete(const Graphic* member) const
{
    Q_UNUSED(member);
    // Only the shape of the grid decides, not the member: a table of 1 by 4 answers yes, one of 2
    // by 2 no.
    return numberOfRows() == 1 || numberOfColumns() == 1;
}

bool TableGroup::containedGraphicShouldImplicitlyDelete(Graphic* member) const
{
    // The cast selects the const overload; without it this method would call itself without end.
    return containedGraphicShouldImplicitlyDelete(static_cast<const Graphic*>(member));
}

bool TableGroup::containedGraphicCanRotate(Graphic* member) const
{
    Q_UNUSED(member);
    return false;
}

// ---- The table resized -------------------------------------------------------------------------

void TableGroup::updateChildrenAfterSettingBoundsFrom(const QRectF& old)
{
    // Without rows and columns there is no last line to index further down.
    if (m_graphicInfo.isEmpty() || numberOfRows() < 1 || numberOfColumns() < 1)
        return;
    const QSizeF grid = gridSize();
    const QSizeF now = bounds().size();
    // If the old bounds matched the grid and the new ones do not, the table itself was resized and
    // its lines must scale. Otherwise the lines are taken as they stand and the cells are fitted
    // to them.
    const bool wasGrid = !sizesDiffer(old.width(), grid.width()) && !sizesDiffer(old.height(), grid.height());
    const bool isGrid = !sizesDiffer(now.width(), grid.width()) && !sizesDiffer(now.height(), grid.height());
    if (wasGrid && !isGrid) {
        ++m_adjustingGrid;
        for (int axis = 0; axis < 2; ++axis) {
            GridDimensionInfo& g = m_grid[axis];
            const qreal from = axis == kColumnAxis ? grid.width() : grid.height();
            const qreal to = axis == kColumnAxis ? now.width() : now.height();
            // Lines keep their proportions: 0, 50 and 200 in a table widened from 200 to 300
            // become 0, 75 and 300. An axis of length 0 has no proportions to keep and is skipped.
            if (from > 0)
                for (TableGroupLine& line : g.lines)
                    line.position = float(line.position * to / from);
            // Set outright, so rounding cannot leave the grid short of the bounds. On an axis that
            // had length 0, this alone gives the last span the whole new size.
            g.lines[g.lastLineIndex].position = float(to);
            if (sizesDiffer(from, to))
                addPendingRange(axis, 0, g.lastLineIndex);
        }
        // No single cell caused this change, so each is measured by its natural size in the next
        // enforcement.
        m_constraintPrivilegedCell = nullptr;
        --m_adjustingGrid;
    } else {
        fixupAllCells();
    }
    if (!m_applyingConstraints)
        needsApplyConstraints();
}

// Keeps one range per axis that encloses everything queued: adding 2 to 3 to a range of 0 to 1
// gives 0 to 3, gap included. A negative begin means that nothing is queued.
void TableGroup::addPendingRange(int axis, qint32 begin, qint32 end)
{
    CellDimensionInfo& range = m_constraint[axis];
    if (range.begin < 0 || begin < range.begin)
        range.begin = begin;
    if (range.end < 0 || end > range.end)
        range.end = end;
}

void TableGroup::applyConstraints()
{
    if (m_applyingConstraints || m_graphicInfo.isEmpty() || numberOfRows() < 1 || numberOfColumns() < 1) {
        m_constraint[0] = m_constraint[1] = CellDimensionInfo{};
        return;
    }
    m_applyingConstraints = true;
    const QRectF before = bounds();
    QPointF origin = before.topLeft();
    ++m_adjustingGrid;
    const bool was = flags().manipulatingBounds;
    markManipulating(true);
    willChange();
    bool spansChanged = false;
    for (int pass = 0; pass < kMaxConstraintPasses; ++pass) {
        if (m_constraint[0].begin < 0 && m_constraint[1].begin < 0)
            break;
        // Changed columns call for measuring the rows, and changed rows the columns, since a
        // cell's extent one way can alter what it needs the other way. Rows changed here are
        // queued and handled by the next block in the same pass; columns changed there wait for
        // the next pass.
        if (m_constraint[kColumnAxis].begin >= 0) {
            m_constraint[kColumnAxis] = {};
            spansChanged |= enforceMinimumSizesForAxis(kRowAxis, kColumnAxis);
        }
        if (m_constraint[kRowAxis].begin >= 0) {
            m_constraint[kRowAxis] = {};
            spansChanged |= enforceMinimumSizesForAxis(kColumnAxis, kRowAxis);
        }
    }
    // Whatever the last pass queued is dropped, so the next run starts from its own changes.
    m_constraint[0] = m_constraint[1] = CellDimensionInfo{};
    const qint32 fixedColumn = m_fixedPointLine[kColumnAxis];
    const qint32 fixedRow = m_fixedPointLine[kRowAxis];
    // The origin moves so that the pinned line keeps its place on the canvas. If the right edge is
    // pinned at 500 and the table is now 230 wide, the origin goes to 270. An index beyond the
    // current lines pins nothing.
    if (fixedColumn >= 0 && fixedColumn <= numberOfColumns())
        origin.setX(m_fixedPoint.x() - m_grid[kColumnAxis].lines.at(fixedColumn).position);
    if (fixedRow >= 0 && fixedRow <= numberOfRows())
        origin.setY(m_fixedPoint.y() - m_grid[kRowAxis].lines.at(fixedRow).position);
    const QRectF target(origin, gridSize());
    // Lines inside can have moved while the outer rectangle stayed the same, so the cells are
    // fitted directly.
    if (target == before)
        fixupAllCells();
    else
        setBounds(target);
    // A size the group refused leaves the cells where they were; they follow the grid anyway.
    if (bounds() != target)
        fixupAllCells();
    --m_adjustingGrid;
    markManipulating(was);
    if (bounds() != before || spansChanged) {
        invalidateDrawingBounds();
        resetPath();
        didChange(GraphicChangedAll | GraphicChangedOffset);
        resetConnections();
    }
    // Cleared last, so an applyConstraints reached from the notifications above returns at once
    // instead of starting a second run.
    m_applyingConstraints = false;
}

// Measures what each cell needs along the axis, widens spans that are too small with the worst
// case first, then narrows spans in which every cell has room to spare. Returns whether a width
// changed; dropping lines alone does not count.
bool TableGroup::enforceMinimumSizesForAxis(int axis, int otherAxis)
{
    Q_UNUSED(otherAxis);
    struct Need {
        CellDimensionInfo span;
        float needed;
    };
    const qint32 last = m_grid[axis].lastLineIndex;
    if (last < 1)
        return false;
    QList<Need> needs;
    QList<QList<qsizetype>> bySpan(last);
    for (const Ref<Graphic>& member : allHiddenAndUnhiddenGraphics()) {
        const TableGroupCellEntry* e = entryFor(member.get());
        if (!e || !e->isComplete() || e->edge[axis].end > last)
            continue;
        const bool privileged = member.get() == m_constraintPrivilegedCell;
        // Other members are fitted to the current lines before being measured; the privileged one
        // keeps the bounds it was just given.
        if (!privileged)
            fixupCell(member.get());
        const QSizeF size = privileged ? member->bounds().size() : member->naturalSizeIfFree();
        const QSizeF turned = KMSizeOfCircumscribedRectAtAngle(size, member->rotation() - rotation());
        const float needed = float(axis == kRowAxis ? turned.height() : turned.width());
        // needs.size() is the index that this cell's entry gets when it is appended below, so the
        // spans must be filled in first.
        for (qint32 s = e->edge[axis].begin; s < e->edge[axis].end; ++s)
            bySpan[s].append(needs.size());
        // An infinite or NaN need counts as 0, since it would otherwise spread to the line
        // positions and upset the sort.
        needs.append({e->edge[axis], std::isfinite(needed) ? needed : 0.0f});
    }
    // The shortfall is relative: needing 30 in 20 gives 0.5 and outranks needing 110 in 100, which
    // gives 0.1. A span without width that needs some ranks first.
    const auto shortfall = [&](const Need& n) {
        const float current = widthOfSpan(n.span.begin, n.span.end, axis);
        if (current <= 0)
            return n.needed > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
        return (n.needed - current) / current;
    };
    QList<qsizetype> order(needs.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return shortfall(needs.at(a)) < shortfall(needs.at(b)); });
    bool changed = false;
    // The width is read afresh for each cell, because an earlier widening may have been enough.
    // Say columns of 40 and 40 hold a cell across both needing 100 and one in the second needing
    // 60: the second goes first, its column becomes 60, and the wide cell then fits.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        const Need& n = needs.at(*it);
        if (widthOfSpan(n.span.begin, n.span.end, axis) + kCellFitTolerance < n.needed) {
            setWidthOfSpan(n.needed, n.span.begin, n.span.end, axis);
            addPendingRange(axis, n.span.begin, n.span.end);
            changed = true;
        }
    }
    bool collect = false;
    // Going backwards, a cell across several spans gives up its spare room in the last one first.
    // If it alone covers two columns of 50 and needs 90, the second shrinks to 40 and the first
    // keeps 50.
    for (qint32 s = last - 1; s >= 0; --s) {
        const float width = widthOfSpan(s, s + 1, axis);
        if (bySpan.at(s).isEmpty()) {
            if (width != 0) {
                setWidthOfSpan(0, s, s + 1, axis);
                changed = true;
            }
            collect = true;
            continue;
        }
        // Zero or below, this is the change that the tightest cell over the span allows. In a
        // column of 100 with cells needing 70 and 85 it ends at -15, so the column becomes 85.
        // Starting at -width keeps the result from going below 0.
        float slack = -width;
        for (const qsizetype i : bySpan.at(s)) {
            const Need& n = needs.at(i);
            slack = std::max(slack, n.needed - widthOfSpan(n.span.begin, n.span.end, axis));
        }
        if (slack < -kCellFitTolerance) {
            const float shrunk = std::max(0.0f, width + slack);
            setWidthOfSpan(shrunk, s, s + 1, axis);
            if (shrunk < kCellFitTolerance)
                collect = true;
            addPendingRange(axis, s, s + 1);
            changed = true;
        }
    }
    // Left until both loops are done, because dropping lines renumbers them, and the spans in
    // needs and bySpan refer to the old numbers.
    if (collect)
        gcBoundariesOnAxis(axis);
    return changed;
}

// ---- Bounds manipulation -----------------------------------------------------------------------

void TableGroup::startBoundsManipulation()
{
    Group::startBoundsManipulation();
    // Keeps the grid as it was before the manipulation, for saveBoundInfo and registerComplexUndo,
    // which may run after lines have moved.
    if (model())
        m_storedUndoState = archivedGridPositions();
}

void TableGroup::stopBoundsManipulation()
{
    Group::stopBoundsManipulation();
    m_storedUndoState.reset();
}

void TableGroup::saveBoundInfo()
{
    if (!model())
        return;
    if (GraphDocument* document = graphDocument())
        document->prepareUndoToDisplayTheActiveDocument();
    if (flags().manipulatingBounds && m_storedUndoState) {
        // The stored state is registered rather than the current one, so undo goes back to the
        // start of the manipulation. The captured Ref keeps the table alive as long as the undo
        // step exists.
        registerUndo([self = Ref<TableGroup>(this), snapshot = *m_storedUndoState] { self->revertToSavedState(snapshot); },
                     false);
        return;
    }
    registerUndoGridPositions();
}

// ---- Undo snapshots ----------------------------------------------------------------------------

TableGroup::GridSnapshot TableGroup::archivedGridPositions() const
{
    // This form records no cells, so reverting to it leaves the entries as they are;
    // registerComplexUndo adds them for operations that change the cells.
    GridSnapshot snapshot;
    snapshot.lines[0] = m_grid[0].lines;
    snapshot.lines[1] = m_grid[1].lines;
    snapshot.bounds = bounds();
    snapshot.rotation = rotation();
    return snapshot;
}

QSizeF TableGroup::sizeFromArchivedGridPositions(const GridSnapshot& snapshot)
{
    const auto last = [&](int axis) { return snapshot.lines[axis].isEmpty() ? 0.0f : snapshot.lines[axis].last().position; };
    return {last(kColumnAxis), last(kRowAxis)};
}

void TableGroup::unarchiveGridPositions(const GridSnapshot& snapshot)
{
    for (int axis = 0; axis < 2; ++axis) {
        m_grid[axis].lines = snapshot.lines[axis];
        // An axis without lines gets -1, the value insertBoundaryOnAxis takes to mean an empty
        // grid.
        m_grid[axis].lastLineIndex = qint32(snapshot.lines[axis].size()) - 1;
    }
}

void TableGroup::registerUndoGridPositions()
{
    UndoManager* undo = undoManager();
    if (!undo || !undo->isUndoRegistrationEnabled())
        return;
    // The first change in an undo group stores the grid; later ones only register a step that
    // calls this method again. Undo runs the latest step first, so the grid is recorded for redo
    // before the earlier steps change it.
    if (m_registeredSimpleUndo) {
        registerUndo([self = Ref<TableGroup>(this)] { self->registerUndoGridPositions(); }, false);
        return;
    }
    registerUndo([self = Ref<TableGroup>(this), snapshot = archivedGridPositions()] { self->revertToSavedState(snapshot); });
    m_registeredSimpleUndo = true;
    // The flag has to last until the current group ends, which a different notification announces
    // during undo, during redo and in ordinary editing.
    const QString name = undo->isUndoing()   ? NSUndoManagerDidUndoChangeNotification
                         : undo->isRedoing() ? NSUndoManagerDidRedoChangeNotification
                                             : NSUndoManagerWillCloseUndoGroupNotification;
    if (m_observedUndoManager)
        closedUndoGroup();
    m_haveRegisteredToClearUndoFlags = name;
    m_observedUndoManager = undo;
    NotificationCenter::defaultCenter().addObserver(this, name, undo, [this](const Notification&) { closedUndoGroup(); });
}

void TableGroup::closedUndoGroup()
{
    // From here on, the next change stores a full snapshot again.
    m_registeredSimpleUndo = false;
    if (m_observedUndoManager)
        NotificationCenter::defaultCenter().removeObserver(this, m_haveRegisteredToClearUndoFlags, m_observedUndoManager);
    m_observedUndoManager = nullptr;
    m_haveRegisteredToClearUndoFlags.clear();
}

void TableGroup::registerComplexUndo()
{
    UndoManager* undo = undoManager();
    if (!undo || !undo->isUndoRegistrationEnabled())
        return;
    GridSnapshot snapshot = archivedGridPositions();
    snapshot.complex = true;
    snapshot.graphics = allHiddenAndUnhiddenGraphics();
    for (const Ref<Graphic>& member : std::as_const(snapshot.graphics)) {
        const TableGroupCellEntry* entry = entryFor(member.get());
        // A member without an entry gets an empty one, so that graphics, entries and ids stay
        // matched by index.
        snapshot.entries.append(entry ? *entry : TableGroupCellEntry{});
        snapshot.ids.append(member->uniqueID());
    }
    // The earlier lines are used only if both axes still have as many of them, because the entries
    // just recorded are indexes into those lines.
    if (flags().manipulatingBounds && m_storedUndoState && m_storedUndoState->lines[0].size() == snapshot.lines[0].size()
        && m_storedUndoState->lines[1].size() == snapshot.lines[1].size()) {
        // The lines, place and rotation from when the manipulation began win.
        snapshot.lines[0] = m_storedUndoState->lines[0];
        snapshot.lines[1] = m_storedUndoState->lines[1];
        snapshot.bounds = m_storedUndoState->bounds;
        snapshot.rotation = m_storedUndoState->rotation;
    }
    if (flags().manipulatingBounds)
        m_storedUndoState = snapshot;
    registerUndo([self = Ref<TableGroup>(this), snapshot] { self->revertToSavedState(snapshot); });
}

void TableGroup::revertToSavedState(const GridSnapshot& snapshot)
{
    // The current state is registered first, in the same form as the snapshot, so that undoing can
    // be redone and the other way round.
    if (snapshot.complex)
        registerComplexUndo();
    else
        registerUndoGridPositions();
    willChange();
    ++m_adjustingGrid;
    unarchiveGridPositions(snapshot);
    if (snapshot.complex) {
        // Cells added since the snapshot lose their entries here; the recorded members and their
        // spans replace the whole set.
        mutableCells().clear();
        for (qsizetype i = 0; i < snapshot.graphics.size(); ++i)
            mutableCells().insert(snapshot.graphics.at(i).get(), CellRecord{snapshot.graphics.at(i), snapshot.entries.value(i)});
        // Cells that left the table left the canvas and its identifiers too; they come back as
        // they were, so that lines and archives name them as before.
        for (qsizetype i = 0; i < snapshot.graphics.size(); ++i)
            if (!snapshot.graphics.at(i)->layer() && snapshot.ids.value(i) != 0)
                snapshot.graphics.at(i)->setUniqueID(snapshot.ids.value(i));
        setGraphics(snapshot.graphics);
        for (const Ref<Graphic>& member : snapshot.graphics)
            member->setLayer(layer());
    }
    QRectF target = snapshot.bounds;
    // The lines decide the size and the recorded bounds only the centre. Bounds from 0 to 100 with
    // lines reaching 120 give a table from -10 to 110.
    target.setSize(sizeFromArchivedGridPositions(snapshot));
    target.moveCenter(snapshot.bounds.center());
    const bool moved = target != bounds() || snapshot.rotation != rotation();
    if (moved) {
        // Calls Graphic's version directly, bypassing overrides further down: the lines are
        // already restored, and the cells are fitted to them below.
        Graphic::reallySetBounds(target);
        setRotationValueButDoNotRotate(snapshot.rotation);
        invalidateDrawingBounds();
    }
    if (moved)
        if (Graphic* enclosing = group())
            enclosing->containedGraphicDidChangeBounds(this);
    // Needed even if the table did not move, since the lines within the same bounds may differ.
    fixupAllCells();
    --m_adjustingGrid;
    resetPath();
    resetConnections();
    didChange(GraphicChangedAll | GraphicChangedOffset);
}
