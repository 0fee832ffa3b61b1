/*
 * Draws outlines with the mouse in two modal event loops: one places Bezier points click by click,
 * the other samples a freehand stroke. Both give the graphic a new shape, refresh its points as
 * events come in, and return whether the result is to be kept; on a discard, a recorded ending
 * event is posted back to the queue. The click loop stores the first point, its outgoing handle,
 * then triples of incoming handle, point and outgoing handle, and last the first point's incoming
 * handle. The remaining code keeps the tool's prototype on a fixed default outline and draws its
 * button image.
 */
#include "tools/KMPenTool.h"

#include "tools/KMToolArtwork.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "archiving/KMImportContext.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/TrackingLoop.h"
#include "shapes/BezierShape.h"
#include "text/TextArea.h"

#include "AppKit/EventSource.h"
#include "Foundation/UndoManager.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kClosingWindowDistance = 4; // window units around the first point that close
constexpr qreal kPenAutoscrollSide = 10;       // points
constexpr double kPeriodicDelay = 0.1;
constexpr double kPeriodicPeriod = 0.1;
constexpr qreal kFreehandSpacingPixels = 20;
constexpr quint32 kChangeDrawn = 0x1;
constexpr quint32 kChangeDrawnAndShadow = 0x5;

constexpr EventMask kPenWaitEvents = EventMasks::LeftMouseDown | EventMasks::LeftMouseUp | EventMasks::MouseMoved
    | EventMasks::LeftMouseDragged | EventMasks::KeyDown | EventMasks::KeyUp | EventMasks::AppKitDefined
    | EventMasks::Periodic | EventMasks::CursorUpdate;
// Mouse-downs and moves wait until the screen shows what the events before them did.
constexpr EventMask kPenPendingEvents = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged | EventMasks::KeyDown
    | EventMasks::KeyUp | EventMasks::AppKitDefined | EventMasks::Periodic | EventMasks::CursorUpdate;
constexpr EventMask kPencilWaitEvents = kPenPendingEvents | EventMasks::LeftMouseDown;

// Same layout as the click loop's points: (5, 16) is the first point, (5, 16.5) its outgoing
// handle and the last entry its incoming one. The repeated (19, 23) is a corner with both handles
// retracted, while (17, 16) and (23, 0) mirror each other about (20, 8).
const QList<QPointF>& defaultOutline()
{
    static const QList<QPointF> points{{5, 16},  {5, 16.5}, {19, 23}, {19, 23},     {19, 23},
                                       {17, 16}, {20, 8},   {23, 0},  {5, 15.4883}};
    return points;
}

// City-block distance: an offset of (3, 4) counts as 7, not 5, so diagonal steps pass a spacing
// test sooner than straight ones.
qreal manhattan(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y());
}

BezierShape* bezierShapeOf(Graphic* graphic)
{
    auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
    return shaped ? dynamic_cast<BezierShape*>(shaped->shape()) : nullptr;
}

// Undo registration is off during the swap, so it leaves no undo step; disabling and enabling must
// stay paired. A graphic that is not shaped is left alone.
void giveNewBezierShape(Graphic* graphic)
{
    auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
    if (!shaped)
        return;
    UndoManager* undo = graphic->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    shaped->setShape(makeRef<BezierShape>());
    if (undo)
        undo->enableUndoRegistration();
}

bool isDeleteKey(char16_t key)
{
    return key == EventKeys::Delete || key == EventKeys::ForwardDelete;
}

