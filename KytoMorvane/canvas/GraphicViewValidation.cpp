// When each canvas command can run: the one decision (validateSelector) that menus, the context
// menu, toolbars and the graphics list all ask, and what menu and toolbar items show on top of it
// (titles, check marks, images, labels).
#include "canvas/GraphicView.h"

#include "canvas/ShapePointKinds.h"
#include "shell/KytoMorvaneBundle.h"
#include "tools/AlignHelper.h"
#include "tools/KMGraphicTool.h"
#include "tools/KMModeController.h"
#include "tools/TextAlignHelper.h"
#include "window/MorvaneWindowController.h"

#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/Subgraph.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"
#include "lines/LineGraphic.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ToolbarItem.h"
#include "Foundation/Bundle.h"
#include "LinkBack/LinkBack.h"

#include <QHash>
#include <QIcon>
#include <QSet>

#include <algorithm>
#include <functional>

namespace GraphicViewValidationDetail {

using Selection = QList<Graphic*>;

// The names are plain Latin-1 literals with their trailing colon; a name entered without it would
// match no action.
QSet<QString> actionSet(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

// Commands a read-only document refuses whatever the selection.
const QSet<QString>& refusedWhenReadOnly()
{
    // Built on the first call and shared from then on. validateSelector looks here before any
    // other rule, so an entry also overrides a rule that would answer yes, such as the one for new
    // guides.
    static const QSet<QString> set = actionSet({
        "unionShapes:", "intersectShapes:", "subtractShapes:", "unlock:", "lock:", "autoLayoutSelection:", "autoLayout:",
        "selectAll:", "bringToFront:", "bringForward:", "sendBackward:", "sendToBack:", "selectSimilar:",
        "removePointsAction:", "sizeToFitImage:", "group:", "groupAsSubgraph:", "ungroup:", "expandSubgraph:",
        "collapseSubgraph:", "makeTable:", "insertTableRow:", "insertTableColumn:", "selectRow:", "selectColumn:",
        "selectRelated:", "addChild:", "addSibling:", "addParent:", "addSpouse:", "addAunt:", "selectDescendents:", "paste:",
        "pasteAsPlainText:", "clearGuides:", "copyTargetToToolbar:", "copyAsPDF:", "copyAsTIFF:", "copyAsEPS:", "copyAsPICT:",
        "copyAsAppleScript:", "duplicate:", "copy:", "gridSelectedGraphicsAction:", "sizeToGridSelectedGraphicsAction:",
        "delete:", "cut:", "alignLeftEdges:", "alignRightEdges:", "alignTopEdges:", "alignBottomEdges:",
        "alignHorizontalCenters:", "alignVerticalCenters:", "distributeRow:", "distributeColumn:", "makeSameWidth:",
        "makeSameSize:", "makeSameHeight:", "alignTop:", "alignMiddle:", "alignBottom:", "alignLeft:", "alignCenter:",
        "alignJustified:", "alignRight:", "selectGraphicAbove:", "selectGraphicBelow:", "selectGraphicLeft:",
        "selectGraphicRight:", "newGraphicAbove:", "newGraphicBelow:", "newGraphicLeft:", "newGraphicRight:",
        "newConnectedGraphicAbove:", "newConnectedGraphicBelow:", "newConnectedGraphicLeft:", "newConnectedGraphicRight:",
        "newHorizontalGuide:", "newVerticalGuide:", "alignMiddleCenter:",
    });
    return set;
}

// The commands whose rule is one condition on the selection and the view.
enum class Condition {
    // Locked graphics count as well: looking at or copying a selection does not change it.
    NotEmpty,
    // While text is being edited the edited graphic can stand in for a selection.
    NotEmptyOrEditing,
    // One unlocked graphic is enough, so a mixed selection passes.
    SomeUnlocked,
    // Refused while a group is open, even if unlocked graphics are selected.
    NoOpenGroupSomeUnlocked,
    NoOpenGroupSomeLocked,
    // Lining up needs something to move and something to measure against; how locked graphics
    // count is worked out in validateSelector.
    TwoParticipants,
    CanAlignText,
    CanPlaceText,
    CanAlignAndPlaceText,
    Always,
    // Looks at what the view shows, not at the selection.
    ViewShowsGraphics,
};

const QHash<QString, Condition>& conditionRules()
{
    // Filled by a lambda that runs once, on the first call. A name added twice would keep the
    // later condition, since insert replaces the value.
    static const QHash<QString, Condition> rules = [] {
        QHash<QString, Condition> table;
        const auto add = [&table](Condition condition, std::initializer_list<const char*> names) {
            for (const char* name : names)
                table.insert(QString::fromLatin1(name), condition);
        };
        add(Condition::NotEmpty, {"scrollSelectionToVisible:", "zoomToSelection:", "selectSimilar:", "copy:", "duplicate:",
                                  "copyAsPDF:", "copyAsTIFF:", "copyAsEPS:", "copyAsPICT:", "copyAsAppleScript:"});
        // These go from one graphic to a neighbour, so they need a starting point, which may be
        // the graphic being edited.
        add(Condition::NotEmptyOrEditing,
            {"selectGraphicAbove:", "selectGraphicBelow:", "selectGraphicLeft:", "selectGraphicRight:", "newGraphicAbove:",
             "newGraphicBelow:", "newGraphicLeft:", "newGraphicRight:", "newConnectedGraphicAbove:",
             "newConnectedGraphicBelow:", "newConnectedGraphicLeft:", "newConnectedGraphicRight:"});
        add(Condition::SomeUnlocked, {"delete:", "cut:", "gridSelectedGraphicsAction:", "sizeToGridSelectedGraphicsAction:"});
        add(Condition::NoOpenGroupSomeUnlocked, {"lock:", "autoLayoutSelection:"});
        // The counterpart of the lock command: a mixed selection allows both.
        add(Condition::NoOpenGroupSomeLocked, {"unlock:"});
        // alignRow: and alignColumn: line up the selection as the edge commands do.
        add(Condition::TwoParticipants,
            {"alignLeftEdges:", "alignRightEdges:", "alignTopEdges:", "alignBottomEdges:", "alignHorizontalCenters:",
             "alignVerticalCenters:", "distributeRow:", "distributeColumn:", "makeSameWidth:", "makeSameSize:",
             "makeSameHeight:", "alignRow:", "alignColumn:"});
        add(Condition::CanAlignText, {"alignLeft:", "alignCenter:", "alignJustified:", "alignRight:"});
        add(Condition::CanPlaceText, {"alignTop:", "alignMiddle:", "alignBottom:"});
        add(Condition::CanAlignAndPlaceText, {"alignMiddleCenter:"});
        // Needs neither a selection nor a model here; only a read-only document refuses it, before
        // this table is asked.
        add(Condition::Always, {"newHorizontalGuide:", "newVerticalGuide:"});
        add(Condition::ViewShowsGraphics, {"autoLayout:"});
        return table;
    }();
    return rules;
}

bool anyOf(const Selection& selected, const std::function<bool(Graphic*)>& test)
{
    // False for an empty selection, so the rules built on it need no separate test for emptiness.
    return std::any_of(selected.cbegin(), selected.cend(), test);
}

// A plain function so that it can be handed to anyOf by name.
bool isUnlocked(Graphic* graphic) { return !graphic->isLocked(); }
bool isLocked(Graphic* graphic) { return graphic->isLocked(); }

// Whether line is one of graphic's connected lines with graphic at its head (or its tail).
bool hasLineAtEnd(Graphic* graphic, bool head, const KMSelection* selection)
{
    // The loop covers both ends: head picks which end must be the graphic. With a selection given,
    // lines already in it are passed over; with null every connected line counts.
    for (Graphic* connected : graphic->connectedLines()) {
        const auto* line = dynamic_cast<LinelikeConnectingGraphic*>(connected);
        // A connected graphic that is not such a line gives null, which cannot equal the graphic
        // and so is skipped.
        const Graphic* end = !line ? nullptr : head ? line->headGraphic() : line->tailGraphic();
        if (end == graphic && !(selection && selection->graphicIsSelected(connected)))
            return true;
    }
    return false;
}

// Shape combination works on unlocked shaped graphics; graphics on locked or hidden layers are
// left out of the count rather than vetoing it.
int combinationAnswer(const Selection& selected)
{
    int counted = 0;
    for (Graphic* graphic : selected) {
        const KMLayer* layer = graphic->layer();
        if (!layer || layer->isLocked() || !layer->isVisible())
            continue;
        // On a usable layer a single locked or unsuitable graphic refuses the whole command. Two
        // shapes and a line give 0, but two shapes and a line on a hidden layer give 1.
        if (graphic->isLocked() || !dynamic_cast<ShapedGraphic*>(graphic))
            return 0;
        ++counted;
    }
    return counted >= 2 ? 1 : 0;
}

int groupAnswer(const Selection& selected)
{
    if (selected.isEmpty())
        return 0;
    // Graphics from different canvases cannot share a group, so all are compared with the canvas
    // of the first.
    const KMModel* canvas = selected.first()->model();
    if (anyOf(selected, [canvas](Graphic* g) { return g->model() != canvas; }))
        return 0;
    // Each graphic is shown the full set of members and may add to the rejected ones, so what can
    // be grouped depends on what else is selected.
    const QSet<Graphic*> members(selected.cbegin(), selected.cend());
    QSet<Graphic*> rejected;
    for (Graphic* graphic : selected)
        graphic->filterUngroupables(members, rejected);
    // Two must remain after the rejections: of three selected graphics with two rejected, one is
    // left and the answer is 0.
    return selected.size() - rejected.size() >= 2 ? 1 : 0;
}

// The paste ladder: the canvas's own graphics and files first, then images, then text.
int pasteAnswer(bool plainTextOnly)
{
    const Pasteboard pasteboard = Pasteboard::generalPasteboard();
    // Rich text and plain strings both count, and the result serves the plain-text command as well
    // as the last step of the ordinary one.
    const bool text = !pasteboard.availableTypeFromArray({Pasteboard::RTFType, Pasteboard::StringType}).isEmpty();
    if (plainTextOnly)
        return text ? 1 : 0;
    if (!pasteboard.availableTypeFromArray({QStringLiteral("KytoMorvane Graphic Format"), Pasteboard::FilenamesType}).isEmpty())
        return 1;
    // The conditional binds last, so this reads as 1 if there is an image or text, otherwise 0.
    return pasteboard.hasImage() || text ? 1 : 0;
}

// Free-form shapes against stock shapes drawn with one path: points can be made editable in the
// second kind, a custom shape made of the first.
// The Edit menu's LinkBack item names the one linked item selected.
bool validateEditLinkBack(const Selection& selected, MenuItem& item)
{
    // Collecting stops at two, because only none, one and several are told apart below.
    QList<Graphic*> linked;
    for (Graphic* graphic : selected) {
        if (graphic->hasLinkBack() && linked.size() < 2)
            linked.append(graphic);
    }
    // The title is set even when the item is refused, so the disabled item still says why there is
    // nothing to edit.
    if (linked.isEmpty()) {
        item.setTitle(LinkBack::editNoneMenuTitle());
        return false;
    }
    if (linked.size() > 1) {
        item.setTitle(LinkBack::editMultipleMenuTitle());
        // Stays enabled with several linked items; only the title differs from the case of one.
        return true;
    }
    // Stays empty when the linked graphic has no image fill or the fill no image reference, and
    // the title is then made from the empty map.
    QVariantMap properties;
    if (auto* solid = dynamic_cast<SolidGraphic*>(linked.first()))
        if (ImageFill* fill = solid->imageFill(); fill && fill->imageReference())
            properties = fill->imageReference()->linkBackProperties();
    item.setTitle(LinkBack::editMenuTitle(properties));
    return true;
}

// The named picture of the application's resources (a toolbar item without one shows its label).
QIcon toolbarImage(const QString& name)
{
    const QString path = kytoMorvaneBundle().pathForResource(name, QStringLiteral("png"));
    // An empty path gives a null icon instead of one built on a file that does not exist.
    return path.isEmpty() ? QIcon() : QIcon(path);
}

void showOnItem(ToolbarItem& item, const QString& imageName, const QString& label)
{
    // The item gets the untranslated image name along with the picture; only the label is
    // localized.
    item.setImage(imageName, toolbarImage(imageName));
    item.setLabel(KMLocalizedString(label));
}

} // namespace GraphicViewValidationDetail

bool GraphicView::isDocumentReadOnly() const
{
    // The window's controller has the last word when there is one. Without it the document
    // decides, and a view with no model or no document counts as writable.
    if (m_controller)
        return m_controller->isDocumentReadOnly();
    const KMModel* model = graphModel();
    const GraphDocument* document = model ? model->document() : nullptr;
    return document && document->readOnly();
}

// Answers 0 for no, 1 for yes and 2 for a command it has no rule for. On 2, validateMenuItem and
// validateToolbarItem go on to rules of their own, so a caller must not read the result as a plain
// boolean.
int GraphicView::validateSelector(const QString& action) const
{
    using namespace GraphicViewValidationDetail;
    // Comes first so that no later rule can allow a command a read-only document refuses.
    if (isDocumentReadOnly() && refusedWhenReadOnly().contains(action))
        return 0;
    const Selection selected = selectedGraphics();
    const bool groupOpen = innermostOpenGroup() != nullptr;

    // Each case of the switch returns, so a command in the table does not reach the comparisons
    // below. A new condition without a case would fall through to them and could end as 2.
    if (const auto rule = conditionRules().constFind(action); rule != conditionRules().cend()) {
        switch (*rule) {
        case Condition::NotEmpty:
            return selected.isEmpty() ? 0 : 1;
        case Condition::NotEmptyOrEditing:
            // The conditional binds last, so the selection and the edited graphic are joined
            // before 1 or 0 is chosen.
            return !selected.isEmpty() || editingGraphic() ? 1 : 0;
        case Condition::SomeUnlocked:
            return anyOf(selected, isUnlocked) ? 1 : 0;
        case Condition::NoOpenGroupSomeUnlocked:
            return !groupOpen && anyOf(selected, isUnlocked) ? 1 : 0;
        case Condition::NoOpenGroupSomeLocked:
            return !groupOpen && anyOf(selected, isLocked) ? 1 : 0;
        case Condition::TwoParticipants: {
            // Every unlocked graphic counts, and one locked graphic may be the fixed reference.
            const qsizetype locked = AlignHelper::lockedGraphics(selected).size();
            // One unlocked and two locked graphics give 3 - 2 + 1 = 2 and pass; two locked ones
            // alone give 2 - 2 + 1 = 1 and do not.
            return selected.size() - locked + std::min<qsizetype>(locked, 1) >= 2 ? 1 : 0;
        }
        case Condition::CanAlignText:
            return TextAlignHelper::canAlignGraphics(selected) ? 1 : 0;
        case Condition::CanPlaceText:
            return TextAlignHelper::canPlaceGraphics(selected) ? 1 : 0;
        case Condition::CanAlignAndPlaceText:
            // Both tests must hold, as the command sets the alignment and the vertical placement
            // together.
            return TextAlignHelper::canAlignGraphics(selected) && TextAlignHelper::canPlaceGraphics(selected) ? 1 : 0;
        case Condition::Always:
            return 1;
        case Condition::ViewShowsGraphics:
            return graphics().isEmpty() ? 0 : 1;
        }
    }

    if (action == QLatin1String("unionShapes:") || action == QLatin1String("intersectShapes:")
        || action == QLatin1String("subtractShapes:"))
        return groupOpen ? 0 : combinationAnswer(selected);
    if (action == QLatin1String("group:") || action == QLatin1String("groupAsSubgraph:"))
        return groupAnswer(selected);
    if (action == QLatin1String("collapseSubgraph:") || action == QLatin1String("expandSubgraph:")) {
        const bool collapse = action == QLatin1String("collapseSubgraph:");
        // One subgraph not yet in the wanted state is enough: with one open and one collapsed,
        // both commands are available.
        return anyOf(selected, [collapse](Graphic* g) {
                   auto* subgraph = dynamic_cast<Subgraph*>(g);
                   return subgraph && subgraph->isCollapsed() != collapse;
               })
            ? 1
            : 0;
    }
    if (action == QLatin1String("makeTable:")) {
        if (groupOpen)
            return 0;
        // One suitable graphic is enough to start a table; those already in a group, line labels
        // and locked ones do not count.
        return anyOf(selected, [](Graphic* g) {
                   return dynamic_cast<SolidGraphic*>(g) && !g->isLocked() && !g->isLineLabel() && !g->group();
               })
            ? 1
            : 0;
    }
    if (action == QLatin1String("insertTableRow:") || action == QLatin1String("insertTableColumn:")
        || action == QLatin1String("selectRow:") || action == QLatin1String("selectColumn:"))
        return tableCommandCell(true) ? 1 : 0;
    // Asks asGroup rather than casting, so the graphic itself says whether it can be treated as a
    // group.
    if (action == QLatin1String("ungroup:"))
        return anyOf(selected, [](Graphic* g) { return !g->isLocked() && g->asGroup(); }) ? 1 : 0;
    if (action == QLatin1String("selectAll:")) {
        KMModel* model = graphModel();
        if (!model)
            return 0;
        // Looks for one layer that is unlocked, visible and not empty, and stops there. Graphics
        // on locked or hidden layers alone leave nothing to select.
        for (const Ref<KMLayer>& layer : model->combinedLayers()) {
            if (!layer->isLocked() && layer->isVisible() && !layer->graphics().isEmpty())
                return 1;
        }
        return 0;
    }
    if (action == QLatin1String("bringToFront:") || action == QLatin1String("bringForward:")
        || action == QLatin1String("sendBackward:") || action == QLatin1String("sendToBack:")) {
        // The two forward commands share one answer, as do the two backward ones: if a graphic can
        // move one step it can also move all the way.
        const bool forward = action == QLatin1String("bringToFront:") || action == QLatin1String("bringForward:");
        return !groupOpen && canRestack(forward) ? 1 : 0;
    }
    // Lines cannot have relatives, so at least one unlocked graphic that is not a line is needed.
    if (action == QLatin1String("addChild:") || action == QLatin1String("addSibling:") || action == QLatin1String("addParent:")
        || action == QLatin1String("addSpouse:"))
        return anyOf(selected, [](Graphic* g) { return !g->isLocked() && !g->isConsideredALine(); }) ? 1 : 0;
    if (action == QLatin1String("addAunt:")) {
        return anyOf(selected, [](Graphic* g) {
                   // The graphic must already have a line arriving at its head end. Null is passed
                   // so that the line counts even if it is selected.
                   return !g->isLocked() && !g->isConsideredALine() && hasLineAtEnd(g, true, nullptr);
               })
            ? 1
            : 0;
    }
    if (action == QLatin1String("paste:") || action == QLatin1String("pasteAsPlainText:"))
        return pasteAnswer(action == QLatin1String("pasteAsPlainText:"));
    if (action == QLatin1String("selectAncestorGraphicsToTarget:") || action == QLatin1String("selectRelatedGraphicsToTarget:")
        || action == QLatin1String("selectDescendentGraphicsToTarget:")) {
        // Unlike the commands on the selection below, these depend only on the target graphic and
        // on whether it has connected lines.
        const Graphic* target = targetGraphic();
        return target && !target->connectedLines().isEmpty() ? 1 : 0;
    }
    if (action == QLatin1String("selectAncestors:") || action == QLatin1String("selectDescendents:")) {
        // Ancestors are sought through lines whose head is at the graphic, descendants through
        // lines whose tail is. Lines already selected are ignored, so the command goes off when it
        // has no new line to follow.
        const bool head = action == QLatin1String("selectAncestors:");
        const KMSelection* sel = selection();
        return anyOf(selected, [head, sel](Graphic* g) { return hasLineAtEnd(g, head, sel); }) ? 1 : 0;
    }
    if (action == QLatin1String("selectRelated:"))
        return selected.isEmpty() ? 0 : 1;
    if (action == QLatin1String("removePointsAction:")) {
        Graphic* target = targetGraphic();
        // A target outside the selection is examined alone. If it is part of the selection, or
        // there is no target, the whole selection is examined.
        const Selection examined = !target || (selection() && selection()->graphicIsSelected(target)) ? selected : Selection{target};
        return anyOf(examined, [](Graphic* g) {
                   const auto* line = dynamic_cast<LineGraphic*>(g);
                   // A line needs its two end points, so there is a point to remove only from
                   // three upwards.
                   return line && line->pointCount() > 2;
               })
            ? 1
            : 0;
    }
    if (action == QLatin1String("clearGuides:")) {
        const KMModel* model = graphModel();
        // Guides in one direction are enough.
        return model && !(model->horizontalGuides().isEmpty() && model->verticalGuides().isEmpty()) ? 1 : 0;
    }
    if (action == QLatin1String("makeNaturalSize:"))
        return anyOf(selected, [](Graphic* g) { return g->hasNaturalSize() && !g->isLocked(); }) ? 1 : 0;
    if (action == QLatin1String("sizeToFitImage:"))
        return anyOf(selected, [](Graphic* g) { return g->hasImageSize(); }) ? 1 : 0;
    if (action == QLatin1String("copyTargetToToolbar:")) {
        Graphic* target = targetGraphic();
        const KMModeController* modes = modeController();
        // The cast gives null when the graphic's tool is of another kind, and without a target or
        // mode controller the lookup is skipped altogether.
        const auto* tool = target && modes ? dynamic_cast<const KMGraphicTool*>(modes->toolForGraphic(target)) : nullptr;
        // Off when the favorites already represent the target, so the same graphic is not offered
        // twice.
        return tool && !tool->uniqueGraphicsUnrepresentedByFavorites({target}).isEmpty() ? 1 : 0;
    }
    // No rule here: the callers see 2 and decide for themselves.
    return 2;
}

bool GraphicView::canRestack(bool forward) const
{
    const QList<Graphic*> candidates = filterLockedGraphics(orderedSelectedGraphics());
    // If the unlocked candidates are all the graphics in view, there is nothing left for them to
    // pass.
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
        // The layer's graphics form one run in the model's order, and moving stays inside that
        // run; a graphic outside it, or not found, gives false for the whole selection.
        const auto [start, count] = layer->graphicRange();
        const qsizetype index = model->indexOfGraphic(graphic);
        if (start == NSNotFound || index == NSNotFound || index < start || index >= start + count)
            return false;
        if (forward) {
            // A lower index is further forward, so the first graphic of the run cannot go forward.
            // The others are still tried.
            if (index == start)
                continue;
            // Candidates at 0 and 1 cannot go forward: the first is at the front and the second
            // has only the first before it. Candidates at 0 and 2 can, since 2 may pass the
            // graphic at 1.
            if (k == 0 || !candidates.mid(0, k).contains(model->graphicAtIndex(index - 1)))
                return true;
        } else {
            // The mirror case: the last index of the run is the back, and only the candidates
            // after this one can block its way.
            if (index == start + count - 1)
                continue;
            if (k == candidates.size() - 1 || !candidates.mid(k + 1).contains(model->graphicAtIndex(index + 1)))
                return true;
        }
    }
    return false;
}

