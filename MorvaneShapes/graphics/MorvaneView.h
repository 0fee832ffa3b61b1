#pragma once
// What graphics draw through: the painter, the scale between canvas units and device pixels, and
// whether the drawing goes to a printer or a vector format. The canvas views of the application
// and the off-screen RenderingView implement it.
#include "AppKit/Event.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>

#include <optional>

class Cursor;
class EventSource;
class Graphic;
class KMLayer;
class KMModel;
class KMSelection;
class QPainter;
class TextArea;

class MorvaneView {
public:
    virtual ~MorvaneView() = default;

    // The painter of the drawing pass in progress, in canvas coordinates (null outside one).
    virtual QPainter* painter() const = 0;
    // Device pixels (window points) per canvas unit.
    virtual double pixelsPerPoint() const = 0;
    // The width in canvas units of one device pixel: handle sizes and reach scale with it.
    double knobScale() const { return 1.0 / pixelsPerPoint(); }
    // The width of the thinnest line the view can show, in canvas units.
    virtual double thinnestPossibleLine() const { return knobScale(); }
    // Interactive views answer NO to both.
    virtual bool isPrinting() const { return false; }
    virtual bool isRenderingVectorGraphics() const { return false; }
    // Whether the drawing goes to encapsulated PostScript.
    virtual bool isEPS() const { return false; }
    // Keeps fills off the painter's own gradients: every gradient is computed as an image.
    virtual bool useOldGradients() const { return false; }
    // Views that draw small (swatches, thumbnails) ask for the 96-point previews or the
    // quarter-size copies of images instead of the full images.
    virtual bool useChitImages() const { return false; }
    virtual bool useDownscaledImages() const { return false; }
    // Moves the painter's transform back by the shift the view applies for crisp anti-aliased
    // lines, so that images land on whole pixels; views without such a shift do nothing.
    virtual void reverseAntialiasShift() {}
    // The colour the canvas is painted in; invalid when the view has none.
    virtual QColor canvasColor() const { return {}; }
    // The opacity (0 to 1) of the pulsing highlight at this moment; views that do not pulse
    // draw highlights fully.
    virtual float highlightThrob() const { return 1.0f; }

    // --- In-place text editing: the canvas view edits text over the canvas; other views never
    // edit, so they answer none and ignore a request to start.
    // The graphic whose text is being edited in this view.
    virtual Graphic* editingGraphic() const { return nullptr; }
    // The text area that the open editor of this view serves (the editor's delegate); its
    // drawing leaves the text to the editor.
    virtual const TextArea* editingTextArea() const { return nullptr; }
    // Opens the in-place editor over text; with click the insertion point goes where the user
    // clicked (canvas coordinates), without it editing starts with the whole text.
    virtual void startEditingTextArea(TextArea* text, const QPointF* click)
    {
        Q_UNUSED(text);
        Q_UNUSED(click);
    }

    // --- Tracking and knob selection: canvas views answer these; other drawing views track
    // nothing and select no knob.
    // Where the modal tracking loops of this view take their events; null: none can be tracked.
    virtual EventSource* eventSource() const { return nullptr; }
    // An event's location in canvas coordinates.
    virtual QPointF canvasPoint(const Event& event) const { return event.locationInView; }
    // The selection of the canvas the view shows; null for views that select nothing.
    virtual KMSelection* selection() const { return nullptr; }
    // The selected knob numbers, ascending.
    virtual QList<int> selectedKnobs() const { return {}; }
    bool isKnobSelected(int knob) const { return selectedKnobs().contains(knob); }
    // Selects that knob alone.
    virtual void setSelectedKnob(int knob) { Q_UNUSED(knob); }
    // Adds the knob to the selection when it is not selected yet.
    virtual void addSelectedKnob(int knob) { Q_UNUSED(knob); }
    // Whether the knob is selected and the graphic is the only selected graphic.
    virtual bool shouldGraphicHighlightKnob(const Graphic* graphic, int knob) const
    {
        Q_UNUSED(graphic);
        Q_UNUSED(knob);
        return false;
    }
    // The cursor over the canvas, kept by the scroll view around it.
    virtual void setDocumentCursor(const Cursor& cursor) { Q_UNUSED(cursor); }

    // --- Connection feedback: while an end is dragged over a graphic, the graphic and the target
    // information it would attach at; the magnet so named throbs.
    virtual Graphic* targetGraphic() const { return nullptr; }
    virtual qint32 targetInfo() const { return 0; }
    // Highlights graphic (null: none) as what a dragged end would attach to, at targetInfo, in
    // the given highlight mode (kLineEndTargetHighlight for line ends).
    virtual void setTargetGraphic(Graphic* graphic, qint32 targetInfo, int highlightMode)
    {
        Q_UNUSED(graphic);
        Q_UNUSED(targetInfo);
        Q_UNUSED(highlightMode);
    }
    static constexpr int kLineEndTargetHighlight = 2;

    // --- What the modal tracking loops of graphics and lines ask of the canvas view; views that
    // show no canvas answer none and ignore the requests.
    // The canvas shown, and the layer that takes new graphics (its graphics are what a dragged
    // line end may attach to).
    virtual KMModel* graphModel() const { return nullptr; }
    virtual KMLayer* activeLayer() const { return nullptr; }
    // The part of the canvas on screen, in canvas coordinates; empty when the view does not
    // scroll (everything counts as visible).
    virtual QRectF visibleRect() const { return {}; }
    virtual void scrollRectToVisible(const QRectF& rect) { Q_UNUSED(rect); }
    // Marks the graphic's area for redrawing.
    virtual void invalidateGraphic(Graphic* graphic) { Q_UNUSED(graphic); }
    // The graphics within the visible rectangle (those of shared layers left out).
    virtual QList<Graphic*> visibleGraphics() const { return {}; }
    // The rulers mark the moving frame of a resized graphic while they are shown.
    virtual bool rulersVisible() const { return false; }
    virtual void beginEchoingMoveToRulers(const QRectF& rect) { Q_UNUSED(rect); }
    virtual void continueEchoingMoveToRulers(const QRectF& rect) { Q_UNUSED(rect); }
    virtual void stopEchoingMoveToRulers() {}
    // The window's current tool shows its cursor again (after a dragged handle flipped).
    virtual void setCurrentCursor() {}
    // True when the window (or its current tool) drew the graphic's handles itself.
    virtual bool drawHandlesForGraphic(Graphic* graphic)
    {
        Q_UNUSED(graphic);
        return false;
    }
    // The font and text colour of the window's text tool, for new labels; none without a tool.
    virtual std::optional<QFont> defaultFontFromTextToolPrototype() const { return std::nullopt; }
    virtual QColor defaultTextColorFromTextToolPrototype() const { return QColor(Qt::black); }
};
