#pragma once
// LMHierarchical: the layered layout engine. It decides which graphics of a run take part, turns
// them into the layered graph (shapes as nodes, lines as chains of edges through the interior
// points other lines are attached to) and turns a ranked graph back into outline trees.
#include "layout/LayoutManager.h"

#include <QHash>
#include <QPair>

class Connection;
class KMGraph;
class Node;

class LMHierarchical : public LayoutManager {
public:
    LMHierarchical() = default;
    ~LMHierarchical() override;

    bool includeLockedGraphics() const { return m_includeLockedGraphics; }
    void setIncludeLockedGraphics(bool include) { m_includeLockedGraphics = include; }

    // With a canvas, its lookup; else the last graphic of the run with that ID.
    Graphic* graphicWithID(int uniqueID) const;
    QList<Graphic*> unlockedShapes(bool includeLabels = false) const;
    QList<Graphic*> unlockedLines() const;
    QList<Graphic*> unlockedSubgraphs() const;
    // The node an attached line end leads to, through the target's groups; null when none.
    Node* nodeForConnection(const Connection* connection, const KMGraph& graph) const;
    void addRankGroups(KMGraph& graph) const;
    void addRankGroup(const QList<Ref<Graphic>>& graphics, int type, KMGraph& graph) const;
    // Fills an empty graph for a layered layout (ordering 0, 1 or 2).
    void convertToGraph(KMGraph& graph, int ordering);
    // Fills an empty graph for building an outline.
    void convertToOutlineGraph(KMGraph& graph, int ordering);
    // The top-level outline nodes of the run's graphics; empty when none.
    QList<Ref<KMOutlineNode>> outline();
    QList<Ref<KMOutlineNode>> outlineNodesForNode(const Node* node) const;

    // The key of the node standing for interior point index of line: never a graphic's ID.
    int pointNodeKey(const Graphic* line, int index);

protected:
    bool qualifies(const Graphic* graphic) const;
    // Sorts by position in the back-to-front order, then reverses: the order of the caller's
    // ordering (graphics not in it go last after the reversal).
    void sortByOrder(QList<Graphic*>& graphics) const;

private:
    void buildNodesAndEdges(KMGraph& graph, const QList<Graphic*>& shapes, const QList<Graphic*>& lines, bool weights);

    bool m_includeLockedGraphics = false;
    QHash<QPair<const Graphic*, int>, int> m_pointNodeKeys;
};
