// Exchanges of the network simplex seen from the smaller side of their cut. Removing the leaving
// edge splits the tree in two; the entering edge, the rank shift and the slack changes all
// concern only the edges between the two sides, so each exchange visits the smaller side and the
// tree paths it changes instead of renumbering and shifting whole subtrees. The choices are the
// ones the post-order numbers give (KMGraphNetworkSimplex.cpp), which remain for trees that do
// not reach every node the working edges touch.
#include "layout/KMGraph.h"

#include "layout/GraphLayoutFailure.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace {
Node* spanningParentOf(const Node* node)
{
    const Edge* up = node->spanningParent();
    return up ? up->spanningParentNode() : nullptr;
}
} // namespace

void KMGraph::beginExchangesFromSmallerSide()
{
    m_exchangesFromSmallerSide = false;
    m_treeRankOffset = 0;
    m_cutSubtree = nullptr;
    Node* root = m_rootNode;
    if (!root || !root->isInTree() || root->spanningParent())
        return;

    // Subtree sizes, post order; a node met twice means the links do not form a tree.
    struct Frame {
        Node* node;
        size_t next;
    };
    const unsigned inTree = ++m_markStamp;
    root->m_mark = inTree;
    std::vector<Frame> stack{{root, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        Node* node = frame.node;
        if (frame.next < node->m_spanningChildNodes.size()) {
            Node* child = node->m_spanningChildNodes[frame.next++];
            if (!child)
                continue;
            if (child->m_mark == inTree || !child->isInTree())
                return;
            child->m_mark = inTree;
            stack.push_back({child, 0});
            continue;
        }
        int size = 1;
        for (const Node* child : node->m_spanningChildNodes)
            if (child)
                size += child->m_subtreeSize;
        node->m_subtreeSize = size;
        stack.pop_back();
    }

    // Every end of a working edge must be in this tree, or (while ranking) outside every tree
    // and never numbered, which puts it outside every cut as the numbers do.
    for (const Edge* edge : m_edges) {
        for (const Node* end : {edge->m_parentNode, edge->m_childNode}) {
            if (!end)
                return;
            if (end->isInTree() ? end->m_mark != inTree : (m_isInSecondSimplexPhase || end->m_spanningLim != 0))
                return;
        }
    }

    m_exchangesFromSmallerSide = true;
    for (Edge* edge : m_unusedEdges) {
        linkUnusedEdge(edge);
        noteSlackOfUnusedEdge(edge);
    }
}

void KMGraph::linkUnusedEdge(Edge* edge)
{
    edge->m_parentNode->m_unusedLinks.push_back({edge, edge->m_childNode, false});
    edge->m_childNode->m_unusedLinks.push_back({edge, edge->m_parentNode, true});
}

void KMGraph::unlinkUnusedEdge(Edge* edge)
{
    for (Node* end : {edge->m_parentNode, edge->m_childNode}) {
        auto& links = end->m_unusedLinks;
        auto it = std::find_if(links.begin(), links.end(), [edge](const Node::UnusedLink& link) { return link.edge == edge; });
        if (it != links.end()) {
            *it = links.back();
            links.pop_back();
        }
    }
}

void KMGraph::endExchangesFromSmallerSide(bool renumber)
{
    if (!m_exchangesFromSmallerSide)
        return;
    m_exchangesFromSmallerSide = false;
    m_cutSubtree = nullptr;
    for (Edge* edge : m_unusedEdges) {
        edge->m_hasNegativeSlack = false;
        edge->m_parentNode->m_unusedLinks.clear();
        edge->m_childNode->m_unusedLinks.clear();
    }
    m_negativeSlackEdges.clear();

    // The tree's ranks catch up with the moves made on the other side of their cuts.
    const unsigned stamp = ++m_markStamp;
    std::vector<Node*> stack{m_rootNode};
    m_rootNode->m_mark = stamp;
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        node->m_rank += m_treeRankOffset;
        for (Node* child : node->m_spanningChildNodes) {
            if (child && child->m_mark != stamp) {
                child->m_mark = stamp;
                stack.push_back(child);
            }
        }
    }
    m_treeRankOffset = 0;
    // The numbers the exchanges would have left: each renumbered the changed subtree in place.
    if (renumber)
        m_rootNode->postOrderMarking(1);
}

void KMGraph::markCutSides(Node* subtree)
{
    if (m_cutSubtree == subtree)
        return; // the tree has not changed since this cut was marked
    const unsigned stamp = ++m_markStamp;
    m_cutStamp = stamp;
    m_cutSubtree = subtree;
    m_cutSide.clear();
    m_cutEdges.clear();
    m_cutSideIsSubtree = 2 * subtree->m_subtreeSize <= m_rootNode->m_subtreeSize;
    const bool sideIsInside = m_cutSideIsSubtree;
    // One walk stamps the side and gathers the unused edges that leave its nodes; those whose
    // far end turns out to be on the same side are dropped after it.
    std::vector<Node*>& stack = m_cutWalk;
    stack.assign(1, sideIsInside ? subtree : m_rootNode);
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (node->m_mark == stamp)
            GraphLayoutFailure::raise(); // reached twice: the links no longer form a tree
        node->m_mark = stamp;
        m_cutSide.push_back(node);
        for (Node* child : node->m_spanningChildNodes)
            if (child && (sideIsInside || child != subtree))
                stack.push_back(child);
        m_cutEdges.insert(m_cutEdges.end(), node->m_unusedLinks.begin(), node->m_unusedLinks.end());
    }
    std::erase_if(m_cutEdges, [stamp](const Node::UnusedLink& link) { return link.far->m_mark == stamp || !link.far->isInTree(); });
}

