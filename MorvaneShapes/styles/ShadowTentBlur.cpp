#include "styles/ShadowTentBlur.h"

#include "AppKit/Color.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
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

quint32 packedPixel(QImage::Format format, quint8 red, quint8 green, quint8 blue, quint8 alpha)
{
    if (format == QImage::Format_ARGB32_Premultiplied)
        return (quint32(alpha) << 24) | (quint32(red) << 16) | (quint32(green) << 8) | blue;
    const quint8 bytes[4] = {red, green, blue, alpha};
    quint32 packed;
    std::memcpy(&packed, bytes, sizeof packed);
    return packed;
}

quint8 colorByte(qreal value)
{
    // ⌊255·value⌋, with negative and not-a-number values as 0.
    if (!(value > 0))
        return 0;
    return quint8(std::min<qreal>(255, std::floor(255 * value)));
}

// The working memory of one blur. Each thread keeps its own between blurs of images up to
// kKeptScratchPixels: a drawing's many small shadows then reuse pages already mapped rather than
// faulting fresh ones in for each.
struct BlurScratch {
    std::vector<quint8> plane;
    std::vector<quint8> columns;
    std::vector<quint8> zeros;
    std::vector<quint16> boxes;
    std::vector<quint32> tents;
    std::vector<quint32> sums;
};
constexpr qsizetype kKeptScratchPixels = qsizetype(1) << 18;

// dst[x · dstStride + y] = src[y · srcStride + x · Step] for a width × height area, in square
// tiles so that reading by rows and writing by columns stay within the cache.
template <int Step>
void transposeBytes(const quint8* src, qsizetype srcStride, int width, int height, quint8* dst, qsizetype dstStride)
{
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < height; y0 += kTile) {
        const int y1 = std::min(height, y0 + kTile);
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const int x1 = std::min(width, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                const quint8* row = src + y * srcStride;
                quint8* column = dst + y;
                for (int x = x0; x < x1; ++x)
                    column[x * dstStride] = row[x * Step];
            }
        }
    }
}

// Box sums of a strip of columns kept at once: bounds the scratch of a wide plane.
constexpr qsizetype kMaxStripBoxes = qsizetype(1) << 16;

