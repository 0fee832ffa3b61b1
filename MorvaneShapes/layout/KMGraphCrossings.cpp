// Crossing reduction of the layered graph: median and barycentre sweeps with exchanges of
// neighbours, keeping the row orders that crossed least.
#include "layout/KMGraph.h"

#include <algorithm>
#include <limits>

namespace {
// Crossing reduction stops after this many rounds of six sweeps.
constexpr int kCrossingReductionRounds = 5;
constexpr int kNoCrossingCountYet = 1000000;
} // namespace

// Each round sweeps down, both ways and up, first by median and then by barycentre, and counts
// after each of these six steps. If the phase is already over its limit, no round runs and the
// starting rows are put back unchanged.
void KMGraph::runOrderingRounds()
{
    std::vector<std::vector<Node*>> saved = m_ranks;
    // Higher than the counts expected, so that the first count below it is saved.
    int best = kNoCrossingCountYet;
    for (int round = 0; round < kCrossingReductionRounds && best != 0 && !m_limits.isOver(LayoutPhase::Ordering); ++round) {
        m_limits.count(LayoutPhase::Ordering);
        forwardCrossingReduction(true);
        if ((best = countAndSaveCrossings(best, saved)) == 0)
            break;
        medianCrossingReduction(true);
        adjacentCrossingReduction();
        if ((best = countAndSaveCrossings(best, saved)) == 0)
            break;
        backwardCrossingReduction(true);
        if ((best = countAndSaveCrossings(best, saved)) == 0)
            break;
        forwardCrossingReduction(false);
        if ((best = countAndSaveCrossings(best, saved)) == 0)
            break;
        medianCrossingReduction(false);
        adjacentCrossingReduction();
        if ((best = countAndSaveCrossings(best, saved)) == 0)
            break;
        backwardCrossingReduction(false);
        best = countAndSaveCrossings(best, saved);
    }
    // The last sweep may have made things worse, so the best saved order is restored rather than
    // the current one.
    m_ranks = std::move(saved);
}

int KMGraph::countAndSaveCrossings(int best, std::vector<std::vector<Node*>>& saved)
{
    const int count = countCrossings();
    // Only a strictly lower count is saved: with best at 7, another 7 keeps the earlier order,
    // while a 4 replaces it.
    if (count >= best)
        return best;
    saved = m_ranks;
    return count;
}

// Works downward from the second row, so each row is ordered against a row above that this sweep
// has already settled. Row 0 stays as it is.
void KMGraph::forwardCrossingReduction(bool useMedian)
{
    for (int r = 1; r < int(m_ranks.size()); ++r) {
        medianCrossingReductionForRow(useMedian, r, true);
        adjacentCrossingReductionForRow(r, true);
    }
}

// The mirror image: starts at the last row but one and orders each row against its children,
// leaving the last row fixed.
void KMGraph::backwardCrossingReduction(bool useMedian)
{
    for (int r = int(m_ranks.size()) - 2; r >= 0; --r) {
        medianCrossingReductionForRow(useMedian, r, false);
        adjacentCrossingReductionForRow(r, false);
    }
}

void KMGraph::medianCrossingReduction(bool useMedian)
{
    for (int r = 1; r < int(m_ranks.size()); ++r)
        medianCrossingReductionForRow(useMedian, r, true);
    for (int r = int(m_ranks.size()) - 2; r >= 0; --r)
        medianCrossingReductionForRow(useMedian, r, false);
}

void KMGraph::adjacentCrossingReduction()
{
    for (int r = 1; r < int(m_ranks.size()); ++r)
        adjacentCrossingReductionForRow(r, true);
}

// The direction has no effect on the sort itself; it lies in the order in which the callers visit
// the rows. Medians are computed afresh on each visit because neighbouring rows may have been
// reordered since.
void KMGraph::medianCrossingReductionForRow(bool useMedian, int row, bool /*isUpwards*/)
{
    auto& nodes = m_ranks[size_t(row)];
    for (Node* node : nodes)
        node->computeMedians();
    bubbleSort(nodes, useMedian);
}

