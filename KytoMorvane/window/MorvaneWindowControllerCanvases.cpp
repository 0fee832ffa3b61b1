// The canvas and layer commands of the document window: which canvas or layer a command works
// on, where new canvases and layers go, what shows afterwards, when the user is asked first, and
// the name of each undo step. The model does the edits.
#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"
#include "tools/PasteboardHelper.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasOutlineView.h"

#include "MorvaneShapes.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "lines/LineGraphic.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"
#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QButtonGroup>
#include <QAbstractButton>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace MorvaneWindowControllerCanvasesDetail {

// The tags of canvas items about master canvases ('dom') and about canvases ('sub').
constexpr int kMasterCanvasItemTag = 0x646F6D;
// actionAppliesToMaster reads these tags before anything else about an item, so a tagged item
// keeps its meaning whatever canvas is on show.
constexpr int kCanvasItemTag = 0x737562;

// Without an undo manager this does nothing, so callers need no test of their own. The name is
// read as Latin-1, so the literals passed in must stay within that range.
void nameUndo(UndoManager* undo, const char* name)
{
    if (undo)
        undo->setActionName(MorvaneUndoActionName(QString::fromLatin1(name)));
}

// Goes through the canvas's own undo manager. Commands that may lose their canvas during the edit
// must fetch the pointer beforehand and pass it here afterwards.
void nameUndo(KMModel* canvas, const char* name)
{
    if (canvas)
        nameUndo(canvas->undoManager(), name);
}

// An empty variant, or one holding something that does not convert, gives null, so callers have
// just the pointer to test.
KMModel* modelOfVariant(const QVariant& value)
{
    return value.canConvert<KMModel*>() ? value.value<KMModel*>() : nullptr;
}

KMLayer* layerOfVariant(const QVariant& value)
{
    return value.canConvert<KMLayer*>() ? value.value<KMLayer*>() : nullptr;
}

// A canvas or a layer: the rows of the canvas sidebar.
KMCanvas* canvasItemOfVariant(const QVariant& value)
{
    // A value that is no canvas is tried as a layer; null comes back when it is neither.
    if (KMModel* canvas = modelOfVariant(value))
        return canvas;
    return layerOfVariant(value);
}

Graphic* graphicOfVariant(const QVariant& value)
{
    return value.canConvert<Graphic*>() ? value.value<Graphic*>() : nullptr;
}

// The entries of the item's represented array that are of the kind asked for; none when the
// item carries no array.
template <class T, T* (*of)(const QVariant&)>
QList<T*> representedList(QObject* sender)
{
    // The sender may be something other than a menu item, in which case the item is null and the
    // list stays empty.
    const MenuItem item = MenuItem::fromSender(sender);
    QList<T*> list;
    // The type must be exactly a list: a single canvas or layer as represented object is not taken
    // as a list of one, and the result is empty.
    if (item.isNull() || item.representedObject().typeId() != QMetaType::QVariantList)
        return list;
    // Entries of another kind and null pointers are skipped, so the result can be shorter than the
    // item's array, or empty.
    for (const QVariant& entry : item.representedObject().toList())
        if (T* object = of(entry))
            list.append(object);
    return list;
}

QList<KMModel*> representedCanvases(QObject* sender) { return representedList<KMModel, modelOfVariant>(sender); }
QList<KMLayer*> representedLayers(QObject* sender) { return representedList<KMLayer, layerOfVariant>(sender); }
QList<Graphic*> representedGraphics(QObject* sender) { return representedList<Graphic, graphicOfVariant>(sender); }

// The canvas whose layers a layer's graphics live on: a clone's master canvas.
KMModel* graphicsCanvasOf(KMLayer* layer)
{
    // A clone whose master layer is gone gives null rather than the canvas the clone sits on, so
    // callers can tell that there are no graphics to work on.
    if (auto* clone = dynamic_cast<KMLayerClone*>(layer))
        return clone->masterLayer() ? clone->masterLayer()->model() : nullptr;
    return layer ? layer->model() : nullptr;
}

// The pointers are borrowed: they hold good only as long as something else keeps the graphics. Use
// the list at once, or take a Ref before a step that may delete one.
QList<Graphic*> rawGraphics(const QList<Ref<Graphic>>& graphics)
{
    QList<Graphic*> list;
    list.reserve(graphics.size());
    for (const Ref<Graphic>& graphic : graphics)
        list.append(graphic.get());
    return list;
}

// Starts editing the title of the item's row in the canvas sidebar, when it has one.
void editCanvasTitle(MorvaneWindowController& controller, KMCanvas* item)
{
    KMCanvasController* sidebar = controller.canvasController();
    if (item && sidebar && sidebar->canvasOutlineView())
        sidebar->canvasOutlineView()->editItem(item);
}

// The same once the current event has been handled: the new row exists only once the sidebar
// has heard of the change. The sidebar drops the call should it go first.
void editTitleAfterThisEvent(MorvaneWindowController& controller, KMCanvas* item)
{
    // The sidebar is also the key under which the call is queued, so without one there is nothing
    // to queue.
    KMCanvasController* sidebar = controller.canvasController();
    if (!item || !sidebar)
        return;
    // The controller is held weakly because its window may close before the call runs. The item is
    // held by a Ref, so it is still a valid object then, even if it has been undone meanwhile.
    QPointer<MorvaneWindowController> self(&controller);
    queueSelector(static_cast<const void*>(sidebar), [self, kept = Ref<KMCanvas>(item)] {
        if (self)
            editCanvasTitle(*self, kept.get());
    });
}

// The layer icons of a control (row 0: the visible, printable and locked toggles) set the active
// layer's flags; each is the layer's own undo step, with no name of the command's.
void layerIconsDidChange(MorvaneWindowController& controller, QObject* sender)
{
    // The sender has to be the button group itself, not one of its buttons; any other sender is
    // ignored.
    auto* icons = qobject_cast<QButtonGroup*>(sender);
    KMLayer* layer = controller.graphicView() ? controller.graphicView()->activeLayer() : nullptr;
    if (!icons || !layer)
        return;
    // A missing button counts as off, so a group without button 1 would make the layer
    // non-printable.
    const auto on = [icons](int id) { return icons->button(id) && icons->button(id)->isChecked(); };
    layer->setIsVisible(on(0));
    layer->setIsPrintable(on(1));
    // Checked means locked here, the reverse of the Unlocked menu flag in setLayerFlag.
    layer->setIsLocked(on(2));
}

