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
        // An edge inside one group keeps its member ends and stays out of the optimisation: its
        // ends are not among the nodes being ranked.
        const RankGroup* group = edge->parentNode() ? edge->parentNode()->rankGroup() : nullptr;
        const bool insideOneGroup = group && edge->childNode() && edge->childNode()->rankGroup() == group;
        if (edge->parentNode() != edge->childNode() && !insideOneGroup)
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
    // return to; left there they would keep the group node in a row of its own. A group that
    // only its own members lead to (a cycle among them, or every node of the graph) is reached
    // through no other edge, so its root and sink edges pass to its first member: the placement
    // walks from the root and would never find the members otherwise.
    const auto groupOf = [this](Node* node) -> RankGroup* {
        const auto it = std::find(m_rankGroups.begin(), m_rankGroups.end(), node);
        return it == m_rankGroups.end() ? nullptr : *it;
    };
    std::vector<Edge*> stranded;
    for (Edge* edge : m_edges) {
        if (!edge->isVirtual())
            continue;
        RankGroup* parentGroup = groupOf(edge->parentNode());
        RankGroup* childGroup = groupOf(edge->childNode());
        if (!parentGroup && !childGroup)
            continue;
        if (edge->parentNode() == m_rootNode && childGroup && !childGroup->nodes().empty())
            edge->setChildNode(childGroup->nodes().front().get());
        else if (edge->childNode() == m_sinkNode && parentGroup && !parentGroup->nodes().empty())
            edge->setParentNode(parentGroup->nodes().front().get());
        else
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
    // A search from a node can only come back to it through nodes of its own strongly connected
    // part, so nodes in no cycle are set aside at once: they are neither searched from nor
    // passed through, which leaves every search's result as it was and makes a graph with few
    // cycles cost time linear in its size. Reversing an edge only ever splits such a part, so
    // they are found once.
    m_limits.startPhase(LayoutPhase::CycleRemoval);
    const std::vector<char> inCycle = nodesOnCycles();
    std::vector<Node*> candidates;
    for (Node* node : m_nodes) {
        node->tagVisited();
        if (inCycle[size_t(node->m_scratch)] && !node->parentEdges().empty() && !node->childEdges().empty())
            candidates.push_back(node);
    }
    for (Node* node : candidates)
        node->clearVisited();

    std::vector<Edge*> path;
    std::vector<Node*> visited;
    size_t next = 0;
    while (next < candidates.size()) {
        if (m_limits.isOver(LayoutPhase::CycleRemoval)) {
            reverseRemainingBackEdges();
            break;
        }
        Node* start = candidates[next];
        path.clear();
        visited.clear();
        const bool found = start->findCycle(path, visited);
        for (Node* node : visited)
            node->clearVisited();
        m_limits.count(LayoutPhase::CycleRemoval, visited.size() + 1);
        if (found) {
            reverseTheEdgeWithLargestCycleCount();
        } else {
            start->tagVisited();
            ++next;
        }
    }
}

std::vector<char> KMGraph::nodesOnCycles()
{
    // Strongly connected parts by Tarjan's method without recursion. Each node's m_scratch holds
    // its position in m_nodes; the answer says, by that position, whether the node's part has
    // more than one node (a self-loop has become an edge to a private node, so no part of one
    // node holds a cycle).
    const size_t count = m_nodes.size();
    for (size_t i = 0; i < count; ++i)
        m_nodes[i]->m_scratch = int(i);
    constexpr int kUnseen = -1;
    std::vector<int> order(count, kUnseen);
    std::vector<int> low(count, 0);
    std::vector<char> onStack(count, 0);
    std::vector<char> inCycle(count, 0);
    std::vector<int> stack;
    struct Frame {
        int node;
        size_t next;
    };
    std::vector<Frame> frames;
    int counter = 0;
    auto indexOf = [this, count](const Node* node) -> int {
        // Ends outside the working node list (root, sink, members of a loaded group) are no part
        // of any cycle here.
        if (!node || node->m_scratch < 0 || size_t(node->m_scratch) >= count || m_nodes[size_t(node->m_scratch)] != node)
            return -1;
        return node->m_scratch;
    };
    for (size_t s = 0; s < count; ++s) {
        if (order[s] != kUnseen)
            continue;
        frames.push_back({int(s), 0});
        order[s] = low[s] = counter++;
        stack.push_back(int(s));
        onStack[s] = 1;
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const auto& out = m_nodes[size_t(frame.node)]->childEdges();
            if (frame.next < out.size()) {
                const int child = indexOf(out[frame.next++]->childNode());
                if (child < 0)
                    continue;
                if (order[size_t(child)] == kUnseen) {
                    order[size_t(child)] = low[size_t(child)] = counter++;
                    stack.push_back(child);
                    onStack[size_t(child)] = 1;
                    frames.push_back({child, 0});
                } else if (onStack[size_t(child)]) {
                    low[size_t(frame.node)] = std::min(low[size_t(frame.node)], order[size_t(child)]);
                }
                continue;
            }
            const int node = frame.node;
            frames.pop_back();
            if (!frames.empty())
                low[size_t(frames.back().node)] = std::min(low[size_t(frames.back().node)], low[size_t(node)]);
            if (low[size_t(node)] != order[size_t(node)])
                continue;
            const size_t top = stack.size();
            size_t bottom = top;
            while (stack[bottom - 1] != node)
                --bottom;
            --bottom;
            const bool cycle = top - bottom > 1;
            for (size_t i = bottom; i < top; ++i) {
                onStack[size_t(stack[i])] = 0;
                inCycle[size_t(stack[i])] = cycle;
            }
            stack.resize(bottom);
        }
    }
    return inCycle;
}

void KMGraph::reverseRemainingBackEdges()
{
    // Past its limit, cycle removal turns round every edge that closes a cycle in one depth-first
    // pass over the working nodes: reversing a depth-first search's back edges leaves no cycle.
    const unsigned stamp = ++m_markStamp;
    const unsigned onPath = ++m_markStamp;
    const size_t count = m_nodes.size();
    auto isWorking = [this, count](const Node* node) {
        return node && node->m_scratch >= 0 && size_t(node->m_scratch) < count && m_nodes[size_t(node->m_scratch)] == node;
    };
    std::vector<Edge*> backEdges;
    struct Frame {
        Node* node;
        size_t next;
    };
    std::vector<Frame> frames;
    for (Node* start : m_nodes) {
        if (start->m_mark == stamp)
            continue;
        start->m_mark = stamp;
        start->m_pathMark = onPath;
        frames.push_back({start, 0});
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const auto& out = frame.node->childEdges();
            if (frame.next < out.size()) {
                Edge* edge = out[frame.next++];
                Node* child = edge->childNode();
                if (!isWorking(child))
                    continue;
                if (child->m_mark != stamp) {
                    child->m_mark = stamp;
                    child->m_pathMark = onPath;
                    frames.push_back({child, 0});
                } else if (child->m_pathMark == onPath) {
                    backEdges.push_back(edge);
                }
                continue;
            }
            frame.node->m_pathMark = 0;
            frames.pop_back();
        }
    }
    for (Edge* edge : backEdges)
        edge->reverse();
    for (Edge* edge : m_edges)
        edge->clearCycleCount();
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
