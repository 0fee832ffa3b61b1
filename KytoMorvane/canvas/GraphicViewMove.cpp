// Dragging the selection: a modal loop that moves every movable selected graphic together,
// snapped to the grid, held to one axis with Shift, showing the position in the mouse tip and on
// the rulers, scrolling when the mouse leaves the view; a dragged shape dropped on a line becomes
// its label, and a dragged label slides along its line. The whole drag is one "Move" undo step.
#include "canvas/GraphicView.h"

#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "geometry/PathMeasurement.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/SolidGraphic.h"
#include "graphics/TrackingLoop.h"
#include "guides/KMGuideCache.h"
#include "lines/KMLabelConnection.h"
#include "lines/LineGraphic.h"
#include "styles/LineStyleElement.h"
#include "shell/KytoMorvaneBundle.h"

#include "MorvaneShapes.h"
#include "AppKit/BezierPath.h"
#include "AppKit/EventSource.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAMouseTipWindow.h"

#include <QLineF>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace {

// Periodic events keep the loop scrolling while the mouse rests outside the view.
constexpr double kMovePeriodic = 0.1; // seconds
// Once Shift has chosen an axis, the other must lead by this much more to take over.
constexpr qreal kAxisLockBonus = 50; // points
// Rounds without movement after which the tip is refreshed.
constexpr int kIdleRoundsBeforeTipRefresh = 4;
// Smart guides catch a moving graphic within this distance.
constexpr qreal kMoveTripDistance = 4; // device pixels
// The square round the mouse kept in view.
constexpr qreal kAutoscrollMargin = 10; // points
// A label's distance from its line, either side.
constexpr float kLargestLabelOffset = 40; // points
// Hit tests of a dragged label against its line widen from the first padding in steps.
constexpr float kFirstLabelPadding = 5;   // points
constexpr float kLabelPaddingStep = 2;    // points
constexpr int kLabelOffsetTries = 18;
constexpr int kLabelSlideTries = 38;
// The position along the line is refined in two passes of ten steps round the hit.
constexpr float kCoarseStep = 0.01f;
constexpr float kFineStep = 0.001f;
constexpr int kRefineSteps = 10;
constexpr qreal kFarAway = 100000; // points
// Shift, Option or Command keep a dragged shape from becoming a line's label.
constexpr ModifierFlags kNoLabelModifiers = ModifierFlags(ModifierFlag::Shift) | ModifierFlag::Option
                                            | ModifierFlag::Command;

constexpr EventMask kMoveMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged | EventMasks::FlagsChanged
                                | EventMasks::Periodic;

enum class SnapMode { Delta, Edges, Centre };

// One axis of the edges mode: the near or the far edge on the grid, whichever lands nearer the
// raw offset (ties keep the near edge).
qreal edgeStep(qreal nearEdge, qreal farEdge, qreal snappedNear, qreal snappedFar, qreal raw, qreal applied)
{
    const qreal o = snappedNear - nearEdge;
    const qreal f = snappedFar - farEdge;
    return (std::abs(o - raw) > std::abs(f - raw) ? f : o) - applied;
}

bool isMouse(const Event& event)
{
    return event.type == EventType::LeftMouseUp || event.type == EventType::LeftMouseDragged;
}

// The graphics a move carries whole, whose drawing bounds move along with them: shapes on no
// group, not a line's label; lines on no group, with each attached end on such a shape that moves
// with them, on no shared bar and making no hops, so that their route only moves along. Each step
// moves their drawing bounds instead of measuring them again: a move of everything would route
// thousands of lines per event that mostly do not even show.
struct Carried {
    Graphic* graphic;
    bool line;
    QRectF drawing;       // drawing bounds before the step, with the shadow
    QRectF withoutShadow; // and without
    QRectF bounds;        // a shape's before the step; a line's are not read, which would route it
};

