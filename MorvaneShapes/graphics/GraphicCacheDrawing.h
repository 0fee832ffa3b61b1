#pragma once
// How shadow rendering draws a graphic when the canvas keeps image caches of its graphics: the
// application's graphic cache manager adopts it and draws the graphic from its cached image,
// or directly when it keeps none for that view.
class Graphic;
class KMAbstractDrawingView;

class GraphicCacheDrawing {
public:
    virtual ~GraphicCacheDrawing() = default;
    // Draws graphic into view's painter; view's outer view is the canvas view when the drawing
    // is at that view's own scale, else none.
    virtual void drawGraphic(Graphic* graphic, KMAbstractDrawingView* view) = 0;
};
