// Ruler guides and the canvas origin: new guides from the menu or dragged out of a ruler, guides
// dragged (and deleted when dropped outside the visible area), and the origin dragged with
// snapping to guides, graphic edges and the grid, held to one axis with Shift.
#include "canvas/GraphicView.h"
#include "canvas/GraphicViewEditSupport.h"

#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/TrackingLoop.h"
#include "guides/KMAbutmentGuide.h"
#include "guides/KMGuideCache.h"
#include "guides/KMManualGuide.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/ZoomScrollView.h"

#include "AppKit/Cursor.h"
#include "AppKit/EventSource.h"
#include "KytoAppKit/KAMouseTipWindow.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// A candidate place for a new guide is taken when no guide lies within this distance.
constexpr qreal kNewGuideClearance = 1; // points
// The search for a free place halves its step down to this; below it every place is taken.
constexpr qreal kSmallestNewGuideStep = 1; // points
// A press this close to a guide keeps its offset; farther, the guide jumps to the mouse.
constexpr qreal kGuideGrabReach = 3; // points
// Guides, edges and alignment lines catch the dragged origin within this distance.
constexpr qreal kOriginSnapDistance = 4; // points
constexpr double kRulerDragPeriodic = 0.1; // seconds
constexpr int kRulerDragIdleRounds = 4;
// The origin scrolls the canvas as soon as a square reaching this far around it leaves the visible
// area.
constexpr qreal kOriginAutoscrollMargin = 10; // points
constexpr int kGuideCursorSide = 16;          // pixels
// Both coordinates must stay equal, because arrowsCursor uses x as the centre line of the
// horizontal and the vertical arrow alike.
constexpr QPoint kGuideCursorHotSpot{7, 7};

constexpr EventMask kGuideDragMask = EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp | EventMasks::Periodic;
// Modifier changes are added because Shift and Command alter where the origin lands, even when the
// mouse doesn't move.
constexpr EventMask kOriginDragMask = kGuideDragMask | EventMasks::FlagsChanged;

// A cursor drawn as arrows along the given directions through the hot spot.
Cursor arrowsCursor(bool horizontal, bool vertical)
{
    QPixmap pixmap(kGuideCursorSide, kGuideCursorSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    const int c = kGuideCursorHotSpot.x();
    // The shafts run from pixel 1 to 14 of the 16, which leaves a one-pixel border around the
    // tips.
    const int e = kGuideCursorSide - 2;
    if (horizontal) {
        p.drawLine(1, c, e, c);
        p.drawLine(1, c, 4, c - 3);
        p.drawLine(1, c, 4, c + 3);
        p.drawLine(e, c, e - 3, c - 3);
        p.drawLine(e, c, e - 3, c + 3);
    }
    if (vertical) {
        p.drawLine(c, 1, c, e);
        p.drawLine(c, 1, c - 3, 4);
        p.drawLine(c, 1, c + 3, 4);
        p.drawLine(c, e, c - 3, e - 3);
        p.drawLine(c, e, c + 3, e - 3);
    }
    // Painting has to end before the pixmap is handed to the cursor.
    p.end();
    return Cursor(QCursor(pixmap, kGuideCursorHotSpot.x(), kGuideCursorHotSpot.y()));
}

// Puts the value in place of the first "%@" of the localized format; a translation without it is
// shown unchanged. With no scale the value is rounded to a whole number, so "x: %@" and 12.6 give
// "x: 13".
QString positionTip(const QString& format, const KMScale* scale, qreal value, qreal smallest, bool forEditing)
{
    QString tip = KMLocalizedString(format);
    const QString number = scale ? scale->unitStringForValue(float(value), float(smallest), forEditing)
                                 : QString::number(value, 'f', 0);
    const qsizetype at = tip.indexOf(QStringLiteral("%@"));
    if (at >= 0)
        tip.replace(at, 2, number);
    return tip;
}

} // namespace

const Cursor& GraphicView::originDragCursor()
{
    // Built on the first call and then shared, since a QPixmap can't be made before the
    // application object exists.
    static const Cursor cursor = arrowsCursor(true, true);
    return cursor;
}

// The arrows point sideways, the way a vertical guide moves, not along the guide.
const Cursor& GraphicView::verticalGuideCursor()
{
    static const Cursor cursor = arrowsCursor(true, false);
    return cursor;
}

const Cursor& GraphicView::horizontalGuideCursor()
{
    static const Cursor cursor = arrowsCursor(false, true);
    return cursor;
}

