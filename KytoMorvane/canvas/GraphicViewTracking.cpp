// The selection tool's mouse-down on the canvas: what lies under the mouse, the click count and
// the modifier keys decide whether the gesture drags a knob, follows a click action, edits by
// double click, grows the diagram, moves the selection, drags a rubber band or is a click that
// changes the selection and the open groups.
#include "canvas/GraphicView.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/KMSelection.h"
#include "graphics/Link.h"
#include "guides/KMGuideCache.h"
#include "guides/KMManualGuide.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/EventSource.h"
#include "Foundation/UndoManager.h"

#include <cmath>

namespace {

// The mouse may wander this little (window units) from the mouse-down before a drag counts;
// upwards it may not move at all. Measured y-down, as window locations are here.
constexpr qreal kStillLeft = 1;
// The left edge is inclusive and the right one exclusive: for a press at x = 100 the mouse rests
// from 99 up to but not including 102.
constexpr qreal kStillRight = 2; // exclusive
constexpr qreal kStillDown = 2;  // exclusive
// Resting on a graphic this long before dragging shows the guides that already apply to it.
constexpr double kStillPeriodicDelay = 0.5; // seconds
// A press this close to a ruler guide (or to the origin mark on both axes) drags it.
constexpr qreal kRulerGuideGrabDistance = 2; // points

// Periodic is in the mask so that the wait also wakes while the mouse rests; without it the guides
// for a resting graphic would not come up.
constexpr EventMask kWaitMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged | EventMasks::Periodic;

// For a press at (100, 50) the point (101, 51) is still inside, while (100, 49) is already a drag,
// because the top edge is the press itself.
bool insideStillRect(QPointF location, QPointF mouseDown)
{
    return location.x() >= mouseDown.x() - kStillLeft && location.x() < mouseDown.x() + kStillRight
        && location.y() >= mouseDown.y() && location.y() < mouseDown.y() + kStillDown;
}

bool isToggle(const Event& event)
{
    // Shift and Command count alike here; what sets them apart is decided by the caller, which
    // reads each flag separately.
    return event.has(ModifierFlag::Shift) || event.has(ModifierFlag::Command);
}

} // namespace

// ---- Knobs ----------------------------------------------------------------------------------

int GraphicView::resizeKnobHit(QPointF point, Graphic** graphic)
{
    // The early returns leave *graphic as the caller set it, while a miss on a knob still writes
    // the owner. The returned type, 0 when nothing was hit, is therefore what a caller has to test
    // first.
    const QList<Graphic*> selected = selectedGraphics();
    if (selected.isEmpty())
        return 0;
    Graphic* owner = nullptr;
    if (selected.size() == 1) {
        if (selected.first()->isLocked())
            return 0;
        owner = selected.first();
    } else {
        const QList<Graphic*> groupable = groupableSelectedGraphics();
        if (groupable.isEmpty())
            return 0;
        const QList<Ref<Graphic>> members(groupable.begin(), groupable.end());
        // The virtual group stands for the frame around the selection, so its bounds are
        // recomputed from the members before the hit test; stale bounds would put the knobs where
        // the selection used to be.
        m_virtualGroup->reallySetBounds(m_virtualGroup->computeBoundsWithGraphics(members));
        owner = m_virtualGroup.get();
    }
    int type = 0;
    owner->knobUnderPoint(point, float(knobScale()), &type, this);
    if (graphic)
        *graphic = owner;
    return type;
}

