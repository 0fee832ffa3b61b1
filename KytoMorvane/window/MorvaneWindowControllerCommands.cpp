/*
 * Runs and validates the menu, toolbar and keyboard commands of a document window, which arrive as
 * names ending in a colon. A command is looked up first in the controller's own action tables; a
 * name on the forwarded list goes to the canvas, or failing that to the scroll view around it.
 * Menu and toolbar validation follows the same split, and besides enabling an item it updates
 * titles, states, images and submenus. The canvas pointer and the current model are the shared
 * state behind nearly every answer, and either can be null. The remaining methods carry out
 * window-level commands: opening a second window, starting or ending a presentation, showing
 * rulers and returning to the previous zoom.
 */
#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"
#include "shell/ColorSyncAssignHelper.h"
#include "shell/ColorSyncConvertHelper.h"
#include "shell/KMAbstractDocument.h"
#include "ColorSync/KAColorProfile.h"
#include "window/KMPresentationController.h"
#include "window/RulerAccessoryView.h"
#include "window/ZoomScrollView.h"
#include "shell/KytoMorvaneBundle.h"

#include "KytoAppKit/KAToolbarItem.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/ToolbarItem.h"
#include "AppKit/Window.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "document/ColorSyncPanels.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <algorithm>

#include <QSet>

namespace MorvaneWindowControllerCommandsDetail {

// The profile a proofing-device item stands for: the named device, or the working spaces.
Ref<KAColorProfile> proofProfileOfItem(const MenuItem& item)
{
    // An item with no QAction is treated like one with an empty device name, so both give the
    // working CMYK profile. The chooseProofingDevice: command and its validation both come through
    // here, so the ticked item and the profile it applies agree.
    const QString device = item.qAction() ? item.representedObject().toString() : QString();
    return device.isEmpty() ? KAColorProfile::workingCMYKProfile() : KAColorProfile::proofProfileForDeviceProfileName(device);
}

// The table is built on the first call and shared by all controllers, so its entries must not
// capture a particular window; the controller is passed in on each call. A name added here also
// needs a branch in validateMenuItem, which disables names it does not know.
const ActionTable<MorvaneWindowController>& actions()
{
    // Scrolling names act on worksheets here: scrollPageUp: goes to the previous worksheet and
    // scrollPageDown: to the next, while the two document-edge names differ only in the flag given
    // to displayEndOfDocument.
    static const ActionTable<MorvaneWindowController> table{
        {"previousZoom:", [](MorvaneWindowController& c, QObject*) { c.previousZoom(); }},
        {"pickDiagramStyle:", [](MorvaneWindowController& c, QObject*) { c.pickDiagramStyle(); }},
        {"newEditorWindow:", [](MorvaneWindowController& c, QObject*) { c.newEditorWindow(); }},
        {"showPresentation:", [](MorvaneWindowController& c, QObject*) { c.showPresentation(); }},
        {"toggleRulers:", [](MorvaneWindowController& c, QObject*) { c.toggleRulers(); }},
        {"toggleSidebar:", [](MorvaneWindowController& c, QObject*) { c.toggleSidebar(); }},
        {"toggleOutline:", [](MorvaneWindowController& c, QObject*) { c.toggleOutline(); }},
        {"toggleList:", [](MorvaneWindowController& c, QObject*) { c.toggleList(); }},
        {"toggleOutlineSidebar:", [](MorvaneWindowController& c, QObject*) { c.toggleOutlineSidebarAction(); }},
        {"toggleExtras:", [](MorvaneWindowController& c, QObject*) { c.toggleExtras(); }},
        {"scrollPageUp:", [](MorvaneWindowController& c, QObject*) { c.previousWorksheet(); }},
        {"scrollPageDown:", [](MorvaneWindowController& c, QObject*) { c.nextWorksheet(); }},
        {"scrollToBeginningOfDocument:", [](MorvaneWindowController& c, QObject*) { c.displayEndOfDocument(false); }},
        {"scrollToEndOfDocument:", [](MorvaneWindowController& c, QObject*) { c.displayEndOfDocument(true); }},
        {"performZoom:", [](MorvaneWindowController& c, QObject*) { c.performZoom(); }},
        {"checkSpelling:", [](MorvaneWindowController& c, QObject*) { c.checkSpelling(); }},
        {"assignColorProfile:", [](MorvaneWindowController& c, QObject*) {
             // The command can be invoked without validation having run, so the document is tested
             // again here and nothing happens without one.
             if (c.document())
                 ColorSyncAssignHelper::assignProfileForDocument(c.document(), c.window());
         }},
        {"convertToColorProfile:", [](MorvaneWindowController& c, QObject*) {
             if (c.document())
                 ColorSyncConvertHelper::convertProfileForDocument(c.document(), c.window());
         }},
        {"toggleSoftProofing:", [](MorvaneWindowController& c, QObject*) {
             // The new value is the opposite of the document's current flag, the same flag
             // validateMenuItem shows as the item's state.
             if (c.document())
                 c.document()->setSoftProofColors(!c.document()->softProofColors());
         }},
        {"chooseProofingDevice:", [](MorvaneWindowController& c, QObject* sender) {
             // The sender is what identifies the chosen device, so this entry is the one in the
             // table that uses it. A null profile leaves the document's proofing profile as it
             // was.
             if (const Ref<KAColorProfile> profile = proofProfileOfItem(MenuItem::fromSender(sender)); profile && c.document())
                 c.document()->setProofingProfile(profile);
         }},
    };
    return table;
}

// Commands a read-only document refuses in its windows.
bool refusedWhenReadOnly(const QString& action)
{
    // Matching is on the exact name, colon included. validateMenuItem consults this set before any
    // other test, so a name listed here is disabled in a read-only document whatever its own
    // branch would say.
    static const QSet<QString> refused{
        QStringLiteral("newLayerOrSharedLayer:"), QStringLiteral("removeLayers:"), QStringLiteral("newLayer:"),
        QStringLiteral("duplicateLayer:"), QStringLiteral("newSharedLayer:"), QStringLiteral("mergeLayerDown:"),
        QStringLiteral("removeLayersAction:"), QStringLiteral("deleteLayer:"), QStringLiteral("selectAllInLayer:"),
        QStringLiteral("newWorksheet:"), QStringLiteral("duplicateWorksheet:"), QStringLiteral("deleteWorksheet:"),
        QStringLiteral("removeCanvasesAction:"), QStringLiteral("pickDiagramStyle:"), QStringLiteral("checkSpelling:"),
    };
    return refused.contains(action);
}

// Gives null both for a missing view and for a view enclosed by some other kind of scroll view, so
// callers have to test the result before using it.
ZoomScrollView* scrollViewOf(GraphicView* view)
{
    return view ? dynamic_cast<ZoomScrollView*>(view->enclosingScrollView()) : nullptr;
}

} // namespace MorvaneWindowControllerCommandsDetail