// Redraws what the graphic covered before and after the handled events, once the queue holds no
// more of them, and hands back the next event.
class PenEventPump {
public:
    PenEventPump(GraphicView* view, Graphic* graphic) : m_view(view), m_graphic(graphic) {}
    // Noted before and after a change, so the dirty area covers both the old and the new extent;
    // without the first, a shrinking outline would leave stale pixels behind.
    void noteBefore() { m_dirty = m_dirty.united(m_view->invalidationRectForGraphic(m_graphic)); }
    void noteAfter() { noteBefore(); }
    std::optional<Event> next(EventSource* events, EventMask waitMask, EventMask pendingMask)
    {
        // Events are taken in the order they came: a press or move queued before a release is
        // not overtaken by it, it only waits for the redraw.
        const std::optional<Event> first = events->nextEventMatchingMask(waitMask, EventSource::distantPast, false);
        // The peek leaves the event in the queue. A pending kind is taken at once while the dirty
        // area keeps growing, so a burst of drags shares one redraw; a press, a move or an empty
        // queue flushes the area first.
        if (first && (eventMaskFromType(first->type) & pendingMask))
            return events->nextEventMatchingMask(waitMask, EventSource::distantPast);
        if (!m_dirty.isEmpty())
            m_view->setNeedsDisplayInRect(m_dirty);
        m_dirty = QRectF();
        return events->nextEventMatchingMask(waitMask);
    }

private:
    GraphicView* m_view;
    Graphic* m_graphic;
    QRectF m_dirty;
};
} // namespace

QStringList KMPenTool::preferredInspectors() const
{
    const QString application = KytoMorvaneBundleIdentifier;
    return {application + QStringLiteral(".FillInspector"), application + QStringLiteral(".StrokeLineInspector"),
            application + QStringLiteral(".ShadowInspector"), application + QStringLiteral(".List")};
}

QString KMPenTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMPenTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Pen Tool (%@): Draw free-form shapes")).replace(QStringLiteral("%@"), toolTipHotKeyString());
}

QImage KMPenTool::image()
{
    // The rendered style with the nib over it, drawn again only when the style's picture changed.
    const QImage rendered = KMGraphicTool::image();
    // The cache key changes with the image's content. Painting detaches the implicitly shared
    // copy, which keeps the nib out of the base class's picture; a null image is passed on
    // unpainted.
    if (rendered.cacheKey() != m_renderedKey) {
        m_renderedKey = rendered.cacheKey();
        m_nibbed = rendered;
        if (!m_nibbed.isNull()) {
            QPainter painter(&m_nibbed);
            painter.drawImage(QPointF(0, 0), toolArtwork(QStringLiteral("PenTool")));
        }
    }
    return m_nibbed;
}

bool KMPenTool::graphicAppliesToTool(const Graphic* graphic) const
{
    const auto* shaped = dynamic_cast<const ShapedGraphic*>(graphic);
    return shaped && dynamic_cast<const BezierShape*>(shaped->shape());
}

void KMPenTool::setDefaultShape(Graphic* graphic)
{
    auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
    if (!shaped)
        return;
    Ref<BezierShape> outline = makeRef<BezierShape>();
    shaped->setShape(outline);
    outline->setScaledPoints(makeRef<KMPointArray>(defaultOutline()));
}

Ref<Graphic> KMPenTool::loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const
{
    Ref<ShapedGraphic> pen = Graphic::create<ShapedGraphic>();
    // Loaded first, so that the outline, bounds and empty text set below win over whatever the
    // property list holds.
    pen->loadPropertyListRepresentation(dictionary, context);
    setDefaultShape(pen.get());
    pen->setBounds(QRectF(0, 5, 32, 27));
    if (TextArea* text = pen->textArea())
        text->setContents(QString());
    return pen;
}

void KMPenTool::graphicChanged(Graphic* prototype)
{
    // The inspectors may have given the prototype another shape: it stays a pen outline.
    if (prototype == this->prototype() && !bezierShapeOf(prototype)) {
        setDefaultShape(prototype);
        prototype->setBounds(QRectF(0, 5, 32, 27));
    }
    // Called last, so the base class meets the prototype with its outline already restored.
    KMGraphicTool::graphicChanged(prototype);
}

