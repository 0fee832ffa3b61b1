#pragma once
// Copies of small bitmaps straight into the pixels of a raster device, to the byte what the
// raster engine's source-over copy makes of them: a frame that shows thousands of small cached
// bitmaps spends far more on a painter call per bitmap than on their pixels.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

namespace DeviceImageBlend {

// Whether device's pixels can be written here: 32-bit premultiplied or opaque RGB at a device
// pixel ratio of 1.
bool acceptsDevice(const QImage& device);

// Whether bitmap can be laid over such a device here: premultiplied or opaque 32-bit at a device
// pixel ratio of 1.
bool acceptsBitmap(const QImage& bitmap);

// Lays part of bitmap, with part's top-left at topLeft, over device inside clip (device pixels).
// False, with nothing drawn, for a bitmap of another format or pixel ratio: the painter draws it.
bool blend(QImage& device, const QImage& bitmap, QPoint topLeft, const QRect& part, const QRect& clip);

// Fills rect inside clip with pixel, made opaque (what an opaque QColor's rgba() gives).
void fillOpaque(QImage& device, const QRect& rect, QRgb pixel, const QRect& clip);

} // namespace DeviceImageBlend
