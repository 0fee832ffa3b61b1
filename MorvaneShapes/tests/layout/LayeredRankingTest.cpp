// Ranking of the layered graph: cycle removal, minimum lengths, rank groups, feasibility on
// random graphs and optimality against an exhaustive search on small ones.
#include "LayeredGraphTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <numeric>

namespace {

// Every edge the ranking worked on allows its length: head rank >= tail rank + minimum length.
void expectRankConstraintsHold(const KMGraph& graph, const char* context)
{
    // ASSERT_GE returns from this helper only: the first edge that is too short ends the check,
    // but the calling test still runs on.
    for (const Edge* edge : graph.edges())
        ASSERT_GE(edge->length(), edge->minLength()) << context;
}

// Total weighted length of the real edges.
long long weightedLength(const std::vector<const Edge*>& edges)
{
    long long total = 0;
    // The weight is widened before the multiplication, since a weight of 2^30 over a length of 2
    // is already 2^31, too much for an int.
    for (const Edge* edge : edges)
        total += (long long)edge->weight() * edge->length();
    return total;
}

// The least total weighted length any ranking of these edges can reach, by exhaustive search:
// an optimal ranking of a system of difference constraints is a basic solution, one in which the
// tight edges include a spanning forest of the graph, so every forest of edges is tried as the
// tight set and the best ranking that keeps every minimum wins.
long long bruteForceOptimum(const std::vector<const Edge*>& edges)
{
    std::map<const Node*, int> index;
    // emplace leaves a node that already has a number alone, so numbers stay dense from 0: edges
    // a->b and a->c give a 0, b 1 and c 2. A node without edges gets none, as it adds no length.
    for (const Edge* edge : edges) {
        index.emplace(edge->parentNode(), int(index.size()));
        index.emplace(edge->childNode(), int(index.size()));
    }
    const int n = int(index.size());
    const int m = int(edges.size());
    // Keeps this value if no mask yields a feasible ranking, as for edges that form a cycle of
    // positive minimum lengths, so callers pass edges already made acyclic.
    long long best = std::numeric_limits<long long>::max();
    // Work doubles with each edge, and the shift needs m below 32; the random test stops at 9
    // edges, which is 512 masks.
    for (unsigned mask = 0; mask < (1u << m); ++mask) {
        // Ranks fixed by the tight edges of the mask, from one start per connected piece.
        std::vector<std::vector<std::pair<int, int>>> adjacent(static_cast<size_t>(n));
        for (int e = 0; e < m; ++e) {
            if (!(mask & (1u << e)))
                continue;
            const int p = index[edges[size_t(e)]->parentNode()];
            const int c = index[edges[size_t(e)]->childNode()];
            // A tight edge fixes its head at the tail's rank plus the minimum, and its tail at the
            // head's rank minus it, so the walk below can enter a piece at any node.
            adjacent[size_t(p)].push_back({c, edges[size_t(e)]->minLength()});
            adjacent[size_t(c)].push_back({p, -edges[size_t(e)]->minLength()});
        }
        std::vector<int> rank(size_t(n), 0);
        std::vector<bool> seen(size_t(n), false);
        bool consistent = true;
        // Each piece starts at rank 0, and ranks may go negative because only differences count.
        // Where an edge outside the mask joins two pieces, their offset is arbitrary; another mask
        // that includes such an edge tries them tied together.
        for (int s = 0; s < n && consistent; ++s) {
            if (seen[size_t(s)])
                continue;
            seen[size_t(s)] = true;
            std::vector<int> stack{s};
            while (!stack.empty() && consistent) {
                const int v = stack.back();
                stack.pop_back();
                for (auto [w, d] : adjacent[size_t(v)]) {
                    if (!seen[size_t(w)]) {
                        seen[size_t(w)] = true;
                        rank[size_t(w)] = rank[size_t(v)] + d;
                        stack.push_back(w);
                    } else if (rank[size_t(w)] != rank[size_t(v)] + d) {
                        consistent = false;
                    }
                }
            }
        }
        if (!consistent)
            continue;
        long long total = 0;
        bool feasible = true;
        // Edges outside the mask are checked and counted too: they may be longer than their
        // minimum, but not shorter.
        for (const Edge* edge : edges) {
            const int length = rank[size_t(index[edge->childNode()])] - rank[size_t(index[edge->parentNode()])];
            if (length < edge->minLength()) {
                feasible = false;
                break;
            }
            total += (long long)edge->weight() * length;
        }
        if (feasible)
            best = std::min(best, total);
    }
    return best;
}

// Leaves out the virtual edges, so that the ranking's total and the exhaustive optimum are taken
// over the same set.
std::vector<const Edge*> realEdges(const KMGraph& graph)
{
    std::vector<const Edge*> real;
    for (const Edge* edge : graph.edges())
        if (!edge->isVirtual())
            real.push_back(edge);
    return real;
}

} // namespace

