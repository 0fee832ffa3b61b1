// The family commands of the canvas (a new child, sibling, parent, aunt or spouse for each
// selected graphic, its text ready to type), restyling by the canvas's diagram style, and the
// switch of shapes between editable points and custom shapes.
#include "canvas/GraphicView.h"

#include "canvas/ShapePointKinds.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "graphics/KMSelection.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "graphics/ShapedGraphic.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutManager.h"
#include "text/TextArea.h"

#include "MorvaneShapes.h"

#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QSet>

#include <algorithm>

namespace {

// Each family command narrows the selection to unlocked graphics that aren't lines, calls the
// matching creator for each and hands the results to selectAndEditResults. Kinship is read from
// the connecting lines: the tail of a line is the parent and its head the child. Restyling builds
// an outline of the whole canvas and passes it to LayoutManager with the style's outline, while a
// set of graphics says which ones are to be restyled. Both addRelatives and restyle answer a
// failure with the document's beep.
LinelikeConnectingGraphic* asLine(Graphic* graphic)
{
    return graphic && graphic->isConsideredALine() ? dynamic_cast<LinelikeConnectingGraphic*>(graphic) : nullptr;
}

// The graphic's parent in the diagram: the tail of the last line that ends on it.
Graphic* parentOf(Graphic* graphic)
{
    const QList<Graphic*> lines = graphic->connectedLines();
    // Lines with no tail and lines that loop back to the graphic itself are passed over, so an
    // earlier line can still supply the parent.
    for (qsizetype i = lines.size(); i-- > 0;)
        if (LinelikeConnectingGraphic* line = asLine(lines[i]); line && line->headGraphic() == graphic && line->tailGraphic()
                                                                && line->tailGraphic() != graphic)
            return line->tailGraphic();
    return nullptr;
}

} // namespace

// A single result goes straight into text editing without being selected here; any other number is
// handed to the selection instead. A result without editable text is left as it is.
void GraphicView::selectAndEditResults(const QList<Graphic*>& results)
{
    if (!selection())
        return;
    if (results.size() != 1) {
        selection()->selectGraphics(results);
        return;
    }
    // An edit already under way keeps the keyboard; it isn't moved to the new graphic.
    if (editingGraphic())
        return;
    QList<TextArea*> texts;
    results.first()->addEditableText(texts);
    if (!texts.isEmpty())
        editTextArea(texts.first());
}

QList<Graphic*> GraphicView::addRelatives(Relative relative)
{
    KMModel* model = graphModel();
    if (!model || !selection())
        return {};
    // The selection in canvas order, front-most first; lines have no relatives.
    QList<Graphic*> chosen;
    // The graphics are collected before anything is made, because the creators below may add to
    // the model's list while it would still be walked.
    for (const Ref<Graphic>& graphic : model->graphics())
        if (selection()->graphicIsSelected(graphic.get()) && !graphic->isLocked() && !graphic->isConsideredALine())
            chosen.append(graphic.get());
    QList<Graphic*> made;
    for (Graphic* graphic : chosen) {
        Graphic* relativeMade = nullptr;
        switch (relative) {
        case Relative::Child:
            relativeMade = newChild(graphic);
            break;
        case Relative::Sibling:
            relativeMade = newSibling(graphic);
            break;
        case Relative::Parent:
            relativeMade = newParent(graphic);
            break;
        // One aunt is made per selected graphic, so selecting two siblings gives their parent two
        // new siblings.
        case Relative::Aunt:
            // A sibling of the parent; a graphic at the top of its tree has none.
            if (Graphic* parent = parentOf(graphic))
                relativeMade = newSibling(parent);
            break;
        case Relative::Spouse: {
            // A second parent of the same children, beside the graphic as a sibling would be.
            relativeMade = newGraphicInDirection(offsetDirectionForParentGraphicAndSibling(nullptr, graphic), graphic);
            if (!relativeMade)
                break;
            // Two lines to the same child count once, so the spouse gets one line per child, and a
            // line from the graphic to itself adds none.
            QList<Graphic*> children;
            for (Graphic* line : graphic->connectedLines())
                if (LinelikeConnectingGraphic* ends = asLine(line); ends && ends->tailGraphic() == graphic && ends->headGraphic()
                                                                    && ends->headGraphic() != graphic && !children.contains(ends->headGraphic()))
                    children.append(ends->headGraphic());
            for (Graphic* child : children)
                newLineBetweenTailAndHead(relativeMade, child);
            break;
        }
        }
        if (relativeMade)
            made.append(relativeMade);
    }
    // Reached when, for example, only lines or locked graphics are selected; the selection then
    // stays as it was.
    if (made.isEmpty()) {
        if (model->document())
            model->document()->beep();
        return made;
    }
    selectAndEditResults(made);
    return made;
}

bool GraphicView::restyle(bool selectionOnly)
{
    KMModel* model = graphModel();
    const Ref<KMOutlineStyleReference> style = model ? model->outlineStyleReference() : Ref<KMOutlineStyleReference>();
    GraphDocument* styleDocument = style ? style->outlineStyleDocument() : nullptr;
    const Ref<KMOutlineNode> styleRoot = LayoutManager::styleRootForDocument(styleDocument);
    if (!styleRoot) {
        if (model && model->document())
            model->document()->beep();
        return false;
    }
    // Open text is finished first, so that the outline and the restyling work on settled graphics.
    endEditing();
    const QList<Graphic*> all = LayoutManager::rawGraphics(model->graphics());
    const Ref<KMOutlineNode> root = makeRef<KMOutlineNode>(nullptr);
    root->setChildren(LayoutManager::outlineForGraphics(all, model));
    // The outline above covers the whole canvas even for a selection, since a graphic's place in
    // the tree depends on its relatives. Without a selection object everything is restyled; an
    // empty selection gives an empty set.
    const QList<Graphic*> restyled = selectionOnly && selection() ? selection()->selectedGraphics() : all;
    const QSet<Graphic*> set(restyled.begin(), restyled.end());
    LayoutManager::updateStyle(LayoutManager::ForceRestyle, styleRoot.get(), root.get(), &set);
    if (UndoManager* undo = model->undoManager())
        undo->setActionName(KFLocalizedString(QStringLiteral("Apply Style"), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier));
    return true;
}

bool GraphicView::synchronizeStyle()
{
    return restyle(true);
}

bool GraphicView::reapplyStyle()
{
    return restyle(false);
}

void GraphicView::toggleShapePointsEditable()
{
    QList<Graphic*> unlocked;
    for (Graphic* graphic : selectedGraphics())
        if (!graphic->isLocked())
            unlocked.append(graphic);
    if (unlocked.isEmpty())
        return;
    const ShapePointKinds kinds = ShapePointKinds::ofGraphics(unlocked);
    // True when both kinds are present or neither is, which leaves no single direction to switch.
    // Three stock shapes alone become editable and two free-form ones alone become custom, but one
    // of each only beeps. Past this test just one of the two loops has work.
    if (kinds.freeForm.isEmpty() == kinds.singlePathStock.isEmpty()) {
        if (graphModel() && graphModel()->document())
            graphModel()->document()->beep();
        return;
    }
    for (ShapedGraphic* shape : kinds.singlePathStock)
        shape->contextMakeEditable();
    for (ShapedGraphic* shape : kinds.freeForm)
        shape->contextMakeCustom();
}
