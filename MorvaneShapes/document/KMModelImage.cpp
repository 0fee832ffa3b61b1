/*
 * Makes a canvas's image through one generator function shared by all canvases, read once per
 * call; while none is set, the image is null.
 */
#include "document/KMModel.h"

#include <atomic>

namespace {
std::atomic<KMModel::ImageGenerator> gModelImageGenerator{nullptr};
}

void KMModel::setImageGenerator(ImageGenerator generator)
{
    gModelImageGenerator.store(generator);
}

QImage KMModel::generateImageWithSides(QSizeF size, bool allowCaching, bool capScale, bool background)
{
    ImageGenerator generator = gModelImageGenerator.load();
    return generator ? generator(*this, size, allowCaching, capScale, background) : QImage();
}