const ActionTable<MorvaneWindowController>& commandTable()
{
    using C = MorvaneWindowController;
    // Built on first use and shared by all controllers. The entries capture nothing and get their
    // controller as an argument, so nothing belonging to one window may be stored here.
    static const ActionTable<C> commands{
        {"newCanvas:", [](C& c, QObject*) { c.newCanvas(); }},
        {"removeCanvasOrLayer:", [](C& c, QObject*) { c.removeCanvasOrLayer(); }},
        {"newWorksheet:", [](C& c, QObject* s) { c.newWorksheetAction(s); }},
        {"duplicateWorksheet:", [](C& c, QObject* s) { c.duplicateWorksheetAction(s); }},
        {"deleteWorksheet:", [](C& c, QObject*) { c.deleteWorksheet(); }},
        {"removeCanvasesAction:", [](C& c, QObject* s) { c.removeCanvases(representedCanvases(s)); }},
        {"previousWorksheet:", [](C& c, QObject*) { c.previousWorksheet(); }},
        {"nextWorksheet:", [](C& c, QObject*) { c.nextWorksheet(); }},
        {"moveToCanvas:", [](C& c, QObject* s) { c.displayModel(modelOfVariant(MenuItem::fromSender(s).representedObject())); }},
        {"displayDependentCanvas:", [](C& c, QObject*) { c.displayDependentCanvas(); }},
        {"newLayer:", [](C& c, QObject* s) { c.newLayerAction(s); }},
        {"newLayerOrSharedLayer:", [](C& c, QObject*) { c.newLayerOrSharedLayer(); }},
        {"newSharedLayer:", [](C& c, QObject* s) { c.newSharedLayer(s); }},
        {"duplicateLayer:", [](C& c, QObject* s) { c.duplicateLayer(c.layerForAction(s), false); }},
        {"mergeLayerDown:", [](C& c, QObject* s) { c.mergeLayerDown(c.layerForAction(s)); }},
        {"removeLayersAction:", [](C& c, QObject* s) {
             // Works on the layers carried by the item, unlike deleteLayer:, which takes them from
             // the sidebar or the drawing view.
             if (const QList<KMLayer*> layers = representedLayers(s); !layers.isEmpty())
                 c.removeLayers(layers);
         }},
        {"deleteLayer:", [](C& c, QObject*) { c.deleteLayer(); }},
        {"deleteAllClones:", [](C& c, QObject* s) { c.deleteAllClones(c.layerForAction(s)); }},
        {"viewSharedLayersAction:", [](C& c, QObject*) {
             if (KMCanvasController* sidebar = c.canvasController())
                 sidebar->setIsViewingSharedLayers(!sidebar->isViewingSharedLayers());
         }},
        {"editCanvasTitle:", [](C& c, QObject* s) { editCanvasTitle(c, canvasItemOfVariant(MenuItem::fromSender(s).representedObject())); }},
        {"layerIconsDidChange:", [](C& c, QObject* s) { layerIconsDidChange(c, s); }},
        {"removeSpecificMasterDependency:", [](C& c, QObject* s) { c.removeSpecificMasterDependency(representedCanvases(s)); }},
        {"setLayerVisible:", [](C& c, QObject* s) { c.setLayerFlag(s, MorvaneWindowController::LayerFlag::Visible); }},
        {"setLayerPrintable:", [](C& c, QObject* s) { c.setLayerFlag(s, MorvaneWindowController::LayerFlag::Printable); }},
        {"setLayerUnlocked:", [](C& c, QObject* s) { c.setLayerFlag(s, MorvaneWindowController::LayerFlag::Unlocked); }},
        {"selectLayer:", [](C& c, QObject* s) { c.selectLayer(layerOfVariant(MenuItem::fromSender(s).representedObject())); }},
        {"selectLayerAction:", [](C& c, QObject* s) { c.selectGraphicsOfLayer(c.layerForAction(s)); }},
        {"selectAllInLayer:", [](C& c, QObject*) {
             if (GraphicView* view = c.graphicView())
                 c.selectGraphicsOfLayer(view->activeLayer());
         }},
        {"moveToLayerAction:", [](C& c, QObject* s) { c.moveSelectionToLayer(c.layerForAction(s)); }},
        {"removeGraphicsAction:", [](C& c, QObject* s) { c.removeGraphics(representedGraphics(s)); }},
    };
    return commands;
}

} // namespace MorvaneWindowControllerCanvasesDetail


const ActionTable<MorvaneWindowController>& MorvaneWindowController::canvasCommands() { return MorvaneWindowControllerCanvasesDetail::commandTable(); }

// One source serves all controllers, as the static lives in the function. Setting it changes how
// Shift and Alt are read in each window.
MorvaneWindowController::ModifierSource& MorvaneWindowController::modifierSource()
{
    static ModifierSource source;
    return source;
}

void MorvaneWindowController::setModifierSource(ModifierSource source) { modifierSource() = std::move(source); }

Qt::KeyboardModifiers MorvaneWindowController::currentModifiers()
{
    // With no source set, the keyboard state comes from Qt; setting an empty source goes back to
    // that.
    return modifierSource() ? modifierSource()() : QGuiApplication::keyboardModifiers();
}

// ---- Resolution -----------------------------------------------------------------------------

void MorvaneWindowController::setCanvasOutlineSelection(const QList<KFObject*>& items)
{
    // The items are held weakly: being chosen in the sidebar must not keep a deleted canvas or
    // layer alive.
    m_canvasOutlineSelection.clear();
    for (KFObject* item : items)
        m_canvasOutlineSelection.append(KFWeakRef<KFObject>(item));
    setNeedsWindowUpdate(); // the status text counts the canvases chosen
}

QList<KFObject*> MorvaneWindowController::canvasOutlineSelection() const
{
    // Items that have gone are left out and the order of the rest is kept. Commands that look at
    // the first item therefore see the first one still alive.
    QList<KFObject*> items;
    for (const KFWeakRef<KFObject>& item : m_canvasOutlineSelection)
        if (KFObject* object = item.get())
            items.append(object);
    return items;
}

QList<KMModel*> MorvaneWindowController::selectedOutlineCanvases() const
{
    // Layers and graphics among the chosen rows are passed over, so an empty result does not mean
    // that nothing is chosen.
    QList<KMModel*> canvases;
    for (KFObject* item : canvasOutlineSelection())
        if (auto* canvas = dynamic_cast<KMModel*>(item))
            canvases.append(canvas);
    return canvases;
}

