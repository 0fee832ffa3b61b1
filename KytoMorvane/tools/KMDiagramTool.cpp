/*
 * Turns a click into a new diagram node placed relative to the selection, and shows by the cursor
 * what the held keys will do. mouseDown lets createNodeForMouseDown do the selecting or making,
 * and starts a drag when it answers a graphic. That method gathers the usable selected graphics,
 * finds the first one's place in a freshly made outline, has the outline sidebar code create the
 * node there, then centres it, adds lines for the remaining sources and selects it.
 */
#include "tools/KMDiagramTool.h"

#include "tools/KMToolArtwork.h"
#include "tools/KMToolViewAccess.h"
#include "window/KMOutlineSidebarController.h"

#include "canvas/GraphicView.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "graphics/KMMagneticGraphic.h"
#include "graphics/KMSelection.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutManager.h"

#include "MorvaneShapes.h"

#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <cmath>

namespace {

constexpr QPoint kDiagramCursorHotSpot(8, 8); // the middle of the 16-point cursor images


} // namespace

QString KMDiagramTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QImage KMDiagramTool::image()
{
    if (m_image.isNull())
        m_image = toolArtwork(QStringLiteral("DiagramSibling"));
    return m_image;
}

Cursor KMDiagramTool::diagramSoloCursor()
{
    static const Cursor cursor = toolArtworkCursor(QStringLiteral("DiagramSolo"), kDiagramCursorHotSpot);
    return cursor;
}

Cursor KMDiagramTool::diagramSiblingCursor()
{
    static const Cursor cursor = toolArtworkCursor(QStringLiteral("DiagramSibling"), kDiagramCursorHotSpot);
    return cursor;
}

Cursor KMDiagramTool::diagramParentCursor()
{
    static const Cursor cursor = toolArtworkCursor(QStringLiteral("DiagramParent"), kDiagramCursorHotSpot);
    return cursor;
}

Cursor KMDiagramTool::diagramChildCursor()
{
    static const Cursor cursor = toolArtworkCursor(QStringLiteral("DiagramChild"), kDiagramCursorHotSpot);
    return cursor;
}

Cursor KMDiagramTool::cursorForModifiers(ModifierFlags flags, bool hasSelection)
{
    // Command outranks the other keys, and Option is tested before Shift, so Option and Shift
    // together show the sibling cursor.
    if (!hasSelection || flags.testFlag(ModifierFlag::Command))
        return diagramSoloCursor();
    if (flags.testFlag(ModifierFlag::Option))
        return diagramSiblingCursor();
    if (flags.testFlag(ModifierFlag::Shift))
        return diagramParentCursor();
    return diagramChildCursor();
}

Cursor KMDiagramTool::cursorForGraphicView(GraphicView* view)
{
    const bool hasSelection = view && view->selection() && !view->selection()->selectedGraphics().isEmpty();
    return cursorForModifiers(view ? KMToolViewAccess::currentModifierFlags(view) : ModifierFlags(), hasSelection);
}

void KMDiagramTool::mouseMoved(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    const QPointF point = view->canvasPoint(event);
    const bool hasSelection = view->selection() && !view->selection()->selectedGraphics().isEmpty();
    // Over a graphic a click selects instead of making a node, hence the plain arrow there.
    KMToolViewAccess::setDocumentCursor(view, view->hitGraphic(point) ? Cursor::arrowCursor()
                                                                      : cursorForModifiers(event.modifierFlags, hasSelection));
}

void KMDiagramTool::flagsChanged(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    const bool hasSelection = view->selection() && !view->selection()->selectedGraphics().isEmpty();
    KMToolViewAccess::setDocumentCursor(view, cursorForModifiers(event.modifierFlags, hasSelection));
}

void KMDiagramTool::mouseDown(const Event& event, GraphicView* view)
{
    Graphic* made = createNodeForMouseDown(event, view);
    // Null also stands for a click that just selected a graphic, and then no drag is started.
    if (!made)
        return;
    // The user drags the new node into place without letting go of the button.
    view->moveSelectedGraphicsWithCurrentEvent(event, event, made);
}