// Entered with the knob already pressed on the virtual group by selectAndTrackMouseWithEvent. The
// work is done on a temporary group, and only its rotation is carried back to the virtual one.
void GraphicView::trackSelectionKnob(int knob, const Event& event, const QList<Graphic*>& groupable)
{
    EventSource* events = eventSource();
    KMModel* model = graphModel();
    UndoManager* undo = model ? model->undoManager() : nullptr;
    // Balanced by popCallSite at the end of the method, so a return added between the two would
    // leave the call site pushed.
    if (undo)
        undo->pushCallSite(QStringLiteral("selectAndTrackMouseWithEvent"));
    const std::optional<Event> next = events ? events->nextEventMatchingMask(
                                                   EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp,
                                                   EventSource::distantFuture, false)
                                             : std::nullopt;
    // A press that is released without a drag skips this block: no temporary group is built and no
    // undo group is opened.
    if (next && next->type == EventType::LeftMouseDragged) {
        // The whole selection resizes or turns as one temporary group of its members.
        const Ref<Group> action = Graphic::create<Group>();
        // The member lets the rest of the view find the group while the drag runs; it is reset
        // before the block ends, and the local reference keeps the group alive until then.
        m_temporaryActionGroup = action.get();
        // The rotation starts from that of the virtual group and is handed back after tracking, so
        // a second turn of the same selection goes on from the angle the first one reached.
        action->setRotation(m_virtualGroup->rotation());
        if (undo)
            undo->beginUndoGrouping();
        action->setIsVirtual(true);
        action->setVirtualModel(model);
        action->setGraphics(QList<Ref<Graphic>>(groupable.begin(), groupable.end()));
        action->pressKnob(knob, this);
        // Set only around trackKnob, which runs the drag, and cleared straight after it; any early
        // exit added here must clear it too.
        m_disableVirtualGroup = true;
        action->trackKnob(knob, event, this);
        m_disableVirtualGroup = false;
        if (undo)
            undo->endUndoGrouping();
        invalidateGraphic(action.get());
        m_virtualGroup->setRotation(action->rotation());
        // The group may have come out of the drag without members, so the list is tested before
        // its first member is told that everything changed.
        if (!action->graphics().isEmpty())
            action->graphics().first()->didChange(GraphicChangedAll);
        m_temporaryActionGroup.reset();
    }
    // Releases the knob the caller pressed, after a drag as well as after a plain click.
    m_virtualGroup->pressKnob(0, nullptr);
    if (undo)
        undo->popCallSite();
}

// ---- Action badges ---------------------------------------------------------------------------

void GraphicView::trackLinkBadge(Graphic* graphic)
{
    // The press(false) at the end still touches the graphic after the event loop and the followed
    // action have run, so it is held for the whole method.
    const Ref<Graphic> held(graphic);
    const QRectF badge = graphic->linkDrawingBoundsInView(this);
    // Redraws only when the state really changes, so dragging about inside the badge causes no
    // repeated invalidation.
    const auto press = [this, graphic](bool pressed) {
        if (graphic->isLinkPressed() == pressed)
            return;
        graphic->setIsLinkPressed(pressed);
        invalidateGraphic(graphic);
    };
    press(true);
    // Starts as true because the caller has already found the mouse on the badge; without an event
    // source the loop is skipped and the press counts as a release on it.
    bool inside = true;
    EventSource* events = eventSource();
    for (std::optional<Event> next = events ? events->nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp)
                                            : std::nullopt;
         next; next = events->nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp)) {
        // Updated before the release is tested, so it is the position of the release that decides,
        // not that of the last drag.
        inside = badge.contains(canvasPoint(*next));
        if (next->type == EventType::LeftMouseUp)
            break;
        press(inside);
    }
    if (inside)
        if (Link* action = graphic->link())
            action->followLinkForGraphic(graphic, m_controller);
    press(false);
}

// ---- Diagram growth -------------------------------------------------------------------------

