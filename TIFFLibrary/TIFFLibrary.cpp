// The TIFF library module: TIFF reading and writing for the platform layer's TIFFImageCodec,
// which loads this module on first use.
#include "Graphics/TIFFLibraryInterface.h"

#include "Graphics/ImageRep.h"
#include "Graphics/ImageRowSource.h"
#include "Graphics/ImageSource.h"

#include <QColorSpace>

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
    // May lie past the end after a seek; a read there gives 0 bytes.
    qint64 position = 0;
};

// Copies what is left from position, at most size bytes: with 10 bytes and position 8, a request
// for 4 copies 2 and moves position to 10. A short count is how libtiff learns that the file has
// ended.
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

// Overwrites in place and grows the file only when the write passes its end: 100 bytes, position
// 90 and size 20 give 110 bytes. libtiff goes back to patch offsets it wrote earlier, so the bytes
// around a write must stay.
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

// Any whence other than SEEK_CUR and SEEK_END counts from the start. toff_t is unsigned, so a
// negative distance arrives as a huge number and is refused. A refused seek leaves position where
// it was.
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

// The MemoryFile belongs to the function that opened it, so there is nothing to release here.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<MemoryFile*>(handle)->bytes.size()); }
// Returning 0 says that the file cannot be mapped, so libtiff reads through readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Keeps the first message, as "module: text", and drops later ones until the caller's string is
// empty again. Text beyond the 512-byte buffer is cut off. Returning 1 tells libtiff that the
// message is handled, so its global handler does not print it.
int collectError(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    auto* text = static_cast<QString*>(userData);
    if (text->isEmpty())
        *text = QString::fromLocal8Bit(module ? module : "") + QStringLiteral(": ") + QString::fromLocal8Bit(message);
    return 1;
}

// The 1 marks the warning as handled, which keeps it off the terminal; it does not make a read or
// write fail.
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens the memory file; libtiff's messages go into *errorText instead of the terminal.
TIFF* open(MemoryFile* file, const char* mode, QString* errorText)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectError, errorText);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    // A damaged header can ask for enormous buffers; past this limit libtiff fails the call
    // instead of allocating.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTIFFSingleAllocation);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                   mapProc, unmapProc, options);
    // The handle keeps its own copy of the settings, so the options can go whether or not the open
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// For a file being written, TIFFClose still flushes, so it can call writeProc and collectError.
// The MemoryFile and the error string must outlive the handle.
struct TIFFCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TIFFHandle = std::unique_ptr<TIFF, TIFFCloser>;

enum class Layout { Bilevel, Grey, RGB, RGBA };

// Chooses what is stored from the pixel format. Formats other than mono and greyscale, palette
// images among them, are stored as colour, with a fourth sample when they have alpha.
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

// The tags of a page of size, before its rows.
void writeFields(TIFF* tiff, QSize size, int bits, int samples, TIFFCompression compression, int dpmX, int dpmY,
                 const QColorSpace& colorSpace)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // One sample is grey or bilevel, with 0 as black; writePage prepares its mono rows to match.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    // Both writers pass RGBA8888 rows, whose colours are not multiplied by alpha, so the extra
    // sample is marked as unassociated.
    if (samples == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // The enum value goes into the tag as it stands, so the numbers of TIFFCompression must be
    // TIFF's own compression codes.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression));
    // The 0 leaves the number of rows to libtiff, which works it out from the row size and the
    // codec. The size, sample and compression tags must therefore be set first.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    // QImage counts dots per metre and the tag dots per inch: 2835 × 0.0254 is about 72. Without a
    // resolution for both axes the tags are left out.
    if (dpmX > 0 && dpmY > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpmX * 0.0254));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpmY * 0.0254));
    }
    // The profile travels with the pixels, so readers show the colours the image was made in.
    const QByteArray icc = colorSpace.isValid() ? colorSpace.iccProfile() : QByteArray();
    if (!icc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
}