TEST(LayeredRanking, WithoutEdgesEveryNodeHangsFromTheRootAtRankZero)
{
    LayeredGraphFixture f;
    f.nodes1To(3);
    f.graph->rankingPass();
    for (const auto& node : f.nodes)
        EXPECT_EQ(node->rank(), 0);
    EXPECT_EQ(f.graph->rootNode()->rank(), 0);
    // One edge from the root to each node is still there after the pass, and the equal ranks show
    // that such an edge may have length 0.
    EXPECT_EQ(f.graph->rootNode()->childEdges().size(), 3u);
}

TEST(LayeredRanking, AThreeCycleReversesTheEdgeFromTheLastAddedNode)
{
    LayeredGraphFixture f;
    f.nodes1To(3);
    Edge* ab = f.edge(0, 1);
    Edge* bc = f.edge(1, 2);
    Edge* ca = f.edge(2, 0);

    f.graph->addRootAndSinkEdges();
    std::vector<Edge*> path;
    std::vector<Node*> visited;
    // The search counts the cycle once on each of its edges, which leaves a three-way tie for the
    // reversal to settle.
    EXPECT_TRUE(f.at(0)->findCycle(path, visited));
    EXPECT_EQ(ab->cycleCount(), 1);
    EXPECT_EQ(bc->cycleCount(), 1);
    EXPECT_EQ(ca->cycleCount(), 1);
    EXPECT_EQ(visited.size(), 3u);
    // The marks the search leaves on the nodes are cleared by hand here, as this test runs the
    // steps one at a time.
    for (Node* node : visited)
        node->clearVisited();
    f.graph->reverseTheEdgeWithLargestCycleCount();
    EXPECT_TRUE(ca->isReversed());
    EXPECT_FALSE(ab->isReversed() || bc->isReversed());
    // Reversing swaps the ends: the edge added as 2 -> 0 now has node 0 as its parent.
    EXPECT_EQ(ca->parentNode(), f.at(0));
    EXPECT_EQ(ab->cycleCount() + bc->cycleCount() + ca->cycleCount(), 0);

    // The same cycle through the whole pass: with the last edge turned to 0 -> 2, the chain 0 -> 1
    // -> 2 sets ranks 0, 1 and 2.
    LayeredGraphFixture whole;
    whole.nodes1To(3);
    whole.edge(0, 1);
    whole.edge(1, 2);
    Edge* back = whole.edge(2, 0);
    whole.graph->rankingPass();
    EXPECT_TRUE(back->isReversed());
    EXPECT_EQ(whole.at(0)->rank(), 0);
    EXPECT_EQ(whole.at(1)->rank(), 1);
    EXPECT_EQ(whole.at(2)->rank(), 2);
}

TEST(LayeredRanking, AnEdgeBypassingAChainKeepsTheChainsLength)
{
    LayeredGraphFixture f;
    f.nodes1To(4);
    f.edge(0, 1);
    f.edge(1, 2);
    f.edge(2, 3);
    Edge* bypass = f.edge(0, 3);
    f.graph->rankingPass();
    // Checked apart from the ranks, because the chain alone already holds the two ends 3 ranks
    // apart; the pass itself has to raise the bypass's minimum.
    EXPECT_EQ(bypass->minLength(), 3);
    EXPECT_EQ(f.at(3)->rank() - f.at(0)->rank(), 3);
}

TEST(LayeredRanking, AFirstRankGroupTurnsIncomingEdgesRoundAndTakesTheLeastRank)
{
    LayeredGraphFixture f;
    f.nodes1To(4);
    Edge* a_b = f.edge(0, 1);
    Edge* c_d = f.edge(2, 3);
    // The only edge leading into the group's node 2. Turned round it runs 2 -> 1, so nothing holds
    // node 2 below rank 0, while 0 -> 1 and 2 -> 3 can stay as they are.
    Edge* b_c = f.edge(1, 2);
    Ref<RankGroup> first = makeRef<RankGroup>(std::vector<Node*>{f.at(2)});
    first->setRankType(RankGroup::FirstRank);
    f.graph->addRankGroup(first);
    f.graph->rankingPass();
    EXPECT_TRUE(b_c->isReversed());
    EXPECT_FALSE(a_b->isReversed() || c_d->isReversed());
    EXPECT_EQ(f.at(2)->rank(), 0);
    expectRankConstraintsHold(*f.graph, "first-rank group");
}