QList<KMLayer*> MorvaneWindowController::selectedOutlineLayers() const
{
    QList<KMLayer*> layers;
    for (KFObject* item : canvasOutlineSelection())
        if (auto* layer = dynamic_cast<KMLayer*>(item))
            layers.append(layer);
    return layers;
}

// The item's represented object comes first: a layer stands for its canvas, a canvas for itself.
// Anything else falls back to the current canvas, unlike layerForAction, which then gives null.
// The result can be null, so callers must test it.
KMModel* MorvaneWindowController::modelForAction(QObject* sender) const
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    const MenuItem item = MenuItem::fromSender(sender);
    if (!item.isNull() && item.representedObject().isValid()) {
        const QVariant object = item.representedObject();
        // A layer that has left its canvas gives null here; there is no fallback to the current
        // canvas in that case.
        if (KMLayer* layer = layerOfVariant(object))
            return layer->model();
        if (KMModel* canvas = modelOfVariant(object))
            return canvas;
    }
    return m_currentModel.get();
}

KMLayer* MorvaneWindowController::layerForAction(QObject* sender) const
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    const MenuItem item = MenuItem::fromSender(sender);
    // A represented object of any other class stands for no layer.
    if (!item.isNull() && item.representedObject().isValid())
        return layerOfVariant(item.representedObject());
    // Only the first chosen row counts. With a canvas first and a layer second, the active layer
    // of the drawing view is used, not the chosen layer.
    const QList<KFObject*> chosen = canvasOutlineSelection();
    if (!chosen.isEmpty())
        if (auto* layer = dynamic_cast<KMLayer*>(chosen.first()))
            return layer;
    return m_graphicView ? m_graphicView->activeLayer() : nullptr;
}

// Decides in this order: the item's tag, then for a duplicate command the canvas the item stands
// for, and last the canvas on show.
bool MorvaneWindowController::actionAppliesToMaster(QObject* sender) const
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    const MenuItem item = MenuItem::fromSender(sender);
    if (!item.isNull()) {
        if (item.tag() == kMasterCanvasItemTag)
            return true;
        if (item.tag() == kCanvasItemTag)
            return false;
        // The item may stand for a canvas other than the one on show, so its own kind decides; a
        // null canvas counts as not being a master.
        if (item.action() == QLatin1String("duplicateWorksheet:")) {
            KMModel* canvas = modelForAction(sender);
            return canvas && canvas->isMasterModel();
        }
    }
    return m_currentModel && m_currentModel->isMasterModel();
}

QList<KMLayer*> MorvaneWindowController::targetLayers() const
{
    // Chosen layers win as a group; the active layer steps in only when no layer is chosen in the
    // sidebar. The result is empty when neither exists.
    QList<KMLayer*> layers = selectedOutlineLayers();
    if (layers.isEmpty() && m_graphicView && m_graphicView->activeLayer())
        layers.append(m_graphicView->activeLayer());
    return layers;
}

// Gives the list the canvas belongs to by kind, so stepping and deleting stay among canvases of
// the same kind. Null stands for the ordinary canvases. The pointers are borrowed from the
// document.
QList<KMModel*> MorvaneWindowController::listOfModel(KMModel* canvas) const
{
    QList<KMModel*> list;
    if (KMAbstractDocument* doc = document())
        for (const Ref<KMModel>& entry : canvas && canvas->isMasterModel() ? doc->masterModels() : doc->models())
            list.append(entry.get());
    return list;
}

bool MorvaneWindowController::hasWorksheetsBeforeCurrentOne() const
{
    const QList<KMModel*> list = listOfModel(m_currentModel.get());
    // indexOf gives -1 for a canvas that is not in the list, so that case is false as well as
    // position 0.
    return list.indexOf(m_currentModel.get()) > 0;
}

bool MorvaneWindowController::hasWorksheetsAfterCurrentOne() const
{
    const QList<KMModel*> list = listOfModel(m_currentModel.get());
    const qsizetype at = list.indexOf(m_currentModel.get());
    // The first test is needed because -1 + 1 is 0, which would pass for a canvas not in the list.
    // With three canvases, position 1 gives 2 < 3, true, and position 2 gives 3 < 3, false.
    return at >= 0 && at + 1 < list.size();
}

bool MorvaneWindowController::isAnyGraphicSelectedOnLayer(KMLayer* layer)
{
    // Asks the selection of the layer's own canvas, which need not be the one on show.
    KMSelection* selection = layer ? selectionForModel(layer->model()) : nullptr;
    if (!selection)
        return false;
    for (const Ref<Graphic>& graphic : layer->graphics())
        if (selection->graphicIsSelected(graphic.get()))
            return true;
    return false;
}

void MorvaneWindowController::setZoomForModel(double zoom, KMModel* model)
{
    if (!model)
        return;
    // A canvas has at most one record made here: an existing one is updated in place, and its last
    // field keeps the value it had.
    if (ZoomRecord* record = zoomRecordForModel(model)) {
        record->zoom = zoom;
        return;
    }
    // A first record starts with both zoom fields at the same value.
    m_modelZooms.append(ZoomRecord{model, zoom, zoom});
}

// ---- Where canvases and layers go -----------------------------------------------------------

Ref<KMModel> MorvaneWindowController::newWorksheet(bool master, KMModel* near)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    // A current canvas is required even when a neighbour is given, because the new canvas takes
    // its attributes from the current one. The new canvas is not displayed here; that is left to
    // the caller.
    KMAbstractDocument* doc = document();
    KMModel* current = m_currentModel.get();
    if (!doc || !current)
        return {};
    const QList<Ref<KMModel>>& list = master ? doc->masterModels() : doc->models();
    // A neighbour of the other kind, such as a master canvas when an ordinary one is made, is not
    // in this list and gives -1.
    const qsizetype nearAt = near ? list.indexOf(Ref<KMModel>(near)) : -1;
    // The new canvas goes right behind its neighbour, or at the end without one. In a list of
    // four, a neighbour at 1 gives position 2, and no neighbour gives 4.
    const qsizetype at = nearAt >= 0 ? nearAt + 1 : list.size();
    if (master) {
        Ref<KMModel> made = doc->addMasterModelAtIndex(at);
        made->takeAttributesFromModel(current);
        // newSharedLayer puts its own name over this one once the shared layer is in place.
        nameUndo(made.get(), "Add Master Canvas");
        return made;
    }
    Ref<KMModel> made = doc->addModelAtIndex(at);
    made->takeAttributesFromModel(current);
    // Done after the attributes are taken and before the loop, so the shared layers are added one
    // by one at known places.
    made->clearMasterModels();
    // The same shared layers at the same places as on the current canvas.
    const QList<Ref<KMLayer>> combined = current->combinedLayers();
    // The index counts all layers, not just the clones: for shared, plain, shared the calls pass 0
    // and 2. Going upwards matters, since inserting a lower place later would shift the ones
    // already set. A clone without a master canvas is skipped.
    for (qsizetype index = 0; index < combined.size(); ++index)
        if (auto* clone = dynamic_cast<KMLayerClone*>(combined.at(index).get()))
            if (KMModel* masterCanvas = graphicsCanvasOf(clone))
                made->addMasterModel(masterCanvas, index);
    nameUndo(made.get(), "Add Canvas");
    return made;
}

