#include "styles/ShadowTentBlur.h"

#include "AppKit/Color.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The unscaled tent: w[i] and w[n-1-i] are i + 1 for i from 0 to n/2 in turn (a later write
// replaces an earlier one), and a three-tap tent gets 2 more in the middle: 1 4 1.
std::vector<quint32> unscaledTent(quint32 count)
{
    std::vector<quint32> weights(count, 0);
    for (quint32 i = 0; i <= count / 2 && i < count; ++i) {
        weights[i] = i + 1;
        weights[count - 1 - i] = i + 1;
    }
    if (count == 3)
        weights[1] += 2;
    return weights;
}

// The tent applied in constant time per pixel. The unscaled tent is a trapezoid, the
// convolution of two boxes of a and b taps (a + b - 1 = n), plus at most two single taps near
// the middle; the scaled weights are scale times the unscaled ones plus the shortfall on the
// middle tap. Box sums come from running prefix sums, so the result is the exact integer sum of
// the weighted taps.
struct TentKernel {
    explicit TentKernel(quint32 taps)
        : n(std::clamp<quint32>(taps, 1, ShadowTentBlur::kMaxTaps)), a(n / 2 + n % 2), b(n / 2 + 1),
          middle(n / 2)
    {
        const std::vector<quint32> tent = unscaledTent(n);
        quint32 sum = 0;
        for (quint32 w : tent)
            sum += w;
        scale = ShadowTentBlur::kWeightSum / sum;
        shortfall = ShadowTentBlur::kWeightSum - scale * sum;
        for (quint32 k = 0; k < n; ++k) {
            const qint64 trapezoid = std::min({k + 1, n - k, a, b});
            if (tent[k] != trapezoid)
                extras.push_back({k, qint64(tent[k]) - trapezoid});
        }
    }

    quint32 n;
    quint32 a;
    quint32 b;
    quint32 middle;
    quint32 scale = 0;
    quint32 shortfall = 0;
    struct Extra {
        quint32 tap;
        qint64 weight;
    };
    std::vector<Extra> extras;
};

// Scratch of one blur: a zero-padded copy of a line and its first and second prefix sums. The
// sums are kept modulo 2^32: each output takes differences of them whose true value (a tent
// sum, at most 255 times the unscaled weights' sum) fits 32 bits, so wrapped sums give it exactly
// on lines of any length.
struct LineScratch {
    std::vector<quint8> padded;
    std::vector<quint32> sums;
    std::vector<quint32> sumsOfSums;
};

void blurLineWith(const TentKernel& kernel, LineScratch& scratch, const quint8* in, quint8* out, int length)
{
    const qsizetype n = kernel.n;
    const qsizetype half = kernel.n / 2;
    const qsizetype paddedLength = length + n;
    scratch.padded.assign(size_t(paddedLength), 0);
    std::memcpy(scratch.padded.data() + half, in, size_t(length));
    scratch.sums.resize(size_t(paddedLength + 1));
    scratch.sumsOfSums.resize(size_t(paddedLength + 2));
    const quint8* p = scratch.padded.data();
    quint32* s1 = scratch.sums.data();
    quint32* s2 = scratch.sumsOfSums.data();
    s1[0] = 0;
    for (qsizetype i = 0; i < paddedLength; ++i)
        s1[i + 1] = s1[i] + p[i];
    s2[0] = 0;
    for (qsizetype i = 0; i <= paddedLength; ++i)
        s2[i + 1] = s2[i] + s1[i];

    // The window of output x is padded[x .. x + n - 1]. A clear window gives 0 and an opaque one
    // 255 by the same sum, so every output is worked out alike, without branches, and the
    // compiler keeps the loop in vector registers.
    const qsizetype a = kernel.a;
    const qsizetype b = kernel.b;
    const qsizetype middle = kernel.middle;
    const quint32 scale = kernel.scale;
    const quint32 shortfall = kernel.shortfall;
    if (kernel.extras.empty()) {
        for (qsizetype x = 0; x < length; ++x) {
            const quint32 tent = s2[x + a + b] - s2[x + a] - s2[x + b] + s2[x];
            out[x] = quint8((tent * scale + shortfall * p[x + middle]) >> 16);
        }
        return;
    }
    for (qsizetype x = 0; x < length; ++x) {
        quint32 tent = s2[x + a + b] - s2[x + a] - s2[x + b] + s2[x];
        for (const TentKernel::Extra& extra : kernel.extras)
            tent += quint32(extra.weight) * p[x + extra.tap];
        out[x] = quint8((tent * scale + shortfall * p[x + middle]) >> 16);
    }
}

// Calls visit(x, y) for every pixel of a width × height area, in square tiles, so that a walk
// that reads by rows and writes by columns (or back) stays within the cache.
template <typename Visit>
void forEachInTiles(int width, int height, Visit&& visit)
{
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < height; y0 += kTile) {
        const int y1 = std::min(height, y0 + kTile);
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const int x1 = std::min(width, x0 + kTile);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    visit(x, y);
        }
    }
}

