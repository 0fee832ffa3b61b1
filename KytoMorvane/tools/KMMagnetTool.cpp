/*
 * Adds, moves and deletes the magnets of graphics on the canvas. Hovering finds the graphic under
 * the pointer and makes it the view's target; pressing repeats that hit test and then either
 * deletes a magnet or runs its own event loop for the drag. During the drag each location is
 * constrained by the graphic, snapped unless Command is held, and written to the graphic with undo
 * registration off. When the loop ends, the old magnets are put back and the final ones set once
 * more, which leaves a single undoable change.
 */
#include "tools/KMMagnetTool.h"

#include "tools/KMToolArtwork.h"
#include "tools/KMToolViewAccess.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "graphics/ConnectionMagnet.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/TrackingLoop.h"
#include "guides/KMGenericGuide.h"

#include "AppKit/AnimationEffect.h"
#include "AppKit/EventSource.h"
#include "Foundation/UndoManager.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kQuarters = 4;

Cursor disappearingItemCursor()
{
    return Cursor(Qt::ForbiddenCursor);
}

// Option and Shift each suffice; the cursor and the press both ask here, so what the pointer shows
// and what a click does follow the same rule.
bool deletes(ModifierFlags flags)
{
    return flags.testFlag(ModifierFlag::Option) || flags.testFlag(ModifierFlag::Shift);
}

// The offset along one axis to the nearest quarter line of [origin, origin + extent]. A frame of
// no extent on the axis has one line only, its edge.
qreal quarterOffset(qreal value, qreal origin, qreal extent)
{
    if (!(extent > 0))
        return origin - value;
    const qreal quarter = extent / kQuarters;
    // Adding half a quarter before the floor rounds to the nearest line, and the clamp keeps
    // values outside the frame on its edges. With origin 0 and extent 100, a value of 30 gives
    // index 1 and offset -5, while 140 gives index 6, clamped to 4, and offset -40.
    const qreal index = std::clamp(std::floor((value - origin + quarter / 2) / quarter), 0.0, qreal(kQuarters));
    return origin + index * quarter - value;
}

Ref<KMGenericGuide> genericGuide(QPointF from, QPointF to)
{
    Ref<KMGenericGuide> guide = makeRef<KMGenericGuide>();
    guide->setStartPoint(from);
    guide->setEndPoint(to);
    return guide;
}

QList<Graphic*> plainGraphics(const QList<Ref<Graphic>>& graphics)
{
    QList<Graphic*> plain;
    plain.reserve(graphics.size());
    for (const Ref<Graphic>& graphic : graphics)
        plain.append(graphic.get());
    return plain;
}

QList<QPointF> unitLocations(const QList<Ref<ConnectionMagnet>>& magnets)
{
    QList<QPointF> locations;
    for (const Ref<ConnectionMagnet>& magnet : magnets)
        locations.append(magnet->magnetLocation());
    return locations;
}

// Builds new magnet objects, so after a restore the graphic no longer holds the objects it had
// before; pointers to the earlier ones must not be used to find its magnets.
QList<Ref<ConnectionMagnet>> magnetsAt(const QList<QPointF>& locations)
{
    QList<Ref<ConnectionMagnet>> magnets;
    for (QPointF location : locations)
        magnets.append(makeRef<ConnectionMagnet>(location));
    return magnets;
}

// Edits made while the magnet is dragged are not undone one by one: the gesture is one step.
class UndoRegistrationOff {
public:
    // A null undo manager is accepted and makes the guard do nothing.
    explicit UndoRegistrationOff(UndoManager* undo) : m_undo(undo)
    {
        if (m_undo)
            m_undo->disableUndoRegistration();
    }
    ~UndoRegistrationOff()
    {
        if (m_undo)
            m_undo->enableUndoRegistration();
    }
    // A copy would enable registration a second time for one disable, so the guard cannot be
    // copied.
    UndoRegistrationOff(const UndoRegistrationOff&) = delete;
    UndoRegistrationOff& operator=(const UndoRegistrationOff&) = delete;

private:
    UndoManager* m_undo;
};
} // namespace

QString KMMagnetTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMMagnetTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Magnet Tool (%@): Click to add magnets, drag to move them, Option-click to delete"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

QImage KMMagnetTool::image()
{
    if (m_image.isNull())
        m_image = toolArtwork(QStringLiteral("MagnetTool"));
    return m_image;
}

Cursor KMMagnetTool::cursorForGraphicView(GraphicView* view)
{
    return deletes(KMToolViewAccess::currentModifierFlags(view)) ? disappearingItemCursor() : Cursor::arrowCursor();
}

