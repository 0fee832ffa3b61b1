/*
 * Turns a shape described by its size and a few parameters into canvas paths and draggable knobs.
 * The size-based paths are placed on the canvas and rounded when the path is reset, while the unit
 * knob points are mapped through the graphic's transforms by one method that both drawing and hit
 * testing use, so the two agree. A parameter drag stores values and rebuilds the path live, then
 * records the whole drag as one undoable change. Most steps rely on the graphic for bounds,
 * rotation and undo, and have a fallback or do nothing without one.
 */
#include "shapes/CustomShape.h"

#include "shapes/ShapeHost.h"
#include "styles/TextPositionStyleElement.h"

#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"

#include "AppKit/BezierPath.h"
#include "AppKit/EventSource.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAMouseTipWindow.h"
#include "KytoFoundation/KFDictionary.h"
#include "geometry/KMPointArray.h"
#include "geometry/RoundedCorners.h"

#include <QTransform>

// Having no fill path of its own makes resetPath use the stroke outline for the fill as well.
std::optional<BezierPath> CustomShape::fillPathWithSize(const QSizeF&) const
{
    return std::nullopt;
}

std::optional<BezierPath> CustomShape::strokePathWithSize(const QSizeF&) const
{
    return std::nullopt;
}

QSizeF CustomShape::graphicSize() const
{
    return graphic() ? graphic()->bounds().size() : QSizeF(1, 1);
}

void CustomShape::mirrorForGraphic(BezierPath& path) const
{
    if (graphic())
        path.transformUsingAffineTransform(graphic()->flippednessTransform());
}

// Qt applies the call made last first, so a point is rotated about the origin and then moved to
// the centre of the bounds. With the centre at (100, 50) and a rotation of 90 degrees, (10, 0)
// lands on (100, 60).
QTransform CustomShape::transform() const
{
    QTransform t;
    if (ShapeHost* host = graphic()) {
        const QPointF centre = host->bounds().center();
        t.translate(centre.x(), centre.y());
        t.rotate(host->rotation());
    }
    return t;
}

void CustomShape::resetPath()
{
    const QSizeF size = graphicSize();
    auto placed = [&](const BezierPath& path) {
        auto result = std::make_shared<BezierPath>(transformElements(path));
        const float radius = cornerRadius();
        // Corners are rounded after the path has been transformed, so the radius applies to the
        // outline as placed.
        if (radius != 0)
            *result = replaceCornersWithRadius(*result, radius, true);
        return result;
    };
    std::shared_ptr<BezierPath> outline = placed(strokePathWithSize(size).value_or(BezierPath()));
    if (graphic())
        outline->setLineWidth(float(graphic()->strokeLineWidth()));
    const std::optional<BezierPath> fill = fillPathWithSize(size);
    // Without a separate fill both paths are the same object, so a later change to one would show
    // in the other.
    setPaths(outline, fill ? placed(*fill) : outline);
}

// The result is null without a graphic or knob points, and callers test for that. In Qt's product
// the left factor acts first: points are flipped while still in unit coordinates and then taken to
// the canvas.
Ref<KMPointArray> CustomShape::knobs() const
{
    const QList<QPointF> unit = unitKnobPoints();
    if (!graphic() || unit.isEmpty())
        return {};
    const QTransform toCanvas = graphic()->flippednessTransform() * graphic()->knobTransform();
    QList<QPointF> points;
    for (const QPointF& p : unit)
        points.append(toCanvas.map(p));
    return makeRef<KMPointArray>(points);
}

int CustomShape::knobUnderPoint(const QPointF& point, float knobScale, int* knobType, KMAbstractDrawingView*) const
{
    if (knobType)
        *knobType = 0;
    const Ref<KMPointArray> locations = knobs();
    if (!locations)
        return 0;
    const QSizeF size = knobHitSize(knobScale);
    for (quint32 i = 0; i < locations->count(); ++i) {
        if (hitKnob(locations->pointAtIndex(i), point, size)) {
            if (knobType)
                *knobType = -2;
            return int(i) + kFirstShapeKnob;
        }
    }
    return 0;
}

