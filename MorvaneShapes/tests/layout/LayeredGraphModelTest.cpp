// The layered graph's model: self-loops, identifier lookups, rank-group redirection, reversal,
// virtual edges and the safety of objects that outlive their graph.
#include "LayeredGraphTestSupport.h"

#include <gtest/gtest.h>

TEST(LayeredGraphModel, SelfLoopRunsWithWeightEightToAPrivateNodeAndDrawsFourPoints)
{
    LayeredGraphFixture f;
    f.nodes1To(1, QSizeF(40, 20));
    // Both ends are given as the same node, yet the graph gains a second node to serve as the
    // loop's child end. The fixture did not create that node, so the test fetches it from the
    // graph's own list.
    Edge* loop = f.edge(0, 0, 7);
    ASSERT_EQ(f.graph->nodes().size(), 2u);
    Node* farEnd = f.graph->nodes()[1];
    EXPECT_TRUE(loop->isSelfReferential());
    EXPECT_EQ(loop->weight(), 8);
    EXPECT_EQ(loop->parentNode(), f.at(0));
    EXPECT_EQ(loop->childNode(), farEnd);
    EXPECT_TRUE(farEnd->isPartOfLongLine());
    // Identifier zero keeps the added node out of reach of identifier lookups, which return null
    // for zero.
    EXPECT_EQ(farEnd->uniqueID(), 0);
    EXPECT_EQ(f.at(0)->childEdges(), std::vector<Edge*>{loop});
    EXPECT_TRUE(f.at(0)->parentEdges().empty());

    f.graph->layItOut();
    ASSERT_EQ(loop->numberOfPoints(), 4);
    const QPointF centre = f.at(0)->bounds().center();
    const QPointF far = farEnd->bounds().center();
    // The path leaves the node's centre, passes the far node on both sides and returns to the
    // centre. The middle points lie half of the last argument from the far centre: 20 gives 10 to
    // the left and 10 to the right. Passing true turns that offset from the x axis to the y axis.
    EXPECT_EQ(loop->pointAtIndex(0, false, 20), centre);
    EXPECT_EQ(loop->pointAtIndex(3, false, 20), centre);
    EXPECT_EQ(loop->pointAtIndex(1, false, 20), far - QPointF(10, 0));
    EXPECT_EQ(loop->pointAtIndex(2, false, 20), far + QPointF(10, 0));
    EXPECT_EQ(loop->pointAtIndex(2, true, 20), far + QPointF(0, 10));
    // The valid indexes are 0 to 3; one past the end yields the default point.
    EXPECT_EQ(loop->pointAtIndex(4, false, 20), QPointF());
}

TEST(LayeredGraphModel, IdentifierLookupsTellNodesFromEdgesAndNeverFindZero)
{
    LayeredGraphFixture f;
    f.nodes1To(2);
    f.node(0);
    Edge* line = f.edge(0, 1, 50);
    EXPECT_EQ(f.graph->nodeWithID(1), f.at(0));
    EXPECT_EQ(f.graph->nodeWithID(50), nullptr);
    EXPECT_EQ(f.graph->edgeWithID(50), line);
    EXPECT_EQ(f.graph->edgeWithID(2), f.at(1)); // no class test
    // The third node was added with identifier zero, yet the lookup still returns null.
    EXPECT_EQ(f.graph->objectWithID(0), nullptr);
    EXPECT_EQ(f.graph->nodeWithID(99), nullptr);
    // The index is the position in the graph, counted from zero, and has nothing to do with the
    // identifier.
    EXPECT_EQ(f.at(2)->nodeIndex(), 2);
}

