#include "canvas/DeviceImageBlend.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// x's four channels times a / 255, rounded as the raster engine rounds them (each of its paths
// comes to this form), so that the pixels are the engine's to the byte. Two channels a lane: a
// product and its rounding stay below 2^16.
inline uint32_t byteMul(uint32_t x, uint32_t a)
{
    uint32_t rb = (x & 0x00ff00ffu) * a;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    uint32_t ag = ((x >> 8) & 0x00ff00ffu) * a;
    ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return rb | ag;
}

// Writing through constBits: bits() would detach the image from the painter that draws into it.
inline uint32_t* deviceRow(uchar* bits, qsizetype bytesPerLine, int y)
{
    return reinterpret_cast<uint32_t*>(bits + y * bytesPerLine);
}

} // namespace

bool DeviceImageBlend::acceptsDevice(const QImage& device)
{
    const QImage::Format format = device.format();
    return (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32)
        && device.devicePixelRatio() == 1.0;
}

bool DeviceImageBlend::acceptsBitmap(const QImage& bitmap)
{
    const QImage::Format format = bitmap.format();
    return (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32)
        && bitmap.devicePixelRatio() == 1.0;
}

bool DeviceImageBlend::blend(QImage& device, const QImage& bitmap, QPoint topLeft, const QRect& part,
                             const QRect& clip)
{
    if (!acceptsBitmap(bitmap))
        return false;
    const bool opaque = bitmap.format() == QImage::Format_RGB32;
    const QRect source = part.intersected(bitmap.rect());
    const QPoint shift = topLeft - part.topLeft(); // from bitmap to device pixels
    const QRect target = source.translated(shift).intersected(clip).intersected(device.rect());
    if (target.isEmpty())
        return true;
    const int width = target.width();
    uchar* bits = const_cast<uchar*>(device.constBits());
    const qsizetype bytesPerLine = device.bytesPerLine();
    const uchar* sourceBits = bitmap.constBits();
    const qsizetype sourceBytesPerLine = bitmap.bytesPerLine();
    for (int y = target.top(); y <= target.bottom(); ++y) {
        uint32_t* d = deviceRow(bits, bytesPerLine, y) + target.left();
        const auto* s = reinterpret_cast<const uint32_t*>(sourceBits + (y - shift.y()) * sourceBytesPerLine)
            + (target.left() - shift.x());
        if (opaque) {
            std::memcpy(d, s, size_t(width) * sizeof(uint32_t));
            continue;
        }
        // Without branches: an opaque pixel keeps none of the device's, a clear one all of it.
        for (int x = 0; x < width; ++x)
            d[x] = s[x] + byteMul(d[x], 255 - (s[x] >> 24));
    }
    return true;
}

void DeviceImageBlend::fillOpaque(QImage& device, const QRect& rect, QRgb pixel, const QRect& clip)
{
    const QRect target = rect.intersected(clip).intersected(device.rect());
    if (target.isEmpty())
        return;
    uchar* bits = const_cast<uchar*>(device.constBits());
    const qsizetype bytesPerLine = device.bytesPerLine();
    for (int y = target.top(); y <= target.bottom(); ++y) {
        uint32_t* d = deviceRow(bits, bytesPerLine, y) + target.left();
        std::fill(d, d + target.width(), uint32_t(pixel) | 0xff000000u);
    }
}