void KMMagnetTool::flagsChanged(const Event&, GraphicView* view)
{
    KMToolViewAccess::setDocumentCursor(view, cursorForGraphicView(view));
}

Graphic* KMMagnetTool::connectionUnderPoint(QPointF point, const QList<Graphic*>& graphics, qint32* targetInfo, float knobScale)
{
    return TrackingLoop::endTargetUnderPoint(nullptr, point, graphics, targetInfo, knobScale);
}

void KMMagnetTool::mouseMoved(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    const QPointF point = view->canvasPoint(event);
    // Outside the visible part of the canvas nothing may stay highlighted; the target is cleared
    // only if there is one.
    if (!TrackingLoop::isVisible(view, point)) {
        if (view->targetGraphic())
            view->setTargetGraphic(nullptr, 0, 0);
        return;
    }
    qint32 info = 0;
    Graphic* found = connectionUnderPoint(point, plainGraphics(view->graphics()), &info, float(view->knobScale()));
    if (!dynamic_cast<KMMagneticGraphic*>(found)) {
        view->setTargetGraphic(nullptr, 0, 0);
        return;
    }
    // Over the outline the cursor follows the view's current modifier keys; over a magnet it
    // follows those of the event, with a crosshair to show that the magnet can be dragged.
    const Cursor cursor = info == 0 ? cursorForGraphicView(view)
        : deletes(event.modifierFlags)  ? disappearingItemCursor()
                                        : Cursor::crosshairCursor();
    KMToolViewAccess::setDocumentCursor(view, cursor);
    view->setTargetGraphic(found, info, kMagnetHighlightMode);
}

QPointF KMMagnetTool::guideDeltaForFrame(const QRectF& frame, QPointF point)
{
    return QPointF(quarterOffset(point.x(), frame.x(), frame.width()), quarterOffset(point.y(), frame.y(), frame.height()));
}

QPointF KMMagnetTool::guidePointForMagnets(const QList<Ref<ConnectionMagnet>>& magnets, qsizetype excluded, QPointF point,
                                           const QRectF& frame, GraphicView* view)
{
    const QPointF delta = guideDeltaForFrame(frame, point);
    qreal bestX = std::min(std::abs(delta.x()), kSnapDistance);
    qreal bestY = std::min(std::abs(delta.y()), kSnapDistance);
    const ConnectionMagnet* partnerX = nullptr;
    const ConnectionMagnet* partnerY = nullptr;
    // Only a magnet strictly nearer than the quarter line wins: the line takes a tie.
    for (qsizetype i = magnets.size() - 1; i >= 0; --i) {
        if (i == excluded)
            continue;
        // The axes are decided separately, so x may come from one magnet and y from another. The
        // list is walked from its end with strict comparisons, so of two equally near magnets the
        // one with the higher index is taken.
        const QPointF difference = magnets[i]->actualLocation() - point;
        if (std::abs(difference.x()) < bestX) {
            bestX = std::abs(difference.x());
            partnerX = magnets[i].get();
        }
        if (std::abs(difference.y()) < bestY) {
            bestY = std::abs(difference.y());
            partnerY = magnets[i].get();
        }
    }
    if (view)
        view->removeActiveGuides();
    QPointF snapped = point;
    QList<Ref<KMGuide>> guides;
    // When neither a partner nor a quarter line is within reach, the coordinate stays as it came
    // in and gets no guide.
    if (!partnerX && std::abs(delta.x()) <= kSnapDistance) {
        snapped.rx() += delta.x();
        guides.append(genericGuide(QPointF(snapped.x(), frame.y()), QPointF(snapped.x(), frame.y() + frame.height())));
    } else if (partnerX) {
        snapped.setX(partnerX->actualLocation().x());
    }
    if (!partnerY && std::abs(delta.y()) <= kSnapDistance) {
        snapped.ry() += delta.y();
        guides.append(genericGuide(QPointF(frame.x(), snapped.y()), QPointF(frame.x() + frame.width(), snapped.y())));
    } else if (partnerY) {
        snapped.setY(partnerY->actualLocation().y());
    }
    // The guides to partners run to where the point ends up on both axes.
    if (partnerX)
        guides.append(genericGuide(partnerX->actualLocation(), snapped));
    if (partnerY)
        guides.append(genericGuide(partnerY->actualLocation(), snapped));
    if (view)
        for (const Ref<KMGuide>& guide : guides)
            view->addActiveGuide(guide);
    return snapped;
}

