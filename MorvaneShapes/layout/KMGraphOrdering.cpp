// Crossing reduction part by part: each connected part of the rows is ordered on its own, first
// by the rounds of median and barycentre sweeps (KMGraphCrossings.cpp), then refined by weighted
// medians with exchanges of neighbours (RowOrderRefinement); the parts then stand side by side in
// every row, so that no part's nodes are interleaved with another's.
#include "layout/KMGraph.h"

#include "layout/RowOrderRefinement.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>

namespace {
// Node pairs over all rows of a part (the sum of each row's width squared) up to which the
// rounds of median and barycentre sweeps run before the refinement.
constexpr std::int64_t kMaximumRowPairsForRounds = 400'000;
// Small parts try shuffled rows as further starts, as many as keep the extra refinement work
// (nodes plus edges, times starts) within this: a part of a few dozen nodes gets half a dozen, a
// part of a few hundred two or three, larger ones none, so a small graph is still laid out in a
// fraction of the time a layout program's own start takes. The shuffles are seeded, so a layout
// comes out the same every time.
constexpr std::int64_t kShuffledStartsWork = 5'000;
constexpr int kMostShuffledStarts = 6;
} // namespace

void KMGraph::reduceCrossings()
{
    m_limits.startPhase(LayoutPhase::Ordering);
    std::vector<std::vector<std::vector<Node*>>> parts = connectedRowParts();
    for (auto& part : parts)
        orderRowPart(part);
    for (size_t r = 0; r < m_ranks.size(); ++r) {
        auto& row = m_ranks[r];
        row.clear();
        for (const auto& part : parts)
            row.insert(row.end(), part[r].begin(), part[r].end());
        for (size_t i = 0; i < row.size(); ++i)
            row[i]->setRowIndex(int(i));
    }
}

std::vector<std::vector<std::vector<Node*>>> KMGraph::connectedRowParts()
{
    // Nodes in rows are numbered in row order in m_scratch; parts are found by union-find over
    // the edges between them and ordered by their least node index (the order nodes were added).
    std::vector<Node*> placed;
    const unsigned stamp = ++m_markStamp;
    for (const auto& row : m_ranks) {
        for (Node* node : row) {
            node->m_scratch = int(placed.size());
            node->m_mark = stamp;
            placed.push_back(node);
        }
    }
    std::vector<int> parent(placed.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&parent](int x) {
        while (parent[size_t(x)] != x) {
            parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
            x = parent[size_t(x)];
        }
        return x;
    };
    for (Node* node : placed) {
        for (const Edge* edge : node->childEdges()) {
            const Node* child = edge->childNode();
            if (!child || child->m_mark != stamp)
                continue;
            const int a = find(node->m_scratch);
            const int b = find(child->m_scratch);
            if (a != b)
                parent[size_t(std::max(a, b))] = std::min(a, b);
        }
    }
    std::vector<int> partOfRoot(placed.size(), -1);
    std::vector<int> leastIndex;
    for (size_t i = 0; i < placed.size(); ++i) {
        const int root = find(int(i));
        if (partOfRoot[size_t(root)] < 0) {
            partOfRoot[size_t(root)] = int(leastIndex.size());
            leastIndex.push_back(placed[i]->nodeIndex());
        }
        leastIndex[size_t(partOfRoot[size_t(root)])] = std::min(leastIndex[size_t(partOfRoot[size_t(root)])], placed[i]->nodeIndex());
    }
    std::vector<int> order(leastIndex.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&leastIndex](int a, int b) { return leastIndex[size_t(a)] < leastIndex[size_t(b)]; });
    std::vector<int> slot(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        slot[size_t(order[i])] = int(i);

    std::vector<std::vector<std::vector<Node*>>> parts(order.size(), std::vector<std::vector<Node*>>(m_ranks.size()));
    for (size_t r = 0; r < m_ranks.size(); ++r)
        for (Node* node : m_ranks[r])
            parts[size_t(slot[size_t(partOfRoot[size_t(find(node->m_scratch))])])][r].push_back(node);
    return parts;
}