void CustomShape::drawHandlesInView(KMAbstractDrawingView* view)
{
    const Ref<KMPointArray> locations = knobs();
    if (!locations || !view)
        return;
    // The graphic needs no check here, because knobs() returns a list only when there is one.
    const bool small = graphic()->areKnobsOverlapping(float(view->knobScale()));
    for (quint32 i = 0; i < locations->count(); ++i) {
        const bool highlighted = graphic()->shouldHighlightKnob(view, int(i) + kFirstShapeKnob);
        drawKnob(view, locations->pointAtIndex(i), handle(highlighted, small), highlighted);
    }
}

void CustomShape::trackKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    if (!view)
        return;
    const KnobDragCursor cursor(*this, view);
    // The knob selected may differ from the one pressed; the drag below still gets the pressed
    // one.
    view->setSelectedKnob(knobToSelect(knob));
    trackPointKnob(knob, event, view);
}

void CustomShape::trackPointKnob(int, const Event&, KMAbstractDrawingView*) {}

// Runs a drag in which drag.step turns each mouse position into parameter values; an empty result
// skips that event. The first event is only peeked at, so the loop still handles it.
void CustomShape::runParameterDrag(const Event&, KMAbstractDrawingView* view, const ParameterDrag& drag)
{
    ShapeHost* host = graphic();
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!host || !events)
        return;
    const EventMask mask = EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp;
    const std::optional<Event> first = events->nextEventMatchingMask(mask, EventSource::distantFuture, false);
    if (!first || first->type != EventType::LeftMouseDragged)
        return; // a click changes nothing
    const Parameters remembered = parameters();
    bool changed = false;
    host->willChange();
    while (const std::optional<Event> event = events->nextEventMatchingMask(mask)) {
        if (event->type == EventType::LeftMouseUp)
            break;
        const std::optional<Parameters> values = drag.step(view->canvasPoint(*event), *event);
        if (!values)
            continue;
        // Compared before storing, as afterwards the two would be equal. Once set, the flag stays
        // set, even if the drag returns to its starting values.
        changed = changed || *values != parameters();
        host->willChange();
        storeParameters(*values);
        host->resetPath();
        host->didChange(GraphicChangedAll);
        if (drag.tellsGroup)
            host->containedGraphicDidChangeBounds();
    }
    if (changed) {
        const Parameters dragged = parameters();
        // The starting values go back in first so that the undoable change starts from them and
        // not from the last drag step. After a drag from 0.2 to 0.5, undo returns to 0.2 in one
        // step.
        storeParameters(remembered);
        setParametersUndoably(dragged);
        host->didChange(GraphicChangedAll);
        nameReshapeUndoAction();
    }
    if (drag.showsMouseTip)
        KAMouseTipWindow::hideMouseTipForOwner(this);
}

QVariantMap CustomShape::parameterShapeData(const std::array<ParameterKey, 2>& keys) const
{
    QVariantMap data;
    const Parameters values = parameters();
    for (size_t i = 0; i < keys.size(); ++i)
        setFloatValue(data, values[i], keys[i].key, keys[i].archiveDefault);
    return data;
}

// The inverse is registered before the new values are stored, since it captures the current ones.
// It runs through setParametersUndoably, so that undoing can itself be undone. Without a graphic
// there is no undo, and the shape rebuilds its own path.
void CustomShape::changeParameters(const Parameters& values)
{
    ShapeHost* host = graphic();
    if (UndoManager* undo = host ? host->undoManager() : nullptr) {
        host->prepareUndoToDisplayTheActiveDocument();
        // The inverse keeps the shape alive for as long as the history holds it.
        undo->registerUndoWithTarget(this, [self = Ref<CustomShape>(this), old = parameters()] {
            self->setParametersUndoably(old);
        });
    }
    storeParameters(values);
    if (host)
        host->resetPath();
    else
        resetPath();
}

void CustomShape::updateTextScale() const
{
    ShapeHost* host = graphic();
    if (!host || !host->textUseDefaultScale())
        return;
    // The scale is set before the text bounds are updated, so that they can take it into account.
    if (TextPositionStyleElement* position = host->textPositionStyle())
        position->setTextScale(scaleRect());
    host->setTextBounds();
}