TEST(LayeredRanking, RankGroupsShareTheirRank)
{
    // Same rank for two nodes at different depths; last rank for a node above a chain's end.
    LayeredGraphFixture f;
    f.nodes1To(6);
    f.edge(0, 1);
    f.edge(1, 2);
    f.edge(2, 3);
    f.edge(0, 4);
    f.edge(0, 5);
    // Node 2 lies two edges below node 0 and node 4 only one, so sharing a rank pulls node 4 down
    // to 2.
    Ref<RankGroup> same = makeRef<RankGroup>(std::vector<Node*>{f.at(2), f.at(4)});
    same->setRankType(RankGroup::SameRank);
    // Node 5 hangs directly from node 0, yet must end level with node 3, the end of the chain.
    Ref<RankGroup> last = makeRef<RankGroup>(std::vector<Node*>{f.at(5)});
    last->setRankType(RankGroup::LastRank);
    f.graph->addRankGroup(same);
    f.graph->addRankGroup(last);
    f.graph->rankingPass();
    EXPECT_EQ(f.at(2)->rank(), 2);
    EXPECT_EQ(f.at(4)->rank(), 2);
    EXPECT_EQ(f.at(5)->rank(), f.at(3)->rank());
    expectRankConstraintsHold(*f.graph, "groups");
    EXPECT_EQ(f.graph->nodes().size(), 6u); // the original node list is back
}

TEST(LayeredRanking, RandomGraphsGetRanksThatKeepEveryMinimumLength)
{
    const int cases = TestSupport::randomCaseCount(300);
    for (int c = 0; c < cases; ++c) {
        // Each case has its own generator, so the seed in a failure message rebuilds that graph
        // alone.
        std::mt19937 random(unsigned(1000 + c));
        LayeredGraphFixture f;
        fillRandomGraph(f, random, 40);
        f.graph->rankingPass();
        const std::string context = "seed " + std::to_string(1000 + c);
        expectRankConstraintsHold(*f.graph, context.c_str());
        for (const auto& node : f.nodes)
            ASSERT_GE(node->rank(), 0) << context;
    }
}

TEST(LayeredRanking, SmallGraphsGetTheLeastTotalWeightedLength)
{
    const int cases = TestSupport::randomCaseCount(300);
    // Weights up to 2^30: cut values sum many of them, past what 32 bits hold.
    for (const int scale : {1, 1 << 28}) {
        // Both scales use the same seeds and so the same graphs, differing only in the size of
        // their weights.
        for (int c = 0; c < cases; ++c) {
            std::mt19937 random(unsigned(5000 + c));
            auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
            LayeredGraphFixture f;
            const int nodeCount = pick(2, 6);
            f.nodes1To(nodeCount);
            const int edgeCount = pick(1, std::min(9, nodeCount * 2));
            for (int e = 0; e < edgeCount; ++e) {
                const size_t tail = size_t(pick(0, nodeCount - 1));
                // Drawing from one node fewer and stepping over the tail rules out self-loops and
                // keeps the other nodes equally likely: with 3 nodes and tail 1, draws 0 and 1
                // give heads 0 and 2.
                size_t head = size_t(pick(0, nodeCount - 2));
                if (head >= tail)
                    ++head;
                f.edge(tail, head, 0, pick(1, 4) * scale);
            }
            f.graph->rankingPass();
            // Read after the pass, so the search works with the directions and minimum lengths the
            // pass left: it judges the ranks, not the choice of edges to reverse.
            const auto edges = realEdges(*f.graph);
            const std::string context = "seed " + std::to_string(5000 + c) + " weight scale " + std::to_string(scale);
            expectRankConstraintsHold(*f.graph, context.c_str());
            // Totals are compared rather than ranks, since several rankings can share the least
            // total.
            ASSERT_EQ(weightedLength(edges), bruteForceOptimum(edges)) << context;
        }
    }
}
