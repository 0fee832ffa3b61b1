// The outline's topic edits as diagram edits: new topics in four relations with their graphics,
// lines and places in the canvas, moves with membership, order and line re-attachment, and
// deletes, each bracketed so that a diagram style follows the topics to their new depths.
#include "window/KMOutlineSidebarController.h"

#include "window/KMOutlineView.h"

#include "canvas/GraphicView.h"
#include "shell/KytoMorvaneBundle.h"
#include "tools/KMShapeTool.h"
#include "tools/KMToolManager.h"
#include "tools/PasteboardHelper.h"

#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "graphics/Connection.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/Subgraph.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
#include "lines/LineGraphic.h"
#include "text/TextArea.h"

#include <QSet>

namespace {

constexpr QSizeF kOutlineTopicSize(100, 50); // points: a topic made from the shape tool's prototype

// A null graphic gives null, so callers pass item graphics and containers without checking them
// first.
Subgraph* outlineSubgraph(Graphic* graphic)
{
    return dynamic_cast<Subgraph*>(graphic);
}

// The group directly around a graphic; null both for a null graphic and for one at the top level
// of the canvas.
Group* outlineGroupOf(const Graphic* graphic)
{
    return graphic && graphic->group() ? graphic->group()->asGroup() : nullptr;
}

// Picks the class test that goes with a path from indexesFromRootByClass, so that subgraphs are
// looked up among subgraphs and everything else among shapes.
KMOutlineNode::GraphicClass outlineClassOf(const Graphic* graphic)
{
    return outlineSubgraph(const_cast<Graphic*>(graphic)) ? &KMOutlineNode::isSubgraphClass : &KMOutlineNode::isShapedGraphicClass;
}


// Gives -1 for a graphic that is not a member, null included. Callers rely on that value: some
// clamp it to 0, and the move code adds 1 to it and also lands on 0.
qsizetype outlineMemberIndex(const QList<Ref<Graphic>>& members, const Graphic* graphic)
{
    for (qsizetype i = 0; i < members.size(); ++i)
        if (members.at(i).get() == graphic)
            return i;
    return -1;
}

// Keeps a diagram style applied across a structural edit: the positions are recorded before and
// every graphic whose position by class changed takes its new look after.
class OutlineStyleBracket {
public:
    // The positions have to be recorded while the tree still has its old shape, so the bracket is
    // made before any node moves. Without automatic styling m_styleRoot stays null and the whole
    // bracket does nothing.
    OutlineStyleBracket(KMModel* model, KMOutlineNode* root) : m_root(root)
    {
        const LayoutInfo* info = model ? model->layoutInfo() : nullptr;
        if (info && info->autoStyle())
            m_styleRoot = KMOutlineStyleReference::styleRootForModel(model);
        if (m_styleRoot && m_root)
            LayoutManager::updateStyle(LayoutManager::RecordPrototypes, m_styleRoot.get(), m_root);
    }
    // No destructor does this, so each path that has opened a bracket must reach close(). Restyle
    // comes first because it needs the recorded positions that ClearPrototypes then drops.
    void close()
    {
        if (!m_styleRoot || !m_root)
            return;
        LayoutManager::updateStyle(LayoutManager::Restyle, m_styleRoot.get(), m_root);
        LayoutManager::updateStyle(LayoutManager::ClearPrototypes, nullptr, m_root);
    }
    // Null when the model has no automatic styling; createGraphicForNode then takes its look from
    // relatives instead.
    KMOutlineNode* styleRoot() const { return m_styleRoot.get(); }

private:
    Ref<KMOutlineNode> m_styleRoot;
    KMOutlineNode* m_root = nullptr;
};

// Puts a graphic among a group's members at position (clamped), on the group's layer.
void outlineInsertMember(Group* group, Graphic* graphic, qsizetype position)
{
    QList<Ref<Graphic>> members = group->graphics();
    // Out-of-range positions are pulled in: with three members, 9 becomes 3 and appends, while -1
    // becomes 0, the front.
    members.insert(std::clamp<qsizetype>(position, 0, members.size()), Ref<Graphic>(graphic));
    graphic->setLayer(group->layer());
    group->setGraphics(members);
}

// A line just made on the canvas joins the group's members in front of anchor.
void outlineMoveLineIntoGroup(KMModel* model, Group* group, Graphic* line, const Graphic* anchor)
{
    if (!line)
        return;
    // Removing the line from the model may drop the last other reference to it, so this one keeps
    // it alive until the group has it.
    const Ref<Graphic> held(line);
    model->removeGraphic(line);
    // Index 0 is the front. For members A, B, C and anchor B the line goes in at 1, giving A,
    // line, B, C. A null anchor, or one that is not a member, puts the line at the front.
    const qsizetype at = anchor ? outlineMemberIndex(group->graphics(), anchor) : 0;
    outlineInsertMember(group, line, std::max<qsizetype>(at, 0));
}

// This is the tool's own graphic, not a copy, so it must go through copyOfPrototype before
// anything changes it. Null when there is no shape tool.
Graphic* outlineShapeToolPrototype()
{
    if (KMShapeTool* tool = KMToolManager::sharedToolManager().firstToolOfClass<KMShapeTool>())
        return tool->prototype();
    return nullptr;
}

} // namespace