void KMGraph::orderRowPart(std::vector<std::vector<Node*>>& rows)
{
    const std::vector<std::vector<Node*>> placedOrder = rows;
    // The rounds work on the graph's rows: the part's rows stand in for them meanwhile.
    std::swap(m_ranks, rows);
    for (auto& row : m_ranks)
        for (size_t i = 0; i < row.size(); ++i)
            row[i]->setRowIndex(int(i));
    // A part without crossings (a tree as placed, a single node) is left as it is. The rounds
    // sort each row by comparing every pair of its nodes: on wide rows they would take time
    // growing with the square of the width, so such parts go to the refinement alone.
    const bool crosses = countCrossings() != 0;
    std::int64_t pairs = 0;
    for (const auto& row : m_ranks)
        pairs += std::int64_t(row.size()) * std::int64_t(row.size());
    if (crosses && pairs <= kMaximumRowPairsForRounds)
        runOrderingRounds();
    std::swap(m_ranks, rows);
    if (!crosses)
        return;

    // Refinement on compact numbers: each node's number in m_scratch, its row in m_rowIndex's
    // place for the edge scan below.
    int count = 0;
    std::vector<std::vector<int>> numbered(rows.size());
    std::vector<Node*> byNumber;
    const unsigned stamp = ++m_markStamp;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (Node* node : rows[r]) {
            node->m_scratch = count++;
            node->m_mark = stamp;
            node->setRowIndex(int(r));
            numbered[r].push_back(node->m_scratch);
            byNumber.push_back(node);
        }
    }
    std::vector<std::pair<int, int>> edges;
    for (Node* node : byNumber)
        for (const Edge* edge : node->childEdges()) {
            const Node* child = edge->childNode();
            if (child && child->m_mark == stamp && child->rowIndex() == node->rowIndex() + 1)
                edges.emplace_back(node->m_scratch, child->m_scratch);
        }
    std::vector<std::vector<int>> firstPlaced(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (const Node* node : placedOrder[r])
            firstPlaced[r].push_back(node->m_scratch);
    // Sweeps can stall in a local best: they start from the rounds' order and from the order
    // the rows were first built in, sweeping first down and first up, and the best order wins.
    const std::vector<std::vector<int>> starts[] = {numbered, firstPlaced};
    RowOrderRefinement refinement(numbered, count, edges);
    auto shouldStop = [this] {
        m_limits.count(LayoutPhase::Ordering);
        return m_limits.isOver(LayoutPhase::Ordering);
    };
    std::int64_t best = -1;
    std::vector<std::vector<int>> bestRows;
    auto tryStart = [&](const std::vector<std::vector<int>>& start, bool downwards) {
        refinement.setRows(start);
        const std::int64_t crossings = refinement.refine(shouldStop, downwards);
        if (best < 0 || crossings < best) {
            best = crossings;
            bestRows = refinement.rows();
        }
        return best == 0 || m_limits.isOver(LayoutPhase::Ordering);
    };
    bool done = false;
    for (const auto& start : starts) {
        for (bool downwards : {true, false})
            if ((done = tryStart(start, downwards)))
                break;
        if (done)
            break;
    }
    const std::int64_t size = std::int64_t(count) + std::int64_t(edges.size());
    const int shuffled = int(std::min<std::int64_t>(kMostShuffledStarts, kShuffledStartsWork / std::max<std::int64_t>(size, 1)));
    std::mt19937 shuffler(std::uint32_t(count) * 2654435761u + std::uint32_t(edges.size()));
    std::vector<std::vector<int>> start = numbered;
    for (int i = 0; i < shuffled && !done; ++i) {
        for (auto& row : start)
            std::shuffle(row.begin(), row.end(), shuffler);
        done = tryStart(start, i % 2 == 0);
    }
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < bestRows[r].size(); ++i)
            rows[r][i] = byNumber[size_t(bestRows[r][i])];
}
