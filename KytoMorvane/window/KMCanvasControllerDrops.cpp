// The canvas sidebar as the source and target of drags: canvas and layer rows go out as token
// lists; canvases, layers, graphics and styles come in. Each drop is retargeted to the row it
// acts on while it is weighed, then performed as one undo step.
#include "window/KMCanvasController.h"

#include "tools/PasteboardHelper.h"
#include "window/KMCanvasOutlineModel.h"
#include "window/KMCanvasOutlineView.h"
#include "window/MorvaneWindowController.h"
#include "shell/KMAbstractDocument.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/UndoManager.h"

#include <QItemSelection>

namespace {

// Turns what is dragged over the list into changes of the document, in two passes that share one
// set of rules. validateDrop picks a single kind from the pasteboard's types, works out the row or
// gap the drop acts on and answers with copy, move or refusal. acceptDrop runs that same check
// again and hands the drop to the accept function of its kind, which reads the dragged items anew
// from the pasteboard. Those functions reorder in place when the items already belong where they
// land, and otherwise make copies; copied layers travel through a private pasteboard in
// copyLayers.
GraphDocument* rowDocument(const KMCanvas* item)
{
    if (auto* canvas = dynamic_cast<const KMModel*>(item))
        return canvas->document();
    if (auto* layer = dynamic_cast<const KMLayer*>(item))
        return layer->model() ? layer->model()->document() : nullptr;
    // The root, passed as null, ends here too, since dynamic_cast of a null pointer gives null.
    return nullptr;
}

// Gives a canvas row itself and a layer row the canvas it stands on. Null comes back for the root
// and for a layer that has no canvas, so callers test the result before using it.
KMModel* rowCanvas(KMCanvas* item)
{
    if (auto* canvas = dynamic_cast<KMModel*>(item))
        return canvas;
    auto* layer = dynamic_cast<KMLayer*>(item);
    return layer ? layer->model() : nullptr;
}

} // namespace

// validateDrop and acceptDrop both choose the kind from this list, so they agree on it. A drag
// that carries graphics as well as a graphic order is treated as plain graphics, because that type
// stands first.
QStringList KMCanvasController::registeredDragTypes()
{
    return {PasteboardHelper::GraphicPboardType, KMPageOrderPboardType, KMGraphicOrderPboardType, KMLayerOrderPboardType,
            KMSidebarDrags::StyleFormatType};
}

bool KMCanvasController::writeItems(const QList<KMCanvas*>& items, Pasteboard& pasteboard) const
{
    if (items.isEmpty())
        return false;
    // The first item settles the kind for the whole drag.
    const bool canvases = dynamic_cast<KMModel*>(items.first()) != nullptr;
    QList<KFObject*> written;
    for (KMCanvas* item : items) {
        // Refuses an item of the other kind, and also one that is neither canvas nor layer.
        // Nothing has reached the pasteboard at this point, so a refused drag leaves it as it was.
        if ((dynamic_cast<KMModel*>(item) != nullptr) != canvases || !(canvases || dynamic_cast<KMLayer*>(item)))
            return false;
        written.append(item);
    }
    KMSidebarDrags::writeItems(written, canvases ? KMPageOrderPboardType : KMLayerOrderPboardType, pasteboard);
    return true;
}