// Looks for a free place by ever finer division of the visible extent. From 0 to 800 it tries 400,
// then 200 and 600, then 100, 300, 500 and 700, and stops at the first place with no guide within
// a point. Guides are switched on first, so they show even when no place is free.
static void addNewGuide(GraphicView* view, bool vertical)
{
    KMModel* model = view->graphModel();
    if (!model)
        return;
    if (GraphDocument* document = model->document())
        document->setShowGuides(true);
    const QRectF V = view->visibleRect();
    const qreal start = vertical ? V.x() : V.y();
    qreal step = vertical ? V.width() : V.height();
    const QList<Ref<KMManualGuide>>& guides = vertical ? model->verticalGuides() : model->horizontalGuides();
    // The middle, then the quarters, the eighths…; a view narrower than the smallest step still
    // gets its middle tried once. When every place is taken no guide is added.
    for (qsizetype n = 1; n == 1 || step >= kSmallestNewGuideStep; n *= 2, step /= 2) {
        for (qsizetype k = 0; k < n; ++k) {
            // Each pass cuts the extent into n equal parts of length step, and this is the middle
            // of part k.
            const qreal candidate = start + step / 2 + qreal(k) * step;
            const KMManualGuide* nearest = KMPositionGuide::nearestGuideInArray(guides, float(candidate));
            if (nearest && std::abs(nearest->position() - candidate) <= kNewGuideClearance)
                continue;
            const auto guide = makeRef<KMManualGuide>(float(candidate), vertical);
            vertical ? model->addVerticalGuide(guide.get()) : model->addHorizontalGuide(guide.get());
            view->setNeedsDisplay();
            return;
        }
    }
}

void GraphicView::newVerticalGuide()
{
    addNewGuide(this, true);
}

void GraphicView::newHorizontalGuide()
{
    addNewGuide(this, false);
}

// Where the pointer is for an event of a ruler drag: a mouse event carries it; periodic and
// modifier events read it outside the event stream.
static QPointF rulerDragPointer(GraphicView* view, const Event& event)
{
    const bool mouse = event.type == EventType::LeftMouseDown || event.type == EventType::LeftMouseDragged
                       || event.type == EventType::LeftMouseUp;
    // Without an event source there is no live pointer to ask, so the event's own point serves for
    // every type.
    return mouse || !view->eventSource() ? view->canvasPoint(event) : TrackingLoop::currentMouseLocation(view);
}

