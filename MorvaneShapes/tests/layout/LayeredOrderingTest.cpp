// Crossing reduction of the layered layout on graphs whose best order is known: planar layered
// graphs come out without crossings, and separate parts stand side by side in every row, each
// ordered on its own. Also the limits that cut a phase short, leaving a sound layout.
#include "LayeredGraphTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// Crossings of the current rows, their row places taken from the rows themselves.
int crossingsOfRows(KMGraph& graph)
{
    for (auto& row : graph.mutableRanks())
        for (size_t i = 0; i < row.size(); ++i)
            row[i]->setRowIndex(int(i));
    return graph.countCrossings();
}

// A connected layered graph that can be drawn without crossings: rows of 1 to maxWidth nodes, and
// between neighbouring rows a staircase of edges (each step moves one place right on one row or
// the other), which never crosses in the hidden order. The nodes are added in a shuffled order,
// so that the first rows the layout builds are scrambled.
void fillPlanarLayeredGraph(LayeredGraphFixture& f, std::mt19937& random, int maxWidth)
{
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int rowCount = pick(2, 5);
    std::vector<std::vector<int>> rows(static_cast<size_t>(rowCount));
    int count = 0;
    for (auto& row : rows)
        for (int i = pick(1, maxWidth); i > 0; --i)
            row.push_back(count++);
    std::vector<int> added(static_cast<size_t>(count));
    std::iota(added.begin(), added.end(), 0);
    std::shuffle(added.begin(), added.end(), random);
    std::vector<size_t> indexOf(static_cast<size_t>(count));
    for (size_t i = 0; i < added.size(); ++i) {
        indexOf[size_t(added[i])] = i;
        f.node(int(i) + 1);
    }
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
        const auto& upper = rows[r];
        const auto& lower = rows[r + 1];
        size_t i = 0;
        size_t j = 0;
        while (true) {
            f.edge(indexOf[size_t(upper[i])], indexOf[size_t(lower[j])]);
            const bool upperDone = i + 1 == upper.size();
            const bool lowerDone = j + 1 == lower.size();
            if (upperDone && lowerDone)
                break;
            if (!upperDone && (lowerDone || pick(0, 1) == 0))
                ++i;
            else
                ++j;
        }
    }
}

} // namespace

TEST(LayeredOrdering, PlanarLayeredGraphsComeOutWithoutCrossings)
{
    // Layered graphs that can be drawn without a crossing, their nodes added in an order that
    // makes the first rows cross (lines from node to node, numbered from 1).
    struct Case {
        int nodeCount;
        std::vector<std::pair<int, int>> lines;
    };
    const Case cases[] = {
        {7, {{7, 4}, {6, 4}, {6, 1}, {3, 1}, {5, 1}, {5, 2}}},
        {9, {{7, 6}, {4, 6}, {4, 3}, {8, 3}, {8, 1}, {5, 1}, {2, 1}, {6, 9}, {3, 9}, {1, 9}}},
        {10, {{6, 2}, {6, 4}, {6, 8}, {6, 10}, {7, 10}, {1, 10}, {1, 5}, {1, 3}, {9, 3}}},
    };
    for (const Case& c : cases) {
        LayeredGraphFixture f;
        f.nodes1To(c.nodeCount);
        for (auto [tail, head] : c.lines)
            f.edge(size_t(tail - 1), size_t(head - 1));
        f.graph->assignRank();
        f.graph->reduceCrossings();
        EXPECT_EQ(crossingsOfRows(*f.graph), 0) << c.nodeCount << " nodes";
    }
    // Random ones, which the sweeps need not all solve, never come out worse than they were built.
    const int randomCases = TestSupport::randomCaseCount(300);
    for (int c = 0; c < randomCases; ++c) {
        std::mt19937 random(unsigned(31000 + c));
        LayeredGraphFixture f;
        fillPlanarLayeredGraph(f, random, 6);
        f.graph->assignRank();
        const int before = crossingsOfRows(*f.graph);
        f.graph->reduceCrossings();
        ASSERT_LE(crossingsOfRows(*f.graph), before) << "seed " << 31000 + c;
    }
}