void KMMagnetTool::mouseDown(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    const QPointF point = view->canvasPoint(event);
    qint32 info = 0;
    auto* graphic = dynamic_cast<KMMagneticGraphic*>(
        connectionUnderPoint(point, plainGraphics(view->graphics()), &info, float(view->knobScale())));
    if (!graphic)
        return;
    QList<Ref<ConnectionMagnet>> edited = graphic->magnets();
    // The drag edits the magnets in place: what to go back to is kept as locations.
    const QList<QPointF> before = unitLocations(edited);
    view->setTargetGraphic(graphic, 0, kMagnetHighlightMode);
    UndoManager* undo = graphic->undoManager();

    if (deletes(event.modifierFlags)) {
        // Magnet numbers start at 1 and 0 means the outline, so a deleting click on the outline
        // changes nothing.
        if (info == 0 || info > edited.size())
            return;
        // Undo registration is left on here, unlike in the drag below, because the removal itself
        // is the whole edit.
        graphic->removeMagnet(edited[info - 1].get());
        // The magnet goes up in a puff of smoke where it was.
        AnimationEffect::show(AnimationEffect::Kind::Poof, view->mapToGlobal(event.locationInView), kPuffSize);
        TrackingLoop::nameUndoAction(graphic, QStringLiteral("Delete Magnet"));
        view->setTargetGraphic(graphic, 0, kMagnetHighlightMode);
        return;
    }

    QString actionName = QStringLiteral("Move Magnet");
    if (info == 0) {
        // A magnet stores its location in the graphic's own coordinates, so the canvas point goes
        // through the inverse transform; the canvas location is then set beside it.
        Ref<ConnectionMagnet> added = makeRef<ConnectionMagnet>(graphic->inverseTransform().map(point));
        added->setActualLocation(point);
        edited.append(added);
        // The new magnet is the last one: added to three others it becomes number 4, at index 3,
        // and the drag below moves it like any existing magnet.
        info = qint32(edited.size());
        UndoRegistrationOff off(undo);
        graphic->setMagnets(edited);
        view->invalidateGraphic(graphic);
        actionName = QStringLiteral("Add Magnet");
    }

    bool cancelled = false;
    // Without an event source the drag is skipped, yet a click on the outline still ends as an
    // added magnet through the code after the loop.
    if (EventSource* events = view->eventSource()) {
        const Cursor::Pushed crosshair(Cursor::crosshairCursor());
        while (std::optional<Event> next = events->nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged
                                                                         | EventMasks::KeyDown | EventMasks::AppKitDefined)) {
            if (next->type == EventType::LeftMouseUp)
                break;
            // Escape or a system event abandons the gesture; other keys fall through to the next
            // check and are ignored.
            if (next->type == EventType::AppKitDefined || (next->type == EventType::KeyDown && next->firstCharacter() == EventKeys::Escape)) {
                cancelled = true;
                break;
            }
            if (next->type != EventType::LeftMouseDragged)
                continue;
            // The graphic's constraint comes first and snapping second, so the snapped point is
            // the one that is stored.
            QPointF place = graphic->constrainedLocationForPossibleMagnetLocation(view->canvasPoint(*next));
            if (next->has(ModifierFlag::Command))
                view->removeActiveGuides();
            else
                place = guidePointForMagnets(graphic->magnets(), info - 1, place, graphic->frame(), view);
            UndoRegistrationOff off(undo);
            graphic->setMagnetLocation(graphic->inverseTransform().map(place), info - 1);
            view->invalidateGraphic(graphic);
        }
    }
    view->setTargetGraphic(nullptr, 0, 0);
    view->removeActiveGuides();

    // Must be read before the restore below, which replaces the magnets.
    const QList<QPointF> after = unitLocations(graphic->magnets());
    {
        // The graphic goes back to its magnets as they were; a kept edit then comes again as
        // the one undoable change.
        UndoRegistrationOff off(undo);
        graphic->setMagnets(magnetsAt(before));
    }
    // A click that leaves a magnet where it was adds no undo step. After a cancel the restored
    // list stands, and since it was recorded before the add, a magnet added by this press is gone
    // as well.
    if (!cancelled && after != before) {
        graphic->setMagnets(magnetsAt(after));
        TrackingLoop::nameUndoAction(graphic, actionName);
    }
    view->invalidateGraphic(graphic);
    view->setTargetGraphic(graphic, cancelled ? 0 : info, kMagnetHighlightMode);
}
