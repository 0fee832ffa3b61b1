// Positions within rows: sibling packing, the helper nodes' weights, the clamps that centre
// parents over their children, neighbours that keep their spacing whatever their sizes, the guard
// for an empty first row, and how a failure is reported.
#include "LayeredGraphTestSupport.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include "layout/GraphLayoutFailure.h"

#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

TEST(LayeredRowPositions, LeafSiblingsArePackedAndStandSideBySide)
{
    LayeredGraphFixture f;
    f.node(1, QSizeF(40, 20));
    f.node(2, QSizeF(30, 20));
    f.node(3, QSizeF(50, 20));
    f.node(4, QSizeF(20, 20));
    Edge* first = f.edge(0, 1);
    f.edge(0, 2);
    f.edge(0, 3);
    f.graph->setHorizontalSpacing(10);
    f.graph->layItOut();
    EXPECT_EQ(first->weight(), 3);
    EXPECT_EQ(f.at(1)->siblings(), (std::vector<Node*>{f.at(2), f.at(3)}));
    EXPECT_EQ(f.at(2)->alphaMale(), f.at(1));
    ASSERT_EQ(f.graph->ranks()[1], (std::vector<Node*>{f.at(1), f.at(2), f.at(3)}));
    EXPECT_EQ(f.at(2)->bounds().x(), f.at(1)->bounds().right() + 10);
    EXPECT_EQ(f.at(3)->bounds().x(), f.at(2)->bounds().right() + 10);
    // The parent sits centred over its middle child.
    EXPECT_EQ(f.at(0)->bounds().x(), f.at(2)->bounds().x() + (50 - 40) / 2);
    // Packed siblings got no helper node of their own: one helper for the lead's edge only.
    EXPECT_EQ(f.graph->virtualNodes().size(), 1u);
}

TEST(LayeredRowPositions, HelpersOfEdgesBetweenBendNodesPullEightTimesHarder)
{
    LayeredGraphFixture f;
    f.nodes1To(5);
    f.edge(0, 1);
    f.edge(1, 2);
    f.edge(2, 3);
    f.edge(3, 4);
    f.edge(0, 4); // four ranks down: three bends
    f.graph->layItOut();
    std::vector<int> bendToBend;
    for (const Node* helper : f.graph->virtualNodes()) {
        const Node* upper = helper->childEdges()[0]->childNode();
        const Node* lower = helper->childEdges()[1]->childNode();
        const int factor = int(upper->isPartOfLongLine()) + int(lower->isPartOfLongLine());
        const int expected = factor == 2 ? 8 : factor == 1 ? 2 : 1;
        EXPECT_EQ(helper->childEdges()[0]->weight(), expected);
        EXPECT_EQ(helper->childEdges()[1]->weight(), expected);
        EXPECT_TRUE(helper->childEdges()[0]->isSecondPhase());
        if (factor == 2)
            bendToBend.push_back(helper->childEdges()[0]->weight());
    }
    EXPECT_EQ(bendToBend.size(), 2u);
    EXPECT_EQ(f.lines[4].edge->numberOfPoints(), 5);
}

TEST(LayeredRowPositions, ARowStartsWhereMostOfItsEdgesToTheRowAbovePullIt)
{
    // Row 1 is c0..c4 under p0..p4; c0 hangs from p4 at the far right, every other ci from
    // p(i - 1) one place to its left. Hung by its first edge the row would start four places
    // right; four of its five edges ask it to start one place left, and it starts there.
    LayeredGraphFixture f;
    f.nodes1To(10);
    f.edge(4, 5);
    for (size_t i = 1; i < 5; ++i)
        f.edge(i - 1, 5 + i);
    f.graph->setHorizontalSpacing(10);
    f.graph->assignRank();
    auto& rows = f.graph->mutableRanks();
    ASSERT_EQ(rows.size(), 2u);
    rows[0] = {f.at(0), f.at(1), f.at(2), f.at(3), f.at(4)};
    rows[1] = {f.at(5), f.at(6), f.at(7), f.at(8), f.at(9)};
    f.graph->clearSpanningData();
    f.graph->assignHorizontalRank();
    f.graph->packSiblings();
    f.graph->addVirtualNodesAndEdges();
    f.graph->addEdgesBetweenNodes();
    f.graph->connectBetweenTheRows();
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(f.at(5 + i)->rank(), f.at(i - 1)->rank()) << i;
    EXPECT_EQ(f.at(5)->rank(), f.at(0)->rank() - 50);
}

