/*
 * Turns pixels into the bytes of a PNG file held in memory. Both encode functions end in
 * StreamWriter, which pulls strips from an ImageRowSource, cuts each into bands and lets
 * encodeBand filter and deflate the bands in parallel. The pieces are then joined in picture order
 * on the calling thread, the only one that touches the pending stream, the running checksum and
 * the output. Header chunks come first, then the IDAT chunks as they fill, then the checksum and
 * IEND. A failing strip or band gives an empty result rather than a truncated file.
 */
#include "Graphics/PNGImageWriter.h"

#include "Foundation/ConcurrentFor.h"
#include "Graphics/ImageRowSource.h"

#include <QColorSpace>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace PNGImageWriterDetail {

const char kSignature[] = "\x89PNG\r\n\x1a\n";
// Leaves out the terminating NUL that the string literal adds to the array.
constexpr int kSignatureSize = 8;
// A window of 32 KiB. It must agree with the zlib header bytes that write() puts in front of the
// bands.
constexpr int kDeflateWindowBits = 15;
constexpr int kDeflateMemoryLevel = 8;
constexpr qsizetype kMaxChunkData = 1 << 20; // bytes of an IDAT chunk
constexpr uchar kColourTypeRGB = 2;
constexpr uchar kColourTypeRGBA = 6;
constexpr uchar kFilterSub = 1; // each byte less the byte of the pixel to its left

// The length field counts the data alone, while the CRC covers the type and the data. That is why
// start is taken after the length has been appended.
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
    // Rows are half open: firstRow is included, endRow is not.
    int firstRow = 0; // of the strip it is cut from
    int endRow = 0;
    bool last = false;
    QByteArray deflated;
    // The Adler-32 of no bytes is 1, not 0.
    uLong adler = 1;
    // Filtered bytes before deflating; joining the checksums needs this length after the raw rows
    // are gone.
    qsizetype rawSize = 0;
    bool failed = false;
};

// zlib counts its input and output in 32-bit words: longer buffers are fed in pieces.
constexpr qsizetype kMaxDeflateStep = qsizetype(1) << 30; // bytes

// Feeds raw in steps and grows out as needed, then ends with a sync flush or, with finish, the end
// of the deflate stream. The stream must be freshly initialised, because total_out serves as the
// write position in out. On failure out keeps its untrimmed size.
bool deflateAll(z_stream& stream, QByteArray& raw, QByteArray& out, bool finish)
{
    qsizetype fed = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < raw.size()) {
            const qsizetype step = std::min(kMaxDeflateStep, raw.size() - fed);
            stream.next_in = reinterpret_cast<Bytef*>(raw.data() + fed);
            stream.avail_in = uInt(step);
            fed += step;
        }
        // True only once zlib has also consumed the last step, so the flush comes in a call of its
        // own. For 100 raw bytes the first round passes them with Z_NO_FLUSH and the second
        // flushes with no new input.
        const bool allFed = fed == raw.size() && stream.avail_in == 0;
        // Keeping 64 bytes free gives a sync flush room for its marker; with only a few bytes
        // left, zlib could write the marker repeatedly.
        if (out.size() - qsizetype(stream.total_out) < 64)
            out.resize(out.size() + std::max<qsizetype>(out.size() / 2, 4096));
        // Worked out anew each round, since the resize above may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = uInt(std::min(kMaxDeflateStep, out.size() - qsizetype(stream.total_out)));
        const int result = deflate(&stream, allFed ? (finish ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        // Z_BUF_ERROR means only that this call could make no progress, so the loop carries on
        // with more input or room.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // A flush is complete once deflate leaves output room unused.
        if (allFed && !finish && stream.avail_out != 0)
            break;
    }
    out.resize(qsizetype(stream.total_out));
    return true;
}