bool KMGraph::isInsideCut(const Node* node) const
{
    if (m_cutSideIsSubtree)
        return node->m_mark == m_cutStamp;
    return node->isInTree() && node->m_mark != m_cutStamp;
}

void KMGraph::noteSlackOfUnusedEdge(Edge* edge)
{
    if (!m_isInSecondSimplexPhase)
        return;
    const bool negative = edge->isSecondPhase() && edge->slack() < 0;
    if (negative == edge->m_hasNegativeSlack)
        return;
    edge->m_hasNegativeSlack = negative;
    if (negative)
        m_negativeSlackEdges.emplace(edge->m_unusedKey, edge);
    else
        m_negativeSlackEdges.erase(edge->m_unusedKey);
}

void KMGraph::shiftCutSide(int delta)
{
    // Moving the rest of the tree the other way leaves every length as moving the subtree does.
    const int move = m_cutSideIsSubtree ? delta : -delta;
    for (Node* node : m_cutSide)
        node->m_rank += move;
    if (!m_cutSideIsSubtree)
        m_treeRankOffset += delta;
    // Only the lengths of edges between the sides change; the entering edge has left the list.
    for (const Node::UnusedLink& link : m_cutEdges)
        if (link.edge->m_isUnused)
            noteSlackOfUnusedEdge(link.edge);
}

Edge* KMGraph::findReplacementFromSmallerSide(Edge* leaving, Node* tailTree)
{
    markCutSides(tailTree);
    const bool leavingChildInside = isInsideCut(leaving->childNode());
    // The list scan's choice: in the position pass edges that never left the tree come first
    // in the list (they return to its front, the others to its end) and win whenever one is
    // valid; then the least slack, then the earlier place in the list. Validity depends on the
    // edge alone, so testing only edges that would beat the best so far finds the same edge.
    const bool preferUncut = m_isInSecondSimplexPhase;
    Edge* best = nullptr;
    std::tuple<bool, int, std::int64_t> bestOrder;
    for (const Node::UnusedLink& link : m_cutEdges) {
        Edge* edge = link.edge;
        // The parent end is inside when it is the far end of an edge seen from outside, or the
        // near end of one seen from inside.
        const bool parentInside = link.farIsParent != m_cutSideIsSubtree;
        if (parentInside != leavingChildInside)
            continue;
        const bool wasCut = preferUncut && edge->numberOfTimesCut() != 0;
        const std::tuple<bool, int, std::int64_t> order{wasCut, edge->slack(), edge->m_unusedKey};
        if (best && !(order < bestOrder))
            continue;
        if (!isReplacementValid(edge, leaving, !preferUncut || wasCut))
            continue;
        best = edge;
        bestOrder = order;
    }
    if (best)
        eraseUnusedEdgeAt(unusedEdgeIndex(best));
    return best;
}