TEST(LayeredOrdering, TwoPartsStandSideBySideInEveryRowInTheOrderOfTheirFirstNodes)
{
    // Part A: 0 -> 3 -> 6 <- 5 <- 2; part B: 1 -> 4. Placed depth first from the top, B's nodes
    // come between A's in the first two rows, without any crossing to make anything move.
    LayeredGraphFixture f;
    f.nodes1To(7);
    f.edge(0, 3);
    f.edge(3, 6);
    f.edge(2, 5);
    f.edge(5, 6);
    f.edge(1, 4);
    f.graph->setReduceCrossings(true);
    f.graph->assignRank();
    f.graph->reduceCrossings();
    const std::vector<bool> inA{true, false, true, true, false, true, true};
    for (const auto& row : f.graph->ranks()) {
        std::vector<bool> parts;
        for (const Node* node : row)
            parts.push_back(inA[size_t(node->uniqueID() - 1)]);
        EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end(), std::greater<>())) << "a row mixes the parts";
    }
    EXPECT_EQ(crossingsOfRows(*f.graph), 0);

    // Left to right on the canvas too, after the whole layout.
    LayeredGraphFixture g;
    g.nodes1To(7);
    for (auto [tail, head] : {std::pair{0, 3}, {3, 6}, {2, 5}, {5, 6}, {1, 4}})
        g.edge(size_t(tail), size_t(head));
    g.graph->setReduceCrossings(true);
    g.graph->layItOut();
    for (size_t a : {0, 2})
        EXPECT_LT(g.at(a)->bounds().right(), g.at(1)->bounds().left());
}

TEST(LayeredOrdering, EachPartIsOrderedOnItsOwn)
{
    // Two copies of a graph, their nodes added alternately: each copy's rows come out as the
    // graph's alone do, side by side, so together they cross exactly twice as often.
    for (int seed = 0; seed < 60; ++seed) {
        std::mt19937 random(unsigned(47000 + seed));
        LayeredGraphFixture single;
        fillPlanarLayeredGraph(single, random, 5);
        const size_t n = single.nodes.size();
        single.graph->assignRank();
        single.graph->reduceCrossings();
        const int alone = crossingsOfRows(*single.graph);

        LayeredGraphFixture both;
        both.nodes1To(int(2 * n));
        for (const LayeredTestLine& line : single.lines) {
            const size_t tail = size_t(line.tail->uniqueID() - 1);
            const size_t head = size_t(line.head->uniqueID() - 1);
            both.edge(2 * tail, 2 * head);
            both.edge(2 * tail + 1, 2 * head + 1);
        }
        both.graph->assignRank();
        both.graph->reduceCrossings();
        ASSERT_EQ(crossingsOfRows(*both.graph), 2 * alone) << "seed " << 47000 + seed;
        for (const auto& row : both.graph->ranks()) {
            std::vector<int> parity;
            for (const Node* node : row)
                parity.push_back((node->uniqueID() - 1) % 2);
            ASSERT_TRUE(std::is_sorted(parity.begin(), parity.end())) << "seed " << 47000 + seed;
        }
    }
}

TEST(LayeredLimits, APhaseCutShortStillLeavesAnAcyclicRankingAndSaysSo)
{
    struct Case {
        LayoutPhase phase;
        const char* named;
    };
    const Case cases[] = {
        {LayoutPhase::CycleRemoval, "breaking cycles"},
        {LayoutPhase::Ranking, "ranking"},
        {LayoutPhase::Ordering, "reducing crossings"},
        {LayoutPhase::RowPositions, "placing nodes in their rows"},
    };
    for (const Case& c : cases) {
        // Two interlocked cycles with chords: every phase has work to do.
        LayeredGraphFixture f;
        f.nodes1To(8);
        for (auto [tail, head] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 4}, {4, 5}, {5, 6}, {6, 2},
                                  {0, 5}, {7, 1}, {3, 7}, {6, 1}, {4, 0}})
            f.edge(size_t(tail), size_t(head), 100 + tail * 10 + head);
        f.graph->setReduceCrossings(true);
        f.graph->limits().setStepLimit(c.phase, 0);
        f.graph->layItOut();
        EXPECT_TRUE(f.graph->limits().wasCutShort(c.phase)) << c.named;
        EXPECT_TRUE(f.graph->limits().partialResultMessage().contains(QLatin1String(c.named))) << c.named;
        // Every line runs through one point per row it crosses, so the ranks had no cycle left,
        // and no two nodes of a row overlap.
        const auto rows = f.rowOfNodes();
        for (const LayeredTestLine& line : f.lines)
            EXPECT_EQ(line.edge->numberOfPoints(), std::abs(rows.at(line.head) - rows.at(line.tail)) + 1) << c.named;
        for (const auto& row : f.graph->ranks())
            for (size_t i = 1; i < row.size(); ++i)
                EXPECT_GE(row[i]->bounds().left(), row[i - 1]->bounds().right()) << c.named;
    }
}

TEST(LayeredLimits, WithinItsLimitsNoPhaseIsCutShort)
{
    LayeredGraphFixture f;
    f.nodes1To(4);
    f.edge(0, 1);
    f.edge(1, 2);
    f.edge(2, 0);
    f.edge(0, 3);
    f.graph->setReduceCrossings(true);
    f.graph->layItOut();
    EXPECT_FALSE(f.graph->limits().anyCutShort());
    EXPECT_TRUE(f.graph->limits().partialResultMessage().isEmpty());
}
