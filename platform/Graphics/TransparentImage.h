#pragma once
// Large transparent images without a clearing pass: the pixels are fresh zeroed pages (zero is
// transparent in the premultiplied formats), asked for in huge pages where the system grants
// them, so that first touching a picture of hundreds of megabytes costs hundreds of page faults
// rather than tens of thousands.
#include "Graphics/MappedImage.h"

#include <QImage>

namespace TransparentImage {

// Below this many bytes an ordinary image, filled, is as quick.
constexpr qsizetype kMappedThreshold = MappedImage::kMappedThreshold;

// A transparent image of size in a premultiplied 32-bit format; null when it cannot be made.
QImage create(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);

} // namespace TransparentImage