// Copies by way of a PasteboardHelper that lives only for this call; the returned Ref keeps the
// copy alive after the helper is gone. An empty Ref means there was nothing to copy, and the
// caller must supply a shape.
Ref<Graphic> KMOutlineSidebarController::copyOfPrototype(Graphic* prototype, KMModel* model)
{
    if (!prototype)
        return {};
    PasteboardHelper helper;
    helper.copyGraphic(prototype, model);
    return helper.graphics().isEmpty() ? Ref<Graphic>() : helper.graphics().first();
}

// The node must already be in the tree, because its look is chosen from its parent, its index and
// its neighbour. The style tree is asked first, then the sibling, then the parent or the shape
// tool's prototype. The new graphic is attached to the node but not yet on the canvas; placing it
// is the caller's work.
Graphic* KMOutlineSidebarController::createGraphicForNode(KMOutlineNode* node, KMOutlineNode* styleRoot, KMModel* model)
{
    KMOutlineNode* parent = node ? node->parentNode() : nullptr;
    if (!parent)
        return nullptr;
    const qsizetype i = node->indexInParent();
    // The neighbour to take after is the child before, or for a first child the one it pushed
    // back: index 3 looks at 2, index 0 looks at 1. An only child has no such neighbour, which the
    // null checks below allow for.
    const qsizetype r = i == 0 ? 1 : i - 1;
    KMOutlineNode* sibling = parent->childAtIndex(r);
    Graphic* siblingGraphic = sibling ? sibling->graphic() : nullptr;
    Graphic* parentGraphic = parent->graphic();

    Graphic* prototype = nullptr;
    if (styleRoot) {
        KMOutlineNode* styleNode = nullptr;
        if (siblingGraphic) {
            if (outlineSubgraph(siblingGraphic)) {
                // A subgraph sibling is looked up by its path among shapes, so the new topic gets
                // a shape's style and not a container's.
                styleNode = styleRoot->outlineNodeAtIndexesOfClass(sibling->indexesFromRootByClass(&KMOutlineNode::isShapedGraphicClass),
                                                                   &KMOutlineNode::isShapedGraphicClass);
            } else {
                // Turns the sibling's path into the new node's by one step on the last index. A
                // node at index 3 whose sibling has path 0, 2 looks up 0, 3. A first child steps
                // back instead, from 0, 1 to 0, 0, unless the sibling is already at 0, where
                // stepping back would go negative and it steps to 1.
                QList<int> path = sibling->indexesFromRootByClass();
                if (!path.isEmpty()) {
                    int& last = path.last();
                    last = (i <= r && last != 0) ? last - 1 : last + 1;
                }
                styleNode = styleRoot->outlineNodeAtIndexesOfClass(path, outlineClassOf(siblingGraphic));
            }
        } else if (!parentGraphic) {
            // A parent without a graphic is handled as the top level, so the first topic of the
            // style tree sets the look.
            styleNode = styleRoot->childAtIndex(0);
        } else if (outlineSubgraph(parentGraphic)) {
            styleNode = styleRoot->outlineNodeAtIndexesOfClass(parent->indexesFromRootByClass(&KMOutlineNode::isShapedGraphicClass),
                                                               &KMOutlineNode::isShapedGraphicClass);
        } else {
            // The new node is the first below its parent, so a parent at path 0, 2 leads to the
            // style node at 0, 2, 0.
            QList<int> path = parent->indexesFromRootByClass();
            path.append(0);
            styleNode = styleRoot->outlineNodeAtIndexesOfClass(path, outlineClassOf(parentGraphic));
        }
        // The style tree may have no node at that path; the null prototype then leads to the
        // choices below.
        prototype = styleNode ? styleNode->graphic() : nullptr;
    }
    bool resized = false;
    if (!prototype) {
        // The child count includes the new node, hence more than one. A subgraph sibling is passed
        // over, since copying it would copy a container.
        if (parent->children().size() > 1 && siblingGraphic && !outlineSubgraph(siblingGraphic)) {
            prototype = siblingGraphic;
        } else if (!parentGraphic || outlineSubgraph(parentGraphic)) {
            // Nothing here has a topic's look to copy, so the tool's prototype is used and brought
            // to the standard topic size. Copies of a sibling, a parent or a style node keep their
            // own size.
            prototype = outlineShapeToolPrototype();
            resized = true;
        } else {
            prototype = parentGraphic;
        }
    }
    Ref<Graphic> graphic = copyOfPrototype(prototype, model);
    if (!graphic) {
        // No shape tool in this process: a plain shape stands in for its prototype.
        graphic = Graphic::create<ShapedGraphic>();
        resized = true;
    }
    if (resized)
        graphic->reallySetBounds(QRectF(graphic->bounds().topLeft(), kOutlineTopicSize));
    // A copy carries the text of its source; this replaces it so that a new topic does not repeat
    // its sibling's or parent's words.
    if (TextArea* text = LayoutManager::firstTextAreaWithContents(graphic.get()))
        text->setContents(KMLocalizedString(QStringLiteral("Topic")));
    node->setGraphic(graphic.get());
    return graphic.get();
}

