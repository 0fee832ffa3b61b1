#pragma once
// A canvas view for the mouse-tracking tests: the shape tests' scripted view, showing a canvas,
// with a selection, a visible rectangle, the attach target it is told, and a record of the
// graphics it was asked to redraw and of the text it was asked to edit.
#include "ShapeTestHost.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "guides/KMGuide.h"

#include <QTransform>

#include <cmath>

namespace TrackingTest {

class TrackingView : public ShapeTestSupport::TestView {
public:
    KMModel* canvas = nullptr;
    Ref<KMSelection> selected;
    QRectF visible;
    QList<Graphic*> shown;
    Graphic* target = nullptr;
    qint32 info = 0;
    int targetSettings = 0;
    int invalidations = 0;
    QList<QRectF> scrolledTo;
    TextArea* edited = nullptr;
    QColor background = QColor(Qt::white);
    QList<Graphic*> guidable;           // what smart guides may snap to
    QList<Ref<KMGuide>> activeGuides;   // shown now
    QList<Ref<KMGuide>> guidesEverShown;

    KMModel* graphModel() const override { return canvas; }
    KMLayer* activeLayer() const override { return canvas ? canvas->activeLayer() : nullptr; }
    KMSelection* selection() const override { return selected.get(); }
    QRectF visibleRect() const override { return visible; }
    void scrollRectToVisible(const QRectF& rect) override { scrolledTo.append(rect); }
    void invalidateGraphic(Graphic*) override { ++invalidations; }
    QList<Graphic*> visibleGraphics() const override { return shown; }
    Graphic* targetGraphic() const override { return target; }
    qint32 targetInfo() const override { return info; }
    void setTargetGraphic(Graphic* graphic, qint32 targetInfo, int) override
    {
        target = graphic;
        info = targetInfo;
        ++targetSettings;
    }
    bool shouldGraphicHighlightKnob(const Graphic*, int knob) const override { return knobs.contains(knob); }
    void startEditingTextArea(TextArea* text, const QPointF*) override { edited = text; }
    QColor canvasColor() const override { return background; }
    QList<Graphic*> applicableGraphicsForGuides() const override { return guidable; }
    void addActiveGuide(const Ref<KMGuide>& guide) override
    {
        activeGuides.append(guide);
        guidesEverShown.append(guide);
    }
    void removeActiveGuides() override { activeGuides.clear(); }

    // A press at from, then events as given; the press is the source's current event.
    Event press(QPointF from, ModifierFlags flags = {}, int clickCount = 1)
    {
        const Event down = Event::mouse(EventType::LeftMouseDown, from, flags, clickCount);
        events.setCurrentEvent(down);
        return down;
    }
    void then(EventType type, QPointF at, ModifierFlags flags = {}, int clickCount = 1)
    {
        events.addEvent(Event::mouse(type, at, flags, clickCount));
    }
    void key(char16_t character, ModifierFlags flags = {})
    {
        events.addEvent(Event::key(EventType::KeyDown, character, flags));
        events.addEvent(Event::key(EventType::KeyUp, character, flags));
    }
    // A click (press and release) at a point, as the n-th click of a run.
    void click(QPointF at, int clickCount = 1, ModifierFlags flags = {})
    {
        then(EventType::LeftMouseDown, at, flags, clickCount);
        then(EventType::LeftMouseUp, at, flags, clickCount);
    }
};

// The canvas point at `degrees` round centre at distance, as the rotation measures angles
// (0 straight below the centre, growing toward +x).
inline QPointF pointAtAngle(QPointF centre, double degrees, qreal distance)
{
    const double radians = degrees * M_PI / 180;
    return centre + QPointF(std::sin(radians), std::cos(radians)) * distance;
}

// A graphic's frame handle on the canvas.
inline QPointF knobPoint(const Graphic& graphic, int knob)
{
    return graphic.knobTransform().map(Graphic::pointForKnob(knob));
}

} // namespace TrackingTest