// Runs its own event loop until the button is released or the events run out, moving the guide
// itself as it goes. A position of -1 marks a new guide that has yet to enter the visible area.
// The visible range is read once at the start, and where the guide ends up relative to it decides
// whether the guide is kept or removed.
void GraphicView::dragGuide(KMManualGuide* guide, const Event& mouseDown)
{
    const auto pointerFor = [this](const Event& event) { return rulerDragPointer(this, event); };
    KMModel* model = graphModel();
    EventSource* events = eventSource();
    if (!guide || !model)
        return;
    // Keeps the guide alive to the end of the method, even after the model lets go of it below.
    const Ref<KMManualGuide> held(guide);
    const bool vertical = guide->isVertical();
    const bool snap = model->gridInfo() && model->gridInfo()->snapsToGrid();
    bool outside = guide->position() == -1;
    const bool isNew = outside;
    const float startPosition = guide->position();
    const QRectF V = visibleRect();
    const qreal rangeStart = vertical ? V.x() : V.y();
    const qreal rangeEnd = vertical ? V.x() + V.width() : V.y() + V.height();
    const QString format = vertical ? QStringLiteral("x: %@") : QStringLiteral("y: %@");
    const qreal originCoordinate = vertical ? model->canvasOrigin().x() : model->canvasOrigin().y();
    ZoomScrollView* scroll = zoomScrollView();
    const bool rulers = scroll && scroll->rulersVisible();
    RulerView* ruler = scroll ? (vertical ? scroll->horizontalRuler() : scroll->verticalRuler()) : nullptr;
    const KMScale* scale = model->displayScale();
    // One device pixel in points, passed on as the smallest step the tip's number should show: 0.5
    // at two pixels per point.
    const qreal pixel = 1.0 / pixelsPerPoint();
    const auto axis = [vertical](QPointF p) { return vertical ? p.x() : p.y(); };

    const Cursor::Pushed cursor(vertical ? verticalGuideCursor() : horizontalGuideCursor());
    // For a guide at 100 pressed at 102 the offset is -2, so the guide stays at 100 and follows
    // from there. Pressed at 105 the offset would be -5, beyond the reach, so it becomes 0 and the
    // guide moves to 105.
    qreal grab = guide->position() - axis(canvasPoint(mouseDown));
    if (std::abs(grab) > kGuideGrabReach)
        grab = 0;
    const auto showTip = [&](qreal value, bool forEditing) {
        // Tips count from the canvas origin, not from the view's corner: a guide at 150 with the
        // origin at 100 reads 50.
        KAMouseTipWindow::showMouseTipWithTitle(positionTip(format, scale, value - originCoordinate, pixel, forEditing));
        KAMouseTipWindow::setOwner(this);
    };
    if (!outside)
        showTip(guide->position(), true);
    if (events)
        events->startPeriodicEvents(kRulerDragPeriodic, kRulerDragPeriodic);
    qreal last = 0;
    // -1 stands for no line on the ruler, both as the place moved from and as the place moved to.
    qreal marker = -1;
    int idle = 0;
    // The press itself is the first round, so a click can already move the guide, by grid snapping
    // or by the jump to the mouse.
    for (Event event = mouseDown;;) {
        QPointF p = pointerFor(event);
        (vertical ? p.rx() : p.ry()) += grab;
        if (snap)
            p = model->gridPoint(p);
        const qreal v = axis(p);
        // Only movement across the guide counts; sliding along it, or within one grid step when
        // snapping, is as idle as a still mouse.
        if (v == last) {
            if (++idle >= kRulerDragIdleRounds) {
                if (!outside)
                    showTip(v, true);
                idle = 0;
            }
        } else {
            // Both ends belong to the range: with 100 to 500 visible, a guide at 500 stays and one
            // at 501 is removed on release. Coming back inside before the release keeps it.
            outside = v < rangeStart || v > rangeEnd;
            guide->setPosition(float(v));
            if (outside) {
                KAMouseTipWindow::hideMouseTipForOwner(this);
                if (rulers && ruler && marker != -1) {
                    ruler->moveRulerline(marker, -1);
                    marker = -1;
                }
            } else {
                showTip(v, false);
                if (rulers && ruler) {
                    const qreal at = rulerLocationForViewCoordinate(ruler, v);
                    if (at != marker) {
                        ruler->moveRulerline(marker, at);
                        marker = at;
                    }
                }
            }
            setNeedsDisplay();
            last = v;
            idle = 0;
        }
        // Without an event source the loop runs once, for the press alone.
        if (event.type == EventType::LeftMouseUp || !events)
            break;
        // Events running out counts as a release at the last position, so the ending below still
        // applies.
        const std::optional<Event> next = events->nextEventMatchingMask(kGuideDragMask);
        if (!next)
            break;
        event = *next;
    }
    if (outside) {
        vertical ? model->removeVerticalGuide(guide) : model->removeHorizontalGuide(guide);
        // A new guide released over its ruler was never placed: there is nothing to name.
        if (!isNew)
            GraphicViewEditSupport::nameUndoAction(model, "Remove Guide");
    } else {
        KAMouseTipWindow::hideMouseTipForOwner(this);
        if (isNew)
            GraphicViewEditSupport::nameUndoAction(model, "Add Guide");
        else if (guide->position() != startPosition)
            GraphicViewEditSupport::nameUndoAction(model, "Move Guide");
    }
    // Still set only when the guide ended inside with rulers showing; dragging it out has already
    // cleared the line.
    if (ruler && marker != -1)
        ruler->moveRulerline(marker, -1);
    if (events)
        events->stopPeriodicEvents();
    setNeedsDisplay();
}

