/*
 * Compares an image's declared size with the pixel budget without decoding its pixels.
 */
#include "ImageFuzzing.h"

#include <QBuffer>
#include <QImageReader>

namespace ImageFuzzing {

bool declaredSizeWithinBudget(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The product is taken in 64 bits because two large int sides would overflow; 2048 by 2048 is
    // exactly the budget and passes.
    return !size.isValid() || qint64(size.width()) * size.height() <= kFuzzPixelBudget;
}

} // namespace ImageFuzzing
