// Diagram styles: every graphic of a canvas takes the look of the graphic at the same place in a
// sample outline tree (and every line the look of the sample line leading there), keeping what
// the user changed since it was last styled.
#include "layout/LayoutManager.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/Graphic.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/SolidGraphic.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutInfo.h"
#include "text/TextArea.h"
#include "MorvaneShapes.h"

#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"

namespace {

// The whole style filter, and the single aspects in the order they are compared.
constexpr quint32 kAllStyleAspects = 0xFFFFFF;
// Together these nine bits make 0x1FF; the higher bits of the whole filter are never compared, so
// updateGraphic leaves them in its mask.
constexpr qint32 kStyleAspects[] = {0x1, 0x2, 0x4, 0x10, 0x100, 0x8, 0x40, 0x80, 0x20};

// A null set means no limit. With a set given, a null graphic is never in it.
bool contains(const QSet<Graphic*>* set, Graphic* graphic)
{
    return !set || (graphic && set->contains(graphic));
}

// Gives -1 for graphics that are not solid, so they do not match FlowResizeGraphic.
qint32 textFlowOf(const Graphic* graphic)
{
    const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
    return solid ? solid->textFlow() : -1;
}

// Compares position by position, so the same locations in another order count as different.
bool sameMagnets(KMMagneticGraphic* a, KMMagneticGraphic* b)
{
    const QList<Ref<ConnectionMagnet>> first = a->magnets();
    const QList<Ref<ConnectionMagnet>> second = b->magnets();
    if (first.size() != second.size())
        return false;
    for (qsizetype i = 0; i < first.size(); ++i)
        if (first[i]->magnetLocation() != second[i]->magnetLocation())
            return false;
    return true;
}


// Visits the subtree depth first and finds each graphic's sample by its place among graphics of
// its own kind. Shapes and subgraphs are counted on separate paths: for top-level children shape
// A, subgraph S, shape B, the paths are shape [0], subgraph [0] and shape [1], so B takes the look
// of the sample's second top-level shape even if the sample has no subgraph. Both paths are shared
// by the whole recursion and must leave a call as they entered it.
void walk(int mode, KMOutlineNode* styleRoot, KMOutlineNode* node, QList<int>& shapePath, QList<int>& subgraphPath,
          const QSet<Graphic*>* set)
{
    if (Graphic* graphic = node->graphic()) {
        Graphic* line = LayoutManager::lineBetweenNode(node->parentNode(), node);
        if (contains(set, graphic) || (line && contains(set, line))) {
            KMOutlineNode* styleNode = nullptr;
            if (styleRoot)
                styleNode = KMOutlineNode::isSubgraphClass(graphic)
                                ? styleRoot->outlineNodeAtIndexesOfClass(subgraphPath, &KMOutlineNode::isSubgraphClass)
                                : styleRoot->outlineNodeAtIndexesOfClass(shapePath, &KMOutlineNode::isShapedGraphicClass);
            // The graphic and the line leading to it are tested against the set separately, so a
            // limited walk can restyle one without the other.
            if (contains(set, graphic)) {
                if (mode == LayoutManager::RecordPrototypes)
                    graphic->setPrototype(Ref<Graphic>(styleNode ? styleNode->graphic() : nullptr));
                else if (mode == LayoutManager::ClearPrototypes)
                    graphic->setPrototype({});
                else
                    LayoutManager::updateNode(node, styleNode, mode == LayoutManager::ForceRestyle);
            }
            if (line && contains(set, line)) {
                Graphic* sampleLine = styleNode ? LayoutManager::lineBetweenNode(styleNode->parentNode(), styleNode) : nullptr;
                if (mode == LayoutManager::RecordPrototypes)
                    line->setPrototype(Ref<Graphic>(sampleLine));
                else if (mode == LayoutManager::ClearPrototypes)
                    line->setPrototype({});
                else
                    LayoutManager::updateGraphic(line, sampleLine, mode == LayoutManager::Restyle ? line->prototype() : nullptr);
            }
        }
    }
    if (node->children().isEmpty())
        return;
    Graphic* graphic = node->graphic();
    // A node without a graphic, such as the root, opens a level on both paths; other nodes open
    // one only for their own kind. Subgraphs below a shape are therefore counted on at the level
    // of the nearest subgraph above, or of the root.
    const bool subgraphLevel = !graphic || KMOutlineNode::isSubgraphClass(graphic);
    const bool shapeLevel = !graphic || KMOutlineNode::isShapedGraphicClass(graphic);
    // Levels start at -1 because the loop counts up before it visits a child, which gives the
    // first child index 0.
    if (subgraphLevel)
        subgraphPath.append(-1);
    if (shapeLevel)
        shapePath.append(-1);
    const QList<Ref<KMOutlineNode>> children = node->children();
    for (const Ref<KMOutlineNode>& child : children) {
        if (KMOutlineNode::isSubgraphClass(child->graphic())) {
            // The path can be empty when the walk starts at a node that has a graphic: a starting
            // shape opens no subgraph level, so there is no counter to raise.
            if (!subgraphPath.isEmpty())
                ++subgraphPath.last();
        } else if (KMOutlineNode::isShapedGraphicClass(child->graphic())) {
            if (!shapePath.isEmpty())
                ++shapePath.last();
        }
        walk(mode, styleRoot, child.get(), shapePath, subgraphPath, set);
    }
    // Takes off just the levels opened above, so that the caller's counters are last again for the
    // next sibling.
    if (subgraphLevel)
        subgraphPath.removeLast();
    if (shapeLevel)
        shapePath.removeLast();
}

} // namespace