// Thins a stroke, measuring each sample from the last one kept. With spacing 10 and samples at x =
// 0, 4, 11, 15, 22 and 30, it keeps 0, 11 and 22; the end at 30 is only 8 from 22 and is dropped.
KMPointArray KMPenTool::convertActualPoints(const KMPointArray& points, float spacing)
{
    const quint32 count = points.count();
    if (count == 0)
        return points;
    KMPointArray kept;
    kept.removeAllPoints();
    const QPointF first = points.pointAtIndex(0);
    kept.addPoint(first);
    QPointF lastKept = first;
    for (quint32 i = 1; i + 1 < count; ++i) {
        const QPointF sample = points.pointAtIndex(i);
        if (manhattan(sample, lastKept) > spacing) {
            kept.addPoint(sample);
            lastKept = sample;
        }
    }
    if (count > 1) {
        const QPointF last = points.pointAtIndex(count - 1);
        // The end must also be clear of the first point, so a stroke that returns to its start
        // does not finish with a point crowding it. With only the first point kept so far, the end
        // is added regardless.
        if (kept.count() < 2 || (manhattan(last, lastKept) > spacing && manhattan(last, first) > spacing))
            kept.addPoint(last);
    }
    // Fewer than three kept points would lose a short stroke's form, so the samples come back
    // unthinned.
    return kept.count() < 3 ? points : kept;
}

