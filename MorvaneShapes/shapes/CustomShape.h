#pragma once
// CustomShape: the base of the outlines computed from the graphic's size and a few parameters
// instead of stored unit paths. A subclass builds its outline (and, where it differs, its fill
// area) for a size, centred on the origin; this class places it on the canvas. It also runs what
// the parametric shapes share: their knobs' drawing and hit testing, and the modal knob drag that
// changes the parameters without undo and ends with one undoable setter call.
#include "shapes/Shape.h"

#include <QSizeF>

#include <array>
#include <functional>
#include <optional>

class CustomShape : public Shape {
public:
    // The fill area centred on the origin at that size; none when the outline is the fill area.
    virtual std::optional<BezierPath> fillPathWithSize(const QSizeF& size) const;
    // The outline centred on the origin at that size; none in the base class.
    virtual std::optional<BezierPath> strokePathWithSize(const QSizeF& size) const;
    // Rebuilds the outline and fill area at the graphic's size (1 x 1 without a graphic).
    void resetPath() override;
    // Places a size-based path: translate to the centre of the graphic's bounds, then rotate by
    // its rotation (no scaling and no mirroring: subclasses mirror their own paths).
    QTransform transform() const override;

    Ref<KMPointArray> knobs() const override;
    int knobUnderPoint(const QPointF& point, float knobScale, int* knobType, KMAbstractDrawingView* view) const override;
    void drawHandlesInView(KMAbstractDrawingView* view) override;
    void trackKnob(int knob, const Event& event, KMAbstractDrawingView* view) override;

protected:
    // Parameters of a parametric shape, as the knob drag remembers and restores them.
    using Parameters = std::array<float, 2>;

    // The graphic's size, or 1 x 1 without a graphic.
    QSizeF graphicSize() const;
    // The graphic's flippedness transform applied to a computed path (nothing without a graphic).
    void mirrorForGraphic(BezierPath& path) const;
    // The shape's own knobs in unit coordinates before the flips, knob 11 first.
    virtual QList<QPointF> unitKnobPoints() const { return {}; }
    // The knob marked selected while a knob is dragged.
    virtual int knobToSelect(int knob) const { return knob; }
    // The modal drag of one knob (nothing in the base class).
    virtual void trackPointKnob(int knob, const Event& event, KMAbstractDrawingView* view);

    virtual Parameters parameters() const { return {}; }
    // Stores parameters as they are, without undo or limits (the drag and its restore).
    virtual void storeParameters(const Parameters& values) { Q_UNUSED(values); }
    // The shape's undoable setters with these parameters.
    virtual void setParametersUndoably(const Parameters& values) { Q_UNUSED(values); }

    // How a parametric drag ends and whom it tells.
    struct ParameterDrag {
        // New parameters for a drag event (canvas point of the mouse, the event), or none to
        // skip the event.
        std::function<std::optional<Parameters>(const QPointF& mouse, const Event& event)> step;
        bool tellsGroup = false;   // the graphic's group hears of every step
        bool showsMouseTip = false; // the drag shows the mouse tip, hidden when it ends
    };
    // The common frame of the parametric knob drags: a click without a drag changes nothing;
    // every drag stores the step's parameters directly; the end puts the remembered parameters
    // back and calls the undoable setters once, named "Reshape".
    void runParameterDrag(const Event& mouseDown, KMAbstractDrawingView* view, const ParameterDrag& drag);
    // A parameter's shape-data key and the value a missing key reads as.
    struct ParameterKey {
        QString key;
        float archiveDefault;
    };
    // The parameters as shape data, each left out when it equals its archive default.
    QVariantMap parameterShapeData(const std::array<ParameterKey, 2>& keys) const;
    // The undoable change the setters share: registers the setters with the current parameters
    // as the inverse, stores the new ones and has the graphic rebuild its paths (the shape alone
    // without a graphic).
    void changeParameters(const Parameters& values);
    // Gives the graphic's text-position element the shape's text rectangle when the text uses
    // it, and has the graphic place its text again.
    void updateTextScale() const;
};
