// Rows of the layered graph: ranks, bend nodes on long edges, the rows themselves, coordinates
// across the rows, edge polylines' nodes and centring on the canvas.
#include "layout/KMGraph.h"

#include <algorithm>

// Turns ranks into rows and rows into coordinates. assignRank ranks the nodes, splits long edges
// with bend nodes and fills m_ranks from the root; the root and sink edges must last until that
// walk is done. The other methods work on m_ranks: verticalLayout places the rows one after
// another, while findMinimum, shiftBy and centerOnPage handle the axis along a row. m_isHorizontal
// swaps the two axes throughout.
void KMGraph::assignRank()
{
    rankingPass();
    addRootAndSinkEdges();
    for (Node* node : m_nodes)
        node->sortChildren();
    divideLongLines();
    m_ranks.clear();
    m_rootNode->placeNodeInRanks(m_ranks);
    removeVirtualEdges();
}

void KMGraph::divideLongLines()
{
    // Loops over a copy, because divideLongLine adds segments to the graph's edges.
    const std::vector<Edge*> edges = m_edges;
    for (Edge* edge : edges)
        if (!edge->isVirtual() && edge->length() > 1)
            divideLongLine(edge);
}

void KMGraph::divideLongLine(Edge* edge)
{
    Node* finalChild = edge->childNode();
    const int length = edge->length();
    Node* previous = nullptr;
    // With a parent at rank 2 and length 3, bends go in at ranks 3 and 4: the original edge now
    // ends at the first, and new segments join the first to the second and the second to the old
    // child.
    for (int step = 1; step < length; ++step) {
        Ref<Node> bend = makeRef<Node>();
        bend->setIsPartOfLongLine(true);
        bend->setRank(edge->parentNode()->rank() + step);
        addNode(bend);
        if (!previous) {
            edge->setChildNode(bend.get());
        } else {
            Ref<Edge> segment = makeRef<Edge>(bend.get(), previous, this);
            segment->setWeight(edge->weight());
            addEdge(segment);
        }
        previous = bend.get();
    }
    if (previous) {
        Ref<Edge> segment = makeRef<Edge>(finalChild, previous, this);
        segment->setWeight(edge->weight());
        addEdge(segment);
    }
}

void KMGraph::removeVirtualEdges()
{
    std::vector<Edge*> kept;
    kept.reserve(m_edges.size());
    for (Edge* edge : m_edges) {
        // Chosen by their ends, not by isVirtual; both ends are cleared before the edge leaves
        // m_edges.
        if (edge->parentNode() == m_rootNode || edge->childNode() == m_sinkNode) {
            edge->setParentNode(nullptr);
            edge->setChildNode(nullptr);
        } else {
            kept.push_back(edge);
        }
    }
    m_edges = std::move(kept);
}

void KMGraph::verticalLayout()
{
    const float spacing = m_isHorizontal ? m_horizontalSpacing : m_verticalSpacing;
    auto extent = [this](const Node* node) {
        return m_isHorizontal ? node->bounds().width() : node->bounds().height();
    };
    std::vector<qreal> heights;
    heights.reserve(m_ranks.size());
    qreal total = 0;
    for (const auto& row : m_ranks) {
        qreal tallest = 0;
        for (const Node* node : row)
            tallest = std::max(tallest, extent(node));
        heights.push_back(tallest);
        total += tallest + spacing;
    }
    // For rows 20 and 30 tall with spacing 10, total is 70: forwards they start at 10 and 40,
    // reversed at 50 and 10.
    qreal position = m_reverseDirection ? total : spacing;
    const qreal sign = m_reverseDirection ? -1 : 1;
    for (size_t r = 0; r < m_ranks.size(); ++r) {
        const qreal h = heights[r];
        for (Node* node : m_ranks[r]) {
            const qreal n = extent(node);
            qreal across = position;
            // Any other alignment type keeps the node at the row's leading edge.
            if (m_alignmentType == 1)
                across += (h - n) * 0.5;
            else if (m_alignmentType == 2)
                across += h - n;
            if (m_reverseDirection)
                across -= h;
            QRectF frame = node->bounds();
            if (m_isHorizontal)
                frame.moveLeft(across);
            else
                frame.moveTop(across);
            node->setBounds(frame);
        }
        position += sign * (h + spacing);
    }
}

void KMGraph::findMinimum(float* minimum, float* maximum) const
{
    float low = 10000.0f;
    float high = -10000.0f;
    for (const auto& row : m_ranks) {
        if (row.empty())
            continue;
        // Only the end nodes are read, so each row must already be in coordinate order.
        const QRectF first = row.front()->bounds();
        const QRectF last = row.back()->bounds();
        low = std::min(low, float(m_isHorizontal ? first.y() : first.x()));
        high = std::max(high, float(m_isHorizontal ? last.y() + last.height() : last.x() + last.width()));
    }
    *minimum = low;
    *maximum = high;
}

void KMGraph::shiftBy(float amount)
{
    for (const auto& row : m_ranks) {
        for (Node* node : row) {
            QRectF frame = node->bounds();
            if (m_isHorizontal)
                frame.translate(0, amount);
            else
                frame.translate(amount, 0);
            node->setBounds(frame);
        }
    }
}

void KMGraph::centerOnPage(const QSizeF& canvasSize)
{
    float minimum;
    float maximum;
    findMinimum(&minimum, &maximum);
    const qreal extent = m_isHorizontal ? canvasSize.height() : canvasSize.width();
    // A graph as wide as the canvas or wider stays where it is.
    if (extent <= maximum - minimum)
        return;
    // On an extent of 500, a graph from 20 to 220 moves by 250 - 100 - 20 = 130, to span 150 to
    // 350.
    const float amount = float(extent * 0.5 - (maximum - minimum) * 0.5 - minimum);
    if (amount != 0)
        shiftBy(amount);
}