// Converts source to one of the four stored layouts, then writes its tags, its rows and its
// directory in that order. False means a failed conversion or a refusal by libtiff, whose message,
// if there is one, is in the string given to open().
bool writePage(TIFF* tiff, const QImage& source, TIFFCompression compression, int pageIndex, int pageCount)
{
    const Layout layout = layoutFor(source);
    QImage image;
    int samples = 1;
    int bits = 8;
    switch (layout) {
    // Going through RGB32 first applies the source's own colour table, so a mono image whose index
    // 0 is white still ends up with white as 1.
    case Layout::Bilevel:
        // Mono rows pack the most significant bit first, as TIFF's FillOrder 1 does; white is 1.
        image = source.convertToFormat(QImage::Format_RGB32)
                    .convertToFormat(QImage::Format_Mono, QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                     Qt::ThresholdDither);
        bits = 1;
        break;
    // 16-bit grey is reduced to 8 bits here, as bits stays 8 for this layout.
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
    // A conversion that cannot get its memory gives a null image.
    if (image.isNull())
        return false;

    writeFields(tiff, image.size(), bits, samples, compression, source.dotsPerMeterX(), source.dotsPerMeterY(),
                source.colorSpace());
    // Page numbers count from 0: the second of three pages stores 1 and 3. A single image carries
    // neither tag.
    if (pageCount > 1) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(pageIndex), uint16_t(pageCount));
    }
    // Rows are rounded up to whole bytes: 10 bilevel pixels take (10 + 7) / 8 = 2. QImage also
    // pads its rows to 4 bytes, so 10 RGB pixels use 30 of 32 bytes, and the padding must not be
    // written.
    const qsizetype rowBytes = (qsizetype(image.width()) * bits * samples + 7) / 8;
    QByteArray row(rowBytes, '\0');
    for (int y = 0; y < image.height(); ++y) {
        // libtiff may alter the buffer it is given while encoding, so it gets a copy and not the
        // image's row.
        std::memcpy(row.data(), image.constScanLine(y), size_t(rowBytes));
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
            return false;
    }
    // Closes this page's directory; the next writeFields starts a new one.
    return TIFFWriteDirectory(tiff) != 0;
}


// How a page's samples map onto the decoded image, when they can be converted row by row
// straight into it; anything else goes through libtiff's RGBA interface.
struct SampleLayout {
    enum Kind { Bilevel, Grey, GreyAlpha, RGB, RGBA, Other } kind = Other;
    int bits = 8;             // per sample: 1 for Bilevel, else 8 or 16
    int samples = 1;          // per pixel, extra samples included
    int alphaIndex = -1;      // sample index of alpha
    bool unassociated = false;// alpha not yet multiplied into the colour
    // 0 stands for white: grey samples are inverted, and bilevel pages get a swapped colour table.
    bool whiteIsZero = false;
};

// The tags that decide how a page is read. The initial values stand where a tag is missing and
// libtiff has no default to give.
struct PageHeader {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    uint16_t extraCount = 0;
    // Points into libtiff's storage for the current directory, so it must be used before the
    // handle closes or moves to another page.
    const uint16_t* extraTypes = nullptr;
};

PageHeader readHeader(TIFF* tiff)
{
    PageHeader h;
    // TIFFGetField leaves its target alone when the tag is missing, so a page without a size keeps
    // 0, which decode refuses.
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &h.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &h.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &h.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &h.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &h.sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &h.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &h.extraCount, &h.extraTypes);
    // Without the tag, the samples left after the extras decide: 4 samples with 1 extra leave 3,
    // read as RGB; 2 with 1 extra leave 1, read as grey.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &h.photometric))
        h.photometric = h.samples - h.extraCount >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    return h;
}