bool GraphicView::growDiagramAtPoint(QPointF point, const Event& event)
{
    // The selection is used unchecked here; selectAndTrackMouseWithEvent has already returned if
    // there is none.
    KMSelection* sel = selection();
    // A graphic whose text was being edited when the mouse went down joins the selection through
    // its outermost ancestor, so the diagram can grow from it.
    if (Graphic* edited = m_nonRetainedEditingGraphicAtTheStartOfMouseDown.get())
        sel->selectGraphic(edited->greatestAncestor());
    KMLayer* active = m_activeLayer.get();
    KMModel* activeCanvas = active ? active->graphicsModel() : nullptr;
    QList<Graphic*> collected;
    // Only unlocked magnetic graphics on the canvas of the active layer take part; the others stay
    // selected but get no line.
    for (Graphic* graphic : sel->selectedGraphics())
        if (dynamic_cast<KMMagneticGraphic*>(graphic) && !graphic->isLocked() && graphic->model() == activeCanvas)
            collected.append(graphic);
    // False hands the press back to the caller, which goes on as with any click on empty canvas.
    if (collected.isEmpty())
        return false;
    Graphic* first = collected.first();
    const QList<Graphic*> others = collected.mid(1);
    Graphic* made = nullptr;
    // Option wins when Shift is down as well. With A, B and C selected, Option makes a sibling of
    // A alone; Shift makes a parent of A with lines on to B and C; neither makes a child of A with
    // lines from B and C.
    if (event.has(ModifierFlag::Option)) {
        made = newSibling(first);
    } else if (event.has(ModifierFlag::Shift)) {
        made = newParent(first);
        for (Graphic* other : others)
            newLineBetweenTailAndHead(made, other);
    } else {
        made = newChild(first);
        for (Graphic* other : others)
            newLineBetweenTailAndHead(other, made);
    }
    // True although nothing was made: the gesture was meant for growing and must not turn into a
    // rubber band.
    if (!made)
        return true;
    // Centres the new graphic on the click and keeps its size. Half sizes are rounded to whole
    // points: 80 by 40 clicked at (200, 100) gets its corner at (160, 80).
    const QRectF b = made->bounds();
    made->setBounds(QRectF(QPointF(point.x() - std::rint(b.width() * 0.5), point.y() - std::rint(b.height() * 0.5)),
                           b.size()));
    QList<TextArea*> texts;
    made->addEditableText(texts);
    if (!texts.isEmpty())
        editTextArea(texts.first());
    return true;
}

// ---- Select and track -----------------------------------------------------------------------

