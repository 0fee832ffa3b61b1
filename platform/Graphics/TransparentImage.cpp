/*
 * Creates cleared premultiplied images, returning a null one for an empty size or another format.
 */
#include "Graphics/TransparentImage.h"

#include <limits>

namespace {

constexpr int kBytesPerPixel = 4;

} // namespace

QImage TransparentImage::create(QSize size, QImage::Format format)
{
    if (size.isEmpty() || (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGBA8888_Premultiplied))
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * kBytesPerPixel;
    if (bytesPerLine > std::numeric_limits<qsizetype>::max() / size.height())
        return {};
    QImage image(size, format);
    // QImage leaves new pixels uninitialised, so they must be cleared before anything is blended
    // onto them.
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}
