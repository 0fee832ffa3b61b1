/*
 * Turns bytes into gzip or bzip2 streams and back, calling zlib directly and bzip2 through a table
 * of function pointers resolved at run time. Both directions feed input in slices of at most 1 GiB
 * and take output in chunks of 256 KiB. Decompression has two layers: a loop for the format pushes
 * its output into a sink, and decompress supplies the sinks and decides whether the output is kept
 * or the loop is run a second time. A sink that returns false ends the loop as Stopped without an
 * error; decompress then sets one.
 */
#include "KytoFoundation/KFDataCompression.h"

#include "Foundation/SystemLibrary.h"

#include <bzlib.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

const QString KFDataCompression::KFDataCompressionErrorDomain = QStringLiteral("KFDataCompressionErrorDomain");

namespace KFDataCompressionDetail {

using KFDataCompression::KFDataCompressionErrorDomain;

constexpr qsizetype kChunkBytes = 256 * 1024; // output comes (and compressed output grows) by this much at a time
constexpr int kGzipLevel = 9;
constexpr int kGzipWindowBits = 15 + 16; // 32 KiB window, gzip wrapper
constexpr int kBzip2BlockSize = 9;       // 900 KB blocks, the best compression

// The bzip2 library, opened on the first bzip2 data of a run.
struct Bzip2Functions {
    // Taking the types from bzlib.h keeps the pointers in step with the library's declared
    // signatures.
    decltype(&BZ2_bzDecompressInit) decompressInit = nullptr;
    decltype(&BZ2_bzDecompress) decompress = nullptr;
    decltype(&BZ2_bzDecompressEnd) decompressEnd = nullptr;
    decltype(&BZ2_bzCompressInit) compressInit = nullptr;
    decltype(&BZ2_bzCompress) compress = nullptr;
    decltype(&BZ2_bzCompressEnd) compressEnd = nullptr;
};

// Null, with *failure saying why, when the library cannot be opened.
const Bzip2Functions* bzip2Functions(QString* failure)
{
    return systemLibraryFunctions<Bzip2Functions>(
        MORVANE_BZIP2_LIBRARY,
        [](SystemLibrary& library, Bzip2Functions& f) {
            // The chain succeeds only when all six functions are found, so a partly resolved table
            // counts as a failure.
            return library.resolve(f.decompressInit, "BZ2_bzDecompressInit") && library.resolve(f.decompress, "BZ2_bzDecompress")
                && library.resolve(f.decompressEnd, "BZ2_bzDecompressEnd") && library.resolve(f.compressInit, "BZ2_bzCompressInit")
                && library.resolve(f.compress, "BZ2_bzCompress") && library.resolve(f.compressEnd, "BZ2_bzCompressEnd");
        },
        failure);
}

KMError corrupt(const QString& format, const QString& reason)
{
    return KMError(KFDataCompressionErrorDomain, KFDataCompression::CorruptData,
                   QStringLiteral("The %1 data could not be decompressed.").arg(format), reason);
}

KMError tooLarge(qint64 maximumBytes)
{
    return KMError(KFDataCompressionErrorDomain, KFDataCompression::OutputTooLarge,
                   QStringLiteral("The compressed data expands to more than the allowed size."),
                   QStringLiteral("The limit is %1 bytes.").arg(maximumBytes));
}

bool startsWithGzip(const char* p, qsizetype n)
{
    // The casts matter where char is signed: 0x8b would otherwise compare as a negative number.
    return n >= 2 && uchar(p[0]) == 0x1f && uchar(p[1]) == 0x8b;
}

bool startsWithBzip2(const char* p, qsizetype n)
{
    return n >= 4 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9';
}

// Both libraries take 32-bit counts; larger buffers are fed in slices of this size.
constexpr qsizetype kSliceBytes = qsizetype(1) << 30;

// The input of one stream, handed over a slice at a time.
class Input {
public:
    // Keeps a pointer into data without owning it, so the array must outlive this object and stay
    // unmodified.
    explicit Input(const QByteArray& data) : m_next(data.constData()), m_left(data.size()) {}
    // Gives the stream its next slice once it has used up the last one.
    template <typename Byte, typename Count>
    void refill(Byte*& nextIn, Count& availIn)
    {
        // Replacing a slice that still has unread bytes would skip them, so a call with input
        // pending does nothing. With 2.5 GiB of data the slices are 1 GiB, 1 GiB and 0.5 GiB.
        if (availIn != 0 || m_left == 0)
            return;
        const qsizetype slice = std::min(m_left, kSliceBytes);
        // The cast drops const because the stream structures may declare a non-const input
        // pointer; the libraries only read through it.
        nextIn = reinterpret_cast<Byte*>(const_cast<char*>(m_next));
        availIn = Count(slice);
        m_next += slice;
        m_left -= slice;
    }
    // Bytes not yet handed to the stream.
    qsizetype left() const { return m_left; }

private:
    const char* m_next;
    qsizetype m_left;
};

KMError compressionFailed()
{
    return KMError(KFDataCompressionErrorDomain, KFDataCompression::CompressionFailed,
                   QStringLiteral("The data could not be compressed."));
}

// What a decompressor hands each piece of output to; false stops it.
using Sink = std::function<bool(const char* bytes, qsizetype size)>;

// Failed means that the loop has already set the error; Stopped means that the sink refused output
// and the caller must explain why.
enum class Run { Done, Stopped, Failed };

// Output is kept as it comes up to this many bytes; a larger result is first measured and then
// decompressed again straight into a buffer of its exact size, so that memory never grows past
// the result (or, for data over the bound, past this) plus one chunk.
constexpr qsizetype kKeptWhileMeasuringBytes = qsizetype(32) << 20;

// Inflates the members of a gzip file one after another into the sink. The output buffer is
// reused, so a sink must copy the bytes it wants to keep before it returns.
Run gunzipInto(const QByteArray& data, KMError* error, const Sink& sink)
{
    // Zeroed fields make zlib use its own allocator and start with no input.
    z_stream zs{};
    if (inflateInit2(&zs, kGzipWindowBits) != Z_OK)
        return setError(error, corrupt("gzip", "The decompressor could not start.")), Run::Failed;
    std::vector<char> chunk(kChunkBytes);
    Input input(data);
    Run run = Run::Failed;
    for (;;) {
        input.refill(zs.next_in, zs.avail_in);
        zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_out = uInt(chunk.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(chunk.size()) - qsizetype(zs.avail_out);
        // Output is delivered before rc is examined, because the call that ends a member, or meets
        // damage, can also produce bytes.
        if (produced > 0 && !sink(chunk.data(), produced)) {
            run = Run::Stopped;
            break;
        }
        if (rc == Z_STREAM_END) {
            // What this member did not use: the unread part of the slice plus the slices not yet
            // handed over. With 100 bytes of data and 20 left, the next member must start at
            // offset 80.
            const qsizetype rest = qsizetype(zs.avail_in) + input.left();
            if (rest == 0) {
                run = Run::Done;
                break;
            }
            // Another gzip member may follow; anything else is damage.
            if (!startsWithGzip(data.constData() + (data.size() - rest), rest)) {
                setError(error, corrupt("gzip", "Unexpected bytes follow the compressed data."));
                break;
            }
            // The reset leaves next_in and avail_in alone, so the next round goes on at the first
            // byte of the following member.
            inflateReset(&zs);
            continue;
        }
        // Z_BUF_ERROR means that no progress was possible. The output buffer is fresh in each
        // round, so with the input used up the cause is a missing end of stream.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && input.left() == 0) {
            setError(error, corrupt("gzip", "The data ends early."));
            break;
        }
        // Z_BUF_ERROR with input still to come is not fatal, as the next round refills. Other
        // codes end the run, including a request for a preset dictionary.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            setError(error, corrupt("gzip", QString::fromLatin1(zs.msg ? zs.msg : "invalid data")));
            break;
        }
    }
    inflateEnd(&zs);
    return run;
}

