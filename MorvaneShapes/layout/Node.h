#pragma once
// Node: a shape of the layered layout graph, or a point the layout adds (a bend of a long edge,
// the far end of a self-loop, a helper of the position-within-row pass). It keeps its incoming
// and outgoing edges, its rank and row place, and its links in the network simplex's spanning
// tree. Nodes refer to their edges without owning them; the graph owns both.
#include "layout/GraphObject.h"

#include <QRectF>

#include <vector>

class Edge;
class RankGroup;

class Node : public GraphObject {
public:
    Node() = default;
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // --- The model ---
    RankGroup* rankGroup() const { return m_rankGroup; }
    void setRankGroup(RankGroup* group) { m_rankGroup = group; }
    int nodeIndex() const { return m_nodeIndex; }
    void setNodeIndex(int index) { m_nodeIndex = index; }
    // Frame of the graphic on input, the laid-out frame on output (points, 32-bit floats).
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds);
    int rowIndex() const { return m_rowIndex; }
    void setRowIndex(int index) { m_rowIndex = index; }
    int upperMedian() const { return m_upperMedian; }
    int upperBarycenter() const { return m_upperBarycenter; }
    int lowerMedian() const { return m_lowerMedian; }
    int lowerBarycenter() const { return m_lowerBarycenter; }
    bool isPartOfLongLine() const { return m_isPartOfLongLine; }
    void setIsPartOfLongLine(bool flag) { m_isPartOfLongLine = flag; }
    bool hasBeenShifted() const { return m_hasBeenShifted; }
    void clearShiftedFlag() { m_hasBeenShifted = false; }
    bool wasVisitedInCycleSearch() const { return m_wasVisitedInCycleSearch; }
    void tagVisited() { m_wasVisitedInCycleSearch = true; }
    void clearVisited() { m_wasVisitedInCycleSearch = false; }
    // Rank during ranking; position along the row (points) during the position-within-row pass.
    int rank() const { return m_rank; }
    void setRank(int rank) { m_rank = rank; }
    int rankLength() const { return m_rankLength; }
    void setRankLength(int length) { m_rankLength = length; }
    int minRank() const { return m_minRank; }
    int maxRank() const { return m_maxRank; }
    bool hasBeenAddedToRanks() const { return m_hasBeenAddedToRanks; }
    int horizontalRank() const { return m_horizontalRank; }
    void setHorizontalRank(int rank) { m_horizontalRank = rank; }

    // Edges ending here (incoming) and starting here (outgoing), in the order they were attached.
    const std::vector<Edge*>& parentEdges() const { return m_parentEdges; }
    const std::vector<Edge*>& childEdges() const { return m_childEdges; }
    void addChildEdge(Edge* edge) { m_childEdges.push_back(edge); }
    void removeChildEdge(Edge* edge);
    void addParentEdge(Edge* edge) { m_parentEdges.push_back(edge); }
    void removeParentEdge(Edge* edge);
    // Orders the outgoing edges by their children's node index, ascending.
    void sortChildren();
    // Drops the virtual edges from the outgoing list (they keep this node as their parent).
    void removeVirtualChildEdges();

    // --- Ranking (cycle search, longest paths) ---
    // Depth-first search for a cycle back to the first node of visited, counting the cycle on
    // every edge of path when found.
    bool findCycle(std::vector<Edge*>& path, std::vector<Node*>& visited);

    // --- The spanning tree of the network simplex ---
    Edge* spanningParent() const { return m_spanningParent; }
    const std::vector<Edge*>& spanningChildren() const { return m_spanningChildren; }
    int spanningLow() const { return m_spanningLow; }
    int spanningLim() const { return m_spanningLim; }
    // Hangs this node from edge, turning the edges above it round so that the tree is re-rooted
    // here; nil clears the link.
    void setSpanningParent(Edge* edge);
    // The edge's spanning child end must be set before it is added.
    void addSpanningChild(Edge* edge);
    void removeSpanningChild(Edge* edge);
    void clearSpanningData();
    void disconnectFromSpanningTree();
    // Tree edges below this node whose child ends are reached in turn; adds tight outgoing edges.
    void addRelativesToSpanningTree();
    // Post-order numbering of the subtree from start; returns the next free number.
    int postOrderMarking(int start) { return renumberSubtree(start, 0); }
    // The numbers postOrderMarking gives, walking node by node only the nodes stamped changed
    // (every node when changed is 0): another subtree's own numbering is kept when it starts
    // where it would start, and redone whole otherwise.
    int renumberSubtree(int start, unsigned changed);
    // Renumbers like postOrderMarking, printing every number that changes.
    int testPostOrderMarking(int start);
    bool isInSubtreeWithParent(const Node* parent) const
    {
        return parent->m_spanningLow <= m_spanningLim && m_spanningLim <= parent->m_spanningLim;
    }
    // Sets the cut value of the spanning-parent edge (or, for the tree's root, of every
    // spanning child's edge).
    void computeCutValue(bool virtualOnly);
    CutValue sumCutValues(Edge* parentEdge, bool virtualOnly) const;

    // --- Rows ---
    // Puts this node and, depth first, those below it into their rows (row r holds rank r).
    void placeNodeInRanks(std::vector<std::vector<Node*>>& ranks);

    // --- Crossing reduction ---
    void computeMedians();
    void computeUpperMedian();
    void computeLowerMedian();
    bool canSortWithNode(const Node* other) const;
    // -1 when this node sorts before other, 1 after, 0 undecided.
    int sortByMedian(const Node* other) const;
    int sortByBaryCenter(const Node* other) const;

    // --- Position within rows ---
    const std::vector<Node*>& siblings() const { return m_siblings; }
    Node* alphaMale() const { return m_alphaMale; }
    void setAlphaMale(Node* lead) { m_alphaMale = lead; }
    int originalRankLength() const { return m_originalRankLength; }
    void addSibling(Node* sibling);
    void removeSiblings();
    // Places the node along its row between minimum and maximum, centred over its middle
    // children when it has any.
    void arrangeWithBasePosition(int base, int minimum, int maximum, bool horizontally);