// Compares slot i with every later slot, not just the next one, so nodes can jump over others that
// must not be sorted with them. If the nodes compare as 3, 1, 2, slot 0 gives 1, 3, 2 and slot 1
// then gives 1, 2, 3.
void KMGraph::bubbleSort(std::vector<Node*>& row, bool useMedian)
{
    const size_t count = row.size();
    for (size_t i = 0; i + 1 < count; ++i) {
        Node* current = row[i];
        // A node with neither median has nothing to be sorted by, so it does not start a pass of
        // its own; an earlier slot may still have exchanged it.
        if (current->upperMedian() == -1 && current->lowerMedian() == -1)
            continue;
        for (size_t j = i + 1; j < count; ++j) {
            Node* other = row[j];
            if (!current->canSortWithNode(other))
                continue;
            const int order = useMedian ? current->sortByMedian(other) : current->sortByBaryCenter(other);
            if (order > 0) {
                row[i] = other;
                row[j] = current;
                // Row indexes must follow the slots at once, since the crossing counts read
                // positions from them and not from the row.
                current->setRowIndex(int(j));
                other->setRowIndex(int(i));
                current = other;
            }
        }
    }
}

// Repeats until a pass makes no exchange. This ends because each exchange strictly lowers the
// crossings towards the one neighbouring row looked at, whose positions stay fixed meanwhile.
// Crossings on the other side are not considered and may rise.
void KMGraph::adjacentCrossingReductionForRow(int row, bool isUpwards)
{
    auto& nodes = m_ranks[size_t(row)];
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 1; i < nodes.size(); ++i) {
            if (!shouldSwap(nodes[i - 1], nodes[i], isUpwards))
                continue;
            std::swap(nodes[i - 1], nodes[i]);
            nodes[i - 1]->setRowIndex(int(i - 1));
            nodes[i]->setRowIndex(int(i));
            swapped = true;
        }
    }
}

// Counts edge pairs that cross now (present) and that would cross after an exchange (future). With
// left parents at 2 and 3 and right parents at 1 and 2, present is 3 and future 0, so they swap.
// Pairs meeting at the same neighbour count for neither.
bool KMGraph::shouldSwap(Node* left, Node* right, bool isUpwards) const
{
    const auto& leftEdges = isUpwards ? left->parentEdges() : left->childEdges();
    if (leftEdges.empty())
        return false;
    const auto& rightEdges = isUpwards ? right->parentEdges() : right->childEdges();
    auto neighbour = [isUpwards](const Edge* edge) {
        return (isUpwards ? edge->parentNode() : edge->childNode())->rowIndex();
    };
    int present = 0;
    int future = 0;
    for (const Edge* a : leftEdges) {
        const int p = neighbour(a);
        for (const Edge* b : rightEdges) {
            const int q = neighbour(b);
            if (q < p)
                ++present;
            else if (p < q)
                ++future;
        }
    }
    // Must stay strict: exchanging on a tie would let two nodes swap back and forth forever in the
    // loop above.
    return future < present;
}

int KMGraph::countCrossings() const
{
    long long total = 0;
    for (int r = 1; r < int(m_ranks.size()); ++r)
        total += parentCrossingsForRow(r);
    return int(std::min<long long>(total, std::numeric_limits<int>::max()));
}

int KMGraph::parentCrossingsForRow(int row) const
{
    // Pairs of incoming edges of nodes i < j whose parent under j lies left of the parent under
    // i: an inversion count, taken node by node with a Fenwick tree over parent positions.
    const auto& nodes = m_ranks[size_t(row)];
    int largest = -1;
    for (const Node* node : nodes)
        for (const Edge* edge : node->parentEdges())
            largest = std::max(largest, edge->parentNode()->rowIndex());
    if (largest < 0)
        return 0;
    // Slot 0 is unused, so positions 0 to largest take slots 1 to largest + 1.
    std::vector<int> tree(size_t(largest) + 2, 0);
    auto add = [&tree](int index) {
        // i & (~i + 1) is the lowest set bit of i. Position 4 starts at slot 5 and goes on to 6
        // and 8, as far as the tree reaches; countUpTo(4) reads slots 5 and 4.
        for (size_t i = size_t(index) + 1; i < tree.size(); i += i & (~i + 1))
            ++tree[i];
    };
    auto countUpTo = [&tree](int index) { // entries at positions <= index
        long long sum = 0;
        for (size_t i = size_t(index) + 1; i > 0; i -= i & (~i + 1))
            sum += tree[i];
        return sum;
    };
    long long crossings = 0;
    long long inserted = 0;
    for (const Node* node : nodes) {
        for (const Edge* edge : node->parentEdges()) {
            const int p = edge->parentNode()->rowIndex();
            if (p >= 0)
                crossings += inserted - countUpTo(p);
        }
        // Added in a second loop, since edges of one node share an end and do not cross: parents
        // at 3 and then 1 would otherwise count as one.
        for (const Edge* edge : node->parentEdges()) {
            const int p = edge->parentNode()->rowIndex();
            if (p >= 0) {
                add(p);
                ++inserted;
            }
        }
    }
    return int(std::min<long long>(crossings, std::numeric_limits<int>::max()));
}