// Weighing a target that this method produced must give the same target again, because acceptDrop
// refuses a drop whose target changes on the second pass. A new branch has to keep to that: a gap
// turned into a row, for instance, must then be accepted as that row.
Qt::DropAction KMCanvasController::validateDrop(const KMSidebarDrop& drop, DropTarget& proposed)
{
    MorvaneWindowController* window = m_morvaneWindowController;
    GraphDocument* document = window ? window->document() : nullptr;
    if (!document || window->isDocumentReadOnly())
        return Qt::IgnoreAction;
    const QString type = drop.pasteboard.availableTypeFromArray(registeredDragTypes());
    const QList<Ref<KMModel>>& canvases = document->models();
    const int canvasCount = int(canvases.size());
    KMCanvas* item = proposed.item;
    const int index = proposed.childIndex;
    auto* canvasItem = dynamic_cast<KMModel*>(item);
    auto* layerItem = canvasItem ? nullptr : dynamic_cast<KMLayer*>(item);
    // Clamps to the last canvas, so the gap below the list still finds one: with three canvases,
    // index 3 gives the canvas at 2. Null only when the document has no canvases.
    const auto canvasAt = [&](int i) -> KMModel* { return canvasCount ? canvases.at(std::min(i, canvasCount - 1)).get() : nullptr; };
    // Rows of another document cannot be targets.
    if (item && rowDocument(item) != document)
        return Qt::IgnoreAction;

    if (type == KMSidebarDrags::StyleFormatType) {
        if (canvasItem && index < 0)
            return Qt::CopyAction;
        // A gap between canvases stands for the canvas just below it, so gap 1 styles the canvas
        // at 1. The gap after the last canvas has none below it and is refused.
        if (!item && index >= 0 && index < canvasCount) {
            proposed = {canvases.at(index).get(), -1};
            return Qt::CopyAction;
        }
        return Qt::IgnoreAction;
    }
    if (type == PasteboardHelper::GraphicPboardType || type == KMGraphicOrderPboardType) {
        const bool order = type == KMGraphicOrderPboardType;
        // Worked out in a local copy, so that a refusal further down leaves proposed as it came
        // in.
        DropTarget target = proposed;
        if (canvasItem && index >= 0) {
            const QList<Ref<KMLayer>>& layers = canvasItem->combinedLayers();
            // With two layers and the gap at 2, plain graphics are clamped to the layer at 1,
            // while a graphic order is refused there.
            if (layers.isEmpty() || (order && index >= layers.size()))
                return Qt::IgnoreAction;
            target = {layers.at(std::min<qsizetype>(index, layers.size() - 1)).get(), -1};
        } else if (!item && index >= 0) {
            if (!canvasAt(index))
                return Qt::IgnoreAction;
            target = {canvasAt(index), -1};
        } else if (!item || (layerItem && index >= 0)) {
            // What is left is the empty space of the list and places under a layer; neither names
            // a layer to take the graphics. A drop straight on a canvas or layer row passes
            // through with its target unchanged.
            return Qt::IgnoreAction;
        }
        Qt::DropAction operation = Qt::CopyAction;
        if (order) {
            const QList<Graphic*> graphics = KMSidebarDrags::readItemsAs<Graphic>(drop.pasteboard, type);
            if (graphics.isEmpty())
                return Qt::IgnoreAction;
            // The first graphic alone decides between move and copy here. acceptGraphicOrderDrop
            // looks at the rest and may carry out a move as a copy followed by deletion.
            KMModel* first = graphics.first()->model();
            if (first && first->document() == document && !drop.optionHeld() && drop.sourceMask.testFlag(Qt::MoveAction))
                operation = Qt::MoveAction;
        } else if (auto* layer = dynamic_cast<KMLayer*>(target.item); layer && !dynamic_cast<KMModel*>(target.item)) {
            // Graphics from elsewhere never land on a layer the user cannot see or change.
            if (!layer->isVisible() || layer->isLocked())
                return Qt::IgnoreAction;
        }
        proposed = target;
        return operation;
    }
    if (type == KMPageOrderPboardType) {
        const QList<KMModel*> dragged = KMSidebarDrags::readItemsAs<KMModel>(drop.pasteboard, type);
        if (dragged.isEmpty())
            return Qt::IgnoreAction;
        // Canvases cannot go inside a row, so a drop on a canvas or on one of its layers means the
        // gap right after that canvas: on the canvas at 1 it becomes gap 2. Any other place
        // outside 0 to canvasCount becomes the end of the list.
        if (KMModel* on = rowCanvas(item))
            proposed = {nullptr, int(canvases.indexOf(Ref<KMModel>(on))) + 1};
        else if (index < 0 || index > canvasCount)
            proposed = {nullptr, canvasCount};
        const bool copy = dragged.first()->document() != document || drop.copyOnly();
        return copy ? Qt::CopyAction : Qt::MoveAction;
    }
    if (type == KMLayerOrderPboardType) {
        const QList<KMLayer*> dragged = KMSidebarDrags::readItemsAs<KMLayer>(drop.pasteboard, type);
        // A layer without a canvas is refused now, because the model of the first dragged layer is
        // compared below and followed without a test in copyLayers.
        if (dragged.isEmpty() || std::any_of(dragged.begin(), dragged.end(), [](KMLayer* l) { return !l->model(); }))
            return Qt::IgnoreAction;
        // On a layer row the drop goes to that layer's own place, so the dragged layers come in
        // ahead of it.
        if (layerItem && index < 0) {
            KMModel* canvas = layerItem->model();
            proposed = {canvas, int(canvas->layerIndexInCombinedLayers(layerItem))};
        } else if (canvasItem && index < 0) {
            proposed = {canvasItem, 0};
        } else if (!item && index >= 0 && index < canvasCount) {
            // The gap above a canvas means the top of that canvas, as a drop on its row does.
            proposed = {canvases.at(index).get(), 0};
        } else if (!item) {
            // canvasAt clamps this index, so the space below the list stands for the last canvas,
            // and the layers go after the ones it has.
            KMModel* last = canvasAt(canvasCount);
            if (!last)
                return Qt::IgnoreAction;
            proposed = {last, int(last->combinedLayers().size())};
        }
        const bool copy = rowCanvas(proposed.item) != dragged.first()->model() || drop.copyOnly();
        return copy ? Qt::CopyAction : Qt::MoveAction;
    }
    return Qt::IgnoreAction;
}