// Each relation follows the same order: put the node in the tree, make its graphic from that
// place, offset it, insert it on the canvas or in a group, then draw and style the line. The style
// bracket spans all of it. Only child and member relations use index.
KMOutlineNode* KMOutlineSidebarController::createNode(int relation, KMOutlineNode* item, qsizetype index, GraphicView* view)
{
    KMModel* model = view ? view->graphModel() : nullptr;
    if (!item || !model)
        return nullptr;
    KMOutlineNode* root = item->rootNode();
    // Holds the node until the tree does; without it nothing would own the node before
    // moveToParentNode.
    const Ref<KMOutlineNode> node = makeRef<KMOutlineNode>(nullptr);
    OutlineStyleBracket bracket(model, root);
    KMOutlineNode* styleRoot = bracket.styleRoot();
    Graphic* itemGraphic = item->graphic();
    // Counted before the new node goes in, so as an upper bound it means "after the last child".
    const qsizetype childCount = item->children().size();
    // Only a subgraph can take members. The fallback also guarantees that the member branch has a
    // subgraph to work on.
    if (relation == MemberRelation && !outlineSubgraph(itemGraphic))
        relation = ChildRelation;

    if (relation == MemberRelation) {
        Subgraph* subgraph = outlineSubgraph(itemGraphic);
        Graphic* sibling = index > 0 && item->childAtIndex(index - 1) ? item->childAtIndex(index - 1)->graphic() : nullptr;
        node->moveToParentNode(item, std::clamp<qsizetype>(index, -1, childCount));
        Graphic* graphic = createGraphicForNode(node.get(), styleRoot, model);
        const QList<Ref<Graphic>> members = subgraph->graphics();
        // Later topics lie nearer the front. If A, B, C are stored as C, B, A, a new topic at
        // index 1 has sibling A at position 2 and gives C, B, new, A. Index 3 goes to position 0,
        // the front, and index 0 has no sibling and goes to the back.
        qsizetype position = outlineMemberIndex(members, sibling);
        if (index >= members.size())
            position = 0;
        else if (position < 0)
            position = members.size();
        view->offsetGraphicFromParentAndSibling(graphic, nullptr, sibling);
        outlineInsertMember(subgraph, graphic, position);
    } else if (relation == ChildRelation) {
        // The reference sibling decides where the new graphic goes in the canvas order.
        KMOutlineNode* siblingNode = nullptr;
        if (!outlineSubgraph(itemGraphic)) {
            // Read before the node is inserted: afterwards child 0 would be the new node itself.
            siblingNode = index == 0 ? item->childAtIndex(0) : item->childAtIndex(index - 1);
        } else {
            // A subgraph's children in the outline can be its members or topics joined to it by
            // lines, and a new linked child should not take its place from a member. With two
            // members among four children, index 3 refers to child 2, index 2 to child 2 as well,
            // and index 1 to none.
            qsizetype members = 0;
            for (const Ref<KMOutlineNode>& child : item->children())
                if (child->graphic() && child->graphic()->group() == itemGraphic)
                    ++members;
            if (members < index)
                siblingNode = item->childAtIndex(index - 1);
            else if (index == members && index < childCount)
                siblingNode = item->childAtIndex(index);
        }
        Graphic* sibling = siblingNode ? siblingNode->graphic() : nullptr;
        node->moveToParentNode(item, std::clamp<qsizetype>(index, -1, childCount));
        Graphic* graphic = createGraphicForNode(node.get(), styleRoot, model);
        Group* container = outlineGroupOf(itemGraphic);
        const qsizetype siblingIndex = sibling ? model->indexOfGraphic(sibling) : -1;
        // A child of a topic inside a subgraph joins the same subgraph, in front of its sibling,
        // or at the very front without one.
        if (outlineSubgraph(container)) {
            const qsizetype position = std::max<qsizetype>(outlineMemberIndex(container->graphics(), sibling), 0);
            view->offsetGraphicFromParentAndSibling(graphic, itemGraphic, sibling);
            outlineInsertMember(container, graphic, position);
        } else if (sibling && sibling->layer() && !sibling->layer()->isLocked() && siblingIndex >= 0) {
            // A new first child goes just behind the former first child, any other just in
            // front of the child before it.
            if (index == 0) {
                view->offsetGraphicFromParentAndSibling(graphic, itemGraphic, nullptr);
                // With the former first child at canvas index 4, the new graphic takes 5 and lies
                // behind it. In the other case it takes 4 itself and pushes its sibling to 5.
                model->insertGraphic(Ref<Graphic>(graphic), siblingIndex + 1, sibling->layer());
            } else {
                view->offsetGraphicFromParentAndSibling(graphic, itemGraphic, sibling);
                model->insertGraphic(Ref<Graphic>(graphic), siblingIndex, sibling->layer());
            }
        } else {
            // Reached when there is no sibling, or it has no canvas index, or its layer is missing
            // or locked; the view then places the graphic instead of the sibling's layer.
            view->offsetGraphicFromParentAndSibling(graphic, itemGraphic, nullptr);
            view->addGraphic(Ref<Graphic>(graphic));
        }
        LineGraphic* line = view->newLineBetweenTailAndHead(itemGraphic, graphic);
        if (line) {
            LayoutManager::forceUpdateLine(line, node.get(), styleRoot);
            // The line is made on the canvas, so it has to follow the topic into the subgraph,
            // just in front of it.
            if (outlineSubgraph(container))
                outlineMoveLineIntoGroup(model, container, line, graphic);
        }
    } else if (relation == ParentRelation || relation == SpouseRelation) {
        if (relation == ParentRelation) {
            // A new parent starts as the last top-level topic, while a spouse is kept in the tree
            // as the item's first child.
            node->moveToParentNode(root, -1);
        } else {
            node->moveToParentNode(item, 0);
        }
        Graphic* graphic = createGraphicForNode(node.get(), styleRoot, model);
        if (relation == ParentRelation) {
            // The new node is already last, so the topic before it is at size - 2: with four
            // top-level nodes that is index 2. When the new node is alone there is none.
            KMOutlineNode* previous = root->childAtIndex(root->children().size() - 2);
            view->offsetGraphicFromParentAndSibling(graphic, nullptr, previous ? previous->graphic() : nullptr);
            // Only a top-level item moves under its new parent. A nested item keeps its place in
            // the tree and gains just the line from the new topic.
            if (item->parentNode() == root)
                item->moveToParentNode(node.get(), -1);
        } else {
            view->offsetGraphicFromParentAndSibling(graphic, nullptr, itemGraphic);
        }
        Group* container = outlineGroupOf(itemGraphic);
        if (outlineSubgraph(container))
            outlineInsertMember(container, graphic, 0);
        else
            view->addGraphic(Ref<Graphic>(graphic));
        // The line runs from the new topic to the item for a parent, and from the item to the new
        // topic for a spouse.
        LineGraphic* line = relation == ParentRelation ? view->newLineBetweenTailAndHead(graphic, itemGraphic)
                                                       : view->newLineBetweenTailAndHead(itemGraphic, graphic);
        if (line) {
            // The line is styled for the topic at its head, which is the item when a parent was
            // added and the new node otherwise.
            LayoutManager::forceUpdateLine(line, relation == ParentRelation ? item : node.get(), styleRoot);
            if (outlineSubgraph(container))
                outlineMoveLineIntoGroup(model, container, line, nullptr);
        }
        // The tree and the line both make the spouse look like a child; the shared rank is what
        // has layout put it level with the item.
        if (relation == SpouseRelation && itemGraphic)
            if (LayoutInfo* info = model->layoutInfo())
                info->makeGraphicsSameRank({itemGraphic, graphic});
    }
    // Restyling waits until the node, its graphic and its line are all in place, since the new
    // node can shift the positions of others.
    bracket.close();
    // The tree holds the node from here on.
    return node->parentNode() ? node.get() : nullptr;
}