Ref<KMModel> MorvaneWindowController::duplicateWorksheet(KMModel* canvas, bool atEnd)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMAbstractDocument* doc = document();
    if (!doc || !canvas)
        return {};
    const bool master = canvas->isMasterModel();
    const QList<Ref<KMModel>>& list = master ? doc->masterModels() : doc->models();
    // The canvas must belong to this document: one that is not in its list is refused rather than
    // copied to the end.
    const qsizetype from = list.indexOf(Ref<KMModel>(canvas));
    if (from < 0)
        return {};
    // Read before displayModel changes the current canvas. It is the zoom of the canvas on show,
    // which need not be the one being copied.
    const double zoom = zoomForModel(m_currentModel.get());
    // Right behind the original, or at the end: the original at 1 in a list of four puts the copy
    // at 2, or at 4 when atEnd is set.
    Ref<KMModel> copy = doc->duplicateModel(canvas, atEnd ? list.size() : from + 1, master);
    if (!copy)
        return {};
    // Recorded before the copy is shown, so the record already exists when displayModel runs.
    setZoomForModel(zoom, copy.get());
    nameUndo(copy.get(), "Duplicate Canvas");
    displayModel(copy.get());
    return copy;
}

Ref<KMLayer> MorvaneWindowController::createNewLayerIn(KMModel* canvas, KMLayer* near)
{
    // A canvas that is given wins over the neighbour's; the neighbour's canvas is used only when
    // none is given.
    if (!canvas && near)
        canvas = near->model();
    if (!canvas)
        return {};
    // A neighbour that is not among this canvas's layers gives -1, and the new layer then goes to
    // the end.
    const qsizetype nearAt = near ? canvas->layers().indexOf(Ref<KMLayer>(near)) : -1;
    // The new layer takes the neighbour's index and so goes in front of it, while new canvases go
    // behind theirs. With three layers and the neighbour at 1 the index is 1; without a neighbour
    // it is 3.
    return canvas->addLayerAtIndex(nearAt >= 0 ? nearAt : canvas->layers().size());
}

Ref<KMLayer> MorvaneWindowController::duplicateLayer(KMLayer* layer, bool atEnd)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMModel* current = m_currentModel.get();
    if (!layer || !current)
        return {};
    // The copy is made on the current canvas, even when the layer belongs to another; it then goes
    // to the end, as the layer is not in that list.
    Ref<KMLayer> made = createNewLayerIn(current, atEnd ? nullptr : layer);
    if (!made)
        return {};
    // The graphics go through the pasteboard helper so that the new layer gets copies and the
    // originals stay where they are. With no graphics the copying is skipped.
    const QList<Graphic*> originals = rawGraphics(layer->graphics());
    if (!originals.isEmpty()) {
        PasteboardHelper helper;
        helper.copyGraphics(originals, current);
        made->addGraphics(helper.graphics());
    }
    // These three flags are carried over, but the name is not. Neither display nor active layer is
    // changed here; newLayerOrSharedLayer does that itself after calling this method.
    made->setIsVisible(layer->isVisible());
    made->setIsLocked(layer->isLocked());
    made->setIsPrintable(layer->isPrintable());
    // Names the step itself, so callers must not name it again.
    nameUndo(current, "Duplicate Layer");
    return made;
}

// ---- Canvas commands ------------------------------------------------------------------------

void MorvaneWindowController::newCanvas()
{
    const Qt::KeyboardModifiers modifiers = currentModifiers();
    const bool atEnd = modifiers.testFlag(Qt::ShiftModifier);
    const QList<KFObject*> chosen = canvasOutlineSelection();
    // Only the first chosen row counts; when that is a layer, there is no neighbour and the new
    // canvas goes to the end.
    auto* canvas = chosen.isEmpty() ? nullptr : dynamic_cast<KMModel*>(chosen.first());
    // Alt turns the command into a duplicate of the chosen canvas, and Shift with it sends the
    // copy to the end. Without a chosen canvas Alt has no effect.
    if (canvas && modifiers.testFlag(Qt::AltModifier)) {
        duplicateWorksheet(canvas, atEnd);
        return;
    }
    // This command makes an ordinary canvas even when a master canvas is chosen. A chosen master
    // is no neighbour in that list, so the new canvas goes to the end.
    Ref<KMModel> made = newWorksheet(false, atEnd || (canvas && canvas->isMasterModel()) ? nullptr : canvas);
    if (!made)
        return;
    // Shown first, so that the title editing queued next concerns the canvas on show.
    displayModel(made.get());
    MorvaneWindowControllerCanvasesDetail::editTitleAfterThisEvent(*this, made.get());
}