// Tells only that a name may be handed on, not that the canvas or scroll view handles it at the
// moment. A new canvas command must be added to this list, or performAction returns false for it
// even though the canvas responds to it.
bool MorvaneWindowController::isForwardedAction(const QString& action)
{
    // The set is filled once, by a lambda that runs on the first call; later calls are a hash
    // lookup.
    static const QSet<QString> forwarded = [] {
        QSet<QString> set;
        // The groups are only for reading. The zoom names get no special route: singleModelAction
        // offers them to the canvas first, and they reach the scroll view because the canvas does
        // not respond to them.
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

// Names in the controller's own tables are answered without looking at the canvas. For a forwarded
// name the answer depends on the present canvas and its scroll view, so it can change when
// m_graphicView does.
bool MorvaneWindowController::respondsToAction(const QString& action) const
{
    using namespace MorvaneWindowControllerCommandsDetail;
    if (actions().contains(action) || canvasCommands().contains(action) || findCommands().contains(action)
        || feedbackCommands().contains(action))
        return true;
    if (!isForwardedAction(action))
        return false;
    if (m_graphicView && m_graphicView->respondsToAction(action))
        return true;
    ZoomScrollView* scroll = scrollViewOf(m_graphicView);
    return scroll && scroll->respondsToAction(action);
}

// The tables are tried from left to right and the first that performs the action ends the search,
// so a name present in two tables runs once, from the earlier one. For a forwarded name the result
// is true whether or not the canvas or scroll view took it: true means the command was claimed
// here.
bool MorvaneWindowController::performAction(const QString& action, QObject* sender)
{
    if (MorvaneWindowControllerCommandsDetail::actions().perform(*this, action, sender)
        || canvasCommands().perform(*this, action, sender) || findCommands().perform(*this, action, sender)
        || feedbackCommands().perform(*this, action, sender))
        return true;
    if (!isForwardedAction(action))
        return false;
    singleModelAction(action, sender);
    return true;
}

// Offers the command to the canvas and then to its scroll view, and at most one of them performs
// it. Without a canvas, or when neither responds, it ends quietly.
void MorvaneWindowController::singleModelAction(const QString& action, QObject* sender)
{
    GraphicView* view = m_graphicView;
    if (!view)
        return;
    // Copy leaves the focus where it is; every other command makes the canvas the focus.
    if (action != QLatin1String("copy:") && !view->hasFocus() && view->isVisible())
        view->setFocus();
    // The focus has already moved by this point, so the canvas performs the command as the focused
    // view. The return keeps the scroll view from performing the same command a second time.
    if (view->respondsToAction(action)) {
        view->performAction(action, sender);
        return;
    }
    if (ZoomScrollView* scroll = MorvaneWindowControllerCommandsDetail::scrollViewOf(view); scroll && scroll->respondsToAction(action))
        scroll->performAction(action, sender);
}

// The order of tests matters: read-only refusal first, then spelling, then forwarded names, and
// only then the branches that need a document. The branches also write to the item, so calling
// this changes what the menu shows. A name that matches no branch is disabled.
bool MorvaneWindowController::validateMenuItem(MenuItem& item)
{
    using namespace MorvaneWindowControllerCommandsDetail;
    const QString action = item.action();
    if (isDocumentReadOnly() && refusedWhenReadOnly(action))
        return false;
    // Both spelling items need nothing more than a document. In a read-only one checkSpelling: has
    // already been refused above, while showGuessPanel: still gets here.
    if (action == QLatin1String("showGuessPanel:") || action == QLatin1String("checkSpelling:"))
        return document() != nullptr;
    // The receiver is chosen in the same order as in singleModelAction, so the object that
    // validates the item is the one that would perform it. If neither responds, the name matches
    // none of the branches below and the item ends up disabled.
    if (isForwardedAction(action)) {
        if (m_graphicView && m_graphicView->respondsToAction(action))
            return m_graphicView->validateMenuItem(item);
        if (ZoomScrollView* scroll = scrollViewOf(m_graphicView); scroll && scroll->respondsToAction(action))
            return scroll->validateMenuItem(item);
    }
    // From here on a document is required. The branches below use doc without testing it again.
    const auto is = [&action](const char* name) { return action == QLatin1String(name); };
    KMAbstractDocument* doc = document();
    if (!doc)
        return false;
    // A missing canvas, or a canvas without a document, counts as read-only. Callers can therefore
    // pass a null canvas, and a false result proves that the canvas is not null.
    const auto readOnlyDocumentOf = [](KMModel* canvas) { return !canvas || !canvas->document() || canvas->document()->readOnly(); };
    // Layer and master lookups below start from the item's own action, so an item in a context
    // menu can resolve to a different target from the one in the main menu. It may be null.
    QObject* sender = item.qAction();
    if (is("viewSharedLayersAction:")) {
        item.setState(MenuItem::OffState); // the canvas sidebar shows canvases until it can show shared layers
        return true;
    }
    if (is("previousZoom:") || is("newSharedLayer:") || is("pickDiagramStyle:"))
        return true;
    if (is("newLayer:") || is("duplicateLayer:")) {
        // Validating New Layer doubles as the moment when the layer list in its menu is refilled.
        // Duplicate Layer skips this so that the list is not built twice for one menu.
        if (is("newLayer:"))
            setupLayerListInMenu(item.menu());
        // Both commands need a layer that belongs to a canvas, because that canvas is where the
        // new layer goes. Master canvases are refused, as are canvases whose own document is
        // read-only.
        KMLayer* layer = layerForAction(sender);
        KMModel* canvas = layer ? layer->model() : nullptr;
        return layer && canvas && !canvas->isMasterModel() && !readOnlyDocumentOf(canvas);
    }
    if (is("newWorksheet:")) {
        item.setTitle(KMLocalizedString(actionAppliesToMaster(sender) ? QStringLiteral("New Shared Layer") : QStringLiteral("New Canvas")));
        return true;
    }
    if (is("duplicateWorksheet:")) {
        item.setTitle(KMLocalizedString(actionAppliesToMaster(sender) ? QStringLiteral("Duplicate Master Canvas")
                                                                      : QStringLiteral("Duplicate Canvas")));
        return true;
    }
    if (is("deleteWorksheet:")) {
        // This title follows the window's current canvas, not the sender as in the two branches
        // above.
        const bool master = m_currentModel && m_currentModel->isMasterModel();
        item.setTitle(KMLocalizedString(master ? QStringLiteral("Delete Master Canvas") : QStringLiteral("Delete Canvas")));
        // The last canvas of its list cannot be deleted: with one entry 1 > 1 is false, with two
        // the item is enabled.
        return listOfModel(m_currentModel.get()).size() > 1;
    }
    // Selecting a layer's contents needs something selectable, so locked, hidden and empty layers
    // are refused.
    if (is("selectLayerAction:")) {
        KMLayer* layer = layerForAction(sender);
        return layer && !layer->isLocked() && layer->isVisible() && layer->graphicCount() > 0;
    }
    if (is("moveToLayerAction:")) {
        KMLayer* layer = layerForAction(sender);
        KMModel* canvas = layer ? layer->model() : nullptr;
        // The read-only test has to come before isMasterModel(), since it is what rules out a null
        // canvas.
        if (!layer || layer->isLocked() || readOnlyDocumentOf(canvas) || canvas->isMasterModel() || !m_graphicView)
            return false;
        // One movable graphic is enough: unlocked, in another layer and not inside a group. With a
        // locked graphic and a free one selected from another layer, the free one enables the
        // item; if everything selected is already in the target layer, the item is disabled.
        for (Graphic* graphic : m_graphicView->selection()->orderedSelectedGraphics())
            if (!graphic->isLocked() && graphic->layer() != layer && !graphic->group())
                return true;
        return false;
    }
    if (is("toggleSoftProofing:")) {
        item.setState(doc->softProofColors());
        return true;
    }
    if (is("convertToColorProfile:"))
        return doc->colorProfile() != nullptr;
    if (is("assignColorProfile:"))
        return KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(ColorSyncPanels::kColorSyncEnabledKey);
    // The item is ticked when its profile equals the document's proofing profile by content, not
    // by pointer. An item that yields no profile is unticked and disabled.
    if (is("chooseProofingDevice:")) {
        const Ref<KAColorProfile> profile = proofProfileOfItem(item);
        item.setState(profile && doc->proofingProfile()->isEqualToProfile(profile.get()));
        return profile != nullptr;
    }
    if (is("toggleRulers:")) {
        item.setState(m_rulersShouldBeVisible);
        item.setIndentationLevel(2);
        return true;
    }
    // One branch serves four switches, and the nested choice reads the flag that belongs to the
    // name. The last case needs no test because only toggleOriginVisible: is left.
    if (is("toggleMagnetsVisible:") || is("toggleLinksVisible:") || is("toggleNotesVisible:") || is("toggleOriginVisible:")) {
        item.setState(is("toggleMagnetsVisible:") ? doc->magnetsVisible()
                      : is("toggleLinksVisible:") ? doc->linksVisible()
                      : is("toggleNotesVisible:") ? doc->notesVisible()
                                                  : doc->originVisible());
        item.setIndentationLevel(2);
        return true;
    }
    if (is("nextWorksheet:"))
        return hasWorksheetsAfterCurrentOne();
    if (is("moveToCanvas:")) {
        item.setState(item.representedObject().value<KMModel*>() == m_currentModel.get());
        return true;
    }
    if (is("displayDependentCanvas:"))
        return m_currentModel && !m_currentModel->dependentModels().isEmpty();
    // As with the layer list under New Layer, validating Previous Canvas is what refills the
    // menu's canvas list, and this happens even when the item itself turns out disabled.
    if (is("previousWorksheet:")) {
        setupCanvasListInMenu(item.menu());
        return hasWorksheetsBeforeCurrentOne();
    }
    if (is("mergeLayerDown:")) {
        KMLayer* layer = layerForAction(sender);
        KMModel* canvas = layer ? layer->model() : nullptr;
        // A clone cannot be merged. A non-null canvas also means the layer is not null, so the
        // cast has a real object to look at.
        if (!canvas || dynamic_cast<KMLayerClone*>(layer))
            return false;
        const QList<Ref<KMLayer>>& combined = canvas->combinedLayers();
        const qsizetype at = combined.indexOf(Ref<KMLayer>(layer));
        // The merge target is the next entry in the combined list, and it must exist and not be a
        // clone. With three layers, index 1 passes because 2 < 3, while index 2 fails because 3 <
        // 3 is false.
        return at >= 0 && at + 1 < combined.size() && !dynamic_cast<KMLayerClone*>(combined.at(at + 1).get());
    }
    if (is("deleteLayer:")) {
        const QList<KMLayer*> layers = targetLayers();
        // Clones are left out of the count because deleting them does not use up the canvas's own
        // layers. At least one of those must remain: with two layers, targeting both gives 2 < 2
        // and is refused, while targeting one of them plus a clone gives 1 < 2 and is allowed.
        const auto real = std::count_if(layers.begin(), layers.end(), [](KMLayer* l) { return !dynamic_cast<KMLayerClone*>(l); });
        return !layers.isEmpty() && m_currentModel && real < m_currentModel->layers().size();
    }
    if (is("deleteAllClones:")) {
        // The title names the canvas that holds the cloned layer's master. If the target is not a
        // clone, or its master has no canvas, the item keeps the general title and is disabled.
        auto* clone = dynamic_cast<KMLayerClone*>(layerForAction(sender));
        KMModel* master = clone && clone->masterLayer() ? clone->masterLayer()->model() : nullptr;
        item.setTitle(master ? KMLocalizedString(QStringLiteral("Delete All Copies of %1")).arg(master->sheetTitle())
                             : KMLocalizedString(QStringLiteral("Delete All Copies")));
        return master != nullptr;
    }
    if (is("selectAllInLayer:")) {
        KMLayer* layer = m_graphicView ? m_graphicView->activeLayer() : nullptr;
        return layer && !layer->isLocked() && layer->graphicCount() > 0;
    }
    if (is("removeCanvasesAction:")) {
        const QVariant object = item.representedObject();
        // The canvases to delete travel in the item as a list; any other type, or an empty list,
        // disables it.
        if (object.typeId() != QMetaType::QVariantList || object.toList().isEmpty())
            return false;
        const bool master = actionAppliesToMaster(sender);
        item.setTitle(KMLocalizedString(master ? QStringLiteral("Delete Master Canvas") : QStringLiteral("Delete Canvas")));
        // A single entry that is not a canvas refuses the whole command, unlike the layer branch
        // below, where one removable entry is enough.
        for (const QVariant& entry : object.toList())
            if (!entry.value<KMModel*>())
                return false;
        // The count is compared with the list the canvases come from, masters or ordinary ones, so
        // that one is left over. With three canvases, two listed are allowed and three are
        // refused.
        return object.toList().size() < (master ? doc->masterModels() : doc->models()).size();
    }
    if (is("removeLayersAction:")) {
        const QVariant object = item.representedObject();
        if (object.typeId() != QMetaType::QVariantList)
            return false;
        for (const QVariant& entry : object.toList()) {
            KMLayer* layer = entry.value<KMLayer*>();
            KMModel* canvas = layer ? layer->model() : nullptr;
            // A clone can go whatever the count, but an ordinary layer needs another layer beside
            // it on its canvas. The first entry that qualifies enables the item, and entries with
            // no layer or no canvas are passed over.
            if (canvas && !readOnlyDocumentOf(canvas) && (dynamic_cast<KMLayerClone*>(layer) || canvas->layers().size() > 1))
                return true;
        }
        return false;
    }
    if (is("setLayerVisible:") || is("setLayerPrintable:") || is("setLayerUnlocked:")) {
        const QList<KMLayer*> layers = selectedOutlineLayers();
        QVariantList chosen;
        // Unlocked is the inverse of the stored lock flag, so for all three commands true means
        // ticked.
        const auto flagOf = [&action](const KMLayer* layer) {
            return action == QLatin1String("setLayerVisible:")     ? layer->isVisible()
                   : action == QLatin1String("setLayerPrintable:") ? layer->isPrintable()
                                                                   : !layer->isLocked();
        };
        // The first layer's flag sets the expected state and each later layer is compared with it.
        // Two visible layers leave the item ticked; one visible and one hidden make it mixed, and
        // mixed is never undone by later layers. With no layers it is off.
        int state = layers.isEmpty() ? int(MenuItem::OffState) : int(flagOf(layers.first()));
        for (KMLayer* layer : layers) {
            chosen.append(QVariant::fromValue(layer));
            if (int(flagOf(layer)) != state && state != MenuItem::MixedState)
                state = MenuItem::MixedState;
        }
        // The item leaves with the very layers its state was worked out from. An empty selection
        // stores an empty list and the item stays enabled.
        item.setRepresentedObject(chosen);
        item.setState(state);
        return true;
    }
    if (is("selectLayer:")) {
        item.setState(m_currentModel && item.representedObject().value<KMLayer*>() == m_currentModel->activeLayer());
        return true;
    }
    if (is("toggleSidebar:") || is("toggleOutline:") || is("toggleList:")) {
        // Outline and List are two tabs of one sidebar, so each needs the sidebar open and its own
        // tab in front. At most one of the two is ticked, and neither when the sidebar is closed.
        item.setState(is("toggleSidebar:")   ? isShowingSidebar()
                      : is("toggleOutline:") ? isShowingOutlineSidebar() && !isListTabSelected()
                                             : isShowingOutlineSidebar() && isListTabSelected());
        item.setIndentationLevel(2);
        return true;
    }
    if (is("toggleOutlineSidebar:") || is("toggleExtras:") || is("performZoom:") || is("scrollPageUp:") ||
        is("scrollPageDown:") || is("scrollToBeginningOfDocument:") || is("scrollToEndOfDocument:"))
        return true;
    // The title follows the toggle in showPresentation(): if the document already has a
    // presentation controller, the command will end that presentation, not start another.
    if (is("showPresentation:")) {
        const bool presenting = std::any_of(doc->windowControllers().cbegin(), doc->windowControllers().cend(),
                                            [](KMAbstractWindowController* c) { return qobject_cast<KMPresentationController*>(c); });
        item.setTitle(KMLocalizedString(presenting ? QStringLiteral("End Presentation") : QStringLiteral("Start Presentation")));
        return true;
    }
    if (is("newEditorWindow:")) {
        item.setTitle(KMLocalizedString(QStringLiteral("New Window on \u201c%1\u201d")).arg(doc->displayName()));
        return true;
    }
    if (is("performFindPanelAction:"))
        return true;
    if (is("cancelModalLayout:"))
        return m_layoutManager != nullptr;
    if (is("sendFeedback:") || is("emailDocument:") || is("emailFeedback:") || is("cancelFeedback:"))
        return true;
    if (is("newCanvas:") || is("newLayerOrSharedLayer:") || is("removeCanvasOrLayer:"))
        return true;
    return false;
}

bool MorvaneWindowController::validateToolbarItem(ToolbarItem& item)
{
    // An item shown in another window's toolbar is not this controller's to judge, so its enabled
    // state is handed back unchanged. window() is compared only once the window has been loaded.
    if (QWidget* shownIn = item.toolbarWindow(); shownIn && isWindowLoaded() && shownIn != window())
        return item.isEnabled();
    const QString& action = item.action();
    if (action == QLatin1String("toggleSidebar:") || action == QLatin1String("showPresentation:") ||
        action == QLatin1String("toggleFrontColorPanel:"))
        return true;
    if (action == QLatin1String("toggleOutlineSidebar:")) {
        // With Option held the item offers the other tab.
        const bool list = isListTabSelected() != currentModifiers().testFlag(Qt::AltModifier);
        item.setLabel(KMLocalizedString(list ? QStringLiteral("List") : QStringLiteral("Outline")));
        return true;
    }
    if (action == QLatin1String("toggleRulers:") || action == QLatin1String("toggleExtras:")) {
        KMAbstractDocument* doc = document();
        // Extras count as shown when any of magnets, links, guides or notes is visible; the origin
        // is not part of the test, so showing the origin alone still gives Extras-Hide. Without a
        // document they count as hidden.
        const bool shown = action == QLatin1String("toggleRulers:")
                               ? m_rulersShouldBeVisible
                               : doc && (doc->magnetsVisible() || doc->linksVisible() || doc->showGuides() || doc->notesVisible());
        const QString stem = action == QLatin1String("toggleRulers:") ? QStringLiteral("Rulers") : QStringLiteral("Extras");
        const QString image = stem + (shown ? QStringLiteral("-Show") : QStringLiteral("-Hide"));
        // Validation can run often, so the image is rebuilt only when its name changes. The tinted
        // item must be given the new image first, because the icon passed to setImage is read back
        // from it.
        if (auto* tinted = qobject_cast<KAToolbarItem*>(item.qAction()); tinted && item.imageName() != image) {
            tinted->setUsesTintedImage(image, kytoMorvaneBundle());
            item.setImage(image, tinted->icon());
        }
        return true;
    }
    GraphicView* view = m_graphicView;
    if (!view)
        return false;
    if (isForwardedAction(item.action()) && view->respondsToAction(item.action()))
        return view->validateToolbarItem(item);
    // Only a result of exactly 1 enables the item; whatever else validateSelector returns leaves
    // it disabled.
    return view->validateSelector(item.action()) == 1;
}

// Returns null when there is no document, or when the document makes some other kind of window
// controller. State and position are set before showWindow(), so the window does not first appear
// with other settings.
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
    // The offset keeps the new window from covering this one exactly: from a window at (100, 80)
    // it goes to (122, 102). If this window is not loaded there is no position to start from and
    // the new one stays where it is.
    if (isWindowLoaded() && made->window())
        made->window()->move(window()->pos() + QPoint(kCascadeOffset, kCascadeOffset));
    made->showWindow();
    return made;
}

// Works as a toggle and returns a controller only when it starts a presentation. Null therefore
// also means that a running one was ended, or that there was nothing to present.
KMPresentationController* MorvaneWindowController::showPresentation()
{
    KMAbstractDocument* doc = document();
    // A held shortcut key sends repeated events, and each would flip the presentation on or off
    // again, so repeats are ignored.
    if (!doc || ResponderChain::currentEventIsRepeatedKey())
        return nullptr;
    const QList<KMAbstractWindowController*> controllers = doc->windowControllers();
    for (auto it = controllers.crbegin(); it != controllers.crend(); ++it)
        if (auto* running = qobject_cast<KMPresentationController*>(*it)) {
            // The search runs from the end of the list and returns right after hiding, so the
            // iterator is not used again if hiding alters the controllers.
            running->hidePresentation();
            return nullptr;
        }
    KMModel* shown = currentModel();
    // A master canvas, or no current canvas, is replaced by the document's first ordinary one. If
    // the document has no ordinary canvases, a current master canvas is still presented.
    if ((!shown || shown->isMasterModel()) && !doc->models().isEmpty())
        shown = doc->models().first().get();
    if (!shown)
        return nullptr;
    auto made = std::make_unique<KMPresentationController>();
    // The plain pointer is taken before the move, because made is empty once the document owns the
    // controller. The document has to have it before it is shown, as this is also how the next
    // call finds it.
    KMPresentationController* presentation = made.get();
    doc->addWindowController(std::move(made));
    presentation->showPresentationWithModel(shown);
    return presentation;
}

void MorvaneWindowController::setRulersShouldBeVisible(bool visible)
{
    // Without a change nothing is refitted or redrawn. The flag itself is stored even when there
    // is no canvas, and menu and toolbar validation read it from there.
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
    // Comes last because the space left for the canvas is settled only after the rulers and the
    // fitting above.
    m_graphicView->checkCanvasSize();
}

void MorvaneWindowController::previousZoom()
{
    KMModel* model = m_currentModel.get();
    ZoomRecord* record = zoomRecordForModel(model);
    ZoomScrollView* scroll = MorvaneWindowControllerCommandsDetail::scrollViewOf(m_graphicView);
    // Without a zoom record for the current canvas, or without a zooming scroll view, there is
    // nothing to go back to and the command does nothing.
    if (!record || !scroll)
        return;
    const double previous = record->previous;
    // Zero is not a zoom factor but marks that the canvas was fitted to the window before. So 0
    // turns fitting on, while 1.5 turns it off and sets the zoom to 1.5. Fitting is switched off
    // first so that the explicit zoom is not set on a canvas that is still being fitted.
    if (previous == 0) {
        scroll->setFitInWindow(true);
    } else {
        scroll->setFitInWindow(false);
        scroll->setZoom(previous);
    }
    zoomChanged(model);
}
