// A graphic's own modal mouse loops: dragging a new graphic out of a mouse-down, dragging one of
// its eight frame handles, and turning it by a handle with Command held. Each loop takes its
// events from the view's event source, snaps to the canvas grid, auto-scrolls, shows the size or
// angle in the mouse tip and leaves one bounds manipulation (one undo step) behind.
#include "graphics/Graphic.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/KMKnobTrackingState.h"
#include "graphics/KMSelection.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/TrackingLoop.h"
#include "guides/KMDynamicPositionGuide.h"
#include "guides/KMGuideCache.h"
#include "guides/KMRotationGuide.h"
#include "guides/KMSizeGuide.h"

#include "MorvaneShapes.h"
#include "AppKit/EventSource.h"
#include "KytoAppKit/KAMouseTipWindow.h"

#include <QLineF>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace TrackingLoop;

namespace GraphicTrackingDetail {

// The least side a handle drag leaves.
constexpr qreal kMinimumSide = 0.125; // points
// Rounds without movement after which the tip is refreshed (every round, and every fifth while
// creating).
constexpr int kIdleRoundsBeforeTipRefresh = 4;
constexpr int kIdleRoundsPerCreationTipRefresh = 5;
// Shift turns in steps of this many degrees.
constexpr double kRotationStep = 15;
// Rotations within the angle that this many points subtend at the pointer snap (smart guides).
constexpr double kRotationSnapDistance = 4; // points
constexpr QChar kDegreeSign(0x00B0);
// A dragged edge snaps to the same edge of another graphic this close, when no size guide
// snapped its side first.
constexpr qreal kResizeGuideDistance = 4; // points

double degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

double normalise(double angle)
{
    return std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
}

// The angle of a mouse point about c, in whole degrees, measured as the rotation measures it.
double mouseAngle(QPointF p, QPointF c)
{
    return std::floor(normalise(degrees(std::atan2(p.x() - c.x(), p.y() - c.y()))));
}

// The format with its %@ and %d placeholders filled by values in order, %% as a percent sign.
QString fillFormat(const QString& format, const QStringList& values)
{
    QString text;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar after = i + 1 < format.size() ? format[i + 1] : QChar();
        if (format[i] != QLatin1Char('%') || after.isNull()) {
            text += format[i];
        } else if (after == QLatin1Char('%')) {
            text += QLatin1Char('%');
            ++i;
        } else if ((after == QLatin1Char('@') || after == QLatin1Char('d')) && next < values.size()) {
            text += values[next++];
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

bool isLeftSide(quint32 knob)
{
    return knob >= 1 && knob <= 3;
}
bool isRightSide(quint32 knob)
{
    return knob >= 5 && knob <= 7;
}
bool isTopSide(quint32 knob)
{
    return knob == 1 || knob == 7 || knob == 8;
}
bool isBottomSide(quint32 knob)
{
    return knob >= 3 && knob <= 5;
}

// One axis of a handle drag: where the bounds start along it and how long they are; crossed
// when the pointer went past the opposite edge (the graphic then flips and the handle with it).
struct AxisDrag {
    qreal origin;
    qreal length;
    bool crossed;
};

// The handle moves the low edge (left or top) or the high one; the other edge stays, or with
// fromCenter the anchor stays in the middle.
AxisDrag dragAxis(bool lowEdge, qreal origin, qreal length, qreal pointer, qreal anchor, bool fromCenter)
{
    if (lowEdge) {
        const qreal far = origin + length;
        const qreal proposed = fromCenter ? 2 * (anchor - pointer) : far - pointer;
        if (proposed < 0)
            return {far, std::max(kMinimumSide, -proposed), true};
        const qreal kept = std::max(kMinimumSide, proposed);
        return {far - kept, kept, false};
    }
    const qreal proposed = fromCenter ? 2 * (pointer - anchor) : pointer - origin;
    if (proposed < 0) {
        const qreal kept = std::max(kMinimumSide, -proposed);
        return {origin - kept, kept, true};
    }
    return {origin, std::max(kMinimumSide, proposed), false};
}

// The proposed bounds (x, y, w, h) of a handle drag snapped to the smart guides: each side the
// handle changes takes the size of a graphic of nearly that size, then its moving edge meets the
// same edge of another graphic when that is closer than the size snap moved it. k is the ratio
// Shift keeps (0: none). The guides used are shown in the view.
void snapResizeToGuides(Graphic* graphic, quint32 knob, qreal k, KMGuideCache* cache, KMAbstractDrawingView* view,
                        qreal& x, qreal& y, qreal& w, qreal& h)
{
    cache->sortBySizes();
    cache->sortByPositions();
    view->removeActiveGuides();
    const qreal right = x + w;
    const qreal bottom = y + h;
    const auto show = [&](const auto& guide) {
        guide->addGraphic(graphic);
        view->addActiveGuide(guide);
    };
    // One side: the length of a graphic of nearly that length, then the moving edge meeting the
    // same edge of another graphic closer than that snap moved it; a length `accepts` refuses is
    // not taken. Answers whether the length was snapped.
    const auto snapLength = [&](bool alongX, qreal& length, const auto& accepts) {
        bool snapped = false;
        qreal tolerance = kResizeGuideDistance;
        if (const Ref<KMSizeGuide> size = alongX ? cache->findSizeMatchForProposedWidth(length)
                                                 : cache->findSizeMatchForProposedHeight(length)) {
            const qreal guided = alongX ? size->guidedSize().width() : size->guidedSize().height();
            if (accepts(guided)) {
                tolerance = std::abs(guided - length);
                length = guided;
                snapped = true;
                show(size);
            }
        }
        const bool low = alongX ? isLeftSide(knob) : isTopSide(knob);
        const qreal origin = alongX ? x : y;
        const qreal far = alongX ? right : bottom;
        const qreal at = low ? far - length : origin + length;
        const QList<Graphic*>& list = alongX ? (low ? cache->graphicsByMinX() : cache->graphicsByMaxX())
                                             : (low ? cache->graphicsByMinY() : cache->graphicsByMaxY());
        const KMGuideCache::FramePart part = alongX ? (low ? KMGuideCache::graphicFrameMinX : KMGuideCache::graphicFrameMaxX)
                                                    : (low ? KMGuideCache::graphicFrameMinY : KMGuideCache::graphicFrameMaxY);
        if (const Ref<KMDynamicPositionGuide> edge = cache->positionMatchInArray(list, at, alongX, part, tolerance)) {
            const qreal met = at + (alongX ? edge->delta().x() : edge->delta().y());
            const qreal matched = low ? far - met : met - origin;
            if (accepts(matched)) {
                length = matched;
                snapped = true;
                edge->setIsVertical(alongX);
                show(edge);
            }
        }
        return snapped;
    };
    const bool widthSnapped = knob != 4 && knob != 8 && snapLength(true, w, [](qreal) { return true; });
    if (k > 0 && widthSnapped)
        h = w / k;
    // With Shift, a width snap decides the height; a height guide that disagrees gives way.
    const bool heightSnapped = knob != 2 && knob != 6 && snapLength(false, h, [&](qreal height) {
        return !(k > 0 && widthSnapped) || height == w / k;
    });
    if (k > 0 && heightSnapped && !widthSnapped)
        w = h * k;
    if (isLeftSide(knob))
        x = right - w;
    if (isTopSide(knob))
        y = bottom - h;
}

} // namespace GraphicTrackingDetail

using namespace GraphicTrackingDetail;

// ---- One step of a handle drag ----------------------------------------------------------------

void Graphic::updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view)
{
    if (!state)
        return;
    const QRectF b = bounds();
    const QPointF c = b.center();
    const double theta = rotation() * std::numbers::pi / 180;
    const double cs = std::cos(theta), sn = std::sin(theta);
    // The point in the graphic's unrotated frame.
    const QPointF d = point - c;
    const qreal px = c.x() + d.x() * cs + d.y() * sn;
    const qreal py = c.y() - d.x() * sn + d.y() * cs;

    quint32 knob = state->knob;
    qreal x = b.x(), y = b.y(), w = b.width(), h = b.height();
    if (isLeftSide(knob) || isRightSide(knob)) {
        const AxisDrag across = dragAxis(isLeftSide(knob), x, w, px, state->anchorPoint.x(), state->fromCenter);
        x = across.origin;
        w = across.length;
        if (across.crossed) {
            knob = quint32(flipKnob(int(knob), true));
            flipHorizontally();
        }
    }
    if (isTopSide(knob) || isBottomSide(knob)) {
        const AxisDrag down = dragAxis(isTopSide(knob), y, h, py, state->anchorPoint.y(), state->fromCenter);
        y = down.origin;
        h = down.length;
        if (down.crossed) {
            knob = quint32(flipKnob(int(knob), false));
            flipVertically();
        }
    }
    // The ratio the bounds had when the manipulation opened, kept with Shift.
    qreal k = 0;
    if (state->keepAspect) {
        const QRectF original = origBounds();
        if (original.width() > 0 && original.height() > 0) {
            k = original.width() / original.height();
            if (knob == 2 || knob == 6) {
                h = w / k;
            } else if (knob == 1 || knob == 3) {
                const qreal right = x + w;
                w = h * k;
                x = right - w;
            } else {
                w = h * k;
            }
        }
    }
    if (state->guideCache && view && state->guideCache->useSmartGuides())
        snapResizeToGuides(this, knob, k, state->guideCache, view, x, y, w, h);

    state->knob = knob;
    const QRectF proposed(x, y, w, h);
    if (proposed == b)
        return;
    setBounds(proposed);
    const QSizeF size = bounds().size();
    QPointF origin;
    if (state->fromCenter) {
        origin = state->anchorPoint - QPointF(size.width() / 2, size.height() / 2);
    } else {
        // The new centre's offset turned by the rotation, so that the opposite edge of a turned
        // graphic stays where it was on the canvas.
        const QPointF offset = proposed.center() - c;
        const QPointF turned(offset.x() * cs - offset.y() * sn, offset.x() * sn + offset.y() * cs);
        origin = c + turned - QPointF(size.width() / 2, size.height() / 2);
    }
    setBounds(QRectF(origin, size));
}

// ---- Mouse tips --------------------------------------------------------------------------------

QString Graphic::mouseTipWhileMovingKnob(const KMKnobTrackingState& state, KMAbstractDrawingView* view) const
{
    const QSizeF size = bounds().size();
    const KMModel* canvas = canvasFor(view, this);
    const KMScale* scale = canvas ? canvas->displayScale() : nullptr;
    const float smallest = float(1.0 / (view ? view->pixelsPerPoint() : 1.0));
    const auto text = [&](qreal value, qreal start) {
        const bool forEditing = value == start;
        return scale ? scale->unitStringForValue(float(value), smallest, forEditing)
                     : QString::number(value, 'f', 0);
    };
    const QString w = text(size.width(), state.startSize.width());
    const QString h = text(size.height(), state.startSize.height());
    if (state.sizeOnlyTip)
        return fillFormat(MorvaneLocalizedString(QStringLiteral("w: %@\nh: %@")), {w, h});
    const auto percent = [](qreal value, qreal original) {
        return QString::number(original > 0 ? int(value / original * 100) : 0);
    };
    return fillFormat(MorvaneLocalizedString(QStringLiteral("w: %@ (%d%%)\nh: %@ (%d%%)")),
                      {w, percent(size.width(), state.originalSize.width()), h,
                       percent(size.height(), state.originalSize.height())});
}

void Graphic::updateMouseTipWhileTrackingKnob(const KMKnobTrackingState& state, KMAbstractDrawingView* view) const
{
    const QString tip = mouseTipWhileMovingKnob(state, view);
    if (tip.isEmpty()) {
        KAMouseTipWindow::hideMouseTip();
        return;
    }
    KAMouseTipWindow::showMouseTipWithTitle(tip);
    KAMouseTipWindow::setOwner(this);
}

QString Graphic::rotationTip(float rotation)
{
    double shown = std::fmod(double(rotation), 360.0);
    if (shown > 180)
        shown -= 360;
    return QString::number(int(shown)) + kDegreeSign;
}

// ---- Handle drags ------------------------------------------------------------------------------

void Graphic::trackKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return;
    if (event.has(ModifierFlag::Command) && canRotate() && rotateKnob(knob, event, view)) {
        pressKnob(0, nullptr);
        return;
    }
    KMModel* canvas = canvasFor(view, this);
    Ref<KMGuideCache> guideCache = makeRef<KMGuideCache>(view->applicableGraphicsForGuides(), canvas);
    const bool rulers = view->rulersVisible();
    KMKnobTrackingState state;
    state.guideCache = guideCache.get();
    state.knob = quint32(knob);
    state.originalSize = state.startSize = bounds().size();
    state.anchorPoint = center();
    const QPointF startCentre = state.anchorPoint;
    updateMouseTipWhileTrackingKnob(state, view);
    if (!dragBegins(events)) {
        KAMouseTipWindow::hideMouseTip();
        return;
    }
    startBoundsManipulation();
    if (rulers)
        view->beginEchoingMoveToRulers(frame());
    {
        const PeriodicEvents periodic(events);
        QPointF pointer = view->canvasPoint(event);
        QPointF lastApplied;
        int idle = 0;
        bool ended = false;
        ModifierFlags flags = event.modifierFlags;
        bool reversed = false;
        const auto take = [&](const Event& e) {
            if (e.type == EventType::LeftMouseDragged)
                pointer = view->canvasPoint(e);
            else if (!isVisible(view, autoscrollRect(currentMouseLocation(view))))
                pointer = currentMouseLocation(view);
            flags = modifiersOf(e, events);
        };
        while (!ended) {
            const std::optional<Event> next = events->nextEventMatchingMask(kDragMask);
            if (!next || next->type == EventType::LeftMouseUp)
                break;
            take(*next);
            // Events already queued are taken together: only the latest position counts. A
            // release among them ends the loop once that position is applied.
            while (const std::optional<Event> more = events->nextEventMatchingMask(kDragMask, EventSource::distantPast)) {
                if (more->type == EventType::LeftMouseUp) {
                    ended = true;
                    break;
                }
                take(*more);
            }
            const QPointF point = snapped(canvas, pointer);
            if (point == lastApplied) {
                if (++idle >= kIdleRoundsBeforeTipRefresh)
                    updateMouseTipWhileTrackingKnob(state, view);
            } else {
                willChange();
                // Command inverts the document's guide settings for the drag.
                if (const bool command = flags.testFlag(ModifierFlag::Command); command != reversed) {
                    reversed = command;
                    guideCache->setReverseModifier(command);
                    view->removeActiveGuides();
                }
                state.fromCenter = flags.testFlag(ModifierFlag::Option);
                state.keepAspect = flags.testFlag(ModifierFlag::Shift);
                state.anchorPoint = startCentre;
                const quint32 before = state.knob;
                updateGraphicByTrackingKnob(&state, point, view);
                updateMouseTipWhileTrackingKnob(state, view);
                if (state.knob != before) {
                    view->setCurrentCursor();
                    pressKnob(int(state.knob), view);
                }
                didChange(GraphicChangedAll);
                idle = 0;
                lastApplied = point;
            }
            const bool scrolled = autoscroll(view, pointer);
            if (scrolled) {
                // Other graphics came into view.
                guideCache = makeRef<KMGuideCache>(view->applicableGraphicsForGuides(), canvas);
                guideCache->setReverseModifier(reversed);
                state.guideCache = guideCache.get();
            }
            if (rulers) {
                if (scrolled) {
                    view->stopEchoingMoveToRulers();
                    view->beginEchoingMoveToRulers(frame());
                } else {
                    view->continueEchoingMoveToRulers(frame());
                }
            }
        }
    }
    KAMouseTipWindow::hideMouseTip();
    view->removeActiveGuides();
    if (rulers)
        view->stopEchoingMoveToRulers();
    stopBoundsManipulation();
    pressKnob(0, nullptr);
    nameUndoAction(this, QStringLiteral("Resize"));
}