void MorvaneWindowController::removeCanvasOrLayer()
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMAbstractDocument* doc = document();
    if (!doc)
        return;
    QList<KMModel*> canvases;
    QList<KMLayer*> layers;
    QList<Graphic*> graphics;
    // Sorted by class because the chosen rows may be mixed, while the steps below handle one kind
    // per call.
    for (KFObject* item : canvasOutlineSelection()) {
        if (auto* layer = dynamic_cast<KMLayer*>(item))
            layers.append(layer);
        else if (auto* graphic = dynamic_cast<Graphic*>(item))
            graphics.append(graphic);
        else if (auto* canvas = dynamic_cast<KMModel*>(item))
            canvases.append(canvas);
    }
    // Canvases win over layers, and layers over graphics; the other kinds chosen along with them
    // are left alone. That holds even when the canvases are refused below.
    if (!canvases.isEmpty()) {
        // Strictly fewer, so that a canvas remains: with three ordinary canvases two can go (2 <
        // 3), but choosing all three (3 < 3) deletes nothing.
        if (canvases.size() < doc->models().size()) {
            doc->deleteModels(canvases, {});
            nameUndo(doc->undoManager(), "Delete Canvas");
        }
        return;
    }
    if (!layers.isEmpty()) {
        // removeLayers may put up a question and return before all the layers are gone, so nothing
        // may follow here that counts on their removal.
        removeLayers(layers);
        return;
    }
    for (Graphic* graphic : graphics) {
        // Keeps the graphic alive until deleteGraphic has returned, in case the layer held the
        // last reference.
        const Ref<Graphic> keep(graphic);
        graphic->deleteGraphic();
    }
}

void MorvaneWindowController::newWorksheetAction(QObject* sender)
{
    const bool atEnd = currentModifiers().testFlag(Qt::ShiftModifier);
    // Taken before displayModel replaces the current canvas; the new canvas is then shown at the
    // zoom the user was working with.
    const double zoom = zoomForModel(m_currentModel.get());
    // The kind and the neighbour are worked out separately. If they do not match, newWorksheet
    // does not find the neighbour in its list and adds the canvas at the end.
    Ref<KMModel> made = newWorksheet(actionAppliesToMaster(sender), atEnd ? nullptr : modelForAction(sender));
    if (!made)
        return;
    setZoomForModel(zoom, made.get());
    displayModel(made.get());
    // The title is opened for editing only for a call without a sender; from a menu item or a
    // control the new canvas is just shown.
    if (!sender)
        MorvaneWindowControllerCanvasesDetail::editTitleAfterThisEvent(*this, made.get());
}

void MorvaneWindowController::duplicateWorksheetAction(QObject* sender)
{
    // The item's canvas or else the current one; Shift sends the copy to the end of the list.
    duplicateWorksheet(modelForAction(sender), currentModifiers().testFlag(Qt::ShiftModifier));
}

void MorvaneWindowController::deleteWorksheet()
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMAbstractDocument* doc = document();
    // Held by a Ref, because displayModel replaces m_currentModel and the deletion may drop the
    // document's own reference while the canvas is still needed here.
    const Ref<KMModel> current = m_currentModel;
    if (!doc || !current)
        return;
    const QList<KMModel*> list = listOfModel(current.get());
    const qsizetype at = list.indexOf(current.get());
    // The last canvas of its kind stays. For master canvases this is stricter than removeCanvases,
    // which can delete all of them.
    if (list.size() < 2 || at < 0)
        return;
    doc->prepareUndoToDisplayTheActiveDocument();
    // Another canvas is shown before the deletion, so the window does not stay on a canvas that is
    // gone. The one before is taken, or the second when the first goes: position 2 shows 1,
    // position 0 shows 1.
    displayModel(list.at(at == 0 ? 1 : at - 1));
    if (current->isMasterModel()) {
        doc->deleteMasterModel(current.get());
        nameUndo(doc->undoManager(), "Delete Master Canvas");
    } else {
        doc->deleteModel(current.get());
        nameUndo(doc->undoManager(), "Delete Canvas");
    }
}

void MorvaneWindowController::removeCanvases(const QList<KMModel*>& canvases)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMAbstractDocument* doc = document();
    if (!doc || canvases.isEmpty())
        return;
    // Only ordinary canvases count towards the limit below. With three in the document, two of
    // them and a master canvas can go together, while choosing all three stops the whole command,
    // masters included.
    QList<KMModel*> plain;
    QList<KMModel*> masters;
    for (KMModel* canvas : canvases)
        (doc->masterModels().contains(Ref<KMModel>(canvas)) ? masters : plain).append(canvas);
    // Never every canvas: a document keeps at least one (it may do without master canvases).
    if (plain.size() >= doc->models().size())
        return;
    doc->deleteModels(plain, masters);
    // One master canvas among those deleted is enough for the master wording.
    nameUndo(doc->undoManager(), masters.isEmpty() ? "Delete Canvas" : "Delete Master Canvas");
}

void MorvaneWindowController::displayNeighbourInList(qsizetype step)
{
    const QList<KMModel*> list = listOfModel(m_currentModel.get());
    const qsizetype at = list.indexOf(m_currentModel.get());
    // There is no wrapping at either end. The test of the position itself matters: for a canvas
    // not in the list, -1 + 1 would be 0 and show the first canvas.
    if (at >= 0 && at + step >= 0 && at + step < list.size())
        displayModel(list.at(at + step));
}

void MorvaneWindowController::previousWorksheet() { displayNeighbourInList(-1); }

void MorvaneWindowController::nextWorksheet() { displayNeighbourInList(1); }

void MorvaneWindowController::displayDependentCanvas()
{
    // Without a current canvas the list is empty and nothing happens.
    const QList<KMModel*> dependents = m_currentModel ? m_currentModel->dependentModels() : QList<KMModel*>();
    if (dependents.isEmpty())
        return;
    // When several canvases depend on this one, the first in the list is shown.
    displayModel(dependents.first());
    // Moves the keyboard focus to the drawing, so that typing no longer goes to the sidebar or
    // wherever the command came from.
    if (m_graphicView)
        m_graphicView->setFocus();
}

// ---- Layer commands -------------------------------------------------------------------------

void MorvaneWindowController::showNewLayer(KMLayer* layer)
{
    if (!layer)
        return;
    displayModel(layer->model());
    // The layer is made active only if the view really shows its canvas after displayModel.
    if (m_graphicView && m_graphicView->graphModel() == layer->model())
        m_graphicView->setActiveLayer(layer);
    // The new layer's title is ready to be typed over in the sidebar.
    if (m_canvasController)
        m_canvasController->selectAndEditItem(layer);
}

void MorvaneWindowController::newLayerAction(QObject* sender)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    // An item for a layer puts the new one in front of it on the same canvas. An item for a canvas
    // stands for no layer, so the new one goes to the end of that canvas.
    Ref<KMLayer> made = createNewLayerIn(modelForAction(sender), layerForAction(sender));
    if (!made)
        return;
    showNewLayer(made.get());
    nameUndo(made->model(), "New Layer");
}