void GraphicView::selectAndTrackMouseWithEvent(const Event& event)
{
    // The tests below run in order of precedence and the first match takes the gesture: knobs,
    // guides and origin, badges, double click, diagram growth, empty canvas, copy drag, and last
    // the choice between move and click.
    KMSelection* sel = selection();
    KMModel* model = graphModel();
    EventSource* events = eventSource();
    if (!sel || !model)
        return;
    const QPointF point = canvasPoint(event);
    const QList<Graphic*> selected = sel->selectedGraphics();

    // A knob of the single selected graphic.
    if (selected.size() == 1 && !selected.first()->isLocked()) {
        // Held because tracking runs the whole drag before the knob is released on the same
        // graphic.
        const Ref<Graphic> only(selected.first());
        int type = 0;
        if (const int knob = only->knobUnderPoint(point, float(knobScale()), &type, this)) {
            only->pressKnob(knob, this);
            only->trackKnob(knob, event, this);
            only->pressKnob(0, nullptr);
            return;
        }
    }
    // A knob of the frame of a multiple selection.
    if (selected.size() > 1) {
        const QList<Graphic*> groupable = groupableSelectedGraphics();
        if (!groupable.isEmpty()) {
            const QList<Ref<Graphic>> members(groupable.begin(), groupable.end());
            // Done on each press, since the members may have moved since the frame was last
            // measured.
            m_virtualGroup->reallySetBounds(m_virtualGroup->computeBoundsWithGraphics(members));
            int type = 0;
            const int knob = m_virtualGroup->knobUnderPoint(point, float(knobScale()), &type, this);
            // Also called with 0 on a miss, which leaves no knob of the frame pressed from before.
            m_virtualGroup->pressKnob(knob, this);
            if (knob) {
                trackSelectionKnob(knob, event, groupable);
                return;
            }
        }
    }

    // A ruler guide (horizontal ones first) or the origin mark within reach.
    if (GraphDocument* document = model->document(); document && !document->lockGuides()) {
        // Locked guides rule out the origin mark as well, but hidden guides do not: the mark has
        // its own visibility test below.
        if (document->showGuides()) {
            for (const bool vertical : {false, true}) {
                const QList<Ref<KMManualGuide>>& guides = vertical ? model->verticalGuides() : model->horizontalGuides();
                const qreal at = vertical ? point.x() : point.y();
                // The nearest guide is enough, because if it is out of reach so are the rest. A
                // guide at 100 is grabbed from 98 to 102, both ends included.
                if (KMManualGuide* guide = KMPositionGuide::nearestGuideInArray(guides, float(at));
                    guide && std::abs(guide->position() - at) <= kRulerGuideGrabDistance) {
                    dragGuide(guide, event);
                    return;
                }
            }
        }
        const QPointF origin = model->canvasOrigin();
        if (document->originVisible() && std::abs(origin.y() - point.y()) <= kRulerGuideGrabDistance
            && std::abs(origin.x() - point.x()) <= kRulerGuideGrabDistance) {
            dragOriginWithEvent(event);
            return;
        }
    }

    // An action badge: pressed while the mouse is on it, followed when released there.
    if (Graphic* badged = graphicWithLinkUnderPoint(point); badged && badged->linkDrawingBoundsInView(this).contains(point)) {
        trackLinkBadge(badged);
        return;
    }

    // What lies under the mouse; a double click is the graphic's to handle first.
    Ref<Graphic> hit(graphicUnderPoint(point, HitMasterLayers | HitLockedGraphics));
    // When the graphic declines the double click, the press goes on below as an ordinary one.
    if (hit && event.clickCount == 2 && hit->doubleClick(point, this))
        return;
    // Taken before anything below changes the selection; the copy drag and the move both need to
    // know how things stood at the press.
    const bool wasSelected = hit && sel->graphicIsSelected(hit.get());
    const bool toggle = isToggle(event);
    const bool shift = event.has(ModifierFlag::Shift);
    const bool command = event.has(ModifierFlag::Command);

    // Growing needs empty canvas under the mouse, no selected knobs and no open group; otherwise a
    // Command-click there starts a rubber band.
    if (command && !hit && m_selectedKnobs.isEmpty() && !m_innermostOpenGroup && growDiagramAtPoint(point, event))
        return;
    if (!hit) {
        if (!toggle)
            sel->clearSelection();
        rubberbandSelectWithEvent(event);
        return;
    }

    // Option drags a copy of what was clicked out of the view.
    if (event.has(ModifierFlag::Option) && !hit->isLocked()) {
        // A selected graphic takes the whole selection along in order; an unselected one is
        // dragged alone and the selection is left as it is.
        dragGraphics(wasSelected ? sel->orderedSelectedGraphics() : QList<Graphic*>{hit.get()}, event);
        return;
    }

    // Wait for a drag out of the still rectangle, or the release.
    if (events) {
        // With Shift or Command down no timer is started, since such a press cannot become a move
        // and needs no guides.
        if (!toggle)
            events->startPeriodicEvents(kStillPeriodicDelay, kStillPeriodicDelay);
        for (;;) {
            const std::optional<Event> next = events->nextEventMatchingMask(kWaitMask);
            // A release leaves the loop for clickGraphic below, whereas an event source that
            // yields nothing ends the gesture without a click.
            if (!next || next->type == EventType::LeftMouseUp) {
                if (!toggle)
                    events->stopPeriodicEvents();
                if (!next)
                    return;
                break;
            }
            if (next->type == EventType::Periodic) {
                // The graphic is taken out of the candidates so that it is not compared with
                // itself.
                QList<Graphic*> candidates = applicableGraphicsForGuides();
                candidates.removeAll(hit.get());
                const auto cache = makeRef<KMGuideCache>(candidates, model);
                // With two or more graphics selected, the guides are worked out for the frame of
                // the selection rather than for the one under the mouse.
                displayExistingGuidesForGraphic(selectedGraphics().size() < 2 ? hit.get() : m_virtualGroup.get(), cache.get());
                // Once is enough: the timer stops after the first tick and the loop goes on
                // waiting for a drag or the release.
                events->stopPeriodicEvents();
                continue;
            }
            if (insideStillRect(next->locationInWindow, event.locationInWindow))
                continue;
            events->stopPeriodicEvents();
            // From here the press is a drag. With a modifier, or on a locked graphic, it draws a
            // rubber band even though it began on a graphic.
            if (toggle) {
                rubberbandSelectWithEvent(event);
            } else if (hit->isLocked()) {
                sel->clearSelection();
                rubberbandSelectWithEvent(event);
            } else {
                // Dragging an unselected graphic selects it first; dragging a selected one leaves
                // the selection whole so that all of it moves.
                if (!wasSelected)
                    sel->clearAndSelectGraphic(hit.get());
                moveSelectedGraphicsWithCurrentEvent(*next, event, hit.get());
            }
            return;
        }
    }
    // Reached by a release inside the still rectangle, and at once when there is no event source.
    clickGraphic(hit.get(), point, toggle, shift);
}

