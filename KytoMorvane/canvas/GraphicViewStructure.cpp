// The canvas view's commands that change the structure of the selection: grouping and
// ungrouping, locking and unlocking, and the toolbar's two-state group and lock buttons.
#include "canvas/GraphicView.h"
#include "canvas/GraphicViewEditSupport.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/SolidGraphic.h"
#include "graphics/Subgraph.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/ToolbarItem.h"
#include "Foundation/Bundle.h"

#include <QAction>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <stdexcept>

using GraphicViewEditSupport::nameUndoAction;

namespace GraphicViewStructureDetail {

// The subgraph commands' names come from the application's own undo table.
void nameApplicationUndoAction(KMModel* model, const char* name)
{
    // The English name doubles as the lookup key in the table. Without a model or an undo manager,
    // nothing is named.
    if (UndoManager* undo = model ? model->undoManager() : nullptr)
        undo->setActionName(kytoMorvaneBundle().localizedStringForKey(QString::fromLatin1(name), {}, QStringLiteral("UndoStrings")));
}

} // namespace GraphicViewStructureDetail

// Replaces the selected graphics with one group holding them. Once beginSelectionChange has run, a
// refused grouping also goes on to endSelectionChange, so the two calls stay paired.
void GraphicView::group()
{
    KMSelection* sel = selection();
    KMModel* model = graphModel();
    if (!sel || !model)
        return;
    const QList<Graphic*> selected = sel->selectedGraphics();
    // A group needs two members: one graphic alone would become a group of one.
    if (Group::groupableGraphics(selected).size() < 2)
        return;
    sel->beginSelectionChange();
    Ref<Group> made;
    try {
        made = Group::groupGraphics(selected);
    } catch (const std::invalid_argument&) {
        // Graphics of different groups cannot be grouped together: nothing changed.
        if (GraphDocument* document = model->document())
            document->beep();
    }
    // After a refusal this is null: the old selection stays and no undo name is set.
    if (made) {
        sel->clearAndSelectGraphic(made.get());
        nameUndoAction(model, "Group");
    }
    sel->endSelectionChange();
}

// Works like group() but without the test for two members; Subgraph::groupGraphics gets the
// selection as it is and may answer null or throw.
void GraphicView::groupAsSubgraph()
{
    KMSelection* sel = selection();
    KMModel* model = graphModel();
    if (!sel || !model)
        return;
    sel->beginSelectionChange();
    Ref<Subgraph> made;
    try {
        made = Subgraph::groupGraphics(sel->selectedGraphics());
    } catch (const std::invalid_argument&) {
        if (GraphDocument* document = model->document())
            document->beep();
    }
    // Nothing was made, so the selection change is closed here, before the pointer is used.
    if (!made) {
        sel->endSelectionChange();
        return;
    }
    sel->clearAndSelectGraphic(made.get());
    GraphicViewStructureDetail::nameApplicationUndoAction(model, "Group as Subgraph");
    // The change is closed with the subgraph as the selection before editing begins.
    // selectionDidChange keeps an edit going when the one selected graphic is the edited graphic's
    // greatest ancestor.
    sel->endSelectionChange();
    // The user types the title at once.
    if (auto* background = dynamic_cast<SolidGraphic*>(made->backgroundGraphic()))
        if (TextArea* text = background->textArea())
            editTextArea(text);
}

// Collapses the selected subgraphs that are still open, from the last to the first. The list is
// taken once at the start, so a change of selection during the loop does not disturb it.
void GraphicView::collapseSubgraph()
{
    bool collapsed = false;
    const QList<Graphic*> selected = selectedGraphics();
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        if (auto* subgraph = dynamic_cast<Subgraph*>(*it); subgraph && !subgraph->isCollapsed()) {
            subgraph->collapse();
            collapsed = true;
        }
    // The name is set only if something collapsed, so a command without effect leaves the undo
    // name alone.
    if (collapsed)
        GraphicViewStructureDetail::nameApplicationUndoAction(graphModel(), "Collapse");
}

// The counterpart of collapseSubgraph: it acts only on collapsed subgraphs and goes from first to
// last.
void GraphicView::expandSubgraph()
{
    bool expanded = false;
    for (Graphic* graphic : selectedGraphics())
        if (auto* subgraph = dynamic_cast<Subgraph*>(graphic); subgraph && subgraph->isCollapsed()) {
            subgraph->expand();
            expanded = true;
        }
    if (expanded)
        GraphicViewStructureDetail::nameApplicationUndoAction(graphModel(), "Expand");
}

