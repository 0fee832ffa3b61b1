// The network simplex of the layered graph: a spanning tree of tight edges whose cut values say
// which edge to exchange next. It ranks the nodes and, in its second phase, positions them along
// their rows (KMGraphRowPositions.cpp).
#include "layout/KMGraph.h"

#include "layout/GraphLayoutFailure.h"

#include <algorithm>

namespace {
// An edge chosen this many times as the leaving edge is not chosen again; this bounds the loop.
constexpr int kMaximumTimesCut = 20;
} // namespace

void KMGraph::simplexRankAssignment()
{
    m_limits.startPhase(m_isInSecondSimplexPhase ? LayoutPhase::RowPositions : LayoutPhase::Ranking);
    m_rootNode->setIsInTree(true);
    m_rootNode->addRelativesToSpanningTree();
    m_rootNode->postOrderMarking(1);
    markUnusedEdges();
    m_rootNode->computeCutValue(m_isInSecondSimplexPhase);
    if (KMDebugLayout)
        debugStuff();
    simplexNetworkAdjustment();
    if (KMDebugLayout)
        debugStuff();
}

bool KMGraph::simplexNetworkAdjustment()
{
    if (m_isInSecondSimplexPhase)
        repairVirtualNodes();
    beginExchangesFromSmallerSide();
    try {
        if (m_isInSecondSimplexPhase)
            repairVirtualEdges();
        // Every exchange keeps the ranks (or positions) feasible, so stopping at the phase's
        // limit leaves a sound, if less tight, result.
        const LayoutPhase phase = m_isInSecondSimplexPhase ? LayoutPhase::RowPositions : LayoutPhase::Ranking;
        while (Edge* leaving = findEdgeWithNegativeCutValue()) {
            if (m_limits.isOver(phase))
                break;
            m_limits.count(phase);
            Edge* entering = findReplacementForEdge(leaving, leaving->spanningChildNode());
            if (!entering)
                continue; // the leaving edge's counter has grown; it will not be chosen for ever
            replaceEdge(leaving, entering);
            if (m_isInSecondSimplexPhase)
                repairVirtualEdges();
        }
    } catch (...) {
        // The ranks reached so far are what the caller keeps.
        endExchangesFromSmallerSide(false);
        throw;
    }
    endExchangesFromSmallerSide(true);
    return true;
}

Edge* KMGraph::findEdgeWithNegativeCutValue()
{
    Edge* best = nullptr;
    CutValue bestValue = 0;
    const int count = std::min<int>(m_negativeCutEdgeCount, int(m_edges.size()));
    for (int i = 0; i < count; ++i) {
        Edge* edge = m_edges[size_t(i)];
        if (!edge->isInTree() || edge->numberOfTimesCut() >= kMaximumTimesCut)
            continue;
        if (edge->cutValue() < bestValue) {
            best = edge;
            bestValue = edge->cutValue();
        }
    }
    if (best)
        best->setNumberOfTimesCut(best->numberOfTimesCut() + 1);
    return best;
}

bool KMGraph::isInMainTree(const Node* node) const
{
    return node && node->isInTree() && node->isInSubtreeWithParent(m_rootNode);
}

Edge* KMGraph::findReplacementForEdge(Edge* leaving, Node* tailTree)
{
    if (!tailTree)
        return nullptr;
    return m_exchangesFromSmallerSide ? findReplacementFromSmallerSide(leaving, tailTree)
                                      : findReplacementByNumbers(leaving, tailTree);
}

Edge* KMGraph::findReplacementByNumbers(Edge* leaving, Node* tailTree)
{
    // Only an edge that crosses the cut against the leaving edge lets the cut-off subtree move
    // without shortening the leaving edge below its minimum.
    const bool leavingChildInside = leaving->childNode()->isInSubtreeWithParent(tailTree);
    // While ranking, the entering edge is the one of least slack among all that cross, so that no
    // edge ends shorter than its minimum; the position pass prefers edges that never left the
    // tree and keeps its own validity rules.
    const bool preferUncut = m_isInSecondSimplexPhase;
    bool allowCuts = !preferUncut;
    bool reachedCutEdges = false;
    Edge* best = nullptr;
    size_t bestIndex = 0;
    int bestSlack = 0;
    for (size_t i = 0; i < m_unusedEdges.size(); ++i) {
        Edge* edge = m_unusedEdges[i];
        if (preferUncut && edge->numberOfTimesCut() != 0 && !reachedCutEdges) {
            reachedCutEdges = true;
            if (best)
                break;
            allowCuts = true;
        }
        const bool parentInside = edge->parentNode()->isInSubtreeWithParent(tailTree);
        const bool childInside = edge->childNode()->isInSubtreeWithParent(tailTree);
        if (parentInside == childInside || parentInside != leavingChildInside)
            continue;
        if (!isInMainTree(parentInside ? edge->childNode() : edge->parentNode()))
            continue;
        const int slack = edge->slack();
        if (best && slack >= bestSlack)
            continue;
        if (!isReplacementValid(edge, leaving, allowCuts))
            continue;
        best = edge;
        bestIndex = i;
        bestSlack = slack;
    }
    if (best)
        eraseUnusedEdgeAt(bestIndex);
    return best;
}

