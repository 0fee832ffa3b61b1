#include "Graphics/TIFFImageCodec.h"

#include "Graphics/ImageRep.h"
#include "Graphics/ImageSource.h"

#include <cstdarg>
#include <cstring>
#include <tiffio.h>

namespace TIFFImageCodecDetail {

// A TIFF with more directories than this is refused; real documents hold one or a few.
constexpr int kMaxTIFFPages = 1024;
// No single allocation libtiff makes while reading may exceed this.
constexpr tmsize_t kMaxTIFFSingleAllocation = tmsize_t(2000) * 1024 * 1024; // bytes

// The in-memory file libtiff reads from and writes into.
struct MemoryFile {
    QByteArray bytes;
    qint64 position = 0;
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->bytes.size())
        return 0;
    const qint64 n = std::min<qint64>(size, file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.constData() + file->position, size_t(n));
    file->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0)
        return -1;
    const qint64 end = file->position + size;
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, buffer, size_t(size));
    file->position = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->bytes.size();
    const qint64 target = base + qint64(offset);
    if (offset > toff_t(std::numeric_limits<qint64>::max() / 2) || target < 0)
        return toff_t(-1);
    file->position = target;
    return toff_t(target);
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<MemoryFile*>(handle)->bytes.size()); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int collectError(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    auto* text = static_cast<QString*>(userData);
    if (text->isEmpty())
        *text = QString::fromLocal8Bit(module ? module : "") + QStringLiteral(": ") + QString::fromLocal8Bit(message);
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens the memory file; libtiff's messages go into *errorText instead of the terminal.
TIFF* open(MemoryFile* file, const char* mode, QString* errorText)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectError, errorText);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTIFFSingleAllocation);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                   mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

struct TIFFCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TIFFHandle = std::unique_ptr<TIFF, TIFFCloser>;

enum class Layout { Bilevel, Grey, RGB, RGBA };

Layout layoutFor(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return Layout::Bilevel;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return Layout::Grey;
    default:
        return image.hasAlphaChannel() ? Layout::RGBA : Layout::RGB;
    }
}

bool writePage(TIFF* tiff, const QImage& source, TIFFCompression compression, int pageIndex, int pageCount)
{
    const Layout layout = layoutFor(source);
    QImage image;
    int samples = 1;
    int bits = 8;
    switch (layout) {
    case Layout::Bilevel:
        // Mono rows pack the most significant bit first, as TIFF's FillOrder 1 does; white is 1.
        image = source.convertToFormat(QImage::Format_RGB32)
                    .convertToFormat(QImage::Format_Mono, QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                     Qt::ThresholdDither);
        bits = 1;
        break;
    case Layout::Grey:
        image = source.convertToFormat(QImage::Format_Grayscale8);
        break;
    case Layout::RGB:
        image = source.convertToFormat(QImage::Format_RGB888);
        samples = 3;
        break;
    case Layout::RGBA:
        image = source.convertToFormat(QImage::Format_RGBA8888);
        samples = 4;
        break;
    }
    if (image.isNull())
        return false;

    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (samples == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const int dpmX = source.dotsPerMeterX();
    const int dpmY = source.dotsPerMeterY();
    if (dpmX > 0 && dpmY > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpmX * 0.0254));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpmY * 0.0254));
    }
    if (pageCount > 1) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(pageIndex), uint16_t(pageCount));
    }
    const qsizetype rowBytes = (qsizetype(image.width()) * bits * samples + 7) / 8;
    QByteArray row(rowBytes, '\0');
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(row.data(), image.constScanLine(y), size_t(rowBytes));
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace TIFFImageCodecDetail

QByteArray TIFFImageCodec::encode(const QList<QImage>& pages, TIFFCompression compression, KMError* error)
{
    using namespace TIFFImageCodecDetail;
    const auto fail = [&](const QString& reason) {
        setError(error, imageError(ImageErrorWriteFailed, QStringLiteral("The image could not be written as TIFF."), reason));
        return QByteArray();
    };
    if (compression != TIFFCompression::None && compression != TIFFCompression::LZW
        && compression != TIFFCompression::PackBits)
        return fail(QStringLiteral("Unsupported TIFF compression %1.").arg(int(compression)));
    if (pages.isEmpty())
        return fail(QStringLiteral("There is nothing to write."));
    for (const QImage& page : pages) {
        if (page.isNull())
            return fail(QStringLiteral("An empty image cannot be written."));
    }

    MemoryFile file;
    QString errorText;
    TIFFHandle tiff(open(&file, "w", &errorText));
    if (!tiff)
        return fail(errorText);
    for (int i = 0; i < pages.size(); ++i) {
        if (!writePage(tiff.get(), pages[i], compression, i, int(pages.size())))
            return fail(errorText.isEmpty() ? QStringLiteral("libtiff refused a page.") : errorText);
    }
    tiff.reset(); // flushes the last directory into file.bytes
    if (!errorText.isEmpty())
        return fail(errorText);
    return file.bytes;
}

int TIFFImageCodec::pageCount(const QByteArray& data)
{
    using namespace TIFFImageCodecDetail;
    MemoryFile file{data, 0};
    QString errorText;
    TIFFHandle tiff(open(&file, "rm", &errorText));
    if (!tiff)
        return 0;
    int count = 1;
    while (count < kMaxTIFFPages && TIFFReadDirectory(tiff.get()))
        ++count;
    return count;
}

TIFFImageCodec::Page TIFFImageCodec::decode(const QByteArray& data, int index, KMError* error)
{
    using namespace TIFFImageCodecDetail;
    const auto fail = [&](const QString& reason, ImageErrorCode code = ImageErrorCorrupt) {
        setError(error, imageError(code, QStringLiteral("The TIFF image could not be read."), reason));
        return Page();
    };
    MemoryFile file{data, 0};
    QString errorText;
    TIFFHandle tiff(open(&file, "rm", &errorText));
    if (!tiff)
        return fail(errorText);
    if (index < 0 || index >= kMaxTIFFPages || !TIFFSetDirectory(tiff.get(), tdir_t(index)))
        return fail(QStringLiteral("There is no page %1.").arg(index));

    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (width == 0 || height == 0)
        return fail(QStringLiteral("The page has no pixels."));
    if (quint64(width) * height > quint64(ImageSource::kMaxImagePixels) || width > uint32_t(ImageSource::kMaxImageSide)
        || height > uint32_t(ImageSource::kMaxImageSide))
        return fail(QStringLiteral("%1 × %2 pixels").arg(width).arg(height), ImageErrorTooLarge);

    QImage image(int(width), int(height), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return fail(QStringLiteral("Out of memory for %1 × %2 pixels.").arg(width).arg(height), ImageErrorTooLarge);
    // RGBA raster words hold R in the lowest byte, which is RGBA8888's byte order in memory.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the TIFF raster layout assumes a little-endian host");
    if (image.bytesPerLine() != qsizetype(width) * 4)
        return fail(QStringLiteral("Unexpected row padding."));
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(image.bits()),
                                   ORIENTATION_TOPLEFT, 0))
        return fail(errorText.isEmpty() ? QStringLiteral("The pixel data is damaged.") : errorText);

    Page page;
    page.image = image;
    page.bitsPerSample = bits;
    page.samplesPerPixel = samples;
    page.compression = compression;
    page.isFloatingPoint = sampleFormat == SAMPLEFORMAT_IEEEFP;
    return page;
}
