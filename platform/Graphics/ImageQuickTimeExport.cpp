/*
 * Turns bitmaps and images into the bytes of a named file format. An Image is first reduced to an
 * ExportBitmap, directly from its first bitmap representation or by way of TIFF. The ExportBitmap
 * overload then checks the name and the layout, and passes the pixels to the Photoshop writer, the
 * PICT recorder or a Qt image writer. CMYK samples reach the Photoshop writer as they are if alpha
 * does not come first; otherwise qImageOf converts the pixels to RGB. Failures give empty data and
 * fill in the error if one was passed.
 */
#include "Graphics/ImageQuickTimeExport.h"

#include "Graphics/BitmapImageRep.h"
#include "Graphics/Image.h"
#include "Graphics/PhotoshopImageWriter.h"
#include "Graphics/PictRecorder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>

#include <cmath>

// Returns a picture that the caller owns and must delete, or null when the bitmap is null, a side
// exceeds 32767 or the recorded data passes the recorder's limit.
QuickDraw::PicHandle getPICTForQuickdraw(const QImage& bitmap)
{
    // Coordinates of a picture are 16-bit.
    if (bitmap.isNull() || bitmap.width() > 0x7FFF || bitmap.height() > 0x7FFF)
        return nullptr;
    // A QuickDraw rectangle lists top, left, bottom, right, so the height comes before the width.
    const QuickDraw::Rect frame{0, 0, int16_t(bitmap.height()), int16_t(bitmap.width())};
    // Fixed holds 16 bits of whole number above 16 bits of fraction, hence the shift.
    constexpr QuickDraw::Fixed kSeventyTwoDPI = 72 << 16;
    PictRecorder recorder(frame, kSeventyTwoDPI, kSeventyTwoDPI);
    recorder.directBits(frame, bitmap);
    if (!recorder.isWithinLimit())
        return nullptr;
    return new QuickDraw::Picture{frame, recorder.finish()};
}

// Renders at one pixel per point, rounding up so that a partly covered edge is kept: 100.2 by 50
// points become 101 by 50 pixels. Sizes beyond the limit of renderedBitmap give null.
QuickDraw::PicHandle getPICTForQuickdraw(const Image& image)
{
    const QSizeF size = image.size();
    const QSize pixels(int(std::ceil(size.width())), int(std::ceil(size.height())));
    if (!image.isValid() || pixels.isEmpty())
        return nullptr;
    QImage bitmap = image.renderedBitmap(pixels);
    if (bitmap.isNull())
        return nullptr;
    // Direct pixels have no transparency: what was transparent comes out white, as on paper.
    QImage opaque(bitmap.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, bitmap);
    }
    return getPICTForQuickdraw(opaque);
}