// Locked graphics are taken out before the call, since ungroupGraphics does not test for locks
// itself.
void GraphicView::ungroup()
{
    ungroupGraphics(filterLockedGraphics(selectedGraphics()));
}

void GraphicView::ungroupTarget()
{
    if (Graphic* target = targetGraphic())
        ungroupGraphics({target});
}

// Dissolves each selected group and selects its members in its place. All groups are handled
// inside one selection change.
void GraphicView::ungroupGraphics(const QList<Graphic*>& graphics)
{
    KMSelection* sel = selection();
    if (!sel)
        return;
    // The groups stay alive until their members are selected in their place.
    const QList<Ref<Graphic>> keep(graphics.begin(), graphics.end());
    sel->beginSelectionChange();
    for (auto it = graphics.crbegin(); it != graphics.crend(); ++it) {
        auto* group = dynamic_cast<Group*>(*it);
        // Graphics that are not groups, and groups outside the selection, are passed over.
        if (!group || !sel->graphicIsSelected(group))
            continue;
        // The members are selected last member first, whatever order dissolving answers them in.
        const QList<Ref<Graphic>> order = group->allHiddenAndUnhiddenGraphics();
        // The member order has to be read before this call, because the group is dissolved by it.
        const QList<Ref<Graphic>> members = group->ungroup();
        sel->deselectGraphic(group);
        QSet<const Graphic*> dissolved;
        dissolved.reserve(members.size());
        for (const Ref<Graphic>& m : members)
            dissolved.insert(m.get());
        QList<Graphic*> lastFirst;
        // Walks the saved order backwards and keeps only what ungroup() returned. With members A,
        // B, C and a result of C and A, the list becomes C, A.
        for (auto member = order.crbegin(); member != order.crend(); ++member)
            if (dissolved.contains(member->get()))
                lastFirst.append(member->get());
        sel->selectGraphics(lastFirst);
    }
    nameUndoAction(graphModel(), "Ungroup");
    sel->endSelectionChange();
}

void GraphicView::lock()
{
    lockGraphics(selectedGraphics());
}

void GraphicView::unlock()
{
    unlockGraphics(selectedGraphics());
}

// Acts on the target graphic alone, whether or not it is selected; without a target nothing
// happens.
void GraphicView::lockTarget()
{
    if (Graphic* target = targetGraphic())
        lockGraphics({target});
}

void GraphicView::unlockTarget()
{
    if (Graphic* target = targetGraphic())
        unlockGraphics({target});
}

void GraphicView::lockGraphics(const QList<Graphic*>& graphics)
{
    setGraphicsLocked(graphics, true);
}

void GraphicView::unlockGraphics(const QList<Graphic*>& graphics)
{
    setGraphicsLocked(graphics, false);
}

// The lock and unlock commands all end here, so the undo name and the refresh of the groupable
// selection are handled in one place. An empty list returns before an undo name is set.
void GraphicView::setGraphicsLocked(const QList<Graphic*>& graphics, bool locked)
{
    if (graphics.isEmpty())
        return;
    for (auto it = graphics.crbegin(); it != graphics.crend(); ++it)
        (*it)->setIsLocked(locked);
    nameUndoAction(graphModel(), locked ? "Lock" : "Unlock");
    // Locked graphics leave the groupable selection, which the multiple-selection frame follows.
    m_updateGroupableSelectedGraphics = true;
    // The flag above makes groupableSelectedGraphics() rebuild its list and the shared rotation on
    // its next call, so it is set before the frame is invalidated.
    invalidateVirtualGroup();
}

// The button's state is kept nowhere else here: the name of the image it shows decides what a
// click does.
QString GraphicView::smartItemState(QObject* item)
{
    return ToolbarItem(qobject_cast<QAction*>(item)).imageName();
}

// The image stands for the action to come. Either group image groups the selection; with another
// image, or none, it is ungrouped.
void GraphicView::smartGroupUngroup(QObject* item)
{
    const QString shown = smartItemState(item);
    if (shown == QLatin1String("Group") || shown == QLatin1String("GroupGraphite"))
        group();
    else
        ungroup();
}

// As with grouping, the image names the result of the click, not the present state: a button
// showing "Locked" locks the selection, and other images unlock it.
void GraphicView::smartLockUnlock(QObject* item)
{
    const QString shown = smartItemState(item);
    if (shown == QLatin1String("Locked") || shown == QLatin1String("LockedGraphite"))
        lockGraphics(selectedGraphics());
    else
        unlockGraphics(selectedGraphics());
}
