#pragma once
// Builds layered layout graphs for tests: nodes by index with integer sizes, edges between them
// (tail to head, as a line runs), keeping every edge's line ends so that results can be checked
// against the lines they stand for.
#include "layout/KMGraph.h"

#include <QSizeF>

#include <map>
#include <random>
#include <vector>

struct LayeredTestLine {
    Ref<Edge> edge;
    Node* tail;
    Node* head;
};

class LayeredGraphFixture {
public:
    LayeredGraphFixture() : graph(makeRef<KMGraph>()) {}

    Node* node(int uniqueID, QSizeF size = QSizeF(40, 20))
    {
        Ref<Node> made = makeRef<Node>();
        made->setBounds(QRectF(QPointF(0, 0), size));
        made->setUniqueID(uniqueID);
        graph->addNode(made);
        nodes.push_back(made);
        return made.get();
    }
    // Nodes 1..count, identifiers 1..count, all of one size.
    void nodes1To(int count, QSizeF size = QSizeF(40, 20))
    {
        for (int i = 1; i <= count; ++i)
            node(i, size);
    }
    // An edge from the node at index tail to the node at index head (indices into nodes).
    Edge* edge(size_t tail, size_t head, int uniqueID = 0, int weight = 1)
    {
        Node* from = nodes.at(tail).get();
        Node* to = nodes.at(head).get();
        Ref<Edge> made = makeRef<Edge>(to, from, graph.get());
        made->setUniqueID(uniqueID);
        if (from != to)
            made->setWeight(weight);
        graph->addEdge(made);
        lines.push_back({made, from, to});
        return made.get();
    }
    Node* at(size_t index) const { return nodes.at(index).get(); }

    // The row holding each node placed in a row.
    std::map<const Node*, int> rowOfNodes() const
    {
        std::map<const Node*, int> rows;
        for (size_t r = 0; r < graph->ranks().size(); ++r)
            for (const Node* placed : graph->ranks()[r])
                rows[placed] = int(r);
        return rows;
    }

    Ref<KMGraph> graph;
    std::vector<Ref<Node>> nodes;
    std::vector<LayeredTestLine> lines;
};

// A random graph of up to maxNodes shapes of random integer sizes and up to twice as many lines
// (self-loops and repeated lines included), with random orientation and spacing.
inline void fillRandomGraph(LayeredGraphFixture& fixture, std::mt19937& random, int maxNodes)
{
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int nodeCount = pick(1, maxNodes);
    for (int i = 0; i < nodeCount; ++i)
        fixture.node(i + 1, QSizeF(pick(4, 60), pick(4, 40)));
    const int edgeCount = pick(0, 2 * nodeCount);
    for (int i = 0; i < edgeCount; ++i) {
        const size_t tail = size_t(pick(0, nodeCount - 1));
        // Self-loops now and then; other lines between two different shapes.
        size_t head = pick(0, 9) == 0 ? tail : size_t(pick(0, nodeCount - 1));
        fixture.edge(tail, head, 1000 + i, pick(0, 4) == 0 ? pick(2, 4) : 1);
    }
    fixture.graph->setIsHorizontal(pick(0, 1) == 1);
    fixture.graph->setReverseDirection(pick(0, 3) == 0);
    fixture.graph->setAlignmentType(pick(0, 2));
    fixture.graph->setReduceCrossings(pick(0, 3) != 0);
    fixture.graph->setHorizontalSpacing(float(pick(1, 30)));
    fixture.graph->setVerticalSpacing(float(pick(1, 60)));
}