int KMGraph::replaceEdgeFromSmallerSide(Edge* leaving, Edge* entering)
{
    Node* subtree = leaving->spanningChildNode();
    Node* above = leaving->spanningParentNode();
    markCutSides(subtree);
    const bool inside = isInsideCut(entering->parentNode());
    Node* inner = inside ? entering->parentNode() : entering->childNode();
    Node* outer = inside ? entering->childNode() : entering->parentNode();
    const int delta = inside ? entering->slack() : -entering->slack();
    if (delta != 0)
        shiftCutSide(delta);
    Node* ancestor = commonAncestor(inner, outer);
    if (!ancestor)
        GraphLayoutFailure::raise(); // the entering edge's ends are not both in the tree

    // The tree paths the exchange changes, each from its lower end: inside the cut-off subtree
    // from the inner end up to its root, and from the leaving edge's upper end and from the outer
    // end up to the common ancestor. Only the cut values and subtree sizes on them change.
    collectPathUpTo(inner, subtree, m_innerPath);
    collectPathUpTo(above, ancestor, m_abovePath);
    collectPathUpTo(outer, ancestor, m_outerPath);
    const int size = subtree->m_subtreeSize;
    for (const PathEdge& step : m_abovePath)
        step.edge->m_spanningChildNode->m_subtreeSize -= size;
    for (const PathEdge& step : m_outerPath)
        step.edge->m_spanningChildNode->m_subtreeSize += size;
    // Re-rooted at the inner end, each node on the path up to the old subtree root keeps all of
    // the subtree but the part below it on that path.
    int below = 0;
    for (const PathEdge& step : m_innerPath) {
        Node* node = step.edge->m_spanningChildNode;
        const int old = node->m_subtreeSize;
        node->m_subtreeSize = size - below;
        below = old;
    }
    subtree->m_subtreeSize = size - below;

    // Around the cycle the entering edge closes, a tree edge's cut value moves by the leaving
    // edge's: up when the two run opposite ways round the cycle, down when they run alike. The
    // entering edge takes the leaving edge's value, negated when it crosses the other way.
    const CutValue leavingCut = leaving->m_cutValue;
    const bool leavingRunsOut = leaving->m_parentNode == subtree;
    auto moveAlongCycle = [leavingCut, leavingRunsOut](std::vector<PathEdge>& path, bool climbingOut) {
        for (PathEdge& step : path) {
            const bool runsUp = step.edge->m_parentNode == step.edge->m_spanningChildNode;
            step.cut = step.edge->m_cutValue + ((runsUp == climbingOut) != leavingRunsOut ? leavingCut : -leavingCut);
        }
    };
    moveAlongCycle(m_innerPath, true);
    moveAlongCycle(m_abovePath, true);
    moveAlongCycle(m_outerPath, false);
    const CutValue enteringCut = (entering->m_parentNode == inner) == leavingRunsOut ? leavingCut : -leavingCut;
    m_cutSubtree = nullptr;

    entering->setIsInTree(true);
    leaving->setIsInTree(false);
    returnLeavingEdge(leaving);
    leaving->setSpanningChildAndParent(nullptr, nullptr);
    entering->setSpanningParentNode(outer);
    leaving->setCutValue(0);

    // The new values are stored in the order a recomputation from the ancestor would reach them
    // (children before parents, the ancestor's children in list order), so that the negative
    // partition sees the same sign changes in the same order.
    auto storeUpward = [](const std::vector<PathEdge>& path) {
        for (const PathEdge& step : path)
            step.edge->setCutValue(step.cut);
    };
    auto storeEnteringBranch = [&] {
        for (auto step = m_innerPath.rbegin(); step != m_innerPath.rend(); ++step)
            step->edge->setCutValue(step->cut);
        entering->setCutValue(enteringCut);
        storeUpward(m_outerPath);
    };
    const Edge* aboveTop = m_abovePath.empty() ? nullptr : m_abovePath.back().edge;
    const Edge* enteringTop = m_outerPath.empty() ? entering : m_outerPath.back().edge;
    const auto& children = ancestor->m_spanningChildren;
    if (aboveTop && std::find(children.begin(), children.end(), aboveTop) < std::find(children.begin(), children.end(), enteringTop)) {
        storeUpward(m_abovePath);
        storeEnteringBranch();
    } else {
        storeEnteringBranch();
        storeUpward(m_abovePath);
    }
    return delta;
}

Node* KMGraph::commonAncestor(Node* from, Node* to)
{
    // Both walks climb in turn; the first node one of them finds stamped by the other is the
    // common ancestor, reached after at most twice the longer branch.
    const unsigned fromStamp = ++m_markStamp;
    const unsigned toStamp = ++m_markStamp;
    from->m_pathMark = fromStamp;
    if (from == to)
        return from;
    to->m_pathMark = toStamp;
    Node* a = from;
    Node* b = to;
    while (a || b) {
        if (a && (a = spanningParentOf(a))) {
            if (a->m_pathMark == toStamp)
                return a;
            a->m_pathMark = fromStamp;
        }
        if (b && (b = spanningParentOf(b))) {
            if (b->m_pathMark == fromStamp)
                return b;
            b->m_pathMark = toStamp;
        }
    }
    return nullptr;
}

void KMGraph::collectPathUpTo(Node* node, const Node* top, std::vector<PathEdge>& path)
{
    path.clear();
    while (node != top) {
        Edge* up = node->spanningParent();
        if (!up || !up->spanningParentNode())
            GraphLayoutFailure::raise(); // left the tree below the common ancestor
        path.push_back({up, 0});
        node = up->spanningParentNode();
    }
}

void KMGraph::repairVirtualEdgesWithNegativeSlack()
{
    // The scan by index of the list, visiting only the edges it would act on: after an exchange
    // the scan goes on after the exchanged edge and its end bound drops by one.
    size_t end = m_unusedEdges.size();
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        auto next = m_negativeSlackEdges.upper_bound(after);
        if (next == m_negativeSlackEdges.end())
            return;
        after = next->first;
        Edge* edge = next->second;
        const size_t index = unusedEdgeIndex(edge);
        if (index >= end)
            return;
        const Node* helper = edge->parentNode();
        if (helper->childEdges().size() < 2)
            continue;
        Edge* other = helper->childEdges()[0] == edge ? helper->childEdges()[1] : helper->childEdges()[0];
        if (!other->isInTree() || other->spanningChildNode() != helper)
            continue;
        eraseUnusedEdgeAt(index);
        replaceEdge(other, edge);
        if (end > 0)
            --end;
    }
}
