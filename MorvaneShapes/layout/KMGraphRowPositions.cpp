// Positions along the rows of the layered graph: the network simplex once more, on a graph that
// keeps neighbours in a row apart by their sizes and pulls connected nodes' centres together
// through one helper node per edge; then parents are centred over their middle children.
#include "layout/KMGraph.h"

#include "layout/GraphLayoutFailure.h"

#include "MorvaneShapes.h"

#include "KytoBase/KBAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {
// Weight factors of an edge's helper node: edges between bend nodes pull hardest, so that long
// edges run straight.
constexpr int kBendToBendFactor = 8;
constexpr int kBendToNodeFactor = 2;
// Positions along a row are whole points: a length rounds up and a start past a neighbour rounds
// away from it, so that fractional sizes never make neighbours overlap.
int roundedUp(qreal points)
{
    return int(std::ceil(points));
}
int roundedDown(qreal points)
{
    return int(std::floor(points));
}
} // namespace

void KMGraph::horizontalLayout()
{
    // Row 0 anchors the whole placement tree; without a node there nothing can be lined up.
    if (m_ranks.empty() || m_ranks.front().empty())
        KBRaise(GraphLayoutFailure::exceptionName(),
                MorvaneLocalizedString(QStringLiteral("The layered graph has no node on its first row, so its rows cannot be lined up.")));

    m_limits.startPhase(LayoutPhase::RowPositions);
    m_isInSecondSimplexPhase = true;
    clearSpanningData();
    assignHorizontalRank();
    packSiblings();
    addVirtualNodesAndEdges();
    addEdgesBetweenNodes();
    connectBetweenTheRows();
    connectVirtualNodes();

    m_sinkNode = nullptr;
    m_rootNode = spanningRoot(m_ranks.front().front());

    m_fullEdgeList = m_edges;
    std::vector<Edge*> working;
    for (Edge* edge : m_fullEdgeList)
        if (edge->isVirtual())
            working.push_back(edge);
    m_edges = std::move(working);

    m_rootNode->postOrderMarking(1);
    markUnusedEdges();
    m_rootNode->computeCutValue(true);
    if (KMDebugLayout)
        debugStuff();
    try {
        simplexNetworkAdjustment();
    } catch (const KBException&) {
        // The positions reached so far are kept; the user is told once.
        GraphLayoutFailure::reportCaughtFailure();
    }
    if (KMDebugLayout)
        debugStuff();

    repairBadShifts();
    unpackSiblings();
    setXLocations();
    m_edges = std::move(m_fullEdgeList);
    m_fullEdgeList.clear();
}

void KMGraph::assignHorizontalRank()
{
    const float spacing = spacingAlongRow();
    for (size_t r = m_ranks.size(); r-- > 0;) {
        int position = 0;
        for (Node* node : m_ranks[r]) {
            node->setHorizontalRank(int(r) + 1);
            node->setRank(position);
            node->setRankLength(roundedUp(qreal(sizeAlongRow(node)) + spacing));
            position += node->rankLength();
        }
    }
}

void KMGraph::packSiblings()
{
    for (size_t r = m_ranks.size(); r-- > 0;) {
        std::vector<Node*> kept;
        kept.reserve(m_ranks[r].size());
        Node* lead = nullptr;
        const Node* leadParent = nullptr;
        for (Node* node : m_ranks[r]) {
            const bool leaf = node->parentEdges().size() == 1 && node->parentEdges().front()->weight() == 1
                && node->childEdges().empty();
            if (!leaf) {
                lead = nullptr;
                kept.push_back(node);
                continue;
            }
            const Node* parent = node->parentEdges().front()->parentNode();
            if (lead && parent == leadParent) {
                lead->addSibling(node);
                Edge* leadEdge = lead->parentEdges().front();
                leadEdge->setWeight(leadEdge->weight() + 1);
                continue;
            }
            lead = node;
            leadParent = parent;
            kept.push_back(node);
        }
        m_ranks[r] = std::move(kept);
    }
}