Graphic* KMDiagramTool::createNodeForMouseDown(const Event& event, GraphicView* view)
{
    KMModel* canvas = view ? view->graphModel() : nullptr;
    KMSelection* selection = view ? view->selection() : nullptr;
    if (!canvas || !selection)
        return nullptr;
    const QPointF point = view->canvasPoint(event);
    const bool command = event.has(ModifierFlag::Command);
    const bool option = event.has(ModifierFlag::Option);
    const bool shift = event.has(ModifierFlag::Shift);

    // A locked graphic does not take the click: the code goes on and makes a node over it.
    if (Graphic* hit = view->graphicUnderPoint(point); hit && !hit->isLocked()) {
        selection->clearAndSelectGraphic(hit);
        return nullptr;
    }
    KMLayer* active = view->activeLayer();
    // A clone layer stands for its master, and the sources are matched against the model of the
    // master layer.
    if (auto* clone = dynamic_cast<KMLayerClone*>(active); clone && clone->masterLayer())
        active = clone->masterLayer();
    const KMModel* owner = active ? active->model() : canvas;

    QList<Graphic*> sources;
    // Locked graphics, graphics that are not magnetic and graphics of another model cannot take
    // part in the relation. Their selection order is kept, since the first one becomes the
    // reference.
    for (Graphic* graphic : view->selectedGraphics())
        if (!graphic->isLocked() && dynamic_cast<KMMagneticGraphic*>(graphic) && graphic->model() == owner)
            sources.append(graphic);

    // The outline is worked out from the canvas for this click under a temporary root. The root's
    // Ref must last until the end of the method, because reference points into this tree.
    const Ref<KMOutlineNode> root = makeRef<KMOutlineNode>(nullptr);
    root->setChildren(LayoutManager::outlineForGraphics(LayoutManager::rawGraphics(canvas->graphics()), canvas));
    KMOutlineNode* reference = root.get();
    if (!command && !sources.isEmpty())
        if (KMOutlineNode* found = root->itemWithGraphic(sources.first()))
            reference = found;

    const bool siblingMode = option && !command && !shift;
    qsizetype index = 0;
    // A sibling is made as a child of the reference's parent, just after the reference: for a
    // reference at position 2, index becomes 3 and the parent takes over as reference. Outside
    // sibling mode index stays 0.
    if (siblingMode) {
        if (KMOutlineNode* parent = reference->parentNode()) {
            index = reference->indexInParent() + 1;
            reference = parent;
        } else {
            // The top level has no parent to be a sibling under: a new top-level node at the end.
            index = root->children().size();
        }
    }
    const int relation = shift && option ? KMOutlineSidebarController::SpouseRelation
        : shift                          ? KMOutlineSidebarController::ParentRelation
                                         : KMOutlineSidebarController::ChildRelation;

    KMOutlineNode* node = KMOutlineSidebarController::createNode(relation, reference, index, view);
    Graphic* made = node ? node->graphic() : nullptr;
    if (!made)
        return nullptr;
    const QRectF bounds = made->bounds();
    // Centres the node on the click and rounds its origin down to whole points: a click at x 100
    // with a width of 75 gives 62.5, so the left edge lies at 62. The size is unchanged.
    made->setBounds(QRectF(std::floor(point.x() - bounds.width() / 2), std::floor(point.y() - bounds.height() / 2), bounds.width(),
                           bounds.height()));

    // Read after the sibling branch, which may have replaced reference by its parent.
    Graphic* referenceGraphic = reference->graphic();
    // With A, B and C selected and A as reference, a plain click adds lines from B and from C to
    // the new node. Sibling and spouse nodes get no lines here.
    if (relation == KMOutlineSidebarController::ChildRelation && !siblingMode) {
        for (Graphic* source : sources)
            if (source != referenceGraphic)
                view->newLineBetweenTailAndHead(source, made);
    } else if (relation == KMOutlineSidebarController::ParentRelation) {
        // For a parent the direction turns round: the new node is the tail and each further source
        // the head.
        for (Graphic* source : sources)
            if (source != referenceGraphic)
                view->newLineBetweenTailAndHead(made, source);
    }
    selection->clearAndSelectGraphic(made);
    if (UndoManager* undo = canvas->undoManager())
        undo->setActionName(KFLocalizedString(QStringLiteral("Create"), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier));
    return made;
}
