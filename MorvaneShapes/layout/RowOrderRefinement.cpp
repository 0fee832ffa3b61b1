#include "layout/RowOrderRefinement.h"

#include <algorithm>

namespace {
// The sweeps stop after this many, or after this many in a row that gained less than the
// convergence factor asks (the best order is then kept).
constexpr int kMaximumSweeps = 24;
constexpr int kSweepsWithoutGain = 8;
constexpr double kConvergence = 0.995;
// Passes of neighbour exchanges over the rows after one sweep; each pass that goes on has lowered
// the crossings, so this only bounds a pathological graph.
constexpr int kMaximumTransposePasses = 32;
// Above this many neighbour pairs, two nodes' crossings are counted by merging sorted positions.
constexpr std::int64_t kDirectPairLimit = 64;
} // namespace

RowOrderRefinement::RowOrderRefinement(std::vector<std::vector<int>> rows, int nodeCount,
                                       const std::vector<std::pair<int, int>>& edges)
    : m_rows(std::move(rows))
    , m_position(size_t(nodeCount), 0)
    , m_candidate(m_rows.size(), 1)
    , m_median(size_t(nodeCount), -1.0)
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        renumber(r);
    auto build = [nodeCount, &edges](Adjacency& adjacency, bool fromUpper) {
        adjacency.start.assign(size_t(nodeCount) + 1, 0);
        for (const auto& [upper, lower] : edges)
            ++adjacency.start[size_t(fromUpper ? upper : lower) + 1];
        for (size_t i = 1; i < adjacency.start.size(); ++i)
            adjacency.start[i] += adjacency.start[i - 1];
        adjacency.list.assign(edges.size(), 0);
        std::vector<int> fill(adjacency.start.begin(), adjacency.start.end() - 1);
        for (const auto& [upper, lower] : edges) {
            const int from = fromUpper ? upper : lower;
            adjacency.list[size_t(fill[size_t(from)]++)] = fromUpper ? lower : upper;
        }
    };
    build(m_down, true);
    build(m_up, false);
}

void RowOrderRefinement::renumber(size_t row)
{
    const auto& nodes = m_rows[row];
    for (size_t i = 0; i < nodes.size(); ++i)
        m_position[size_t(nodes[i])] = int(i);
}

std::int64_t RowOrderRefinement::crossings() const
{
    std::int64_t total = 0;
    for (size_t r = 0; r + 1 < m_rows.size(); ++r)
        total += crossingsBelowRow(r);
    return total;
}

std::int64_t RowOrderRefinement::crossingsBelowRow(size_t row) const
{
    // The edges to the next row taken by their upper end's place, each node's in the order of
    // their lower ends: two edges cross when their lower ends come in the other order, which is
    // an inversion count over a Fenwick tree of lower places.
    if (row + 1 >= m_rows.size())
        return 0;
    const size_t width = m_rows[row + 1].size();
    m_lowerSequence.clear();
    for (int node : m_rows[row]) {
        const size_t first = m_lowerSequence.size();
        for (int i = m_down.begin(node); i < m_down.end(node); ++i)
            m_lowerSequence.push_back(m_position[size_t(m_down.list[size_t(i)])]);
        std::sort(m_lowerSequence.begin() + std::ptrdiff_t(first), m_lowerSequence.end());
    }
    if (m_lowerSequence.size() < 2)
        return 0;
    m_fenwick.assign(width + 1, 0);
    std::int64_t crossings = 0;
    std::int64_t inserted = 0;
    for (int lower : m_lowerSequence) {
        std::int64_t atOrLeft = 0;
        for (size_t i = size_t(lower) + 1; i > 0; i -= i & (~i + 1))
            atOrLeft += m_fenwick[i];
        crossings += inserted - atOrLeft;
        for (size_t i = size_t(lower) + 1; i <= width; i += i & (~i + 1))
            ++m_fenwick[i];
        ++inserted;
    }
    return crossings;
}

void RowOrderRefinement::sortRowByMedians(size_t row, const Adjacency& toFixedRow, bool reverseTies)
{
    auto& nodes = m_rows[row];
    std::vector<int>& movable = m_buffer;
    movable.clear();
    std::vector<int> positions;
    for (int node : nodes) {
        positions.clear();
        for (int i = toFixedRow.begin(node); i < toFixedRow.end(node); ++i)
            positions.push_back(m_position[size_t(toFixedRow.list[size_t(i)])]);
        double& median = m_median[size_t(node)];
        if (positions.empty()) {
            median = -1.0;
            continue;
        }
        std::sort(positions.begin(), positions.end());
        const size_t count = positions.size();
        const size_t middle = count / 2;
        if (count % 2 == 1) {
            median = positions[middle];
        } else if (count == 2) {
            median = (positions[0] + positions[1]) * 0.5;
        } else {
            // Weighted towards the side where the neighbours lie closer together.
            const double left = positions[middle - 1] - positions[0];
            const double right = positions[count - 1] - positions[middle];
            median = left + right > 0 ? (positions[middle - 1] * right + positions[middle] * left) / (left + right)
                                      : (positions[middle - 1] + positions[middle]) * 0.5;
        }
        movable.push_back(node);
    }
    if (movable.size() < 2)
        return;
    std::stable_sort(movable.begin(), movable.end(), [this, reverseTies](int a, int b) {
        const double ma = m_median[size_t(a)];
        const double mb = m_median[size_t(b)];
        if (ma != mb)
            return ma < mb;
        return reverseTies && m_position[size_t(a)] > m_position[size_t(b)];
    });
    // The movable nodes take the places movable nodes had, in their new order; the others stay.
    size_t next = 0;
    for (int& slot : nodes)
        if (m_median[size_t(slot)] >= 0)
            slot = movable[next++];
    renumber(row);
}

