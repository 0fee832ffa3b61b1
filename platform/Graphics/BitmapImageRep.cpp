/*
 * Turns encoded image data into bitmap representations and writes them back out as bytes. Reading
 * goes through ImageSource, which identifies the type and decodes each image; every decoded image
 * becomes one representation whose size in points is worked out on construction. Writing branches
 * by format, to the TIFF codec or to Qt's image writer, and failures are reported through the
 * optional error argument together with an empty result.
 */
#include "Graphics/BitmapImageRep.h"

#include "Graphics/ImageSource.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

namespace BitmapImageRepDetail {

// QImage keeps resolution in dots per metre; multiplying by this gives dots per inch.
constexpr qreal kMetresPerInch = 0.0254;
constexpr qreal kPointsPerInch = 72.0;
// Resolutions outside this range are treated as absent; files carry nonsense here.
constexpr qreal kMinPlausibleDpi = 1.0;
constexpr qreal kMaxPlausibleDpi = 100000.0;

// Icons are the one type whose MIME name is not simply "image/" and the type, as "png" gives
// "image/png".
QString mimeTypeFor(const QString& type)
{
    if (type == QLatin1String("ico"))
        return QStringLiteral("image/vnd.microsoft.icon");
    return QStringLiteral("image/") + type;
}

KMError writeError(const QString& reason)
{
    return imageError(ImageErrorWriteFailed, QStringLiteral("The image could not be written."), reason);
}

QByteArray writeWithQt(const QImage& image, const char* format, int quality, KMError* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality means none was asked for and leaves the writer's default in force.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image)) {
        setError(error, writeError(writer.errorString()));
        return {};
    }
    return bytes;
}

} // namespace BitmapImageRepDetail

BitmapImageRep::BitmapImageRep(const QImage& image, const QString& fileType)
    : m_image(image)
    , m_fileType(fileType)
{
    setSize(sizeForImage(image));
}

QList<ImageRepKind> BitmapImageRep::imageRepKinds()
{
    QList<ImageRepKind> kinds;
    for (const QString& type : ImageSource::types()) {
        ImageRepKind kind;
        kind.name = type;
        kind.fileTypes = ImageSource::fileTypesForType(type);
        kind.mimeTypes = {BitmapImageRepDetail::mimeTypeFor(type)};
        // The type is captured by value because the function outlives this loop. Comparing the
        // sniffed type keeps each kind to its own format, although all of them decode through the
        // same call.
        kind.canInitWithData = [type](const QByteArray& data) { return ImageSource::sniffType(data) == type; };
        kind.imageRepsWithData = [](const QByteArray& data, KMError* error) { return imageRepsWithData(data, error); };
        kinds.append(kind);
    }
    return kinds;
}

QList<Ref<ImageRep>> BitmapImageRep::imageRepsWithData(const QByteArray& data, KMError* error)
{
    const ImageSource source(data);
    if (source.status() != ImageSource::Status::Complete) {
        setError(error, source.error());
        return {};
    }
    const bool allImages = source.type() == QLatin1String("tiff") || source.type() == QLatin1String("ico");
    const int count = allImages ? source.count() : 1;
    QList<Ref<ImageRep>> reps;
    qint64 totalPixels = 0;
    for (int i = 0; i < count; ++i) {
        KMError err;
        const QImage image = source.imageAtIndex(i, &err);
        // Only a failure on the first image is reported as an error; a later one just ends the
        // list.
        if (image.isNull()) {
            // A damaged later page leaves the pages before it usable.
            if (i == 0)
                setError(error, err);
            break;
        }
        // The limit applies to the sum over all pages, so many moderate pages cannot add up to
        // unbounded memory. Widening comes before the multiplication: 50000 by 50000 pixels is 2.5
        // billion, more than an int holds.
        totalPixels += qint64(image.width()) * image.height();
        if (totalPixels > ImageSource::maximumImagePixels())
            break;
        reps.append(Ref<ImageRep>(new BitmapImageRep(image, source.type())));
    }
    return reps;
}

Ref<BitmapImageRep> BitmapImageRep::imageRepWithData(const QByteArray& data, KMError* error)
{
    const QList<Ref<ImageRep>> reps = imageRepsWithData(data, error);
    // The first page stands for the whole file; the reference is null when nothing could be
    // decoded.
    return reps.isEmpty() ? Ref<BitmapImageRep>() : dynamicRefCast<BitmapImageRep>(reps.first());
}

int BitmapImageRep::bitsPerSample() const { return ImageSource::bitsPerSample(m_image); }
int BitmapImageRep::samplesPerPixel() const { return ImageSource::samplesPerPixel(m_image); }
bool BitmapImageRep::isFloatingPoint() const { return ImageSource::isFloatingPoint(m_image); }