// The tent down each column of a width × height plane of bytes (rows inStride apart), zero beyond
// the top and bottom, into out (rows outStride apart), each result through level where given. The
// same sums as blurLineWith, by running sums down the rows: boxes of a rows, then sums of b boxes,
// each step a whole row of columns at once, with only the last b + 1 rows of boxes kept. Box sums
// fit 16 bits (at most 255 × 33) and tent sums 32 bits, so running sums that wrap on the way still
// end exact.
[[gnu::always_inline]] inline void blurDownWith(const TentKernel& kernel, BlurScratch& scratch, const quint8* in,
                                                qsizetype inStride, int width, int height, quint8* out,
                                                qsizetype outStride, const std::array<quint8, 256>* level)
{
    const qsizetype a = kernel.a;
    const qsizetype b = kernel.b;
    const qsizetype half = kernel.n / 2;
    const qsizetype middle = kernel.middle;
    const quint32 scale = kernel.scale;
    const quint32 shortfall = kernel.shortfall;
    scratch.zeros.assign(size_t(width), 0);
    // Row j of the plane padded with half rows of zeros above and enough below.
    const auto padded = [&](qsizetype j) -> const quint8* {
        j -= half;
        return j >= 0 && j < height ? in + j * inStride : scratch.zeros.data();
    };
    // Box t sums padded rows t .. t + a - 1, kept in ring row t mod (b + 1); output row y sums
    // boxes y .. y + b - 1.
    const qsizetype ringRows = b + 1;
    const qsizetype strip = std::min<qsizetype>(width, std::max<qsizetype>(64, kMaxStripBoxes / ringRows));
    scratch.boxes.resize(size_t(ringRows * strip));
    scratch.tents.resize(size_t(strip));
    scratch.sums.resize(size_t(strip));
    quint16* const ring = scratch.boxes.data();
    quint32* const tents = scratch.tents.data();
    quint32* const sums = scratch.sums.data();
    const auto box = [&](qsizetype t) { return ring + (t % ringRows) * strip; };
    for (qsizetype x0 = 0; x0 < width; x0 += strip) {
        const qsizetype w = std::min<qsizetype>(strip, width - x0);
        // Box t from box t - 1: the row entering below, less the row leaving above.
        const auto makeBox = [&](qsizetype t) {
            quint16* made = box(t);
            if (t == 0) {
                std::fill(made, made + w, quint16(0));
                for (qsizetype j = 0; j < a; ++j) {
                    const quint8* row = padded(j) + x0;
                    for (qsizetype x = 0; x < w; ++x)
                        made[x] = quint16(made[x] + row[x]);
                }
                return;
            }
            const quint16* previous = box(t - 1);
            const quint8* entering = padded(t + a - 1) + x0;
            const quint8* leaving = padded(t - 1) + x0;
            for (qsizetype x = 0; x < w; ++x)
                made[x] = quint16(previous[x] + entering[x] - leaving[x]);
        };
        std::fill(tents, tents + w, 0u);
        for (qsizetype t = 0; t < b; ++t) {
            makeBox(t);
            const quint16* made = box(t);
            for (qsizetype x = 0; x < w; ++x)
                tents[x] += made[x];
        }
        for (qsizetype y = 0; y < height; ++y) {
            if (y > 0) {
                makeBox(y + b - 1);
                const quint16* entering = box(y + b - 1);
                const quint16* leaving = box(y - 1);
                for (qsizetype x = 0; x < w; ++x)
                    tents[x] += quint32(entering[x]) - quint32(leaving[x]);
            }
            const quint8* centre = padded(y + middle) + x0;
            quint8* row = out + y * outStride + x0;
            const quint32* total = tents;
            if (!kernel.extras.empty()) {
                std::copy(tents, tents + w, sums);
                for (const TentKernel::Extra& extra : kernel.extras) {
                    const quint8* tap = padded(y + extra.tap) + x0;
                    const quint32 weight = quint32(extra.weight);
                    for (qsizetype x = 0; x < w; ++x)
                        sums[x] += weight * tap[x];
                }
                total = sums;
            }
            for (qsizetype x = 0; x < w; ++x)
                row[x] = quint8((total[x] * scale + shortfall * centre[x]) >> 16);
            if (level)
                for (qsizetype x = 0; x < w; ++x)
                    row[x] = (*level)[row[x]];
        }
    }
}

// blurDownWith built twice, for the baseline processor and for AVX2, and chosen by what the
// processor offers: with AVX2 each step takes twice the columns and multiplies 32-bit lanes in one
// instruction, which the baseline's SSE2 spells out in several. (Chosen at the call rather than by
// the loader, whose resolvers run before the sanitizers' runtimes are ready.)
[[gnu::target("avx2")]] void blurDownAVX2(const TentKernel& kernel, BlurScratch& scratch, const quint8* in,
                                          qsizetype inStride, int width, int height, quint8* out, qsizetype outStride,
                                          const std::array<quint8, 256>* level)
{
    blurDownWith(kernel, scratch, in, inStride, width, height, out, outStride, level);
}

void blurDownBaseline(const TentKernel& kernel, BlurScratch& scratch, const quint8* in, qsizetype inStride, int width,
                      int height, quint8* out, qsizetype outStride, const std::array<quint8, 256>* level)
{
    blurDownWith(kernel, scratch, in, inStride, width, height, out, outStride, level);
}

void blurDown(const TentKernel& kernel, BlurScratch& scratch, const quint8* in, qsizetype inStride, int width, int height,
              quint8* out, qsizetype outStride, const std::array<quint8, 256>* level)
{
    static const bool hasAVX2 = __builtin_cpu_supports("avx2");
    (hasAVX2 ? blurDownAVX2 : blurDownBaseline)(kernel, scratch, in, inStride, width, height, out, outStride, level);
}

