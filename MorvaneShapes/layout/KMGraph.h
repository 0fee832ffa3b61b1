#pragma once
// KMGraph: the layered layout graph and its layout. Shapes become nodes and lines edges; the
// graph ranks them with a network simplex (cycles broken, rank groups honoured), puts the ranks
// into rows with bend nodes on long edges, reduces crossings, and computes frames across and
// along the rows (the latter with the network simplex once more). A graph is built, laid out
// once, read and released; it owns every node and edge added to it.
#include "layout/Edge.h"
#include "layout/LayoutLimits.h"
#include "layout/Node.h"
#include "layout/RankGroup.h"

#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

// Non-zero: the layered layout prints its network-simplex edges to standard output.
extern int KMDebugLayout;

class KMGraph : public KFObject {
public:
    KMGraph();
    ~KMGraph() override;
    KMGraph(const KMGraph&) = delete;
    KMGraph& operator=(const KMGraph&) = delete;

    // --- Building ---
    // Numbers the node by the current node count, keeps it and registers its unique ID.
    void addNode(const Ref<Node>& node);
    // Keeps the edge (redirected to rank groups while they are loaded); a self-loop is turned
    // into an edge to a private node of its own.
    void addEdge(const Ref<Edge>& edge);
    void addRankGroup(const Ref<RankGroup>& group);
    GraphObject* objectWithID(int uniqueID) const;
    Node* nodeWithID(int uniqueID) const;
    // The object registered under the ID, whatever its class.
    GraphObject* edgeWithID(int uniqueID) const { return objectWithID(uniqueID); }

    float horizontalSpacing() const { return m_horizontalSpacing; }
    void setHorizontalSpacing(float spacing) { m_horizontalSpacing = spacing; }
    float verticalSpacing() const { return m_verticalSpacing; }
    void setVerticalSpacing(float spacing) { m_verticalSpacing = spacing; }
    bool isHorizontal() const { return m_isHorizontal; }
    void setIsHorizontal(bool flag) { m_isHorizontal = flag; }
    bool reverseDirection() const { return m_reverseDirection; }
    void setReverseDirection(bool flag) { m_reverseDirection = flag; }
    int alignmentType() const { return m_alignmentType; }
    void setAlignmentType(int type) { m_alignmentType = type; }
    bool reduceCrossingsEnabled() const { return m_reduceCrossings; }
    void setReduceCrossings(bool flag) { m_reduceCrossings = flag; }

    const std::vector<Node*>& nodes() const { return m_nodes; }
    const std::vector<Edge*>& edges() const { return m_edges; }
    const std::vector<RankGroup*>& rankGroups() const { return m_rankGroups; }
    // Row r: the nodes on rank r, left to right.
    const std::vector<std::vector<Node*>>& ranks() const { return m_ranks; }
    std::vector<std::vector<Node*>>& mutableRanks() { return m_ranks; }
    Node* rootNode() const { return m_rootNode; }
    Node* sinkNode() const { return m_sinkNode; }
    const std::vector<Node*>& virtualNodes() const { return m_virtualNodes; }
    const std::deque<Edge*>& unusedEdges() const { return m_unusedEdges; }
    int negativeCutEdgeCount() const { return m_negativeCutEdgeCount; }
    bool isInSecondSimplexPhase() const { return m_isInSecondSimplexPhase; }

    // Time and step limits of the layout's phases, and which of them were cut short.
    LayoutLimits& limits() { return m_limits; }
    const LayoutLimits& limits() const { return m_limits; }

    // Follows spanning parents up from node to the root of its tree.
    Node* spanningRoot(Node* node) const;

    // --- The whole layout ---
    // Ranks, rows, crossing reduction, coordinates across and along the rows.
    void layItOut();
    // Centres the laid-out graph along its rows within a canvas of the given size.
    void centerOnPage(const QSizeF& canvasSize);
    void findMinimum(float* minimum, float* maximum) const;
    void shiftBy(float amount);

