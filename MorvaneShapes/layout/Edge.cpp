/*
 * Keeps an edge and its nodes in step on two levels: the nodes' lists of outgoing and incoming
 * edges, and the links of the spanning tree. The constructor, setters and destructor update both
 * sides, so an end has to be moved through the setters. An edge can be reversed or lifted onto
 * rank groups, and it remembers enough to get its own ends back. Cut values are cached behind a
 * flag and recomputed bottom up on demand. Point positions come from walking from the child end
 * through the bend nodes.
 */
#include "layout/Edge.h"

#include "layout/KMGraph.h"
#include "layout/Node.h"

#include <stdexcept>

namespace {
constexpr int kSelfLoopWeight = 8;
// More stale cut values than this in one recomputation means the tree has a loop.
constexpr size_t kMaximumCutValueSteps = 50'000'000;
} // namespace

Edge::Edge(Node* child, Node* parent, KMGraph* graph) : m_graph(graph)
{
    // Two null ends compare equal but do not make a self-loop, hence the test of child.
    m_isSelfReferential = child && child == parent;
    m_weight = m_isSelfReferential ? kSelfLoopWeight : 1;
    m_parentNode = parent;
    m_childNode = child;
    if (parent)
        parent->addChildEdge(this);
    if (child)
        child->addParentEdge(this);
}

Edge::~Edge()
{
    if (m_parentNode)
        m_parentNode->removeChildEdge(this);
    if (m_childNode)
        m_childNode->removeParentEdge(this);
    if (m_spanningParentNode)
        m_spanningParentNode->removeSpanningChild(this);
    // The lower node may already hang from another tree edge, whose link must survive this one's
    // destruction.
    if (m_spanningChildNode && m_spanningChildNode->m_spanningParent == this)
        m_spanningChildNode->m_spanningParent = nullptr;
}

void Edge::setChildNode(Node* node)
{
    if (m_childNode)
        m_childNode->removeParentEdge(this);
    m_childNode = node;
    if (node)
        node->addParentEdge(this);
}

void Edge::setParentNode(Node* node)
{
    if (m_parentNode)
        m_parentNode->removeChildEdge(this);
    m_parentNode = node;
    if (node)
        node->addChildEdge(this);
}

void Edge::setIsVirtual(bool isVirtual)
{
    GraphObject::setIsVirtual(isVirtual);
    // Overwrites any minimum length set earlier, so setMinLength takes effect only after this
    // call.
    m_minLength = 0;
}

int Edge::length() const
{
    return m_childNode->rank() - m_parentNode->rank();
}

void Edge::reverse()
{
    // Both ends are saved first because setParentNode overwrites m_parentNode, which setChildNode
    // then needs.
    Node* oldParent = m_parentNode;
    Node* oldChild = m_childNode;
    setParentNode(oldChild);
    setChildNode(oldParent);
    std::swap(m_nonGroupParentNode, m_nonGroupChildNode);
    m_isReversed = !m_isReversed;
}

void Edge::useRankGroups()
{
    Node* parentGroup = m_parentNode ? m_parentNode->rankGroup() : nullptr;
    Node* childGroup = m_childNode ? m_childNode->rankGroup() : nullptr;
    // Equal groups, including two null ones, leave the edge between its own nodes; otherwise only
    // an end that has a group moves, and its node is remembered before the setter replaces it.
    if (parentGroup == childGroup)
        return;
    if (parentGroup) {
        m_nonGroupParentNode = m_parentNode;
        setParentNode(parentGroup);
    }
    if (childGroup) {
        m_nonGroupChildNode = m_childNode;
        setChildNode(childGroup);
    }
}

void Edge::dontUseRankGroups()
{
    // A null memory means this end was not moved. Since reverse() swaps the two memories,
    // restoring also works for an edge turned round in between.
    if (m_nonGroupParentNode) {
        setParentNode(m_nonGroupParentNode);
        m_nonGroupParentNode = nullptr;
    }
    if (m_nonGroupChildNode) {
        setChildNode(m_nonGroupChildNode);
        m_nonGroupChildNode = nullptr;
    }
}

void Edge::computeMinLength()
{
    if (isVirtual()) {
        m_minLength = 0;
        return;
    }
    // With maximum ranks 5 (child) and 2 (parent) and minimum ranks 4 and 2, the differences are 3
    // and 2, so the minimum length is 2.
    m_minLength = std::min(m_childNode->maxRank() - m_parentNode->maxRank(),
                           m_childNode->minRank() - m_parentNode->minRank());
}

void Edge::setCutValue(CutValue value)
{
    const CutValue old = m_cutValue;
    m_cutValue = value;
    m_hasCutValue = true;
    if (!m_graph)
        return;
    // Zero counts as non-negative: going from 3 to 0 tells the graph nothing, 0 to -2 reports true
    // and -2 to 0 reports false. A stale value still serves as the old one, because clearCutValue
    // resets only the flag.
    if (old >= 0 && value < 0)
        m_graph->edgeCutValueChanged(this, true);
    else if (old < 0 && value >= 0)
        m_graph->edgeCutValueChanged(this, false);
}

