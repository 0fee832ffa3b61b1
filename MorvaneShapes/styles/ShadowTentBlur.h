#pragma once
// The blur that turns a rendered silhouette into a soft shadow: its alpha convolved with a tent
// kernel of at most 64 taps whose 16.16 fixed-point weights sum to exactly 65536, across the rows
// and then down the columns, and the result tinted with the shadow colour (premultiplied). All
// integer arithmetic on one byte a pixel, so that a shadow is the same on every machine.
#include <QRgb>
#include <QVector>
#include <QtGlobal>

class Color;
class QImage;

class ShadowTentBlur {
public:
    static constexpr quint32 kMaxTaps = 64;
    // The weights' sum: 1.0 in 16.16 fixed point.
    static constexpr quint32 kWeightSum = 65536;

    // The number of taps for a blur of blurSize pixels on a width × height bitmap: at most 64,
    // at most what the bitmap's sides leave room for, and never 2, 4 or 6 (which become the
    // next odd size).
    static quint32 kernelSize(quint32 blurSize, quint32 width, quint32 height);
    // The count tent weights 1, 2, … rising to the middle, scaled to sum to 65536; count is at
    // most kMaxTaps.
    static QVector<quint32> getTentDistribution(quint32 count);

    // Blurs the alpha of image (premultiplied 8-bit RGBA or ARGB) with the kernel for blurSize
    // and fills each pixel with color scaled by the blurred alpha; the alpha beyond the edges
    // is 0. False, changing nothing, for any other pixel format.
    static bool convertToShadowUsingTent(QImage& image, quint32 blurSize, const Color& color);

    // The blur of convertToShadowUsingTent without the tint: the alpha of silhouette (premultiplied
    // 8-bit RGBA or ARGB) blurred, one byte a pixel in a Format_Alpha8 image whose row padding is
    // zero, each level the least one that coverageTint makes the same pixel under fullCoverage (so
    // that two coverages under one colour are equal exactly where their tinted images are); a null
    // image for any other format or an empty one.
    static QImage blurredCoverage(const QImage& silhouette, quint32 blurSize, QRgb fullCoverage);
    // The premultiplied ARGB pixel of color at full coverage: with coverageTint, what a blurred
    // alpha of 255 becomes.
    static QRgb fullCoverageColor(const Color& color);
    // The pixel (premultiplied ARGB) that coverage level c of a blurred alpha becomes under the
    // colour of full coverage: that colour where c is 255, else each of its bytes scaled by c/256.
    static QRgb coverageTint(quint8 c, QRgb fullCoverage);
    // coverage (Format_Alpha8) tinted pixel by pixel with coverageTint into a premultiplied ARGB
    // image of its size, made anew unless into is already one.
    static void tintCoverage(const QImage& coverage, QRgb fullCoverage, QImage& into);

    // One pass over a line of alphas (length bytes, zero beyond both ends) with the weights of
    // getTentDistribution(taps): out[x] = ⌊Σ w[k]·in[x − taps/2 + k] / 65536⌋. in and out
    // must not overlap.
    static void blurLine(const quint8* in, quint8* out, int length, quint32 taps);
};
