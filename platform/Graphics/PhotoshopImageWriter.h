#pragma once
// Photoshop (PSD) output, which Qt's image writers lack: one flattened RGB image of 8-bit
// channels, with an alpha channel when the image has one, uncompressed, and the resolution.
#include <QByteArray>

class QImage;

namespace PhotoshopImageWriter {

constexpr int kMaxSide = 30000; // pixels a side of a version 1 file

// Empty for a null image or one past the format's 30,000 pixels a side. dotsPerInch is stored
// as the document's resolution.
QByteArray encode(const QImage& image, double dotsPerInch);

// A CMYK image from interleaved 8-bit samples (0 no ink, 255 full ink), four a pixel, or five
// with alpha last; rows of bytesPerRow bytes. Empty when the sizes do not fit the samples.
QByteArray encodeCMYK(const QByteArray& samples, int width, int height, int bytesPerRow, bool hasAlpha, double dotsPerInch);

} // namespace PhotoshopImageWriter