// Follows the same contract as gunzipInto, with two differences: the library may fail to open, and
// a further stream needs a new decompressor because bzip2 has no reset call.
Run bunzip2Into(const QByteArray& data, KMError* error, const Sink& sink)
{
    QString failure;
    const Bzip2Functions* bz2 = bzip2Functions(&failure);
    if (!bz2)
        return setError(error, corrupt("bzip2", failure)), Run::Failed;
    bz_stream bz{};
    if (bz2->decompressInit(&bz, 0, 0) != BZ_OK)
        return setError(error, corrupt("bzip2", "The decompressor could not start.")), Run::Failed;
    std::vector<char> chunk(kChunkBytes);
    Input input(data);
    Run run = Run::Failed;
    for (;;) {
        input.refill(bz.next_in, bz.avail_in);
        bz.next_out = chunk.data();
        bz.avail_out = unsigned(chunk.size());
        // Noted before the call, since bzip2 returns BZ_OK even when it had nothing to read; the
        // check for a cut-short stream below needs to know that.
        const unsigned inBefore = bz.avail_in;
        const int rc = bz2->decompress(&bz);
        const qsizetype produced = qsizetype(chunk.size()) - qsizetype(bz.avail_out);
        if (produced > 0 && !sink(chunk.data(), produced)) {
            run = Run::Stopped;
            break;
        }
        if (rc == BZ_STREAM_END) {
            const qsizetype rest = qsizetype(bz.avail_in) + input.left();
            if (rest == 0) {
                run = Run::Done;
                break;
            }
            if (!startsWithBzip2(data.constData() + (data.size() - rest), rest)) {
                setError(error, corrupt("bzip2", "Unexpected bytes follow the compressed data."));
                break;
            }
            // A new stream follows: restart the decompressor where this one ended.
            char* restIn = bz.next_in;
            const unsigned restAvail = bz.avail_in;
            // Ending the stream frees its state, and the zeroing after it wipes the input
            // position, which is why both input fields were saved first.
            bz2->decompressEnd(&bz);
            bz = bz_stream{};
            if (bz2->decompressInit(&bz, 0, 0) != BZ_OK) {
                setError(error, corrupt("bzip2", "The decompressor could not start."));
                // The old stream has been ended and the new one did not start, so this leaves
                // without passing the decompressEnd below.
                return Run::Failed;
            }
            bz.next_in = restIn;
            bz.avail_in = restAvail;
            continue;
        }
        if (rc != BZ_OK) {
            setError(error, corrupt("bzip2", QStringLiteral("The data is damaged (code %1).").arg(rc)));
            break;
        }
        // Given no input and producing nothing: the stream was cut short.
        if (inBefore == 0 && produced == 0) {
            setError(error, corrupt("bzip2", "The data ends early."));
            break;
        }
    }
    bz2->decompressEnd(&bz);
    return run;
}