QList<Carried> graphicsCarriedWhole(const QList<Graphic*>& movable)
{
    const auto plainShape = [](const Graphic* g) {
        return dynamic_cast<const SolidGraphic*>(g) && !g->asGroup() && !g->group() && !g->isLineLabel();
    };
    const QSet<const Graphic*> moving(movable.cbegin(), movable.cend());
    const auto carried = [&](const Graphic* end) { return !end || (moving.contains(end) && plainShape(end)); };
    QList<Carried> graphics;
    for (Graphic* graphic : movable) {
        if (plainShape(graphic)) {
            graphics.append({graphic, false, {}, {}, {}});
            continue;
        }
        auto* line = dynamic_cast<LineGraphic*>(graphic);
        if (!line || line->group() || line->lineSet())
            continue;
        const LineStyleElement* element = line->lineElementForReading();
        if ((!element || !element->hopLines()) && carried(line->headGraphic()) && carried(line->tailGraphic()))
            graphics.append({line, true, {}, {}, {}});
    }
    return graphics;
}

} // namespace

QList<Graphic*> GraphicView::movableGraphics() const
{
    QList<Graphic*> movable;
    bool labelMet = false;
    for (Graphic* graphic : selectedGraphics()) {
        if (graphic->isLocked())
            continue;
        if (graphic->isLineLabel()) {
            // One label may move on its own; two labels, or a label among others, stay.
            if (labelMet)
                return movable.isEmpty() || movable.first()->isLineLabel() ? QList<Graphic*>() : movable;
            labelMet = true;
        }
        movable.append(graphic);
    }
    if (labelMet && movable.size() > 1) {
        QList<Graphic*> withoutLabels;
        for (Graphic* graphic : movable)
            if (!graphic->isLineLabel())
                withoutLabels.append(graphic);
        return withoutLabels;
    }
    return movable;
}

void GraphicView::showMoveTip(Graphic* graphic, QPointF startPosition)
{
    KMModel* model = graphModel();
    const KMScale* scale = model ? model->displayScale() : nullptr;
    const QPointF position = graphic->displayPosition();
    const float smallest = float(1.0 / pixelsPerPoint());
    const auto text = [&](qreal value, qreal start) {
        return scale ? scale->unitStringForValue(float(value), smallest, value == start)
                     : QString::number(value, 'f', 0);
    };
    QString tip = KMLocalizedString(QStringLiteral("x: %@\ny: %@"));
    const qsizetype first = tip.indexOf(QStringLiteral("%@"));
    if (first >= 0)
        tip.replace(first, 2, text(position.x(), startPosition.x()));
    const qsizetype second = tip.indexOf(QStringLiteral("%@"));
    if (second >= 0)
        tip.replace(second, 2, text(position.y(), startPosition.y()));
    KAMouseTipWindow::showMouseTipWithTitle(tip);
    KAMouseTipWindow::setOwner(this);
}