KMOutlineNode* KMOutlineSidebarController::createNode(int relation, KMOutlineNode* item, qsizetype index)
{
    GraphicView* view = inspectingGraphicView();
    KMOutlineNode* node = createNode(relation, item, index, view);
    // Selection and layout both depend on a node having been made and on the view having a
    // selection; otherwise the canvas is left as it was.
    if (node && view && view->selection()) {
        view->selection()->clearAndSelectGraphic(node->graphic());
        layoutTheGraphics(graphModel());
    }
    return node;
}

// Drops the active layer when it is a clone. This runs before topics are made or moved, because
// view->addGraphic is given no layer of its own.
void KMOutlineSidebarController::resetClonedActiveLayer()
{
    if (GraphicView* view = inspectingGraphicView())
        if (dynamic_cast<KMLayerClone*>(view->activeLayer()))
            view->setActiveLayer(nullptr);
}

KMOutlineNode* KMOutlineSidebarController::outlineCreateNewItemAsChildOfItem(KMOutlineView* view, qsizetype index, KMOutlineNode* item)
{
    resetClonedActiveLayer();
    // A first topic can be asked for before the tree was ever built, and the new node needs a root
    // to hang from.
    if (!m_rootNode)
        forceUpdate();
    const bool member = view && view->preferSubgraph();
    return createNode(member ? MemberRelation : ChildRelation, itemOrRoot(item), index);
}

