#pragma once
// Edge: a line (or one segment of a line) of the layered layout graph, from its parent (tail)
// node to its child (head) node, with the weight and minimum length the ranking honours and the
// cut value the network simplex keeps while it is a tree edge. An edge does not own its nodes.
#include "layout/GraphObject.h"

#include <QPointF>

#include <cstdint>

class KMGraph;
class Node;

class Edge : public GraphObject {
public:
    // Attaches the edge as outgoing edge of parent and incoming edge of child. A self-loop
    // (parent == child) weighs 8, any other edge 1; the minimum length is 1.
    Edge(Node* child, Node* parent, KMGraph* graph);
    ~Edge() override;
    Edge(const Edge&) = delete;
    Edge& operator=(const Edge&) = delete;

    Node* childNode() const { return m_childNode; }
    Node* parentNode() const { return m_parentNode; }
    // Move the end, keeping the nodes' edge lists in step; nil detaches only.
    void setChildNode(Node* node);
    void setParentNode(Node* node);
    KMGraph* graph() const { return m_graph; }

    // The next segment of the same line, when a line is split at interior connection points.
    Edge* nextEdge() const { return m_nextEdge; }
    void setNextEdge(Edge* edge) { m_nextEdge = edge; }
    int weight() const { return m_weight; }
    void setWeight(int weight) { m_weight = weight; }
    int minLength() const { return m_minLength; }
    void setMinLength(int length) { m_minLength = length; }
    int numberOfTimesCut() const { return m_numberOfTimesCut; }
    void setNumberOfTimesCut(int count) { m_numberOfTimesCut = count; }
    bool isReversed() const { return m_isReversed; }
    bool isSelfReferential() const { return m_isSelfReferential; }
    int cycleCount() const { return m_cycleCount; }
    void clearCycleCount() { m_cycleCount = 0; }
    void incrementCycleCount() { ++m_cycleCount; }
    void decrementCycleCount() { --m_cycleCount; }
    Node* nonGroupParentNode() const { return m_nonGroupParentNode; }
    Node* nonGroupChildNode() const { return m_nonGroupChildNode; }
    unsigned edgeArrayIndex() const { return m_edgeArrayIndex; }

    // A virtual edge allows length 0: setting the flag sets the minimum length to 0.
    void setIsVirtual(bool isVirtual) override;
    bool isSecondPhase() const { return m_isSecondPhase; }
    void setIsSecondPhase() { m_isSecondPhase = true; }

    // Child rank minus parent rank, and what is left of it above the minimum length.
    int length() const;
    int slack() const { return length() - m_minLength; }
    // Swaps the ends (and the remembered group members) and toggles isReversed.
    void reverse();
    // While rank groups are loaded, an edge between different groups runs between the groups.
    void useRankGroups();
    void dontUseRankGroups();

    // --- Network simplex ---
    // 0 for a virtual edge, else the shorter of the longest-path distances from the top and from
    // the bottom, so that an edge bypassing a longer path keeps that path's length.
    void computeMinLength();
    // Stores the value, marks it current and tells the graph when its sign changes.
    void setCutValue(CutValue value);
    // The cut value, recomputed first (with those below it) when it is stale.
    CutValue cutValue(bool virtualOnly);
    CutValue cutValue() const { return m_cutValue; }
    bool hasCutValue() const { return m_hasCutValue; }
    void clearCutValue() { m_hasCutValue = false; }
    Node* spanningParentNode() const { return m_spanningParentNode; }
    Node* spanningChildNode() const { return m_spanningChildNode; }
    // Links the edge into the tree with child below parent; a nil child takes it out.
    void setSpanningChildAndParent(Node* child, Node* parent);
    // Makes node the end nearer the tree's root.
    void setSpanningParentNode(Node* node);

    // --- Results ---
    // Points of the laid-out edge: 4 for a self-loop, else 2 plus one per bend node.
    int numberOfPoints() const;
    // Point index, running from the line's tail to its head also when the edge was reversed.
    QPointF pointAtIndex(int index, bool isHorizontal, float spacing) const;
    // -1 when this edge's parent (child) lies further left in its row than other's, else 1.
    int compareByParentRowIndex(const Edge* other) const;
    int compareByChildRowIndex(const Edge* other) const;

private:
    friend class KMGraph;
    friend class Node;

    Edge* m_nextEdge = nullptr;
    Node* m_nonGroupParentNode = nullptr;
    Node* m_nonGroupChildNode = nullptr;
    int m_cycleCount = 0;
    bool m_hasCutValue = false;
    bool m_isReversed = false;
    bool m_isSelfReferential = false;
    int m_minLength = 1;
    unsigned m_edgeArrayIndex = 0;
    KMGraph* m_graph = nullptr;
    bool m_isSecondPhase = false;
    int m_weight = 1;
    Node* m_parentNode = nullptr;
    Node* m_childNode = nullptr;
    CutValue m_cutValue = 0;
    Node* m_spanningParentNode = nullptr;
    Node* m_spanningChildNode = nullptr;
    int m_numberOfTimesCut = 0;
    // Place in the graph's unused-edge list while the edge is in it (ascending along the list).
    std::int64_t m_unusedKey = 0;
    bool m_isUnused = false;
    bool m_hasNegativeSlack = false;
};