template <typename Work>
void withScratch(qsizetype pixels, Work&& work)
{
    if (pixels > kKeptScratchPixels) {
        BlurScratch once;
        work(once);
        return;
    }
    thread_local BlurScratch kept;
    work(kept);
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
    const QRgb full = fullCoverageColor(color);
    const QImage coverage = blurredCoverage(image, blurSize, full);
    if (coverage.isNull())
        throw std::bad_alloc();
    std::array<quint32, 256> tint;
    for (quint32 c = 0; c < 256; ++c) {
        const QRgb pixel = coverageTint(quint8(c), full);
        tint[c] = packedPixel(format, quint8(qRed(pixel)), quint8(qGreen(pixel)), quint8(qBlue(pixel)),
                              quint8(qAlpha(pixel)));
    }
    for (int y = 0; y < height; ++y) {
        const quint8* in = coverage.constScanLine(y);
        auto* out = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = tint[in[x]];
    }
    return true;
}

QImage ShadowTentBlur::blurredCoverage(const QImage& silhouette, quint32 blurSize, QRgb fullCoverage)
{
    const QImage::Format format = silhouette.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGBA8888_Premultiplied)
        return {};
    const int width = silhouette.width();
    const int height = silhouette.height();
    if (width <= 0 || height <= 0)
        return {};
    QImage coverage(width, height, QImage::Format_Alpha8);
    if (coverage.isNull())
        return {};
    const TentKernel kernel(kernelSize(blurSize, quint32(width), quint32(height)));
    std::array<quint8, 256> level;
    for (int c = 0; c < 256; ++c)
        level[size_t(c)] = c > 0 && coverageTint(quint8(c), fullCoverage) == coverageTint(quint8(c - 1), fullCoverage)
            ? level[size_t(c - 1)]
            : quint8(c);
    const qsizetype pixels = qsizetype(width) * height;
    withScratch(pixels, [&](BlurScratch& scratch) {
        // The alphas transposed, so that the pass across the rows runs down a plane, as the pass
        // down the columns then does; both passes work on whole rows of that plane at a time.
        scratch.plane.resize(size_t(pixels));
        scratch.columns.resize(size_t(pixels));
        quint8* const plane = scratch.plane.data();
        quint8* const columns = scratch.columns.data();
        // The alpha is the fourth byte of a pixel in both formats (ARGB as a little-endian word).
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
        transposeBytes<4>(silhouette.constBits() + 3, silhouette.bytesPerLine(), width, height, plane, height);
        blurDown(kernel, scratch, plane, height, height, width, columns, height, nullptr);
        transposeBytes<1>(columns, height, height, width, plane, width);
        const qsizetype stride = coverage.bytesPerLine();
        quint8* const out = coverage.bits();
        if (stride > width)
            for (int y = 0; y < height; ++y)
                std::memset(out + qsizetype(y) * stride + width, 0, size_t(stride - width));
        blurDown(kernel, scratch, plane, width, width, height, out, stride, &level);
    });
    return coverage;
}

QRgb ShadowTentBlur::fullCoverageColor(const Color& color)
{
    const Color rgb = color.calibratedRGBColor().value_or(Color::fromQColor(color.toQColor()));
    const qreal alpha = rgb.alphaComponent();
    return qRgba(colorByte(alpha * rgb.redComponent()), colorByte(alpha * rgb.greenComponent()),
                 colorByte(alpha * rgb.blueComponent()), colorByte(alpha));
}

QRgb ShadowTentBlur::coverageTint(quint8 c, QRgb fullCoverage)
{
    if (c == 255)
        return fullCoverage;
    const auto scaled = [c](int byte) { return quint32(c) * quint32(byte) / 256; };
    return qRgba(int(scaled(qRed(fullCoverage))), int(scaled(qGreen(fullCoverage))), int(scaled(qBlue(fullCoverage))),
                 int(scaled(qAlpha(fullCoverage))));
}

void ShadowTentBlur::tintCoverage(const QImage& coverage, QRgb fullCoverage, QImage& into)
{
    if (coverage.format() != QImage::Format_Alpha8 || coverage.isNull()) {
        into = QImage();
        return;
    }
    if (into.size() != coverage.size() || into.format() != QImage::Format_ARGB32_Premultiplied)
        into = QImage(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    if (into.isNull())
        return;
    std::array<quint32, 256> tint;
    for (quint32 c = 0; c < 256; ++c)
        tint[c] = coverageTint(quint8(c), fullCoverage);
    const int width = coverage.width();
    for (int y = 0; y < coverage.height(); ++y) {
        const quint8* in = coverage.constScanLine(y);
        auto* out = reinterpret_cast<quint32*>(into.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = tint[in[x]];
    }
}