bool KMCanvasController::acceptDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    MorvaneWindowController* window = m_morvaneWindowController;
    GraphDocument* document = window ? window->document() : nullptr;
    if (!document || window->isDocumentReadOnly())
        return false;
    // validateDrop rewrites its argument, so it is given a copy to compare with the target that
    // was passed in.
    DropTarget checked = target;
    // What was weighed is weighed again: the drop acts only on a target its validation gives.
    if (validateDrop(drop, checked) == Qt::IgnoreAction || !(checked == target))
        return false;
    const QString type = drop.pasteboard.availableTypeFromArray(registeredDragTypes());
    if (type == KMSidebarDrags::StyleFormatType)
        return acceptStyleDrop(drop, target);
    if (type == PasteboardHelper::GraphicPboardType)
        return acceptGraphicsDrop(drop, target);
    if (type == KMGraphicOrderPboardType)
        return acceptGraphicOrderDrop(drop, target);
    if (type == KMPageOrderPboardType)
        return acceptPageOrderDrop(drop, target);
    if (type == KMLayerOrderPboardType)
        return acceptLayerOrderDrop(drop, target);
    return false;
}

// May change the document by adding a layer, so callers open their undo step first.
KMLayer* KMCanvasController::layerForDropsOn(KMModel* canvas)
{
    if (KMLayer* layer = activeLayerForModel(canvas))
        return layer;
    return canvas->addLayerAtIndex(0).get();
}

bool KMCanvasController::acceptStyleDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    const std::optional<QVariantMap> style = KMSidebarDrags::styleDictionary(drop.pasteboard);
    auto* canvas = dynamic_cast<KMModel*>(target.item);
    if (!style || !canvas)
        return false;
    // A drop on one of the selected canvases styles the whole selection; a drop on any other
    // canvas styles that one alone. With A and B selected, a drop on B changes both, and a drop on
    // C changes only C.
    QList<KMModel*> styled = m_canvasOutlineView->selectedCanvases();
    if (!styled.contains(canvas))
        styled = {canvas};
    KMSidebarDrags::UndoStep step(canvas->document()->undoManager());
    // Canvases with no background graphic or a locked one are passed over, and the drop still
    // counts as accepted.
    for (KMModel* each : styled)
        if (Graphic* background = each->backgroundGraphic(); background && !background->isLocked())
            background->applyStyle(*style);
    return true;
}

