/*
 * Lets shape code run without a real graphic or window. The host answers a shape's questions from
 * public fields that a test sets directly, and turns most notices into counters. attach joins
 * shape and host and has to come before anything that needs the shape; destroying the host parts
 * them again. The view supplies queued events and a knob selection, which the host consults for
 * highlighting.
 */
#pragma once
// A shaped graphic and a canvas view for shape tests: the host keeps bounds, rotation, flips,
// text settings and an undo manager of its own and counts what it is told; the view replays a
// scripted event stream and keeps a knob selection.
#include "shapes/Shape.h"
#include "shapes/ShapeHost.h"
#include "styles/TextPositionStyleElement.h"

#include "graphics/KMAbstractDrawingView.h"

#include "AppKit/ScriptedEventSource.h"
#include "Foundation/UndoManager.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace ShapeTestSupport {

class TestHost : public ShapeHost {
public:
    QRectF box{0, 0, 100, 50};
    float turn = 0;
    bool flipH = false;
    bool flipV = false;
    bool onCanvas = true;
    float radius = 0;
    qreal gridSpacing = 0; // 0: no grid
    bool fitsText = false;
    bool usesShapeTextRect = false;
    UndoManager* undo = nullptr; // set only around the edits a test undoes
    Ref<TextPositionStyleElement> position = makeRef<TextPositionStyleElement>();
    Ref<Shape> shape;
    // 2 is the value sizesToFitText asks for, so by default fitsText alone decides.
    qint32 textFlow = 2;
    int deletions = 0;
    int groupNotices = 0;
    int changes = 0;

    ~TestHost() override
    {
        // The shape is reference counted and may outlive the host, so its pointer back is cleared.
        if (shape)
            shape->setGraphic(nullptr);
    }
    template <typename T>
    T* attach(const Ref<T>& newShape)
    {
        // The host is set before resetPath, so the shape already has it when the path is rebuilt.
        // The returned pointer is not owning; the host's reference keeps the shape alive.
        shape = newShape;
        shape->setGraphic(this);
        shape->resetPath();
        return newShape.get();
    }

    // Qt applies the left factor first, so a point is flipped before the knob transform acts on
    // it.
    QTransform transform() const override { return flippednessTransform() * knobTransform(); }
    float cornerRadius() const override { return radius; }
    int strokeLineWidth() const override { return 1; }
    QRectF bounds() const override { return box; }
    float rotation() const override { return turn; }
    bool isFlippedHorizontally() const override { return flipH; }
    bool isFlippedVertically() const override { return flipV; }
    bool hasModel() const override { return onCanvas; }
    QPointF gridPoint(const QPointF& point) const override
    {
        // Also keeps the division below away from zero.
        if (gridSpacing <= 0)
            return point;
        // With a spacing of 10, (14, 26) becomes (10, 30); halves round away from zero, so 15 goes
        // to 20 and -15 to -20.
        return {std::round(point.x() / gridSpacing) * gridSpacing, std::round(point.y() / gridSpacing) * gridSpacing};
    }
    UndoManager* undoManager() const override { return undo; }
    void didChange(qint32) override { ++changes; }
    void resetPath() override
    {
        // There is no shape until attach is called.
        if (shape)
            shape->resetPath();
    }
    void containedGraphicDidChangeBounds() override { ++groupNotices; }
    void deleteGraphic() override { ++deletions; }
    // Stores the rectangle and nothing more: no change is counted and the path is not reset.
    void updateBoundsFromShape(const QRectF& bounds) override { box = bounds; }
    bool sizesToFitText() const override { return fitsText && textFlow == 2; }
    void setTextFlow(qint32 flow) override { textFlow = flow; }
    bool textUseDefaultScale() const override { return usesShapeTextRect; }
    TextPositionStyleElement* textPositionStyle() const override { return position.get(); }
    bool shouldHighlightKnob(KMAbstractDrawingView* view, int knob) const override { return view->isKnobSelected(knob); }
};

class TestView : public KMAbstractDrawingView {
public:
    ScriptedEventSource events;
    QList<int> knobs;
    double zoom = 1;
    QPainter* drawing = nullptr;

    QPainter* painter() const override { return drawing; }
    double pixelsPerPoint() const override { return zoom; }
    // The getter is const, but its caller gets a source it can change, hence the cast.
    EventSource* eventSource() const override { return const_cast<ScriptedEventSource*>(&events); }
    QList<int> selectedKnobs() const override { return knobs; }
    void setSelectedKnob(int knob) override { knobs = {knob}; }
    void addSelectedKnob(int knob) override
    {
        // Keeps the list sorted and free of duplicates: adding 3 to {2, 5} gives {2, 3, 5}, and
        // adding 5 leaves it alone.
        if (!knobs.contains(knob)) {
            knobs.append(knob);
            std::sort(knobs.begin(), knobs.end());
        }
    }

    // A press at from, drags through the points and a release at the last one, all with flags.
    Event scriptDrag(QPointF from, const QList<QPointF>& through, ModifierFlags flags = {})
    {
        // The press becomes the current event and is returned, but is not queued. With two points
        // the queue receives two drags and a release at the second; with none, only a release at
        // from, which makes a click.
        const Event down = Event::mouse(EventType::LeftMouseDown, from, flags);
        events.setCurrentEvent(down);
        for (const QPointF& p : through)
            events.addEvent(Event::mouse(EventType::LeftMouseDragged, p, flags));
        events.addEvent(Event::mouse(EventType::LeftMouseUp, through.isEmpty() ? from : through.last(), flags));
        return down;
    }
};

// Compares the axes separately: with a tolerance of 1, (0,0) and (1,1) count as near although they
// are about 1.41 apart.
inline bool near(const QPointF& a, const QPointF& b, qreal tolerance = 1e-3)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

} // namespace ShapeTestSupport
