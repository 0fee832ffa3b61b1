// The outline hierarchy over a ranked graph: one parent per node, lines in their drawn direction.
#include "layout/KMGraph.h"

// Leaves each node in m_nodes at most one parent edge. Reversed edges can be dropped only after
// rankingPass, whose cycle removal turns them round; root and sink edges are then added again for
// nodes the drops left without parents or children.
Node* KMGraph::prepareAnOutline()
{
    removeSelfReferentialLines();
    rankingPass();
    removeReversedLines();
    removeMultipleParents();
    addRootAndSinkEdges();
    for (Node* node : m_nodes)
        node->sortChildren();
    return m_rootNode;
}

void KMGraph::removeReversedLines()
{
    for (auto i = m_edges.size(); i-- > 0;) {
        Edge* edge = m_edges[i];
        if (edge->isReversed())
            dropEdge(edge);
    }
}

void KMGraph::removeMultipleParents()
{
    for (auto i = m_nodes.size(); i-- > 0;) {
        Node* node = m_nodes[i];
        if (node->parentEdges().size() <= 1)
            continue;
        // The first parent edge stays.
        const std::vector<Edge*> extra(node->parentEdges().begin() + 1, node->parentEdges().end());
        for (Edge* edge : extra)
            dropEdge(edge);
    }
}
