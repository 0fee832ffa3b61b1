// The graphics list as the source and target of drags: graphic rows go out as token lists;
// graphics from canvas views, graphics of the list itself and styles come in. A drop between the
// graphic rows of a layer places what arrives at that place of the layer; each drop is one undo
// step.
#include "window/KMListController.h"

#include "tools/PasteboardHelper.h"
#include "window/KMListModel.h"
#include "window/KMListView.h"
#include "window/MorvaneWindowController.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/NSRange.h"
#include "Foundation/UndoManager.h"

namespace {

// The layer that holds the graphics a layer row shows: a shared layer's master layer.
KMLayer* listedGraphicsLayer(KMLayer* layer)
{
    // A null layer fails the cast and comes back as null, so callers can pass on a failed cast and
    // need only test the result.
    if (auto* clone = dynamic_cast<KMLayerClone*>(layer))
        return clone->masterLayer();
    return layer;
}

} // namespace

QStringList KMListController::registeredDragTypes()
{
    // validateDrop() and acceptDrop() both pick the drag's type from this same list, so the two
    // agree on how one drag is read. A type added here also needs a branch in each of them.
    return {PasteboardHelper::GraphicPboardType, KMGraphicOrderPboardType, KMSidebarDrags::StyleFormatType};
}

// Refuses the whole drag when the list is empty or when any item is not a graphic; a null item
// fails the cast too. Nothing is written to the pasteboard in that case.
bool KMListController::writeItems(const QList<KFObject*>& items, Pasteboard& pasteboard) const
{
    if (items.isEmpty() || std::any_of(items.begin(), items.end(), [](KFObject* item) { return !dynamic_cast<Graphic*>(item); }))
        return false;
    KMSidebarDrags::writeItems(items, KMGraphicOrderPboardType, pasteboard);
    return true;
}

// Weighs a drop and, where the place meant differs from the place proposed, rewrites proposed to
// it. Styles end up on a graphic row, graphics on a layer row or at a gap under one. An ignored
// drop leaves proposed as it came.
Qt::DropAction KMListController::validateDrop(const KMSidebarDrop& drop, DropTarget& proposed) const
{
    KMModel* canvas = graphModel();
    if (!canvas || isReadOnly())
        return Qt::IgnoreAction;
    const QString type = drop.pasteboard.availableTypeFromArray(registeredDragTypes());
    auto* layer = dynamic_cast<KMLayer*>(proposed.item);
    auto* graphic = dynamic_cast<Graphic*>(proposed.item);
    const int index = proposed.childIndex;
    // Only rows the list shows are targets.
    if (layer && !m_model->indexForLayer(layer).isValid())
        return Qt::IgnoreAction;
    if (graphic && !m_model->indexForGraphic(graphic).isValid())
        return Qt::IgnoreAction;
    if (type == KMSidebarDrags::StyleFormatType) {
        if (graphic && index < 0)
            return Qt::CopyAction;
        // A style let go between rows goes to the graphic just below the gap: {layer, 2} becomes
        // {third graphic of the layer, -1}. The gap after the last row has no graphic below it and
        // is refused.
        if (layer && index >= 0) {
            const QModelIndex parent = m_model->indexForLayer(layer);
            auto* under = dynamic_cast<Graphic*>(m_model->itemForIndex(m_model->index(index, 0, parent)));
            if (!under)
                return Qt::IgnoreAction;
            proposed = {under, -1};
            return Qt::CopyAction;
        }
        return Qt::IgnoreAction;
    }
    if (type != PasteboardHelper::GraphicPboardType && type != KMGraphicOrderPboardType)
        return Qt::IgnoreAction;
    DropTarget target = proposed;
    // A gap between layers stands for the layer row below it, so {null, 1} becomes {second layer,
    // -1}. Below the last layer there is no such row. Empty space, a null item with index -1,
    // falls to the next branch and is refused, as are graphic rows.
    if (!proposed.item && index >= 0) {
        KMLayer* at = m_model->layerAtRow(index);
        if (!at)
            return Qt::IgnoreAction;
        target = {at, -1};
    } else if (!layer) {
        return Qt::IgnoreAction;
    } else if (index > m_model->rowCount(m_model->indexForLayer(layer))) {
        // An index equal to the row count is allowed, since it names the place after the last
        // graphic: under a layer of 3 graphics, 0 to 3 pass and 4 does not.
        return Qt::IgnoreAction;
    }
    Qt::DropAction operation = Qt::CopyAction;
    // Graphics from a canvas view are always copied. Rows of a list are moved when the first
    // graphic belongs to the document shown here and the drag allows a move; otherwise they are
    // copied as well.
    if (type == KMGraphicOrderPboardType) {
        const QList<Graphic*> graphics = KMSidebarDrags::readItemsAs<Graphic>(drop.pasteboard, type);
        if (graphics.isEmpty())
            return Qt::IgnoreAction;
        KMModel* first = graphics.first()->model();
        if (first && first->document() == canvas->document() && drop.allowsMove())
            operation = Qt::MoveAction;
    }
    proposed = target;
    return operation;
}

