/*
 * Filters a run's graphics by layer, visibility and locks, then builds graph nodes from shapes and
 * edges from lines, for either a layered layout or an outline. Both conversions gather shapes and
 * lines, put them in order and hand them to buildNodesAndEdges, which adds nodes before the edges
 * that look them up. Nodes and graphics find each other through integer IDs: positive ones belong
 * to graphics, negative ones to attached points inside lines. The key table for those points and
 * the back-to-front order live in the manager, so they carry over from one conversion to the next.
 */
#include "layout/LMHierarchical.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "layout/GraphicOrdering.h"
#include "layout/KMGraph.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutInfo.h"
#include "lines/LineGraphic.h"

#include <algorithm>
#include <cmath>

namespace {

// A line that is not a LineGraphic counts as two points, tail and head, so it yields at most one
// edge.
int pointCountOf(Graphic* line)
{
    if (auto* polyline = dynamic_cast<LineGraphic*>(line))
        return polyline->pointCount();
    return 2;
}


} // namespace

LMHierarchical::~LMHierarchical() = default;

Graphic* LMHierarchical::graphicWithID(int uniqueID) const
{
    // Point nodes carry negative keys, so this test also keeps them from being taken for graphics.
    if (uniqueID <= 0)
        return nullptr;
    if (model())
        return model()->getGraphicForUniqueID(uniqueID);
    for (qsizetype i = graphics().size(); i-- > 0;)
        if (graphics()[i]->uniqueID() == uniqueID)
            return graphics()[i].get();
    return nullptr;
}

// A graphic without a layer or on a hidden layer is out even when locked graphics are included;
// the flag only waives the locks of layer and graphic.
bool LMHierarchical::qualifies(const Graphic* graphic) const
{
    const KMLayer* layer = graphic->layer();
    if (!layer || !layer->isVisible())
        return false;
    return m_includeLockedGraphics || (!layer->isLocked() && !graphic->isLocked());
}

QList<Graphic*> LMHierarchical::unlockedShapes(bool includeLabels) const
{
    QList<Graphic*> shapes;
    for (const Ref<Graphic>& graphic : graphics())
        if (qualifies(graphic.get()) && !graphic->isConsideredALine() && (includeLabels || !graphic->isLineLabel()))
            shapes.append(graphic.get());
    return shapes;
}

QList<Graphic*> LMHierarchical::unlockedLines() const
{
    QList<Graphic*> lines;
    for (const Ref<Graphic>& graphic : graphics())
        if (qualifies(graphic.get()) && graphic->isConsideredALine())
            lines.append(graphic.get());
    return lines;
}

// Draws on unlockedShapes with its default, so line labels are not considered.
QList<Graphic*> LMHierarchical::unlockedSubgraphs() const
{
    QList<Graphic*> subgraphs;
    for (Graphic* shape : unlockedShapes())
        if (KMOutlineNode::isSubgraphClass(shape))
            subgraphs.append(shape);
    return subgraphs;
}

int LMHierarchical::pointNodeKey(const Graphic* line, int index)
{
    const QPair<const Graphic*, int> key(line, index);
    auto it = m_pointNodeKeys.constFind(key);
    if (it != m_pointNodeKeys.constEnd())
        return *it;
    // Graphics' IDs are positive: negative keys never meet them.
    const int made = -1 - int(m_pointNodeKeys.size());
    m_pointNodeKeys.insert(key, made);
    return made;
}

Node* LMHierarchical::nodeForConnection(const Connection* connection, const KMGraph& graph) const
{
    if (!connection)
        return nullptr;
    Graphic* target = connection->target();
    if (!target)
        return nullptr;
    Graphic* outermost = target->greatestAncestor();
    // When the outermost ancestor is itself a line, targetInfo is used as a point index on it. A
    // node is found only if that point already has a key and this graph holds its node, so point
    // nodes must be added before connections are resolved.
    if (outermost->isConsideredALine()) {
        if (connection->targetInfo() == 0)
            return nullptr;
        const auto it = m_pointNodeKeys.constFind(qMakePair(static_cast<const Graphic*>(outermost), int(connection->targetInfo())));
        return it == m_pointNodeKeys.constEnd() ? nullptr : graph.nodeWithID(*it);
    }
    // The innermost graphic with a node wins: a shape inside a group that has no node of its own
    // leads to the group's node.
    for (Graphic* graphic = target; graphic; graphic = graphic->group())
        if (graphic->uniqueID() > 0)
            if (Node* node = graph.nodeWithID(graphic->uniqueID()))
                return node;
    return nullptr;
}

