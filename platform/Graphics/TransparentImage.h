#pragma once
// Transparent images in the premultiplied 32-bit formats, of any size the image class allows.
#include <QImage>

namespace TransparentImage {

// A transparent image of size in a premultiplied 32-bit format; null when it cannot be made.
QImage create(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);

} // namespace TransparentImage
