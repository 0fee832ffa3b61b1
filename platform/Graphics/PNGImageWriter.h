#pragma once
// PNG output for large pictures: the rows are filtered and deflated in bands on several threads
// (each band a flushed piece of one zlib stream) at a fast compression level, which Qt's writer,
// one thread at its default level, cannot match on pictures of tens of megapixels. Opaque
// pictures are written as RGB, others as RGBA; the resolution (pHYs) and the colour profile
// (iCCP) travel with the pixels.
#include <QByteArray>

class QImage;

namespace PNGImageWriter {

// Rows per band: large enough that each flush costs little, small enough to share the work.
constexpr int kRowsPerBand = 64;
// zlib's fastest level that still matches runs: these pictures are mostly flat colour.
constexpr int kCompressionLevel = 1;

// Empty for a null image.
QByteArray encode(const QImage& image);

} // namespace PNGImageWriter