// The drag works on m_temporaryOrigin and gives the model its origin once, at the end. Nothing
// moves until the pointer has been over the visible area, so a press released before that sets the
// old origin again.
void GraphicView::dragOriginWithEvent(const Event& mouseDown)
{
    const auto pointerFor = [this](const Event& event) { return rulerDragPointer(this, event); };
    KMModel* model = graphModel();
    EventSource* events = eventSource();
    if (!model)
        return;
    GraphDocument* document = model->document();
    const bool snap = model->gridInfo() && model->gridInfo()->snapsToGrid();
    const QPointF o0 = model->canvasOrigin();
    Ref<KMGuideCache> cache = makeRef<KMGuideCache>(applicableGraphicsForGuides(), model);
    ZoomScrollView* scroll = zoomScrollView();
    const bool rulers = scroll && scroll->rulersVisible();
    QPointF markers(-1, -1);
    // Keeps one line on each ruler and remembers where it was drawn, since moving it needs the old
    // place. An x of -1 clears both lines and skips the conversion. Rounding down means that moves
    // within one ruler unit redraw nothing.
    const auto moveMarkers = [&](QPointF to) {
        if (!rulers)
            return;
        const QPointF at = to.x() == -1 ? to
                                        : QPointF(std::floor(rulerLocationForViewCoordinate(scroll->horizontalRuler(), to.x())),
                                                  std::floor(rulerLocationForViewCoordinate(scroll->verticalRuler(), to.y())));
        if (at.x() != markers.x())
            scroll->horizontalRuler()->moveRulerline(markers.x(), at.x());
        if (at.y() != markers.y())
            scroll->verticalRuler()->moveRulerline(markers.y(), at.y());
        markers = at;
    };
    moveMarkers(o0);
    const Cursor::Pushed cursor(originDragCursor());
    if (events)
        events->startPeriodicEvents(kRulerDragPeriodic, kRulerDragPeriodic);
    bool inside = false;
    m_temporaryOrigin = o0;
    for (Event event = mouseDown;;) {
        if (event.type != EventType::LeftMouseDown) {
            QPointF p = pointerFor(event);
            // Tested before the clamping below, which could otherwise pull a pointer still over
            // the ruler onto the canvas edge and start the drag early. Once set it stays set, so
            // later excursions still move the origin.
            const QRectF V = visibleRect();
            if (V.isEmpty() || V.contains(p))
                inside = true;
            const QRectF b = bounds();
            p = QPointF(std::clamp(p.x(), b.left(), b.right()), std::clamp(p.y(), b.top(), b.bottom()));
            const ModifierFlags flags = TrackingLoop::modifiersOf(event, events);
            // Set anew in each round, so Command takes effect in the middle of a drag and a cache
            // rebuilt after scrolling gets it as well.
            cache->setReverseModifier(flags.testFlag(ModifierFlag::Command));
            Ref<KMGuide> h;
            Ref<KMGuide> v;
            // The distances shrink to that of a manual guide found first, and the edge searches
            // below start from them. With a guide 2.5 points away, the search for edges gets 2.5
            // instead of 4; whatever it finds replaces the guide.
            qreal hd = kOriginSnapDistance;
            qreal vd = kOriginSnapDistance;
            if (document && document->showGuides()) {
                if (Ref<KMManualGuide> found = model->horizontalGuideNearPosition(p.y(), kOriginSnapDistance, true)) {
                    hd = std::abs(found->delta().y());
                    h = found;
                }
                if (Ref<KMManualGuide> found = model->verticalGuideNearPosition(p.x(), kOriginSnapDistance, true)) {
                    vd = std::abs(found->delta().x());
                    v = found;
                }
            }
            if (cache->useSmartGuides()) {
                // The proposed frame is a line with no thickness across the visible area, so what
                // is matched is the origin's axis and not a box.
                if (Ref<KMAbutmentGuide> a = cache->findYAbutmentForProposedFrame(QRectF(V.x(), p.y(), V.width(), 0), hd))
                    h = a;
                if (Ref<KMAbutmentGuide> a = cache->findXAbutmentForProposedFrame(QRectF(p.x(), V.y(), 0, V.height()), vd))
                    v = a;
            }
            const QPointF grid = model->gridPoint(p);
            // Each axis is settled alone: a caught guide first, then the grid, then the bare
            // pointer. At x 103 a guide with a delta of -3 gives 100, while y may still go to the
            // grid.
            QPointF next(v ? p.x() + v->delta().x() : snap ? grid.x() : p.x(),
                         h ? p.y() + h->delta().y() : snap ? grid.y() : p.y());
            // Comes after snapping so that the held axis returns exactly to its old value. From
            // (0, 0), a move to (30, 12) becomes (30, 0); equal distances keep the vertical
            // movement.
            if (flags.testFlag(ModifierFlag::Shift)) {
                if (std::abs(next.x() - o0.x()) > std::abs(next.y() - o0.y()))
                    next.setY(o0.y());
                else
                    next.setX(o0.x());
            }
            if (inside) {
                m_temporaryOrigin = next;
                // Once turned on it stays on for the rest of the drag, so the temporary origin is
                // still drawn when it returns to its start.
                if (next != o0)
                    m_drawTheTemporaryOrigin = true;
                setNeedsDisplay();
                moveMarkers(next);
                const QRectF around = QRectF(next, QSizeF()).adjusted(-kOriginAutoscrollMargin, -kOriginAutoscrollMargin,
                                                                      kOriginAutoscrollMargin, kOriginAutoscrollMargin);
                if (!V.isEmpty() && !V.contains(around)) {
                    // The lines are taken off before scrolling and put back after it, because the
                    // same canvas point then lies elsewhere on the rulers and the remembered
                    // places no longer match.
                    moveMarkers(QPointF(-1, -1));
                    scrollRectToVisible(around);
                    // The old cache was built from the graphics that applied before the scroll.
                    cache = makeRef<KMGuideCache>(applicableGraphicsForGuides(), model);
                    moveMarkers(next);
                }
            }
        }
        if (event.type == EventType::LeftMouseUp || !events)
            break;
        const std::optional<Event> next = events->nextEventMatchingMask(kOriginDragMask);
        if (!next)
            break;
        event = *next;
    }
    m_drawTheTemporaryOrigin = false;
    if (document)
        document->setOriginVisible(true);
    // Reached even if the origin never moved, in which case the model receives the value it had.
    model->setCanvasOrigin(m_temporaryOrigin);
    moveMarkers(QPointF(-1, -1));
    if (events)
        events->stopPeriodicEvents();
    // Has to follow setCanvasOrigin, so that the rulers are updated with the new origin in place.
    updateRulers();
    setNeedsDisplay();
}