quint32 packedPixel(QImage::Format format, quint8 red, quint8 green, quint8 blue, quint8 alpha)
{
    if (format == QImage::Format_ARGB32_Premultiplied)
        return (quint32(alpha) << 24) | (quint32(red) << 16) | (quint32(green) << 8) | blue;
    const quint8 bytes[4] = {red, green, blue, alpha};
    quint32 packed;
    std::memcpy(&packed, bytes, sizeof packed);
    return packed;
}

quint8 alphaOf(QImage::Format format, quint32 pixel)
{
    if (format == QImage::Format_ARGB32_Premultiplied)
        return quint8(pixel >> 24);
    quint8 bytes[4];
    std::memcpy(bytes, &pixel, sizeof pixel);
    return bytes[3];
}

quint8 colorByte(qreal value)
{
    // ⌊255·value⌋, with negative and not-a-number values as 0.
    if (!(value > 0))
        return 0;
    return quint8(std::min<qreal>(255, std::floor(255 * value)));
}

} // namespace

quint32 ShadowTentBlur::kernelSize(quint32 blurSize, quint32 width, quint32 height)
{
    quint32 n = blurSize;
    quint32 half = blurSize / 2;
    if (blurSize > kMaxTaps) {
        n = kMaxTaps;
        half = kMaxTaps / 2;
    }
    // Unsigned on purpose: a side below 2 wraps around and never limits the kernel.
    if (width - 2 < half) {
        n = 2 * width - 2;
        half = width - 1;
    }
    if (height - 2 < half)
        n = 2 * height - 2;
    switch (n) {
    case 0: return 1;
    case 2: return 3;
    case 3:
    case 4: return 5;
    case 5:
    case 6: return 7;
    default: return n;
    }
}

QVector<quint32> ShadowTentBlur::getTentDistribution(quint32 count)
{
    count = std::clamp<quint32>(count, 1, kMaxTaps);
    const std::vector<quint32> tent = unscaledTent(count);
    quint32 sum = 0;
    for (quint32 w : tent)
        sum += w;
    const quint32 scale = kWeightSum / sum;
    QVector<quint32> weights(static_cast<qsizetype>(count));
    quint32 scaledSum = 0;
    for (quint32 k = 0; k < count; ++k) {
        weights[k] = tent[k] * scale;
        scaledSum += weights[k];
    }
    weights[count / 2] += kWeightSum - scaledSum;
    return weights;
}

void ShadowTentBlur::blurLine(const quint8* in, quint8* out, int length, quint32 taps)
{
    if (length <= 0)
        return;
    LineScratch scratch;
    blurLineWith(TentKernel(taps), scratch, in, out, length);
}

bool ShadowTentBlur::convertToShadowUsingTent(QImage& image, quint32 blurSize, const Color& color)
{
    const QImage::Format format = image.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGBA8888_Premultiplied)
        return false;
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0)
        return true;
    const TentKernel kernel(kernelSize(blurSize, quint32(width), quint32(height)));

    // The shadow colour premultiplied, and the pixel for every blurred alpha c: the colour
    // exactly where the whole window was opaque (only then is c 255), else ⌊c·byte/256⌋.
    const Color rgb = color.calibratedRGBColor().value_or(Color::fromQColor(color.toQColor()));
    const qreal alpha = rgb.alphaComponent();
    const quint8 r = colorByte(alpha * rgb.redComponent());
    const quint8 g = colorByte(alpha * rgb.greenComponent());
    const quint8 b = colorByte(alpha * rgb.blueComponent());
    const quint8 a = colorByte(alpha);
    std::array<quint32, 256> tint;
    for (quint32 c = 0; c < 255; ++c)
        tint[c] = packedPixel(format, quint8(c * r / 256), quint8(c * g / 256), quint8(c * b / 256),
                              quint8(c * a / 256));
    tint[255] = packedPixel(format, r, g, b, a);

    // Across: the image's alphas, row by row, into a plane; that plane transposed, so that the
    // pass down the columns runs along rows too; then transposed back through the tint.
    const qsizetype pixels = qsizetype(width) * height;
    std::vector<quint8> plane(static_cast<size_t>(pixels));
    std::vector<quint8> line(static_cast<size_t>(width));
    LineScratch scratch;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            line[size_t(x)] = alphaOf(format, row[x]);
        blurLineWith(kernel, scratch, line.data(), plane.data() + qsizetype(y) * width, width);
    }
    std::vector<quint8> columns(static_cast<size_t>(pixels));
    forEachInTiles(width, height, [&](int x, int y) {
        columns[size_t(qsizetype(x) * height + y)] = plane[size_t(qsizetype(y) * width + x)];
    });
    for (int x = 0; x < width; ++x) {
        quint8* column = columns.data() + qsizetype(x) * height;
        std::memcpy(plane.data(), column, size_t(height));
        blurLineWith(kernel, scratch, plane.data(), column, height);
    }
    std::vector<quint32*> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = reinterpret_cast<quint32*>(image.scanLine(y));
    forEachInTiles(width, height, [&](int x, int y) {
        rows[size_t(y)][x] = tint[columns[size_t(qsizetype(x) * height + y)]];
    });
    return true;
}
