// What the canvas view does for the tools that create graphics: inserting the new graphic as one
// "Create" undo step and scrolling it into sight; and the handles that show what is selected.
#include "canvas/GraphicView.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/BezierShape.h"
#include "tools/KMModeController.h"
#include "tools/KMTool.h"

#include "MorvaneShapes.h"
#include "Foundation/UndoManager.h"

namespace {
// Handles stay drawn while this tool drags a rubber band (it zooms, it does not select).
const QString kZoomToolLabel = QStringLiteral("Zoom");
} // namespace

void GraphicView::insertCreatedGraphic()
{
    const Ref<Graphic> graphic(m_creatingGraphic.get());
    KMModel* model = graphModel();
    if (!graphic || !model)
        return;
    addGraphic(graphic);
    if (KMModeController* modes = modeController())
        modes->graphicViewDidCreateGraphic(graphic.get());
    else if (KMSelection* sel = selection())
        sel->selectGraphic(graphic.get()); // a view outside a document window selects it itself
    if (UndoManager* undo = model->undoManager())
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Create")));
}

void GraphicView::scrollSelectionToVisible()
{
    QRectF area;
    if (Graphic* editing = editingGraphic())
        area = editing->drawingBounds();
    else
        area = KMModel::drawingBoundsForGraphics(selectedGraphics());
    if (!area.isEmpty())
        scrollGraphicsRectToVisible(area);
}

void GraphicView::drawSelectionHandles(bool rubberBandDrawn)
{
    if (rubberBandDrawn) {
        KMModeController* modes = modeController();
        KMTool* tool = modes ? modes->currentTool() : nullptr;
        if (!tool || tool->label() != kZoomToolLabel)
            return;
    }
    // A shape being drawn point by point shows its points as it grows.
    if (auto* creating = dynamic_cast<ShapedGraphic*>(m_creatingGraphic.get()))
        if (dynamic_cast<BezierShape*>(creating->shape()))
            creating->drawHandlesInView(this);
    const QList<Graphic*> selected = selectedGraphics();
    if (selected.size() < 2) {
        if (!editingGraphic())
            for (Graphic* graphic : selected)
                graphic->drawHandlesInView(this);
        return;
    }
    bool hasMembers = false;
    if (Group* action = m_temporaryActionGroup.get()) {
        // The whole selection's handles are being dragged: they follow the tracked group.
        m_virtualGroup->setRotation(action->rotation());
        m_virtualGroup->reallySetBounds(action->bounds());
        m_virtualGroup->pressKnob(action->pressedKnob(), this, false);
        hasMembers = !action->graphics().isEmpty();
    } else {
        const QList<Graphic*> groupable = groupableSelectedGraphics();
        hasMembers = !groupable.isEmpty();
        if (hasMembers)
            fitVirtualGroup(groupable);
    }
    if (hasMembers)
        m_virtualGroup->drawHandlesInView(this);
}
