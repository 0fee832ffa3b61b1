#pragma once
// PNG output for large pictures: the rows are filtered and deflated in bands on several threads
// (each band a flushed piece of one zlib stream) at a fast compression level, which Qt's writer,
// one thread at its default level, cannot match on pictures of tens of megapixels. Opaque
// pictures are written as RGB, others as RGBA; the resolution (pHYs) and the colour profile
// (iCCP) travel with the pixels.
#include <QByteArray>

class QImage;
struct ImageRowSource;

namespace PNGImageWriter {

// Rows per band: large enough that each flush costs little, small enough to share the work.
constexpr int kRowsPerBand = 64;
// PNG's own limit on each side.
constexpr int kMaxSide = 0x7fffffff; // pixels
// zlib's fastest level that still matches runs: these pictures are mostly flat colour.
constexpr int kCompressionLevel = 1;

// Empty for a null image.
QByteArray encode(const QImage& image);
// The source's rows, strip by strip as they come, RGB when the source is opaque: only one strip
// of pixels is held at a time. Empty when a strip could not be made or the size is past PNG's
// limit of 2^31 − 1 pixels a side.
QByteArray encode(const ImageRowSource& source);

} // namespace PNGImageWriter
