// The canvas view's commands in the responder chain: the table of the commands it performs (each
// calls the view's own operation) and their validation. A command whose operation the view does
// not have is not in the table, so its menu item is disabled.
#include "canvas/GraphicView.h"

#include "shell/KMAbstractDocument.h"
#include "tools/AlignHelper.h"
#include "tools/TextAlignHelper.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/SolidGraphic.h"
#include "graphics/Subgraph.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"

#include <QSet>

#include <algorithm>

namespace GraphicViewActionsDetail {

// A layout that could not start is told to the user (its program missing or failing to start).
template <typename Command>
void runLayoutCommand(Command command)
{
    KMError error;
    if (!command(&error) && !error.isNull())
        KMAbstractDocument::presentError(error);
}

const ActionTable<GraphicView>& actions()
{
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
             if (KMModel* model = v.graphModel())
                 v.alignSelectionAsColumn(model->columnAlignment(), AlignHelper::KeepPositions);
         }},
        {"alignRow:", [](GraphicView& v, QObject*) {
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
    return table;
}

// Commands a read-only document refuses whatever the selection.
bool refusedWhenReadOnly(const QString& action)
{
    static const QSet<QString> refused{
        QStringLiteral("unionShapes:"), QStringLiteral("intersectShapes:"), QStringLiteral("subtractShapes:"),
        QStringLiteral("unlock:"), QStringLiteral("lock:"), QStringLiteral("autoLayoutSelection:"), QStringLiteral("autoLayout:"),
        QStringLiteral("selectAll:"), QStringLiteral("bringToFront:"), QStringLiteral("bringForward:"),
        QStringLiteral("sendBackward:"), QStringLiteral("sendToBack:"), QStringLiteral("selectSimilar:"),
        QStringLiteral("removePointsAction:"), QStringLiteral("sizeToFitImage:"), QStringLiteral("group:"),
        QStringLiteral("groupAsSubgraph:"), QStringLiteral("ungroup:"), QStringLiteral("expandSubgraph:"),
        QStringLiteral("collapseSubgraph:"), QStringLiteral("makeTable:"), QStringLiteral("insertTableRow:"),
        QStringLiteral("insertTableColumn:"), QStringLiteral("selectRow:"), QStringLiteral("selectColumn:"),
        QStringLiteral("selectRelated:"), QStringLiteral("addChild:"), QStringLiteral("addSibling:"), QStringLiteral("addParent:"),
        QStringLiteral("addSpouse:"), QStringLiteral("addAunt:"), QStringLiteral("selectDescendents:"), QStringLiteral("paste:"),
        QStringLiteral("pasteAsPlainText:"), QStringLiteral("clearGuides:"), QStringLiteral("copyTargetToToolbar:"),
        QStringLiteral("copyAsPDF:"), QStringLiteral("copyAsTIFF:"), QStringLiteral("copyAsEPS:"), QStringLiteral("copyAsPICT:"),
        QStringLiteral("copyAsAppleScript:"), QStringLiteral("duplicate:"), QStringLiteral("copy:"),
        QStringLiteral("gridSelectedGraphicsAction:"), QStringLiteral("sizeToGridSelectedGraphicsAction:"), QStringLiteral("delete:"),
        QStringLiteral("cut:"), QStringLiteral("alignLeftEdges:"), QStringLiteral("alignRightEdges:"), QStringLiteral("alignTopEdges:"),
        QStringLiteral("alignBottomEdges:"), QStringLiteral("alignHorizontalCenters:"), QStringLiteral("alignVerticalCenters:"),
        QStringLiteral("distributeRow:"), QStringLiteral("distributeColumn:"), QStringLiteral("makeSameWidth:"),
        QStringLiteral("makeSameSize:"), QStringLiteral("makeSameHeight:"), QStringLiteral("alignTop:"), QStringLiteral("alignMiddle:"),
        QStringLiteral("alignBottom:"), QStringLiteral("alignLeft:"), QStringLiteral("alignCenter:"), QStringLiteral("alignJustified:"),
        QStringLiteral("alignRight:"), QStringLiteral("selectGraphicAbove:"), QStringLiteral("selectGraphicBelow:"),
        QStringLiteral("selectGraphicLeft:"), QStringLiteral("selectGraphicRight:"), QStringLiteral("newGraphicAbove:"),
        QStringLiteral("newGraphicBelow:"), QStringLiteral("newGraphicLeft:"), QStringLiteral("newGraphicRight:"),
        QStringLiteral("newConnectedGraphicAbove:"), QStringLiteral("newConnectedGraphicBelow:"),
        QStringLiteral("newConnectedGraphicLeft:"), QStringLiteral("newConnectedGraphicRight:"), QStringLiteral("newHorizontalGuide:"),
        QStringLiteral("newVerticalGuide:"), QStringLiteral("alignMiddleCenter:"),
    };
    return refused.contains(action);
}

bool needsTwoParticipants(const QString& action)
{
    static const QSet<QString> set{
        QStringLiteral("alignLeftEdges:"), QStringLiteral("alignRightEdges:"), QStringLiteral("alignTopEdges:"),
        QStringLiteral("alignBottomEdges:"), QStringLiteral("alignHorizontalCenters:"), QStringLiteral("alignVerticalCenters:"),
        QStringLiteral("distributeRow:"), QStringLiteral("distributeColumn:"), QStringLiteral("alignRow:"),
        QStringLiteral("alignColumn:"), QStringLiteral("makeSameWidth:"), QStringLiteral("makeSameSize:"),
        QStringLiteral("makeSameHeight:"),
    };
    return set.contains(action);
}

bool isTextAlignment(const QString& action)
{
    static const QSet<QString> set{QStringLiteral("alignLeft:"), QStringLiteral("alignCenter:"), QStringLiteral("alignRight:"),
                                   QStringLiteral("alignJustified:")};
    return set.contains(action);
}

bool isTextPlacement(const QString& action)
{
    static const QSet<QString> set{QStringLiteral("alignTop:"), QStringLiteral("alignMiddle:"), QStringLiteral("alignBottom:")};
    return set.contains(action);
}

bool isStacking(const QString& action)
{
    static const QSet<QString> set{QStringLiteral("bringToFront:"), QStringLiteral("bringForward:"), QStringLiteral("sendToBack:"),
                                   QStringLiteral("sendBackward:")};
    return set.contains(action);
}

} // namespace GraphicViewActionsDetail

