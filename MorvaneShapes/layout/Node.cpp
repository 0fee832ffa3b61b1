/*
 * Does a node's share of a layered layout: finding cycles, keeping the spanning tree with its
 * numbers and cut values, filling rows, comparing row neighbours and placing the node along its
 * row. The tree is stored twice over: a node lists the edges above and below it, and each edge
 * names its upper and lower end, so both sides have to change together. Row comparisons read the
 * medians that computeMedians stored, and those in turn need the neighbours' row indexes to be
 * set. Flags on the nodes stop walks from expanding a node again, so a new pass needs them cleared
 * first.
 */
#include "layout/Node.h"

#include "layout/Edge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {
// Erases the first match only and does nothing when the edge is absent, so callers may remove an
// edge without checking for it.
void removeByIdentity(std::vector<Edge*>& list, const Edge* edge)
{
    auto it = std::find(list.begin(), list.end(), edge);
    if (it != list.end())
        list.erase(it);
}
} // namespace

// Reads every edge still listed here, so an edge that is destroyed first must already have been
// taken out of both lists. An end is cleared only if it still names this node, which leaves an
// edge that was moved to another node intact.
Node::~Node()
{
    // Edges that outlive their node must not keep pointing at it.
    for (Edge* edge : m_parentEdges)
        if (edge->m_childNode == this)
            edge->m_childNode = nullptr;
    for (Edge* edge : m_childEdges)
        if (edge->m_parentNode == this)
            edge->m_parentNode = nullptr;
}

void Node::setBounds(const QRectF& bounds)
{
    // Frames are kept at the archive's precision.
    m_bounds = QRectF(float(bounds.x()), float(bounds.y()), float(bounds.width()), float(bounds.height()));
}

void Node::removeChildEdge(Edge* edge)
{
    removeByIdentity(m_childEdges, edge);
}

void Node::removeParentEdge(Edge* edge)
{
    removeByIdentity(m_parentEdges, edge);
}

void Node::addSpanningChild(Edge* edge)
{
    // The two vectors are parallel: entry i of one belongs to entry i of the other. The child end
    // is copied now, so a later change of the edge's end would not show up here.
    m_spanningChildren.push_back(edge);
    m_spanningChildNodes.push_back(edge->m_spanningChildNode);
}

void Node::removeSpanningChild(Edge* edge)
{
    auto it = std::find(m_spanningChildren.begin(), m_spanningChildren.end(), edge);
    if (it == m_spanningChildren.end())
        return;
    // The index is taken from the iterator while it is still valid; erasing from
    // m_spanningChildren first would invalidate it.
    m_spanningChildNodes.erase(m_spanningChildNodes.begin() + (it - m_spanningChildren.begin()));
    m_spanningChildren.erase(it);
}

void Node::sortChildren()
{
    // Stable, so parallel edges to the same child keep their order. Each outgoing edge must have a
    // child node, as the comparison reads it unchecked.
    std::stable_sort(m_childEdges.begin(), m_childEdges.end(), [](const Edge* a, const Edge* b) {
        return a->childNode()->nodeIndex() < b->childNode()->nodeIndex();
    });
}

void Node::removeVirtualChildEdges()
{
    // Runs from the back, so that an erase shifts only entries already checked. With an empty list
    // the test fails before the index is used.
    for (auto i = m_childEdges.size(); i-- > 0;)
        if (m_childEdges[i]->isVirtual())
            m_childEdges.erase(m_childEdges.begin() + std::ptrdiff_t(i));
}