KMOutlineNode* KMOutlineSidebarController::outlineCreateSpouseOfItem(KMOutlineView* view, KMOutlineNode* item)
{
    Q_UNUSED(view);
    if (!item)
        return nullptr;
    resetClonedActiveLayer();
    // The 0 is only a filler: this relation does not read the index.
    return createNode(SpouseRelation, item, 0);
}

KMOutlineNode* KMOutlineSidebarController::outlineCreateParentOfItem(KMOutlineView* view, KMOutlineNode* item)
{
    Q_UNUSED(view);
    if (!item)
        return nullptr;
    resetClonedActiveLayer();
    return createNode(ParentRelation, item, 0);
}

// ---- Moving topics ---------------------------------------------------------------------------------

namespace {

// Depth-first search for a graphic that already has lines, the graphic itself before its members.
// A group that connects only as a whole is not searched inside. Null when nothing is connected.
Graphic* outlineFindAGoodConnection(Graphic* graphic)
{
    if (!graphic->connectedLines().isEmpty())
        return graphic;
    Group* group = graphic->asGroup();
    if (!group || group->onlyConnectToTheGroup())
        return nullptr;
    for (const Ref<Graphic>& member : group->graphics())
        if (Graphic* found = outlineFindAGoodConnection(member.get()))
            return found;
    return nullptr;
}

// Finds where a line may attach, connected or not. In an open group holding H (with a and b) and
// c, this is a, the first leaf. The last return serves only a group with no members.
Graphic* outlineFindAValidConnection(Graphic* graphic)
{
    Group* group = graphic->asGroup();
    if (!group || group->onlyConnectToTheGroup())
        return graphic;
    for (const Ref<Graphic>& member : group->graphics())
        if (Graphic* found = outlineFindAValidConnection(member.get()))
            return found;
    return graphic;
}

// An end that already carries lines is preferred, so that a re-attached line joins the same shape
// as the others.
Graphic* outlineTargetGraphicForGraphic(Graphic* graphic)
{
    if (Graphic* good = outlineFindAGoodConnection(graphic))
        return good;
    return outlineFindAValidConnection(graphic);
}

// The lines whose tail is on tail and whose head is on head.
QList<LineGraphic*> outlineAllLinesFrom(Graphic* tail, Graphic* head)
{
    QList<LineGraphic*> lines;
    if (!tail || !head)
        return lines;
    // Only the head's lines are searched and the direction counts: a line from head to tail is not
    // found. The contains test keeps a line listed twice from being handled twice.
    for (Graphic* line : head->connectedLines())
        if (auto* ends = dynamic_cast<LineGraphic*>(line); ends && ends->headGraphic() == head && ends->tailGraphic() == tail)
            if (!lines.contains(ends))
                lines.append(ends);
    return lines;
}

// Takes a graphic out of its group, or off the canvas at the top level.
void outlineDetach(KMModel* model, Graphic* graphic)
{
    // Either branch may release the graphic, so callers hold a Ref to it first. The graphic's
    // layer is not changed here.
    if (Group* group = outlineGroupOf(graphic)) {
        QList<Ref<Graphic>> members = group->graphics();
        members.removeAll(Ref<Graphic>(graphic));
        group->setGraphics(members);
    } else {
        model->removeGraphic(graphic);
    }
}

} // namespace

