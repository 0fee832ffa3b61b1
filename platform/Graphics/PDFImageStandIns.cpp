#include "Graphics/PDFImageStandIns.h"

#include "Foundation/ConcurrentFor.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace PDFImageStandInsDetail {

// What the PDF writer would use for its own image streams.
constexpr int kCompressionLevel = Z_DEFAULT_COMPRESSION;

// One compressor for each thread that encodes, reset between images: a fresh one for each image
// takes and lets go of a quarter of a megabyte of tables for a few kilobytes of pixels, and the
// heap of a pool thread, new in each export, faults those pages in again and again. A reset
// stream compresses exactly as a fresh one.
class ThreadCompressor {
public:
    ThreadCompressor()
    {
        if (deflateInit(&m_stream, kCompressionLevel) == Z_OK)
            m_ready = true;
    }
    ~ThreadCompressor()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    ThreadCompressor(const ThreadCompressor&) = delete;
    ThreadCompressor& operator=(const ThreadCompressor&) = delete;

    // The compressed bytes, in an array of their own size: they are held until the file is
    // finished, and an array of the bound's size (more than the image) would hold that much.
    QByteArray compressed(const QByteArray& data)
    {
        if (!m_ready || data.size() > qsizetype(std::numeric_limits<uInt>::max()) || deflateReset(&m_stream) != Z_OK)
            throw std::runtime_error("zlib could not compress an image");
        const uLong bound = deflateBound(&m_stream, uLong(data.size()));
        if (bound > std::numeric_limits<uInt>::max())
            throw std::runtime_error("zlib could not compress an image");
        std::vector<Bytef> once;
        std::vector<Bytef>& out = bound <= kKeptOutputBytes ? m_output : once;
        if (out.size() < bound)
            out.resize(bound);
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        m_stream.avail_in = uInt(data.size());
        m_stream.next_out = out.data();
        m_stream.avail_out = uInt(bound);
        // The bound leaves room for the whole stream: one call finishes it.
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("zlib could not compress an image");
        return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(m_stream.total_out));
    }

private:
    // Output room kept between images, for images up to about this size.
    static constexpr uLong kKeptOutputBytes = 1 << 20;

    z_stream m_stream{};
    bool m_ready = false;
    std::vector<Bytef> m_output;
};

QByteArray compressed(const QByteArray& data)
{
    thread_local ThreadCompressor compressor;
    return compressor.compressed(data);
}

// Whether premultiplied is straight scaled by alpha to within the tolerance, all in 255ths of
// a level so that the test stays in integers. Unsigned, the two-sided bound is one comparison
// (a difference below the lower bound wraps far above the upper one: no product passes 255 * 255),
// which the compiler turns into vector code where a signed absolute value kept it scalar.
constexpr uint32_t kToleranceIn255ths = uint32_t(PDFImageStandIns::kTintTolerance) * 255;

inline uint32_t outsideTolerance(uint32_t premultiplied, uint32_t straight, uint32_t alpha)
{
    return uint32_t(premultiplied * 255 - straight * alpha + kToleranceIn255ths > 2 * kToleranceIn255ths);
}

// Whether every pixel of the row is the colour scaled by its alpha, to within the tolerance.
bool rowIsTint(const QRgb* row, int width, uint32_t red, uint32_t green, uint32_t blue)
{
    uint32_t outside = 0;
    for (int x = 0; x < width; ++x) {
        const uint32_t pixel = row[x];
        const uint32_t alpha = pixel >> 24;
        outside |= outsideTolerance((pixel >> 16) & 0xff, red, alpha) | outsideTolerance((pixel >> 8) & 0xff, green, alpha)
            | outsideTolerance(pixel & 0xff, blue, alpha);
    }
    return outside == 0;
}

// The greatest alpha of the row (a reduction the compiler vectorises).
uint32_t rowMaximumAlpha(const QRgb* row, int width)
{
    uint32_t maximum = 0;
    for (int x = 0; x < width; ++x)
        maximum = std::max(maximum, uint32_t(row[x]) >> 24);
    return maximum;
}

} // namespace PDFImageStandInsDetail

using namespace PDFImageStandInsDetail;

std::optional<QRgb> PDFImageStandIns::tintOf(const QImage& image)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const int width = image.width();
    const int height = image.height();
    // The colour is read where the coverage is greatest, where rounding misleads least: the first
    // pixel (in row order) of the greatest alpha.
    QRgb densest = 0;
    for (int y = 0; y < height && qAlpha(densest) < 255; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const uint32_t maximum = rowMaximumAlpha(row, width);
        if (maximum <= uint32_t(qAlpha(densest)))
            continue;
        densest = *std::find_if(row, row + width, [maximum](QRgb pixel) { return uint32_t(qAlpha(pixel)) == maximum; });
    }
    const int coverage = qAlpha(densest);
    if (coverage == 0)
        return qRgb(0, 0, 0);
    const auto straight = [coverage](int premultiplied) {
        return std::clamp(int(std::lround(premultiplied * 255.0 / coverage)), 0, 255);
    };
    const int red = straight(qRed(densest)), green = straight(qGreen(densest)), blue = straight(qBlue(densest));
    for (int y = 0; y < height; ++y)
        if (!rowIsTint(reinterpret_cast<const QRgb*>(image.constScanLine(y)), width, uint32_t(red), uint32_t(green),
                       uint32_t(blue)))
            return std::nullopt;
    return qRgb(red, green, blue);
}

