#pragma once
// The pictures the document model asks the application for: a canvas's image at a size (diagram
// style previews, thumbnails of diagram-style masters), the canvas and layer thumbnails of the
// sidebars, and the 18-point style chits of solid graphics and lines. install() hands the model
// these drawers; each renders through KMGraphic2Image or a shared RenderingView.
#include "KytoFoundation/Ref.h"

#include <QImage>
#include <QSizeF>

class KMCanvas;
class KMLayer;
class KMModel;
class LineGraphic;
class RenderingView;
class ShapedGraphic;
class SolidGraphic;

class KMCanvasImages {
public:
    static constexpr double kChitSide = 18;      // points
    static constexpr double kThumbnailMinimumSide = 5; // points per canvas side worth drawing

    // Gives the model its drawers; the program calls it before the first window.
    static void install();

    // The canvas's graphics fitted into size points: the background graphic's bounds when its
    // stroke draws, else the graphics' drawing bounds grown by 8 points.
    static QImage generateImageWithSides(KMModel& canvas, QSizeF size, bool allowCaching, bool capScale,
                                         bool background);
    // Null for a canvas or layer without a document.
    static QImage canvasSidebarIcon(KMModel& canvas, QSizeF size);
    static QImage layerSidebarIcon(KMLayer& layer, QSizeF size);
    static QImage sidebarIcon(KMCanvas& canvasOrLayer, QSizeF size);

    // The shared view the solid chits draw through (14 points, thinnest line 2, chit images).
    static RenderingView& chitRenderingView();
    // A new rectangle at (8, 8, 56, 56) with a 36-point "A".
    static Ref<ShapedGraphic> protoShape();
    static QImage solidImageChit(SolidGraphic* graphic);
    static QImage lineImageChit(LineGraphic* line);
    // An empty chit image: 18 points square at the screen's pixel ratio, transparent.
    static QImage newChitImage();
};