namespace ImageQuickTimeExportDetail {

constexpr double kMetresPerInch = 0.0254;
constexpr double kResolutionSteps = 1000.0; // a resolution is recorded to a thousandth of a dot
const QString kPhotoshopName = QStringLiteral("Photoshop");
const QString kPICTName = QStringLiteral("PICT");

KMError exportError(const QString& reason)
{
    return imageError(ImageErrorWriteFailed, QStringLiteral("The picture could not be exported."), reason);
}

bool fail(KMError* error, const QString& reason)
{
    if (error)
        *error = exportError(reason);
    return false;
}

// Each ink and the black take away their share of the light, with 255 as full ink. Ink 51 with
// black 127 gives 204 * 128 / 255, which is 102; without black it gives 204.
uchar inkToLight(uchar ink, uchar black) { return uchar((255 - ink) * (255 - black) / 255); }

// The bitmap as 8-bit RGBA (or RGB) pixels for the encoders that take QImage; CMYK is turned
// into RGB without a profile, as device colours are.
QImage qImageOf(const ExportBitmap& bitmap, const ExportBitmapLayout& layout)
{
    // The loops below do no bounds checks of their own: they rely on layoutOfBitmap having
    // accepted this bitmap and on layout being its result.
    const auto* bytes = reinterpret_cast<const uchar*>(bitmap.samples.constData());
    const bool alpha = layout.alpha != ExportBitmapLayout::Alpha::None;
    const bool premultiplied = layout.alpha == ExportBitmapLayout::Alpha::PremultipliedFirst
                               || layout.alpha == ExportBitmapLayout::Alpha::PremultipliedLast;
    const bool first = layout.alpha == ExportBitmapLayout::Alpha::PremultipliedFirst || layout.alpha == ExportBitmapLayout::Alpha::First;
    QImage image(bitmap.width, bitmap.height,
                 !alpha ? QImage::Format_RGB888 : premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    const int in = bitmap.samplesPerPixel;
    const int out = alpha ? 4 : 3;
    for (int y = 0; y < bitmap.height; ++y) {
        // Rows are stepped by bytesPerRow, not by width times samples, because a row may end in
        // padding.
        const uchar* row = bytes + qsizetype(y) * bitmap.bytesPerRow;
        uchar* target = image.scanLine(y);
        for (int x = 0; x < bitmap.width; ++x) {
            const uchar* pixel = row + qsizetype(x) * in;
            uchar* put = target + qsizetype(x) * out;
            // Where alpha comes first the colour samples start one byte later.
            const uchar* colour = alpha && first ? pixel + 1 : pixel;
            if (layout.colorSpace == ExportBitmapLayout::ColorSpace::DeviceCMYK) {
                put[0] = inkToLight(colour[0], colour[3]);
                put[1] = inkToLight(colour[1], colour[3]);
                put[2] = inkToLight(colour[2], colour[3]);
            } else {
                put[0] = colour[0];
                put[1] = colour[1];
                put[2] = colour[2];
            }
            // The target wants alpha last. It is taken from sample 0 or from the last one, which
            // is index 3 for RGB with alpha and index 4 for CMYK with alpha.
            if (alpha)
                put[3] = first ? pixel[0] : pixel[in - 1];
        }
    }
    return image;
}

QByteArray qtEncoded(const QImage& image, const QByteArray& format, double dotsPerInch, KMError* error)
{
    QImage stamped = image;
    // QImage keeps its resolution as whole dots per metre: 300 dpi becomes 11811 and 72 dpi
    // becomes 2835.
    const int dotsPerMetre = int(std::lround(dotsPerInch / kMetresPerInch));
    stamped.setDotsPerMeterX(dotsPerMetre);
    stamped.setDotsPerMeterY(dotsPerMetre);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(stamped)) {
        fail(error, writer.errorString());
        return {};
    }
    return bytes;
}

// The Qt format behind an encoder name ("JPEG" → "jpeg").
QByteArray qtFormatForName(const QString& name)
{
    const QByteArray wanted = name.toLower().toLatin1();
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        if (format.toLower() == wanted)
            return format;
    return {};
}

} // namespace ImageQuickTimeExportDetail

