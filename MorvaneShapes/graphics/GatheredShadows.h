#pragma once
// The shadows of one run of graphics drawn together: each graphic's shadow is rendered on a
// worker thread (the graphics were prepared to draw beforehand, and no graphic is rendered by
// two threads), then laid down in drawing order. Into tiles, they are laid into a few
// transparent tiles at the shadows' own resolution and each tile is drawn as one image, in
// place of one image for every shadow; PDF output does not use them yet, since viewers draw a
// hairline where two tiles meet.
#include <QList>

class Graphic;
class KMAbstractDrawingView;

namespace GatheredShadows {

// Graphics rendered before their images are laid down: bounds the images held at once.
constexpr int kBatchSize = 512;
// The side of a tile of vector output, in pixels.
constexpr int kTileSide = 2048;

// Draws the shadows of graphics (drawing order, each a graphic whose shadow the view draws
// directly) with view's painter, whose transform scales and translates only.
void draw(KMAbstractDrawingView* view, const QList<Graphic*>& graphics, bool intoTiles);

} // namespace GatheredShadows