void GraphicView::moveSelectedGraphicsWithCurrentEvent(const Event& currentEvent, const Event& mouseDown, Graphic* graphic)
{
    KMModel* model = graphModel();
    EventSource* events = eventSource();
    const QList<Graphic*> movable = movableGraphics();
    if (!model || movable.isEmpty())
        return;
    // The moved graphics live through the loop whatever the redisplay does.
    const QList<Ref<Graphic>> keep(movable.begin(), movable.end());
    const Ref<Graphic> shown(graphic ? graphic : movable.first());
    const Ref<KMModel> keepModel(model);

    m_disableVirtualGroup = true;
    // Target highlights are drawn from their caches for the whole move.
    const QList<Ref<Graphic>> shownGraphics = graphics();
    for (const Ref<Graphic>& g : shownGraphics)
        g->enableThrobCaching();
    QList<Graphic*> labels;
    for (Graphic* g : movable)
        if (auto* line = dynamic_cast<LineGraphic*>(g))
            line->addLabelGraphics(labels);

    QPointF start = canvasPoint(mouseDown);
    const QPointF current = canvasPoint(currentEvent);
    SnapMode mode = SnapMode::Delta;
    Ref<SolidGraphic> dragged;
    QPointF centreOffset;
    bool labelMode = false;
    if (movable.size() == 1) {
        Graphic* only = movable.first();
        mode = only->sizesToFitText() ? SnapMode::Delta : only->gridEdges() ? SnapMode::Edges : SnapMode::Centre;
        if (auto* solid = dynamic_cast<SolidGraphic*>(only)) {
            dragged = Ref<SolidGraphic>(solid);
            centreOffset = solid->center() - start;
            labelMode = solid->isLineLabel();
        }
    }
    // The slack of the still rectangle is taken up.
    const auto approach = [](qreal from, qreal to) {
        return from > to ? std::max(from - 1, to) : from < to ? std::min(to, from + 1) : from;
    };
    start = QPointF(approach(start.x(), current.x()), approach(start.y(), current.y()));
    const QPointF draggedCentreAtStart = dragged ? dragged->center() : QPointF();

    model->accumulateGraphicChanges();
    // The bounds edits (and with them the undo step) open with the first step that moves, so
    // that a drag which ends where it began leaves nothing to undo.
    bool boundsEditsOpen = false;
    model->graphicsWillChange(movable + labels);

    const QRectF b0 = KMModel::boundsForGraphics(movable);
    beginEchoingMoveToRulers(b0);
    const QPointF startPosition = shown->displayPosition();
    if (!labelMode)
        showMoveTip(shown.get(), startPosition);
    QPointF applied;
    Graphic* guided = selectedGraphics().size() < 2 ? shown.get() : m_virtualGroup.get();
    Ref<KMGuideCache> guideCache = makeRef<KMGuideCache>(applicableGraphicsForGuides(), model);
    QList<Carried> carried = graphicsCarriedWhole(movable);

    const auto outsideMouse = [&](QPointF* point) {
        if (!events)
            return;
        const QPointF mouse = TrackingLoop::currentMouseLocation(this);
        const QRectF visible = visibleRect();
        if (!visible.isEmpty() && !visible.contains(mouse))
            *point = mouse;
    };
    QPointF movePoint = start;
    if (isMouse(currentEvent))
        movePoint = current;
    else
        outsideMouse(&movePoint);
    if (events)
        events->startPeriodicEvents(kMovePeriodic, kMovePeriodic);
    qreal hx = 0;
    qreal hy = 0;
    int idle = 0;
    bool moved = false;
    // A label slid along its line or off it to the side: its own step, not a move of the
    // selection (the paste placement and the scrolling stay as they are).
    bool labelSlid = false;
    QPointF last = start;
    Event event = currentEvent;
    ModifierFlags flags = currentEvent.modifierFlags;

    for (;;) {
        bool leftLine = false;
        if (labelMode) {
            auto* line = dynamic_cast<LineGraphic*>(dragged->labelConnectionLine());
            KMLabelConnection* connection = dragged->labelConnection();
            const BezierPath* path = line ? line->bezierPath() : nullptr;
            setTargetGraphic(line);
            model->reInvalidateAccumulatedGraphics();
            bool onLine = path && connection && path->elementCount() > 1;
            const float positionBefore = connection ? connection->position() : 0;
            const float offsetBefore = connection ? connection->offset() : 0;
            if (onLine && flags.testFlag(ModifierFlag::Shift)) {
                BezierPath across;
                across.moveToPoint(path->getPointForPosition(connection->position(), -kLargestLabelOffset));
                across.lineToPoint(path->getPointForPosition(connection->position(), kLargestLabelOffset));
                for (int i = 0; i < kLabelOffsetTries; ++i) {
                    float fraction = 0;
                    if (across._segmentHitByPoint(movePoint, &fraction, kFirstLabelPadding + kLabelPaddingStep * float(i))) {
                        connection->setOffset(fraction * 2 * kLargestLabelOffset - kLargestLabelOffset);
                        break;
                    }
                }
            } else if (onLine) {
                const QPointF target = movePoint + centreOffset;
                bool hit = false;
                for (int i = 0; i < kLabelSlideTries && !hit; ++i) {
                    float fraction = 0;
                    const int segment = path->_segmentHitByPoint(target, &fraction, kFirstLabelPadding + kLabelPaddingStep * float(i));
                    if (!segment)
                        continue;
                    hit = true;
                    const float t0 = (float(segment) - 1 + fraction) / float(path->elementCount() - 1);
                    const float offset = connection->offset();
                    float best = t0;
                    qreal bestDistance = kFarAway;
                    const auto refine = [&](float centre, float step) {
                        for (int k = 0; k < kRefineSteps; ++k) {
                            const float t = centre - step * float(kRefineSteps / 2) + step * float(k);
                            const qreal d = QLineF(path->getPointForPosition(t, offset), target).length();
                            if (d < bestDistance) {
                                bestDistance = d;
                                best = t;
                            }
                        }
                    };
                    refine(t0, kCoarseStep);
                    refine(best, kFineStep);
                    connection->setPosition(convertToNewPosition(*path, best));
                    dragged->computeLabelLocation();
                }
                onLine = hit;
            }
            if (onLine && (connection->position() != positionBefore || connection->offset() != offsetBefore))
                labelSlid = true;
            if (!onLine) {
                // Too far from its line: the label leaves it and moves freely, from this very
                // position on (the release may come with it).
                applied = dragged->center() - draggedCentreAtStart;
                setTargetGraphic(nullptr);
                dragged->setLabelConnection(Ref<KMLabelConnection>());
                labelMode = false;
                leftLine = true;
            }
            model->reInvalidateAccumulatedGraphics();
        }
        if (labelMode) {
            // The label step above was this event's step.
        } else if (!leftLine && event.type != EventType::FlagsChanged && movePoint == last) {
            if (++idle >= kIdleRoundsBeforeTipRefresh) {
                showMoveTip(shown.get(), shown->displayPosition());
                idle = 0;
            }
        } else {
            const QPointF d = movePoint - start;
            QPointF s;
            switch (mode) {
            case SnapMode::Delta:
                s = model->gridPoint(d) - model->gridPoint(applied);
                break;
            case SnapMode::Edges:
                if (b0.width() != 1 && b0.height() != 1) {
                    const QPointF nearEdge = model->gridPoint(b0.topLeft() + d);
                    const QPointF farEdge = model->gridPoint(b0.bottomRight() + d);
                    s = QPointF(edgeStep(b0.left(), b0.right(), nearEdge.x(), farEdge.x(), d.x(), applied.x()),
                                edgeStep(b0.top(), b0.bottom(), nearEdge.y(), farEdge.y(), d.y(), applied.y()));
                } else {
                    s = model->gridPoint(b0.topLeft() + d) - (b0.topLeft() + applied);
                }
                break;
            case SnapMode::Centre:
                s = model->gridPoint(b0.center() + d) - (b0.center() + applied);
                break;
            }
            if (flags.testFlag(ModifierFlag::Shift)) {
                if (std::abs(d.x()) + hx > std::abs(d.y()) + hy) {
                    movePoint.setY(start.y());
                    s.setY(-applied.y());
                    hx = kAxisLockBonus;
                    hy = 0;
                } else {
                    movePoint.setX(start.x());
                    s.setX(-applied.x());
                    hy = kAxisLockBonus;
                    hx = 0;
                }
            }
            LineGraphic* targetLine = nullptr;
            if (dragged && !(flags & kNoLabelModifiers)) {
                const QPointF wouldBeCentre = movePoint + centreOffset;
                targetLine = dynamic_cast<LineGraphic*>(graphicUnderPoint(wouldBeCentre, HitLinesOnly));
                if (targetLine
                    && (dragged->connectedLines().contains(targetLine) || targetLine->isLocked()
                        || !targetLine->allowShapesToBecomeLabels()))
                    targetLine = nullptr;
                setTargetGraphic(targetLine);
                const BezierPath* path = targetLine ? targetLine->bezierPath() : nullptr;
                if (path && path->elementCount() > 1) {
                    const float position = path->getPositionForPoint(wouldBeCentre);
                    s = path->getPointForPosition(position, 0) - dragged->center();
                    removeActiveGuides();
                }
            } else {
                setTargetGraphic(nullptr);
            }
            if (!targetLine) {
                guideCache->setReverseModifier(flags.testFlag(ModifierFlag::Command));
                s = useGuidesToAdjustDelta(s, guided, guideCache.get(), kMoveTripDistance);
            }
            applied += s;
            if (s.x() != 0 || s.y() != 0) {
                model->reInvalidateAccumulatedGraphics();
                invalidateVirtualGroups();
                if (!boundsEditsOpen) {
                    for (Graphic* g : movable)
                        g->startBoundsManipulation();
                    boundsEditsOpen = true;
                }
                for (Carried& c : carried) {
                    c.drawing = c.graphic->drawingBounds();
                    c.withoutShadow = c.graphic->drawingBoundsWithoutShadow();
                    if (!c.line)
                        c.bounds = c.graphic->bounds();
                }
                for (Graphic* g : movable)
                    g->moveBy(s.x(), s.y());
                // A shape that did not simply move by the step (held to a least size, or kept
                // within the canvas's reach) is measured anew.
                for (const Carried& c : carried)
                    if (c.line || c.graphic->bounds() == c.bounds.translated(s))
                        c.graphic->takeDrawingBounds(c.drawing.translated(s), c.withoutShadow.translated(s));
                m_virtualGroup->reallySetBounds(m_virtualGroup->bounds().translated(s));
                for (Graphic* label : labels)
                    if (auto* solid = dynamic_cast<SolidGraphic*>(label))
                        solid->computeLabelLocation();
                model->reInvalidateAccumulatedGraphics();
                invalidateVirtualGroups();
                continueEchoingMoveToRulers(b0.translated(applied));
                showMoveTip(shown.get(), startPosition);
                moved = true;
                idle = 0;
            }
            last = movePoint;
        }

        // Autoscroll.
        const QRectF around = QRectF(movePoint, QSizeF()).adjusted(-kAutoscrollMargin, -kAutoscrollMargin,
                                                                    kAutoscrollMargin, kAutoscrollMargin);
        const QRectF visible = visibleRect();
        if (!visible.isEmpty() && !visible.contains(around)) {
            stopEchoingMoveToRulers();
            scrollRectToVisible(around);
            // Other graphics came into view.
            guideCache = makeRef<KMGuideCache>(applicableGraphicsForGuides(), model);
            beginEchoingMoveToRulers(b0.translated(applied));
        }

        // The next event, and every further one already queued: only the latest position counts.
        if (event.type == EventType::LeftMouseUp || !events)
            break;
        const std::optional<Event> next = events->nextEventMatchingMask(kMoveMask);
        if (!next)
            break;
        bool mouseMet = false;
        for (std::optional<Event> taken = next; taken;) {
            event = *taken;
            flags = event.type == EventType::Periodic ? events->currentModifierFlags() : event.modifierFlags;
            if (isMouse(event)) {
                movePoint = canvasPoint(event);
                mouseMet = true;
                if (event.type == EventType::LeftMouseUp)
                    break;
            } else if (!mouseMet) {
                outsideMouse(&movePoint);
            }
            taken = events->nextEventMatchingMask(kMoveMask, EventSource::distantPast);
        }
    }

    if (events)
        events->stopPeriodicEvents();
    KAMouseTipWindow::hideMouseTipForOwner(this);
    // The carried lines take their routes before their moves close: a line's own bounds, which
    // the close compares with where it started, follow from its route.
    for (const Carried& c : carried)
        if (c.line)
            c.graphic->bounds();
    model->flushGraphicChanges();
    if (boundsEditsOpen) {
        // Outside a batch every closing edit of a selected graphic would redisplay the whole
        // selection's frame again: with a thousand graphics moved that is a million unions. As
        // one batch the frame is redisplayed once and each graphic's old and new areas once.
        model->accumulateGraphicChanges();
        for (Graphic* g : movable)
            g->stopBoundsManipulation();
        model->flushGraphicChanges();
    }
    stopEchoingMoveToRulers();
    removeActiveGuides();
    guideCache.reset();
    if (auto* line = dynamic_cast<LineGraphic*>(targetGraphic()); line && dragged && !labelMode) {
        // Dropped on a line: the shape becomes its label where it stands.
        const Ref<KMLabelConnection> connection = line->newLabelConnectionAtPoint(dragged->center());
        if (dragged->rotation() != 0)
            connection->setRotationType(KMLabelConnection::KeepsOwnRotation);
        dragged->setLabelConnection(connection);
        moved = true;
    }
    setTargetGraphic(nullptr);
    for (const Ref<Graphic>& g : shownGraphics)
        g->disableThrobCaching();
    m_disableVirtualGroup = false;
    if (moved) {
        pastedGraphicsMovedBy(applied);
        if (UndoManager* undo = model->undoManager())
            undo->setActionName(MorvaneUndoActionName(QStringLiteral("Move")));
        QTimer::singleShot(0, this, [this] { scrollSelectionToVisible(); });
    } else if (labelSlid) {
        // Every undo step says what it takes back.
        if (UndoManager* undo = model->undoManager())
            undo->setActionName(MorvaneUndoActionName(QStringLiteral("Move")));
    }
}