void MorvaneWindowController::newLayerOrSharedLayer()
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    const Qt::KeyboardModifiers modifiers = currentModifiers();
    const bool atBottom = modifiers.testFlag(Qt::ShiftModifier);
    const QList<KFObject*> chosen = canvasOutlineSelection();
    auto* layer = chosen.isEmpty() ? nullptr : dynamic_cast<KMLayer*>(chosen.first());
    Ref<KMLayer> made;
    // Alt duplicates the chosen layer, with Shift to the end. duplicateLayer names its own undo
    // step, so only the other branch sets one.
    if (layer && modifiers.testFlag(Qt::AltModifier)) {
        made = duplicateLayer(layer, atBottom);
    } else {
        // With a layer chosen, its own canvas gets the new one, even if another canvas is on show.
        // Otherwise the current canvas gets it at the end.
        made = layer ? createNewLayerIn(layer->model(), atBottom ? nullptr : layer) : createNewLayerIn(m_currentModel.get(), nullptr);
        if (made)
            nameUndo(made->model(), "Add Layer");
    }
    if (!made)
        return;
    // Shows the canvas the layer ended up on, which may differ from the one shown when the command
    // began.
    displayModel(made->model());
    if (m_graphicView && m_graphicView->graphModel() == made->model())
        m_graphicView->setActiveLayer(made.get());
    if (m_canvasController)
        m_canvasController->selectItem(made.get());
    // The row is selected at once, but its title is opened later, unlike in showNewLayer, which
    // does both in one call.
    editTitleAfterThisEvent(*this, made.get());
}

void MorvaneWindowController::newSharedLayer(QObject* sender)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMModel* current = m_currentModel.get();
    // A shared layer is a clone of a layer on a master canvas, so the master comes first, at the
    // end of its list. It is made even when no canvas below ends up with a clone.
    Ref<KMModel> master = newWorksheet(true, nullptr);
    if (!master || !current)
        return;
    const MenuItem item = MenuItem::fromSender(sender);
    KMLayerClone* cloneOnCurrent = nullptr;
    // An item standing for a layer puts the clone on the current canvas only; the canvases chosen
    // in the sidebar are not looked at.
    if (KMLayer* layer = item.isNull() ? nullptr : layerOfVariant(item.representedObject())) {
        const qsizetype at = current->layerIndexInCombinedLayers(layer);
        // The clone takes the layer's place among all layers of the canvas, or place 0 when the
        // layer is not on it. A master canvas on show gets no clone.
        if (!current->isMasterModel())
            cloneOnCurrent = current->addMasterModel(master.get(), at >= 0 ? at : 0);
    } else {
        const MenuItem carrier = MenuItem::fromSender(sender);
        // An item carrying a list is taken at its word even when the list is empty: neither the
        // sidebar nor the current canvas then fills in.
        const bool carriesList = !carrier.isNull() && carrier.representedObject().typeId() == QMetaType::QVariantList;
        QList<KMModel*> canvases = carriesList ? representedCanvases(sender) : selectedOutlineCanvases();
        // From the main menu with no canvas chosen in the sidebar: the canvas the user looks at.
        if (!carriesList && canvases.isEmpty())
            canvases.append(current);
        for (KMModel* canvas : canvases) {
            // Master canvases are passed over; the others in the list still get their clone.
            if (canvas->isMasterModel())
                continue;
            KMLayerClone* clone = canvas->addMasterModel(master.get());
            // Clones may land on several canvases, but only the one on the canvas on show can
            // become active and have its title edited.
            if (canvas == current)
                cloneOnCurrent = clone;
        }
    }
    if (cloneOnCurrent && m_graphicView)
        m_graphicView->setActiveLayer(cloneOnCurrent);
    // Replaces the name newWorksheet gave the step, so that the user reads of a shared layer
    // rather than a master canvas.
    nameUndo(master.get(), "Add Shared Layer");
    if (cloneOnCurrent && m_canvasController)
        m_canvasController->selectAndEditItem(cloneOnCurrent);
}

void MorvaneWindowController::mergeLayerDown(KMLayer* layer)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    if (!layer || !layer->model())
        return;
    // Read before the merge, since the layer may have left its canvas afterwards and could no
    // longer lead to the undo manager.
    KMModel* canvas = layer->model();
    canvas->mergeLayerDown(layer);
    nameUndo(canvas, "Merge Layer");
}

// The list comes by value because it is used up from the front: what is left at any moment is
// exactly what still has to be handled.
void MorvaneWindowController::removeLayers(QList<KMLayer*> layers)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMAbstractDocument* doc = document();
    while (!layers.isEmpty()) {
        KMLayer* layer = layers.takeFirst();
        auto* clone = dynamic_cast<KMLayerClone*>(layer);
        KMModel* master = clone ? graphicsCanvasOf(clone) : nullptr;
        // The question is for a shared layer used on a single canvas, in a document with several,
        // and only when there is a window to show it in. A master used on two canvases gives a
        // count of 2, and this clone goes without asking.
        if (master && doc && doc->models().size() > 1 && master->dependentModels().size() == 1 && isWindowLoaded()) {
            // Hands over the rest and stops. For a plain layer, an only copy and another plain
            // layer, the first goes now and the third once the sheet is answered. A second only
            // copy gets its own sheet, as the answer leads back into this method.
            askBeforeRemovingOnlyCopy(Ref<KMLayer>(layer), master->sheetTitle(), layers);
            return;
        }
        forceRemoveLayer(layer);
    }
}