bool KMCanvasController::acceptGraphicsDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    KMModel* canvas = rowCanvas(target.item);
    if (!canvas)
        return false;
    KMSidebarDrags::UndoStep step(canvas->document()->undoManager());
    // The static_cast holds because rowCanvas found a canvas: the item is then either a canvas,
    // handled first, or a layer.
    auto* layer = dynamic_cast<KMModel*>(target.item) ? layerForDropsOn(canvas) : static_cast<KMLayer*>(target.item);
    PasteboardHelper helper;
    helper.unloadFromPasteboard(drop.pasteboard, layer->graphicsModel(), false);
    if (!helper.graphics().isEmpty())
        layer->addGraphics(helper.graphics());
    return true;
}

bool KMCanvasController::acceptGraphicOrderDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    const QList<Graphic*> graphics = KMSidebarDrags::readItemsAs<Graphic>(drop.pasteboard, KMGraphicOrderPboardType);
    KMModel* shown = rowCanvas(target.item);
    if (graphics.isEmpty() || !shown)
        return false;
    KMSidebarDrags::UndoStep step(shown->document()->undoManager());
    // A shared layer on a canvas is a clone, so the graphics go to the master layer behind it.
    // From here on canvas is the master's canvas, which can differ from the one shown in the list.
    KMLayer* layer = dynamic_cast<KMModel*>(target.item) ? layerForDropsOn(shown) : static_cast<KMLayer*>(target.item);
    if (auto* clone = dynamic_cast<KMLayerClone*>(layer))
        layer = clone->masterLayer();
    KMModel* canvas = layer ? layer->model() : nullptr;
    if (!canvas)
        return false;
    // Asks again for the operation, since acceptDrop passes on only the target.
    DropTarget weighed = target;
    const bool move = validateDrop(drop, weighed) == Qt::MoveAction;
    // Every dragged graphic must already be on the canvas for a move: one on another canvas is
    // copied, and the original then goes.
    const bool allHere = std::all_of(graphics.begin(), graphics.end(), [canvas](Graphic* g) { return g->model() == canvas; });
    // Goes from the last dragged graphic to the first, reading the layer's graphicIndex afresh for
    // each one instead of counting on from the first value.
    if (move && allHere) {
        for (auto it = graphics.crbegin(); it != graphics.crend(); ++it)
            canvas->moveGraphicToIndexLayer(*it, layer->graphicIndex(), layer);
    } else {
        PasteboardHelper helper;
        // The copies are made in canvas order, whatever order the drag listed the graphics in.
        helper.copyGraphics(KMSidebarDrags::sortedInCanvasOrder(graphics), canvas);
        if (!helper.graphics().isEmpty())
            canvas->addGraphicsToLayerIndex(helper.graphics(), layer->layerIndex());
        // Only a move takes the originals away: a drop the user saw as a copy keeps them.
        if (move)
            for (Graphic* graphic : graphics)
                graphic->deleteGraphic();
    }
    reloadOutlineViews(true);
    return true;
}

