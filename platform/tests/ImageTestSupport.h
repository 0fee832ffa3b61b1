#pragma once
// Fixtures shared by the image tests: small images with known pixels, hand-made file bytes
// (damaged or hostile headers), and colour comparison with a tolerance.
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace ImageTestSupport {

// A w × h opaque image: red top-left quarter, blue bottom quarter of the rows, green elsewhere.
QImage quadrantImage(int w = 8, int h = 6);

// Every channel within tolerance.
bool near(const QColor& a, const QColor& b, int tolerance = 8);

// A PNG whose header declares w × h pixels, with a valid header checksum; pixel data is
// included only when withData (a single grey row, repeated).
QByteArray pngWithHeader(quint32 w, quint32 h, bool withData);

// A little-endian baseline TIFF declaring w × h 8-bit grey pixels backed by dataBytes bytes.
QByteArray greyTIFF(quint32 w, quint32 h, int dataBytes);

// A 4 × 2 GIF: top row black, bottom row white (uncompressed LZW codes).
QByteArray tinyGIF();

} // namespace ImageTestSupport
