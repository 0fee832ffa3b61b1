#pragma once
// GIF 89a output, which Qt's image writers lack: one LZW-compressed frame with a 256-colour
// table. An image of at most 255 colours keeps them exactly; others map to a fixed colour cube.
// Pixels less than half opaque become the transparent colour.
#include <QByteArray>

class QImage;
struct ImageRowSource;

namespace GIFImageWriter {

// GIF's own limit on each side.
constexpr int kMaxSide = 0xFFFF; // pixels

// Empty for a null image or one larger than GIF's 65,535 pixels a side.
QByteArray encode(const QImage& image);
// The source's rows compressed as they come. The colour table needs the picture's colours
// first: the strips are asked for twice unless the first ones already hold too many colours for
// a table of their own. Empty when a strip could not be made or the size is past the limit.
QByteArray encode(const ImageRowSource& source);

} // namespace GIFImageWriter
