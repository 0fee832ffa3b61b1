#include "Graphics/JPEGImageWriter.h"

#include "Foundation/SystemLibrary.h"
#include "Graphics/ImageRep.h"
#include "Graphics/ImageRowSource.h"

#include <QColorSpace>
#include <QImage>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>

namespace JPEGImageWriterDetail {

constexpr double kInchesPerMetre = 0.0254;
constexpr int kDensityDotsPerInch = 1; // JFIF density unit
constexpr size_t kOutputChunk = size_t(1) << 20; // bytes handed on to the output at a time

// The functions of libjpeg the writer calls, resolved when the first JPEG is written.
struct JPEGFunctions {
    decltype(&jpeg_std_error) stdError = nullptr;
    decltype(&jpeg_CreateCompress) createCompress = nullptr;
    decltype(&jpeg_set_defaults) setDefaults = nullptr;
    decltype(&jpeg_set_quality) setQuality = nullptr;
    decltype(&jpeg_start_compress) startCompress = nullptr;
    decltype(&jpeg_write_icc_profile) writeICCProfile = nullptr;
    decltype(&jpeg_write_scanlines) writeScanlines = nullptr;
    decltype(&jpeg_finish_compress) finishCompress = nullptr;
    decltype(&jpeg_destroy_compress) destroyCompress = nullptr;
};

const JPEGFunctions* jpegFunctions(QString* failure)
{
    return systemLibraryFunctions<JPEGFunctions>(
        MORVANE_JPEG_LIBRARY,
        [](SystemLibrary& library, JPEGFunctions& f) {
            return library.resolve(f.stdError, "jpeg_std_error") && library.resolve(f.createCompress, "jpeg_CreateCompress")
                && library.resolve(f.setDefaults, "jpeg_set_defaults") && library.resolve(f.setQuality, "jpeg_set_quality")
                && library.resolve(f.startCompress, "jpeg_start_compress")
                && library.resolve(f.writeICCProfile, "jpeg_write_icc_profile")
                && library.resolve(f.writeScanlines, "jpeg_write_scanlines")
                && library.resolve(f.finishCompress, "jpeg_finish_compress")
                && library.resolve(f.destroyCompress, "jpeg_destroy_compress");
        },
        failure);
}

// libjpeg reports a failure by calling error_exit, which must not return: it jumps back to the
// call that failed, with libjpeg's message kept.
struct Errors {
    jpeg_error_mgr manager; // first: libjpeg hands the callbacks a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void exitOnError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (corrupt input, which a writer does not read) are not printed.
void ignoreMessage(j_common_ptr) {}

// The compressed bytes collected into a byte array, a chunk at a time.
struct Destination {
    jpeg_destination_mgr manager; // first, as for Errors
    QByteArray* out = nullptr;
    std::vector<JOCTET>* chunk = nullptr;
    bool outOfMemory = false;
};

void startChunk(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    destination->manager.next_output_byte = destination->chunk->data();
    destination->manager.free_in_buffer = destination->chunk->size();
}

// Appends the chunk's first count bytes; false when memory ran out.
bool appendChunk(Destination* destination, size_t count)
{
    try {
        destination->out->append(reinterpret_cast<const char*>(destination->chunk->data()), qsizetype(count));
        return true;
    } catch (const std::bad_alloc&) {
        destination->outOfMemory = true;
        return false;
    }
}

boolean chunkFull(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    // A full chunk: libjpeg's free count is not to be trusted here.
    if (!appendChunk(destination, destination->chunk->size()))
        (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    startChunk(info);
    return TRUE;
}

void endChunks(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    if (!appendChunk(destination, destination->chunk->size() - destination->manager.free_in_buffer))
        (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
}

// Calls into libjpeg, false when it failed. Nothing with a destructor lives between the jump's
// target and libjpeg's call of error_exit: call only calls libjpeg.
template <typename Call>
bool guarded(Errors& errors, const Call& call)
{
    if (setjmp(errors.jump))
        return false;
    call();
    return true;
}

// Strip pixels as libjpeg takes them without a conversion: RGB32 is B, G, R, X in memory on a
// little-endian machine and X, R, G, B on a big-endian one.
constexpr J_COLOR_SPACE kRGB32ColourSpace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

QByteArray failed(KMError* error, const QString& reason)
{
    setError(error, imageError(ImageErrorWriteFailed, QStringLiteral("The image could not be written as JPEG."), reason));
    return {};
}

} // namespace JPEGImageWriterDetail

QByteArray JPEGImageWriter::encode(const ImageRowSource& source, int quality, KMError* error)
{
    using namespace JPEGImageWriterDetail;
    if (source.size.isEmpty() || !source.rows)
        return failed(error, QStringLiteral("There is nothing to write."));
    if (source.size.width() > kMaxSide || source.size.height() > kMaxSide)
        return failed(error, QStringLiteral("JPEG pictures are at most %1 pixels a side.").arg(kMaxSide));
    QString failure;
    const JPEGFunctions* jpeg = jpegFunctions(&failure);
    if (!jpeg)
        return failed(error, failure);

    QByteArray out;
    std::vector<JOCTET> chunk(kOutputChunk);
    Destination destination;
    destination.out = &out;
    destination.chunk = &chunk;
    destination.manager.init_destination = startChunk;
    destination.manager.empty_output_buffer = chunkFull;
    destination.manager.term_destination = endChunks;
    Errors errors{};
    jpeg_compress_struct info{};
    info.err = jpeg->stdError(&errors.manager);
    errors.manager.error_exit = exitOnError;
    errors.manager.output_message = ignoreMessage;
    if (!guarded(errors, [&] { jpeg->createCompress(&info, JPEG_LIB_VERSION, sizeof(info)); }))
        return failed(error, QString::fromLocal8Bit(errors.message));
    const auto destroy = qScopeGuard([&] { jpeg->destroyCompress(&info); });
    const auto libjpegFailed = [&] {
        return failed(error, destination.outOfMemory ? QStringLiteral("There is not enough memory for the compressed picture.")
                                                     : QString::fromLocal8Bit(errors.message));
    };

    info.dest = &destination.manager;
    info.image_width = JDIMENSION(source.size.width());
    info.image_height = JDIMENSION(source.size.height());
    info.input_components = 4;
    info.in_color_space = kRGB32ColourSpace;
    const int clampedQuality = std::clamp(quality, 0, kMaxQuality);
    const QByteArray profile = source.colorSpace.isValid() ? source.colorSpace.iccProfile() : QByteArray();
    if (!guarded(errors, [&] {
            jpeg->setDefaults(&info);
            jpeg->setQuality(&info, clampedQuality, TRUE);
            if (source.dotsPerMeter > 0) {
                info.density_unit = kDensityDotsPerInch;
                info.X_density = info.Y_density = UINT16(std::lround(source.dotsPerMeter * kInchesPerMetre));
            }
            jpeg->startCompress(&info, TRUE);
            if (!profile.isEmpty())
                jpeg->writeICCProfile(&info, reinterpret_cast<const JOCTET*>(profile.constData()), unsigned(profile.size()));
        }))
        return libjpegFailed();

    const int height = source.size.height();
    const int stripRows = std::max(1, source.stripRows);
    std::vector<JSAMPROW> rows;
    for (int first = 0; first < height; first += stripRows) {
        const int count = std::min(stripRows, height - first);
        QImage strip = source.rows(first, count);
        if (strip.isNull() || strip.height() != count || strip.width() != source.size.width())
            return failed(error, QStringLiteral("The picture's rows could not be drawn."));
        if (strip.format() != QImage::Format_RGB32 && strip.format() != QImage::Format_ARGB32 &&
            strip.format() != QImage::Format_ARGB32_Premultiplied)
            strip = strip.convertToFormat(QImage::Format_RGB32);
        rows.resize(size_t(count));
        for (int y = 0; y < count; ++y)
            rows[size_t(y)] = const_cast<JSAMPROW>(strip.constScanLine(y));
        // libjpeg takes all the rows it is given: it only suspends for a destination that asks.
        if (!guarded(errors, [&] { jpeg->writeScanlines(&info, rows.data(), JDIMENSION(count)); }))
            return libjpegFailed();
    }
    if (!guarded(errors, [&] { jpeg->finishCompress(&info); }))
        return libjpegFailed();
    return out;
}