bool KMCanvasController::acceptPageOrderDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    const QList<KMModel*> dragged = KMSidebarDrags::readItemsAs<KMModel>(drop.pasteboard, KMPageOrderPboardType);
    GraphDocument* document = m_morvaneWindowController->document();
    if (dragged.isEmpty())
        return false;
    KMSidebarDrags::UndoStep step(document->undoManager());
    // Validation has made this a gap between canvases, from 0 up to their number.
    qsizetype index = target.childIndex;
    if (dragged.first()->document() == document && !drop.copyOnly()) {
        for (KMModel* canvas : dragged) {
            // The first canvas chose the move for the whole drag, so canvases of other documents
            // that came along are left out.
            if (canvas->document() != document)
                continue;
            document->moveModel(canvas, index);
            // The next gap is looked up, not counted, because taking a canvas from above the gap
            // shifts the ones after it. If the canvas at 0 moves to gap 4 of four canvases and
            // lands at 3, the next gap is 4 again, not 5.
            index = document->models().indexOf(Ref<KMModel>(canvas)) + 1;
        }
    } else {
        // Each master is collected once, even when several dragged canvases use it, so it is
        // duplicated once per drop.
        QList<KMModel*> masters;
        for (KMModel* canvas : dragged)
            for (KMModel* master : canvas->masterModels())
                if (!masters.contains(master))
                    masters.append(master);
        for (KMModel* master : masters)
            document->duplicateModel(master, document->masterModels().size(), true);
        // Counting up from the gap keeps the dragged order: three canvases dropped at gap 2 are
        // asked for at 2, 3 and 4.
        for (qsizetype k = 0; k < dragged.size(); ++k)
            document->duplicateModel(dragged.at(k), index + k, false);
    }
    reloadOutlineViews(true);
    return true;
}

bool KMCanvasController::acceptLayerOrderDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    const QList<KMLayer*> dragged = KMSidebarDrags::readItemsAs<KMLayer>(drop.pasteboard, KMLayerOrderPboardType);
    auto* canvas = dynamic_cast<KMModel*>(target.item);
    if (dragged.isEmpty() || !canvas)
        return false;
    KMSidebarDrags::UndoStep step(canvas->document()->undoManager());
    // A move keeps to one canvas: layers dragged from several canvases are copied.
    const bool allHere = std::all_of(dragged.begin(), dragged.end(), [canvas](KMLayer* l) { return l->model() == canvas; });
    if (allHere && !drop.copyOnly()) {
        // The items themselves are remembered, not their rows, since moving and reloading change
        // the rows. The references are weak, so they do not keep an item alive across the reload.
        const QList<KMCanvas*> selected = m_canvasOutlineView->selectedItems();
        QList<KFWeakRef<KMCanvas>> remembered(selected.begin(), selected.end());
        qsizetype index = target.childIndex;
        for (KMLayer* layer : dragged) {
            canvas->moveCombinedLayer(layer, index);
            // Found again after each move for the same reason as with canvases: a layer taken from
            // above the gap pulls the later ones up. The next layer then lands directly after this
            // one.
            index = canvas->layerIndexInCombinedLayers(layer) + 1;
        }
        reloadOutlineViews(true);
        QItemSelection restored;
        for (const KFWeakRef<KMCanvas>& item : remembered)
            if (const QModelIndex row = m_model->indexForItem(item.get()); row.isValid())
                restored.select(row, row);
        m_canvasOutlineView->selectionModel()->select(restored, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        step.name("Move Layer");
        return true;
    }
    // The step opened above is still in scope, so all that copyLayers adds belongs to it.
    copyLayers(dragged, canvas, target.childIndex);
    return true;
}