// A drop onto the layer row itself goes to the start of the layer's run. With a run that starts at
// 5 and holds 3 graphics, childIndex -1 gives 5, 2 gives 7, and 9 is held to 8, so that the result
// does not reach past the run into the next layer.
qsizetype KMListController::placementIndex(KMLayer* layer, int childIndex)
{
    const qsizetype start = layer->graphicIndex();
    if (childIndex < 0)
        return start;
    return start + std::min<qsizetype>(childIndex, layer->graphicCount());
}

bool KMListController::acceptDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    DropTarget checked = target;
    // The target must already be in the form validateDrop() settles on, because the handlers below
    // use it as it stands. A raw {null, 1} is refused here, since weighing it turns it into a
    // layer row. The check works on a copy, as validateDrop() writes to its argument.
    if (validateDrop(drop, checked) == Qt::IgnoreAction || !(checked == target))
        return false;
    const QString type = drop.pasteboard.availableTypeFromArray(registeredDragTypes());
    // The step lives until this method returns, so whatever the chosen handler changes falls
    // inside it.
    KMSidebarDrags::UndoStep step(undoManager());
    if (type == KMSidebarDrags::StyleFormatType)
        return acceptStyleDrop(drop, target);
    if (type == PasteboardHelper::GraphicPboardType)
        return acceptGraphicsDrop(drop, target);
    if (type == KMGraphicOrderPboardType)
        return acceptGraphicOrderDrop(drop, target);
    return false;
}

bool KMListController::acceptStyleDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    const std::optional<QVariantMap> style = KMSidebarDrags::styleDictionary(drop.pasteboard);
    if (!style)
        return false;
    // A style dropped on one of the selected rows is applied to the whole selection; dropped on
    // any other row it changes that row alone and leaves the selection out of it.
    QList<KFObject*> styled = m_listView->selectedItems();
    if (!styled.contains(target.item))
        styled = {target.item};
    for (KFObject* item : styled)
        if (auto* graphic = dynamic_cast<Graphic*>(item))
            graphic->applyStyle(*style);
    return true;
}

bool KMListController::acceptGraphicsDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    // Graphics go into the layer that really holds them, and the canvas is taken from that layer,
    // not from graphModel(): for a shared layer, the master's canvas is the one that must take the
    // insertion.
    KMLayer* layer = listedGraphicsLayer(dynamic_cast<KMLayer*>(target.item));
    KMModel* canvas = layer ? layer->model() : nullptr;
    if (!canvas)
        return false;
    PasteboardHelper helper;
    helper.unloadFromPasteboard(drop.pasteboard, canvas, false);
    if (!helper.graphics().isEmpty())
        canvas->insertGraphics(helper.graphics(), placementIndex(layer, target.childIndex), layer);
    return true;
}

// Restacks the dragged graphics in place when all are already on the target canvas, and otherwise
// inserts copies. Graphics are read back from the tokens on the pasteboard, so an empty result
// ends the drop before anything changes.
bool KMListController::acceptGraphicOrderDrop(const KMSidebarDrop& drop, const DropTarget& target)
{
    const QList<Graphic*> graphics = KMSidebarDrags::readItemsAs<Graphic>(drop.pasteboard, KMGraphicOrderPboardType);
    KMLayer* layer = listedGraphicsLayer(dynamic_cast<KMLayer*>(target.item));
    KMModel* canvas = layer ? layer->model() : nullptr;
    if (graphics.isEmpty() || !canvas)
        return false;
    // validateDrop() is asked again only for its verdict, move or copy; it gets a copy because it
    // may write to its argument.
    DropTarget weighed = target;
    const bool move = validateDrop(drop, weighed) == Qt::MoveAction;
    // A move needs every dragged graphic on the target canvas; any elsewhere make it a copy
    // whose originals then go.
    const bool allHere = std::all_of(graphics.begin(), graphics.end(), [canvas](Graphic* g) { return g->model() == canvas; });
    if (move && allHere) {
        qsizetype at = placementIndex(layer, target.childIndex);
        for (Graphic* graphic : graphics) {
            canvas->moveGraphicToIndexLayer(graphic, at, layer);
            // The next graphic aims just behind the place where this one landed: after landing at
            // 4, the next goes to 5. The place is read back from the canvas because taking a
            // graphic out of a lower position shifts those above it, so a plain count could drift.
            at = canvas->indexOfGraphic(graphic) + 1;
        }
        // The rows are read again before the selection is copied to them, since the move changed
        // which row stands for which graphic.
        reloadData();
        updateSelection();
        return true;
    }
    PasteboardHelper helper;
    // Sorting first gives the copies the same stacking among themselves as the originals, whatever
    // order the rows were dragged in.
    helper.copyGraphics(KMSidebarDrags::sortedInCanvasOrder(graphics), canvas);
    // Insertion comes before the originals are deleted, so the index is worked out on the canvas
    // as it was when the drop was weighed; deleting first could shift the layer's run.
    if (!helper.graphics().isEmpty())
        canvas->insertGraphics(helper.graphics(), placementIndex(layer, target.childIndex), layer);
    // Only a move takes the originals away: a drop shown as a copy keeps them.
    if (move)
        for (Graphic* graphic : graphics)
            graphic->deleteGraphic();
    reloadData();
    return true;
}
