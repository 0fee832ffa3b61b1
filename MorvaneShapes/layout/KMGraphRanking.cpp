// The ranking pass of the layered graph: rank groups, root and sink edges, cycle removal and
// longest-path ranks, before the network simplex (KMGraphNetworkSimplex.cpp) optimises them.
#include "layout/KMGraph.h"

#include "KytoBase/KBAssert.h"

#include <algorithm>

void KMGraph::rankingPass()
{
    for (RankGroup* group : m_rankGroups)
        group->prepareForCycleDetection();
    addRootAndSinkEdges();
    loadRankGroups();
    removeCycles();
    addRootAndSinkEdges();
    setInitialRanks();
    simplexRankAssignment();
    unloadRankGroups();
}

void KMGraph::addRootAndSinkEdges()
{
    const std::vector<Node*> nodes = m_nodes;
    for (Node* node : nodes) {
        if (node->parentEdges().empty()) {
            Ref<Edge> edge = makeRef<Edge>(node, m_rootNode, this);
            edge->setIsVirtual(true);
            edge->setWeight(0);
            addEdge(edge);
        }
        if (node->childEdges().empty()) {
            Ref<Edge> edge = makeRef<Edge>(m_sinkNode, node, this);
            edge->setIsVirtual(true);
            edge->setWeight(0);
            addEdge(edge);
        }
    }
}

void KMGraph::loadRankGroups()
{
    m_originalNodes = m_nodes;
    std::vector<Node*> working(m_rankGroups.begin(), m_rankGroups.end());
    for (Node* node : m_originalNodes)
        if (!node->rankGroup())
            working.push_back(node);
    m_nodes = std::move(working);

    m_originalEdges = m_edges;
    m_edges.clear();
    for (Edge* edge : m_originalEdges) {
        edge->useRankGroups();
        // An edge inside one group keeps its member ends and stays out of the optimisation.
        if (edge->parentNode() != edge->childNode())
            m_edges.push_back(edge);
    }
    m_rankGroupsLoaded = true;
}

void KMGraph::unloadRankGroups()
{
    if (!m_rankGroupsLoaded)
        return;
    for (Edge* edge : m_originalEdges)
        edge->dontUseRankGroups();
    m_edges = std::move(m_originalEdges);
    m_originalEdges.clear();
    m_rankGroupsLoaded = false;

    // Root and sink edges made for a group node while the groups were loaded have no member to
    // return to; they would leave the group node in a row of its own.
    std::vector<Edge*> stranded;
    for (Edge* edge : m_edges) {
        const bool touchesGroup = std::find(m_rankGroups.begin(), m_rankGroups.end(), edge->parentNode()) != m_rankGroups.end()
            || std::find(m_rankGroups.begin(), m_rankGroups.end(), edge->childNode()) != m_rankGroups.end();
        if (touchesGroup && edge->isVirtual())
            stranded.push_back(edge);
    }
    for (Edge* edge : stranded)
        dropEdge(edge);

    int least = 100;
    int greatest = -100;
    for (const Node* node : m_nodes) {
        if (node->isVirtual())
            continue;
        least = std::min(least, node->rank());
        greatest = std::max(greatest, node->rank());
    }
    for (RankGroup* group : m_rankGroups) {
        if (group->rankType() == RankGroup::FirstRank)
            group->setRank(least);
        else if (group->rankType() == RankGroup::LastRank)
            group->setRank(greatest);
        group->assignRankToNodes();
    }
    m_nodes = std::move(m_originalNodes);
    m_originalNodes.clear();
}

void KMGraph::removeCycles()
{
    std::vector<Node*> candidates;
    for (Node* node : m_nodes) {
        node->tagVisited();
        if (!node->parentEdges().empty() && !node->childEdges().empty())
            candidates.push_back(node);
    }
    for (Node* node : candidates)
        node->clearVisited();

    std::vector<Edge*> path;
    std::vector<Node*> visited;
    size_t next = 0;
    while (next < candidates.size()) {
        Node* start = candidates[next];
        path.clear();
        visited.clear();
        const bool found = start->findCycle(path, visited);
        for (Node* node : visited)
            node->clearVisited();
        if (found) {
            reverseTheEdgeWithLargestCycleCount();
        } else {
            start->tagVisited();
            ++next;
        }
    }
}

