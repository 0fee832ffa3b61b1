/*
 * Finds the grid that loose graphics come nearest to forming and builds a table from it. Each axis
 * is tried on its own with a series of shrinking insets: the graphics' extents, cut by the inset,
 * are gathered into bins that act as rows or columns, and each trial is scored by how far graphics
 * would have to stretch and slide. Row trials are then paired with column trials, and a pairing
 * that puts no two graphics in one cell is kept as a fit. The lowest total score wins. Graphics
 * are known by their index in the sorted list throughout, and a fit must be run before a table can
 * be made from it.
 */
#include "canvas/TableGroupFitter.h"

#include "graphics/Graphic.h"
#include "graphics/TableGroup.h"

#include <algorithm>
#include <cmath>

namespace TableGroupFitterDetail {

bool rangeTouches(float rangeBegin, float rangeEnd, float spanBegin, float spanEnd)
{
    // Both ends count, so ranges that merely meet at a point touch; this lets a range shrunk to a
    // single point join a bin.
    return rangeEnd >= spanBegin && rangeBegin <= spanEnd;
}

} // namespace TableGroupFitterDetail

// ---- Bins --------------------------------------------------------------------------------------

int TableGroupFitBin::addGraphic(qint32 index, float rangeBegin, float rangeEnd, float width)
{
    // The first member sets the span. Later ones are refused with 0 when they miss it, and taken
    // with 1 when they lie inside or 3 when they stick out. The width passed in is the full
    // length, not the inset range.
    if (isEmpty()) {
        begin = rangeBegin;
        end = rangeEnd;
        maxWidth = width;
        contents.append(index);
        return 1;
    }
    if (!TableGroupFitterDetail::rangeTouches(rangeBegin, rangeEnd, begin, end))
        return 0;
    contents.append(index);
    maxWidth = std::max(maxWidth, width);
    // The span is not widened by a member that sticks out.
    return rangeBegin < begin || rangeEnd > end ? 3 : 1;
}

void TableGroupFitBin::add(const TableGroupFitBin& other)
{
    begin = std::min(begin, other.begin);
    end = std::max(end, other.end);
    maxWidth = std::max(maxWidth, other.maxWidth);
    contents.append(other.contents);
}

QList<float> TableGroupFitTrial::binWidths() const
{
    QList<float> widths;
    widths.reserve(bins.size());
    for (const TableGroupFitBin& bin : bins)
        widths.append(bin.maxWidth);
    return widths;
}

// ---- The fitter --------------------------------------------------------------------------------

TableGroupFitter::TableGroupFitter(const QList<Graphic*>& graphics)
{
    for (Graphic* g : graphics)
        if (g)
            m_graphics.append(g);
    // The largest width + height first; equal sums keep their order.
    std::stable_sort(m_graphics.begin(), m_graphics.end(), [](const Graphic* a, const Graphic* b) {
        const QRectF ra = a->bounds(), rb = b->bounds();
        return ra.width() + ra.height() > rb.width() + rb.height();
    });
    // Filled after the sort, so that index i means the same graphic here, in the bins and in the
    // grid.
    for (const Graphic* g : std::as_const(m_graphics)) {
        const QRectF r = g->bounds();
        m_bounds[kRowAxis].append({float(r.top()), float(r.top() + r.height())});
        m_bounds[kColumnAxis].append({float(r.left()), float(r.left() + r.width())});
    }
}

float TableGroupFitter::stretchBadnessOfBin(const TableGroupFitBin& bin, int axis) const
{
    float badness = 0;
    // Each member adds the share it would have to grow to fill the bin: lengths 100 and 50 in a
    // bin 100 wide add 0 and 1. Very thin members add a fixed penalty instead.
    for (const qint32 i : bin.contents) {
        const float length = m_bounds[axis].at(i).length();
        if (length < bin.maxWidth * kTooThinFraction)
            badness += kTooThinPenalty;
        else
            badness += bin.maxWidth / length - 1;
    }
    return badness;
}

float TableGroupFitter::slideBadnessOfBin(TableGroupFitBin& bin, int axis) const
{
    if (bin.contents.size() < 2) {
        bin.slidToPosition = bin.contents.isEmpty() ? 0 : m_bounds[axis].at(bin.contents.first()).middle();
        return 0;
    }
    QList<float> centres;
    for (const qint32 i : std::as_const(bin.contents))
        centres.append(m_bounds[axis].at(i).middle());
    std::sort(centres.begin(), centres.end());
    // The median centre keeps the total distance least. Centres 10, 20 and 60 slide to 20, for a
    // badness of 10 + 40 = 50; with an even count the upper of the two middle ones is taken.
    bin.slidToPosition = centres.at(centres.size() / 2);
    float badness = 0;
    for (const float c : std::as_const(centres))
        badness += std::abs(c - bin.slidToPosition);
    return badness;
}