bool Node::findCycle(std::vector<Edge*>& path, std::vector<Node*>& visited)
{
    // Depth first without recursion: a frame is a node and the next outgoing edge to try. A node
    // is expanded at most once per search, so the stack never holds more frames than nodes.
    struct Frame {
        Node* node;
        size_t next;
    };
    // A node tagged by an earlier search returns false at once, even if it lies on a cycle;
    // clearVisited has to run before it can start a search again.
    if (m_wasVisitedInCycleSearch)
        return false;
    visited.push_back(this);
    tagVisited();
    // The first entry of visited is the target. It is this node only when the caller passes an
    // empty list.
    Node* start = visited.front();
    bool found = false;
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // Each frame owns at most one entry of path, the edge it tried last. Dropping it here,
        // after the subtree below is finished, leaves path as the caller passed it once the stack
        // is empty.
        if (frame.next > 0)
            path.pop_back(); // the edge tried last is done
        if (frame.next >= frame.node->m_childEdges.size()) {
            stack.pop_back();
            continue;
        }
        Edge* edge = frame.node->m_childEdges[frame.next++];
        path.push_back(edge);
        Node* child = edge->childNode();
        if (child == start) {
            // The search goes on after a hit, so an edge shared by several cycles found is counted
            // once for each. With A to B and two edges from B back to A, the edge from A to B gets
            // 2 and the others 1 each.
            for (Edge* onPath : path)
                onPath->incrementCycleCount();
            found = true;
        } else if (child && !child->m_wasVisitedInCycleSearch) {
            visited.push_back(child);
            child->tagVisited();
            stack.push_back({child, 0});
            // The push may have moved the stack's storage, so frame must not be used after it.
            continue;
        }
    }
    return found;
}

void Node::setSpanningParent(Edge* edge)
{
    // Re-rooting walks up the old path: each old parent edge is turned round to hang below the
    // node that now leads, until a node without a parent edge is reached.
    Node* node = this;
    // Suppose C hangs from B by e2, B hangs from the root A by e1, and C is given the new edge e.
    // Then e2 is turned to hang B below C, e1 to hang A below B, and A, which had no parent edge,
    // ends the walk. The loop also ends at a node that already hangs from the edge.
    while (node->m_spanningParent != edge) {
        Edge* old = node->m_spanningParent;
        node->m_spanningParent = edge;
        if (!edge)
            return;
        // The edge now leads upwards from this node, so it must not stay among the children, or
        // walks down the tree would loop.
        node->removeSpanningChild(edge);
        if (!old || old->m_spanningParentNode == node)
            return;
        Node* other = old->m_parentNode == node ? old->m_childNode : old->m_parentNode;
        // The former upper node has to drop the edge before m_spanningParentNode is overwritten,
        // since that field is the way to find it.
        if (old->m_spanningParentNode)
            old->m_spanningParentNode->removeSpanningChild(old);
        old->m_spanningChildNode = other;
        old->m_spanningParentNode = node;
        // Both ends are turned before this call because addSpanningChild copies the edge's child
        // end.
        node->addSpanningChild(old);
        if (!other)
            return;
        node = other;
        edge = old;
    }
}

void Node::clearSpanningData()
{
    // Resets this node's side only; the edges keep the ends they name.
    m_spanningParent = nullptr;
    m_spanningChildren.clear();
    m_spanningChildNodes.clear();
    m_isInTree = false;
    m_spanningLow = 0;
    m_spanningLim = 0;
}

void Node::disconnectFromSpanningTree()
{
    if (m_spanningParent)
        m_spanningParent->setSpanningChildAndParent(nullptr, nullptr);
}

namespace {
// Depth first along outgoing edges, without recursion (chains can be thousands of nodes long):
// descend(parent, edge) returns the node to expand next, or nil to go on with parent's edges.
template <typename Descend>
void walkDownChildEdges(Node* start, Descend descend)
{
    // Holds an index and not an iterator, and childEdges is read afresh on each turn.
    struct Frame {
        Node* node;
        size_t next;
    };
    std::vector<Frame> stack{{start, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.node->childEdges().size()) {
            stack.pop_back();
            continue;
        }
        Node* parent = frame.node;
        Edge* edge = parent->childEdges()[frame.next++];
        // The walk keeps no record of visited nodes. It ends only if descend marks the nodes it
        // returns and refuses marked ones, or the graph below has no cycle.
        if (Node* next = descend(parent, edge))
            stack.push_back({next, 0});
    }
}
} // namespace