    // --- Ranking ---
    // Groups, root and sink edges, cycle removal, longest paths and the network simplex.
    void rankingPass();
    void addRootAndSinkEdges();
    void loadRankGroups();
    void unloadRankGroups();
    void removeCycles();
    // By position in the working node list: the node lies on a cycle.
    std::vector<char> nodesOnCycles();
    // Reverses the back edges of one depth-first pass, which leaves the graph acyclic at once.
    void reverseRemainingBackEdges();
    void reverseTheEdgeWithLargestCycleCount();
    void setInitialRanks();
    void simplexRankAssignment();
    bool simplexNetworkAdjustment();
    Edge* findEdgeWithNegativeCutValue();
    Edge* findReplacementForEdge(Edge* leaving, Node* tailTree);
    int replaceEdge(Edge* leaving, Edge* entering);
    Node* leastCommonAncestor(Node* from, Node* to);
    Node* adjustCutValues(CutValue amount, Node* from, Node* to);
    void edgeCutValueChanged(Edge* edge, bool isNegative);
    void markUnusedEdges();
    void clearSpanningData();
    void repairTheSpanningTree();
    bool isReplacementValid(Edge* edge, Edge* leaving, bool allowCuts);
    bool doesNodeHaveAVirtualConnection(Node* node, bool flag);
    bool isNodeParentOf(Node* node, Node* child) const;
    void repairVirtualNodes();
    void repairVirtualEdges();
    // Drops every edge whose two ends are the same node.
    void removeSelfReferentialLines();

    // --- Outline hierarchy (KMGraphOutline.cpp) ---
    // Ranks the graph, keeps only lines in their drawn direction and one parent per node, hangs
    // parentless nodes from the root and orders every node's children by node index. Returns
    // the root, whose children are the top-level entries.
    Node* prepareAnOutline();
    void removeReversedLines();
    void removeMultipleParents();

    // --- Rows and placement ---
    void assignRank();
    void divideLongLines();
    void divideLongLine(Edge* edge);
    void removeVirtualEdges();
    // Orders every connected part's rows on its own (the rounds below, then refinement) and sets
    // the parts side by side in each row, in the order of their first nodes.
    void reduceCrossings();
    // Rounds of median and barycentre sweeps over the current rows, keeping the best order.
    void runOrderingRounds();
    void forwardCrossingReduction(bool useMedian);
    void backwardCrossingReduction(bool useMedian);
    void medianCrossingReduction(bool useMedian);
    void adjacentCrossingReduction();
    void medianCrossingReductionForRow(bool useMedian, int row, bool isUpwards);
    void adjacentCrossingReductionForRow(int row, bool isUpwards);
    void bubbleSort(std::vector<Node*>& row, bool useMedian);
    bool shouldSwap(Node* left, Node* right, bool isUpwards) const;
    int countCrossings() const;
    int parentCrossingsForRow(int row) const;
    int countAndSaveCrossings(int best, std::vector<std::vector<Node*>>& saved);
    void verticalLayout();

    // --- Positions within rows ---
    void horizontalLayout();
    void assignHorizontalRank();
    void packSiblings();
    void unpackSiblings();
    void addVirtualNodesAndEdges();
    void addEdgesBetweenNodes();
    void connectBetweenTheRows();
    void connectVirtualNodes();
    void repairBadShifts();
    void setXLocations();
    int findMinimumRank() const;

    // --- Diagnostics (standard output) ---
    void debugStuff() const;
    void dumpEdge(const Edge* edge) const;
    QString nodeString(const Node* node) const;
    int testForBadShift() const;
    bool testTreeEdges();
    void debugVirtualNodes() const;

private:
    friend class Node;
    friend class Edge;

    // Nodes and edges are kept alive here from the moment they are added until the graph goes,
    // so that lists the run rebuilds never leave a pointer to a freed object.
    void keep(const Ref<GraphObject>& object) { m_owned.push_back(object); }
    Node* makeNode();
    Edge* makeEdge(Node* child, Node* parent);
    void dropEdge(Edge* edge);
    // Ranks of the subtree below node move by delta; raises when a node is met twice.
    void shiftRanksInSpanningTree(Node* node, int delta);
    void clearShiftedFlags();
    // Stamps node and its spanning ancestors up to top (or to the tree's root).
    static void markPathUpTo(Node* node, const Node* top, unsigned stamp);
    int replaceEdgeRenumbering(Edge* leaving, Edge* entering);
    Edge* findReplacementByNumbers(Edge* leaving, Node* tailTree);
    void repairVirtualEdgesByScan();
    // The unused-edge list keeps its order in the edges' keys (ascending along the list), so
    // that an edge's place in it is found by bisection.
    void eraseUnusedEdgeAt(size_t index);
    void clearUnusedEdges();
    void returnUnusedEdge(Edge* edge, bool toFront);
    void returnLeavingEdge(Edge* leaving);
    size_t unusedEdgeIndex(const Edge* edge) const;

