#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"
#include "shell/ColorSyncAssignHelper.h"
#include "shell/ColorSyncConvertHelper.h"
#include "shell/KMAbstractDocument.h"
#include "ColorSync/KAColorProfile.h"
#include "window/RulerAccessoryView.h"
#include "window/ZoomScrollView.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"
#include "AppKit/ToolbarItem.h"
#include "AppKit/Window.h"

#include <QSet>

namespace MorvaneWindowControllerCommandsDetail {

// The profile a proofing-device item stands for: the named device, or the working spaces.
Ref<KAColorProfile> proofProfileOfItem(const MenuItem& item)
{
    const QString device = item.qAction() ? item.representedObject().toString() : QString();
    return device.isEmpty() ? KAColorProfile::workingCMYKProfile() : KAColorProfile::proofProfileForDeviceProfileName(device);
}

const ActionTable<MorvaneWindowController>& actions()
{
    static const ActionTable<MorvaneWindowController> table{
        {"previousZoom:", [](MorvaneWindowController& c, QObject*) { c.previousZoom(); }},
        {"newEditorWindow:", [](MorvaneWindowController& c, QObject*) { c.newEditorWindow(); }},
        {"toggleRulers:", [](MorvaneWindowController& c, QObject*) { c.setRulersShouldBeVisible(!c.rulersShouldBeVisible()); }},
        {"checkSpelling:", [](MorvaneWindowController& c, QObject*) { c.checkSpelling(); }},
        {"assignColorProfile:", [](MorvaneWindowController& c, QObject*) {
             if (c.document())
                 ColorSyncAssignHelper::assignProfileForDocument(c.document(), c.window());
         }},
        {"convertToColorProfile:", [](MorvaneWindowController& c, QObject*) {
             if (c.document())
                 ColorSyncConvertHelper::convertProfileForDocument(c.document(), c.window());
         }},
        {"toggleSoftProofing:", [](MorvaneWindowController& c, QObject*) {
             if (c.document())
                 c.document()->setSoftProofColors(!c.document()->softProofColors());
         }},
        {"chooseProofingDevice:", [](MorvaneWindowController& c, QObject* sender) {
             if (const Ref<KAColorProfile> profile = proofProfileOfItem(MenuItem::fromSender(sender)); profile && c.document())
                 c.document()->setProofingProfile(profile);
         }},
    };
    return table;
}

// Commands a read-only document refuses in its windows.
bool refusedWhenReadOnly(const QString& action)
{
    static const QSet<QString> refused{
        QStringLiteral("newLayerOrSharedLayer:"), QStringLiteral("removeLayers:"), QStringLiteral("newLayer:"),
        QStringLiteral("duplicateLayer:"), QStringLiteral("newSharedLayer:"), QStringLiteral("mergeLayerDown:"),
        QStringLiteral("removeLayersAction:"), QStringLiteral("deleteLayer:"), QStringLiteral("selectAllInLayer:"),
        QStringLiteral("newWorksheet:"), QStringLiteral("duplicateWorksheet:"), QStringLiteral("deleteWorksheet:"),
        QStringLiteral("removeCanvasesAction:"), QStringLiteral("pickDiagramStyle:"), QStringLiteral("checkSpelling:"),
    };
    return refused.contains(action);
}

ZoomScrollView* scrollViewOf(GraphicView* view)
{
    return view ? dynamic_cast<ZoomScrollView*>(view->enclosingScrollView()) : nullptr;
}

} // namespace MorvaneWindowControllerCommandsDetail

