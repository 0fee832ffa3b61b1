#include "Graphics/MappedImage.h"

#include "Foundation/PoolHandOver.h"
#include "Graphics/RowBands.h"

#include <QColorSpace>
#include <QRect>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <cstdint>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MappedImageDetail {

constexpr size_t kHugePage = size_t(2) << 20;

struct Mapping {
    void* address;
    size_t length;
    bool zeroed; // as the system cleared it, untouched since
};

// The kept rooms, and how many are being made. Images go on any thread.
struct Rooms {
    std::mutex lock;
    std::condition_variable made;
    std::vector<Mapping*> kept;
    int pending = 0;
    size_t pendingLength = 0; // the largest being made
};

Rooms& rooms()
{
    static Rooms* shared = new Rooms; // images released at exit still find it
    return *shared;
}

size_t keptBytes(const Rooms& r)
{
    size_t bytes = 0;
    for (const Mapping* mapping : r.kept)
        bytes += mapping->length;
    return bytes;
}

// Whether a room of length serves an image needing length bytes: enough, and less than twice.
bool fits(size_t room, size_t length) { return room >= length && room < 2 * length; }

void unmapNow(Mapping* mapping)
{
    munmap(mapping->address, mapping->length);
    delete mapping;
}

// An image's pages go back: kept as a room while there is space, else unmapped.
void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    Rooms& r = rooms();
    {
        std::lock_guard guard(r.lock);
        if (int(r.kept.size()) < MappedImage::kKeptRooms
            && keptBytes(r) + mapping->length <= size_t(MappedImage::kKeptRoomBytes)) {
            r.kept.push_back(mapping);
            return;
        }
    }
    unmapNow(mapping);
}

// The smallest kept room that serves length, taken; null when none does.
Mapping* takeRoom(size_t length)
{
    Rooms& r = rooms();
    std::lock_guard guard(r.lock);
    auto best = r.kept.end();
    for (auto it = r.kept.begin(); it != r.kept.end(); ++it)
        if (fits((*it)->length, length) && (best == r.kept.end() || (*it)->length < (*best)->length))
            best = it;
    if (best == r.kept.end())
        return nullptr;
    Mapping* mapping = *best;
    r.kept.erase(best);
    return mapping;
}

// Fresh pages of length (whole huge pages), on a huge-page boundary; null when none are granted.
Mapping* mapFresh(size_t length)
{
    // Only whole aligned huge pages can be mapped as such: the pixels start on a boundary and
    // take whole huge pages, or the stretches before the first boundary and after the last would
    // fault in 4 KiB at a time (a quarter of a screenful's pages).
    void* reserved = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(reserved);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(reserved, aligned - start);
    if (const size_t after = start + length + kHugePage - (aligned + length))
        munmap(reinterpret_cast<void*>(aligned + length), after);
    void* address = reinterpret_cast<void*>(aligned);
    madvise(address, length, MADV_HUGEPAGE); // advice only: small pages work too
    return new Mapping{address, length, true};
}

// The bytes of an image of size and format, its rows whole 32-bit words as the image's own
// storage has them; none when it cannot be made.
struct Layout {
    qsizetype bytesPerLine = 0;
    qsizetype bytes = 0;
};

Layout layoutOf(QSize size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || format == QImage::Format_Invalid || depth <= 0 || depth % 8 != 0)
        return {};
    const qsizetype bitsPerLine = qsizetype(size.width()) * depth;
    if (bitsPerLine > std::numeric_limits<qsizetype>::max() / 2)
        return {};
    const qsizetype bytesPerLine = ((bitsPerLine + 31) >> 5) << 2;
    if (bytesPerLine > std::numeric_limits<int>::max() || bytesPerLine > std::numeric_limits<qsizetype>::max() / size.height())
        return {};
    return {bytesPerLine, bytesPerLine * size.height()};
}

size_t mappedLength(qsizetype bytes) { return (size_t(bytes) + kHugePage - 1) & ~(kHugePage - 1); }

// An image on pages of its own, a kept room's where one serves (cleared first when zeroed is
// asked for and it was written).
QImage mappedImage(QSize size, QImage::Format format, const Layout& layout, bool zeroed)
{
    const size_t length = mappedLength(layout.bytes);
    Mapping* mapping = takeRoom(length);
    if (mapping && zeroed && !mapping->zeroed)
        std::memset(mapping->address, 0, size_t(layout.bytes));
    if (!mapping)
        mapping = mapFresh(length);
    if (!mapping)
        return {};
    mapping->zeroed = false;
    QImage image(static_cast<uchar*>(mapping->address), size.width(), size.height(), layout.bytesPerLine, format,
                 unmap, mapping);
    if (image.isNull())
        unmapNow(mapping);
    return image;
}

} // namespace MappedImageDetail

