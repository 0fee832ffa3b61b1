#include "Graphics/TransparentImage.h"

#include <limits>

#include <sys/mman.h>

namespace TransparentImageDetail {

constexpr int kBytesPerPixel = 4;

struct Mapping {
    void* address;
    size_t length;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

} // namespace TransparentImageDetail

QImage TransparentImage::create(QSize size, QImage::Format format)
{
    using namespace TransparentImageDetail;
    if (size.isEmpty() || (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGBA8888_Premultiplied))
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * kBytesPerPixel;
    if (bytesPerLine > std::numeric_limits<qsizetype>::max() / size.height())
        return {};
    const qsizetype bytes = bytesPerLine * size.height();
    if (bytes < kMappedThreshold) {
        QImage image(size, format);
        if (!image.isNull())
            image.fill(Qt::transparent);
        return image;
    }
    void* address = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return {};
    madvise(address, size_t(bytes), MADV_HUGEPAGE); // advice only: small pages work too
    auto* mapping = new Mapping{address, size_t(bytes)};
    QImage image(static_cast<uchar*>(address), size.width(), size.height(), bytesPerLine, format, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}
