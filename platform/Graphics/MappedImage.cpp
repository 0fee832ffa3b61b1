#include "Graphics/MappedImage.h"

#include <QColorSpace>
#include <QRect>

#include <cstdint>
#include <cstring>
#include <limits>

#include <sys/mman.h>

namespace MappedImageDetail {

constexpr size_t kHugePage = size_t(2) << 20;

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

} // namespace MappedImageDetail

QImage MappedImage::create(QSize size, QImage::Format format)
{
    using namespace MappedImageDetail;
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || format == QImage::Format_Invalid || depth <= 0 || depth % 8 != 0)
        return {};
    // Rows of whole 32-bit words, as the image's own storage has them.
    const qsizetype bitsPerLine = qsizetype(size.width()) * depth;
    if (bitsPerLine > std::numeric_limits<qsizetype>::max() / 2)
        return {};
    const qsizetype bytesPerLine = ((bitsPerLine + 31) >> 5) << 2;
    if (bytesPerLine > std::numeric_limits<int>::max() || bytesPerLine > std::numeric_limits<qsizetype>::max() / size.height())
        return {};
    const qsizetype bytes = bytesPerLine * size.height();
    if (bytes < kMappedThreshold)
        return QImage(size, format);
    // Only whole aligned huge pages can be mapped as such: the pixels start on a boundary and
    // take whole huge pages, or the stretches before the first boundary and after the last would
    // fault in 4 KiB at a time (a quarter of a screenful's pages).
    const size_t length = (size_t(bytes) + kHugePage - 1) & ~(kHugePage - 1);
    void* reserved = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return {};
    const auto start = reinterpret_cast<std::uintptr_t>(reserved);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(reserved, aligned - start);
    if (const size_t after = start + length + kHugePage - (aligned + length))
        munmap(reinterpret_cast<void*>(aligned + length), after);
    void* address = reinterpret_cast<void*>(aligned);
    madvise(address, length, MADV_HUGEPAGE); // advice only: small pages work too
    auto* mapping = new Mapping{address, length};
    QImage image(static_cast<uchar*>(address), size.width(), size.height(), bytesPerLine, format, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

namespace {

// Copies the pixels of part of source into target (of part's size and format) and what
// QImage::copy carries besides them.
void copyInto(QImage& target, const QImage& source, const QRect& part)
{
    const int bytesPerPixel = source.depth() / 8;
    const size_t rowBytes = size_t(part.width()) * size_t(bytesPerPixel);
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(target.scanLine(y), source.constScanLine(part.y() + y) + size_t(part.x()) * size_t(bytesPerPixel),
                    rowBytes);
    target.setColorTable(source.colorTable());
    target.setDotsPerMeterX(source.dotsPerMeterX());
    target.setDotsPerMeterY(source.dotsPerMeterY());
    target.setDevicePixelRatio(source.devicePixelRatio());
    target.setOffset(source.offset());
    target.setColorSpace(source.colorSpace());
    for (const QString& key : source.textKeys())
        target.setText(key, source.text(key));
}

// Whether part of source is copied by hand: whole bytes a pixel, wholly inside (a part reaching
// outside is left to QImage::copy, which clears what lies outside).
bool copiesByHand(const QImage& source, const QRect& part)
{
    return !part.isEmpty() && source.rect().contains(part) && source.depth() % 8 == 0;
}

} // namespace

QImage MappedImage::copy(const QImage& source, const QRect& rect)
{
    if (!copiesByHand(source, rect) || qsizetype(rect.width()) * rect.height() * (source.depth() / 8) < kMappedThreshold)
        return source.copy(rect);
    QImage copied = create(rect.size(), source.format());
    if (copied.isNull())
        return source.copy(rect);
    copyInto(copied, source, rect);
    return copied;
}

bool MappedImage::canCopyInto(const QImage& spare, const QImage& source, const QRect& rect)
{
    return copiesByHand(source, rect) && !spare.isNull() && spare.size() == rect.size()
        && spare.format() == source.format() && spare.isDetached() && spare.textKeys().isEmpty()
        && source.textKeys().isEmpty();
}

QImage MappedImage::copy(const QImage& source, const QRect& rect, QImage spare)
{
    if (!canCopyInto(spare, source, rect))
        return copy(source, rect);
    copyInto(spare, source, rect);
    return spare;
}