// Alpha follows libtiff's own reading: the first extra sample when it is marked as alpha, or
// when it is unmarked and there are more than three samples.
SampleLayout sampleLayout(const PageHeader& h)
{
    SampleLayout layout;
    layout.samples = h.samples;
    layout.bits = h.bits;
    const bool grey = h.photometric == PHOTOMETRIC_MINISBLACK || h.photometric == PHOTOMETRIC_MINISWHITE;
    // 0 marks a photometric that readDirect cannot convert, such as a palette or CMYK.
    const int colours = grey ? 1 : h.photometric == PHOTOMETRIC_RGB ? 3 : 0;
    // kind is still Other at this return, which sends the page through readThroughRGBA.
    if (colours == 0 || h.planar != PLANARCONFIG_CONTIG || h.sampleFormat != SAMPLEFORMAT_UINT
        || h.samples < colours)
        return layout;
    const int extras = h.samples - colours;
    const uint16_t firstExtra = extras > 0 && h.extraCount > 0 && h.extraTypes ? h.extraTypes[0] : EXTRASAMPLE_UNSPECIFIED;
    bool alpha = firstExtra == EXTRASAMPLE_ASSOCALPHA || firstExtra == EXTRASAMPLE_UNASSALPHA;
    // Four samples without an ExtraSamples tag are thus RGB with alpha, while two unmarked samples
    // are grey and a sample that is skipped.
    if (extras > 0 && firstExtra == EXTRASAMPLE_UNSPECIFIED && h.samples > 3)
        alpha = true;
    // Alpha directly follows the colours: index 1 for grey, 3 for RGB.
    layout.alphaIndex = alpha ? colours : -1;
    layout.unassociated = firstExtra == EXTRASAMPLE_UNASSALPHA;
    layout.whiteIsZero = h.photometric == PHOTOMETRIC_MINISWHITE;
    // Bilevel rows are copied as packed bytes, which works only with a single 1-bit sample per
    // pixel. Other depths, such as 4-bit grey, fall to the next test and become Other.
    if (grey && h.bits == 1 && h.samples == 1)
        layout.kind = SampleLayout::Bilevel;
    else if (h.bits != 8 && h.bits != 16)
        layout.kind = SampleLayout::Other;
    else if (grey)
        layout.kind = alpha ? SampleLayout::GreyAlpha : SampleLayout::Grey;
    else
        layout.kind = alpha ? SampleLayout::RGBA : SampleLayout::RGB;
    // convertSamples inverts plain Grey but not GreyAlpha, so this combination is left to libtiff.
    if (layout.whiteIsZero && layout.kind == SampleLayout::GreyAlpha)
        layout.kind = SampleLayout::Other;
    return layout;
}

// Must agree with what convertRow writes: one channel for Grey and four for the other sample
// kinds, in 8 or 16 bits. RGB also takes four, the last filled with the maximum.
QImage::Format formatFor(const SampleLayout& layout)
{
    const bool wide = layout.bits == 16;
    switch (layout.kind) {
    case SampleLayout::Bilevel: return QImage::Format_Mono;
    case SampleLayout::Grey: return wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    case SampleLayout::RGB: return wide ? QImage::Format_RGBX64 : QImage::Format_RGBX8888;
    // Grey with alpha is widened to RGBA, its grey repeated in the three colours.
    case SampleLayout::GreyAlpha:
    case SampleLayout::RGBA: return wide ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA8888_Premultiplied;
    case SampleLayout::Other: break;
    }
    // readThroughRGBA delivers 8 bits per channel, whatever the depth of the page.
    return QImage::Format_RGBA8888_Premultiplied;
}

// Colour times alpha over the channel maximum, rounded.
template <typename T>
T premultiplied(T colour, T alpha)
{
    // Adding half the maximum before the division rounds to the nearest value: 200 at alpha 128
    // gives (25600 + 127) / 255 = 100. Full alpha leaves the colour unchanged.
    constexpr quint32 max = std::numeric_limits<T>::max();
    return T((quint64(colour) * alpha + max / 2) / max);
}