bool KMGraph::isReplacementValid(Edge* edge, Edge* leaving, bool allowCuts)
{
    if (edge->numberOfTimesCut() != 0 && !allowCuts)
        return false;
    if (!edge->isSecondPhase())
        return true;
    const Node* helper = edge->parentNode();
    if (helper->childEdges().size() < 2)
        return true;
    Node* first = helper->childEdges()[0]->childNode();
    Node* second = helper->childEdges()[1]->childNode();
    const bool wasInTree = leaving->isInTree();
    leaving->setIsInTree(false);
    const bool invalid = doesNodeHaveAVirtualConnection(first, true) || doesNodeHaveAVirtualConnection(second, false);
    leaving->setIsInTree(wasInTree);
    return !invalid;
}

bool KMGraph::doesNodeHaveAVirtualConnection(Node* node, bool flag)
{
    for (const Edge* incoming : node->parentEdges()) {
        if (!incoming->isSecondPhase())
            continue;
        const Node* helper = incoming->parentNode();
        if (helper->childEdges().size() < 2)
            continue;
        Edge* first = helper->childEdges()[0];
        Edge* second = helper->childEdges()[1];
        if (!first->isInTree() || !second->isInTree())
            continue;
        Node* other = (incoming == first ? second : first)->childNode();
        if (isNodeParentOf(node, other) == flag)
            return true;
    }
    return false;
}

bool KMGraph::isNodeParentOf(Node* node, Node* child) const
{
    for (const Edge* edge : node->childEdges())
        if (!edge->isVirtual() && edge->childNode() == child)
            return true;
    return false;
}

void KMGraph::clearShiftedFlags()
{
    for (Node* node : m_shiftedNodes)
        node->clearShiftedFlag();
    m_shiftedNodes.clear();
}

void KMGraph::shiftRanksInSpanningTree(Node* node, int delta)
{
    std::vector<Node*> stack{node};
    while (!stack.empty()) {
        Node* current = stack.back();
        stack.pop_back();
        if (current->m_hasBeenShifted)
            GraphLayoutFailure::raise();
        current->m_hasBeenShifted = true;
        m_shiftedNodes.push_back(current);
        current->m_rank += delta;
        for (Edge* edge : current->spanningChildren())
            if (edge->spanningChildNode())
                stack.push_back(edge->spanningChildNode());
    }
}

int KMGraph::replaceEdge(Edge* leaving, Edge* entering)
{
    return m_exchangesFromSmallerSide ? replaceEdgeFromSmallerSide(leaving, entering)
                                      : replaceEdgeRenumbering(leaving, entering);
}

int KMGraph::replaceEdgeRenumbering(Edge* leaving, Edge* entering)
{
    Node* subtree = leaving->spanningChildNode();
    const bool inside = entering->parentNode()->isInSubtreeWithParent(subtree);
    const int delta = inside ? entering->slack() : -entering->slack();
    if (delta != 0) {
        clearShiftedFlags();
        shiftRanksInSpanningTree(subtree, delta);
    }
    Node* ancestor = inside ? leastCommonAncestor(entering->parentNode(), entering->childNode())
                            : leastCommonAncestor(entering->childNode(), entering->parentNode());
    const bool foundAncestor = ancestor != nullptr;
    if (!ancestor)
        ancestor = spanningRoot(m_rootNode);
    // Only the nodes whose subtrees change are marked: the leaving edge's upper end and the
    // entering edge's outer end with their ancestors up to the common ancestor, and the path
    // inside the cut-off subtree along which it is re-rooted.
    const unsigned changed = ++m_markStamp;
    markPathUpTo(leaving->spanningParentNode(), ancestor, changed);
    markPathUpTo(inside ? entering->childNode() : entering->parentNode(), ancestor, changed);
    markPathUpTo(inside ? entering->parentNode() : entering->childNode(), subtree, changed);

    entering->setIsInTree(true);
    leaving->setIsInTree(false);
    returnLeavingEdge(leaving);

    leaving->setSpanningChildAndParent(nullptr, nullptr);
    entering->setSpanningParentNode(inside ? entering->childNode() : entering->parentNode());
    leaving->setCutValue(0);
    entering->clearCutValue();

    // Without a common ancestor the changed paths may lie outside the renumbered tree.
    ancestor->renumberSubtree(ancestor->spanningLow(), foundAncestor ? changed : 0);
    ancestor->computeCutValue(m_isInSecondSimplexPhase);
    return delta;
}