// Runs the loop once with a sink that counts and, for small results, keeps the output. A larger
// result is counted only, then the loop runs again into a buffer of the exact size. This trades
// time for memory: growing one array could need the old and the new block at once.
std::optional<QByteArray> decompress(Run (*into)(const QByteArray&, KMError*, const Sink&), const QByteArray& data,
                                     KMError* error, qint64 maximumBytes)
{
    QByteArray kept;
    qint64 total = 0;
    bool measuring = false;
    const Run first = into(data, error, [&](const char* bytes, qsizetype size) {
        // Written as a subtraction so that the sum cannot overflow. With a limit of 100 and a
        // total of 90, a piece of 10 passes and a piece of 11 stops the run; total thus never
        // exceeds the limit.
        if (size > maximumBytes - total)
            return false;
        total += size;
        if (!measuring && total <= kKeptWhileMeasuringBytes) {
            kept.append(bytes, size);
        } else if (!measuring) {
            // Crossing the bound drops what was kept, and later pieces are just counted. With full
            // chunks, the 128th brings the total to exactly 32 MiB and is still kept; the 129th
            // switches over.
            measuring = true;
            kept = QByteArray();
        }
        return true;
    });
    if (first == Run::Stopped)
        return setError(error, tooLarge(maximumBytes)), std::nullopt;
    if (first == Run::Failed)
        return std::nullopt;
    // A stream that expands to nothing is a success, so it gives an empty array that is not null.
    if (!measuring)
        return kept.isNull() ? QByteArray("") : kept;
    // Left uninitialised because the array is returned only if the second run fills it to the last
    // byte.
    QByteArray out(qsizetype(total), Qt::Uninitialized);
    qsizetype at = 0;
    const Run second = into(data, error, [&](const char* bytes, qsizetype size) {
        // Guards the copy: the buffer has exactly the measured size, so a longer second run must
        // stop here.
        if (size > out.size() - at)
            return false;
        std::memcpy(out.data() + at, bytes, size_t(size));
        at += size;
        return true;
    });
    if (second != Run::Done || at != out.size())
        return setError(error, corrupt("compressed", "The data decompressed differently the second time.")), std::nullopt;
    return out;
}