// T is the sample type, 8 or 16 bits. The input moves on by all samples of a pixel, which skips
// extras that are neither colour nor alpha, while the output moves by the one or four channels
// written.
template <typename T>
void convertSamples(const SampleLayout& layout, const uchar* source, int count, uchar* target)
{
    constexpr T max = std::numeric_limits<T>::max();
    const T* in = reinterpret_cast<const T*>(source);
    T* out = reinterpret_cast<T*>(target);
    const int n = layout.samples;
    for (int i = 0; i < count; ++i, in += n) {
        switch (layout.kind) {
        case SampleLayout::Grey:
            *out++ = layout.whiteIsZero ? T(max - in[0]) : in[0];
            break;
        case SampleLayout::GreyAlpha:
        case SampleLayout::RGB:
        case SampleLayout::RGBA: {
            const bool grey = layout.kind == SampleLayout::GreyAlpha;
            // Without alpha the pixel gets the maximum, so the std::min below leaves its colours
            // as they are.
            const T alpha = layout.alphaIndex >= 0 ? in[layout.alphaIndex] : max;
            for (int c = 0; c < 3; ++c) {
                // Associated colour is already multiplied and is only held to its alpha, as the
                // premultiplied formats require: 120 stored with alpha 100 becomes 100.
                const T colour = in[grey ? 0 : c];
                *out++ = layout.unassociated ? premultiplied(colour, alpha) : std::min(colour, alpha);
            }
            *out++ = alpha;
            break;
        }
        // convertRow copies Bilevel itself and decode reads Other elsewhere, so neither has
        // samples to convert here.
        case SampleLayout::Bilevel:
        case SampleLayout::Other:
            return;
        }
    }
}

// Converts count pixels of a decoded row (or tile row) into the image row at pixel x.
void convertRow(const SampleLayout& layout, const uchar* source, int count, uchar* row, int x)
{
    // The bits keep their stored meaning, since the image's colour table says which of 0 and 1 is
    // white.
    if (layout.kind == SampleLayout::Bilevel) {
        // Tiles are multiples of 16 pixels wide, so x falls on a byte.
        std::memcpy(row + x / 8, source, size_t(count + 7) / 8);
        return;
    }
    // Channels per pixel in the image, not in the file: 16-bit RGB at x 16 starts at byte 16 × 4 ×
    // 2 = 128.
    const int depth = layout.kind == SampleLayout::Grey ? 1 : 4;
    const int bytes = layout.bits / 8;
    uchar* target = row + qsizetype(x) * depth * bytes;
    if (bytes == 2)
        convertSamples<quint16>(layout, source, count, target);
    else
        convertSamples<quint8>(layout, source, count, target);
}

// Strips are read a row at a time and tiles a tile at a time, each converted straight into
// image: nothing but the compressed strip and one row or tile is held beside it.
bool readDirect(TIFF* tiff, const SampleLayout& layout, QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    if (TIFFIsTiled(tiff)) {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileBytes = TIFFTileSize(tiff);
        const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
        // The loops below step through tileHeight rows of tileRowBytes, so the buffer must hold
        // that many. A width divisible by 8 makes each bilevel tile start on a whole byte of the
        // image row.
        if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileRowBytes <= 0
            || tileBytes / tileRowBytes < tmsize_t(tileHeight) || tileWidth % 8 != 0)
            return false;
        std::vector<uchar> tile(static_cast<size_t>(tileBytes));
        for (uint32_t y = 0; y < uint32_t(height); y += tileHeight) {
            for (uint32_t x = 0; x < uint32_t(width); x += tileWidth) {
                if (TIFFReadTile(tiff, tile.data(), x, y, 0, 0) < 0)
                    return false;
                // Tiles on the right and bottom edges reach past the image: at width 100 with
                // tiles 64 wide, the second supplies 36 columns.
                const int columns = int(std::min<uint32_t>(tileWidth, uint32_t(width) - x));
                const int rows = int(std::min<uint32_t>(tileHeight, uint32_t(height) - y));
                for (int r = 0; r < rows; ++r)
                    convertRow(layout, tile.data() + r * tileRowBytes, columns, image.scanLine(int(y) + r), int(x));
            }
        }
        return true;
    }
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (rowBytes <= 0)
        return false;
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < height; ++y) {
        // Rows are asked for from the top down because libtiff decodes a compressed strip in
        // sequence.
        if (TIFFReadScanline(tiff, row.data(), uint32_t(y), 0) < 0)
            return false;
        convertRow(layout, row.data(), width, image.scanLine(y), 0);
    }
    return true;
}