QImage MappedImage::create(QSize size, QImage::Format format)
{
    using namespace MappedImageDetail;
    const Layout layout = layoutOf(size, format);
    if (layout.bytes == 0)
        return {};
    if (layout.bytes < kMappedThreshold)
        return QImage(size, format);
    return mappedImage(size, format, layout, true);
}

void MappedImage::prepareRooms(QSize size, QImage::Format format, int count)
{
    using namespace MappedImageDetail;
    const Layout layout = layoutOf(size, format);
    if (layout.bytes < kMappedThreshold || count <= 0)
        return;
    const size_t length = mappedLength(layout.bytes);
    Rooms& r = rooms();
    int missing = 0;
    {
        std::lock_guard guard(r.lock);
        int ready = r.pending > 0 && fits(r.pendingLength, length) ? r.pending : 0;
        for (const Mapping* mapping : r.kept)
            ready += fits(mapping->length, length) ? 1 : 0;
        missing = std::min(count, kKeptRooms) - ready;
        if (missing <= 0)
            return;
        r.pending += missing;
        r.pendingLength = std::max(r.pendingLength, length);
    }
    PoolHandOver::handedOver();
    QThreadPool::globalInstance()->start([length, missing] {
        PoolHandOver::takenOver();
        Rooms& shared = rooms();
        for (int i = 0; i < missing; ++i) {
            if (Mapping* mapping = mapFresh(length)) {
                // Written here, its pages are faulted in on this thread rather than in a frame.
                std::memset(mapping->address, 0, mapping->length);
                unmap(mapping);
            }
            std::lock_guard guard(shared.lock);
            if (--shared.pending == 0)
                shared.pendingLength = 0;
            shared.made.notify_all();
        }
    });
}

int MappedImage::keptRooms()
{
    MappedImageDetail::Rooms& r = MappedImageDetail::rooms();
    std::lock_guard guard(r.lock);
    return int(r.kept.size());
}

void MappedImage::waitForPreparedRooms()
{
    MappedImageDetail::Rooms& r = MappedImageDetail::rooms();
    std::unique_lock guard(r.lock);
    r.made.wait(guard, [&r] { return r.pending == 0; });
}

void MappedImage::releaseRooms()
{
    std::vector<MappedImageDetail::Mapping*> kept;
    {
        MappedImageDetail::Rooms& r = MappedImageDetail::rooms();
        std::lock_guard guard(r.lock);
        kept.swap(r.kept);
    }
    for (MappedImageDetail::Mapping* mapping : kept)
        MappedImageDetail::unmapNow(mapping);
}

namespace {

// Copies a row of pixels to memory that is written whole and not read soon (a copy of megabytes
// passes through the processor's caches otherwise, reading every line of the target before it is
// overwritten and pushing out what the thread reads next).
void copyRow(uchar* to, const uchar* from, size_t bytes)
{
#if defined(__SSE2__)
    constexpr size_t kVector = 16;
    // The head up to the target's first 16-byte boundary, the body streamed, the tail copied.
    const size_t head = std::min(bytes, (kVector - reinterpret_cast<std::uintptr_t>(to) % kVector) % kVector);
    std::memcpy(to, from, head);
    size_t done = head;
    for (; done + kVector <= bytes; done += kVector)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + done),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done)));
    std::memcpy(to + done, from + done, bytes - done);
#else
    std::memcpy(to, from, bytes);
#endif
}

// Copies the pixels of part of source into target (of part's size and format) and what
// QImage::copy carries besides them.
void copyInto(QImage& target, const QImage& source, const QRect& part)
{
    const int bytesPerPixel = source.depth() / 8;
    const size_t rowBytes = size_t(part.width()) * size_t(bytesPerPixel);
    // Taken here, once: the rows may be copied on two threads.
    uchar* const to = target.bits();
    const qsizetype toBytesPerLine = target.bytesPerLine();
    const uchar* const from = source.constBits() + qsizetype(part.y()) * source.bytesPerLine()
        + qsizetype(part.x()) * bytesPerPixel;
    const qsizetype fromBytesPerLine = source.bytesPerLine();
    RowBands::run(part.height(), RowBands::kDefaultBandRows, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            copyRow(to + y * toBytesPerLine, from + y * fromBytesPerLine, rowBytes);
#if defined(__SSE2__)
        _mm_sfence(); // the streamed rows are seen by every thread before the image is handed on
#endif
    });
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
    // Every pixel is written: a kept room needs no clearing first.
    using namespace MappedImageDetail;
    const Layout layout = layoutOf(rect.size(), source.format());
    QImage copied = layout.bytes ? mappedImage(rect.size(), source.format(), layout, false) : QImage();
    if (copied.isNull())
        return source.copy(rect);
    copyInto(copied, source, rect);
    return copied;
}