TEST(LayeredRowPositions, AnEmptyFirstRowIsRefusedWithAClearError)
{
    LayeredGraphFixture f;
    f.nodes1To(2);
    f.edge(0, 1);
    f.graph->assignRank();
    f.graph->mutableRanks().insert(f.graph->mutableRanks().begin(), std::vector<Node*>());
    try {
        f.graph->horizontalLayout();
        FAIL() << "no error";
    } catch (const KBException& error) {
        EXPECT_EQ(error.name(), QStringLiteral("Graph layout"));
        EXPECT_TRUE(error.reason().contains(QLatin1String("first row")));
    }
    EXPECT_FALSE(f.graph->isInSecondSimplexPhase());
}

TEST(LayeredRowPositions, ACaughtFailureShowsAnAlertOnceAndThenOnlyLogs)
{
    GraphLayoutFailure::resetReportedState();
    QStringList shown;
    GraphLayoutFailure::setAlertPresenter([&shown](const QString& title, const QString& message) {
        shown << title << message;
    });
    LogCapture log;
    GraphLayoutFailure::reportCaughtFailure();
    GraphLayoutFailure::reportCaughtFailure();
    GraphLayoutFailure::setAlertPresenter(nullptr);
    GraphLayoutFailure::resetReportedState();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("Graph layout"));
    EXPECT_TRUE(shown[1].startsWith(QLatin1String("An error occurred during graph layout.  If possible, please mail the current document to ")));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("An error occurred during graph layout.")});

    try {
        GraphLayoutFailure::raise();
        FAIL() << "no exception";
    } catch (const KBException& error) {
        EXPECT_EQ(error.name(), QStringLiteral("Graph layout"));
        EXPECT_EQ(error.reason(), GraphLayoutFailure::exceptionReason());
    }
}

TEST(LayeredRowPositions, LeftToRightLayoutsPlaceAlongTheVerticalAxis)
{
    LayeredGraphFixture f;
    f.node(1, QSizeF(40, 30));
    f.node(2, QSizeF(40, 20));
    f.node(3, QSizeF(40, 20));
    f.edge(0, 1);
    f.edge(0, 2);
    f.graph->setIsHorizontal(true);
    f.graph->setHorizontalSpacing(25);
    f.graph->setVerticalSpacing(15);
    f.graph->layItOut();
    // Rows are columns 25 apart; the children stack 15 apart along y.
    EXPECT_EQ(f.at(0)->bounds().x(), 25);
    EXPECT_EQ(f.at(1)->bounds().x(), 25 + 40 + 25);
    EXPECT_EQ(f.at(2)->bounds().y(), f.at(1)->bounds().bottom() + 15);
    EXPECT_EQ(f.at(1)->bounds().width(), 40);
}

namespace {

// Every two neighbours of a row stand at least the spacing apart along it.
void expectRowsKeepTheirSpacing(const LayeredGraphFixture& f, const std::string& context)
{
    const bool horizontal = f.graph->isHorizontal();
    const qreal spacing = horizontal ? f.graph->verticalSpacing() : f.graph->horizontalSpacing();
    const auto start = [horizontal](const Node* n) { return horizontal ? n->bounds().y() : n->bounds().x(); };
    const auto end = [horizontal](const Node* n) { return horizontal ? n->bounds().bottom() : n->bounds().right(); };
    for (const auto& row : f.graph->ranks())
        for (size_t i = 1; i < row.size(); ++i)
            ASSERT_GE(start(row[i]) - end(row[i - 1]), spacing - 1e-3)
                << context << ": nodes " << row[i - 1]->uniqueID() << " and " << row[i]->uniqueID();
}

} // namespace

TEST(LayeredRowPositions, NeighboursKeepTheSpacingWithFractionalSizesAndInVeryWideRows)
{
    // Very wide: a dozen children a million points wide each, under one parent.
    {
        LayeredGraphFixture f;
        f.node(1);
        for (int i = 0; i < 12; ++i) {
            f.node(2 + i, QSizeF(1e6 + 0.5, 20));
            f.edge(0, size_t(1 + i), 100 + i, 2); // weight 2: no sibling packing
        }
        f.graph->setHorizontalSpacing(10);
        f.graph->layItOut();
        expectRowsKeepTheirSpacing(f, "wide row");
    }
    std::mt19937 random(9413);
    const auto real = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const int cases = TestSupport::randomCaseCount(300);
    for (int c = 0; c < cases; ++c) {
        LayeredGraphFixture f;
        std::mt19937 shape(random());
        fillRandomGraph(f, shape, 14);
        for (const Ref<Node>& node : f.nodes)
            node->setBounds(QRectF(QPointF(0, 0), QSizeF(real(0.5, 40), real(0.5, 30))));
        f.graph->setHorizontalSpacing(float(real(0, 2)));
        f.graph->setVerticalSpacing(float(real(0, 2)));
        f.graph->layItOut();
        expectRowsKeepTheirSpacing(f, "case " + std::to_string(c));
        if (HasFatalFailure())
            return;
    }
}