// Rank type 0 marks the minimum rank, 1 the maximum and 2 an ordinary group. Shape nodes must
// already be in the graph, since members are looked up by ID.
void LMHierarchical::addRankGroups(KMGraph& graph) const
{
    if (!model())
        return;
    const LayoutInfo* info = model()->layoutInfo();
    if (!info->minRankGroup().isEmpty())
        addRankGroup(info->minRankGroup(), 0, graph);
    if (!info->maxRankGroup().isEmpty())
        addRankGroup(info->maxRankGroup(), 1, graph);
    for (const QList<Ref<Graphic>>& group : info->rankGroups())
        if (!group.isEmpty())
            addRankGroup(group, 2, graph);
}

void LMHierarchical::addRankGroup(const QList<Ref<Graphic>>& graphics, int type, KMGraph& graph) const
{
    std::vector<Node*> nodes;
    for (const Ref<Graphic>& graphic : graphics) {
        const KMLayer* layer = graphic->layer();
        if (!layer || layer->model() != model())
            continue;
        // Members left out of the graph, such as hidden ones, are dropped here; a group with no
        // members left is not added at all.
        if (Node* node = graph.nodeWithID(graphic->uniqueID()))
            nodes.push_back(node);
    }
    if (nodes.empty())
        return;
    Ref<RankGroup> group = makeRef<RankGroup>(nodes);
    group->setRankType(type);
    graph.addRankGroup(group);
}

// For the order A, B, C, a list A, C, X with X unlisted sorts to X, A, C and reverses to C, A, X.
// With no order set, each position is -1, so the stable sort changes nothing and the list is
// simply reversed.
void LMHierarchical::sortByOrder(QList<Graphic*>& list) const
{
    QHash<const Graphic*, qsizetype> positions;
    if (backToFrontGraphics()) {
        const QList<Ref<Graphic>>& order = *backToFrontGraphics();
        for (qsizetype i = 0; i < order.size(); ++i)
            positions.insert(order[i].get(), i);
    }
    // Graphics not in the order go first (before the reversal).
    std::stable_sort(list.begin(), list.end(), [&positions](const Graphic* a, const Graphic* b) {
        return positions.value(a, -1) < positions.value(b, -1);
    });
    reverseArray(list);
}

namespace {

// The stroke decides how hard a line pulls its ends together; widths beyond what the ranking's
// cut values are made for, and widths that are not numbers, are held to the usable range.
constexpr double kMaxEdgeWeight = double(1 << 28);

// Weights round up: 0.3 gives 1 and 2.1 gives 3, while 0 stays 0.
int edgeWeightForLine(const LineGraphic& line)
{
    const double weight = std::ceil(double(line.layoutWeight()));
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1 along
    // with weights of -1 and below.
    if (!(weight >= 0))
        return 1;
    // The cap comes before the conversion because turning a double beyond int's range into an int
    // is undefined.
    return int(std::min(weight, kMaxEdgeWeight));
}

} // namespace

