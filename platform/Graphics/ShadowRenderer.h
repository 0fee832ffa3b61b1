#pragma once
// Soft shadows on images: the alpha of what was drawn, blurred and tinted. The blur is three
// passes of a box blur in each direction, which approximates a Gaussian of the given standard
// deviation to within a few per cent (the box widths are chosen so their variances add up to
// sigma squared).
#include "AppKit/Color.h"

#include <QImage>
#include <array>

namespace ShadowRenderer {

// Largest standard deviation the blur accepts; larger values are clamped.
constexpr qreal kMaxBlurSigma = 256.0; // pixels
// Number of box passes per direction.
constexpr int kBoxPasses = 3;

// The standard deviation for a platform blur radius: the radius reaches two deviations.
qreal sigmaForBlurRadius(qreal blurRadius);
// Extra pixels a blurred image needs on every side so that nothing is cut off.
int marginForSigma(qreal sigma);
// The odd box widths of the passes for sigma (1 when sigma is 0).
std::array<int, kBoxPasses> boxWidthsForSigma(qreal sigma);

// Blurs an 8-bit alpha plane in place, rows of width bytes, zero beyond every edge.
void blurAlpha(uchar* alpha, int width, int height, qsizetype bytesPerLine, qreal sigma);

// The shadow of image: its alpha blurred by sigma and filled with color (the colour's alpha
// scales the shadow's). Same size as image, premultiplied ARGB; image is not changed.
QImage shadowImage(const QImage& image, const Color& color, qreal sigma);

} // namespace ShadowRenderer
