/*
 * Builds the graph, owns its objects and runs the layout phases in order. m_owned holds the
 * counted references, while m_nodes, m_edges and the ID dictionary hold bare pointers that rely on
 * it. Nodes and edges are added first, then layItOut is called, and the destructor unlinks
 * everything before it lets go.
 */
#include "layout/KMGraph.h"

#include "layout/GraphLayoutFailure.h"

#include <algorithm>

KMGraph::KMGraph()
{
    // Root and sink are owned but not put into m_nodes, so they take no node index and a graph
    // with nothing added still counts as empty.
    m_rootNode = makeNode();
    m_sinkNode = makeNode();
}

KMGraph::~KMGraph()
{
    // Objects held elsewhere may outlive the graph: cut every link between them first, so that
    // none of them is left pointing at a freed node, edge or graph.
    for (const Ref<GraphObject>& object : m_owned) {
        if (auto* edge = dynamic_cast<Edge*>(object.get())) {
            edge->m_parentNode = edge->m_childNode = nullptr;
            edge->m_spanningParentNode = edge->m_spanningChildNode = nullptr;
            edge->m_nonGroupParentNode = edge->m_nonGroupChildNode = nullptr;
            edge->m_nextEdge = nullptr;
            edge->m_graph = nullptr;
        } else if (auto* node = dynamic_cast<Node*>(object.get())) {
            node->m_parentEdges.clear();
            node->m_childEdges.clear();
            node->m_spanningChildren.clear();
            node->m_spanningChildNodes.clear();
            node->m_unusedLinks.clear();
            node->m_spanningParent = nullptr;
            node->m_alphaMale = nullptr;
            node->m_siblings.clear();
        }
    }
    // Edges first, while the nodes they were attached to still exist.
    for (Ref<GraphObject>& object : m_owned)
        if (dynamic_cast<Edge*>(object.get()))
            object.reset();
    m_owned.clear();
}

Node* KMGraph::makeNode()
{
    Ref<Node> node = makeRef<Node>();
    keep(node);
    return node.get();
}

Edge* KMGraph::makeEdge(Node* child, Node* parent)
{
    Ref<Edge> edge = makeRef<Edge>(child, parent, this);
    keep(edge);
    return edge.get();
}

void KMGraph::addNode(const Ref<Node>& node)
{
    if (!node)
        return;
    // Set before the push, so the index equals the node's position: the first node gets 0.
    node->setNodeIndex(int(m_nodes.size()));
    m_nodes.push_back(node.get());
    keep(node);
    // ID 0 means no ID. Nodes and edges share this dictionary, and a repeated ID replaces the
    // earlier entry.
    if (node->uniqueID() != 0)
        m_uidDictionary.insert(node->uniqueID(), node.get());
}

void KMGraph::addEdge(const Ref<Edge>& edge)
{
    if (!edge)
        return;
    keep(edge);
    if (m_rankGroupsLoaded) {
        edge->useRankGroups();
        m_originalEdges.push_back(edge.get());
    }
    // Tested after useRankGroups, so the ends compared are those the edge has after any
    // redirection.
    if (edge->parentNode() && edge->parentNode() == edge->childNode()) {
        // A self-loop runs to a private node of its own, so that ranking never sees a loop.
        Ref<Node> farEnd = makeRef<Node>();
        farEnd->setIsPartOfLongLine(true);
        edge->setChildNode(farEnd.get());
        addNode(farEnd);
    }
    m_edges.push_back(edge.get());
    if (edge->uniqueID() != 0)
        m_uidDictionary.insert(edge->uniqueID(), edge.get());
}

void KMGraph::addRankGroup(const Ref<RankGroup>& group)
{
    if (!group)
        return;
    keep(group);
    m_rankGroups.push_back(group.get());
}

GraphObject* KMGraph::objectWithID(int uniqueID) const
{
    if (uniqueID == 0)
        return nullptr;
    return m_uidDictionary.value(uniqueID, nullptr);
}

Node* KMGraph::nodeWithID(int uniqueID) const
{
    // The cast gives null when the ID belongs to an edge.
    return dynamic_cast<Node*>(objectWithID(uniqueID));
}

Node* KMGraph::spanningRoot(Node* node) const
{
    size_t steps = 0;
    // A path up a tree cannot have more steps than there are owned objects, so passing the limit
    // means the parents form a loop. With 5 objects the limit is 6 and the seventh step raises.
    const size_t limit = m_owned.size() + 1;
    while (node && node->spanningParent() && node->spanningParent()->spanningParentNode()) {
        node = node->spanningParent()->spanningParentNode();
        if (++steps > limit)
            GraphLayoutFailure::raise();
    }
    return node;
}

// Takes the edge out of the working list only; m_owned keeps the object alive, so pointers to it
// held elsewhere stay valid.
void KMGraph::dropEdge(Edge* edge)
{
    edge->setParentNode(nullptr);
    edge->setChildNode(nullptr);
    auto it = std::find(m_edges.begin(), m_edges.end(), edge);
    if (it != m_edges.end())
        m_edges.erase(it);
}

float KMGraph::sizeAlongRow(const Node* node) const
{
    // In a horizontal layout the rows run down the page, so a node takes up its height along the
    // row.
    return float(m_isHorizontal ? node->bounds().height() : node->bounds().width());
}

void KMGraph::layItOut()
{
    if (m_nodes.empty())
        return;
    assignRank();
    // Reordering has to precede the coordinates, which are worked out from the final order of the
    // rows.
    if (m_reduceCrossings)
        reduceCrossings();
    verticalLayout();
    horizontalLayout();
}