bool KMPenTool::createGraphic(Graphic* graphic, const Event& event, GraphicView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    KMModel* canvas = view ? view->graphModel() : nullptr;
    if (!events || !canvas || !dynamic_cast<ShapedGraphic*>(graphic))
        return false;
    const auto snapped = [&](QPointF canvasPoint) { return canvas->gridPoint(canvasPoint); };
    const QPointF start = snapped(view->canvasPoint(event));
    // Divided by the zoom so the closing window keeps its size on screen: at 2 pixels per point it
    // is 2 canvas units to each side.
    const qreal tolerance = kClosingWindowDistance / view->pixelsPerPoint();

    giveNewBezierShape(graphic);
    // Not null here, because the check above lets only shaped graphics through.
    BezierShape* outline = bezierShapeOf(graphic);
    // A lone point takes three entries: the point, its outgoing handle and its incoming handle.
    // Each further point adds three, so the count runs 3, 6, 9.
    KMPointArray points(QList<QPointF>{start, start, start});
    const auto updateShape = [&] {
        outline->setScaledPoints(points.copy());
        graphic->didChange(kChangeDrawn);
        graphic->resetPath();
    };
    updateShape();
    events->startPeriodicEvents(kPeriodicDelay, kPeriodicPeriod);
    view->setSelectedKnob(int(points.count()) + 8);

    const auto n = [&] { return points.count(); };
    const auto nearFirstPoint = [&](QPointF at) {
        const QPointF first = points.pointAtIndex(0);
        return std::abs(at.x() - first.x()) < tolerance && std::abs(at.y() - first.y()) < tolerance;
    };
    // Inserts before the last entry, which must remain the first point's incoming handle. From 3
    // entries, the new triple fills indexes 2 to 4 and that handle moves to 5.
    const auto insertPreviewTriple = [&](QPointF at) {
        for (int i = 0; i < 3; ++i)
            points.insertPoint(at, n() - 1);
    };
    // Removes the three entries from index first on.
    const auto removeTriple = [&](quint32 first) {
        for (int i = 0; i < 3; ++i)
            points.removePointAtIndex(first);
    };
    const auto removePreviewTriple = [&] { removeTriple(n() - 4); };

    QPointF location = start;
    bool previewRemoved = false;
    bool finished = false;
    bool closing = false;
    bool kept = false;
    std::optional<Event> ending; // posted back when the outline is discarded
    PenEventPump pump(view, graphic);
    for (;;) {
        std::optional<Event> next = pump.next(events, kPenWaitEvents, kPenPendingEvents);
        if (!next)
            break;
        pump.noteBefore();
        switch (next->type) {
        case EventType::LeftMouseDown:
        case EventType::MouseMoved:
        case EventType::LeftMouseDragged:
            // A drag carries where the pointer was when it moved: the same place the pointer
            // outside the event stream gives, without a later position overtaking it.
            location = snapped(view->canvasPoint(*next));
            break;
        case EventType::LeftMouseUp:
            break; // the previous location
        default:
            // Reads the pointer afresh, since after an autoscroll a pointer at rest lies over a
            // different canvas point.
            location = snapped(view->convertFromWidget(events->mouseLocationInView()));
            break;
        }
        bool stop = false;
        switch (next->type) {
        case EventType::KeyDown: {
            const char16_t key = next->firstCharacter();
            if (key == EventKeys::Return || key == EventKeys::Enter) {
                // Six entries are the first point and one triple. The preview counts too, so
                // Return after a single click keeps the segment to the preview; before the first
                // release there are only three, and the outline is discarded.
                kept = n() > 5;
                ending = next;
                stop = true;
            } else if (isDeleteKey(key)) {
                if (n() < 7) {
                    stop = true;
                } else {
                    // Takes out the last placed point and leaves the preview after it: with 9
                    // entries, indexes 2 to 4 go and the preview's 5 to 7 move down. Below 7
                    // entries no placed point but the first could remain, so the outline is
                    // abandoned instead.
                    removeTriple(n() - 7);
                    view->clearKnobSelection();
                }
            } else if (key == EventKeys::Escape) {
                stop = true;
            }
            break;
        }
        case EventType::AppKitDefined:
            ending = next;
            stop = true;
            break;
        case EventType::Periodic:
            // Scrolls a 10 by 10 square centred on the pointer into view; periodic events keep
            // this going while the mouse is held still outside.
            if (!TrackingLoop::isVisible(view, location))
                view->scrollRectToVisible(QRectF(location - QPointF(kPenAutoscrollSide, kPenAutoscrollSide) / 2,
                                                 QSizeF(kPenAutoscrollSide, kPenAutoscrollSide)));
            break;
        case EventType::MouseMoved: {
            if (n() <= 5)
                insertPreviewTriple(location);
            // With the preview in place, its point is at n - 3 and the previous point at n - 6,
            // which Shift constrains against: index 0 when there are 6 entries.
            if (next->has(ModifierFlag::Shift))
                location = KMPointArray::constrainPoint(location, points.pointAtIndex(n() - 6));
            const bool nearStart = nearFirstPoint(location);
            // Near the start the preview is taken out, so the outline shows as a closing click
            // would leave it. The flag stops later moves from removing a placed triple as well,
            // and moving away puts the preview back.
            if (nearStart && n() > 6) {
                if (!previewRemoved) {
                    removePreviewTriple();
                    previewRemoved = true;
                }
                break;
            }
            if (nearStart && previewRemoved)
                break;
            if (!nearStart && previewRemoved)
                insertPreviewTriple(location);
            // Moves the whole preview triple together, so its handles stay retracted until a press
            // and drag pull them out.
            if (location != points.pointAtIndex(n() - 3))
                for (quint32 i = n() - 4; i <= n() - 2; ++i)
                    points.setPoint(location, i);
            previewRemoved = false;
            break;
        }
        case EventType::LeftMouseDown: {
            if (n() <= 5)
                insertPreviewTriple(location);
            // The first click's release has already added a new preview, which the second press
            // removes: 9 entries become 6. A double click on the very first point leaves 3, and
            // the release then discards the outline.
            if (next->clickCount >= 2) {
                removePreviewTriple();
                finished = true;
            } else if (nearFirstPoint(location)) {
                finished = true;
                closing = true;
            }
            // Closing selects 11 again, the knob number of the first press (3 entries plus 8).
            view->setSelectedKnob(closing ? 11 : int(n()) + 8);
            break;
        }
        case EventType::LeftMouseDragged: {
            // A drag pulls the outgoing handle of the point just placed, or, when closing, the
            // first point's incoming handle in the last entry.
            const quint32 dragged = closing ? n() - 1 : n() - 2;
            const QPointF reference = points.pointAtIndex(closing ? 0 : n() - 3);
            if (next->has(ModifierFlag::Shift))
                location = KMPointArray::constrainPoint(location, reference);
            const QPointF was = points.pointAtIndex(dragged);
            if (location == was)
                break;
            const QPointF delta = location - was;
            points.setPoint(location, dragged);
            // The opposite handle mirrors the dragged one about their on-curve point.
            const quint32 opposite = closing ? 1 : dragged == 1 ? n() - 1 : dragged - 2;
            points.setPoint(points.pointAtIndex(opposite) - delta, opposite);
            break;
        }
        case EventType::LeftMouseUp:
            // An ordinary release fixes the point and starts the next preview at the same place;
            // only a double click or a closing press lets the release end the loop.
            if (!finished) {
                insertPreviewTriple(location);
                view->clearKnobSelection();
                break;
            }
            // One straight segment with both handles retracted is no outline.
            kept = n() > 5
                && !(n() == 6 && points.pointAtIndex(0) == points.pointAtIndex(1) && points.pointAtIndex(2) == points.pointAtIndex(3));
            ending = next;
            stop = true;
            break;
        default:
            break;
        }
        updateShape();
        pump.noteAfter();
        if (stop)
            break;
    }

    view->setNeedsDisplayInRect(view->invalidationRectForGraphic(graphic));
    // The loop is left only by breaking out of it, so the periodic events started above are
    // stopped on each way out.
    events->stopPeriodicEvents();
    view->clearKnobSelection();
    if (kept) {
        graphic->didChange(kChangeDrawn);
        graphic->resetPath();
        return true;
    }
    if (ending)
        events->postEvent(*ending, true);
    return false;
}

