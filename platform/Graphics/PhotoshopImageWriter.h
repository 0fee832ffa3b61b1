#pragma once
// Photoshop (PSD) output, which Qt's image writers lack: one flattened RGB image of 8-bit
// channels, with an alpha channel when the image has one, uncompressed, and the resolution.
#include <QByteArray>

class QImage;

namespace PhotoshopImageWriter {

// Empty for a null image or one past the format's 30,000 pixels a side. dotsPerInch is stored
// as the document's resolution.
QByteArray encode(const QImage& image, double dotsPerInch);

} // namespace PhotoshopImageWriter
