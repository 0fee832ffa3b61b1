/*
 * Makes a soft shadow by blurring an image's alpha and multiplying a tint by it. shadowImage takes
 * an Alpha8 copy, has blurAlpha blur it in place, then writes premultiplied pixels from it.
 * blurAlpha and marginForSigma both take their box widths from boxWidthsForSigma, so the margin
 * matches how far the blur spreads. The result keeps the input's size, so room for the soft edge
 * must already be in the image.
 */
#include "Graphics/ShadowRenderer.h"

#include <cmath>
#include <vector>

namespace ShadowRendererDetail {

// One box pass of radius r along a line of n samples read and written with a stride.
void boxLine(uchar* data, int n, qsizetype stride, int radius, std::vector<uchar>& scratch)
{
    if (radius <= 0 || n <= 0)
        return;
    // The line is copied first because writing in place destroys samples that still have to leave
    // the window.
    scratch.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        scratch[size_t(i)] = data[qsizetype(i) * stride];
    const int width = 2 * radius + 1;
    // The window sum over [i - radius, i + radius], with zero outside 0..n-1.
    int sum = 0;
    for (int k = 0; k <= std::min(radius, n - 1); ++k)
        sum += scratch[size_t(k)];
    for (int i = 0; i < n; ++i) {
        data[qsizetype(i) * stride] = uchar((sum + width / 2) / width);
        const int enter = i + radius + 1;
        const int leave = i - radius;
        if (enter < n)
            sum += scratch[size_t(enter)];
        if (leave >= 0)
            sum -= scratch[size_t(leave)];
    }
}

} // namespace ShadowRendererDetail

qreal ShadowRenderer::sigmaForBlurRadius(qreal blurRadius)
{
    // Written as a negation so that NaN also gives 0.
    if (!(blurRadius > 0))
        return 0;
    return std::min(blurRadius / 2.0, kMaxBlurSigma);
}

int ShadowRenderer::marginForSigma(qreal sigma)
{
    // Each pass spreads the alpha by half its box, so the reaches add up: sigma 2 gives widths 3,
    // 3 and 5 and a margin of 1 + 1 + 2 = 4.
    int margin = 0;
    for (int w : boxWidthsForSigma(sigma))
        margin += w / 2;
    return margin;
}

std::array<int, ShadowRenderer::kBoxPasses> ShadowRenderer::boxWidthsForSigma(qreal sigma)
{
    std::array<int, kBoxPasses> widths{1, 1, 1};
    sigma = std::clamp(sigma, qreal(0), kMaxBlurSigma);
    if (sigma <= 0)
        return widths;
    // Box widths wl and wl + 2 mixed so that the variances (w^2 - 1)/12 add up to sigma^2.
    const qreal n = kBoxPasses;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    // Only an odd box has a centre sample, so an even floor steps down: for sigma 2 ideal is about
    // 4.12 and lower becomes 3.
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const qreal m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n)
                    / (-4.0 * lower - 4.0);
    // For sigma 2, m is 1.5 and rounds to 2, so two boxes are 3 wide and one is 5.
    const int lowerCount = std::clamp(int(std::lround(m)), 0, kBoxPasses);
    for (int i = 0; i < kBoxPasses; ++i)
        widths[size_t(i)] = i < lowerCount ? lower : lower + 2;
    return widths;
}

void ShadowRenderer::blurAlpha(uchar* alpha, int width, int height, qsizetype bytesPerLine,
                               qreal sigma)
{
    if (!alpha || width <= 0 || height <= 0)
        return;
    const auto widths = boxWidthsForSigma(sigma);
    std::vector<uchar> scratch;
    for (int w : widths) {
        for (int y = 0; y < height; ++y)
            ShadowRendererDetail::boxLine(alpha + y * bytesPerLine, width, 1, w / 2, scratch);
        for (int x = 0; x < width; ++x)
            ShadowRendererDetail::boxLine(alpha + x, height, bytesPerLine, w / 2, scratch);
    }
}

QImage ShadowRenderer::shadowImage(const QImage& image, const Color& color, qreal sigma)
{
    if (image.isNull())
        return {};
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // The non-const bits() detaches shared pixels, so the caller's image stays unchanged even if
    // it was Alpha8 already.
    blurAlpha(alpha.bits(), alpha.width(), alpha.height(), alpha.bytesPerLine(), sigma);

    const QColor tint = color.toQColor().toRgb();
    const qreal a = tint.alphaF();
    // Premultiplied tint scaled by 256 so that one multiply and shift does each channel.
    const int r = int(std::lround(tint.redF() * a * 256.0));
    const int g = int(std::lround(tint.greenF() * a * 256.0));
    const int b = int(std::lround(tint.blueF() * a * 256.0));
    const int t = int(std::lround(a * 256.0));
    QImage shadow(image.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < shadow.height(); ++y) {
        const uchar* in = alpha.constScanLine(y);
        QRgb* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < shadow.width(); ++x) {
            const int c = in[x];
            // A factor of 256 keeps full coverage exact: (255 * 256) >> 8 is 255.
            out[x] = qRgba((c * r) >> 8, (c * g) >> 8, (c * b) >> 8, (c * t) >> 8);
        }
    }
    return shadow;
}