// Puts a node without a graphic on top so that the sample tree has the same form as the tree
// setOutlineStyle builds for a canvas, and paths from both roots match. The sample goes through
// outlineForGraphics too, so its graphics on locked layers give no style. Gives null for a null
// document or one without canvases.
Ref<KMOutlineNode> LayoutManager::styleRootForDocument(GraphDocument* document)
{
    if (!document || document->models().isEmpty())
        return {};
    KMModel* sample = document->models().first().get();
    const Ref<KMOutlineNode> root = makeRef<KMOutlineNode>(nullptr);
    root->setChildren(outlineForGraphics(rawGraphics(sample->graphics()), sample));
    return root;
}

// For each canvas this takes over the sample's layout settings and background, restyles the
// outline and then lays it out if automatic layout is on. With a null style the canvas loses its
// style name and automatic layout, while its graphics keep their look.
void LayoutManager::setOutlineStyle(KMOutlineStyleReference* style, const QList<KMModel*>& models)
{
    GraphDocument* styleDocument = style ? style->outlineStyleDocument() : nullptr;
    KMModel* sample = styleDocument && !styleDocument->models().isEmpty() ? styleDocument->models().first().get() : nullptr;
    const Ref<KMOutlineNode> styleRoot = styleRootForDocument(styleDocument);
    for (KMModel* model : models) {
        const Ref<KMOutlineNode> root = makeRef<KMOutlineNode>(nullptr);
        root->setChildren(outlineForGraphics(rawGraphics(model->graphics()), model));
        // Read before setOutlineStyleName, since the former style is needed below to tell the
        // user's changes from styled values.
        Ref<KMOutlineStyleReference> previous = model->outlineStyleReference();
        // Applying the same style again forgets the former sample. No prototypes are then
        // recorded, and updateGraphic without an old prototype takes over every aspect, so the
        // user's changes give way to the style.
        if (previous && style && previous->categoryAndName() == style->categoryAndName())
            previous = {};
        GraphDocument* previousDocument = previous ? previous->outlineStyleDocument() : nullptr;
        KMModel* previousSample = previousDocument && !previousDocument->models().isEmpty() ? previousDocument->models().first().get() : nullptr;
        model->setOutlineStyleName(style ? style->categoryAndName() : QString());
        if (sample) {
            model->layoutInfo()->copyLayoutAttributes(sample->layoutInfo());
            model->layoutInfo()->setAutoLayout(sample->layoutInfo()->autoLayout());
            if (Graphic* background = model->backgroundGraphic()) {
                updateGraphic(background, sample->backgroundGraphic(), previousSample ? previousSample->backgroundGraphic() : nullptr);
                // updateGraphic may have given the background the size of the sample's canvas;
                // this fits it to its own canvas again.
                background->setBounds(QRectF(QPointF(0, 0), model->canvasSize()));
            }
        } else {
            model->layoutInfo()->setAutoLayout(0);
        }
        if (style) {
            if (model->layoutInfo()->autoStyle()) {
                const Ref<KMOutlineNode> previousRoot = styleRootForDocument(previousDocument);
                // The three passes depend on their order: the first notes on every graphic and
                // line its counterpart in the former sample, the second compares against that note
                // while taking the new look, and the third drops the notes so that they do not
                // reach a later restyle.
                updateStyle(RecordPrototypes, previousRoot.get(), root.get());
                updateStyle(Restyle, styleRoot.get(), root.get());
                updateStyle(ClearPrototypes, nullptr, root.get());
            }
            // Comes after the restyling, which can change sizes, so that the layout places the
            // graphics as they now are.
            if (model->layoutInfo()->autoLayout() != 0)
                layoutManagerForModel(model)->layout();
        }
        if (UndoManager* undo = model->undoManager())
            undo->setActionName(KFLocalizedString(QStringLiteral("Apply Style"), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier));
    }
}