// Reads the scan lines as QRgb, so the image must have a 32-bit RGB format. Writes to nothing but
// its own band, which lets bands of one image run at the same time.
void encodeBand(const QImage& image, bool alpha, Band& band)
{
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    const int channels = alpha ? 4 : 3;
    // One filter byte and the samples: 100 RGB pixels take 301 bytes.
    const qsizetype rowBytes = qsizetype(image.width()) * channels + 1;
    QByteArray raw(rowBytes * (band.endRow - band.firstRow), Qt::Uninitialized);
    // Holds the current row unfiltered, because the filter subtracts the original left pixel, not
    // the difference already written for it.
    std::vector<uchar> samples(size_t(rowBytes - 1));
    uchar* out = reinterpret_cast<uchar*>(raw.data());
    for (int y = band.firstRow; y < band.endRow; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // PNG stores colour that is not multiplied by alpha. Without an alpha channel in the
            // output the colour is written as it stands.
            const QRgb pixel = alpha && premultiplied ? qUnpremultiply(line[x]) : line[x];
            uchar* sample = samples.data() + qsizetype(x) * channels;
            sample[0] = uchar(qRed(pixel));
            sample[1] = uchar(qGreen(pixel));
            sample[2] = uchar(qBlue(pixel));
            if (alpha)
                sample[3] = uchar(qAlpha(pixel));
        }
        *out++ = kFilterSub;
        // The first pixel has no left neighbour, which the filter counts as zero, so its samples
        // go out unchanged.
        for (int i = 0; i < channels; ++i)
            *out++ = samples[size_t(i)];
        // The difference wraps modulo 256: 10 after 250 is stored as 16, and a reader gets 250 +
        // 16 = 266, which is 10 again. Nothing refers to the row above, so a band needs no rows of
        // its neighbour.
        for (qsizetype i = channels; i < rowBytes - 1; ++i)
            *out++ = uchar(samples[size_t(i)] - samples[size_t(i - channels)]);
    }
    band.rawSize = raw.size();
    band.adler = 1;
    for (qsizetype at = 0; at < raw.size(); at += kMaxDeflateStep) {
        const qsizetype step = std::min(kMaxDeflateStep, raw.size() - at);
        band.adler = adler32(band.adler, reinterpret_cast<const Bytef*>(raw.constData() + at), uInt(step));
    }

    z_stream stream{};
    // A raw stream: the zlib header and checksum are written once around all bands.
    if (deflateInit2(&stream, PNGImageWriter::kCompressionLevel, Z_DEFLATED, -kDeflateWindowBits, kDeflateMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    // A first estimate covering one step of input, with a little extra for the flush; deflateAll
    // enlarges it when it falls short.
    band.deflated.resize(qsizetype(deflateBound(&stream, uLong(std::min(raw.size(), kMaxDeflateStep)))) + 16);
    band.failed = !deflateAll(stream, raw, band.deflated, band.last);
    // Runs after a failure too, as deflateInit2 has allocated the stream's state by then.
    deflateEnd(&stream);
}

// Returns a complete zlib stream with its own header and checksum, unlike the bands. Empty when
// compression fails.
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

// The PNG file around the deflated rows: signature and header first, the rows in IDAT chunks as
// they come, the zlib checksum and the end last.
class StreamWriter {
public:
    explicit StreamWriter(const ImageRowSource& source) : m_source(source), m_alpha(!source.opaque) {}

    // Can be called once per writer: the output is moved out and the checksum has run on. The
    // source is held by reference and must outlive the call.
    QByteArray write()
    {
        const ImageRowSource& source = m_source;
        if (source.size.isEmpty() || !source.rows)
            return {};
        writeHeader();
        m_stream = QByteArray("\x78\x01", 2); // deflate, 32 KiB window, fastest-level hint
        const int height = source.size.height();
        const int stripRows = std::max(1, source.stripRows);
        // Bands short enough that a band's raw rows stay a few tens of megabytes.
        const qsizetype rowBytes = qsizetype(source.size.width()) * (m_alpha ? 4 : 3) + 1;
        // At 4000 RGB pixels a row is 12001 bytes, so 2795 rows would fit and the limit of 64
        // applies. At a million RGBA pixels only 8 rows fit. A row larger than the whole allowance
        // still gets a band of its own.
        const int bandRows = int(std::clamp<qsizetype>(kMaxBandBytes / rowBytes, 1, PNGImageWriter::kRowsPerBand));
        // 250 rows in strips of 100 are asked for as 100, 100 and 50.
        for (int first = 0; first < height; first += stripRows) {
            const int count = std::min(stripRows, height - first);
            const QImage strip = source.rows(first, count);
            if (strip.isNull() || strip.height() != count || strip.width() != source.size.width())
                return {};
            if (!writeStrip(strip, bandRows, first + count == height))
                return {};
        }
        // Covers the filtered bytes of all bands and directly follows the finished deflate data,
        // as the zlib format requires.
        m_stream += bigEndian32(quint32(m_adler));
        flushChunks(true);
        appendChunk(m_out, "IEND", {});
        return std::move(m_out);
    }

private:
    // Keeps each band's raw rows in memory at most this large.
    static constexpr qsizetype kMaxBandBytes = qsizetype(32) << 20;

    // Runs before any IDAT chunk is written, because pHYs and iCCP must precede the pixel data.
    void writeHeader()
    {
        m_out = QByteArray(kSignature, kSignatureSize);
        QByteArray header = bigEndian32(quint32(m_source.size.width())) + bigEndian32(quint32(m_source.size.height()));
        header += char(8); // bits per sample
        header += char(m_alpha ? kColourTypeRGBA : kColourTypeRGB);
        header += QByteArray(3, '\0'); // deflate, adaptive filtering, no interlace
        appendChunk(m_out, "IHDR", header);
        // The same value goes to both axes; the closing 1 sets the unit to the metre.
        if (m_source.dotsPerMeter > 0)
            appendChunk(m_out, "pHYs", bigEndian32(quint32(m_source.dotsPerMeter)) + bigEndian32(quint32(m_source.dotsPerMeter)) + char(1));
        // The first zero byte ends the profile's name and the second selects deflate. If
        // compressing fails, the picture is written without its profile.
        if (m_source.colorSpace.isValid()) {
            const QByteArray profile = compressedProfile(m_source.colorSpace.iccProfile());
            if (!profile.isEmpty())
                appendChunk(m_out, "iCCP", QByteArray("ICC Profile") + '\0' + '\0' + profile);
        }
    }

    bool writeStrip(const QImage& strip, int bandRows, bool lastStrip)
    {
        // Rounds up: 150 rows in bands of 64 give 3 bands, covering rows 0–64, 64–128 and 128–150.
        std::vector<Band> bands(size_t((strip.height() + bandRows - 1) / bandRows));
        for (size_t i = 0; i < bands.size(); ++i) {
            bands[i].firstRow = int(i) * bandRows;
            bands[i].endRow = std::min(strip.height(), bands[i].firstRow + bandRows);
            // Only the final band of the final strip may finish the stream; a reader would stop at
            // an earlier end.
            bands[i].last = lastStrip && i + 1 == bands.size();
        }
        concurrentFor(qsizetype(bands.size()), [&](qsizetype index) { encodeBand(strip, m_alpha, bands[size_t(index)]); });
        // Goes through the bands in picture order, whichever was done first, since both the bytes
        // and the combined checksum depend on it.
        for (const Band& band : bands) {
            if (band.failed)
                return false;
            m_stream += band.deflated;
            m_adler = adler32_combine(m_adler, band.adler, z_off_t(band.rawSize));
        }
        flushChunks(false);
        return true;
    }

    // Moves the deflated bytes into whole IDAT chunks; the rest waits for more, or all at the end.
    void flushChunks(bool all)
    {
        qsizetype at = 0;
        // With 2.5 MiB waiting, two chunks of 1 MiB leave and 0.5 MiB stays, or follows as a third
        // chunk when all is set. Chunk borders need not match bands, because readers join the IDAT
        // data.
        while (m_stream.size() - at >= kMaxChunkData || (all && at < m_stream.size())) {
            const qsizetype size = std::min(kMaxChunkData, m_stream.size() - at);
            appendChunk(m_out, "IDAT", m_stream.mid(at, size));
            at += size;
        }
        m_stream.remove(0, at);
    }

    const ImageRowSource& m_source;
    const bool m_alpha;
    QByteArray m_out;
    QByteArray m_stream; // deflated bytes not yet in a chunk
    uLong m_adler = 1;
};

} // namespace PNGImageWriterDetail