// The order of the passes matters: shape nodes, rank groups that refer to them, point nodes of all
// lines, and only then edges. A line may be attached to a point of a line later in the list, so no
// edge can be made until each point node exists.
void LMHierarchical::buildNodesAndEdges(KMGraph& graph, const QList<Graphic*>& shapes, const QList<Graphic*>& lines, bool weights)
{
    for (Graphic* shape : shapes) {
        Ref<Node> node = makeRef<Node>();
        node->setBounds(shape->frame());
        node->setUniqueID(shape->uniqueID());
        graph.addNode(node);
    }
    addRankGroups(graph);
    for (Graphic* line : lines) {
        auto* polyline = dynamic_cast<LineGraphic*>(line);
        if (!polyline)
            continue;
        // Only interior points qualify: a line of four points checks indexes 1 and 2, a line of
        // two points none. The node has zero size, as it stands for a spot on the line.
        for (int index = 1; index <= polyline->pointCount() - 2; ++index) {
            if (!polyline->isThereAConnectionAtIndex(index))
                continue;
            Ref<Node> node = makeRef<Node>();
            node->setBounds(QRectF(polyline->pointAtIndex(index), QSizeF(0, 0)));
            node->setUniqueID(pointNodeKey(line, index));
            graph.addNode(node);
        }
    }
    for (Graphic* line : lines) {
        auto* ends = dynamic_cast<LinelikeConnectingGraphic*>(line);
        if (!ends)
            continue;
        const auto* polyline = dynamic_cast<const LineGraphic*>(line);
        const int n = pointCountOf(line);
        Node* current = nodeForConnection(ends->tail(), graph);
        // Without a node at its tail a line gets no edges, though its attached interior points
        // keep their nodes.
        if (!current || n < 2)
            continue;
        Edge* previous = nullptr;
        // Interior points without a node are stepped over. A line with points 0 to 3 and an
        // attachment at 2 gives two edges, tail to point 2 and point 2 to head; without
        // attachments it gives one.
        for (int m = 1; m <= n - 1; ++m) {
            Node* next = nullptr;
            if (m == n - 1) {
                next = nodeForConnection(ends->head(), graph);
            } else {
                // Keys can outlast the graph they were made for, so a key that is found must still
                // be looked up in this graph.
                const auto it = m_pointNodeKeys.constFind(qMakePair(static_cast<const Graphic*>(line), m));
                next = it == m_pointNodeKeys.constEnd() ? nullptr : graph.nodeWithID(*it);
            }
            if (!next)
                continue;
            Ref<Edge> edge = makeRef<Edge>(next, current, &graph);
            // Only the first edge carries the line's ID; the others are reached from it through
            // the next-edge links.
            if (!previous)
                edge->setUniqueID(line->uniqueID());
            else
                previous->setNextEdge(edge.get());
            if (weights && polyline)
                edge->setWeight(edgeWeightForLine(*polyline));
            graph.addEdge(edge);
            previous = edge.get();
            current = next;
        }
    }
}

void LMHierarchical::convertToGraph(KMGraph& graph, int ordering)
{
    QList<Graphic*> shapes = unlockedShapes();
    QList<Graphic*> lines = unlockedLines();
    KMModel* canvas = model();
    if (canvas) {
        graph.setHorizontalSpacing(canvas->columnSpacing());
        graph.setVerticalSpacing(canvas->rowSpacing());
        const QPointF origin = graphBounds().topLeft();
        // With column spacing 40 and row spacing 30, an origin of (100, 20) moves to (60, 0): the
        // shift leaves room of one spacing but stops at zero.
        if (origin.x() != 0 && origin.y() != 0)
            setGraphBoundsOrigin(QPointF(std::max<qreal>(0, origin.x() - canvas->columnSpacing()),
                                         std::max<qreal>(0, origin.y() - canvas->rowSpacing())));
    }
    // An order that is already set overrides the caller's ordering. The value 2 also turns
    // crossing reduction off below, which happens only for 0.
    if (backToFrontGraphics()) {
        sortByOrder(shapes);
        sortByOrder(lines);
        ordering = 2;
    } else {
        setBackToFrontGraphics(canvas ? canvas->graphics() : graphics());
        if (ordering == 1) {
            const bool vertical = canvas && canvas->layoutInfo()->isVertical();
            const auto order = vertical ? &orderGraphicsLeftToRight : &orderGraphicsTopToBottom;
            static const int unrotated = 1;
            // The ordering functions return a signed result, while stable_sort needs a strict
            // less-than, hence the test against zero.
            const auto less = [order](const Graphic* a, const Graphic* b) { return order(a, b, &unrotated) < 0; };
            std::stable_sort(shapes.begin(), shapes.end(), less);
            std::stable_sort(lines.begin(), lines.end(), less);
        } else {
            sortByOrder(shapes);
            sortByOrder(lines);
        }
    }
    graph.setReduceCrossings(ordering == 0);
    if (canvas) {
        // Orientations 0 and 2 are horizontal and take the column alignment, 1 and 3 take the row
        // alignment; the higher of each pair reverses the direction. Any other value leaves the
        // graph's own settings in place.
        switch (canvas->layoutInfo()->hierarchicalOrientation()) {
        case 0:
        case 2:
            graph.setIsHorizontal(true);
            graph.setAlignmentType(canvas->columnAlignment());
            graph.setReverseDirection(canvas->layoutInfo()->hierarchicalOrientation() == 2);
            break;
        case 1:
        case 3:
            graph.setIsHorizontal(false);
            graph.setAlignmentType(canvas->rowAlignment());
            graph.setReverseDirection(canvas->layoutInfo()->hierarchicalOrientation() == 3);
            break;
        default:
            break;
        }
    }
    buildNodesAndEdges(graph, shapes, lines, true);
}