bool GraphicView::respondsToAction(const QString& action) const
{
    return GraphicViewActionsDetail::actions().contains(action);
}

bool GraphicView::performAction(const QString& action, QObject* sender)
{
    return GraphicViewActionsDetail::actions().perform(*this, action, sender);
}

int GraphicView::validateSelector(const QString& action) const
{
    const bool readOnly = m_controller && m_controller->isDocumentReadOnly();
    if (readOnly && GraphicViewActionsDetail::refusedWhenReadOnly(action))
        return 0;
    if (action == QLatin1String("selectAll:")) {
        KMModel* model = graphModel();
        if (!model)
            return 0;
        for (const Ref<KMLayer>& layer : model->combinedLayers()) {
            if (!layer->isLocked() && layer->isVisible() && !layer->graphics().isEmpty())
                return 1;
        }
        return 0;
    }
    if (action == QLatin1String("zoomToSelection:") || action == QLatin1String("scrollSelectionToVisible:")
        || action == QLatin1String("delete:") || action == QLatin1String("copy:") || action == QLatin1String("cut:")
        || action == QLatin1String("duplicate:") || action == QLatin1String("copyAsPDF:")
        || action == QLatin1String("copyAsTIFF:"))
        return selectedGraphics().isEmpty() ? 0 : 1;
    if (action == QLatin1String("paste:") || action == QLatin1String("pasteAsPlainText:")) {
        const Pasteboard pasteboard = Pasteboard::generalPasteboard();
        const bool pastable = !pasteboard.availableTypeFromArray({QStringLiteral("KytoMorvane Graphic Format"), Pasteboard::FilenamesType,
                                                                  Pasteboard::RTFType, Pasteboard::StringType}).isEmpty()
            || pasteboard.hasImage();
        return pastable ? 1 : 0;
    }
    const QList<Graphic*> selected = selectedGraphics();
    const auto anyOf = [&selected](auto test) { return std::any_of(selected.cbegin(), selected.cend(), test); };
    const bool groupOpen = innermostOpenGroup() != nullptr;
    if (action == QLatin1String("collapseSubgraph:") || action == QLatin1String("expandSubgraph:")) {
        const bool collapse = action == QLatin1String("collapseSubgraph:");
        return anyOf([collapse](Graphic* g) {
                   auto* subgraph = dynamic_cast<Subgraph*>(g);
                   return subgraph && subgraph->isCollapsed() != collapse;
               })
            ? 1
            : 0;
    }
    if (action == QLatin1String("group:") || action == QLatin1String("groupAsSubgraph:")) {
        if (selected.isEmpty())
            return 0;
        KMModel* canvas = selected.first()->model();
        if (anyOf([canvas](Graphic* g) { return g->model() != canvas; }))
            return 0;
        return Group::groupableGraphics(selected).size() >= 2 ? 1 : 0;
    }
    if (action == QLatin1String("makeTable:"))
        return !groupOpen && anyOf([](Graphic* g) {
                   return dynamic_cast<SolidGraphic*>(g) && !g->isLocked() && !g->isLineLabel() && !g->group();
               })
            ? 1
            : 0;
    if (action == QLatin1String("insertTableRow:") || action == QLatin1String("insertTableColumn:")
        || action == QLatin1String("selectRow:") || action == QLatin1String("selectColumn:"))
        return tableCommandCell(true) ? 1 : 0;
    if (action == QLatin1String("ungroup:"))
        return anyOf([](Graphic* g) { return !g->isLocked() && dynamic_cast<Group*>(g); }) ? 1 : 0;
    if (action == QLatin1String("lock:"))
        return !groupOpen && anyOf([](Graphic* g) { return !g->isLocked(); }) ? 1 : 0;
    if (action == QLatin1String("unlock:"))
        return !groupOpen && anyOf([](Graphic* g) { return g->isLocked(); }) ? 1 : 0;
    if (GraphicViewActionsDetail::needsTwoParticipants(action)) {
        // Every unlocked graphic counts, and one locked graphic may be the fixed reference.
        const qsizetype locked = AlignHelper::lockedGraphics(selected).size();
        return selected.size() - locked + std::min<qsizetype>(locked, 1) >= 2 ? 1 : 0;
    }
    if (GraphicViewActionsDetail::isTextAlignment(action))
        return TextAlignHelper::canAlignGraphics(selected) ? 1 : 0;
    if (GraphicViewActionsDetail::isTextPlacement(action))
        return TextAlignHelper::canPlaceGraphics(selected) ? 1 : 0;
    if (action == QLatin1String("alignMiddleCenter:"))
        return TextAlignHelper::canAlignGraphics(selected) || TextAlignHelper::canPlaceGraphics(selected) ? 1 : 0;
    if (GraphicViewActionsDetail::isStacking(action)) {
        if (groupOpen)
            return 0;
        const bool forward = action == QLatin1String("bringToFront:") || action == QLatin1String("bringForward:");
        return canRestack(forward) ? 1 : 0;
    }
    if (action == QLatin1String("gridSelectedGraphicsAction:") || action == QLatin1String("sizeToGridSelectedGraphicsAction:"))
        return anyOf([](Graphic* g) { return !g->isLocked(); }) ? 1 : 0;
    if (action == QLatin1String("gridCenters:") || action == QLatin1String("sizeToFitImage:")
        || action == QLatin1String("makeNaturalSize:") || action == QLatin1String("selectSimilar:")
        || action == QLatin1String("selectAncestors:") || action == QLatin1String("selectDescendents:"))
        return selected.isEmpty() ? 0 : 1;
    return 2;
}