void GraphicView::clickGraphic(Graphic* hit, QPointF point, bool toggle, bool shift)
{
    Q_UNUSED(shift); // a Shift-click between two cells of an open table selects the block
    removeActiveGuides();
    KMSelection* sel = selection();
    // Clicks descend into open groups.
    const auto isOpen = [this](const Graphic* graphic) {
        for (const KFWeakRef<Group>& group : m_openGroups)
            if (group.get() == graphic)
                return true;
        return false;
    };
    Ref<Graphic> h(hit);
    // Goes down one open group at a time: with G open and H open inside it, a click goes from G to
    // H to the member of H under the mouse. It ends with null if an open group has nothing at the
    // point.
    while (h && isOpen(h.get()))
        h = Ref<Graphic>(static_cast<Group*>(h.get())->firstLevelHitGraphic(point));

    if (h && sel->graphicIsSelected(h.get())) {
        auto* asGroup = dynamic_cast<Group*>(h.get());
        // The group cannot be open here, as the loop above only stops at a graphic that is not.
        if (!toggle && asGroup) {
            if (Graphic* member = asGroup->firstLevelHitGraphic(point)) {
                // A second click on a selected group opens it at the member under the mouse.
                sel->clearAndSelectGraphic(member);
                return;
            }
        }
        if (auto* enclosing = dynamic_cast<Group*>(h->group())) {
            sel->beginSelectionChange();
            if (toggle) {
                // With A and B selected in a group, a Shift-click on B just leaves A; a further
                // one on A finds no other selected member, so the group is selected in its place.
                bool otherSelected = false;
                const QList<Ref<Graphic>>& members = enclosing->graphics();
                for (auto it = members.crbegin(); it != members.crend() && !otherSelected; ++it)
                    otherSelected = it->get() != h.get() && sel->graphicIsSelected(it->get());
                sel->deselectGraphic(h.get());
                if (!otherSelected) {
                    // The last selected member gives the selection back to its group.
                    m_openGroups.removeIf([enclosing](const KFWeakRef<Group>& g) { return g.get() == enclosing; });
                    sel->selectGraphic(enclosing);
                    m_innermostOpenGroup = enclosing;
                    setNeedsDisplay();
                }
            } else {
                sel->clearSelection();
                // A plain click on a selected member goes back out to the outermost group.
                sel->selectGraphic(h->greatestAncestor());
            }
            sel->endSelectionChange();
            return;
        }
    }

    // Reached for a graphic that was not selected, one that is in no group, or no graphic at all.
    sel->beginSelectionChange();
    QList<Graphic*> previous;
    if (toggle && h) {
        if (sel->graphicIsSelected(h.get())) {
            sel->deselectGraphic(h.get());
        } else {
            sel->selectGraphic(h.get());
            // A graphic from outside the innermost open group cannot simply join the selection.
            // The selection, with the new graphic in it, is set aside and cleared, then rebuilt
            // below once the open groups have been reset.
            if (h->group() != m_innermostOpenGroup.get()) {
                previous = sel->selectedGraphics();
                sel->clearSelection();
            }
        }
    } else {
        sel->clearSelection();
        if (h)
            sel->selectGraphic(h.get());
    }
    // The open groups must be settled for the clicked graphic before the earlier selection is
    // restored on top of them; the list is empty unless it was set aside above.
    resetOpenGroups(h.get());
    selectOpenGroupsForPreviousSelection(previous);
    sel->endSelectionChange();
}

// ---- Rubber band ----------------------------------------------------------------------------

bool GraphicView::rubberbandSelectWithEvent(const Event& event)
{
    // Copied before the next call clears the selection, as the open groups are then chosen from
    // it.
    const QList<Graphic*> previous = selectedGraphics();
    clearSelectionAndCloseAllOpenGroups(true);
    selectOpenGroupsForPreviousSelection(previous);
    m_lastMouseClickLocation = canvasPoint(event);
    const bool dragged = MorvaneView::rubberbandSelectWithEvent(event);
    // A press that drew no band was a mere click, so its location may serve as the place for a
    // paste.
    m_maybeUseLastMouseClickForPaste = !dragged;
    return dragged;
}
