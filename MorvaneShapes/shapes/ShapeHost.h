#pragma once
// What a shape asks of the graphic whose outline it provides: the transform from unit
// coordinates to the canvas, the stroke's corner radius and its width. The shaped graphic
// implements it; previews and tests can supply their own.
class QTransform;

class ShapeHost {
public:
    virtual ~ShapeHost() = default;
    // Unit square (-0.5 .. 0.5 on both axes) to canvas: translate to the centre of the bounds,
    // rotate, scale by the bounds' size, then mirror for the flips.
    virtual QTransform transform() const = 0;
    // The corner radius of the graphic's stroke, in points.
    virtual float cornerRadius() const = 0;
    // The stroke's line width as a whole number of points.
    virtual int strokeLineWidth() const = 0;
};