// Unlike convertToGraph, this replaces any order already set, and it passes on no spacing,
// alignment or edge weights.
void LMHierarchical::convertToOutlineGraph(KMGraph& graph, int ordering)
{
    QList<Graphic*> shapes = unlockedShapes();
    QList<Graphic*> lines = unlockedLines();
    setBackToFrontGraphics(model() ? model()->graphics() : graphics());
    sortByOrder(shapes);
    sortByOrder(lines);
    graph.setReduceCrossings(ordering == 0);
    buildNodesAndEdges(graph, shapes, lines, false);
}

// Works depth first and has no check for visited nodes, so the child edges must not form a cycle.
// A child whose ID resolves to no graphic, as with a point node, is left out together with its
// descendants.
QList<Ref<KMOutlineNode>> LMHierarchical::outlineNodesForNode(const Node* node) const
{
    QList<Ref<KMOutlineNode>> nodes;
    for (const Edge* edge : node->childEdges()) {
        const Node* child = edge->childNode();
        Graphic* graphic = child ? graphicWithID(child->uniqueID()) : nullptr;
        if (!graphic)
            continue;
        Ref<KMOutlineNode> made = makeRef<KMOutlineNode>(graphic);
        const QList<Ref<KMOutlineNode>> children = outlineNodesForNode(child);
        if (!children.isEmpty())
            made->setChildren(children);
        nodes.append(made);
    }
    return nodes;
}

QList<Ref<KMOutlineNode>> LMHierarchical::outline()
{
    // Must come before the conversion, because qualifies reads the flag while shapes and lines are
    // gathered. It stays set after the call.
    m_includeLockedGraphics = true;
    const Ref<KMGraph> graph = makeRef<KMGraph>();
    // Ordering 2 keeps crossing reduction off.
    convertToOutlineGraph(*graph, 2);
    const QList<Ref<KMOutlineNode>> roots = outlineNodesForNode(graph->prepareAnOutline());
    for (Graphic* subgraph : unlockedSubgraphs()) {
        if (subgraph->collapsedBackground())
            continue;
        auto* group = subgraph->asGroup();
        if (!group)
            continue;
        for (const Ref<KMOutlineNode>& top : roots) {
            KMOutlineNode* holder = top->itemWithGraphic(subgraph);
            if (!holder)
                continue;
            const QList<Ref<KMOutlineNode>> inner = outlineForGraphics(rawGraphics(group->graphics()), model());
            for (qsizetype i = inner.size(); i-- > 0;)
                inner[i]->moveToParentNode(top.get(), 0);
            // Stops at the first top-level node whose tree holds the subgraph, so its contents are
            // added once.
            break;
        }
    }
    return roots;
}