void MorvaneWindowController::askBeforeRemovingOnlyCopy(const Ref<KMLayer>& clone, const QString& title, const QList<KMLayer*>& rest)
{
    // The rest of the list waits with the sheet and is removed whichever button is chosen.
    QList<Ref<KMLayer>> waiting;
    // Refs are needed because this call returns while the sheet is still open, and the layers may
    // be removed elsewhere before the answer comes.
    for (KMLayer* layer : rest)
        waiting.append(Ref<KMLayer>(layer));
    auto* sheet = new QMessageBox(QMessageBox::Warning, KMLocalizedString(QStringLiteral("Delete Shared Layer")),
                                  KMLocalizedString(QStringLiteral("This is the only copy of \u201c%1\u201d.")).arg(title),
                                  QMessageBox::NoButton, window());
    sheet->setObjectName(QStringLiteral("OnlyCopySheet"));
    sheet->setInformativeText(KMLocalizedString(QStringLiteral("Deleting this shared layer will remove it from the document completely.")));
    QPushButton* deleteButton = sheet->addButton(KMLocalizedString(QStringLiteral("Delete")), QMessageBox::AcceptRole);
    deleteButton->setObjectName(QStringLiteral("DeleteButton"));
    sheet->addButton(KMLocalizedString(QStringLiteral("Cancel")), QMessageBox::RejectRole)->setObjectName(QStringLiteral("CancelButton"));
    // The Return key deletes; it does not cancel.
    sheet->setDefaultButton(deleteButton);
    // The sheet frees itself once closed, so no pointer to it may be kept beyond the handler
    // below.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    QPointer<MorvaneWindowController> self(this);
    // The controller is also the context of the connection, so the handler is dropped if it goes
    // first. The handler copies the Refs, which keeps the layers until the sheet is freed.
    connect(sheet, &QMessageBox::finished, this, [self, sheet, deleteButton, clone, waiting] {
        if (!self)
            return;
        // A layer gone meanwhile (undone, its canvas deleted) is left alone.
        const auto stillShown = [](KMLayer* layer) { return layer->model() && layer->model()->combinedLayers().contains(Ref<KMLayer>(layer)); };
        // Closing the sheet in any way other than the delete button counts as cancelling for this
        // clone.
        if (sheet->clickedButton() == deleteButton && stillShown(clone.get()))
            self->forceRemoveLayer(clone.get());
        // Checked after the clone has been removed, so a layer that went along with it is left out
        // as well.
        QList<KMLayer*> rest;
        for (const Ref<KMLayer>& layer : waiting)
            if (stillShown(layer.get()))
                rest.append(layer.get());
        self->removeLayers(rest);
    });
    // Returns at once without waiting for the answer; the work goes on in the handler above.
    sheet->open();
}

void MorvaneWindowController::forceRemoveLayer(KMLayer* layer)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    // Keeps the layer alive to the end of the method, in case the canvas held the last reference.
    const Ref<KMLayer> keep(layer);
    // A layer without a canvas has already been removed, and nothing happens.
    KMModel* canvas = layer ? layer->model() : nullptr;
    if (!canvas)
        return;
    KMSelection* selection = selectionForModel(canvas);
    // Deselecting and removing count as one change of the selection. The end call at the bottom
    // must stay paired with this one, so do not return in between.
    selection->beginSelectionChange();
    // Done while the layer is still on the canvas, so the selection does not go on holding
    // graphics of a removed layer.
    selection->deselectGraphics(rawGraphics(layer->graphics()));
    // A canvas keeps at least one layer of its own: the count goes from 1 to 2 with the new empty
    // layer and back to 1 with the removal. Clones do not need a replacement.
    if (!dynamic_cast<KMLayerClone*>(layer) && canvas->layers().size() < 2)
        canvas->addLayerAtIndex(0);
    canvas->removeLayer(layer);
    nameUndo(canvas, "Delete Layer");
    selection->endSelectionChange();
}

void MorvaneWindowController::deleteLayer()
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMModel* current = m_currentModel.get();
    if (!current)
        return;
    // The list is worked out once before the first removal, so a change of the active layer on the
    // way does not add another layer to it.
    for (KMLayer* layer : targetLayers())
        current->removeLayer(layer);
    nameUndo(current, "Delete Layer");
}

void MorvaneWindowController::deleteAllClones(KMLayer* layer)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    auto* clone = dynamic_cast<KMLayerClone*>(layer);
    // Gives null for a layer that is no clone, so the test below covers an ordinary layer and a
    // missing one alike.
    KMModel* master = graphicsCanvasOf(clone);
    KMAbstractDocument* doc = document();
    if (!clone || !master || !doc)
        return;
    // Read before the master canvas goes, since the clone may have no canvas afterwards to reach
    // the undo manager through.
    KMModel* canvas = clone->model();
    // The master canvas itself is deleted, not the clones one by one, so its own graphics go too.
    // Unlike removeLayers, this asks no question.
    doc->deleteMasterModel(master);
    nameUndo(canvas, "Delete Layer");
}

void MorvaneWindowController::removeSpecificMasterDependency(const QList<KMModel*>& canvases)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    // The canvases may share one undo manager; collecting them names each manager's step once,
    // after all the changes are made.
    QList<UndoManager*> named;
    for (KMModel* canvas : canvases) {
        canvas->clearMasterModels();
        if (UndoManager* undo = canvas->undoManager(); undo && !named.contains(undo))
            named.append(undo);
    }
    for (UndoManager* undo : named)
        nameUndo(undo, "Remove Master Dependency");
}

void MorvaneWindowController::setLayerFlag(QObject* sender, LayerFlag flag)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    const QList<KMLayer*> layers = representedLayers(sender);
    if (layers.isEmpty())
        return;
    // The new state is the opposite of the item's check mark and is the same for all the layers,
    // so a mixed set ends up alike rather than each layer being flipped.
    const bool on = MenuItem::fromSender(sender).state() != MenuItem::OnState;
    for (KMLayer* layer : layers) {
        switch (flag) {
        case LayerFlag::Visible:
            layer->setIsVisible(on);
            break;
        case LayerFlag::Printable:
            layer->setIsPrintable(on);
            break;
        case LayerFlag::Unlocked:
            // The item speaks of unlocked, the layer of locked, hence the reversal: with no check
            // mark on is true and the layers are unlocked.
            layer->setIsLocked(!on);
            break;
        }
    }
    // The step is named through the first layer's canvas, which stands for all the layers in the
    // list.
    nameUndo(layers.first()->model(), "Layer Change");
}

void MorvaneWindowController::selectLayer(KMLayer* layer)
{
    // A layer of another canvas is ignored: this command does not switch canvases, unlike
    // selectGraphicsOfLayer.
    if (layer && m_graphicView && layer->model() == m_currentModel.get())
        m_graphicView->setActiveLayer(layer);
}

void MorvaneWindowController::selectGraphicsOfLayer(KMLayer* layer)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    if (!layer || !layer->model())
        return;
    // The canvas is shown first, so that the selection made next is the one the user sees.
    displayModel(layer->model());
    // Replaces what was selected on that canvas; an empty layer therefore leaves nothing selected.
    if (KMSelection* selection = selectionForModel(layer->model()))
        selection->clearAndSelectGraphics(rawGraphics(layer->graphics()));
    if (m_graphicView)
        m_graphicView->setFocus();
}