void KMGraph::reverseTheEdgeWithLargestCycleCount()
{
    Edge* winner = nullptr;
    int bestCount = 0;
    int bestIndex = -1;
    for (auto i = m_edges.size(); i-- > 0;) {
        Edge* edge = m_edges[i];
        const int parentIndex = edge->parentNode() ? edge->parentNode()->nodeIndex() : -1;
        if (edge->cycleCount() > bestCount || (edge->cycleCount() == bestCount && parentIndex > bestIndex)) {
            winner = edge;
            bestCount = edge->cycleCount();
            bestIndex = parentIndex;
        }
        edge->clearCycleCount();
    }
    if (winner)
        winner->reverse();
}

void KMGraph::setInitialRanks()
{
    // Longest paths from the root (real edges count 1, virtual ones 0) and, from the sink upwards,
    // to the bottom. The graph is acyclic here, so one pass in topological order gives what
    // repeated offers along the edges would settle on, in time linear in the graph's size.
    const unsigned stamp = ++m_markStamp;
    std::vector<Node*> reachable{m_rootNode};
    m_rootNode->m_mark = stamp;
    m_rootNode->m_scratch = 0;
    for (size_t i = 0; i < reachable.size(); ++i) {
        for (Edge* edge : reachable[i]->childEdges()) {
            Node* child = edge->childNode();
            if (child && child->m_mark != stamp) {
                child->m_mark = stamp;
                child->m_scratch = 0;
                reachable.push_back(child);
            }
        }
    }
    for (Node* node : reachable)
        for (Edge* edge : node->childEdges())
            if (edge->childNode())
                ++edge->childNode()->m_scratch;

    std::vector<Node*> order;
    order.reserve(reachable.size());
    order.push_back(m_rootNode);
    if (m_rootNode->m_rank < 0)
        m_rootNode->m_rank = 0;
    m_rootNode->m_minRank = std::max(m_rootNode->m_minRank, 0);
    for (size_t i = 0; i < order.size(); ++i) {
        Node* node = order[i];
        for (Edge* edge : node->childEdges()) {
            Node* child = edge->childNode();
            if (!child)
                continue;
            const int step = edge->isVirtual() ? 0 : 1;
            if (child->m_rank == -1 || child->m_rank < node->m_rank + step)
                child->m_rank = node->m_rank + step;
            if (child->m_minRank == -1 || child->m_minRank < node->m_minRank + step)
                child->m_minRank = node->m_minRank + step;
            if (--child->m_scratch == 0)
                order.push_back(child);
        }
    }
    KBASSERT(order.size() == reachable.size()); // a cycle left by cycle removal

    m_sinkNode->m_maxRank = m_sinkNode->m_rank;
    for (auto i = order.size(); i-- > 0;) {
        Node* node = order[i];
        for (Edge* edge : node->childEdges()) {
            const Node* child = edge->childNode();
            if (!child || child->m_maxRank == -1)
                continue;
            const int offer = child->m_maxRank - (edge->isVirtual() ? 0 : 1);
            if (node->m_maxRank == -1 || node->m_maxRank > offer)
                node->m_maxRank = offer;
        }
    }
    for (Edge* edge : m_edges)
        edge->computeMinLength();
}

void KMGraph::removeSelfReferentialLines()
{
    for (auto i = m_edges.size(); i-- > 0;) {
        Edge* edge = m_edges[i];
        if (edge->parentNode() == edge->childNode()) {
            edge->setParentNode(nullptr);
            edge->setChildNode(nullptr);
            m_edges.erase(m_edges.begin() + std::ptrdiff_t(i));
        }
    }
}
