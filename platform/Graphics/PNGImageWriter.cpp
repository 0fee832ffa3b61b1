#include "Graphics/PNGImageWriter.h"

#include "Foundation/ConcurrentFor.h"

#include <QColorSpace>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace PNGImageWriterDetail {

const char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kSignatureSize = 8;
constexpr int kDeflateWindowBits = 15;
constexpr int kDeflateMemoryLevel = 8;
constexpr qsizetype kMaxChunkData = 1 << 20; // bytes of an IDAT chunk
constexpr uchar kColourTypeRGB = 2;
constexpr uchar kColourTypeRGBA = 6;
constexpr uchar kFilterSub = 1; // each byte less the byte of the pixel to its left

void appendChunk(QByteArray& out, const char type[4], const QByteArray& data)
{
    uchar length[4];
    qToBigEndian(quint32(data.size()), length);
    out.append(reinterpret_cast<const char*>(length), 4);
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(out.size() - start));
    uchar crcBytes[4];
    qToBigEndian(quint32(crc), crcBytes);
    out.append(reinterpret_cast<const char*>(crcBytes), 4);
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

bool isOpaque(const QImage& image, int firstRow, int endRow)
{
    for (int y = firstRow; y < endRow; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// One band's rows as filtered scanlines (filter byte, then the samples), deflated as a piece of
// a zlib stream: flushed to a byte boundary, or finished for the last band.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    QByteArray deflated;
    uLong adler = 1;
    qsizetype rawSize = 0;
    bool failed = false;
};

void encodeBand(const QImage& image, bool alpha, Band& band)
{
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    const int channels = alpha ? 4 : 3;
    const qsizetype rowBytes = qsizetype(image.width()) * channels + 1;
    QByteArray raw(rowBytes * (band.endRow - band.firstRow), Qt::Uninitialized);
    std::vector<uchar> samples(size_t(rowBytes - 1));
    uchar* out = reinterpret_cast<uchar*>(raw.data());
    for (int y = band.firstRow; y < band.endRow; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = alpha && premultiplied ? qUnpremultiply(line[x]) : line[x];
            uchar* sample = samples.data() + qsizetype(x) * channels;
            sample[0] = uchar(qRed(pixel));
            sample[1] = uchar(qGreen(pixel));
            sample[2] = uchar(qBlue(pixel));
            if (alpha)
                sample[3] = uchar(qAlpha(pixel));
        }
        *out++ = kFilterSub;
        for (int i = 0; i < channels; ++i)
            *out++ = samples[size_t(i)];
        for (qsizetype i = channels; i < rowBytes - 1; ++i)
            *out++ = uchar(samples[size_t(i)] - samples[size_t(i - channels)]);
    }
    band.rawSize = raw.size();
    band.adler = adler32(1, reinterpret_cast<const Bytef*>(raw.constData()), uInt(raw.size()));

    z_stream stream{};
    // A raw stream: the zlib header and checksum are written once around all bands.
    if (deflateInit2(&stream, PNGImageWriter::kCompressionLevel, Z_DEFLATED, -kDeflateWindowBits, kDeflateMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    band.deflated.resize(qsizetype(deflateBound(&stream, uLong(raw.size()))) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(raw.data());
    stream.avail_in = uInt(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    stream.avail_out = uInt(band.deflated.size());
    const int result = deflate(&stream, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    band.failed = band.last ? result != Z_STREAM_END : (result != Z_OK || stream.avail_in != 0);
    band.deflated.resize(band.deflated.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
}

QByteArray compressedProfile(const QByteArray& profile)
{
    uLongf size = compressBound(uLong(profile.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(profile.constData()),
                  uLong(profile.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

} // namespace PNGImageWriterDetail

QByteArray PNGImageWriter::encode(const QImage& source)
{
    using namespace PNGImageWriterDetail;
    if (source.isNull())
        return {};
    const QImage::Format format = source.format();
    const QImage image = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32 ||
                                 format == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                : QImage::Format_RGB32);
    std::vector<Band> bands(size_t((image.height() + kRowsPerBand - 1) / kRowsPerBand));
    for (size_t i = 0; i < bands.size(); ++i) {
        bands[i].firstRow = int(i) * kRowsPerBand;
        bands[i].endRow = std::min(image.height(), bands[i].firstRow + kRowsPerBand);
        bands[i].last = i + 1 == bands.size();
    }
    bool alpha = false;
    if (image.hasAlphaChannel()) {
        std::vector<char> opaque(bands.size());
        concurrentFor(qsizetype(bands.size()), [&](qsizetype index) {
            opaque[size_t(index)] = isOpaque(image, bands[size_t(index)].firstRow, bands[size_t(index)].endRow);
        });
        alpha = std::find(opaque.begin(), opaque.end(), 0) != opaque.end();
    }
    concurrentFor(qsizetype(bands.size()), [&](qsizetype index) { encodeBand(image, alpha, bands[size_t(index)]); });

    QByteArray stream("\x78\x01", 2); // deflate, 32 KiB window, fastest-level hint
    uLong adler = 1;
    for (const Band& band : bands) {
        if (band.failed)
            return {};
        stream += band.deflated;
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawSize));
    }
    stream += bigEndian32(quint32(adler));

    QByteArray out(kSignature, kSignatureSize);
    QByteArray header = bigEndian32(quint32(image.width())) + bigEndian32(quint32(image.height()));
    header += char(8); // bits per sample
    header += char(alpha ? kColourTypeRGBA : kColourTypeRGB);
    header += QByteArray(3, '\0'); // deflate, adaptive filtering, no interlace
    appendChunk(out, "IHDR", header);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        appendChunk(out, "pHYs",
                    bigEndian32(quint32(image.dotsPerMeterX())) + bigEndian32(quint32(image.dotsPerMeterY())) + char(1));
    if (image.colorSpace().isValid()) {
        const QByteArray profile = compressedProfile(image.colorSpace().iccProfile());
        if (!profile.isEmpty())
            appendChunk(out, "iCCP", QByteArray("ICC Profile") + '\0' + '\0' + profile);
    }
    for (qsizetype at = 0; at < stream.size(); at += kMaxChunkData)
        appendChunk(out, "IDAT", stream.mid(at, kMaxChunkData));
    appendChunk(out, "IEND", {});
    return out;
}