void Node::addRelativesToSpanningTree()
{
    // Grows the tree over tight edges, those with slack 0. Marking the child before returning it
    // means that a node reached by two tight edges joins through the first one only, which keeps
    // the structure a tree.
    walkDownChildEdges(this, [](Node* parent, Edge* edge) -> Node* {
        Node* child = edge->childNode();
        if (!child || child->isInTree() || edge->slack() != 0)
            return nullptr;
        child->setIsInTree(true);
        edge->setIsInTree(true);
        edge->setSpanningParentNode(parent);
        return child;
    });
}

void Node::placeNodeInRanks(std::vector<std::vector<Node*>>& ranks)
{
    auto enter = [&ranks](Node* node) {
        if (node->m_rank < 0)
            return;
        // Rows grow to fit the rank even if the node is then left out: rank 4 makes at least five
        // rows.
        if (ranks.size() < size_t(node->m_rank) + 1)
            ranks.resize(size_t(node->m_rank) + 1);
        // Only nodes with both incoming and outgoing edges get a place in a row. The row index is
        // the row's size before the push, so it matches the node's position in the vector.
        if (!node->m_parentEdges.empty() && !node->m_childEdges.empty()) {
            auto& row = ranks[size_t(node->m_rank)];
            node->m_rowIndex = int(row.size());
            row.push_back(node);
            node->m_hasBeenAddedToRanks = true;
        }
    };
    if (m_hasBeenAddedToRanks)
        return;
    enter(this);
    walkDownChildEdges(this, [&enter](Node*, Edge* edge) -> Node* {
        Node* child = edge->childNode();
        if (!child || child->m_hasBeenAddedToRanks)
            return nullptr;
        // The child is returned even when enter left it out of the rows, so the nodes below it are
        // still reached.
        enter(child);
        return child;
    });
}

namespace {
// A spanning structure larger than this is taken to be a loop, never a tree.
constexpr size_t kMaximumTreeWalk = 50'000'000;
} // namespace

int Node::renumberSubtree(int start, unsigned changed)
{
    struct Frame {
        Node* node;
        size_t next;
    };
    // Low is the next number on entry, lim the number given on leaving. From start 1 with two leaf
    // children, the leaves get low and lim 1 and 2, this node gets low 1 and lim 3, and 4 is
    // returned. A subtree thus covers the unbroken range low to lim, which isInSubtreeWithParent
    // relies on.
    int next = start;
    m_spanningLow = next;
    std::vector<Frame> stack{{this, 0}};
    size_t steps = 0;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.node->m_spanningChildren.size()) {
            Node* child = frame.node->m_spanningChildren[frame.next++]->m_spanningChildNode;
            if (!child)
                continue;
            if (changed != 0 && child->m_mark != changed) {
                // An unstamped subtree whose low is already right is skipped by jumping past its
                // lim. Otherwise it is renumbered in full, and as that call passes 0, the
                // recursion goes one level deep at most.
                next = child->m_spanningLow == next ? child->m_spanningLim + 1 : child->renumberSubtree(next, 0);
                continue;
            }
            if (++steps > kMaximumTreeWalk)
                throw std::logic_error("spanning tree is not a tree");
            child->m_spanningLow = next;
            stack.push_back({child, 0});
            continue;
        }
        frame.node->m_spanningLim = next++;
        stack.pop_back();
    }
    return next;
}

int Node::testPostOrderMarking(int start)
{
    int next = start;
    if (m_spanningLow != next)
        std::printf("low %d error %d %d\n", m_nodeIndex, m_spanningLow, next);
    // Stored before the children are visited; next then moves past their numbers, so that lim
    // comes out as the highest number in the subtree.
    m_spanningLow = next;
    for (Edge* edge : m_spanningChildren)
        if (edge->m_spanningChildNode)
            next = edge->m_spanningChildNode->testPostOrderMarking(next);
    if (m_spanningLim != next)
        std::printf("%d error %d %d\n", m_nodeIndex, m_spanningLim, next);
    m_spanningLim = next;
    return next + 1;
}

