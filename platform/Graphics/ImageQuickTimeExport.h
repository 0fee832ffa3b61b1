#pragma once
// An image as a legacy QuickDraw picture, for placing pixels into picture output: the image's
// bitmap at one pixel a point as one picture of direct pixels, framed at the origin.
#include "Graphics/QuickDraw.h"

class Image;
class QImage;

// The picture of the image's bitmap (rendered at its size in points when it holds vector
// content); null when the image has nothing to render or is too large for a picture. The caller
// disposes of it (KillPicture).
QuickDraw::PicHandle getPICTForQuickdraw(const Image& image);
// The same for pixels already at hand.
QuickDraw::PicHandle getPICTForQuickdraw(const QImage& bitmap);