QList<TableGroupFitBin> TableGroupFitter::binsOnAxis(int axis, float inset, qsizetype* maxDepth) const
{
    QList<TableGroupFitBin> bins;
    qsizetype depth = 0;
    for (qsizetype i = 0; i < m_graphics.size(); ++i) {
        const TableGroupFitExtent extent = m_bounds[axis].at(i);
        // The inset trims both ends but never past the middle: an extent from 0 to 100 becomes 30
        // to 70 at inset 30, and the point 50 at inset 50 or more.
        float rb = extent.middle(), re = rb;
        if (extent.length() > 2 * inset) {
            rb = extent.begin + inset;
            re = extent.end - inset;
        }
        qsizetype taker = -1;
        int answer = 0;
        // The first bin that accepts takes the graphic, so the result depends on the order of both
        // graphics and bins.
        for (qsizetype b = 0; b < bins.size() && taker < 0; ++b) {
            answer = bins[b].addGraphic(qint32(i), rb, re, extent.length());
            if (answer != 0)
                taker = b;
        }
        if (taker < 0) {
            bins.append(TableGroupFitBin{});
            bins.last().addGraphic(qint32(i), rb, re, extent.length());
            taker = bins.size() - 1;
        }
        if (answer == 3) {
            TableGroupFitBin& into = bins[taker];
            for (qsizetype later = taker + 1; later < bins.size();) {
                if (TableGroupFitterDetail::rangeTouches(bins.at(later).begin, bins.at(later).end, into.begin, into.end)) {
                    into.add(bins.at(later));
                    bins.removeAt(later);
                } else {
                    ++later;
                }
            }
        }
        depth = std::max(depth, bins.at(taker).count());
    }
    // The trial compares neighbouring bins, so they must lie in order along the axis.
    std::stable_sort(bins.begin(), bins.end(),
                     [](const TableGroupFitBin& a, const TableGroupFitBin& b) { return a.begin < b.begin; });
    for (TableGroupFitBin& bin : bins) {
        bin.stretchBadness = stretchBadnessOfBin(bin, axis);
        // This call also sets the position the bin slides to, which the trial needs for its gaps.
        bin.slideBadness = slideBadnessOfBin(bin, axis);
    }
    if (maxDepth)
        *maxDepth = depth;
    return bins;
}

TableGroupFitTrial TableGroupFitter::fitTrial(float inset, int axis) const
{
    TableGroupFitTrial trial;
    trial.minInset = trial.maxInset = inset;
    trial.bins = binsOnAxis(axis, inset, &trial.maxDepth);
    // A single bin cannot be split further by a smaller inset; the infinite bound marks the end,
    // and the scores stay at zero.
    if (trial.bins.size() < 2) {
        trial.minInset = -std::numeric_limits<float>::infinity();
        return trial;
    }
    for (const TableGroupFitBin& bin : std::as_const(trial.bins)) {
        trial.stretchBadness += bin.stretchBadness;
        trial.slideBadness += bin.slideBadness;
    }
    float smallest = std::numeric_limits<float>::infinity();
    for (qsizetype b = 1; b < trial.bins.size(); ++b) {
        const TableGroupFitBin& prev = trial.bins.at(b - 1);
        const TableGroupFitBin& next = trial.bins.at(b);
        // Measured between the widest members at their slid places. Centres 50 and 80 with widths
        // of 40 give 60 - 70 = -10, and the overlap adds 5 for each graphic in the two bins.
        const float gap = (next.slidToPosition - next.maxWidth / 2) - (prev.slidToPosition + prev.maxWidth / 2);
        if (gap < 0)
            trial.slideBadness += (-gap / 2) * float(prev.count() + next.count());
        smallest = std::min(smallest, next.begin - prev.end);
    }
    // Reducing the inset by d closes a gap by at most 2d, so no bins can meet sooner: inset 50
    // with a smallest gap of 20 gives 40.
    if (smallest > 0)
        trial.minInset = inset - smallest / 2;
    return trial;
}

QList<TableGroupFitTrial> TableGroupFitter::trialsOnAxis(int axis) const
{
    QList<TableGroupFitTrial> trials;
    float inset = 0;
    // Half the longest extent shrinks every range to its middle, which is the finest division.
    // Later trials only lower the inset, even below zero, where ranges reach beyond their
    // graphics.
    for (const TableGroupFitExtent& e : m_bounds[axis])
        inset = std::max(inset, e.length() / 2);
    while (trials.size() < kMaxTrialsPerAxis) {
        trials.append(fitTrial(inset, axis));
        const TableGroupFitTrial& made = trials.last();
        if (made.binCount() < 2)
            break;
        const float next = float(double(made.minInset) - double(kInsetStep));
        // Where the step is too small to change a float of this size, the next lower float is
        // used, so the inset still falls each time.
        inset = next < made.minInset ? next : std::nextafter(made.minInset, -std::numeric_limits<float>::infinity());
        if (!std::isfinite(inset))
            break;
    }
    return trials;
}

