#include "Graphics/PhotoshopImageWriter.h"

#include <QImage>

#include <cmath>

namespace PhotoshopImageWriterDetail {

using PhotoshopImageWriter::kMaxSide;
constexpr int kRGBMode = 3;
constexpr int kCMYKMode = 4;
constexpr int kResolutionInfoID = 0x03ED;  // image resource of the resolution
constexpr double kFixedOne = 65536.0;      // 16.16 fixed point

void put16(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

void put32(QByteArray& out, uint32_t value)
{
    put16(out, int(value >> 16));
    put16(out, int(value & 0xFFFF));
}

// Everything before the image data: header, colour mode data, the resolution resource, and
// empty layer information; the raw data's compression word follows.
QByteArray header(int width, int height, int channels, int mode, double dotsPerInch)
{
    QByteArray out("8BPS");
    put16(out, 1);
    out.append(QByteArray(6, '\0'));
    put16(out, channels);
    put32(out, uint32_t(height));
    put32(out, uint32_t(width));
    put16(out, 8);
    put16(out, mode);
    put32(out, 0); // colour mode data

    QByteArray resolution;
    const double dpi = std::isfinite(dotsPerInch) && dotsPerInch > 0 ? dotsPerInch : 72.0;
    const uint32_t fixed = uint32_t(std::lround(dpi * kFixedOne));
    for (int axis = 0; axis < 2; ++axis) {
        put32(resolution, fixed);
        put16(resolution, 1); // pixels per inch
        put16(resolution, 1); // shown in inches
    }
    QByteArray resources("8BIM");
    put16(resources, kResolutionInfoID);
    put16(resources, 0); // empty name, padded to even length
    put32(resources, uint32_t(resolution.size()));
    resources.append(resolution);
    put32(out, uint32_t(resources.size()));
    out.append(resources);
    put32(out, 0); // layer and mask information
    put16(out, 0); // raw image data
    return out;
}

} // namespace PhotoshopImageWriterDetail

QByteArray PhotoshopImageWriter::encode(const QImage& source, double dotsPerInch)
{
    using namespace PhotoshopImageWriterDetail;
    if (source.isNull() || source.width() > kMaxSide || source.height() > kMaxSide)
        return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int channels = alpha ? 4 : 3;
    QByteArray out = header(image.width(), image.height(), channels, kRGBMode, dotsPerInch);
    const int shifts[4] = {16, 8, 0, 24}; // red, green, blue, alpha of a QRgb
    for (int channel = 0; channel < channels; ++channel)
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                out.append(char((row[x] >> shifts[channel]) & 0xFF));
        }
    return out;
}

QByteArray PhotoshopImageWriter::encodeCMYK(const QByteArray& samples, int width, int height, int bytesPerRow, bool hasAlpha,
                                            double dotsPerInch)
{
    using namespace PhotoshopImageWriterDetail;
    const int channels = hasAlpha ? 5 : 4;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || bytesPerRow < qint64(width) * channels
        || qint64(bytesPerRow) * height > samples.size())
        return {};
    QByteArray out = header(width, height, channels, kCMYKMode, dotsPerInch);
    out.reserve(out.size() + qsizetype(width) * height * channels);
    const auto* bytes = reinterpret_cast<const uchar*>(samples.constData());
    for (int channel = 0; channel < channels; ++channel) {
        // The format stores ink inverted (255: none); alpha is stored as it stands.
        const bool ink = channel < 4;
        for (int y = 0; y < height; ++y) {
            const uchar* row = bytes + qsizetype(y) * bytesPerRow;
            for (int x = 0; x < width; ++x) {
                const uchar sample = row[qsizetype(x) * channels + channel];
                out.append(char(ink ? 255 - sample : sample));
            }
        }
    }
    return out;
}
