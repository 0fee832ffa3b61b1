// The canvas view's commands in the responder chain: the table of the commands it performs (each
// calls the view's own operation; GraphicViewValidation.cpp decides when they can run). A command
// whose operation the view does not have is not in the table, so its menu item is disabled.
#include "canvas/GraphicView.h"

#include "shell/KMAbstractDocument.h"
#include "tools/AlignHelper.h"

#include "document/KMModel.h"
#include "graphics/KMSelection.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"

namespace GraphicViewActionsDetail {

// A layout that could not start is told to the user (its program missing or failing to start).
template <typename Command>
void runLayoutCommand(Command command)
{
    // A layout command reports failure in two ways, by returning false and by filling this error.
    // Both are needed before anything is shown: a command that returns false and leaves the error
    // null ends without a message, and an error left behind by a command that returns true is
    // ignored. The error lives on this stack frame, so a command must not keep the pointer after
    // it returns.
    KMError error;
    if (!command(&error) && !error.isNull())
        KMAbstractDocument::presentError(error);
}

// Gives the one command table that respondsToAction and performAction share. Because both read the
// same table, a name is answered for exactly when there is an entry to run. To add a command, add
// an entry here; its name is the selector string, trailing colon included, and it must match what
// the sender uses.
const ActionTable<GraphicView>& actions()
{
    // The table is built on the first call and is const from then on. Its handlers capture nothing
    // and get the view as an argument, so one table serves every canvas view. Related commands
    // share an operation and differ in a number: directions are 0 left, 1 above, 2 right and 3
    // below, and the flag after the direction asks for a connection, so
    // "newConnectedGraphicAbove:" becomes newGraphicsInDirection(1, true). Edge alignments run 0,
    // 1, 2 from left to right in a column and from top to bottom in a row. The sender matters only
    // to entries that read a menu item.
    static const ActionTable<GraphicView> table{
        {"selectAll:", [](GraphicView& v, QObject*) { v.selectAll(); }},
        {"deselectAll:", [](GraphicView& v, QObject*) { v.deselectAll(); }},
        {"zoomToSelection:", [](GraphicView& v, QObject*) { v.zoomToSelection(); }},
        {"scrollSelectionToVisible:", [](GraphicView& v, QObject*) { v.scrollSelectionToVisible(); }},
        {"delete:", [](GraphicView& v, QObject*) { v.deleteSelection(); }},
        {"copy:", [](GraphicView& v, QObject*) { v.copy(); }},
        {"cut:", [](GraphicView& v, QObject*) { v.cut(); }},
        {"paste:", [](GraphicView& v, QObject*) { v.paste(); }},
        {"pasteAsPlainText:", [](GraphicView& v, QObject*) { v.pasteAsPlainText(); }},
        {"duplicate:", [](GraphicView& v, QObject*) { v.duplicate(); }},
        {"newVerticalGuide:", [](GraphicView& v, QObject*) { v.newVerticalGuide(); }},
        {"newHorizontalGuide:", [](GraphicView& v, QObject*) { v.newHorizontalGuide(); }},
        {"copyAsPDF:", [](GraphicView& v, QObject*) { v.copyAsType(Pasteboard::PDFType); }},
        {"copyAsTIFF:", [](GraphicView& v, QObject*) { v.copyAsType(Pasteboard::TIFFType); }},
        {"copyAsEPS:", [](GraphicView& v, QObject*) { v.copyAsType(Pasteboard::PostScriptType); }},
        {"copyAsPICT:", [](GraphicView& v, QObject*) { v.copyAsType(Pasteboard::PICTType); }},
        {"copyAsAppleScript:", [](GraphicView& v, QObject*) { v.copyAsAppleScript(); }},
        {"placeImage:", [](GraphicView& v, QObject*) { v.placeImage(); }},
        {"autoLayout:", [](GraphicView& v, QObject*) { runLayoutCommand([&v](KMError* e) { return v.autoLayout(e); }); }},
        {"autoLayoutSelection:",
         [](GraphicView& v, QObject*) { runLayoutCommand([&v](KMError* e) { return v.autoLayoutSelection(e); }); }},
        {"selectGraphicLeft:", [](GraphicView& v, QObject*) { v.selectGraphicInDirection(0); }},
        {"selectGraphicAbove:", [](GraphicView& v, QObject*) { v.selectGraphicInDirection(1); }},
        {"selectGraphicRight:", [](GraphicView& v, QObject*) { v.selectGraphicInDirection(2); }},
        {"selectGraphicBelow:", [](GraphicView& v, QObject*) { v.selectGraphicInDirection(3); }},
        {"newGraphicLeft:", [](GraphicView& v, QObject*) { v.newGraphicsInDirection(0, false); }},
        {"newGraphicAbove:", [](GraphicView& v, QObject*) { v.newGraphicsInDirection(1, false); }},
        {"newGraphicRight:", [](GraphicView& v, QObject*) { v.newGraphicsInDirection(2, false); }},
        {"newGraphicBelow:", [](GraphicView& v, QObject*) { v.newGraphicsInDirection(3, false); }},
        {"newConnectedGraphicLeft:", [](GraphicView& v, QObject*) { v.newGraphicsInDirection(0, true); }},
        {"newConnectedGraphicAbove:", [](GraphicView& v, QObject*) { v.newGraphicsInDirection(1, true); }},
        {"newConnectedGraphicRight:", [](GraphicView& v, QObject*) { v.newGraphicsInDirection(2, true); }},
        {"newConnectedGraphicBelow:", [](GraphicView& v, QObject*) { v.newGraphicsInDirection(3, true); }},
        {"unionShapes:", [](GraphicView& v, QObject*) { v.unionShapes(); }},
        {"subtractShapes:", [](GraphicView& v, QObject*) { v.subtractShapes(); }},
        {"intersectShapes:", [](GraphicView& v, QObject*) { v.intersectShapes(); }},
        {"removePointsAction:", [](GraphicView& v, QObject*) { v.removePointsAction(); }},
        {"toggleShapePointsEditable:", [](GraphicView& v, QObject*) { v.toggleShapePointsEditable(); }},
        {"addChild:", [](GraphicView& v, QObject*) { v.addRelatives(GraphicView::Relative::Child); }},
        {"addSibling:", [](GraphicView& v, QObject*) { v.addRelatives(GraphicView::Relative::Sibling); }},
        {"addParent:", [](GraphicView& v, QObject*) { v.addRelatives(GraphicView::Relative::Parent); }},
        {"addAunt:", [](GraphicView& v, QObject*) { v.addRelatives(GraphicView::Relative::Aunt); }},
        {"addSpouse:", [](GraphicView& v, QObject*) { v.addRelatives(GraphicView::Relative::Spouse); }},
        {"synchronizeStyle:", [](GraphicView& v, QObject*) { v.synchronizeStyle(); }},
        {"reapplyStyle:", [](GraphicView& v, QObject*) { v.reapplyStyle(); }},
        {"copyTargetToToolbar:", [](GraphicView& v, QObject*) { v.copyTargetToToolbar(); }},
        {"setCanvasUnits:", [](GraphicView& v, QObject* sender) { v.setCanvasUnits(MenuItem::fromSender(sender).tag()); }},
        {"deleteForward:", [](GraphicView& v, QObject*) { v.deleteSelection(); }},
        {"deleteBackward:", [](GraphicView& v, QObject*) { v.deleteSelection(); }},
        // Structure.
        {"group:", [](GraphicView& v, QObject*) { v.group(); }},
        {"ungroup:", [](GraphicView& v, QObject*) { v.ungroup(); }},
        {"groupAsSubgraph:", [](GraphicView& v, QObject*) { v.groupAsSubgraph(); }},
        {"makeTable:", [](GraphicView& v, QObject*) { v.makeTable(); }},
        {"insertTableRow:", [](GraphicView& v, QObject*) { v.insertTableRow(); }},
        {"insertTableColumn:", [](GraphicView& v, QObject*) { v.insertTableColumn(); }},
        {"selectRow:", [](GraphicView& v, QObject*) { v.selectRow(); }},
        {"selectColumn:", [](GraphicView& v, QObject*) { v.selectColumn(); }},
        {"collapseSubgraph:", [](GraphicView& v, QObject*) { v.collapseSubgraph(); }},
        {"expandSubgraph:", [](GraphicView& v, QObject*) { v.expandSubgraph(); }},
        {"ungroupTarget:", [](GraphicView& v, QObject*) { v.ungroupTarget(); }},
        {"lock:", [](GraphicView& v, QObject*) { v.lock(); }},
        {"unlock:", [](GraphicView& v, QObject*) { v.unlock(); }},
        {"lockTarget:", [](GraphicView& v, QObject*) { v.lockTarget(); }},
        {"unlockTarget:", [](GraphicView& v, QObject*) { v.unlockTarget(); }},
        {"smartGroup:", [](GraphicView& v, QObject* sender) { v.smartGroupUngroup(sender); }},
        {"smartUngroup:", [](GraphicView& v, QObject* sender) { v.smartGroupUngroup(sender); }},
        {"smartLock:", [](GraphicView& v, QObject* sender) { v.smartLockUnlock(sender); }},
        {"smartUnlock:", [](GraphicView& v, QObject* sender) { v.smartLockUnlock(sender); }},
        // Text inside graphics.
        {"alignLeft:", [](GraphicView& v, QObject*) { v.alignText(0); }},
        {"alignCenter:", [](GraphicView& v, QObject*) { v.alignText(1); }},
        {"alignRight:", [](GraphicView& v, QObject*) { v.alignText(2); }},
        {"alignJustified:", [](GraphicView& v, QObject*) { v.alignText(3); }},
        {"alignTop:", [](GraphicView& v, QObject*) { v.placeText(0); }},
        {"alignMiddle:", [](GraphicView& v, QObject*) { v.placeText(1); }},
        {"alignBottom:", [](GraphicView& v, QObject*) { v.placeText(2); }},
        {"alignMiddleCenter:", [](GraphicView& v, QObject*) { v.placeText(1); v.alignText(1); }},
        // Alignment and distribution.
        {"alignLeftEdges:", [](GraphicView& v, QObject*) { v.alignSelectionAsColumn(0, AlignHelper::KeepPositions); }},
        {"alignVerticalCenters:", [](GraphicView& v, QObject*) { v.alignSelectionAsColumn(1, AlignHelper::KeepPositions); }},
        {"alignRightEdges:", [](GraphicView& v, QObject*) { v.alignSelectionAsColumn(2, AlignHelper::KeepPositions); }},
        {"alignTopEdges:", [](GraphicView& v, QObject*) { v.alignSelectionAsRow(0, AlignHelper::KeepPositions); }},
        {"alignHorizontalCenters:", [](GraphicView& v, QObject*) { v.alignSelectionAsRow(1, AlignHelper::KeepPositions); }},
        {"alignBottomEdges:", [](GraphicView& v, QObject*) { v.alignSelectionAsRow(2, AlignHelper::KeepPositions); }},
        {"distributeColumn:", [](GraphicView& v, QObject*) { v.alignSelectionAsColumn(1, AlignHelper::CanvasSpacing); }},
        {"distributeRow:", [](GraphicView& v, QObject*) { v.alignSelectionAsRow(1, AlignHelper::CanvasSpacing); }},
        {"alignColumn:", [](GraphicView& v, QObject*) {
             // Unlike the entries with a fixed edge, this one takes the alignment from the
             // canvas's own column setting, so the same command can line up left edges on one
             // canvas and centers on another. The setting belongs to the model, so a view without
             // one does nothing.
             if (KMModel* model = v.graphModel())
                 v.alignSelectionAsColumn(model->columnAlignment(), AlignHelper::KeepPositions);
         }},
        {"alignRow:", [](GraphicView& v, QObject*) {
             // The row counterpart of "alignColumn:": the canvas's row setting picks the edge, 0
             // for top, 1 for centers and 2 for bottom, the same numbers the fixed row entries
             // pass. KeepPositions is the spacing argument here, where "distributeRow:" passes
             // CanvasSpacing.
             if (KMModel* model = v.graphModel())
                 v.alignSelectionAsRow(model->rowAlignment(), AlignHelper::KeepPositions);
         }},
        // Guides and page breaks.
        {"showGuides:", [](GraphicView& v, QObject*) { v.showGuides(); }},
        {"lockGuides:", [](GraphicView& v, QObject*) { v.lockGuides(); }},
        {"toggleSmartAndDistanceGuides:", [](GraphicView& v, QObject*) { v.toggleSmartAndDistanceGuides(); }},
        {"toggleSmartGuides:", [](GraphicView& v, QObject*) { v.toggleSmartGuides(); }},
        {"toggleDistanceGuides:", [](GraphicView& v, QObject*) { v.toggleDistanceGuides(); }},
        {"clearGuides:", [](GraphicView& v, QObject*) { v.clearGuides(); }},
        {"togglePageBreaks:", [](GraphicView& v, QObject*) { v.togglePageBreaks(); }},
        {"toggleHyphenation:", [](GraphicView& v, QObject*) { v.allowHyphenation(true); }},
        // Relationship selections.
        {"selectSimilar:", [](GraphicView& v, QObject*) { v.selectRelationship(GraphicView::Relationship::Similar, v.selectedGraphics()); }},
        {"selectRelated:", [](GraphicView& v, QObject*) { v.selectRelated(); }},
        {"selectAncestors:", [](GraphicView& v, QObject*) { v.selectRelationship(GraphicView::Relationship::Ancestors, v.selectedGraphics()); }},
        {"selectDescendents:", [](GraphicView& v, QObject*) { v.selectRelationship(GraphicView::Relationship::Descendents, v.selectedGraphics()); }},
        {"selectSimilarGraphicsToTarget:", [](GraphicView& v, QObject*) { v.selectRelationshipToTarget(GraphicView::Relationship::Similar); }},
        {"selectRelatedGraphicsToTarget:", [](GraphicView& v, QObject*) { v.selectRelationshipToTarget(GraphicView::Relationship::Related); }},
        {"selectAncestorGraphicsToTarget:", [](GraphicView& v, QObject*) { v.selectRelationshipToTarget(GraphicView::Relationship::Ancestors); }},
        {"selectDescendentGraphicsToTarget:", [](GraphicView& v, QObject*) { v.selectRelationshipToTarget(GraphicView::Relationship::Descendents); }},
        {"selectNeighborGraphicsToTarget:", [](GraphicView& v, QObject*) { v.selectRelationshipToTarget(GraphicView::Relationship::Descendents); }},
        // Stacking order.
        {"bringToFront:", [](GraphicView& v, QObject*) { v.bringGraphicsToFront(v.orderedSelectedGraphics()); }},
        {"bringForward:", [](GraphicView& v, QObject*) { v.bringGraphicsForward(v.orderedSelectedGraphics()); }},
        {"sendToBack:", [](GraphicView& v, QObject*) { v.sendGraphicsToBack(v.orderedSelectedGraphics()); }},
        {"sendBackward:", [](GraphicView& v, QObject*) { v.sendGraphicsBackward(v.orderedSelectedGraphics()); }},
        {"bringTargetToFront:", [](GraphicView& v, QObject*) { v.bringGraphicsToFront(v.targetGraphicList()); }},
        {"bringTargetForward:", [](GraphicView& v, QObject*) { v.bringGraphicsForward(v.targetGraphicList()); }},
        {"sendTargetToBack:", [](GraphicView& v, QObject*) { v.sendGraphicsToBack(v.targetGraphicList()); }},
        {"sendTargetBackward:", [](GraphicView& v, QObject*) { v.sendGraphicsBackward(v.targetGraphicList()); }},
        // Size.
        {"makeSameWidth:", [](GraphicView& v, QObject*) { v.makeSameSize(true, false); }},
        {"makeSameHeight:", [](GraphicView& v, QObject*) { v.makeSameSize(false, true); }},
        {"makeSameSize:", [](GraphicView& v, QObject*) { v.makeSameSize(true, true); }},
        {"sizeToFitImage:", [](GraphicView& v, QObject*) { v.sizeSelectionToFitImage(); }},
        {"makeNaturalSize:", [](GraphicView& v, QObject*) { v.makeSelectionNaturalSize(); }},
        // Grid.
        {"toggleSnapsToGrid:", [](GraphicView& v, QObject*) { v.toggleSnapsToGrid(); }},
        {"snapsToGridMenuAction:", [](GraphicView& v, QObject* sender) { v.snapsToGridMenuAction(sender); }},
        {"showsGridMenuAction:", [](GraphicView& v, QObject*) { v.showsGridMenuAction(); }},
        {"gridCenters:", [](GraphicView& v, QObject*) { v.gridCenters(); }},
        {"gridSelectedGraphicsAction:", [](GraphicView& v, QObject*) { v.adjustSelectionToGrid(true, false); }},
        {"sizeToGridSelectedGraphicsAction:", [](GraphicView& v, QObject*) { v.adjustSelectionToGrid(false, true); }},
    };
    // Returning a reference is sound because the table is static and lives as long as the process,
    // not just for this call.
    return table;
}

} // namespace GraphicViewActionsDetail

