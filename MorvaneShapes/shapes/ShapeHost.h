#pragma once
// What a shape asks of the graphic whose outline it provides: its geometry (bounds, rotation,
// flips and the transforms made of them), its stroke, its place on a canvas (undo, grid), the
// change protocol, its text settings and the knob services a shape's own knobs draw and hit
// with. The shaped graphic implements it; previews and tests can supply their own. The answers
// given here are those of a graphic on no canvas: no undo, no grid, nobody told of changes.
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QtGlobal>

class Cursor;
class Image;
class KMAbstractDrawingView;
class TextPositionStyleElement;
class UndoManager;

class ShapeHost {
public:
    // The side of the shared resize-knob images, which is also the knobs' hit size.
    static constexpr qreal kResizeHandleSide = 7;      // points
    static constexpr qreal kSmallResizeHandleSide = 5; // points

    virtual ~ShapeHost() = default;

    // --- Geometry
    // Unit square (-0.5 .. 0.5 on both axes) to canvas: translate to the centre of the bounds,
    // rotate, scale by the bounds' size, then mirror for the flips.
    virtual QTransform transform() const = 0;
    // The corner radius of the graphic's stroke, in points.
    virtual float cornerRadius() const = 0;
    // The stroke's line width as a whole number of points.
    virtual int strokeLineWidth() const = 0;
    // The unrotated bounds, in canvas points.
    virtual QRectF bounds() const = 0;
    // Degrees, clockwise as drawn on the y-down canvas.
    virtual float rotation() const = 0;
    virtual bool isFlippedHorizontally() const { return false; }
    virtual bool isFlippedVertically() const { return false; }
    // The transform without the flips: unit knob positions to the canvas.
    QTransform knobTransform() const;
    // Mirrors x when flipped horizontally and y when flipped vertically.
    QTransform flippednessTransform() const;
    // Canvas to unit coordinates; identity when the transform cannot be inverted.
    QTransform inverseTransform() const;

    // --- Place on a canvas
    // Whether the graphic lies on a canvas (previews and tool prototypes do not).
    virtual bool hasModel() const { return false; }
    // The point moved to the nearest grid intersection when the canvas snaps to its grid.
    virtual QPointF gridPoint(const QPointF& point) const { return point; }
    virtual UndoManager* undoManager() const { return nullptr; }
    // Called before every undoable change: undoing then shows the document it was made in.
    virtual void prepareUndoToDisplayTheActiveDocument() {}

    // --- Change protocol
    virtual void willChange() {}
    virtual void didChange(qint32 bits) { Q_UNUSED(bits); }
    // Rebuilds the graphic's cached paths, the shape's among them.
    virtual void resetPath() {}
    // Tells the enclosing group, if any, that this member's bounds changed.
    virtual void containedGraphicDidChangeBounds() {}
    virtual void resetConnections() {}
    // Removes the graphic from its container.
    virtual void deleteGraphic() {}
    // Stores bounds computed by the shape, without undo or notification.
    virtual void updateBoundsFromShape(const QRectF& bounds) { Q_UNUSED(bounds); }

    // --- Text
    virtual bool sizesToFitText() const { return false; }
    // 0 overflow, 1 clip to the outline, 2 resize the graphic to its text.
    virtual void setTextFlow(qint32 flow) { Q_UNUSED(flow); }
    // Whether the text uses the shape's own text rectangle.
    virtual bool textUseDefaultScale() const { return false; }
    virtual TextPositionStyleElement* textPositionStyle() const { return nullptr; }
    // Sets the text area's bounds to the graphic's current text rectangle.
    virtual void setTextBounds() {}

    // --- Knobs
    // Whether small knobs are drawn at that knob scale.
    virtual bool areKnobsOverlapping(float knobScale) const;
    QSizeF resizeHandleSize(bool small) const;
    // Whether the view highlights the knob of this graphic (it is selected, and the graphic is
    // the only selected graphic).
    virtual bool shouldHighlightKnob(KMAbstractDrawingView* view, int knob) const;
    // A knob image centred on a canvas point, rounded to whole device pixels.
    virtual void drawHandle(const Image& image, const QPointF& point, KMAbstractDrawingView* view) const;
    // What drawHandle does, for every graphic's handles: the image keeps its size on screen.
    static void drawHandleImage(const Image& image, const QPointF& point, KMAbstractDrawingView* view);
    // The selection highlight under a knob image.
    virtual void drawSelectionHighlightForHandle(const Image& image, const QPointF& point,
                                                 KMAbstractDrawingView* view) const;
    // Shown while the graphic's knobs are dragged.
    virtual Cursor creationCursor() const;
};
