// Diagnostics of the layered layout, written to standard output: the edge dump printed around
// each network-simplex run when KMDebugLayout is set, and checks a developer can call.
#include "layout/KMGraph.h"

#include <algorithm>
#include <cstdio>

// Nodes are named by their place in m_nodes and edges by their place in m_edges, so output from
// different moments matches only while those lists keep their order. dumpEdge formats one edge for
// both debugStuff and testForBadShift. The two tests look for virtual edges of negative slack and
// report them through their return value as well as in print. Only testTreeEdges alters the graph,
// since it recomputes the cut values.
int KMDebugLayout = 0;

// Linear search; a null node or one outside m_nodes gives -1, which the dumps print as it is.
int KMGraph::positionInNodeList(const Node* node) const
{
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    return it == m_nodes.end() ? -1 : int(it - m_nodes.begin());
}

QString KMGraph::nodeString(const Node* node) const
{
    return QString::number(positionInNodeList(node));
}

void KMGraph::debugStuff() const
{
    for (const Edge* edge : m_edges)
        dumpEdge(edge);
}

void KMGraph::dumpEdge(const Edge* edge) const
{
    auto position = [this](const Node* node) { return positionInNodeList(node); };
    auto mark = [](const Node* node) { return node && node->isVirtual() ? "v" : " "; };
    auto it = std::find(m_edges.begin(), m_edges.end(), edge);
    const int index = it == m_edges.end() ? -1 : int(it - m_edges.begin());
    // A tree edge gets a # and shows its spanning ends, which can run opposite to its own parent
    // and child.
    if (edge->isInTree()) {
        std::printf("#%5d parent %5d %s child %5d %s ", index, position(edge->spanningParentNode()),
                    mark(edge->spanningParentNode()), position(edge->spanningChildNode()), mark(edge->spanningChildNode()));
    } else {
        std::printf(" %5d parent %5d %s child %5d %s", index, position(edge->parentNode()), mark(edge->parentNode()),
                    position(edge->childNode()), mark(edge->childNode()));
    }
    // A second-phase edge shares its parent with a sibling edge; opp is the node at that sibling's
    // far end.
    const Node* helper = edge->parentNode();
    if (edge->isSecondPhase() && helper && helper->childEdges().size() >= 2) {
        const Edge* other = helper->childEdges()[0] == edge ? helper->childEdges()[1] : helper->childEdges()[0];
        std::printf("opp %5d ", position(other->childNode()));
    } else {
        std::printf("          ");
    }
    if (edge->isInTree())
        std::printf("cut %5lld", static_cast<long long>(edge->cutValue()));
    else
        std::printf("         ");
    // Slack is asked for only when both ends exist; otherwise the column shows 0.
    const bool ended = edge->parentNode() && edge->childNode();
    std::printf("  XXX %7d %5d\n", ended ? edge->slack() : 0, edge->weight());
    std::fflush(stdout);
}

// Returns the largest shortfall, not a count: slacks of -2 and -5 give 5, and 0 means none was
// found.
int KMGraph::testForBadShift() const
{
    int worst = 0;
    for (size_t i = 0; i < m_edges.size(); ++i) {
        const Edge* edge = m_edges[i];
        if (!edge->isVirtual() || edge->parentNode()->isVirtual())
            continue;
        const int slack = edge->slack();
        if (slack < 0) {
            std::printf("%d EDGE HAS NEGATIVE LENGTH\n", int(i));
            dumpEdge(edge);
            worst = std::max(worst, -slack);
        }
    }
    return worst;
}

// True means a negative slack was found; a cut value mismatch is only printed. The recomputed
// values stay in the edges afterwards.
bool KMGraph::testTreeEdges()
{
    std::vector<CutValue> before;
    before.reserve(m_edges.size());
    for (Edge* edge : m_edges) {
        before.push_back(edge->cutValue());
        edge->clearCutValue();
    }
    if (Node* root = spanningRoot(m_rootNode))
        root->computeCutValue(m_isInSecondSimplexPhase);
    bool negative = false;
    for (size_t i = 0; i < m_edges.size(); ++i) {
        Edge* edge = m_edges[i];
        if (edge->isVirtual() && edge->slack() < 0) {
            std::printf("%d EDGE HAS NEGATIVE LENGTH\n", int(i));
            negative = true;
        }
        if (edge->isInTree() && edge->cutValue(m_isInSecondSimplexPhase) != before[i])
            std::printf("%d ERROR IN ADJUSTING CUT VALUES %lld %lld\n", int(i), static_cast<long long>(edge->cutValue()),
                        static_cast<long long>(before[i]));
    }
    std::fflush(stdout);
    return negative;
}

// A printed 0 can mean a tight edge or a missing one.
void KMGraph::debugVirtualNodes() const
{
    for (const Node* helper : m_virtualNodes) {
        const auto& out = helper->childEdges();
        std::printf("%d VIRTUAL NODE %d %d \n", positionInNodeList(helper), out.size() > 0 ? out[0]->slack() : 0,
                    out.size() > 1 ? out[1]->slack() : 0);
    }
    std::fflush(stdout);
}