// Tells the responder chain whether this view has the command at all, by name only. It looks at
// neither the selection nor the document, so true does not mean that the command can run now. A
// name missing from the table gives false, and the command can then be offered to another
// responder.
bool GraphicView::respondsToAction(const QString& action) const
{
    return GraphicViewActionsDetail::actions().contains(action);
}

// Runs the command through the shared table on this view. The sender is handed on untouched,
// because entries such as "setCanvasUnits:" read the tag of the menu item behind it and
// "snapsToGridMenuAction:" reads its state. The result is the table's own answer, passed back to
// the caller.
bool GraphicView::performAction(const QString& action, QObject* sender)
{
    return GraphicViewActionsDetail::actions().perform(*this, action, sender);
}

Responder* GraphicView::nextResponder() const
{
    // The search starts at the parent widget, since one begun at this view could come back to the
    // view itself and the chain would never move on. A view without a parent passes null to the
    // search.
    return Responder::nearestResponder(parentWidget());
}

// Hands everything that the model's allGraphics() lists to the selection. There is no test of the
// layer here, in contrast to selectRelated, which leaves out graphics on hidden or locked layers
// when it gathers its own starting set.
void GraphicView::selectAll()
{
    KMSelection* selected = selection();
    KMModel* model = graphModel();
    // Both are needed: the model supplies the graphics and the selection receives them. A view
    // that lacks either leaves things as they are.
    if (!selected || !model)
        return;
    // The model lists its graphics as Ref handles while the selection takes plain pointers, so the
    // list is converted first. The pointers carry no ownership.
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : model->allGraphics())
        graphics.append(graphic.get());
    // The whole list goes over in one call instead of one graphic at a time, so the selection is
    // dealt with once however many graphics there are. An empty canvas passes an empty list.
    selected->selectGraphics(graphics);
}

// The counterpart of selectAll. It needs only the selection and not the model, so it works on a
// view that has a selection whatever its canvas holds.
void GraphicView::deselectAll()
{
    if (KMSelection* selected = selection())
        selected->clearSelection();
}