// The shared answer goes first and settles the item when it is 0 or 1. Only for 2 are the titles
// and check marks below set, and a command unknown here as well is enabled.
bool GraphicView::validateMenuItem(MenuItem& item)
{
    using namespace GraphicViewValidationDetail;
    const QString action = item.action();
    const int answer = validateSelector(action);
    if (answer != 2)
        return answer == 1;
    // Kept apart from the larger set because validateSelector has no rule for these commands; the
    // other items below stay usable in a read-only document.
    static const QSet<QString> refusedInReadOnlyMenus = actionSet(
        {"lockGuides:", "editLinkBack:", "toggleShapePointsEditable:", "synchronizeStyle:", "reapplyStyle:"});
    if (isDocumentReadOnly() && refusedInReadOnlyMenus.contains(action))
        return false;
    const KMModel* model = graphModel();
    const GraphDocument* document = model ? model->document() : nullptr;
    const GridInfo* grid = model ? model->gridInfo() : nullptr;
    const auto setState = [&item](bool on, int indentation) {
        item.setState(on ? MenuItem::OnState : MenuItem::OffState);
        // An indentation of 0 leaves the item's own level alone rather than resetting it.
        if (indentation)
            item.setIndentationLevel(indentation);
    };
    if (action == QLatin1String("showGuides:"))
        setState(document && document->showGuides(), 2);
    else if (action == QLatin1String("lockGuides:"))
        item.setTitle(KMLocalizedString(document && document->lockGuides() ? QStringLiteral("Unlock Guides") : QStringLiteral("Lock Guides")));
    else if (action == QLatin1String("toggleSmartGuides:"))
        setState(document && document->smartGuidesEnabled(), 0);
    else if (action == QLatin1String("toggleDistanceGuides:"))
        setState(document && document->distanceGuidesEnabled(), 0);
    else if (action == QLatin1String("togglePageBreaks:"))
        setState(document && document->pageBreaksVisible(), 2);
    else if (action == QLatin1String("snapsToGridMenuAction:"))
        setState(grid && grid->snapsToGrid(), 0);
    else if (action == QLatin1String("showsGridMenuAction:"))
        setState(grid && grid->showsGrid(), 2);
    else if (action == QLatin1String("editLinkBack:"))
        return validateEditLinkBack(selectedGraphics(), item);
    else if (action == QLatin1String("toggleHyphenation:")) {
        // A negative answer refuses the command and leaves the title untouched.
        const int allows = allowHyphenation(false);
        if (allows < 0)
            return false;
        const QString allow = KMLocalizedString(QStringLiteral("Allow Hyphenation"));
        const QString disallow = KMLocalizedString(QStringLiteral("Disallow Hyphenation"));
        // The title changes only if it is exactly the opposite localized wording, so an item with
        // a title of its own keeps it.
        if (allows == 1 && item.title() == disallow)
            item.setTitle(allow);
        else if (allows == 0 && item.title() == allow)
            item.setTitle(disallow);
    } else if (action == QLatin1String("toggleShapePointsEditable:")) {
        const ShapePointKinds kinds = ShapePointKinds::ofGraphics(selectedGraphics());
        // The larger kind names the item and a tie goes to the points: two free-form shapes and
        // one stock shape read Make Custom Shape, one of each reads Make Points Editable.
        const QString title = KMLocalizedString(kinds.freeForm.size() > kinds.singlePathStock.size() ? QStringLiteral("Make Custom Shape")
                                                                                                     : QStringLiteral("Make Points Editable"));
        if (item.title() != title)
            item.setTitle(title);
        // Tested after the title is set, so the item reads correctly even while text editing
        // disables it.
        if (editingGraphic())
            return false;
        // Enabled only when exactly one of the two kinds is present; a mixed selection and one
        // with neither are both refused.
        return kinds.freeForm.isEmpty() != kinds.singlePathStock.isEmpty();
    }
    // Restyling needs a diagram style to restyle by.
    if (action == QLatin1String("synchronizeStyle:") || action == QLatin1String("reapplyStyle:"))
        return model && !model->outlineStyleName().isEmpty();
    return true;
}

