#pragma once
// LMHierarchical: the layered layout engine. It decides which graphics of a run take part, turns
// them into the layered graph (shapes as nodes, lines as chains of edges through the interior
// points other lines are attached to) and turns a ranked graph back into outline trees.
#include "layout/LayoutLimits.h"
#include "layout/LayoutManager.h"

#include <QHash>
#include <QPair>

class Connection;
class KMGraph;
class LineSet;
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

    // --- The layered run (LMHierarchicalRun.cpp) ---
    // Lays the graph out and moves the graphics before returning, inside one change batch with
    // undo off (animated when the canvas is on screen). False (with the error) when the layout
    // failed; graphics moved until then are restored by the undo registered before the run.
    bool customLayout(KMError* error) override;
    // The limits each phase of the run's layered layout keeps to.
    LayoutLimits& layoutLimits() { return m_layoutLimits; }
    // What the last run told the user about phases cut short at their limits; empty when none.
    QString partialResultMessage() const { return m_partialResultMessage; }
    // The final placement: shapes onto their nodes, lines along their edges' points.
    void convertFromGraph(const KMGraph& graph);
    // One animation step toward amount (points only move; none are added or removed).
    void convertFromGraph(const KMGraph& graph, double amount, double lastAmount);
    void moveGraphicInGraph(Graphic* graphic, const KMGraph& graph, double ratio);
    // Spreads the middle bars of orthogonal lines whose line sets overlap (no run calls it).
    void adjustOrthogonalLines();
    // The union of the set's lines' frames grown by kLineSetMargin; empty without members.
    static QRectF boundsForLineSet(const LineSet& set);
    static constexpr qreal kLineSetMargin = 5.0; // points

protected:
    bool qualifies(const Graphic* graphic) const;
    // Sorts by position in the back-to-front order, then reverses: the order of the caller's
    // ordering (graphics not in it go last after the reversal).
    void sortByOrder(QList<Graphic*>& graphics) const;

private:
    void buildNodesAndEdges(KMGraph& graph, const QList<Graphic*>& shapes, const QList<Graphic*>& lines, bool weights);

    bool m_includeLockedGraphics = false;
    LayoutLimits m_layoutLimits;
    QString m_partialResultMessage;
    QHash<QPair<const Graphic*, int>, int> m_pointNodeKeys;
};