void KMGraph::unpackSiblings()
{
    for (size_t r = m_ranks.size(); r-- > 0;) {
        std::vector<Node*> row;
        row.reserve(m_ranks[r].size());
        for (Node* node : m_ranks[r]) {
            row.push_back(node);
            if (node->siblings().empty())
                continue;
            node->setRankLength(node->originalRankLength());
            int position = node->rank() + node->originalRankLength();
            for (Node* sibling : node->siblings()) {
                sibling->setRank(position);
                position += sibling->rankLength();
                row.push_back(sibling);
            }
        }
        m_ranks[r] = std::move(row);
    }
}

void KMGraph::addVirtualNodesAndEdges()
{
    const float spacing = spacingAlongRow();
    const std::vector<Edge*> edges = m_edges;
    for (Edge* edge : edges) {
        Node* parent = edge->parentNode();
        Node* child = edge->childNode();
        if (!parent || !child || child->alphaMale() || parent->horizontalRank() == child->horizontalRank())
            continue;
        const int bends = int(parent->isPartOfLongLine()) + int(child->isPartOfLongLine());
        const int factor = bends == 2 ? kBendToBendFactor : bends == 1 ? kBendToNodeFactor : 1;
        Ref<Node> helper = makeRef<Node>();
        helper->setIsVirtual(true);
        Ref<Edge> toParent = makeRef<Edge>(parent, helper.get(), this);
        Ref<Edge> toChild = makeRef<Edge>(child, helper.get(), this);
        for (const Ref<Edge>& half : {toParent, toChild}) {
            half->setIsVirtual(true);
            half->setIsSecondPhase();
            half->setWeight(edge->weight() * factor);
        }
        toParent->setMinLength(int((child->rankLength() - spacing) * 0.5f));
        toChild->setMinLength(int((parent->rankLength() - spacing) * 0.5f));
        addNode(helper);
        m_virtualNodes.push_back(helper.get());
        addEdge(toParent);
        addEdge(toChild);
    }
}

void KMGraph::addEdgesBetweenNodes()
{
    for (const auto& row : m_ranks) {
        if (row.empty())
            break;
        row.front()->setIsInTree(true);
        for (size_t i = 1; i < row.size(); ++i) {
            Node* left = row[i - 1];
            Node* node = row[i];
            Ref<Edge> chain = makeRef<Edge>(node, left, this);
            chain->setIsVirtual(true);
            chain->setWeight(0);
            chain->setMinLength(node->rank() - left->rank());
            addEdge(chain);
            node->setIsInTree(true);
            chain->setIsInTree(true);
            chain->setSpanningParentNode(left);
        }
    }
}