QByteArray PNGImageWriter::encode(const QImage& source)
{
    using namespace PNGImageWriterDetail;
    if (source.isNull())
        return {};
    const QImage::Format format = source.format();
    // Only these three formats are read directly as QRgb; others are converted first.
    const QImage image = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32 ||
                                 format == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                : QImage::Format_RGB32);
    bool opaque = true;
    if (image.hasAlphaChannel()) {
        const int bands = (image.height() + kRowsPerBand - 1) / kRowsPerBand;
        // Elements of char rather than bool: vector<bool> packs its bits, so threads writing
        // neighbouring entries would race on one byte.
        std::vector<char> opaqueBands(static_cast<size_t>(bands), 0);
        concurrentFor(qsizetype(bands), [&](qsizetype index) {
            const int first = int(index) * kRowsPerBand;
            opaqueBands[size_t(index)] = isOpaque(image, first, std::min(image.height(), first + kRowsPerBand));
        });
        // One band with a translucent pixel is enough to keep the alpha channel.
        opaque = std::find(opaqueBands.begin(), opaqueBands.end(), 0) == opaqueBands.end();
    }
    ImageRowSource whole;
    whole.size = image.size();
    whole.opaque = opaque;
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        whole.dotsPerMeter = image.dotsPerMeterX();
    whole.colorSpace = image.colorSpace();
    // A single strip of the full height means rows is called once, so the lambda can ignore its
    // arguments.
    whole.stripRows = image.height();
    whole.rows = [&image](int, int) { return image; };
    return StreamWriter(whole).write();
}

QByteArray PNGImageWriter::encode(const ImageRowSource& source)
{
    if (source.size.width() > kMaxSide || source.size.height() > kMaxSide)
        return {};
    // The source's opaque flag is taken as given: alpha in the strips of a source marked opaque is
    // dropped.
    return PNGImageWriterDetail::StreamWriter(source).write();
}