// Needs at least one sample, because the unsigned last index would wrap on an empty array; the
// freehand loop never goes below two.
void KMPenTool::addFreehandSample(KMPointArray& samples, double& lastSampleTime, QPointF location, double timestamp)
{
    const quint32 last = samples.count() - 1;
    if (timestamp - lastSampleTime > kSampleInterval) {
        // A fixed sample is left behind; the last one keeps following the pointer.
        lastSampleTime = timestamp;
        if (location != samples.pointAtIndex(last))
            samples.insertPoint(location, last);
    } else {
        samples.setPoint(location, last);
    }
}

bool KMPenTool::pencilCreateGraphic(Graphic* graphic, const Event& event, GraphicView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events || !dynamic_cast<ShapedGraphic*>(graphic))
        return false;
    const float spacing = float(kFreehandSpacingPixels / view->pixelsPerPoint());
    giveNewBezierShape(graphic);
    BezierShape* outline = bezierShapeOf(graphic);
    const QPointF start = view->canvasPoint(event);
    // The first entry stays fixed and the second is the one that follows the pointer.
    KMPointArray samples(QList<QPointF>{start, start});
    events->startPeriodicEvents(kPeriodicDelay, kPeriodicPeriod);
    double lastSampleTime = event.timestamp;

    bool kept = false;
    std::optional<Event> ending;
    PenEventPump pump(view, graphic);
    for (;;) {
        std::optional<Event> next = pump.next(events, kPencilWaitEvents, kPenPendingEvents);
        if (!next)
            break;
        pump.noteBefore();
        const QPointF location = next->type == EventType::LeftMouseDown || next->type == EventType::LeftMouseDragged
            ? view->canvasPoint(*next)
            : view->convertFromWidget(events->mouseLocationInView());
        if (next->type == EventType::AppKitDefined) {
            ending = next;
            break;
        }
        if (next->type == EventType::KeyDown) {
            const char16_t key = next->firstCharacter();
            if (key == EventKeys::Escape)
                break;
            // Deleting takes off the trailing sample, and the one before it becomes the new
            // trailing sample.
            if (isDeleteKey(key) && samples.count() > 2)
                samples.removePointAtIndex(samples.count() - 1);
        } else if (next->type == EventType::Periodic) {
            if (!TrackingLoop::isVisible(view, location))
                view->scrollRectToVisible(QRectF(location - QPointF(kPenAutoscrollSide, kPenAutoscrollSide) / 2,
                                                 QSizeF(kPenAutoscrollSide, kPenAutoscrollSide)));
        } else if (next->type == EventType::LeftMouseDragged) {
            addFreehandSample(samples, lastSampleTime, location, next->timestamp);
        } else if (next->type == EventType::LeftMouseUp) {
            // More than two samples means at least one was fixed along the way. A plain click, or
            // a drag shorter than the sample interval, still has two and is discarded.
            kept = samples.count() > 2;
            ending = next;
            break;
        }
        graphic->willChange();
        // Thinned anew from the full samples each time, so an end point dropped now can still
        // count once the pointer has moved on.
        outline->setCurvePoints(convertActualPoints(samples, spacing));
        graphic->didChange(kChangeDrawnAndShadow);
        pump.noteAfter();
    }
    events->stopPeriodicEvents();
    if (kept)
        return true;
    if (ending)
        events->postEvent(*ending, true);
    return false;
}