// Other layouts (palettes, YCbCr, CMYK, separate planes, other depths) through libtiff's RGBA
// interface, one strip or tile row of the image at a time, so that its buffer holds one strip.
bool readThroughRGBA(TIFF* tiff, QImage& image, QString* errorText)
{
    char message[1024] = {};
    TIFFRGBAImage rgba;
    // The 0 asks libtiff to carry on past a strip or tile it cannot decode instead of stopping.
    // Once Begin has succeeded, End must follow, so the loop below leaves through ok and not by
    // returning.
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&rgba, tiff, 0, message)) {
        // These two calls describe a refusal in message, so it is used when collectError has
        // recorded nothing.
        if (errorText->isEmpty())
            *errorText = QString::fromLocal8Bit(message);
        return false;
    }
    // libtiff would otherwise deliver the rows from the bottom up.
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    uint32_t band = 0;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
    // Without a RowsPerStrip tag libtiff reports the largest 32-bit number, which becomes one band
    // of the whole image. The lower limit of 1 keeps the loop moving.
    band = std::clamp<uint32_t>(band, 1, uint32_t(image.height()));
    bool ok = true;
    for (uint32_t y = 0; ok && y < uint32_t(image.height()); y += band) {
        const uint32_t rows = std::min<uint32_t>(band, uint32_t(image.height()) - y);
        rgba.row_offset = int(y);
        rgba.col_offset = 0;
        // libtiff writes the words back to back from row y on, so the image rows must have no
        // padding; decode checks that before calling.
        ok = TIFFRGBAImageGet(&rgba, reinterpret_cast<uint32_t*>(image.scanLine(int(y))), uint32_t(image.width()), rows) != 0;
    }
    TIFFRGBAImageEnd(&rgba);
    return ok;
}

// Sets the writer's error and gives the empty result every failed write returns.
QByteArray failedWrite(KMError* error, const QString& reason)
{
    setError(error, imageError(ImageErrorWriteFailed, QStringLiteral("The image could not be written as TIFF."), reason));
    return QByteArray();
}

// Both writers ask this before opening a file, so other codecs are refused even where libtiff
// supports them.
bool isWrittenCompression(TIFFCompression compression)
{
    return compression == TIFFCompression::None || compression == TIFFCompression::LZW
        || compression == TIFFCompression::PackBits;
}

// Writes the pages in list order, one directory each, and returns the whole file. The pages are
// checked first, so one null image fails the call before anything is written. On failure the
// result is empty and error holds the reason.
QByteArray encode(const QList<QImage>& pages, TIFFCompression compression, KMError* error)
{
    const auto fail = [&](const QString& reason) { return failedWrite(error, reason); };
    if (!isWrittenCompression(compression))
        return fail(QStringLiteral("Unsupported TIFF compression %1.").arg(int(compression)));
    if (pages.isEmpty())
        return fail(QStringLiteral("There is nothing to write."));
    for (const QImage& page : pages) {
        if (page.isNull())
            return fail(QStringLiteral("An empty image cannot be written."));
    }

    // Declared before the handle, so that both outlive it on an early return, when closing still
    // writes into them.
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
    // TIFFClose returns nothing, so a failed last flush shows up only as a message. A message from
    // an earlier page that libtiff wrote anyway fails the call too.
    if (!errorText.isEmpty())
        return fail(errorText);
    return file.bytes;
}

// Data that libtiff cannot open counts as 0 pages.
int pageCount(const QByteArray& data)
{
    // QByteArray shares its data, and reading goes through constData, so the file is not copied.
    MemoryFile file{data, 0};
    QString errorText;
    // The m tells libtiff not to map the file into memory.
    TIFFHandle tiff(open(&file, "rm", &errorText));
    if (!tiff)
        return 0;
    // Opening for reading has already loaded the first directory.
    int count = 1;
    // The walk ends at the last directory or at one that cannot be read, so the pages before it
    // still count. A longer chain stops at kMaxTIFFPages.
    while (count < kMaxTIFFPages && TIFFReadDirectory(tiff.get()))
        ++count;
    return count;
}

// Looks at the tags alone, without decoding pixels. Unreadable data and a missing page also answer
// false.
bool hasFloatingPointSamples(const QByteArray& data, int index)
{
    MemoryFile file{data, 0};
    QString errorText;
    TIFFHandle tiff(open(&file, "rm", &errorText));
    if (!tiff || index < 0 || index >= kMaxTIFFPages || !TIFFSetDirectory(tiff.get(), tdir_t(index)))
        return false;
    return readHeader(tiff.get()).sampleFormat == SAMPLEFORMAT_IEEEFP;
}