bool TableGroupFitter::fit()
{
    m_fits.clear();
    m_cellsLaidOut = 0;
    m_leastStretchBadnessSoFar = m_leastSlideBadnessSoFar = std::numeric_limits<float>::max();
    if (m_graphics.isEmpty())
        return false;
    m_axisTrials[kRowAxis] = trialsOnAxis(kRowAxis);
    m_axisTrials[kColumnAxis] = trialsOnAxis(kColumnAxis);
    const qsizetype n = m_graphics.size();
    for (qsizetype h = 0; h < m_axisTrials[kRowAxis].size(); ++h)
        for (qsizetype v = 0; v < m_axisTrials[kColumnAxis].size(); ++v) {
            // Once the cell budget is spent the search stops, and the fits found so far stand.
            if (m_cellsLaidOut > kMaxPairingCells)
                return !m_fits.isEmpty();
            // A grid needs at least one cell for each graphic: with 7 graphics a 2 by 3 pairing is
            // skipped and a 2 by 4 one is tried.
            if (m_axisTrials[kRowAxis].at(h).binCount() * m_axisTrials[kColumnAxis].at(v).binCount() >= n)
                fitWithTrials(h, v);
        }
    return !m_fits.isEmpty();
}

void TableGroupFitter::fitWithTrials(qsizetype h, qsizetype v)
{
    const TableGroupFitTrial& rows = m_axisTrials[kRowAxis].at(h);
    const TableGroupFitTrial& columns = m_axisTrials[kColumnAxis].at(v);
    const float stretch = rows.stretchBadness + columns.stretchBadness;
    const float slide = rows.slideBadness + columns.slideBadness;
    // A pairing is dropped only when it is worse on both counts; one that improves or equals
    // either is still laid out.
    if (stretch > m_leastStretchBadnessSoFar && slide > m_leastSlideBadnessSoFar)
        return;
    QList<qsizetype> columnOf(m_graphics.size(), 0);
    for (qsizetype c = 0; c < columns.bins.size(); ++c)
        for (const qint32 i : columns.bins.at(c).contents)
            columnOf[i] = c;
    // Graphics sharing a column each need a row of their own, so the grid has at least as many
    // rows as the fullest column has members, and likewise for columns.
    const qsizetype gridRows = std::max(rows.binCount(), columns.maxDepth);
    const qsizetype gridColumns = std::max(columns.binCount(), rows.maxDepth);
    m_cellsLaidOut += qint64(gridRows) * gridColumns;
    if (m_cellsLaidOut > kMaxPairingCells)
        return;
    QList<qint32> grid(gridRows * gridColumns, TableGroupFit::kNotFound);
    for (qsizetype r = 0; r < rows.bins.size(); ++r)
        for (const qint32 i : rows.bins.at(r).contents) {
            // Cells are stored row by row, so row 1, column 2 of a grid 3 wide is cell 5.
            qint32& cell = grid[r * gridColumns + columnOf.at(i)];
            if (cell != TableGroupFit::kNotFound)
                return; // two graphics in one cell
            cell = i;
        }
    TableGroupFit fit;
    fit.hTrial = h;
    fit.vTrial = v;
    fit.stretchBadness = stretch;
    fit.slideBadness = slide;
    fit.rows = gridRows;
    fit.columns = gridColumns;
    fit.assignments = std::move(grid);
    m_fits.append(std::move(fit));
    // Lowered only by pairings that were laid out without a clash, so a failed one does not shut
    // out others.
    m_leastStretchBadnessSoFar = std::min(m_leastStretchBadnessSoFar, stretch);
    m_leastSlideBadnessSoFar = std::min(m_leastSlideBadnessSoFar, slide);
}

const TableGroupFit* TableGroupFitter::best() const
{
    const TableGroupFit* best = nullptr;
    // The strict comparison keeps the earliest of equal fits. The pointer leads into the list of
    // fits and lasts only until that list changes.
    for (const TableGroupFit& f : m_fits)
        if (!best || f.stretchBadness + f.slideBadness < best->stretchBadness + best->slideBadness)
            best = &f;
    return best;
}

Ref<TableGroup> TableGroupFitter::bestFit()
{
    const TableGroupFit* chosen = best();
    return chosen ? makeTableWithFit(*chosen) : Ref<TableGroup>();
}

Ref<TableGroup> TableGroupFitter::makeTableWithFit(const TableGroupFit& fit)
{
    // The fit holds only indexes into the trials, so it must come from the same run that filled
    // them.
    const TableGroupFitTrial& rows = m_axisTrials[kRowAxis].at(fit.hTrial);
    const TableGroupFitTrial& columns = m_axisTrials[kColumnAxis].at(fit.vTrial);
    QList<TableGroupCellBounds> spans(m_graphics.size());
    // Only cells with both a row bin and a column bin can be occupied; rows or columns added for
    // depth stay empty and are not visited. The stride is still the full grid width.
    for (qsizetype r = 0; r < rows.binCount(); ++r)
        for (qsizetype c = 0; c < columns.binCount(); ++c) {
            const qint32 i = fit.assignments.at(r * fit.columns + c);
            if (i != TableGroupFit::kNotFound)
                spans[i] = {qint32(c), qint32(c) + 1, qint32(r), qint32(r) + 1};
        }
    return TableGroup::tableWithGraphicsAndBounds(m_graphics, spans, rows.binWidths(), columns.binWidths());
}