// Deflates into an array that grows by one chunk per round. Null means failure; a successful
// result has at least the gzip header and trailer.
QByteArray gzip(const QByteArray& data, KMError* error)
{
    z_stream zs{};
    if (deflateInit2(&zs, kGzipLevel, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        setError(error, compressionFailed());
        return {};
    }
    QByteArray out;
    qsizetype used = 0;
    Input input(data);
    int rc = Z_OK;
    do {
        input.refill(zs.next_in, zs.avail_in);
        out.resize(used + kChunkBytes);
        // Computed anew in each round, since the resize may have moved the buffer.
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        zs.avail_out = uInt(kChunkBytes);
        // Z_FINISH may be given while the last slice is still being read, but must then be
        // repeated until Z_STREAM_END. That holds here because left() stays 0 once the last slice
        // is handed over.
        rc = deflate(&zs, input.left() == 0 ? Z_FINISH : Z_NO_FLUSH);
        // Adds just the bytes written, so the next round continues directly behind them and the
        // final resize cuts off the unused tail.
        used += kChunkBytes - qsizetype(zs.avail_out);
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        setError(error, compressionFailed());
        return {};
    }
    out.resize(used);
    return out;
}

QByteArray bzip2(const QByteArray& data, KMError* error)
{
    const Bzip2Functions* bz2 = bzip2Functions(nullptr);
    bz_stream bz{};
    if (!bz2 || bz2->compressInit(&bz, kBzip2BlockSize, 0, 0) != BZ_OK) {
        setError(error, compressionFailed());
        return {};
    }
    QByteArray out;
    qsizetype used = 0;
    Input input(data);
    int rc = BZ_RUN_OK;
    do {
        input.refill(bz.next_in, bz.avail_in);
        out.resize(used + kChunkBytes);
        bz.next_out = out.data() + used;
        bz.avail_out = unsigned(kChunkBytes);
        // Finishing starts only after the last input byte is consumed, because bzip2 does not
        // allow the input to change once BZ_FINISH has been given. From then on the condition
        // stays true, and the calls repeat until BZ_STREAM_END.
        rc = bz2->compress(&bz, input.left() == 0 && bz.avail_in == 0 ? BZ_FINISH : BZ_RUN);
        used += kChunkBytes - qsizetype(bz.avail_out);
    } while (rc == BZ_RUN_OK || rc == BZ_FINISH_OK);
    bz2->compressEnd(&bz);
    if (rc != BZ_STREAM_END) {
        setError(error, compressionFailed());
        return {};
    }
    out.resize(used);
    return out;
}

} // namespace KFDataCompressionDetail

QByteArray KFDataCompression::compressedData(const QByteArray& data, Method method, KMError* error)
{
    // Returns the caller's bytes with no marker, so a reader must tell plain data from compressed
    // data by its first bytes, as compressionOf does.
    if (method == Method::None || data.size() < kMinimumCompressibleBytes)
        return data;
    if (method == Method::Gzip)
        return KFDataCompressionDetail::gzip(data, error);
    if (method == Method::Bzip2)
        return KFDataCompressionDetail::bzip2(data, error);
    // Smallest runs both compressors in full and holds both results until the sizes are compared.
    QByteArray gz = KFDataCompressionDetail::gzip(data, error);
    QByteArray bz = KFDataCompressionDetail::bzip2(data, error);
    // If one compressor failed, the other's result is used; the return value is null only when
    // both failed.
    if (gz.isNull() || bz.isNull())
        return gz.isNull() ? bz : gz;
    // gzip wins a tie.
    return bz.size() < gz.size() ? bz : gz;
}

KFDataCompression::Method KFDataCompression::compressionOf(const QByteArray& data)
{
    if (KFDataCompressionDetail::startsWithGzip(data.constData(), data.size()))
        return Method::Gzip;
    if (KFDataCompressionDetail::startsWithBzip2(data.constData(), data.size()))
        return Method::Bzip2;
    return Method::None;
}

std::optional<QByteArray> KFDataCompression::decompressedData(const QByteArray& data, KMError* error,
                                                              qint64 maximumBytes)
{
    // The Method chosen when compressing is not needed here, as the content decides. Unrecognised
    // bytes take the default branch and come back unchanged.
    switch (compressionOf(data)) {
    case Method::Gzip:
        return KFDataCompressionDetail::decompress(KFDataCompressionDetail::gunzipInto, data, error, maximumBytes);
    case Method::Bzip2:
        return KFDataCompressionDetail::decompress(KFDataCompressionDetail::bunzip2Into, data, error, maximumBytes);
    default:
        return data;
    }
}