// Reads the tags, checks the size, then lets sampleLayout choose between readDirect and
// readThroughRGBA. The resolution is added last. On failure the page returned is empty and error
// says why.
TIFFImageCodec::Page decode(const QByteArray& data, int index, KMError* error)
{
    const auto fail = [&](const QString& reason, ImageErrorCode code = ImageErrorCorrupt) {
        setError(error, imageError(code, QStringLiteral("The TIFF image could not be read."), reason));
        return TIFFImageCodec::Page();
    };
    MemoryFile file{data, 0};
    QString errorText;
    TIFFHandle tiff(open(&file, "rm", &errorText));
    if (!tiff)
        return fail(errorText);
    // TIFFSetDirectory counts from 0 and fails past the last page.
    if (index < 0 || index >= kMaxTIFFPages || !TIFFSetDirectory(tiff.get(), tdir_t(index)))
        return fail(QStringLiteral("There is no page %1.").arg(index));

    const PageHeader header = readHeader(tiff.get());
    const uint32_t width = header.width;
    const uint32_t height = header.height;
    if (width == 0 || height == 0)
        return fail(QStringLiteral("The page has no pixels."));
    // Refused before anything is allocated.
    const qint64 maxPixels = ImageSource::maximumImagePixels();
    // The product needs 64 bits: 70000 × 70000 is 4.9 thousand million, more than 32 bits hold.
    if (quint64(width) * height > quint64(maxPixels) || width > uint32_t(ImageSource::kMaxImageSide)
        || height > uint32_t(ImageSource::kMaxImageSide))
        return fail(ImageSource::tooLargeReason(qint64(width), qint64(height), maxPixels), ImageErrorTooLarge);

    const SampleLayout layout = sampleLayout(header);
    QImage image(int(width), int(height), formatFor(layout));
    if (image.isNull())
        return fail(QStringLiteral("Out of memory for %1 × %2 pixels.").arg(width).arg(height), ImageErrorTooLarge);
    // RGBA raster words hold R in the lowest byte, which is RGBA8888's byte order in memory.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the TIFF raster layout assumes a little-endian host");
    bool read = false;
    if (layout.kind == SampleLayout::Other) {
        if (image.bytesPerLine() != qsizetype(width) * 4)
            return fail(QStringLiteral("Unexpected row padding."));
        read = readThroughRGBA(tiff.get(), image, &errorText);
        // libtiff leaves unassociated grey alpha unmultiplied.
        const bool grey = header.photometric == PHOTOMETRIC_MINISBLACK || header.photometric == PHOTOMETRIC_MINISWHITE;
        if (read && grey && layout.unassociated) {
            // Relabelling leaves the bytes as they are; the conversion that follows then
            // multiplies the colours by alpha.
            image.reinterpretAsFormat(QImage::Format_RGBA8888);
            image.convertTo(QImage::Format_RGBA8888_Premultiplied);
        }
    } else {
        if (layout.kind == SampleLayout::Bilevel)
            image.setColorTable(layout.whiteIsZero ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                                   : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
        read = readDirect(tiff.get(), layout, image);
    }
    // A read that fails halfway discards the rows already converted.
    if (!read)
        return fail(errorText.isEmpty() ? QStringLiteral("The pixel data is damaged.") : errorText);

    float xResolution = 0, yResolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    // A resolution is taken only when both axes have a usable one. The upper limit also keeps the
    // result within an int: a million per centimetre is 100 million per metre.
    if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xResolution) && TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yResolution)
        && std::isfinite(xResolution) && std::isfinite(yResolution) && xResolution > 0 && yResolution > 0
        && xResolution < 1e6f && yResolution < 1e6f && unit != RESUNIT_NONE) {
        // 72 per inch becomes 72 / 0.0254, rounded to 2835, and 28.35 per centimetre becomes 2835
        // as well.
        const qreal perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : 1 / 0.0254;
        image.setDotsPerMeterX(qRound(xResolution * perMetre));
        image.setDotsPerMeterY(qRound(yResolution * perMetre));
    }

    TIFFImageCodec::Page page;
    page.image = image;
    // These describe the page in the file, not the decoded image: a 4-bit palette page reports 4
    // bits and 1 sample although its image is RGBA8888.
    page.bitsPerSample = header.bits;
    page.samplesPerPixel = header.samples;
    page.compression = header.compression;
    page.isFloatingPoint = header.sampleFormat == SAMPLEFORMAT_IEEEFP;
    return page;
}