TEST(LayeredGraphModel, RankGroupsRedirectEdgesBetweenGroupsOnly)
{
    LayeredGraphFixture f;
    f.nodes1To(4);
    // The group holds the first two nodes, so the three edges cover each case: both ends inside,
    // one end inside, and none.
    Ref<RankGroup> group = makeRef<RankGroup>(std::vector<Node*>{f.at(0), f.at(1)});
    f.graph->addRankGroup(group);
    Edge* inside = f.edge(0, 1);
    Edge* leaving = f.edge(1, 2);
    Edge* outside = f.edge(2, 3);

    inside->useRankGroups();
    leaving->useRankGroups();
    outside->useRankGroups();
    EXPECT_EQ(inside->parentNode(), f.at(0));
    // Null here means that this end was not redirected; otherwise it holds the real node that the
    // group replaced.
    EXPECT_EQ(inside->nonGroupParentNode(), nullptr);
    EXPECT_EQ(leaving->parentNode(), group.get());
    EXPECT_EQ(leaving->nonGroupParentNode(), f.at(1));
    // Redirection also moves the edge between the child lists, so the real node no longer lists
    // it.
    EXPECT_EQ(group->childEdges(), std::vector<Edge*>{leaving});
    EXPECT_EQ(f.at(1)->childEdges(), std::vector<Edge*>{});
    EXPECT_EQ(outside->parentNode(), f.at(2));

    // Reversing while redirected must carry the remembered node to the other end too. The edge
    // starts as 1 to 2, becomes group to 2, then 2 to group, and finally 2 to 1 once the group is
    // dropped. The reversed flag survives that last step.
    leaving->reverse();
    EXPECT_EQ(leaving->childNode(), group.get());
    EXPECT_EQ(leaving->nonGroupChildNode(), f.at(1));
    leaving->dontUseRankGroups();
    EXPECT_EQ(leaving->childNode(), f.at(1));
    EXPECT_EQ(leaving->parentNode(), f.at(2));
    EXPECT_TRUE(leaving->isReversed());
    EXPECT_TRUE(group->childEdges().empty() && group->parentEdges().empty());
}

TEST(LayeredGraphModel, ReversingMovesTheEdgeBetweenTheNodesLists)
{
    LayeredGraphFixture f;
    f.nodes1To(2);
    Edge* line = f.edge(0, 1);
    // One reversal touches four lists: the edge leaves the old parent's children and the old
    // child's parents, then joins the opposite list of each node.
    line->reverse();
    EXPECT_EQ(line->parentNode(), f.at(1));
    EXPECT_EQ(line->childNode(), f.at(0));
    EXPECT_EQ(f.at(1)->childEdges(), std::vector<Edge*>{line});
    EXPECT_EQ(f.at(0)->parentEdges(), std::vector<Edge*>{line});
    EXPECT_TRUE(f.at(0)->childEdges().empty() && f.at(1)->parentEdges().empty());
    EXPECT_TRUE(line->isReversed());
    line->reverse();
    EXPECT_FALSE(line->isReversed());
}

TEST(LayeredGraphModel, AVirtualEdgeAllowsLengthZeroUntilGivenAMinimum)
{
    LayeredGraphFixture f;
    f.nodes1To(2);
    Edge* line = f.edge(0, 1);
    line->setMinLength(3);
    // Making the edge virtual replaces the minimum of 3 with 0. A minimum meant for a virtual edge
    // must therefore be set afterwards, as the 2 below is, and setting it leaves the edge virtual.
    line->setIsVirtual(true);
    EXPECT_EQ(line->minLength(), 0);
    line->setMinLength(2);
    EXPECT_EQ(line->minLength(), 2);
    EXPECT_TRUE(line->isVirtual());
}

TEST(LayeredGraphModel, SortChildrenOrdersByTheChildsNodeIndex)
{
    LayeredGraphFixture f;
    f.nodes1To(4);
    // The edges are created in the order 3, 1, 2, so the expected order 1, 2, 3 can only come from
    // sorting.
    Edge* toThird = f.edge(0, 3);
    Edge* toFirst = f.edge(0, 1);
    Edge* toSecond = f.edge(0, 2);
    f.at(0)->sortChildren();
    EXPECT_EQ(f.at(0)->childEdges(), (std::vector<Edge*>{toFirst, toSecond, toThird}));
}

TEST(LayeredGraphModel, NodesAndEdgesHeldElsewhereOutliveTheirGraphSafely)
{
    // Declared outside the block so that these references keep one edge and one of its end nodes
    // alive after the fixture is destroyed.
    Ref<Edge> kept;
    Ref<Node> node;
    {
        LayeredGraphFixture f;
        f.nodes1To(3);
        f.edge(0, 1);
        f.edge(1, 2);
        f.graph->layItOut();
        kept = f.lines[0].edge;
        node = f.nodes[1];
    }
    // The graph is gone; what is left holds no pointer into it.
    EXPECT_EQ(kept->parentNode(), nullptr);
    EXPECT_EQ(kept->childNode(), nullptr);
    EXPECT_EQ(kept->graph(), nullptr);
    // The kept edge once ended at this node and both still exist, yet the link between them is cut
    // from either side.
    EXPECT_TRUE(node->parentEdges().empty());
    // Without end nodes the edge still reports two points, and asking for one gives the default
    // point instead of reading a missing node.
    EXPECT_EQ(kept->numberOfPoints(), 2);
    EXPECT_EQ(kept->pointAtIndex(1, false, 20), QPointF());
}