void KMGraph::returnLeavingEdge(Edge* leaving)
{
    const int timesCut = leaving->numberOfTimesCut();
    if (timesCut == 0)
        returnUnusedEdge(leaving, true);
    else if (timesCut < kMaximumTimesCut || !m_isInSecondSimplexPhase)
        // While ranking, an edge that may not leave again still bounds the slack of the edges
        // that enter, so it stays in the list.
        returnUnusedEdge(leaving, false);
}

void KMGraph::returnUnusedEdge(Edge* edge, bool toFront)
{
    edge->m_isUnused = true;
    if (toFront) {
        edge->m_unusedKey = --m_unusedFrontKey;
        m_unusedEdges.insert(m_unusedEdges.begin(), edge);
    } else {
        edge->m_unusedKey = ++m_unusedBackKey;
        m_unusedEdges.push_back(edge);
    }
    if (m_exchangesFromSmallerSide) {
        linkUnusedEdge(edge);
        noteSlackOfUnusedEdge(edge);
    }
}

void KMGraph::eraseUnusedEdgeAt(size_t index)
{
    Edge* edge = m_unusedEdges[index];
    edge->m_isUnused = false;
    if (m_exchangesFromSmallerSide)
        unlinkUnusedEdge(edge);
    if (edge->m_hasNegativeSlack) {
        edge->m_hasNegativeSlack = false;
        m_negativeSlackEdges.erase(edge->m_unusedKey);
    }
    m_unusedEdges.erase(m_unusedEdges.begin() + std::ptrdiff_t(index));
}

size_t KMGraph::unusedEdgeIndex(const Edge* edge) const
{
    auto it = std::lower_bound(m_unusedEdges.begin(), m_unusedEdges.end(), edge->m_unusedKey,
                               [](const Edge* entry, std::int64_t key) { return entry->m_unusedKey < key; });
    return size_t(it - m_unusedEdges.begin());
}

void KMGraph::markPathUpTo(Node* node, const Node* top, unsigned stamp)
{
    while (node) {
        node->m_mark = stamp;
        if (node == top)
            return;
        const Edge* up = node->spanningParent();
        node = up ? up->spanningParentNode() : nullptr;
    }
}

Node* KMGraph::leastCommonAncestor(Node* from, Node* to)
{
    Node* ancestor = from;
    while (!to->isInSubtreeWithParent(ancestor)) {
        Edge* up = ancestor->spanningParent();
        if (!up || !up->spanningParentNode())
            return nullptr;
        up->clearCutValue();
        ancestor = up->spanningParentNode();
    }
    for (Node* node = to; node != ancestor;) {
        Edge* up = node->spanningParent();
        if (!up || !up->spanningParentNode())
            return nullptr;
        up->clearCutValue();
        node = up->spanningParentNode();
    }
    return ancestor;
}

Node* KMGraph::adjustCutValues(CutValue amount, Node* from, Node* to)
{
    auto adjust = [](Edge* edge, CutValue change) {
        const bool downward = edge->childNode() == edge->spanningChildNode();
        edge->setCutValue(edge->cutValue() + (downward ? change : -change));
    };
    Node* ancestor = from;
    while (!to->isInSubtreeWithParent(ancestor)) {
        Edge* up = ancestor->spanningParent();
        if (!up || !up->spanningParentNode())
            return nullptr;
        adjust(up, amount);
        ancestor = up->spanningParentNode();
    }
    for (Node* node = to; node != ancestor;) {
        Edge* up = node->spanningParent();
        if (!up || !up->spanningParentNode())
            return nullptr;
        adjust(up, -amount);
        node = up->spanningParentNode();
    }
    return ancestor;
}

