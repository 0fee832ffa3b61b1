// Layered placement: long edges through bend nodes, crossing reduction, coordinates across the
// rows, centring, polylines, the debug dump, and the properties every random layout keeps.
#include "LayeredGraphTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

qreal startAlong(const KMGraph& graph, const Node* node)
{
    return graph.isHorizontal() ? node->bounds().y() : node->bounds().x();
}
qreal sizeAlong(const KMGraph& graph, const Node* node)
{
    return graph.isHorizontal() ? node->bounds().height() : node->bounds().width();
}
qreal startAcross(const KMGraph& graph, const Node* node)
{
    return graph.isHorizontal() ? node->bounds().x() : node->bounds().y();
}

} // namespace

TEST(LayeredPlacement, AnEdgeOverThreeRanksRunsThroughTwoBendNodesTailToHead)
{
    for (bool reversed : {false, true}) {
        LayeredGraphFixture f;
        f.nodes1To(4);
        f.edge(0, 1);
        f.edge(1, 2);
        f.edge(2, 3);
        // The long line either runs down from the top or up from the bottom (then reversed).
        Edge* line = reversed ? f.edge(3, 0, 9) : f.edge(0, 3, 9);
        f.graph->layItOut();
        ASSERT_EQ(line->isReversed(), reversed);
        ASSERT_EQ(line->numberOfPoints(), 4);
        const Node* tail = reversed ? f.at(3) : f.at(0);
        const Node* head = reversed ? f.at(0) : f.at(3);
        EXPECT_EQ(line->pointAtIndex(0, false, 20), tail->bounds().center());
        EXPECT_EQ(line->pointAtIndex(3, false, 20), head->bounds().center());
        const auto rows = f.rowOfNodes();
        const Node* firstBend = reversed ? line->childNode()->childEdges().front()->childNode() : line->childNode();
        EXPECT_TRUE(line->childNode()->isPartOfLongLine());
        EXPECT_EQ(rows.at(firstBend), reversed ? 2 : 1);
        EXPECT_EQ(line->pointAtIndex(1, false, 20), firstBend->bounds().center());
        EXPECT_EQ(std::count_if(f.graph->nodes().begin(), f.graph->nodes().end(), [](const Node* node) { return !node->isVirtual(); }), 6);
    }
}

TEST(LayeredPlacement, CrossingReductionUntanglesTwoCrossedPairs)
{
    LayeredGraphFixture g;
    g.nodes1To(4);
    g.edge(0, 3);
    g.edge(1, 2);
    g.edge(0, 2);
    g.edge(1, 3);
    g.graph->assignRank();
    // a, b above c, d: four edges between two pairs cross once whatever the order.
    EXPECT_EQ(g.graph->countCrossings(), 1);

    LayeredGraphFixture h;
    h.nodes1To(4);
    // Depth first from the top, a's children come first: c, d; then b->c crosses a->d.
    h.edge(0, 2);
    h.edge(0, 3);
    h.edge(1, 2);
    h.graph->assignRank();
    ASSERT_EQ(h.graph->ranks().size(), 2u);
    const int before = h.graph->countCrossings();
    h.graph->reduceCrossings();
    // Rows restored from the best order; count them again from those rows.
    std::vector<std::vector<Node*>>& rows = h.graph->mutableRanks();
    for (auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            row[i]->setRowIndex(int(i));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(h.graph->countCrossings(), 0);
}

TEST(LayeredPlacement, TheMedianStepLeavesARowWithoutNeighboursInItsOrder)
{
    LayeredGraphFixture f;
    f.nodes1To(3);
    f.graph->assignRank();
    const std::vector<Node*> before = f.graph->ranks()[0];
    f.graph->medianCrossingReductionForRow(true, 0, false);
    EXPECT_EQ(f.graph->ranks()[0], before);
}

TEST(LayeredPlacement, RowsStackWithTheirAlignmentInEitherDirection)
{
    struct Case {
        int alignment;
        bool reverse;
        qreal smallTop;
        qreal tallTop;
    };
    // Two rows: a 40-high node above a 20-high and a 40-high node; spacing 50 across rows.
    const Case cases[] = {
        {0, false, 140, 140},
        {1, false, 150, 140},
        {2, false, 160, 140},
        {0, true, 50, 50},
        {1, true, 60, 50},
        {2, true, 70, 50},
    };
    for (const Case& c : cases) {
        LayeredGraphFixture f;
        f.node(1, QSizeF(30, 40));
        f.node(2, QSizeF(30, 20));
        f.node(3, QSizeF(30, 40));
        f.edge(0, 1);
        f.edge(0, 2);
        f.graph->setAlignmentType(c.alignment);
        f.graph->setReverseDirection(c.reverse);
        f.graph->layItOut();
        EXPECT_EQ(f.at(0)->bounds().y(), c.reverse ? 140 : 50) << c.alignment << c.reverse;
        EXPECT_EQ(f.at(1)->bounds().y(), c.smallTop) << c.alignment << c.reverse;
        EXPECT_EQ(f.at(2)->bounds().y(), c.tallTop) << c.alignment << c.reverse;
    }
}

TEST(LayeredPlacement, CentringMovesAlongTheRowsOnlyWhenTheCanvasIsWider)
{
    LayeredGraphFixture f;
    f.nodes1To(3, QSizeF(40, 20));
    f.edge(0, 1);
    f.edge(0, 2);
    f.graph->layItOut();
    float low;
    float high;
    f.graph->findMinimum(&low, &high);
    const float width = high - low;
    const std::vector<QRectF> before = {f.at(0)->bounds(), f.at(1)->bounds(), f.at(2)->bounds()};

    f.graph->centerOnPage(QSizeF(width - 1, 1000));
    EXPECT_EQ(f.at(1)->bounds(), before[1]);

    f.graph->centerOnPage(QSizeF(width + 200, 10));
    f.graph->findMinimum(&low, &high);
    EXPECT_FLOAT_EQ(low, 100);
    EXPECT_FLOAT_EQ(high, width + 100);
    EXPECT_EQ(f.at(0)->bounds().y(), before[0].y());
}

TEST(LayeredPlacement, DebugDumpListsEveryEdgeAroundEachSimplexRun)
{
    LayeredGraphFixture f;
    f.nodes1To(3);
    f.edge(0, 1);
    f.edge(1, 2);
    KMDebugLayout = 1;
    testing::internal::CaptureStdout();
    f.graph->layItOut();
    const std::string out = testing::internal::GetCapturedStdout();
    KMDebugLayout = 0;
    const QStringList lines = QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains(QLatin1String("  XXX "))) << line.toStdString();
        EXPECT_TRUE(line.startsWith('#') || line.startsWith(' ')) << line.toStdString();
    }
    // A tree edge of the ranking: position, the spanning ends, "cut".
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("#    ")) && line.contains(QLatin1String(" parent ")) && line.contains(QLatin1String("cut "));
    }));
    // A second-phase edge names the other end of its helper node.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.contains(QLatin1String("opp ")); }));
}