private:
    friend class KMGraph;
    friend class Edge;

    RankGroup* m_rankGroup = nullptr;
    int m_nodeIndex = 0;
    QRectF m_bounds;
    int m_rowIndex = 0;
    int m_upperMedian = -1;
    int m_upperBarycenter = -1;
    int m_lowerMedian = -1;
    int m_lowerBarycenter = -1;
    bool m_isPartOfLongLine = false;
    bool m_hasBeenShifted = false;
    bool m_wasVisitedInCycleSearch = false;
    Edge* m_spanningParent = nullptr;
    std::vector<Edge*> m_spanningChildren;
    // The spanning child end of each edge of m_spanningChildren, in the same order, so that
    // walks down the tree need not read the edges.
    std::vector<Node*> m_spanningChildNodes;
    // While the graph exchanges from the smaller side of a cut: the unused working edges at this
    // node, each with its far end.
    struct UnusedLink {
        Edge* edge;
        Node* far;
        bool farIsParent;
    };
    std::vector<UnusedLink> m_unusedLinks;
    std::vector<Edge*> m_parentEdges;
    std::vector<Edge*> m_childEdges;
    int m_rank = -1;
    int m_rankLength = 0;
    int m_minRank = -1;
    int m_maxRank = -1;
    bool m_hasBeenAddedToRanks = false;
    int m_spanningLim = 0;
    int m_spanningLow = 0;
    Node* m_alphaMale = nullptr;
    std::vector<Node*> m_siblings;
    int m_originalRankLength = 0;
    int m_horizontalRank = 0;
    // Working space of the graph's passes over all nodes (marks and counters).
    unsigned m_mark = 0;
    unsigned m_pathMark = 0;
    int m_scratch = 0;
    // Nodes in this node's spanning subtree, itself included, while exchanges keep it.
    int m_subtreeSize = 1;
};
