#pragma once
// The shadows of one run of graphics drawn together: each graphic's shadow is rendered on a
// worker thread (the graphics were prepared to draw beforehand, and no graphic is rendered by
// two threads) while the calling thread lays down those already rendered, in drawing order. Shadows whose pixels are the same are laid
// down as one shared image, so vector output embeds each distinct shadow once and places it
// wherever it recurs.
#include <QList>

class Graphic;
class KMAbstractDrawingView;
class PDFImageStandIns;

namespace GatheredShadows {

// How far the rendering may run ahead of the laying down, in graphics: bounds the images held
// at once.
constexpr int kMaxRenderedAhead = 512;
// Bytes of distinct shadow images kept to be shared by later shadows.
constexpr qsizetype kSharedImageBytes = qsizetype(64) << 20;

// Draws the shadows of graphics (drawing order, each a graphic whose shadow the view draws
// directly) with view's painter. Sharing images pays only where the output keeps images as
// objects (a PDF); a bitmap is painted the same either way. With standIns, each shadow of one
// colour is painted as a stand-in that the finished PDF replaces by the image, and the images
// begin to be encoded on the pool once the run is laid down.
void draw(KMAbstractDrawingView* view, const QList<Graphic*>& graphics, bool shareImages,
          PDFImageStandIns* standIns = nullptr);

} // namespace GatheredShadows