    // --- Exchanges seen from the smaller side of their cut (KMGraphCutSides.cpp) ---
    // While one tree from the root reaches every tree node the working edges touch, an
    // exchange visits only the smaller side of the cut the leaving edge makes and the tree paths
    // it changes: subtree sizes replace the post-order numbers, and when the cut-off subtree is
    // the larger side the rest of the tree moves the other way while the tree's ranks lag
    // m_treeRankOffset behind, until the exchange loop ends.
    void beginExchangesFromSmallerSide();
    void endExchangesFromSmallerSide(bool renumber);
    void markCutSides(Node* subtree);
    bool isInsideCut(const Node* node) const;
    void shiftCutSide(int delta);
    void noteSlackOfUnusedEdge(Edge* edge);
    void linkUnusedEdge(Edge* edge);
    void unlinkUnusedEdge(Edge* edge);
    Edge* findReplacementFromSmallerSide(Edge* leaving, Node* tailTree);
    int replaceEdgeFromSmallerSide(Edge* leaving, Edge* entering);
    void repairVirtualEdgesWithNegativeSlack();
    Node* commonAncestor(Node* from, Node* to);
    struct PathEdge {
        Edge* edge;
        CutValue cut;
    };
    // The spanning-parent edges from node up to top, lowest first.
    static void collectPathUpTo(Node* node, const Node* top, std::vector<PathEdge>& path);
    bool isInMainTree(const Node* node) const;
    float spacingAlongRow() const { return m_isHorizontal ? m_verticalSpacing : m_horizontalSpacing; }
    float sizeAlongRow(const Node* node) const;
    int positionInNodeList(const Node* node) const;

    // The connected parts of the rows, each as its own rows, in the order they are set side by side.
    std::vector<std::vector<std::vector<Node*>>> connectedRowParts();
    void orderRowPart(std::vector<std::vector<Node*>>& rows);

    LayoutLimits m_limits;
    std::vector<Ref<GraphObject>> m_owned;
    std::vector<Node*> m_nodes;
    std::vector<Edge*> m_edges;
    std::vector<RankGroup*> m_rankGroups;
    std::vector<Edge*> m_originalEdges;
    std::vector<Node*> m_originalNodes;
    bool m_rankGroupsLoaded = false;
    float m_horizontalSpacing = 20.0f;
    float m_verticalSpacing = 50.0f;
    bool m_isHorizontal = false;
    int m_alignmentType = 0;
    bool m_reduceCrossings = false;
    Node* m_rootNode = nullptr;
    Node* m_sinkNode = nullptr;
    std::vector<std::vector<Node*>> m_ranks;
    // A deque: edges that never left the tree return to its front, in constant time.
    std::deque<Edge*> m_unusedEdges;
    bool m_isInSecondSimplexPhase = false;
    bool m_reverseDirection = false;
    QHash<int, GraphObject*> m_uidDictionary;
    int m_negativeCutEdgeCount = 0;
    std::vector<Node*> m_virtualNodes;
    std::vector<Edge*> m_fullEdgeList;
    std::vector<Node*> m_shiftedNodes;
    unsigned m_markStamp = 0;
    std::int64_t m_unusedFrontKey = 0;
    std::int64_t m_unusedBackKey = 0;
    bool m_exchangesFromSmallerSide = false;
    int m_treeRankOffset = 0;
    // The side of the current cut that is stamped: the cut-off subtree or the rest of the tree.
    Node* m_cutSubtree = nullptr;
    bool m_cutSideIsSubtree = true;
    unsigned m_cutStamp = 0;
    std::vector<Node*> m_cutSide;
    // The unused edges with one end on each side of the cut, each seen from the stamped side.
    std::vector<Node::UnusedLink> m_cutEdges;
    std::vector<Node*> m_cutWalk;
    std::vector<PathEdge> m_innerPath;
    std::vector<PathEdge> m_abovePath;
    std::vector<PathEdge> m_outerPath;
    // Second-phase unused edges shorter than their minimum, by their unused-list key.
    std::map<std::int64_t, Edge*> m_negativeSlackEdges;
};