void KMGraph::connectBetweenTheRows()
{
    // Each row hangs from the row above by one of its edges, which fixes where the whole row
    // starts. Hung by its first such edge, a row can start far from where its other edges pull
    // it, and the exchanges then move it back a piece at a time, which on rows hundreds wide
    // takes tens of thousands of exchanges. So the row hangs by the edge whose shift is the
    // weighted median of all its edges' shifts: the start that its edges to the row above,
    // taken together, pull it to.
    clearShiftedFlags();
    struct Link {
        Node* node;
        Edge* toNode;
        int shift;
        std::int64_t weight;
    };
    std::vector<Link> links;
    for (size_t r = 1; r < m_ranks.size(); ++r) {
        links.clear();
        std::int64_t totalWeight = 0;
        for (Node* node : m_ranks[r]) {
            for (Edge* toNode : node->parentEdges()) {
                Node* helper = toNode->parentNode();
                if (!toNode->isVirtual() || toNode->isInTree() || !helper->isVirtual() || helper->childEdges().size() < 2)
                    continue;
                const Edge* toUpper = helper->childEdges().front();
                if (toUpper->childNode() == node)
                    continue;
                const int shift = toUpper->childNode()->rank() - toUpper->minLength() + toNode->minLength() - node->rank();
                const std::int64_t weight = std::max(1, toNode->weight());
                links.push_back({node, toNode, shift, weight});
                totalWeight += weight;
                break;
            }
        }
        if (links.empty())
            continue;
        // The first link (in row order) at the weighted median of the shifts.
        std::vector<size_t> byShift(links.size());
        for (size_t i = 0; i < byShift.size(); ++i)
            byShift[i] = i;
        std::stable_sort(byShift.begin(), byShift.end(), [&links](size_t a, size_t b) { return links[a].shift < links[b].shift; });
        std::int64_t reached = 0;
        size_t chosen = byShift.back();
        for (size_t i : byShift) {
            reached += links[i].weight;
            if (2 * reached >= totalWeight) {
                chosen = i;
                break;
            }
        }
        const Link& link = links[chosen];
        Node* node = link.node;
        Edge* toNode = link.toNode;
        Node* helper = toNode->parentNode();
        Edge* toUpper = helper->childEdges().front();
        Node* upper = toUpper->childNode();
        toUpper->setIsInTree(true);
        toUpper->setSpanningParentNode(upper);
        helper->setIsInTree(true);
        helper->setRank(upper->rank());
        toNode->setIsInTree(true);
        toNode->setSpanningParentNode(helper);
        shiftRanksInSpanningTree(node, link.shift);
    }
}

void KMGraph::connectVirtualNodes()
{
    for (Node* helper : m_virtualNodes) {
        if (helper->isInTree() || helper->childEdges().size() < 2)
            continue;
        Edge* first = helper->childEdges()[0];
        Edge* second = helper->childEdges()[1];
        const int a = first->childNode()->rank() - first->minLength();
        const int b = second->childNode()->rank() - second->minLength();
        Edge* chosen = b < a ? second : first;
        chosen->setIsInTree(true);
        chosen->setSpanningParentNode(chosen->childNode());
        helper->setRank(b < a ? b : a);
        helper->setIsInTree(true);
    }
}

void KMGraph::repairBadShifts()
{
    for (size_t r = m_ranks.size(); r-- > 0;) {
        const auto& row = m_ranks[r];
        for (size_t i = 1; i < row.size(); ++i) {
            const int least = row[i - 1]->rank() + row[i - 1]->rankLength();
            if (row[i]->rank() < least)
                row[i]->setRank(least);
        }
    }
}

int KMGraph::findMinimumRank() const
{
    std::optional<int> minimum;
    for (const auto& row : m_ranks)
        if (!row.empty())
            minimum = std::min(minimum.value_or(row.front()->rank()), row.front()->rank());
    return minimum.value_or(0);
}

void KMGraph::setXLocations()
{
    const float spacing = spacingAlongRow();
    const int base = int(spacing - findMinimumRank());
    auto start = [this](const Node* node) { return m_isHorizontal ? node->bounds().y() : node->bounds().x(); };
    for (size_t r = m_ranks.size(); r-- > 0;) {
        const auto& row = m_ranks[r];
        const size_t half = row.size() / 2;
        // The outermost nodes of a row are bounded only by their own places, however wide it is.
        int lower = std::numeric_limits<int>::min();
        for (size_t i = 0; i < half; ++i) {
            Node* node = row[i];
            node->arrangeWithBasePosition(base, lower, node->rank() + base, m_isHorizontal);
            lower = roundedUp(start(node) + sizeAlongRow(node) + spacing);
        }
        std::optional<qreal> upper;
        for (size_t i = row.size(); i-- > half;) {
            Node* node = row[i];
            const int maximum = upper ? roundedDown(*upper - sizeAlongRow(node)) : std::numeric_limits<int>::max();
            node->arrangeWithBasePosition(base, node->rank() + base, maximum, m_isHorizontal);
            upper = start(node) - spacing;
        }
    }
}