bool GraphicView::validateToolbarItem(ToolbarItem& item)
{
    using namespace GraphicViewValidationDetail;
    // An item shown in another window keeps its present state, so this canvas does not answer for
    // the toolbar of a different one.
    if (QWidget* shownIn = item.toolbarWindow(); shownIn && shownIn != window())
        return item.isEnabled();
    const QString action = item.action();
    const int answer = validateSelector(action);
    if (answer != 2)
        return answer == 1;
    // Among the commands left undecided by validateSelector, only the guide toggle stays available
    // in a read-only document.
    if (isDocumentReadOnly() && action != QLatin1String("toggleSmartAndDistanceGuides:"))
        return false;
    const KMModel* model = graphModel();
    const GraphDocument* document = model ? model->document() : nullptr;
    if (action == QLatin1String("smartGroup:") || action == QLatin1String("smartUngroup:")) {
        // Asks the shared rules for both commands, so the smart items agree with the menu's Group
        // and Ungroup.
        const int g = validateSelector(QStringLiteral("group:"));
        const int u = validateSelector(QStringLiteral("ungroup:"));
        const bool primary = action == QLatin1String("smartGroup:");
        // The primary item shows Group when grouping is possible and Ungroup otherwise; the second
        // item shows the other of the two.
        const QString shown = (g == 1) == primary ? QStringLiteral("Group") : QStringLiteral("Ungroup");
        showOnItem(item, shown, shown);
        // If only ungrouping is possible, the primary item reads Ungroup and is enabled, while the
        // second reads Group and is disabled. The second comes on only when both are possible.
        return primary ? (g != 0 || u != 0) : (g != 0 && u != 0);
    }
    if (action == QLatin1String("smartLock:") || action == QLatin1String("smartUnlock:")) {
        if (innermostOpenGroup())
            return false;
        const Selection selected = selectedGraphics();
        bool someLocked = false;
        bool someUnlocked = false;
        // The conditional picks which flag to set, and the loop ends as soon as both kinds have
        // been seen.
        for (auto it = selected.crbegin(); it != selected.crend() && !(someLocked && someUnlocked); ++it)
            ((*it)->isLocked() ? someLocked : someUnlocked) = true;
        const bool primary = action == QLatin1String("smartLock:");
        // A mixed selection shows Unlock on the primary item and Lock on the second. With only
        // unlocked graphics the primary shows Lock, and the second shows Unlock but stays
        // disabled.
        if (someLocked == primary)
            showOnItem(item, QStringLiteral("Unlocked"), QStringLiteral("Unlock"));
        else
            showOnItem(item, QStringLiteral("Locked"), QStringLiteral("Lock"));
        return primary ? !selected.isEmpty() : (someLocked && someUnlocked);
    }
    if (action == QLatin1String("toggleSnapsToGrid:")) {
        const QString name = model && model->gridInfo()->snapsToGrid() ? QStringLiteral("SnapToGrid") : QStringLiteral("DontSnapToGrid");
        // The image follows the grid setting and the label is left alone; the item itself is
        // enabled either way.
        item.setImage(name, toolbarImage(name));
        return true;
    }
    if (action == QLatin1String("toggleSmartAndDistanceGuides:")) {
        // One picture stands for both kinds of guides, so it shows as on when either kind is
        // enabled.
        const bool on = document && (document->smartGuidesEnabled() || document->distanceGuidesEnabled());
        const QString name = on ? QStringLiteral("SmartGuides-On") : QStringLiteral("SmartGuides-Off");
        item.setImage(name, toolbarImage(name));
        return true;
    }
    // The opposite default to menus: a toolbar command that has no rule here or in
    // validateSelector stays disabled.
    return false;
}
