// A creation tool's mouse-down: a copy of the selected prototype is put on the layer for new
// graphics, follows the drag that the graphic itself tracks, and is either inserted by the view
// (selected, one "Create" undo step) or dropped without a trace in the undo history.
#include "tools/KMGraphicTool.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"

void KMGraphicTool::mouseDown(const Event& event, GraphicView* view)
{
    Graphic* selectedPrototype = prototype();
    KMModel* canvas = view ? view->graphModel() : nullptr;
    if (!selectedPrototype || !canvas)
        return;
    const QList<Ref<Graphic>> copies = canvas->duplicatedGraphics({selectedPrototype});
    if (copies.isEmpty())
        return;
    const Ref<Graphic> graphic = copies.first();
    graphic->setLayer(view->layerToAddGraphics());
    if (KMSelection* selection = view->selection())
        selection->clearSelection();
    view->beginCreatingGraphic(graphic.get());
    if (createGraphic(graphic.get(), event, view)) {
        view->insertCreatedGraphic();
        graphic->wasInsertedIntoView(view);
        view->checkCanvasSize();
        editCreatedGraphic(graphic.get(), view);
        view->scrollSelectionToVisible();
    } else {
        graphic->setLayer(nullptr);
        canvas->sendGraphicRemovalNotification(graphic.get());
    }
    view->endCreatingGraphic();
}

bool KMGraphicTool::createGraphic(Graphic* graphic, const Event& event, GraphicView* view)
{
    return graphic->createWithEvent(event, view);
}

void KMGraphicTool::editCreatedGraphic(Graphic*, GraphicView*) {}