bool GraphicView::canRestack(bool forward) const
{
    KMSelection* sel = selection();
    const QList<Graphic*> candidates = filterLockedGraphics(sel ? sel->orderedSelectedGraphics() : QList<Graphic*>());
    if (candidates.isEmpty() || candidates.size() >= graphics().size())
        return false;
    // A candidate can move when it is not at its end of its layer's run and the graphic it would
    // pass is not a candidate moving the same way ahead of it.
    for (qsizetype k = 0; k < candidates.size(); ++k) {
        Graphic* graphic = candidates.at(k);
        KMLayer* layer = graphic->layer();
        KMModel* model = layer ? layer->model() : nullptr;
        if (!model)
            return false;
        const auto [start, count] = layer->graphicRange();
        const qsizetype index = model->indexOfGraphic(graphic);
        if (start == NSNotFound || index == NSNotFound || index < start || index >= start + count)
            return false;
        if (forward) {
            if (index == start)
                continue;
            if (k == 0 || !candidates.mid(0, k).contains(model->graphicAtIndex(index - 1)))
                return true;
        } else {
            if (index == start + count - 1)
                continue;
            if (k == candidates.size() - 1 || !candidates.mid(k + 1).contains(model->graphicAtIndex(index + 1)))
                return true;
        }
    }
    return false;
}

bool GraphicView::validateMenuItem(MenuItem& item)
{
    const QString action = item.action();
    // The two-state toolbar items name the command they will run; the smart commands read it.
    if (action == QLatin1String("smartGroup:") || action == QLatin1String("smartUngroup:")) {
        const int g = validateSelector(QStringLiteral("group:"));
        const int u = validateSelector(QStringLiteral("ungroup:"));
        const bool primary = action == QLatin1String("smartGroup:");
        setSmartItemState(item.qAction(), (g == 1) == primary ? QStringLiteral("Group") : QStringLiteral("Ungroup"));
        return primary ? (g != 0 || u != 0) : (g != 0 && u != 0);
    }
    if (action == QLatin1String("smartLock:") || action == QLatin1String("smartUnlock:")) {
        if (innermostOpenGroup())
            return false;
        const QList<Graphic*> selected = selectedGraphics();
        const bool someLocked = std::any_of(selected.cbegin(), selected.cend(), [](Graphic* g) { return g->isLocked(); });
        const bool someUnlocked = std::any_of(selected.cbegin(), selected.cend(), [](Graphic* g) { return !g->isLocked(); });
        const bool primary = action == QLatin1String("smartLock:");
        setSmartItemState(item.qAction(), someLocked == primary ? QStringLiteral("Unlocked") : QStringLiteral("Locked"));
        return primary ? !selected.isEmpty() : (someLocked && someUnlocked);
    }
    const int answer = validateSelector(action);
    return answer != 0;
}

Responder* GraphicView::nextResponder() const
{
    return Responder::nearestResponder(parentWidget());
}

void GraphicView::selectAll()
{
    KMSelection* selected = selection();
    KMModel* model = graphModel();
    if (!selected || !model)
        return;
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : model->allGraphics())
        graphics.append(graphic.get());
    selected->selectGraphics(graphics);
}

void GraphicView::deselectAll()
{
    if (KMSelection* selected = selection())
        selected->clearSelection();
}