// Copies the pixels into 8-bit samples, always RGB with any alpha last. Alpha that was
// premultiplied stays so, which avoids the rounding loss of dividing it out. A null image gives a
// bitmap that layoutOfBitmap refuses.
ExportBitmap ExportBitmap::fromQImage(const QImage& image)
{
    ExportBitmap bitmap;
    if (image.isNull())
        return bitmap;
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(!alpha ? QImage::Format_RGB888
                                                : image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                                         : QImage::Format_RGBA8888);
    bitmap.width = pixels.width();
    bitmap.height = pixels.height();
    bitmap.samplesPerPixel = alpha ? 4 : 3;
    bitmap.hasAlpha = alpha;
    bitmap.premultiplied = alpha && pixels.format() == QImage::Format_RGBA8888_Premultiplied;
    // QImage pads its rows to 4 bytes: 5 RGB pixels take 15 bytes but a row takes 16.
    bitmap.bytesPerRow = int(pixels.bytesPerLine());
    bitmap.samples = QByteArray(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
    return bitmap;
}

const QMap<QString, QString>& ImageQuickTimeExport::availableExportTypes()
{
    using namespace ImageQuickTimeExportDetail;
    // Built once, on the first call; later calls return the same map from encoder name to file
    // extension.
    static const QMap<QString, QString> types = [] {
        QMap<QString, QString> made;
        const QMimeDatabase mimeTypes;
        for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
            // The format's own name stays the extension if no MIME type of the format offers a
            // preferred suffix.
            QString extension = QString::fromLatin1(format).toLower();
            for (const QByteArray& mime : QImageWriter::supportedMimeTypes()) {
                if (!QImageWriter::imageFormatsForMimeType(mime).contains(format))
                    continue;
                const QString suffix = mimeTypes.mimeTypeForName(QString::fromLatin1(mime)).preferredSuffix();
                if (!suffix.isEmpty())
                    extension = suffix.toLower();
                break;
            }
            // Aliases of one format ("jpeg" and "jpg") share their extension: the first names it.
            const QString name = QString::fromLatin1(format).toUpper();
            if (!made.values().contains(extension))
                made.insert(name, extension);
        }
        // These two have no need of a Qt plugin, as the writers used for them are called directly.
        // Coming after the loop, they replace an entry of the same name.
        made.insert(kPhotoshopName, QStringLiteral("psd"));
        made.insert(kPICTName, QStringLiteral("pict"));
        return made;
    }();
    return types;
}

// The number of samples means nothing without hasAlpha: four samples are RGB with alpha or plain
// CMYK, and five are CMYK with alpha. Anything that leaves other than 3 or 4 colour samples is
// refused, as are empty bitmaps, rows too short for the width and buffers shorter than bytesPerRow
// times height. The products are computed in 64 bits so that large values cannot wrap around and
// pass.
std::optional<ExportBitmapLayout> ImageQuickTimeExport::layoutOfBitmap(const ExportBitmap& bitmap)
{
    const int spp = bitmap.samplesPerPixel;
    const int colourSamples = spp - (bitmap.hasAlpha ? 1 : 0);
    if (bitmap.width <= 0 || bitmap.height <= 0 || (colourSamples != 3 && colourSamples != 4)
        || qint64(bitmap.bytesPerRow) < qint64(bitmap.width) * spp || qint64(bitmap.bytesPerRow) * bitmap.height > bitmap.samples.size())
        return std::nullopt;
    ExportBitmapLayout layout;
    layout.colorSpace = colourSamples == 4 ? ExportBitmapLayout::ColorSpace::DeviceCMYK : ExportBitmapLayout::ColorSpace::DeviceRGB;
    layout.bitsPerPixel = 8 * spp;
    if (!bitmap.hasAlpha)
        layout.alpha = ExportBitmapLayout::Alpha::None;
    else if (!bitmap.reportsFormat)
        layout.alpha = ExportBitmapLayout::Alpha::PremultipliedLast;
    else if (bitmap.premultiplied)
        layout.alpha = bitmap.alphaFirst ? ExportBitmapLayout::Alpha::PremultipliedFirst : ExportBitmapLayout::Alpha::PremultipliedLast;
    else
        layout.alpha = bitmap.alphaFirst ? ExportBitmapLayout::Alpha::First : ExportBitmapLayout::Alpha::Last;
    return layout;
}