// The paths start empty, so places are counted from the given node and not from the root of its
// outline.
void LayoutManager::updateStyle(int mode, KMOutlineNode* styleRoot, KMOutlineNode* node, const QSet<Graphic*>* set)
{
    if (!node)
        return;
    QList<int> shapePath;
    QList<int> subgraphPath;
    walk(mode, styleRoot, node, shapePath, subgraphPath, set);
}

// Unlike walk, this counts all children on one path, whatever their kind: for shape A, subgraph S,
// shape B, the last is looked up at [2]. The caller's indexes give the place of node itself; they
// grow during the call and are restored before it returns.
void LayoutManager::updateStyleAtIndexes(int mode, KMOutlineNode* styleRoot, KMOutlineNode* node, QList<int>& indexes,
                                         const QSet<Graphic*>* set)
{
    if (!node)
        return;
    if (Graphic* graphic = node->graphic()) {
        KMOutlineNode* styleNode = styleRoot ? styleRoot->outlineNodeAtIndexes(indexes) : nullptr;
        if (contains(set, graphic)) {
            if (mode == RecordPrototypes)
                graphic->setPrototype(Ref<Graphic>(styleNode ? styleNode->graphic() : nullptr));
            else if (mode == ClearPrototypes)
                graphic->setPrototype({});
            else
                updateNode(node, styleNode, mode == ForceRestyle);
        }
        Graphic* line = lineBetweenNode(node->parentNode(), node);
        // A line is also restyled when only the graphic it leads to is in the set, whereas walk
        // asks for the line itself.
        if (line && (contains(set, graphic) || contains(set, line))) {
            Graphic* sampleLine = styleNode ? lineBetweenNode(styleNode->parentNode(), styleNode) : nullptr;
            if (mode == RecordPrototypes)
                line->setPrototype(Ref<Graphic>(sampleLine));
            else if (mode == ClearPrototypes)
                line->setPrototype({});
            else
                updateGraphic(line, sampleLine, mode == Restyle ? line->prototype() : nullptr);
        }
    }
    // One slot serves all the children; the loop overwrites it with each child's index.
    indexes.append(0);
    const QList<Ref<KMOutlineNode>> children = node->children();
    for (qsizetype i = 0; i < children.size(); ++i) {
        indexes.last() = int(i);
        updateStyleAtIndexes(mode, styleRoot, children[i].get(), indexes, set);
    }
    indexes.removeLast();
}

// Without force, the recorded prototype goes along as the old sample, which protects the user's
// changes; with force, null goes instead and everything is taken over.
void LayoutManager::updateNode(KMOutlineNode* node, KMOutlineNode* styleNode, bool force)
{
    Graphic* graphic = node ? node->graphic() : nullptr;
    if (!graphic)
        return;
    updateGraphic(graphic, styleNode ? styleNode->graphic() : nullptr, force ? nullptr : graphic->prototype());
}