// ---- Creation ----------------------------------------------------------------------------------

bool Graphic::createWithEvent(const Event& event, KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return false;
    const UndoRegistrationOff undoOff(undoManager());
    setIsCreating(true);
    KMModel* canvas = canvasFor(view, this);
    const bool fromCenter = event.has(ModifierFlag::Option);
    startBoundsManipulation();
    const QPointF p0 = snapped(canvas, view->canvasPoint(event));
    // The least size a manipulation leaves: a plain click keeps it.
    setBounds(QRectF(p0, QSizeF(kMinimumSide, kMinimumSide)));

    KMKnobTrackingState state;
    state.knob = 5; // the bottom right handle
    state.anchorPoint = p0;
    state.fromCenter = fromCenter;
    state.sizeOnlyTip = true;
    state.startSize = bounds().size();
    // The graphic is not on the canvas yet: every graphic in view may guide it.
    const GraphDocument* document = canvas ? canvas->document() : nullptr;
    const bool smartGuides = document && document->smartGuidesEnabled();
    Ref<KMGuideCache> guideCache;
    if (smartGuides)
        guideCache = makeRef<KMGuideCache>(view->visibleGraphics(), canvas);
    state.guideCache = guideCache.get();
    updateMouseTipWhileTrackingKnob(state, view);
    m_viewForPressedKnob = view;
    {
        const PeriodicEvents periodic(events);
        QPointF pointer = view->canvasPoint(event);
        QPointF last = p0;
        int idle = 0;
        while (const std::optional<Event> next = events->nextEventMatchingMask(kDragMask)) {
            if (next->type == EventType::LeftMouseDragged || next->type == EventType::LeftMouseUp)
                pointer = view->canvasPoint(*next);
            else if (!isVisible(view, autoscrollRect(currentMouseLocation(view))))
                pointer = currentMouseLocation(view);
            if (autoscroll(view, pointer) && smartGuides) {
                guideCache = makeRef<KMGuideCache>(view->visibleGraphics(), canvas);
                state.guideCache = guideCache.get();
            }
            const QPointF point = snapped(canvas, pointer);
            view->invalidateGraphic(this);
            if (point == last) {
                if (++idle % kIdleRoundsPerCreationTipRefresh == 0)
                    updateMouseTipWhileTrackingKnob(state, view);
            } else {
                idle = 0;
                state.keepAspect = modifiersOf(*next, events).testFlag(ModifierFlag::Shift);
                state.anchorPoint = p0;
                state.fromCenter = fromCenter;
                updateGraphicByTrackingKnob(&state, point, view);
                updateMouseTipWhileTrackingKnob(state, view);
                view->invalidateGraphic(this);
                last = point;
            }
            if (next->type == EventType::LeftMouseUp)
                break;
        }
    }
    m_viewForPressedKnob = nullptr;
    stopBoundsManipulation();
    KAMouseTipWindow::hideMouseTipForOwner(this);
    view->removeActiveGuides();
    setIsCreating(false);
    const QSizeF size = bounds().size();
    return size.width() > 1 || size.height() > 1;
}