void Node::computeCutValue(bool virtualOnly)
{
    // The root has no edge above it, so the work passes to its children. Their list is copied
    // first, so a change to it during the calls cannot upset the loop.
    if (!m_spanningParent) {
        for (Edge* edge : std::vector<Edge*>(m_spanningChildren))
            if (edge->m_spanningChildNode)
                edge->m_spanningChildNode->computeCutValue(virtualOnly);
        return;
    }
    for (Edge* edge : m_spanningChildren)
        edge->cutValue(virtualOnly);
    m_spanningParent->setCutValue(sumCutValues(m_spanningParent, virtualOnly));
}

CutValue Node::sumCutValues(Edge* parentEdge, bool virtualOnly) const
{
    // Weights count as positive when they cross the cut in the parent edge's direction. If that
    // edge comes in with weight 1, another non-tree edge comes in with 3 and one goes out with 2,
    // the sum is 1 + 3 - 2 = 2.
    const CutValue sign = parentEdge->m_parentNode == this ? -1 : 1;
    CutValue sum = 0;
    auto add = [&](Edge* edge) {
        if (edge == parentEdge) {
            sum += edge->m_weight;
            return;
        }
        const bool outgoing = edge->m_parentNode == this;
        if (edge->isInTree()) {
            const CutValue cut = edge->cutValue(virtualOnly);
            // A tree edge's cut value already sums up the subtree beyond it, so neither that
            // subtree nor its edges are walked. The edge's own weight is taken off because both
            // its ends lie on the same side of this cut.
            sum += outgoing ? sign * (cut - edge->m_weight) : sign * (edge->m_weight - cut);
        } else if (!virtualOnly || edge->isVirtual()) {
            sum += outgoing ? -sign * edge->m_weight : sign * edge->m_weight;
        }
    };
    for (Edge* edge : m_parentEdges)
        add(edge);
    for (Edge* edge : m_childEdges)
        add(edge);
    return sum;
}

void Node::computeMedians()
{
    // Both calls reorder the node's own edge lists by row position, not just copies.
    computeUpperMedian();
    computeLowerMedian();
}

namespace {
// Sorts the edges by the row position of their ends on one side and gives the position of the
// middle one (the upper middle for even counts) and the truncated mean; -1 for both without edges.
void rowStatistics(std::vector<Edge*>& edges, Node* (Edge::*end)() const, int* median, int* barycenter)
{
    if (edges.empty()) {
        *median = *barycenter = -1;
        return;
    }
    // For ends at rows 8, 1, 4 and 2 the sorted order is 1, 2, 4, 8: the median is entry 4 / 2 =
    // 2, so 4, and the mean is 15 / 4, cut to 3.
    std::stable_sort(edges.begin(), edges.end(), [end](const Edge* a, const Edge* b) {
        return (a->*end)()->rowIndex() < (b->*end)()->rowIndex();
    });
    long long sum = 0;
    for (const Edge* edge : edges)
        sum += (edge->*end)()->rowIndex();
    *barycenter = int(sum / qint64(edges.size()));
    *median = (edges[edges.size() / 2]->*end)()->rowIndex();
}
} // namespace

void Node::computeUpperMedian()
{
    rowStatistics(m_parentEdges, &Edge::parentNode, &m_upperMedian, &m_upperBarycenter);
}

void Node::computeLowerMedian()
{
    rowStatistics(m_childEdges, &Edge::childNode, &m_lowerMedian, &m_lowerBarycenter);
}

