#pragma once
// RowOrderRefinement: lowers the edge crossings of one connected part of a layered graph by
// reordering its rows: sweeps that sort each row by the weighted median of its neighbours in the
// row just placed, each followed by exchanges of neighbours in a row while an exchange lowers the
// crossings, until the sweeps stop gaining; the order that crossed least is kept. Nodes are
// compact indices and every edge joins two neighbouring rows, so that a sweep costs time in
// proportion to the edges (times the log of a row's width for the sorts).
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class RowOrderRefinement {
public:
    // rows[r]: the nodes of row r, left to right, numbered 0 to nodeCount - 1 over all rows.
    // edges: (node in row r, node in row r + 1) pairs; an edge between rows further apart, or
    // within a row, is left out by the caller.
    RowOrderRefinement(std::vector<std::vector<int>> rows, int nodeCount, const std::vector<std::pair<int, int>>& edges);

    // Crossings of the current order.
    std::int64_t crossings() const;
    // Sweeps until they stop gaining or shouldStop answers yes (asked once per sweep); the rows
    // then hold the order that crossed least. Returns its crossing count.
    // The first sweep runs downwards (each row by the row above) or upwards.
    std::int64_t refine(const std::function<bool()>& shouldStop, bool startDownwards = true);
    // Starts again from another order of the same rows (the same nodes in each row).
    void setRows(std::vector<std::vector<int>> rows);
    const std::vector<std::vector<int>>& rows() const { return m_rows; }

private:
    // Neighbours of a node in the row above (up) or below (down), in compressed lists.
    struct Adjacency {
        std::vector<int> start;
        std::vector<int> list;
        int begin(int node) const { return start[size_t(node)]; }
        int end(int node) const { return start[size_t(node) + 1]; }
    };
    std::int64_t crossingsBelowRow(size_t row) const;
    // Sorts the row by the weighted median of each node's neighbours in the adjacent row; a node
    // without neighbours there keeps its place.
    void sortRowByMedians(size_t row, const Adjacency& toFixedRow, bool reverseTies);
    void medianSweep(bool downwards, bool reverseTies);
    // Crossings between the edges of left and right on both sides, left placed before right.
    std::int64_t pairCrossings(int left, int right) const;
    std::int64_t sideCrossings(const Adjacency& side, int left, int right) const;
    // Exchanges neighbours while that lowers the crossings (and, with reverseTies, once more on a
    // tie, to leave a plateau); stops early when shouldStop says so.
    void transpose(bool reverseTies, const std::function<bool()>& shouldStop);
    std::int64_t transposeRow(size_t row, bool reverseTies);
    void renumber(size_t row);

    std::vector<std::vector<int>> m_rows;
    std::vector<int> m_position;
    Adjacency m_up;
    Adjacency m_down;
    std::vector<char> m_candidate;
    // Working space of the median sort.
    std::vector<double> m_median;
    std::vector<int> m_buffer;
    mutable std::vector<int> m_sortedLeft;
    mutable std::vector<int> m_sortedRight;
    mutable std::vector<std::int64_t> m_fenwick;
    mutable std::vector<int> m_lowerSequence;
};