CutValue Edge::cutValue(bool virtualOnly)
{
    if (m_hasCutValue)
        return m_cutValue;
    // Stale values below are brought up to date bottom up, without recursion: a frame is a tree
    // edge and the next spanning child of its lower end to look at.
    struct Frame {
        Edge* edge;
        size_t next;
    };
    std::vector<Frame> stack{{this, 0}};
    size_t steps = 0;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        Node* below = frame.edge->m_spanningChildNode;
        if (!below) {
            // Not a tree edge: nothing hangs below it to count.
            frame.edge->m_hasCutValue = true;
            stack.pop_back();
            continue;
        }
        const auto& children = below->spanningChildren();
        if (frame.next < children.size()) {
            // The index advances before the push below, which can reallocate the stack and leave
            // frame dangling.
            Edge* child = children[frame.next++];
            if (!child->m_hasCutValue) {
                if (++steps > kMaximumCutValueSteps)
                    throw std::logic_error("spanning tree is not a tree");
                stack.push_back({child, 0});
            }
            continue;
        }
        // All spanning children of the lower node have been visited by now, so their values are
        // current before this edge's sum is taken. The pointer is copied out because pop_back
        // destroys the frame.
        Edge* edge = frame.edge;
        stack.pop_back();
        if (below->spanningParent() == edge)
            edge->setCutValue(below->sumCutValues(edge, virtualOnly));
        else
            edge->m_hasCutValue = true;
    }
    return m_cutValue;
}

void Edge::setSpanningChildAndParent(Node* child, Node* parent)
{
    // Must come before the parent pointer is replaced, or the old parent would keep listing this
    // edge.
    if (m_spanningParentNode)
        m_spanningParentNode->removeSpanningChild(this);
    if (child) {
        m_spanningChildNode = child;
        m_spanningParentNode = parent;
        if (parent)
            parent->addSpanningChild(this);
        child->setSpanningParent(this);
    } else {
        if (m_spanningChildNode && m_spanningChildNode->m_spanningParent == this)
            m_spanningChildNode->m_spanningParent = nullptr;
        m_spanningChildNode = nullptr;
        m_spanningParentNode = nullptr;
    }
}

void Edge::setSpanningParentNode(Node* node)
{
    if (m_spanningParentNode == node)
        return;
    // Expects node to be one of the edge's two ends; the opposite end becomes the lower one.
    Node* other = node == m_parentNode ? m_childNode : m_parentNode;
    setSpanningChildAndParent(other, node);
}

int Edge::numberOfPoints() const
{
    if (m_isSelfReferential)
        return 4;
    // Counts the two ends, then one for each bend: a line through two bend nodes has 4 points.
    int count = 2;
    const Node* node = m_childNode;
    // A bend node has exactly one outgoing segment; the walk is bounded in case it has none.
    while (node && node->isPartOfLongLine()) {
        ++count;
        node = node->childEdges().empty() ? nullptr : node->childEdges().front()->childNode();
    }
    return count;
}

namespace {
QPointF nodeCentre(const Node* node)
{
    return node ? node->bounds().center() : QPointF();
}
} // namespace

QPointF Edge::pointAtIndex(int index, bool isHorizontal, float spacing) const
{
    if (m_isSelfReferential) {
        // Points 1 and 2 lie half a spacing to either side of the centre, 10 each way for a
        // spacing of 20, while 0 and 3 sit on it.
        const qreal offset = spacing * 0.5;
        const QPointF along = isHorizontal ? QPointF(0, offset) : QPointF(offset, 0);
        switch (index) {
        case 0:
        case 3:
            return nodeCentre(m_parentNode);
        case 1:
            return nodeCentre(m_childNode) - along;
        case 2:
            return nodeCentre(m_childNode) + along;
        default:
            return QPointF();
        }
    }
    const int count = numberOfPoints();
    if (index < 0 || index >= count)
        return QPointF();
    // With one bend there are 3 points, so index 0 of a reversed edge becomes 2, the far end of
    // the chain, where the line really starts.
    if (m_isReversed)
        index = count - 1 - index;
    if (index == 0)
        return nodeCentre(m_parentNode);
    const Node* node = m_childNode;
    // Index 1 is the child node itself; each further index follows one more segment.
    for (int step = 1; step < index && node; ++step)
        node = node->childEdges().empty() ? nullptr : node->childEdges().front()->childNode();
    return nodeCentre(node);
}

int Edge::compareByParentRowIndex(const Edge* other) const
{
    // Never gives 0: equal row indexes yield 1 whichever edge is asked.
    return m_parentNode->rowIndex() < other->m_parentNode->rowIndex() ? -1 : 1;
}

int Edge::compareByChildRowIndex(const Edge* other) const
{
    return m_childNode->rowIndex() < other->m_childNode->rowIndex() ? -1 : 1;
}
