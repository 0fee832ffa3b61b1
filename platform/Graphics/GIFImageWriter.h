#pragma once
// GIF 89a output, which Qt's image writers lack: one LZW-compressed frame with a 256-colour
// table. An image of at most 255 colours keeps them exactly; others map to a fixed colour cube.
// Pixels less than half opaque become the transparent colour.
#include <QByteArray>

class QImage;

namespace GIFImageWriter {

// Empty for a null image or one larger than GIF's 65,535 pixels a side.
QByteArray encode(const QImage& image);

} // namespace GIFImageWriter