// A classic TIFF addresses its bytes with 32-bit offsets: a picture whose raw samples could pass
// that (with room for the tags) is written as BigTIFF.
constexpr qint64 kMaxClassicTIFFBytes = (qint64(1) << 32) - (qint64(64) << 20);

// Writes one picture whose rows are fetched from source.rows a strip at a time, so that this
// function holds one strip and its converted copy beside the growing file.
QByteArray encodeRows(const ImageRowSource& source, TIFFCompression compression, KMError* error)
{
    const auto fail = [&](const QString& reason) { return failedWrite(error, reason); };
    if (!isWrittenCompression(compression))
        return fail(QStringLiteral("Unsupported TIFF compression %1.").arg(int(compression)));
    if (source.size.isEmpty() || !source.rows)
        return fail(QStringLiteral("There is nothing to write."));
    const int samples = source.opaque ? 3 : 4;
    // Judged by the raw size, as the compressed size is not known before writing: 40000 × 30000
    // RGBA is 4.8 thousand million bytes, so it is opened with "w8", libtiff's mode for BigTIFF.
    const qint64 rawBytes = qint64(source.size.width()) * source.size.height() * samples;
    MemoryFile file;
    QString errorText;
    TIFFHandle tiff(open(&file, rawBytes > kMaxClassicTIFFBytes ? "w8" : "w", &errorText));
    if (!tiff)
        return fail(errorText);
    writeFields(tiff.get(), source.size, 8, samples, compression, source.dotsPerMeter, source.dotsPerMeter,
                source.colorSpace);
    const int height = source.size.height();
    // At least one row, so that the loop advances.
    const int stripRows = std::max(1, source.stripRows);
    for (int first = 0; first < height; first += stripRows) {
        // The last strip may be shorter: 250 rows in strips of 64 end with 58.
        const int count = std::min(stripRows, height - first);
        const QImage strip = source.rows(first, count);
        // The tags already promise this width and the loop below reads count rows, so a strip of
        // another size cannot be used.
        if (strip.isNull() || strip.height() != count || strip.width() != source.size.width())
            return fail(QStringLiteral("The picture's rows could not be drawn."));
        // RGBA8888 is unassociated, as the ExtraSamples tag says.
        QImage samplesImage = strip.convertToFormat(source.opaque ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
        if (samplesImage.isNull())
            return fail(QStringLiteral("There is not enough memory for the picture's rows."));
        for (int y = 0; y < count; ++y) {
            // Rows are numbered within the whole picture, not the strip. libtiff takes the row
            // length from the tags, so QImage's padding is left out.
            if (TIFFWriteScanline(tiff.get(), samplesImage.scanLine(y), uint32_t(first + y), 0) < 0)
                return fail(errorText.isEmpty() ? QStringLiteral("libtiff refused a row.") : errorText);
        }
    }
    if (!TIFFWriteDirectory(tiff.get()))
        return fail(errorText.isEmpty() ? QStringLiteral("libtiff refused the page.") : errorText);
    // Closing writes what is still pending, so it must come before file.bytes is returned.
    tiff.reset();
    if (!errorText.isEmpty())
        return fail(errorText);
    return file.bytes;
}

} // namespace TIFFImageCodecDetail

extern "C" Q_DECL_EXPORT const TIFFLibraryFunctions* morvaneTIFFLibraryFunctions()
{
    // Filled by position, so the order must match the members of TIFFLibraryFunctions. The table
    // is static because the caller gets its address.
    static const TIFFLibraryFunctions functions{&TIFFImageCodecDetail::encode, &TIFFImageCodecDetail::pageCount,
                                                &TIFFImageCodecDetail::decode,
                                                &TIFFImageCodecDetail::hasFloatingPointSamples,
                                                &TIFFImageCodecDetail::encodeRows};
    return &functions;
}
