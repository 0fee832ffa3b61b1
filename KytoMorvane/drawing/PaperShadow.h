#pragma once
// The paper's drop shadow: four overlapping wide strokes of translucent black below and around
// the canvas area, on the white that surrounds the paper.
#include <QtGlobal>

class QPainter;
class QRectF;

class PaperShadow {
public:
    // Draws the shadow of the canvas area (points) with painter, pixel being one device pixel in
    // points. Under a scale-and-move transform the shadow is drawn once for a small paper with
    // the same sub-pixel position and its edges repeated to the real size, one copy per side:
    // the raster engine spreads long translucent strokes over its worker threads, and that
    // costs more than the strokes themselves.
    static void draw(QPainter& painter, const QRectF& canvas, qreal pixel);
    // The four strokes themselves, under any transform.
    static void stroke(QPainter& painter, const QRectF& canvas, qreal pixel);
};