void MorvaneWindowController::moveSelectionToLayer(KMLayer* layer)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    // The canvas where the graphics will live: for a clone its master canvas, not the one it is
    // shown on. It is null for a missing layer, which the test below catches.
    KMModel* destination = graphicsCanvasOf(layer);
    KMSelection* selection = m_graphicView ? m_graphicView->selection() : nullptr;
    if (!destination || !selection)
        return;
    // A clone moves graphics onto its master layer: the clone itself holds none.
    KMLayer* target = dynamic_cast<KMLayerClone*>(layer) ? static_cast<KMLayerClone*>(layer)->masterLayer() : layer;
    // Graphics already on the destination canvas can be moved as they are; those from another
    // canvas have to be copied over and the originals deleted.
    QList<Graphic*> inPlace;
    QList<Graphic*> across;
    const auto file = [&](Graphic* graphic, Graphic* owner) {
        // The owner's canvas decides, not the graphic's own, so that a label always lands in the
        // same list as its line.
        QList<Graphic*>& list = owner->model() == destination ? inPlace : across;
        // A graphic must not be moved or copied twice.
        if (!list.contains(graphic))
            list.append(graphic);
    };
    for (Graphic* graphic : selection->orderedSelectedGraphics()) {
        // Locked graphics stay put, and so do those already on the target. The layer is compared
        // with both the clone and its master layer.
        if (graphic->isLocked() || graphic->layer() == target || graphic->layer() == layer)
            continue;
        // A selection on an ordinary canvas moved to a shared layer goes into the across list,
        // because its canvas is not the master canvas.
        file(graphic, graphic);
        // A line takes its labels along.
        if (auto* line = dynamic_cast<LineGraphic*>(graphic))
            for (Graphic* label : line->labels())
                if (!selection->graphicIsSelected(label))
                    file(label, graphic);
    }
    if (inPlace.isEmpty() && across.isEmpty())
        return;
    // Gathers the changes of both kinds of move until the flush below. The two calls must stay
    // paired, so there is no early return between them.
    destination->accumulateGraphicChanges();
    if (!inPlace.isEmpty())
        destination->moveGraphicsToLayer(inPlace, target);
    if (!across.isEmpty()) {
        PasteboardHelper helper;
        // Copied before the originals are deleted, since the copies are made from them.
        helper.copyGraphics(across, destination);
        target->addGraphics(helper.graphics());
        for (Graphic* graphic : across) {
            const Ref<Graphic> keep(graphic);
            // Deleting one graphic may take others in the list along, such as a line its labels.
            // One that no longer has a canvas is already gone and is skipped.
            if (graphic->model())
                graphic->deleteGraphic();
        }
    }
    destination->flushGraphicChanges();
    nameUndo(destination, "Move to Layer");
}

void MorvaneWindowController::removeGraphics(const QList<Graphic*>& graphics)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    if (graphics.isEmpty())
        return;
    // Read before the loop, because a deleted graphic may no longer lead to its canvas when the
    // undo step is named.
    KMModel* canvas = graphics.first()->model();
    for (Graphic* graphic : graphics) {
        // Holds the graphic until its deletion has finished, in case its layer held the last
        // reference.
        const Ref<Graphic> keep(graphic);
        graphic->deleteGraphic();
    }
    nameUndo(canvas, "Delete Graphic");
}

// ---- Lists in menus -------------------------------------------------------------------------

namespace MorvaneWindowControllerCanvasesDetail {
void removeItemsWhere(QMenu* menu, const std::function<bool(const MenuItem&)>& drop)
{
    // actions() returns a list of its own, so deleting while walking it is fine. Deleting a
    // QAction also takes it out of the menu.
    for (QAction* action : menu->actions())
        if (drop(MenuItem(action)))
            delete action;
}

void endWithSeparator(QMenu* menu)
{
    // Adds nothing to an empty menu or after an existing separator. The one left from the previous
    // filling is used again, so separators do not pile up.
    if (!menu->actions().isEmpty() && !menu->actions().last()->isSeparator())
        menu->addSeparator();
}
} // namespace MorvaneWindowControllerCanvasesDetail

void MorvaneWindowController::setupCanvasListInMenu(QMenu* menu)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMAbstractDocument* doc = document();
    if (!menu || !doc)
        return;
    // Takes out just the entries of an earlier call, known by their command, so the menu can be
    // filled again and again while its other items stay.
    removeItemsWhere(menu, [](const MenuItem& item) { return item.action() == QLatin1String("moveToCanvas:"); });
    endWithSeparator(menu);
    for (const Ref<KMModel>& canvas : doc->models()) {
        MenuItem item = MenuItem::add(menu, canvas->sheetTitle(), QStringLiteral("moveToCanvas:"), {});
        // This is what moveToCanvas: reads back. It is a plain pointer that does not keep the
        // canvas alive, so the list must be filled afresh once canvases have changed.
        item.setRepresentedObject(QVariant::fromValue(canvas.get()));
        item.setState(canvas.get() == m_currentModel.get() ? MenuItem::OnState : MenuItem::OffState);
    }
}

void MorvaneWindowController::setupLayerListInMenu(QMenu* menu)
{
    using namespace MorvaneWindowControllerCanvasesDetail;
    KMModel* current = m_currentModel.get();
    if (!menu || !current)
        return;
    const QString header = KMLocalizedString(QStringLiteral("Active Layer"));
    // The heading has no command to be known by, so it is found by its title. Any other item of
    // this menu with the same title would be removed with it.
    removeItemsWhere(menu, [&header](const MenuItem& item) {
        return item.action() == QLatin1String("selectLayer:") || item.title() == header;
    });
    endWithSeparator(menu);
    QAction* heading = menu->addAction(header);
    // Disabled because it is only a label above the layers and runs no command.
    heading->setEnabled(false);
    // Asked of the canvas rather than the drawing view, so the check mark does not depend on there
    // being a view.
    KMLayer* active = current->activeLayer();
    // The combined list takes in the shared layers as well, in the order the canvas gives them.
    for (const Ref<KMLayer>& layer : current->combinedLayers()) {
        MenuItem item = MenuItem::add(menu, layer->name(), QStringLiteral("selectLayer:"), {});
        item.setRepresentedObject(QVariant::fromValue(layer.get()));
        item.setState(layer.get() == active ? MenuItem::OnState : MenuItem::OffState);
        item.setIndentationLevel(2);
    }
}