// ---- Rotation ----------------------------------------------------------------------------------

bool Graphic::rotateKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    Q_UNUSED(knob);
    EventSource* events = view ? view->eventSource() : nullptr;
    const QPointF c = center();
    const double a0 = mouseAngle(view ? view->canvasPoint(event) : QPointF(), c);
    const double rho0 = rotation();
    const GraphDocument* document = graphDocument();
    const bool smartGuides = document && document->smartGuidesEnabled();
    QList<Graphic*> others;
    if (smartGuides && view) {
        const KMSelection* selection = view->selection();
        for (Graphic* g : view->visibleGraphics()) {
            if (g != this && !(selection && selection->graphicIsSelected(g)) && g->canBeInvolvedInGuides())
                others.append(g);
        }
    }
    const Ref<KMRotationGuide> guide = makeRef<KMRotationGuide>(this);
    KAMouseTipWindow::showMouseTipWithTitle(rotationTip(rotation()));
    KAMouseTipWindow::setOwner(this);
    startBoundsManipulation();

    Event current = event;
    QPointF pointer = view ? view->canvasPoint(event) : QPointF();
    for (;;) {
        if (current.type != EventType::FlagsChanged && view)
            pointer = view->canvasPoint(current);
        double d = mouseAngle(pointer, c) - a0;
        if (d < 0)
            d += 360;
        double v = rho0 - d;
        if (view)
            view->removeActiveGuides();
        guide->removeAdditionalGraphics();
        if (current.has(ModifierFlag::Shift)) {
            v = kRotationStep * std::floor(v / kRotationStep);
        } else if (smartGuides) {
            const double distance = QLineF(pointer, c).length();
            double tolerance = std::ceil(normalise(degrees(std::atan2(kRotationSnapDistance, distance))));
            const double e = normalise(v);
            if (e < tolerance) {
                v = 0;
                tolerance = e;
            } else {
                v = e;
            }
            for (Graphic* other : others) {
                if (std::abs(other->rotation() - e) < tolerance) {
                    guide->removeAdditionalGraphics();
                    guide->addGraphic(other);
                    v = other->rotation();
                    tolerance = std::abs(v - e);
                } else if (other->rotation() == v && v != 0) {
                    guide->addGraphic(other);
                }
            }
        }
        if (normalizedRotation(v) != rotation()) {
            if (view)
                view->invalidateGraphic(this);
            setRotation(float(v));
            if (view)
                view->invalidateGraphic(this);
        }
        KAMouseTipWindow::showMouseTipWithTitle(rotationTip(rotation()));
        if (view)
            view->addActiveGuide(guide);
        const std::optional<Event> next = events ? events->nextEventMatchingMask(
                                                       EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged | EventMasks::FlagsChanged)
                                                 : std::nullopt;
        if (!next || next->type == EventType::LeftMouseUp)
            break;
        current = *next;
    }
    stopBoundsManipulation();
    nameUndoAction(this, QStringLiteral("Rotation"));
    KAMouseTipWindow::hideMouseTipForOwner(this);
    if (view)
        view->removeActiveGuides();
    return true;
}