void RowOrderRefinement::medianSweep(bool downwards, bool reverseTies)
{
    const size_t count = m_rows.size();
    if (count < 2)
        return;
    if (downwards) {
        for (size_t r = 1; r < count; ++r)
            sortRowByMedians(r, m_up, reverseTies);
    } else {
        for (size_t r = count - 1; r-- > 0;)
            sortRowByMedians(r, m_down, reverseTies);
    }
}

std::int64_t RowOrderRefinement::sideCrossings(const Adjacency& side, int left, int right) const
{
    const int leftCount = side.end(left) - side.begin(left);
    const int rightCount = side.end(right) - side.begin(right);
    if (leftCount == 0 || rightCount == 0)
        return 0;
    std::int64_t crossings = 0;
    if (std::int64_t(leftCount) * rightCount <= kDirectPairLimit) {
        for (int i = side.begin(left); i < side.end(left); ++i) {
            const int p = m_position[size_t(side.list[size_t(i)])];
            for (int j = side.begin(right); j < side.end(right); ++j)
                if (m_position[size_t(side.list[size_t(j)])] < p)
                    ++crossings;
        }
        return crossings;
    }
    auto sortedPositions = [this, &side](int node, std::vector<int>& out) {
        out.clear();
        for (int i = side.begin(node); i < side.end(node); ++i)
            out.push_back(m_position[size_t(side.list[size_t(i)])]);
        std::sort(out.begin(), out.end());
    };
    sortedPositions(left, m_sortedLeft);
    sortedPositions(right, m_sortedRight);
    // For each of left's neighbours, the right's neighbours strictly left of it.
    size_t below = 0;
    for (int p : m_sortedLeft) {
        while (below < m_sortedRight.size() && m_sortedRight[below] < p)
            ++below;
        crossings += std::int64_t(below);
    }
    return crossings;
}

std::int64_t RowOrderRefinement::pairCrossings(int left, int right) const
{
    return sideCrossings(m_up, left, right) + sideCrossings(m_down, left, right);
}

std::int64_t RowOrderRefinement::transposeRow(size_t row, bool reverseTies)
{
    auto& nodes = m_rows[row];
    m_candidate[row] = 0;
    std::int64_t gain = 0;
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        const int v = nodes[i];
        const int w = nodes[i + 1];
        const std::int64_t before = pairCrossings(v, w);
        if (before == 0)
            continue;
        const std::int64_t after = pairCrossings(w, v);
        if (after < before || (reverseTies && after == before)) {
            nodes[i] = w;
            nodes[i + 1] = v;
            m_position[size_t(w)] = int(i);
            m_position[size_t(v)] = int(i + 1);
            gain += before - after;
            m_candidate[row] = 1;
            if (row > 0)
                m_candidate[row - 1] = 1;
            if (row + 1 < m_rows.size())
                m_candidate[row + 1] = 1;
        }
    }
    return gain;
}

void RowOrderRefinement::transpose(bool reverseTies, const std::function<bool()>& shouldStop)
{
    std::fill(m_candidate.begin(), m_candidate.end(), 1);
    for (int pass = 0; pass < kMaximumTransposePasses; ++pass) {
        std::int64_t gain = 0;
        for (size_t r = 0; r < m_rows.size(); ++r)
            if (m_candidate[r])
                gain += transposeRow(r, reverseTies);
        // Exchanges on a tie gain nothing: only passes that lowered the crossings go on.
        if (gain < 1 || shouldStop())
            return;
    }
}

void RowOrderRefinement::setRows(std::vector<std::vector<int>> rows)
{
    m_rows = std::move(rows);
    for (size_t r = 0; r < m_rows.size(); ++r)
        renumber(r);
}

std::int64_t RowOrderRefinement::refine(const std::function<bool()>& shouldStop, bool startDownwards)
{
    std::int64_t best = crossings();
    if (best == 0)
        return 0;
    std::vector<std::vector<int>> bestRows = m_rows;
    int withoutGain = 0;
    for (int sweep = 0; sweep < kMaximumSweeps && withoutGain < kSweepsWithoutGain; ++sweep) {
        if (shouldStop())
            break;
        // Sweeps alternate downwards and upwards; every other pair breaks ties the other way.
        const bool reverseTies = sweep % 4 >= 2;
        medianSweep((sweep % 2 == 0) == startDownwards, reverseTies);
        transpose(!reverseTies, shouldStop);
        const std::int64_t count = crossings();
        ++withoutGain;
        if (count <= best) {
            if (double(count) < kConvergence * double(best))
                withoutGain = 0;
            best = count;
            bestRows = m_rows;
            if (best == 0)
                break;
        }
    }
    m_rows = std::move(bestRows);
    for (size_t r = 0; r < m_rows.size(); ++r)
        renumber(r);
    // A last round of plain exchanges from the best order can only lower its count.
    transpose(false, shouldStop);
    return crossings();
}
