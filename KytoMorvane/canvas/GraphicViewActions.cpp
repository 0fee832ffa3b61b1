// The canvas view's commands in the responder chain: the table of the commands it performs (each
// calls the view's own operation) and their validation. A command whose operation the view does
// not have is not in the table, so its menu item is disabled.
#include "canvas/GraphicView.h"

#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "graphics/KMSelection.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"

#include <QSet>

namespace GraphicViewActionsDetail {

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
    return 2;
}

bool GraphicView::validateMenuItem(MenuItem& item)
{
    const int answer = validateSelector(item.action());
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