QByteArray ImageQuickTimeExport::quickTimeExportAsType(const ExportBitmap& bitmap, const QString& name, double dotsPerInch, KMError* error)
{
    using namespace ImageQuickTimeExportDetail;
    if (!availableExportTypes().contains(name)) {
        fail(error, QStringLiteral("There is no image encoder named \u201c%1\u201d.").arg(name));
        return {};
    }
    const std::optional<ExportBitmapLayout> layout = layoutOfBitmap(bitmap);
    if (!layout) {
        fail(error, QStringLiteral("The image has no pixels to export."));
        return {};
    }
    // The resolution comes from a preference kept as a 32-bit float (300 dpi reads back as
    // 299.99998): a thousandth of a dot is finer than anything chosen, so the file records 300.
    const double dpi = std::isfinite(dotsPerInch) && dotsPerInch > 0 ? std::round(dotsPerInch * kResolutionSteps) / kResolutionSteps : 72.0;
    QByteArray data;
    const bool cmyk = layout->colorSpace == ExportBitmapLayout::ColorSpace::DeviceCMYK;
    // encodeCMYK is told only whether there is alpha, not where it sits, so bitmaps with alpha
    // first take the RGB path below.
    if (name == kPhotoshopName && cmyk && !bitmap.alphaFirst) {
        // Ink stays ink: a CMYK bitmap is written as a CMYK document.
        data = PhotoshopImageWriter::encodeCMYK(bitmap.samples, bitmap.width, bitmap.height, bitmap.bytesPerRow, bitmap.hasAlpha, dpi);
    } else {
        const QImage image = qImageOf(bitmap, *layout);
        if (image.isNull()) {
            fail(error, QStringLiteral("The image is too large to export."));
            return {};
        }
        if (name == kPhotoshopName) {
            data = PhotoshopImageWriter::encode(image, dpi);
        } else if (name == kPICTName) {
            // Direct pixels have no transparency: what was transparent comes out white.
            QImage opaque(image.size(), QImage::Format_RGB32);
            opaque.fill(Qt::white);
            {
                QPainter painter(&opaque);
                painter.drawImage(0, 0, image);
            }
            // A null picture leaves data empty, which is reported at the end of the method.
            if (QuickDraw::PicHandle picture = getPICTForQuickdraw(opaque)) {
                // A PICT file starts with a blank header that the picture in memory lacks;
                // pictureWithoutFileHeader takes it off again.
                data = QByteArray(kPICTFileHeaderSize, '\0') + picture->data;
                delete picture;
            }
        } else {
            data = qtEncoded(image, qtFormatForName(name), dpi, error);
            // Returning here keeps the writer's own reason, which the general message below would
            // replace.
            if (data.isEmpty() && error && !error->isNull())
                return {};
        }
    }
    if (data.isEmpty())
        fail(error, QStringLiteral("The %1 encoder wrote nothing for an image of %2 by %3 pixels.").arg(name).arg(bitmap.width).arg(bitmap.height));
    return data;
}

QByteArray ImageQuickTimeExport::quickTimeExportAsType(const Image& image, const QString& name, double dotsPerInch, KMError* error)
{
    using namespace ImageQuickTimeExportDetail;
    // Checked here as well as in the other overload, so that an unknown name fails before vector
    // content is rendered.
    if (!availableExportTypes().contains(name)) {
        fail(error, QStringLiteral("There is no image encoder named \u201c%1\u201d.").arg(name));
        return {};
    }
    if (const BitmapImageRep* rep = image.imageRepOfClass<BitmapImageRep>())
        return quickTimeExportAsType(ExportBitmap::fromQImage(rep->image()), name, dotsPerInch, error);
    // Vector content is exported through its TIFF form.
    const Ref<Image> bitmapped = Image::imageWithData(image.TIFFRepresentation(), QStringLiteral("tiff"));
    // The representation belongs to bitmapped, which therefore has to live until the export below
    // is done.
    const BitmapImageRep* rep = bitmapped ? bitmapped->imageRepOfClass<BitmapImageRep>() : nullptr;
    if (!rep) {
        fail(error, QStringLiteral("The image has no pixels to export."));
        return {};
    }
    return quickTimeExportAsType(ExportBitmap::fromQImage(rep->image()), name, dotsPerInch, error);
}

// Data no longer than the header holds no picture and gives an empty result.
QByteArray ImageQuickTimeExport::pictureWithoutFileHeader(const QByteArray& pictureFile)
{
    return pictureFile.size() > kPICTFileHeaderSize ? pictureFile.mid(kPICTFileHeaderSize) : QByteArray();
}
