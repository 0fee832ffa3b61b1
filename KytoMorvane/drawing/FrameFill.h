#pragma once
// The area between two rectangles filled with a colour, to the pixels the painter's own fill of
// the two as one even-odd path gives. The dimming around a canvas fitted in its window covers
// most of the frame: as one path its thousands of spans go to the raster engine's worker threads
// in many hand-overs, each costing more than its pixels. Here the fill is cut into bands of rows
// small enough to stay on the painting thread: pixels wholly inside the area are filled as
// whole-pixel rectangles, and only the columns and rows that the rectangles' edges cross go
// through the path, clipped to them.
class QColor;
class QPainter;
class QRectF;

class FrameFill {
public:
    // Fills outer less inner (world coordinates) with color.
    static void fill(QPainter& painter, const QRectF& outer, const QRectF& inner, const QColor& color);
    // Fills outer (world coordinates) with color but for the pixels wholly inside inner, for a
    // caller that fills inner opaquely next: those pixels come out of that fill whatever lies
    // below them, so every pixel comes out as the painter's own fill of outer and then of inner
    // gives it, without most of them written twice. The pixels that inner's edges may cover
    // only in part are filled.
    static void fillAroundInterior(QPainter& painter, const QRectF& outer, const QRectF& inner, const QColor& color);
};
