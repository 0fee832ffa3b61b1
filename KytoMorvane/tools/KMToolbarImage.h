#pragma once
// The small pictures of prototypes on tool buttons and in the style menus: the graphic drawn
// to fit a square, drawn directly (no image caches).
#include <QImage>

class Graphic;

constexpr int kToolbarImageSide = 18; // points

// An empty image for no graphic.
QImage toolbarImageOfGraphic(Graphic* graphic, int side = kToolbarImageSide);