void KMGraph::edgeCutValueChanged(Edge* edge, bool isNegative)
{
    if (edge->graph() != this)
        return;
    const size_t index = edge->edgeArrayIndex();
    // Only edges of the list the simplex works on take part in the partition.
    if (index >= m_edges.size() || m_edges[index] != edge)
        return;
    size_t other;
    if (isNegative) {
        if (size_t(m_negativeCutEdgeCount) >= m_edges.size())
            return;
        other = size_t(m_negativeCutEdgeCount++);
    } else {
        if (m_negativeCutEdgeCount <= 0)
            return;
        other = size_t(--m_negativeCutEdgeCount);
    }
    std::swap(m_edges[index], m_edges[other]);
    m_edges[index]->m_edgeArrayIndex = unsigned(index);
    m_edges[other]->m_edgeArrayIndex = unsigned(other);
}

void KMGraph::markUnusedEdges()
{
    // A new working list starts a new negative partition: positions from an earlier pass mean
    // nothing here.
    m_negativeCutEdgeCount = 0;
    clearUnusedEdges();
    for (size_t i = 0; i < m_edges.size(); ++i) {
        Edge* edge = m_edges[i];
        edge->m_edgeArrayIndex = unsigned(i);
        edge->m_cutValue = 0;
        edge->m_hasCutValue = false;
        if (!edge->isInTree() && (!m_isInSecondSimplexPhase || edge->isVirtual())) {
            edge->m_isUnused = true;
            edge->m_unusedKey = std::int64_t(m_unusedEdges.size());
            m_unusedEdges.push_back(edge);
        }
    }
    m_unusedFrontKey = 0;
    m_unusedBackKey = std::int64_t(m_unusedEdges.size()) - 1;
}

void KMGraph::clearUnusedEdges()
{
    for (Edge* edge : m_unusedEdges)
        edge->m_isUnused = edge->m_hasNegativeSlack = false;
    m_unusedEdges.clear();
    m_negativeSlackEdges.clear();
}

void KMGraph::clearSpanningData()
{
    for (Edge* edge : m_edges) {
        edge->setIsInTree(false);
        edge->m_spanningParentNode = nullptr;
        edge->m_spanningChildNode = nullptr;
    }
    for (Node* node : m_nodes)
        node->clearSpanningData();
    for (Node* node : m_rankGroups)
        node->clearSpanningData();
    if (m_rootNode)
        m_rootNode->clearSpanningData();
    if (m_sinkNode)
        m_sinkNode->clearSpanningData();
    clearUnusedEdges();
}

void KMGraph::repairTheSpanningTree()
{
    Node* root = spanningRoot(m_rootNode);
    root->postOrderMarking(1);
    for (Edge* edge : m_edges)
        edge->clearCutValue();
    root->computeCutValue(m_isInSecondSimplexPhase);
}

void KMGraph::repairVirtualNodes()
{
    for (Node* helper : m_virtualNodes) {
        if (helper->childEdges().empty())
            continue;
        const Edge* first = helper->childEdges().front();
        if (first->isInTree() && first->slack() < 0)
            helper->m_rank += first->slack();
    }
}

void KMGraph::repairVirtualEdges()
{
    if (m_exchangesFromSmallerSide)
        repairVirtualEdgesWithNegativeSlack();
    else
        repairVirtualEdgesByScan();
}

void KMGraph::repairVirtualEdgesByScan()
{
    size_t end = m_unusedEdges.size();
    size_t i = 0;
    while (i < end && i < m_unusedEdges.size()) {
        Edge* edge = m_unusedEdges[i];
        const Node* helper = edge->parentNode();
        if (!edge->isSecondPhase() || edge->slack() >= 0 || helper->childEdges().size() < 2) {
            ++i;
            continue;
        }
        Edge* other = helper->childEdges()[0] == edge ? helper->childEdges()[1] : helper->childEdges()[0];
        // The helper must hang from its other edge, so that moving it alone makes this one tight.
        if (!other->isInTree() || other->spanningChildNode() != helper) {
            ++i;
            continue;
        }
        eraseUnusedEdgeAt(i);
        const bool returnsToFront = other->numberOfTimesCut() == 0;
        replaceEdge(other, edge);
        if (end > 0)
            --end;
        // Returned to the front, the list moved back one place; appended (or dropped), the next
        // edge to look at is at this same index.
        if (returnsToFront)
            ++i;
    }
}