// Works in three steps: group membership and canvas order, then lines, then the tree. The tree
// comes last because index and the reference children refer to its state before the move.
void KMOutlineSidebarController::outlineParentItemMoveChildrenToNewParentItemBeforeIndex(KMOutlineView* view, KMOutlineNode* oldParent,
                                                                                         const QList<KMOutlineNode*>& items,
                                                                                         KMOutlineNode* newParent, qsizetype index)
{
    KMModel* model = graphModel();
    GraphicView* canvasView = inspectingGraphicView();
    if (!model || !canvasView || !m_rootNode || items.isEmpty())
        return;
    KMOutlineNode* from = itemOrRoot(oldParent);
    KMOutlineNode* to = itemOrRoot(newParent);
    // A topic cannot go under itself or one of its own descendants: the tree would close on itself.
    for (const KMOutlineNode* ancestor = to; ancestor; ancestor = ancestor->parentNode())
        if (items.contains(const_cast<KMOutlineNode*>(ancestor)))
            return;
    // With four children, 4 still means after the last one, while 5 or anything below -1 becomes
    // -1.
    if (index > to->children().size() || index < -1)
        index = -1;
    Graphic* fromGraphic = from->graphic();
    Graphic* toGraphic = to->graphic();
    // Indenting a topic under a subgraph makes it a linked child with a line, not a member.
    const bool intoSubgraph = outlineSubgraph(toGraphic) && !(view && view->isIndenting());
    resetClonedActiveLayer();
    // Opened only after every early return, so that close() at the end is sure to run.
    OutlineStyleBracket bracket(model, m_rootNode.get());
    // Keeps the nodes alive while they change parents. Items without a graphic still move in the
    // tree but take no part in the canvas steps.
    QList<Ref<KMOutlineNode>> held;
    QList<Graphic*> graphics;
    for (KMOutlineNode* item : items) {
        held.append(Ref<KMOutlineNode>(item));
        if (item->graphic())
            graphics.append(item->graphic());
    }

    // Membership and order.
    if (outlineGroupOf(toGraphic) || intoSubgraph) {
        // Topics join the target itself when it takes members, otherwise the group that the target
        // lies in.
        Group* container = intoSubgraph ? toGraphic->asGroup() : outlineGroupOf(toGraphic);
        QList<Ref<Graphic>> members = container->graphics();
        qsizetype position = 0;
        if (index >= 0 && index < to->children().size()) {
            const Graphic* reference = to->childAtIndex(index)->graphic();
            // Just behind the child that will follow in the outline. With members C, B, A and a
            // drop of X before B, B is at 1, so X goes in at 2, giving C, B, X, A. Dropping at the
            // end leaves position 0, the front.
            position = outlineMemberIndex(members, reference) + 1;
        }
        for (Graphic* graphic : graphics) {
            const Ref<Graphic> keep(graphic);
            const qsizetype at = outlineMemberIndex(members, graphic);
            if (at >= 0) {
                members.removeAt(at);
                // Taking out a member ahead of the target shifts it. Moving C before B in C, B, A
                // starts with position 2, drops to 1 once C is out, and gives B, C, A.
                if (at < position)
                    --position;
            } else {
                outlineDetach(model, graphic);
                graphic->setLayer(container->layer());
            }
            position = std::clamp<qsizetype>(position, 0, members.size());
            // Position is not advanced, so each further graphic lands in front of the one before:
            // X then Y at 2 gives C, B, Y, X, A, which keeps the order of the items.
            members.insert(position, keep);
        }
        container->setGraphics(members);
    } else {
        for (Graphic* graphic : graphics) {
            // Only members of subgraphs are taken out, onto the subgraph's layer; members of an
            // ordinary group stay in it.
            if (Group* group = outlineGroupOf(graphic); outlineSubgraph(group)) {
                const Ref<Graphic> keep(graphic);
                KMLayer* layer = group->layer();
                outlineDetach(model, graphic);
                if (layer)
                    layer->addGraphics({keep});
            }
        }
        const qsizetype count = to->children().size();
        if (index != -1 && count > 0) {
            // Dropping after the last child uses that child as reference and goes in front of it;
            // any other index goes just behind the child now there.
            const Graphic* reference = to->childAtIndex(std::min(index, count - 1))->graphic();
            qsizetype position = reference ? model->indexOfGraphic(reference) : -1;
            if (position >= 0) {
                if (index < count)
                    ++position;
                for (Graphic* graphic : graphics) {
                    if (model->indexOfGraphic(graphic) < 0)
                        continue;
                    // Moving one graphic shifts others, so the position is capped at the last
                    // index and then read back before the next one is moved.
                    model->moveGraphicToIndex(graphic, std::min(position, model->graphicCount() - 1));
                    position = model->indexOfGraphic(graphic);
                }
            }
        }
    }

    // Lines.
    if (to == m_rootNode.get() || intoSubgraph) {
        // At the top level or as a member a topic has no parent line, so the lines from its old
        // parent go. Other lines of the topic stay.
        if (from != m_rootNode.get() && fromGraphic) {
            for (Graphic* graphic : graphics) {
                // A line may end on a member of a moved group and not on the group, so its direct
                // members are searched as well.
                QList<Graphic*> ends{graphic};
                if (Group* group = graphic->asGroup())
                    for (const Ref<Graphic>& member : group->graphics())
                        ends.append(member.get());
                for (Graphic* end : ends)
                    for (LineGraphic* line : outlineAllLinesFrom(fromGraphic, end))
                        line->deleteGraphic();
            }
        }
    } else if (fromGraphic != toGraphic || from == m_rootNode.get()) {
        for (Graphic* graphic : graphics) {
            const QList<LineGraphic*> lines = from == m_rootNode.get() ? QList<LineGraphic*>() : outlineAllLinesFrom(fromGraphic, graphic);
            // Set only when the topic and its new parent now lie in the same group; their line
            // then belongs in that group too. This reads the membership settled above.
            Group* shared = outlineGroupOf(graphic);
            if (shared && shared != outlineGroupOf(toGraphic))
                shared = nullptr;
            if (lines.isEmpty()) {
                LineGraphic* line = canvasView->newLineBetweenTailAndHead(toGraphic, graphic);
                if (line && shared && outlineMemberIndex(shared->graphics(), line) < 0)
                    outlineMoveLineIntoGroup(model, shared, line, nullptr);
                continue;
            }
            Graphic* target = outlineTargetGraphicForGraphic(toGraphic);
            for (LineGraphic* line : lines) {
                // The old tail's target info is carried over, so the line attaches to the new
                // parent in the same manner as before. Existing lines are re-attached, not
                // replaced, which keeps their look.
                const qint32 info = line->tail() ? line->tail()->targetInfo() : 0;
                line->setTail(target->newConnectionAtPoint(QPointF(), info));
                line->resetPath();
                Group* lineGroup = outlineGroupOf(line);
                if (shared && lineGroup != shared) {
                    const Ref<Graphic> keep(line);
                    outlineDetach(model, line);
                    outlineInsertMember(shared, line, 0);
                } else if (lineGroup && !outlineGroupOf(graphic)) {
                    // The topic has left for the top level, so its line leaves its group and goes
                    // to the topic's layer.
                    const Ref<Graphic> keep(line);
                    outlineDetach(model, line);
                    if (KMLayer* layer = graphic->layer())
                        layer->addGraphics({keep});
                }
            }
        }
    }

    for (KMOutlineNode* item : items)
        item->moveToParentNode(to, index > to->children().size() ? -1 : index);
    bracket.close();
}