QColor BitmapImageRep::colorAt(int x, int y) const
{
    // Checked first because QImage's pixelColor() warns about coordinates outside the image.
    if (!m_image.valid(x, y))
        return {};
    return m_image.pixelColor(x, y);
}

bool BitmapImageRep::drawInRect(QPainter& painter, const QRectF& rect) const
{
    if (m_image.isNull() || rect.isEmpty())
        return false;
    painter.drawImage(rect, m_image);
    return true;
}

QByteArray BitmapImageRep::representationUsingType(FileType type, const BitmapWriteProperties& properties, KMError* error) const
{
    using namespace BitmapImageRepDetail;
    if (m_image.isNull()) {
        setError(error, writeError(QStringLiteral("The bitmap is empty.")));
        return {};
    }
    switch (type) {
    case FileType::TIFF:
        return TIFFImageCodec::encode({m_image}, properties.compression, error);
    case FileType::PNG:
        return writeWithQt(m_image, "png", -1, error);
    case FileType::BMP:
        return writeWithQt(m_image, "bmp", -1, error);
    case FileType::JPEG: {
        // Maps the 0 to 1 factor to Qt's 0 to 100 scale: 0.75 becomes 75, and 1.7 is clamped to 1
        // and becomes 100. Without a factor, -1 selects the default.
        const int quality = properties.compressionFactor
            ? qRound(std::clamp(*properties.compressionFactor, 0.0f, 1.0f) * 100) : -1;
        return writeWithQt(m_image, "jpeg", quality, error);
    }
    // GIF can be read but not written, so it leaves the switch for the error below.
    case FileType::GIF:
        break;
    }
    setError(error, writeError(QStringLiteral("Writing this format is not supported.")));
    return {};
}

QByteArray BitmapImageRep::TIFFRepresentation(KMError* error) const
{
    return representationUsingType(FileType::TIFF, {}, error);
}

QByteArray BitmapImageRep::TIFFRepresentationUsingCompression(TIFFCompression compression, float, KMError* error) const
{
    return representationUsingType(FileType::TIFF, BitmapWriteProperties{compression, std::nullopt}, error);
}

QByteArray BitmapImageRep::bmpDataWithBackgroundColor(const QColor& background, KMError* error) const
{
    if (m_image.isNull()) {
        setError(error, BitmapImageRepDetail::writeError(QStringLiteral("The bitmap is empty.")));
        return {};
    }
    // This format has no alpha channel, so the composed result is opaque. The resolution is copied
    // by hand because a new QImage starts with the default one, and the written file would
    // otherwise lose its physical size.
    QImage flat(m_image.size(), QImage::Format_RGB32);
    flat.setDotsPerMeterX(m_image.dotsPerMeterX());
    flat.setDotsPerMeterY(m_image.dotsPerMeterY());
    // An invalid colour falls back to white. The fill must precede the drawing, as a new QImage's
    // pixels are uninitialised.
    flat.fill(background.isValid() ? background : QColor(Qt::white));
    {
        // The block ends the painter before the image is handed to the writer.
        QPainter painter(&flat);
        painter.drawImage(0, 0, m_image);
    }
    return BitmapImageRepDetail::writeWithQt(flat, "bmp", -1, error);
}

QSizeF BitmapImageRep::sizeForImage(const QImage& image)
{
    using namespace BitmapImageRepDetail;
    if (image.isNull())
        return {};
    // A QImage that was never given a resolution carries Qt's screen default, not the file's.
    static const int defaultDpmX = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    static const int defaultDpmY = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterY();
    const qreal dpiX = image.dotsPerMeterX() * kMetresPerInch;
    const qreal dpiY = image.dotsPerMeterY() * kMetresPerInch;
    // Both axes must match the default to count as unset, so a file that really states that
    // resolution is also sized at one point per pixel.
    const bool fromFile = !(image.dotsPerMeterX() == defaultDpmX && image.dotsPerMeterY() == defaultDpmY);
    if (!fromFile || dpiX < kMinPlausibleDpi || dpiY < kMinPlausibleDpi || dpiX > kMaxPlausibleDpi
        || dpiY > kMaxPlausibleDpi)
        return QSizeF(image.width(), image.height());
    // Each axis uses its own resolution, so non-square pixels keep their proportions. For example,
    // 600 pixels at 11811 dots per metre, about 300 dpi, come to about 144 points.
    return QSizeF(image.width() * kPointsPerInch / dpiX, image.height() * kPointsPerInch / dpiY);
}