// Compares three ways: an aspect in which the graphic still equals its old sample is taken from
// the new one, and an aspect that differs counts as the user's change and stays. Without an old
// sample all aspects are taken. Locked graphics are left alone, and so are those whose old and new
// samples are the same object. Size and magnets follow the same idea but are decided separately
// from the style aspects.
void LayoutManager::updateGraphic(Graphic* graphic, Graphic* prototype, Graphic* oldPrototype)
{
    // Without a sample there is nothing to take: the graphic keeps its look.
    if (!graphic || !prototype || graphic->isLocked() || oldPrototype == prototype)
        return;
    const KMLayer* layer = graphic->layer();
    const KMModel* canvas = layer ? layer->model() : nullptr;
    // A graphic without a layer or canvas has no such setting, so its size may change.
    const bool preserveSizes = canvas && canvas->layoutInfo()->autoApplyStyleOnly();
    graphic->saveBoundInfo();
    // Starts with every aspect and clears the changed ones: if only aspect 0x4 differs from the
    // old sample, the mask becomes 0xFFFFFB.
    quint32 mask = kAllStyleAspects;
    if (oldPrototype)
        for (const qint32 aspect : kStyleAspects)
            if (!graphic->isSimilarToGraphic(oldPrototype, aspect))
                mask &= ~quint32(aspect);
    const bool shapes = dynamic_cast<ShapedGraphic*>(graphic) && dynamic_cast<ShapedGraphic*>(prototype);
    // Decided before applyStyle below, because the comparison must see the graphic as the user
    // left it, not as the new style makes it.
    const bool copyBounds = !preserveSizes && shapes
        && (!oldPrototype || (dynamic_cast<ShapedGraphic*>(oldPrototype) && isSimilarBounds(graphic, oldPrototype)));
    auto* magnetic = dynamic_cast<KMMagneticGraphic*>(graphic);
    auto* sampleMagnetic = dynamic_cast<KMMagneticGraphic*>(prototype);
    auto* oldMagnetic = dynamic_cast<KMMagneticGraphic*>(oldPrototype);
    const bool copyMagnets = magnetic && sampleMagnetic && (!oldMagnetic || sameMagnets(magnetic, oldMagnetic));
    if (mask != 0) {
        QVariantMap style;
        prototype->addStyleToDictionary(mask, style);
        graphic->applyStyle(style);
    }
    if (copyBounds) {
        graphic->setRotation(prototype->rotation());
        QSizeF size = prototype->bounds().size();
        // A graphic that resizes to its text keeps its text-driven size: with wrapping it takes
        // the sample's width and keeps its own height, without wrapping it keeps both. The flow is
        // read after applyStyle, so a flow brought by the new style already counts.
        if (textFlowOf(graphic) == TextArea::FlowResizeGraphic) {
            const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
            size = solid && solid->autoWrap() ? QSizeF(prototype->bounds().width(), graphic->bounds().height())
                                              : graphic->bounds().size();
        }
        // The top-left corner stays where it is: a graphic at (10, 10) of 80 by 40 with a sample
        // of 120 by 60 becomes 120 by 60 at (10, 10).
        graphic->setBounds(QRectF(graphic->bounds().topLeft(), size));
    }
    if (copyMagnets) {
        // New magnets are made from the sample's locations, so the graphic shares no magnet object
        // with the sample document.
        QList<Ref<ConnectionMagnet>> copies;
        for (const Ref<ConnectionMagnet>& magnet : sampleMagnetic->magnets())
            copies.append(makeRef<ConnectionMagnet>(magnet->magnetLocation()));
        magnetic->setMagnets(copies);
    }
}

// Restyles one line in full, without regard to the user's changes, from the sample line that leads
// to the same place as headNode. The place is counted among nodes of the head's own kind, as in
// walk. If the sample has no node there, or no line leads to it, the line stays as it is.
void LayoutManager::forceUpdateLine(Graphic* line, KMOutlineNode* headNode, KMOutlineNode* styleRoot)
{
    if (!line || !headNode || !styleRoot || !headNode->graphic())
        return;
    const Graphic* head = headNode->graphic();
    const bool subgraph = KMOutlineNode::isSubgraphClass(head);
    const KMOutlineNode::GraphicClass kind = subgraph ? &KMOutlineNode::isSubgraphClass : &KMOutlineNode::isShapedGraphicClass;
    KMOutlineNode* styleNode = styleRoot->outlineNodeAtIndexesOfClass(headNode->indexesFromRootByClass(kind), kind);
    if (!styleNode)
        return;
    if (Graphic* sampleLine = lineBetweenNode(styleNode->parentNode(), styleNode))
        updateGraphic(line, sampleLine, nullptr);
}

// Direction matters: the line's tail must be at the parent and its head at the child. With several
// such lines the first one wins. Top-level nodes have no line, because the root above them has no
// graphic.
Graphic* LayoutManager::lineBetweenNode(const KMOutlineNode* parent, const KMOutlineNode* child)
{
    if (!parent || !child || !parent->graphic() || !child->graphic())
        return nullptr;
    for (Graphic* line : parent->graphic()->connectedLines()) {
        auto* ends = dynamic_cast<LinelikeConnectingGraphic*>(line);
        if (ends && ends->tailGraphic() == parent->graphic() && ends->headGraphic() == child->graphic())
            return line;
    }
    return nullptr;
}

// Tells whether the user has left the size alone since the last styling. The rotation must match
// exactly. Sizes may differ if both graphics resize to their text, as the difference then comes
// from the text and not from the user.
bool LayoutManager::isSimilarBounds(const Graphic* graphic, const Graphic* prototype)
{
    if (graphic->rotation() != prototype->rotation())
        return false;
    if (graphic->bounds().size() == prototype->bounds().size())
        return true;
    return textFlowOf(graphic) == TextArea::FlowResizeGraphic && textFlowOf(prototype) == TextArea::FlowResizeGraphic;
}

// Falls back to the first area when all are empty, so null means that the graphic is null or has
// no text area, not that it has no text.
TextArea* LayoutManager::firstTextAreaWithContents(Graphic* graphic)
{
    QList<TextArea*> areas;
    if (graphic)
        graphic->addText(areas);
    if (areas.isEmpty())
        return nullptr;
    for (TextArea* area : areas)
        if (area->contentsLength() > 0)
            return area;
    return areas.first();
}