// Puts copies of the dragged layers into target from the combined place index on, then selects
// them. It needs a non-empty list whose first layer has a canvas, which validateDrop has checked.
void KMCanvasController::copyLayers(const QList<KMLayer*>& dragged, KMModel* target, qsizetype index)
{
    GraphDocument* document = target->document();
    KMModel* source = dragged.first()->model();
    QList<Graphic*> graphics;
    for (KMLayer* layer : dragged)
        for (const Ref<Graphic>& graphic : layer->graphics())
            graphics.append(graphic.get());
    // Through a pasteboard of its own, read back without a canvas: the graphics come with copies
    // of the layers they stood on, at the places of the source canvas's combined layers.
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard.declareTypes({PasteboardHelper::GraphicPboardType});
    PasteboardHelper::loadGraphics(graphics, source, std::nullopt, 1.0f, nullptr, pasteboard);
    PasteboardHelper helper;
    helper.unloadFromPasteboard(pasteboard, document, nullptr, false);
    const QList<Ref<KMLayer>>& copiedLayers = helper.layers();
    // Pairs a dragged layer with its copy by place: the layer at 2 of the source canvas's combined
    // layers has its copy at 2 in helper.layers(). A place outside that list gives a null layer
    // and no graphics, so callers must cope with both.
    const auto copiesOn = [&](KMLayer* dragged) {
        QList<Ref<Graphic>> copies;
        const qsizetype at = source->layerIndexInCombinedLayers(dragged);
        KMLayer* copied = at >= 0 && at < copiedLayers.size() ? copiedLayers.at(at).get() : nullptr;
        if (!copied)
            return std::pair<KMLayer*, QList<Ref<Graphic>>>{nullptr, copies};
        // The helper reads the graphics in reverse; the layer takes them front-most first.
        for (auto it = helper.graphics().crbegin(); it != helper.graphics().crend(); ++it)
            if ((*it)->layer() == copied)
                copies.append(*it);
        return std::pair<KMLayer*, QList<Ref<Graphic>>>{copied, copies};
    };
    QList<KMLayer*> made;
    for (KMLayer* layer : dragged) {
        if (auto* clone = dynamic_cast<KMLayerClone*>(layer)) {
            KMModel* master = clone->masterLayer() ? clone->masterLayer()->model() : nullptr;
            if (!master)
                continue;
            // Within one document the shared layer needs no copy: the target canvas is given the
            // same master.
            if (master->document() == document) {
                if (KMLayerClone* shown = target->addMasterModel(master, index))
                    made.append(shown);
            } else {
                // A master from another document cannot be shared, so a new one is made here with
                // the old one's title, and the graphics go to its first layer. Visibility, lock
                // and printing are set on the clone that the target canvas shows.
                const Ref<KMModel> copy = document->addMasterModel();
                KMLayerClone* shown = target->addMasterModel(copy.get(), index);
                if (!shown)
                    continue;
                shown->setIsVisible(clone->isVisible());
                shown->setIsLocked(clone->isLocked());
                shown->setIsPrintable(clone->isPrintable());
                copy->setSheetTitle(master->sheetTitle());
                const auto [copied, copies] = copiesOn(layer);
                if (!copies.isEmpty() && !copy->layers().isEmpty())
                    copy->layers().first()->addGraphics(copies);
                made.append(shown);
            }
        } else {
            const Ref<KMLayer> added = target->addLayerAtCombinedIndex(index);
            if (!added)
                continue;
            const auto [copied, copies] = copiesOn(layer);
            if (!copies.isEmpty())
                added->addGraphics(copies);
            // When no copied layer was found, the flags and name come from the dragged layer
            // itself, so the new layer still resembles it.
            const KMLayer* flags = copied ? copied : layer;
            added->setIsVisible(flags->isVisible());
            added->setIsLocked(flags->isLocked());
            added->setIsPrintable(flags->isPrintable());
            added->setName(flags->name());
            made.append(added.get());
        }
        // Keeps the layers in dragged order: three ordinary layers dropped at 1 go to 1, 2 and 3.
        // The paths that leave by continue do not use up a place.
        ++index;
    }
    // Must come before the rows are looked up below, so that the list's model knows the new
    // layers.
    m_model->reloadCanvas(target);
    if (m_canvasOutlineView && !made.isEmpty()) {
        // Opened first, so that the rows about to be selected are not hidden under a closed
        // canvas.
        m_canvasOutlineView->expand(m_model->indexForItem(target));
        QItemSelection selection;
        for (KMLayer* layer : made)
            if (const QModelIndex row = m_model->indexForItem(layer); row.isValid())
                selection.select(row, row);
        m_canvasOutlineView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}
