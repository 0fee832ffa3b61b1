/*
 * Tells the format of image bytes from their signature and decodes frames from them within a pixel
 * limit. The type is settled at construction; the first frame is decoded when status, error, count
 * or image 0 is first asked for, and is kept with its error, while later frames are decoded again
 * on each request. TIFF pages go to the TIFF codec unless their samples are floating point, and
 * everything else goes through Qt's reader with sizes checked before and after. The const methods
 * fill these caches without a lock, so calls on one source must not overlap.
 */
#include "Graphics/ImageSource.h"

#include "Graphics/GraphicsDefaults.h"
#include "Graphics/ImageRep.h"
#include "Graphics/TIFFImageCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <mutex>
#include <optional>

namespace ImageSourceDetail {

struct BitmapType {
    const char* name;       // canonical type, also Qt's reader format name
    QStringList extensions;
};

// The names must stay equal to what sniffType() returns, since fileTypesForType() compares them
// exactly and Qt's reader is opened by the sniffed name.
const QList<BitmapType>& bitmapTypes()
{
    static const QList<BitmapType> types = {
        {"png", {QStringLiteral("png")}},
        {"jpeg", {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe")}},
        {"gif", {QStringLiteral("gif")}},
        {"bmp", {QStringLiteral("bmp"), QStringLiteral("dib")}},
        {"ico", {QStringLiteral("ico"), QStringLiteral("cur")}},
        {"tiff", {QStringLiteral("tif"), QStringLiteral("tiff")}},
        {"webp", {QStringLiteral("webp")}},
    };
    return types;
}

quint32 littleEndian32(const QByteArray& data, qsizetype offset)
{
    // A field that does not fit in the data reads as 0, so callers can probe short data without
    // checking first.
    if (offset < 0 || offset + 4 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
    // Each byte is widened before its shift, as a top byte of 0x80 or more shifted by 24 would not
    // fit an int. The bytes 28 00 00 00 give 40.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 littleEndian16(const QByteArray& data, qsizetype offset)
{
    if (offset < 0 || offset + 2 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
    return quint16(p[0] | p[1] << 8);
}

// The widest pixels Qt's readers make (64-bit RGBA), in bytes.
constexpr qint64 kMaxBytesPerPixel = 8;

// Qt's allocation limit is process-wide; it follows the pixel limit at the widest pixels, as a
// second line behind the declared-size check, so that the explicit pixel limit decides.
void applyAllocationLimit(qint64 maxPixels)
{
    static std::mutex mutex;
    static qint64 applied = -1;
    std::lock_guard<std::mutex> lock(mutex);
    // The -1 it starts from matches no real limit, so the first call sets Qt's limit and later
    // ones touch it only when the setting has changed.
    if (applied == maxPixels)
        return;
    applied = maxPixels;
    // Rounded up to whole mebibytes: 100,000,000 pixels take 800,000,000 bytes, which gives 763.
    // Rounding down could turn a small limit into 0, which Qt takes as no limit.
    const qint64 megabytes = (maxPixels * kMaxBytesPerPixel + (1 << 20) - 1) >> 20;
    QImageReader::setAllocationLimit(int(std::min<qint64>(megabytes, std::numeric_limits<int>::max())));
}

bool isTIFF(const QString& type)
{
    return type == QLatin1String("tiff");
}

KMError decodeError(ImageErrorCode code, const QString& reason)
{
    return imageError(code, QStringLiteral("The image could not be read."), reason);
}

// Over the pixel count or either side's limit.
bool exceedsLimits(QSize size, qint64 maxPixels)
{
    // The product is taken in 64 bits, as 70000 × 70000 would overflow an int. An image exactly at
    // a limit is accepted.
    return qint64(size.width()) * size.height() > maxPixels
           || size.width() > ImageSource::kMaxImageSide || size.height() > ImageSource::kMaxImageSide;
}

// What the header of a BMP says before any pixel is read: its size (rows counted whichever way
// they are stored) and whether uncompressed pixel rows would run past the end of the data. Qt's
// reader learns a top-down BMP's size only while decoding, after allocating the whole image.
struct BMPHeader {
    qint64 width = 0;
    qint64 height = 0;
    bool truncated = false;
};

std::optional<BMPHeader> readBMPHeader(const QByteArray& data)
{
    // Offsets count from the start of the file, whose own header takes the first 14 bytes.
    const quint32 headerSize = littleEndian32(data, 14);
    BMPHeader header;
    quint16 bitsPerPixel = 0;
    quint32 compression = 0;
    // Qt reads 32-bit sizes from the Windows and later OS/2 headers it knows, and any other
    // header as the old one: 16-bit signed sizes (a negative height is stored top-down too),
    // uncompressed. A header of another length is therefore checked as the old one it reads as.
    if (headerSize == 40 || headerSize == 64 || headerSize == 108 || headerSize == 124) {
        // The last field read here, the compression at 30, ends at byte 34; in the old header the
        // bit depth ends at 26. For shorter data no header is returned, and decode() skips the
        // checks based on it.
        if (data.size() < 34)
            return std::nullopt;
        header.width = qint32(littleEndian32(data, 18));
        // Widened before the sign is dropped, because -2147483648 has no positive counterpart in
        // 32 bits.
        header.height = qAbs(qint64(qint32(littleEndian32(data, 22))));
        bitsPerPixel = littleEndian16(data, 28);
        compression = littleEndian32(data, 30);
    } else {
        if (data.size() < 26)
            return std::nullopt;
        header.width = qint16(littleEndian16(data, 18));
        header.height = qAbs(qint64(qint16(littleEndian16(data, 20))));
        bitsPerPixel = littleEndian16(data, 24);
    }
    // Only these have rows of a fixed length from which the bytes needed can be worked out. For
    // the others truncated stays false and the decoder has to find out.
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    // Sizes over the side limit are refused as they stand; within it the product cannot overflow.
    const bool withinSides = header.width <= ImageSource::kMaxImageSide && header.height <= ImageSource::kMaxImageSide;
    if (uncompressed && withinSides && header.width > 0 && bitsPerPixel > 0) {
        // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4
        // gives 12 bytes. Five such rows starting at offset 54 need 114 bytes of data.
        const qint64 rowBytes = (header.width * bitsPerPixel + 31) / 32 * 4;
        header.truncated = qint64(littleEndian32(data, 10)) + rowBytes * header.height > data.size();
    }
    return header;
}

} // namespace ImageSourceDetail

qint64 ImageSource::maximumImagePixels()
{
    return GraphicsDefaults::maximumImagePixels();
}

QString ImageSource::tooLargeReason(qint64 width, qint64 height, qint64 maxPixels)
{
    return QStringLiteral("The image declares %1 × %2 pixels; at most %3 megapixels are read (the setting \"%4\").")
        .arg(width).arg(height).arg(double(maxPixels) / 1e6, 0, 'f', 1).arg(GraphicsDefaults::MaximumImagePixelsKey);
}

// Nothing is decoded here. The type is sniffed from the argument and not from m_data, so it does
// not depend on the order in which the members are initialised.
ImageSource::ImageSource(const QByteArray& data)
    : m_data(data)
    , m_type(sniffType(data))
{
}

QString ImageSource::sniffType(const QByteArray& data)
{
    using namespace ImageSourceDetail;
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (data.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpeg");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return QStringLiteral("gif");
    // The literals carry their length, so the zero bytes take part in the match. As a plain C
    // string "MM\0*" would end after "MM" and match any data that starts with those letters.
    if (data.startsWith(QByteArrayLiteral("II*\0")) || data.startsWith(QByteArrayLiteral("MM\0*")))
        return QStringLiteral("tiff");
    // RIFF also holds other kinds of media, so the form name at byte 8 has to match too.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    // Two letters are a weak signature, since plain text can begin with "BM", so a known header
    // size must follow. The 26 bytes asked for cover the fields of the oldest header.
    if (data.startsWith("BM") && data.size() >= 26) {
        switch (littleEndian32(data, 14)) { // the DIB header sizes of the BMP versions
        case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
            return QStringLiteral("bmp");
        default:
            break;
        }
    }
    // These four bytes are common in other data, so the directory must also name at least one
    // entry and fit in the data: 3 entries need 6 + 48 = 54 bytes.
    if (data.startsWith(QByteArrayLiteral("\0\0\1\0")) || data.startsWith(QByteArrayLiteral("\0\0\2\0"))) {
        const quint16 entries = littleEndian16(data, 4);
        if (entries > 0 && data.size() >= 6 + 16 * qsizetype(entries))
            return QStringLiteral("ico");
    }
    return {};
}

QStringList ImageSource::types()
{
    QStringList names;
    for (const auto& type : ImageSourceDetail::bitmapTypes())
        names += QString::fromLatin1(type.name);
    return names;
}

QStringList ImageSource::fileTypesForType(const QString& type)
{
    // An exact match on the canonical name: "jpeg" gives its extensions, while "jpg" or "JPEG"
    // gives an empty list.
    for (const auto& entry : ImageSourceDetail::bitmapTypes()) {
        if (type == QLatin1String(entry.name))
            return entry.extensions;
    }
    return {};
}

ImageSource::Status ImageSource::status() const
{
    if (m_type.isEmpty())
        return Status::UnknownType;
    // A set m_firstError means the first decode has been tried, and the null error inside it means
    // it succeeded. A broken image is therefore not decoded again on each call. Complete rests on
    // decode() leaving an error on each failure, the TIFF codec's included.
    if (!m_firstError) {
        KMError err;
        m_firstImage = decode(0, &err);
        m_firstError = err;
    }
    return m_firstError->isNull() ? Status::Complete : Status::Invalid;
}

KMError ImageSource::error() const
{
    // Answered first because status() returns early for an unknown type and leaves m_firstError
    // unset, which the last line would then dereference.
    if (m_type.isEmpty())
        return imageError(ImageErrorUnknownFormat, QStringLiteral("The image is in a format that cannot be read."));
    // Called for its effect: it decodes the first image if needed and so fills m_firstError.
    status();
    return *m_firstError;
}

int ImageSource::count() const
{
    if (m_count >= 0)
        return m_count;
    // A negative m_count means not counted yet. Storing 0 before the check makes the answer for a
    // failed image stick as well.
    m_count = 0;
    if (status() != Status::Complete)
        return m_count;
    if (ImageSourceDetail::isTIFF(m_type)) {
        m_count = std::clamp(TIFFImageCodec::pageCount(m_data), 1, kMaxImageCount);
        return m_count;
    }
    QBuffer buffer;
    buffer.setData(m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, m_type.toLatin1());
    reader.setAutoDetectImageFormat(false);
    // Qt's reader may report 0 or less when it cannot tell the number. The first image has already
    // decoded by now, so the count is at least 1.
    m_count = std::clamp(reader.imageCount(), 1, kMaxImageCount);
    return m_count;
}

QImage ImageSource::imageAtIndex(int index, KMError* error) const
{
    // Only image 0 is cached. A caller stepping through the others pays for a full decode each
    // time and should keep what it needs.
    if (index != 0)
        return decode(index, error);
    if (status() != Status::Complete) {
        setError(error, this->error());
        return {};
    }
    return m_firstImage;
}

QImage ImageSource::decode(int index, KMError* error) const
{
    using namespace ImageSourceDetail;
    if (m_type.isEmpty()) {
        setError(error, imageError(ImageErrorUnknownFormat, QStringLiteral("The image is in a format that cannot be read.")));
        return {};
    }
    if (index < 0 || index >= kMaxImageCount) {
        setError(error, decodeError(ImageErrorCorrupt, QStringLiteral("There is no image %1.").arg(index)));
        return {};
    }
    // Fetched anew for each decode, so a changed setting applies to later frames, while a cached
    // first image keeps its earlier outcome.
    const qint64 maxPixels = maximumImagePixels();
    if (isTIFF(m_type) && !TIFFImageCodec::hasFloatingPointSamples(m_data, index)) {
        TIFFImageCodec::Page page = TIFFImageCodec::decode(m_data, index, error);
        return page.image;
    }
    // Must come before the read, since Qt applies the limit when it allocates the image.
    applyAllocationLimit(maxPixels);
    QBuffer buffer;
    buffer.setData(m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, m_type.toLatin1());
    // With both kinds of detection off, Qt uses the reader for the sniffed type and does not
    // switch to another on its own.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);

    bool positioned = index == 0 || reader.jumpToImage(index);
    // Formats that cannot jump are read frame by frame up to the one asked for.
    for (int skipped = 0; !positioned && skipped < index; ++skipped) {
        // For index 2 the loop reads frames 0 and 1, and the second pass sets positioned because 1
        // + 1 == 2; the read further down then gives frame 2. Skipped frames are decoded in full,
        // so their declared pixels are held to the limit too, and stopping early is reported as a
        // missing image.
        QImage frame;
        const QSize declared = reader.size();
        if (declared.isValid() && qint64(declared.width()) * declared.height() > maxPixels)
            break;
        if (!reader.read(&frame))
            break;
        positioned = skipped + 1 == index;
    }
    if (!positioned) {
        setError(error, decodeError(ImageErrorCorrupt, QStringLiteral("There is no image %1.").arg(index)));
        return {};
    }

    const QSize declared = reader.size();
    // A size with a zero side still counts as valid to QSize, so 0 × 10 enters this block and is
    // refused by the first check.
    if (declared.isValid()) {
        if (declared.width() <= 0 || declared.height() <= 0) {
            setError(error, decodeError(ImageErrorCorrupt, QStringLiteral("The image declares no pixels.")));
            return {};
        }
        if (exceedsLimits(declared, maxPixels)) {
            setError(error, decodeError(ImageErrorTooLarge, tooLargeReason(declared.width(), declared.height(), maxPixels)));
            return {};
        }
    }
    if (m_type == QLatin1String("bmp")) {
        if (const std::optional<BMPHeader> header = readBMPHeader(m_data)) {
            // Capped before narrowing to int: a height of 2147483648 would otherwise turn negative
            // and pass the limits. The error text gets the uncapped values.
            if (exceedsLimits(QSize(int(qMin<qint64>(header->width, INT_MAX)), int(qMin<qint64>(header->height, INT_MAX))), maxPixels)) {
                setError(error, decodeError(ImageErrorTooLarge, tooLargeReason(header->width, header->height, maxPixels)));
                return {};
            }
            if (header->truncated) {
                setError(error, decodeError(ImageErrorCorrupt, QStringLiteral("The image's pixel rows run past the end of its data.")));
                return {};
            }
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        setError(error, decodeError(ImageErrorCorrupt, reader.errorString()));
        return {};
    }
    // A reader that could not tell the size beforehand (a BMP stored top-down declares a negative
    // height) is held to the same limits afterwards, so that no image this source gives is one
    // it would refuse to read back.
    if (!declared.isValid() && exceedsLimits(image.size(), maxPixels)) {
        setError(error, decodeError(ImageErrorTooLarge, QStringLiteral("The image holds %1 × %2 pixels.")
                                                            .arg(image.width()).arg(image.height())));
        return {};
    }
    // The limits were checked against the declared size, so an image of any other size is refused
    // and not returned unchecked.
    if (declared.isValid() && image.size() != declared) {
        setError(error, decodeError(ImageErrorSizeMismatch, QStringLiteral("The image declares %1 × %2 pixels but holds %3 × %4.")
                                                                 .arg(declared.width()).arg(declared.height())
                                                                 .arg(image.width()).arg(image.height())));
        return {};
    }
    return image;
}

int ImageSource::bitsPerSample(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
        return 16;
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return 32;
    // Ten bits is the depth of the colours; the alpha of the A2 formats has only two.
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
        return 10;
    // Covers the usual 8-bit formats and also packed ones with fewer bits, such as RGB16, so 8
    // here is no promise of the exact stored depth.
    default:
        return 8;
    }
}

int ImageSource::samplesPerPixel(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    // Listed here because Alpha8 has an alpha channel and would otherwise reach the last line and
    // count as 4.
    case QImage::Format_Alpha8:
        return 1;
    case QImage::Format_Indexed8:
        // Palette images count the samples of their palette entries.
        if (image.isGrayscale())
            return 1;
        break;
    default:
        break;
    }
    // Formats with an unused fourth component, such as RGB32 or RGBX64, count as 3. A colour
    // palette counts as 4 when it holds transparency.
    return image.hasAlphaChannel() ? 4 : 3;
}

// Needed beside bitsPerSample(), which gives 16 for both RGBA64 integers and RGBA16FPx4 floats.
bool ImageSource::isFloatingPoint(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}