// ---- Deleting topics -------------------------------------------------------------------------------

void KMOutlineSidebarController::outlineDeleteItems(KMOutlineView* view, const QList<KMOutlineNode*>& items)
{
    Q_UNUSED(view);
    // After a move within the outline the view asks for the dragged rows to go: the move already
    // put them in place.
    if (!m_draggedItems.isEmpty()) {
        // Clearing the list makes this skip happen once; the next delete removes topics again.
        m_draggedItems.clear();
        return;
    }
    KMModel* model = graphModel();
    GraphicView* canvasView = inspectingGraphicView();
    if (!model || !canvasView || !m_rootNode)
        return;
    OutlineStyleBracket bracket(model, m_rootNode.get());
    KMSelection* selection = canvasView->selection();
    // Paired with endSelectionChange below, so no return may come between them.
    if (selection)
        selection->beginSelectionChange();
    // Leaving the tree can release a node, and the later items may lie under an earlier one; these
    // references keep all of them valid through the loop.
    QList<Ref<KMOutlineNode>> held;
    for (KMOutlineNode* item : items)
        held.append(Ref<KMOutlineNode>(item));
    for (KMOutlineNode* item : items) {
        const Ref<Graphic> graphic(item->graphic());
        item->moveToParentNode(nullptr, -1);
        // A graphic that has no model any more, as may happen once an earlier item's graphic is
        // deleted, is not deleted again.
        if (graphic && graphic->model())
            graphic->deleteGraphic();
    }
    if (selection)
        selection->endSelectionChange();
    // The remaining topics take the styles of their new positions before layout is asked for, so
    // that it works with their final look.
    bracket.close();
    layoutTheGraphics(model);
}