bool Node::canSortWithNode(const Node* other) const
{
    // Two nodes can be compared only if they share a side with edges. Beyond nodes without
    // medians, this refuses a pair where one has only upper and the other only lower neighbours. A
    // null other asks whether this node can be sorted at all.
    if (m_upperMedian == -1 && m_lowerMedian == -1)
        return false;
    if (!other)
        return true;
    if (other->m_upperMedian == -1 && other->m_lowerMedian == -1)
        return false;
    if (m_upperMedian == -1 && other->m_lowerMedian == -1)
        return false;
    if (m_lowerMedian == -1 && other->m_upperMedian == -1)
        return false;
    return true;
}

int Node::sortByMedian(const Node* other) const
{
    // Upper medians decide first, then lower ones, then the means. With upper medians 3 and 3 and
    // lower ones 1 and 4, the result is -1.
    if (other->m_upperMedian != -1) {
        if (m_upperMedian < other->m_upperMedian)
            return -1;
        if (m_upperMedian > other->m_upperMedian)
            return 1;
    }
    if (other->m_lowerMedian != -1) {
        if (m_lowerMedian < other->m_lowerMedian)
            return -1;
        if (m_lowerMedian > other->m_lowerMedian)
            return 1;
    }
    return sortByBaryCenter(other);
}

int Node::sortByBaryCenter(const Node* other) const
{
    if (other->m_upperBarycenter != -1) {
        if (m_upperBarycenter < other->m_upperBarycenter)
            return -1;
        if (m_upperBarycenter > other->m_upperBarycenter)
            return 1;
    }
    if (other->m_lowerBarycenter != -1) {
        if (m_lowerBarycenter < other->m_lowerBarycenter)
            return -1;
        if (m_lowerBarycenter > other->m_lowerBarycenter)
            return 1;
    }
    return 0;
}

void Node::addSibling(Node* sibling)
{
    // The length is saved before the first sibling is added, as the sum overwrites it: 10 plus a
    // sibling of 4 leaves 10 saved and 14 in m_rankLength.
    if (m_siblings.empty())
        m_originalRankLength = m_rankLength;
    m_rankLength += sibling->m_rankLength;
    sibling->m_alphaMale = this;
    m_siblings.push_back(sibling);
}

void Node::removeSiblings()
{
    // Empties the list alone; the summed m_rankLength and the siblings' m_alphaMale stay as they
    // are.
    m_siblings.clear();
}

void Node::arrangeWithBasePosition(int base, int minimum, int maximum, bool horizontally)
{
    // Virtual edges leave the list for good here, so that they do not count when the middle child
    // is chosen. That choice follows the current edge order.
    removeVirtualChildEdges();
    auto start = [horizontally](const Node* node) { return horizontally ? node->m_bounds.y() : node->m_bounds.x(); };
    auto size = [horizontally](const Node* node) { return horizontally ? node->m_bounds.height() : node->m_bounds.width(); };
    const auto count = m_childEdges.size();
    qreal position;
    if (count == 0) {
        // Without children, m_rank serves as an offset from base, and the limits are not applied.
        position = base + m_rank;
    } else {
        int place;
        if (count % 2 == 1) {
            const Node* child = m_childEdges[count / 2]->childNode();
            // A middle child at 100 with size 50 and a node of size 30 give 100 + (50 - 30) / 2 =
            // 110.
            place = int(start(child)) + (int(size(child)) - int(size(this))) / 2;
        } else {
            const Node* first = m_childEdges[(count - 1) / 2]->childNode();
            const Node* second = m_childEdges[count / 2]->childNode();
            // An even count uses the midpoint between the centres of the two middle children.
            // Children at 0 with size 20 and at 100 with size 40 have centres 10 and 120, so the
            // midpoint is 65 and a node of size 30 starts at 50.
            const qreal c1 = start(first) + size(first) * 0.5;
            const qreal c2 = start(second) + size(second) * 0.5;
            place = int(c1 + (c2 - c1) * 0.5) - int(size(this)) / 2;
        }
        if (place < minimum)
            place = minimum;
        else if (place > maximum)
            place = maximum;
        position = place;
    }
    if (horizontally)
        m_bounds.moveTop(float(position));
    else
        m_bounds.moveLeft(float(position));
}