PDFImageStandIns::PDFImageStandIns() = default;

PDFImageStandIns::~PDFImageStandIns()
{
    // Threads still encoding take no further entries; each batch waits for its own.
    for (const std::unique_ptr<Batch>& batch : m_batches)
        batch->next.store(qsizetype(batch->entries.size()));
    m_batches.clear();
}

QImage PDFImageStandIns::standInFor(const QImage& image, QRgb tint)
{
    return standIn(image, tint, std::nullopt);
}

QImage PDFImageStandIns::standInForCoverage(const QImage& coverage, const AlphaLevels& alphaOfLevel, QRgb tint)
{
    if (coverage.format() != QImage::Format_Alpha8)
        return {};
    return standIn(coverage, tint, alphaOfLevel);
}

QImage PDFImageStandIns::standIn(const QImage& image, QRgb tint, const std::optional<AlphaLevels>& alphaOfLevel)
{
    const auto found = m_indexOfImage.constFind(image.cacheKey());
    if (found != m_indexOfImage.cend())
        return m_entries[size_t(*found)]->standIn;
    if (image.isNull() || m_heldBytes + image.sizeInBytes() > kMaxHeldBytes)
        return {};
    m_heldBytes += image.sizeInBytes();
    // Each stand-in is an image of its own (the writer keeps one object per image), all alike.
    QImage standIn(kStandInSize, QImage::Format_Mono);
    standIn.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    standIn.fill(0);
    m_indexOfImage.insert(image.cacheKey(), qsizetype(m_entries.size()));
    auto entry = std::make_unique<Entry>();
    entry->image = image;
    entry->tint = tint;
    entry->alphaOfLevel = alphaOfLevel;
    entry->standIn = standIn;
    m_entries.push_back(std::move(entry));
    return standIn;
}

void PDFImageStandIns::encodeUnclaimed(Entry& entry)
{
    int expected = Unclaimed;
    if (!entry.state.compare_exchange_strong(expected, Claimed, std::memory_order_acq_rel))
        return;
    try {
        const int width = entry.image.width();
        const int height = entry.image.height();
        QByteArray alpha(qsizetype(width) * height, Qt::Uninitialized);
        for (int y = 0; y < height; ++y) {
            uchar* out = reinterpret_cast<uchar*>(alpha.data()) + qsizetype(y) * width;
            if (entry.alphaOfLevel) {
                const uchar* row = entry.image.constScanLine(y);
                const AlphaLevels& levels = *entry.alphaOfLevel;
                for (int x = 0; x < width; ++x)
                    out[x] = levels[row[x]];
            } else {
                const auto* row = reinterpret_cast<const QRgb*>(entry.image.constScanLine(y));
                for (int x = 0; x < width; ++x)
                    out[x] = uchar(qAlpha(row[x]));
            }
        }
        const QByteArray indices(qsizetype((width + 7) / 8) * height, '\0');
        entry.encoded = {entry.image.size(), entry.tint, compressed(alpha), compressed(indices)};
    } catch (...) {
        entry.failure = std::current_exception();
    }
    entry.state.store(Encoded, std::memory_order_release);
    entry.state.notify_all();
}

void PDFImageStandIns::encodeOrWait(Entry& entry)
{
    encodeUnclaimed(entry);
    for (int state = entry.state.load(std::memory_order_acquire); state != Encoded;
         state = entry.state.load(std::memory_order_acquire))
        entry.state.wait(state);
}

void PDFImageStandIns::encodeInBackground()
{
    const qsizetype count = qsizetype(m_entries.size());
    if (m_handedToBatches == count)
        return;
    auto batch = std::make_unique<Batch>();
    for (qsizetype index = m_handedToBatches; index < count; ++index)
        batch->entries.push_back(m_entries[size_t(index)].get());
    m_handedToBatches = count;
    Batch* const taken = batch.get();
    taken->work = [taken] {
        const qsizetype size = qsizetype(taken->entries.size());
        for (qsizetype index = taken->next.fetch_add(1); index < size; index = taken->next.fetch_add(1))
            encodeUnclaimed(*taken->entries[size_t(index)]);
    };
    // The caller does not take a share: as many threads as the pool has free, one per entry at most.
    taken->workers = std::make_unique<PoolWorkers>(qsizetype(taken->entries.size()) + 1, taken->work);
    m_batches.push_back(std::move(batch));
}

std::vector<PDFImageStandIns::EncodedImage> PDFImageStandIns::encodedImages() const
{
    // What the background threads have not claimed is encoded here and on the pool; what they
    // are encoding is waited for.
    concurrentFor(qsizetype(m_entries.size()), [&](qsizetype index) { encodeOrWait(*m_entries[size_t(index)]); });
    std::vector<EncodedImage> encoded;
    encoded.reserve(m_entries.size());
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if (entry->failure)
            std::rethrow_exception(entry->failure);
        encoded.push_back(entry->encoded);
    }
    return encoded;
}