TEST(LayeredPlacement, RandomLayoutsKeepRowsApartAndGiveEveryEdgeItsPoints)
{
    const int cases = TestSupport::randomCaseCount(300);
    for (int c = 0; c < cases; ++c) {
        std::mt19937 random(unsigned(9000 + c));
        LayeredGraphFixture f;
        fillRandomGraph(f, random, 30);
        // Now and then phases run out of steps: the layout they leave must be as sound.
        if (c % 3 == 0)
            for (LayoutPhase phase : {LayoutPhase::CycleRemoval, LayoutPhase::Ranking, LayoutPhase::Ordering, LayoutPhase::RowPositions})
                f.graph->limits().setStepLimit(phase, std::uniform_int_distribution<int>(0, 3)(random));
        const KMGraph& graph = *f.graph;
        f.graph->layItOut();
        const std::string context = "seed " + std::to_string(9000 + c);
        const auto rows = f.rowOfNodes();
        for (const auto& node : f.nodes)
            ASSERT_TRUE(rows.count(node.get())) << context;

        // Within a row: left to right in row order, never overlapping.
        for (const auto& row : graph.ranks()) {
            for (size_t i = 1; i < row.size(); ++i)
                ASSERT_GE(startAlong(graph, row[i]), startAlong(graph, row[i - 1]) + sizeAlong(graph, row[i - 1]))
                    << context << " row position " << i;
        }
        // Across rows: each row in its own band, in rank order (reversed when asked).
        qreal previousEnd = -1e9;
        for (size_t r = 0; r < graph.ranks().size(); ++r) {
            const size_t index = graph.reverseDirection() ? graph.ranks().size() - 1 - r : r;
            qreal start = 1e9;
            qreal end = -1e9;
            for (const Node* node : graph.ranks()[index]) {
                start = std::min(start, startAcross(graph, node));
                end = std::max(end, startAcross(graph, node) + (graph.isHorizontal() ? node->bounds().width() : node->bounds().height()));
            }
            if (graph.ranks()[index].empty())
                continue;
            ASSERT_GE(start, previousEnd) << context << " row " << index;
            previousEnd = end;
        }
        // Every line: k + 1 points over k rows, from its tail's centre to its head's.
        const float spacing = graph.isHorizontal() ? graph.verticalSpacing() : graph.horizontalSpacing();
        for (const LayeredTestLine& line : f.lines) {
            const Edge* edge = line.edge.get();
            const int count = edge->numberOfPoints();
            if (line.tail == line.head) {
                ASSERT_EQ(count, 4) << context;
                ASSERT_EQ(edge->pointAtIndex(0, graph.isHorizontal(), spacing), line.tail->bounds().center()) << context;
                continue;
            }
            const int span = std::abs(rows.at(line.head) - rows.at(line.tail));
            ASSERT_EQ(count, span + 1) << context;
            ASSERT_EQ(edge->pointAtIndex(0, graph.isHorizontal(), spacing), line.tail->bounds().center()) << context;
            ASSERT_EQ(edge->pointAtIndex(count - 1, graph.isHorizontal(), spacing), line.head->bounds().center()) << context;
        }
    }
}