bool MorvaneWindowController::isForwardedAction(const QString& action)
{
    static const QSet<QString> forwarded = [] {
        QSet<QString> set;
        for (const char* name : {
                 // grouping and locking
                 "smartGroup:", "smartUngroup:", "smartLock:", "smartUnlock:", "group:", "groupAsSubgraph:", "ungroup:", "lock:",
                 "unlock:", "collapseSubgraph:", "expandSubgraph:",
                 // grid, guides, page breaks
                 "toggleSnapsToGrid:", "toggleSmartAndDistanceGuides:", "showGuides:", "lockGuides:", "clearGuides:",
                 "toggleSmartGuides:", "toggleDistanceGuides:", "togglePageBreaks:", "snapsToGridMenuAction:",
                 "showsGridMenuAction:", "gridSelectedGraphicsAction:", "sizeToGridSelectedGraphicsAction:",
                 // clipboard
                 "copy:", "cut:", "paste:", "delete:", "duplicate:", "copyAsPDF:", "copyAsTIFF:", "copyAsEPS:", "copyAsPICT:",
                 "copyAsAppleScript:", "editLinkBack:",
                 // styles
                 "synchronizeStyle:", "reapplyStyle:",
                 // selection
                 "selectAll:", "selectSimilar:", "selectAncestors:", "selectDescendents:", "selectRelated:",
                 "selectAncestorGraphicsToTarget:", "selectRelatedGraphicsToTarget:", "selectDescendentGraphicsToTarget:",
                 "selectGraphicAbove:", "selectGraphicBelow:", "selectGraphicLeft:", "selectGraphicRight:",
                 // new graphics
                 "newGraphicAbove:", "newGraphicBelow:", "newGraphicLeft:", "newGraphicRight:", "newConnectedGraphicAbove:",
                 "newConnectedGraphicBelow:", "newConnectedGraphicLeft:", "newConnectedGraphicRight:", "placeImage:",
                 // size and shape
                 "makeNaturalSize:", "sizeToFitImage:", "makeSameWidth:", "makeSameSize:", "makeSameHeight:",
                 "removePointsAction:", "toggleShapePointsEditable:", "unionShapes:", "intersectShapes:", "subtractShapes:",
                 // alignment
                 "alignLeftEdges:", "alignRightEdges:", "alignTopEdges:", "alignBottomEdges:", "alignHorizontalCenters:",
                 "alignVerticalCenters:", "distributeRow:", "distributeColumn:",
                 // text alignment
                 "alignTop:", "alignMiddle:", "alignBottom:", "alignLeft:", "alignCenter:", "alignJustified:", "alignRight:",
                 "alignMiddleCenter:", "toggleHyphenation:",
                 // tables
                 "makeTable:", "insertTableRow:", "insertTableColumn:", "selectRow:", "selectColumn:",
                 // arrangement
                 "bringToFront:", "bringForward:", "sendBackward:", "sendToBack:",
                 // layout
                 "autoLayout:", "autoLayoutSelection:",
                 // view
                 "scrollSelectionToVisible:", "zoomToSelection:",
                 // zoom (the scroll view's)
                 "zoomIn:", "zoomOut:", "zoomTo100Percent:", "toggleFitInWindow:",
             })
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return forwarded.contains(action);
}

bool MorvaneWindowController::respondsToAction(const QString& action) const
{
    using namespace MorvaneWindowControllerCommandsDetail;
    if (actions().contains(action))
        return true;
    if (!isForwardedAction(action))
        return false;
    if (m_graphicView && m_graphicView->respondsToAction(action))
        return true;
    ZoomScrollView* scroll = scrollViewOf(m_graphicView);
    return scroll && scroll->respondsToAction(action);
}

bool MorvaneWindowController::performAction(const QString& action, QObject* sender)
{
    if (MorvaneWindowControllerCommandsDetail::actions().perform(*this, action, sender))
        return true;
    if (!isForwardedAction(action))
        return false;
    singleModelAction(action, sender);
    return true;
}

void MorvaneWindowController::singleModelAction(const QString& action, QObject* sender)
{
    GraphicView* view = m_graphicView;
    if (!view)
        return;
    // Copy leaves the focus where it is; every other command makes the canvas the focus.
    if (action != QLatin1String("copy:") && !view->hasFocus() && view->isVisible())
        view->setFocus();
    if (view->respondsToAction(action)) {
        view->performAction(action, sender);
        return;
    }
    if (ZoomScrollView* scroll = MorvaneWindowControllerCommandsDetail::scrollViewOf(view); scroll && scroll->respondsToAction(action))
        scroll->performAction(action, sender);
}

bool MorvaneWindowController::validateMenuItem(MenuItem& item)
{
    using namespace MorvaneWindowControllerCommandsDetail;
    const QString action = item.action();
    if (isDocumentReadOnly() && refusedWhenReadOnly(action))
        return false;
    if (isForwardedAction(action)) {
        if (m_graphicView && m_graphicView->respondsToAction(action))
            return m_graphicView->validateMenuItem(item);
        if (ZoomScrollView* scroll = scrollViewOf(m_graphicView); scroll && scroll->respondsToAction(action))
            return scroll->validateMenuItem(item);
    }
    if (action == QLatin1String("previousZoom:"))
        return true;
    if (action == QLatin1String("checkSpelling:"))
        return document() != nullptr;
    if (action == QLatin1String("toggleRulers:")) {
        item.setState(m_rulersShouldBeVisible);
        return true;
    }
    if (action == QLatin1String("assignColorProfile:") || action == QLatin1String("convertToColorProfile:"))
        return document() && !isDocumentReadOnly();
    if (action == QLatin1String("toggleSoftProofing:")) {
        item.setState(document() && document()->softProofColors());
        return document() != nullptr;
    }
    if (action == QLatin1String("chooseProofingDevice:")) {
        const Ref<KAColorProfile> profile = proofProfileOfItem(item);
        item.setState(document() && profile && document()->proofingProfile()->isEqualToProfile(profile.get()));
        return document() != nullptr && profile;
    }
    if (action == QLatin1String("newEditorWindow:")) {
        item.setTitle(KMLocalizedString(QStringLiteral("New Window on \u201c%1\u201d")).arg(document() ? document()->displayName() : QString()));
        return document() != nullptr;
    }
    return false;
}

bool MorvaneWindowController::validateToolbarItem(ToolbarItem& item)
{
    if (QWidget* shownIn = item.toolbarWindow(); shownIn && isWindowLoaded() && shownIn != window())
        return item.isEnabled();
    GraphicView* view = m_graphicView;
    if (!view)
        return false;
    if (isForwardedAction(item.action()) && view->respondsToAction(item.action()))
        return view->validateToolbarItem(item);
    return view->validateSelector(item.action()) == 1;
}

MorvaneWindowController* MorvaneWindowController::newEditorWindow()
{
    KMAbstractDocument* shownDocument = document();
    if (!shownDocument)
        return nullptr;
    auto* made = qobject_cast<MorvaneWindowController*>(shownDocument->makeNewWindowController());
    if (!made)
        return nullptr;
    // The new window starts as this one looks now.
    made->setInitialPropertyListRepresentation(propertyListRepresentation());
    constexpr int kCascadeOffset = 22; // pixels down and right of this window
    if (isWindowLoaded() && made->window())
        made->window()->move(window()->pos() + QPoint(kCascadeOffset, kCascadeOffset));
    made->showWindow();
    return made;
}

void MorvaneWindowController::setRulersShouldBeVisible(bool visible)
{
    if (visible == m_rulersShouldBeVisible)
        return;
    m_rulersShouldBeVisible = visible;
    if (!m_graphicView)
        return;
    m_graphicView->setRulersVisible(visible);
    if (visible && m_rulerAccessoryView)
        m_rulerAccessoryView->setNeedsUpdate();
    // The rulers take room from the canvas: a canvas fitted to the window is fitted again.
    if (ZoomScrollView* scroll = MorvaneWindowControllerCommandsDetail::scrollViewOf(m_graphicView); scroll && scroll->fitInWindow())
        scroll->setFitInWindow(true);
    m_graphicView->checkCanvasSize();
}

void MorvaneWindowController::previousZoom()
{
    KMModel* model = m_currentModel.get();
    ZoomRecord* record = zoomRecordForModel(model);
    ZoomScrollView* scroll = MorvaneWindowControllerCommandsDetail::scrollViewOf(m_graphicView);
    if (!record || !scroll)
        return;
    const double previous = record->previous;
    if (previous == 0) {
        scroll->setFitInWindow(true);
    } else {
        scroll->setFitInWindow(false);
        scroll->setZoom(previous);
    }
    zoomChanged(model);
}
