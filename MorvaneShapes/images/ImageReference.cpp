/*
 * Settles the bytes, extension and decoded image of a reference together, and derives from them
 * the cached, reduced and colour-converted images. Filling runs through setOriginalData, and each
 * replacement of the image goes through setImage, which drops whatever was derived from the
 * previous one. The cached, preview and decoded-bitmap copies are built on first request inside
 * const methods and share one mutex; the image, its bytes and the colour-converted copy are used
 * without that lock. None of the setters announces anything, so didChange has to be called
 * separately once the new state is complete.
 */
#include "images/ImageReference.h"

#include "images/FileReference.h"
#include "images/SafelyCompressedTIFF.h"

#include "ColorSync/KAColorProfile.h"
#include "Foundation/FileWrapper.h"
#include "Foundation/NotificationCenter.h"
#include "Graphics/BitmapImageRep.h"
#include "Graphics/EPSImageRep.h"
#include "Graphics/ImageSource.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "Graphics/PDFImageRep.h"
#include "Graphics/PictReader.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

const QString KMImageReferenceChangedNotification = QStringLiteral("KMImageReferenceChanged");

namespace ImageReferenceDetail {

constexpr qreal kPointsPerInch = 72.0;
// Pictures wider or taller than this (points, after the resolution) are refused as PDF pages.
constexpr qreal kMaxPictPageSide = 144000.0;
// The extension of bytes that no registered image kind recognises.
const QString kUnknownDataExtension = QStringLiteral("dat");

// The caller guarantees four readable bytes from offset on, as nothing is checked here. Reading
// them as uchar avoids sign extension: 36 10 00 00 (hex) gives 0x1036, which is 4150.
quint32 littleEndian32(const QByteArray& data, qsizetype offset)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

bool isShortAlphanumeric(const QString& text, int maxLength)
{
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    // The limit to codes below 128 is needed because isLetterOrNumber also accepts letters of
    // other scripts. Dots and slashes fail the test, so an accepted text cannot change the folder
    // of a file name built from it.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber());
    });
}

// Bitmap pixels for a rendering of size points: one pixel a point, at least one.
QSize pixelsFor(const QSizeF& size)
{
    // Rounding up keeps a partial point: 95.2 by 0 points becomes 96 by 1 pixels.
    return QSize(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height()))));
}

} // namespace ImageReferenceDetail

ImageReference::ImageReference() = default;
ImageReference::~ImageReference() = default;

QString ImageReference::safeExtension(const QString& extension, const QByteArray& data)
{
    using namespace ImageReferenceDetail;
    if (isShortAlphanumeric(extension, kMaxExtensionLength))
        return extension;
    if (data.isEmpty())
        return {};
    const std::optional<ImageRepKind> kind = ImageRep::imageRepClassForData(data);
    if (!kind)
        return kUnknownDataExtension;
    // A kind that lists no file types is represented by its own name.
    return kind->fileTypes.isEmpty() ? kind->name : kind->fileTypes.first();
}

QByteArray ImageReference::convertToPDFFromPict(const QByteArray& pict)
{
    using namespace ImageReferenceDetail;
    QuickDraw::Rect frame;
    double xres = kPointsPerInch;
    double yres = kPointsPerInch;
    if (!PictReader::readFrame(pict, &frame) || !PictReader::readResolution(pict, &xres, &yres))
        return {};
    const qreal width = qreal(frame.right - frame.left) * xres / kPointsPerInch;
    const qreal height = qreal(frame.bottom - frame.top) * yres / kPointsPerInch;
    // Written as a negated condition so that a NaN size, for which every comparison is false, is
    // refused along with empty and reversed frames.
    if (!(width > 0 && height > 0 && width <= kMaxPictPageSide && height <= kMaxPictPageSide))
        return {};
    const QRectF page(0, 0, width, height);
    bool drawn = false;
    const QByteArray pdf = PDFDataFromDrawing(page, [&](QPainter& painter) {
        // The flag carries the result out of the callback: a page may be produced even though the
        // picture failed to render, and such a page must not count as a conversion.
        drawn = PictReader::render(pict, painter, page);
    });
    return drawn ? pdf : QByteArray();
}

// The order of steps matters: first the PICT conversion, then the image, then bytes derived from
// the image if none were given, and last an image decoded from the bytes if there is still none.
// Passing an empty image therefore discards the current one and asks for decoding.
void ImageReference::setOriginalData(const QByteArray& data, const QString& extension, const Ref<Image>& image)
{
    QByteArray d = data;
    QString e = extension;
    Ref<Image> i = image;
    // Only the lower-case spelling marks data to convert; other spellings stay as they are.
    if (!d.isEmpty() && e == QLatin1String("pict")) {
        const QByteArray pdf = convertToPDFFromPict(d);
        if (!pdf.isEmpty()) {
            // The conversion is adopted only if the new PDF can itself be read as an image;
            // otherwise the bytes, extension and image given by the caller stay in use.
            if (Ref<Image> converted = Image::imageWithData(pdf, QStringLiteral("pdf"))) {
                d = pdf;
                e = QStringLiteral("pdf");
                i = converted;
            }
        }
    }
    // Passing the image already held keeps its derived images, which setImage would drop.
    if (i.get() != m_image.get())
        setImage(i);
    // Null bytes mean that none were given, so they are taken from the first representation: PDF
    // and EPS keep their own format, anything else becomes TIFF. Bytes that are empty but not null
    // are left alone.
    if (m_image && d.isNull() && !m_image->representations().isEmpty()) {
        const ImageRep* first = m_image->representations().first().get();
        if (const auto* pdf = dynamic_cast<const PDFImageRep*>(first)) {
            d = pdf->PDFRepresentation();
            e = QStringLiteral("pdf");
        } else if (const auto* eps = dynamic_cast<const EPSImageRep*>(first)) {
            d = eps->EPSRepresentation();
            e = QStringLiteral("eps");
        } else {
            const QByteArray tiff = m_image->TIFFRepresentation();
            const QByteArray compressed = safelyCompressedTIFF(tiff, QStringLiteral("tiff"));
            // Compression that yields nothing falls back to the uncompressed TIFF.
            d = compressed.isEmpty() ? tiff : compressed;
            e = QStringLiteral("tiff");
        }
    }
    m_fileContents = d;
    // The extension names package members and scratch files: only a plain one is kept.
    m_originalExtension = safeExtension(e, d);
    m_imageError = KMError();
    // Must follow the assignments above, since loadImageFromData takes the bytes and the extension
    // from the members.
    if (!m_fileContents.isEmpty() && !m_image)
        loadImageFromData();
}

void ImageReference::loadImageFromData()
{
    // WMF and EMF data reach their registered kinds here, which answer the unsupported-image
    // error until their renderers exist.
    KMError error;
    Ref<Image> decoded = Image::imageWithData(m_fileContents, m_originalExtension, &error);
    // Whatever the decoder reported counts only if it gave no image.
    m_imageError = decoded ? KMError() : error;
    if (decoded)
        setImage(decoded);
}

void ImageReference::setFromFileWrapper(const FileWrapper* member, const QString& path)
{
    const QString name = !path.isEmpty() ? path : (member ? member->preferredFilename() : QString());
    const QString extension = QFileInfo(name).suffix();
    QByteArray data;
    if (member) {
        data = member->regularFileContents();
    } else if (!path.isEmpty()) {
        QFile file(path);
        // A file that cannot be opened or exceeds the limit leaves data null. setOriginalData then
        // clears the image, and the path is tried once more below as an image file.
        if (file.open(QIODevice::ReadOnly) && file.size() <= FileWrapper::kMaxFileBytes)
            data = file.readAll();
    }
    setOriginalData(data, extension, {});
    if (!m_image && !path.isEmpty()) {
        if (Ref<Image> fromFile = Image::imageWithContentsOfFile(path))
            setImage(fromFile);
    }
}

void ImageReference::setAliasPath(const QString& path)
{
    if (path.isEmpty()) {
        m_fileReference = {};
        return;
    }
    m_fileReference = FileReference::createWithPath(path);
    // This date is the baseline for checkForExternalFileUpdates: only a later modification makes
    // it read the file again. The file's contents are not read here.
    m_lastModifiedDate = QFileInfo(path).lastModified();
}

void ImageReference::setImage(const Ref<Image>& image)
{
    {
        // Drawing threads may be filling these copies at the same moment. Resetting the optional
        // makes the next cgImageRef call decode the bytes anew.
        std::lock_guard<std::mutex> lock(m_derivedMutex);
        m_chitImage = {};
        m_cachedImage = {};
        m_cgImageRef.reset();
    }
    m_alternateImage = {};
    m_image = image;
    // The size passes through float, so it can differ slightly from the image's own size in double
    // precision.
    m_originalSize = image ? QSizeF(float(image->size().width()), float(image->size().height())) : QSizeF(0, 0);
    if (m_image)
        m_image->setCacheMode(Image::CacheMode::Never);
}

// Call this after the image has been set, because setImage drops the cached one. An empty image
// just clears it.
void ImageReference::setCachedImage(const Ref<Image>& image)
{
    if (image)
        image->setCacheMode(Image::CacheMode::Always);
    std::lock_guard<std::mutex> lock(m_derivedMutex);
    m_cachedImage = image;
}

Ref<Image> ImageReference::image() const
{
    return m_alternateImage ? m_alternateImage : m_image;
}

QString ImageReference::filename() const
{
    return QStringLiteral("image%1.%2").arg(m_uniqueID).arg(m_originalExtension);
}

bool ImageReference::isEqual(const ImageReference& other) const
{
    // Compares identity, not content. Two references without an image are unequal, and so is an
    // empty reference compared with itself.
    return m_image && m_image.get() == other.m_image.get();
}

int ImageReference::saveOrdering(const ImageReference& other) const
{
    if (other.m_uniqueID < m_uniqueID)
        return -1;
    return other.m_uniqueID == m_uniqueID ? 0 : 1;
}

bool ImageReference::isVisioFriendlyBMP() const
{
    using ImageReferenceDetail::littleEndian32;
    // The last field read starts at byte 34 and is four bytes long, so 38 bytes cover all the
    // reads below.
    constexpr qsizetype kMinimumHeaderBytes = 38;
    constexpr qsizetype kFileSizeOffset = 2;
    constexpr qsizetype kPixelOffsetOffset = 10;
    constexpr qsizetype kImageSizeOffset = 34;
    const QByteArray& data = m_fileContents;
    if (m_originalExtension != QLatin1String("bmp") || data.size() < kMinimumHeaderBytes || !data.startsWith("BM"))
        return false;
    const quint64 fileSize = littleEndian32(data, kFileSizeOffset);
    const quint64 imageSize = littleEndian32(data, kImageSizeOffset);
    // Summed in 64 bits: two hostile 32-bit fields must not wrap around to the file size.
    const quint64 end = quint64(littleEndian32(data, kPixelOffsetOffset)) + imageSize;
    // The pixels must end exactly where the file does. With a pixel offset of 54, an image size of
    // 400 and 454 bytes in all, 54 + 400 = 454 and 400 is a multiple of 4, so the answer is true.
    return fileSize == quint64(data.size()) && end == fileSize && imageSize % 4 == 0;
}

// The callers make sure that image() is not empty, since it is drawn from without a check. If the
// bitmap cannot be allocated, the source itself is returned.
Ref<Image> ImageReference::drawnCopy(const QSizeF& size) const
{
    const Ref<Image> source = image();
    QImage pixels(ImageReferenceDetail::pixelsFor(size), QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        return source;
    // A new QImage has undefined pixels, which would show through transparent parts of the source.
    pixels.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are handed on.
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        source->drawFlippedInRect(painter, QRectF(QPointF(0, 0), QSizeF(pixels.size())));
    }
    return Image::imageWithBitmap(pixels, size);
}

Ref<Image> ImageReference::cachedImage() const
{
    const Ref<Image> current = image();
    std::lock_guard<std::mutex> lock(m_derivedMutex);
    // A kept image wins for every kind of image, including one given through setCachedImage.
    if (m_cachedImage)
        return m_cachedImage;
    if (!current || current->representations().isEmpty()
        || !dynamic_cast<const PDFImageRep*>(current->representations().first().get()))
        return current;
    // The new image shares the PDF representation but has its own cache mode, so the original
    // stays at Never. Building it under the lock keeps two threads from each making one.
    Ref<Image> cached = makeRef<Image>(current->size());
    cached->addRepresentation(current->representations().first());
    cached->setCacheMode(Image::CacheMode::Always);
    m_cachedImage = cached;
    return cached;
}

Ref<Image> ImageReference::downscaledImage() const
{
    const Ref<Image> current = image();
    if (!current)
        return current;
    const QSizeF size = current->size();
    if (size.width() <= 0 || size.height() <= 0 || current->representations().isEmpty())
        return current;
    // Rounding up keeps small images visible: 300 by 200 becomes 75 by 50, and 10 by 10 becomes 3
    // by 3.
    const QSizeF small(std::ceil(kDownscaleFactor * size.width()), std::ceil(kDownscaleFactor * size.height()));
    return drawnCopy(small);
}

Ref<Image> ImageReference::chitImage() const
{
    const Ref<Image> current = image();
    {
        std::lock_guard<std::mutex> lock(m_derivedMutex);
        if (m_chitImage)
            return m_chitImage;
    }
    if (!current)
        return current;
    const QSizeF size = current->size();
    if (size.width() <= 0 || size.height() <= 0 || current->representations().isEmpty())
        return current;
    const bool isBitmap = dynamic_cast<const BitmapImageRep*>(current->representations().first().get()) != nullptr;
    // Only bitmaps serve as their own preview, and only if both sides are at most 192; vector
    // images are always rendered.
    if (isBitmap && size.width() <= kChitSelfMaximum && size.height() <= kChitSelfMaximum)
        return current;
    // The longer side becomes 96: 400 by 200 gives 96 by 48, and 200 by 400 gives 48 by 96.
    // Rounding up leaves at least 1 for extreme shapes, as 10000 by 10 gives 96 by 1.
    const QSizeF chitSize = size.width() > size.height()
        ? QSizeF(kChitSide, std::ceil(kChitSide * size.height() / size.width()))
        : QSizeF(std::ceil(kChitSide * size.width() / size.height()), kChitSide);
    Ref<Image> chit = drawnCopy(chitSize);
    std::lock_guard<std::mutex> lock(m_derivedMutex);
    // The drawing ran without the lock, so another thread may have stored a preview meanwhile. The
    // first one stored is kept and returned to both.
    if (!m_chitImage)
        m_chitImage = chit;
    return m_chitImage;
}

QImage ImageReference::cgImageRef() const
{
    std::lock_guard<std::mutex> lock(m_derivedMutex);
    // An empty optional means not yet tried, while a null QImage inside it means tried without
    // result, so undecodable bytes are not decoded on every call.
    if (!m_cgImageRef) {
        QImage decoded;
        if (!m_fileContents.isEmpty()) {
            const ImageSource source(m_fileContents);
            if (source.status() == ImageSource::Status::Complete && source.count() >= 1)
                decoded = source.imageAtIndex(0);
        }
        m_cgImageRef = decoded;
    }
    return *m_cgImageRef;
}

void ImageReference::generateAlternateImageForProfile(const KAColorProfile* profile, bool isPrinting)
{
    // Dropped first, so that each early return below leaves image() answering with the unconverted
    // image.
    m_alternateImage = {};
    if (!profile || !m_image)
        return;
    const Ref<KAColorProfile> target = isPrinting ? KAColorProfile::defaultDocumentProfile()
                                                  : KAColorProfile::defaultDisplayProfile();
    if (!target || target->rgbName() == profile->rgbName())
        return;
    Ref<Image> converted = makeRef<Image>(m_image->size());
    for (const Ref<ImageRep>& rep : m_image->representations()) {
        // Vector content carries its own colour spaces; only pixels are converted.
        if (const auto* bitmap = dynamic_cast<const BitmapImageRep*>(rep.get())) {
            Ref<BitmapImageRep> copy = makeRef<BitmapImageRep>(KAColorProfile::convertImage(bitmap->image(), profile, target.get()),
                                                               bitmap->fileType());
            // The size in points is carried over separately from the pixels, so the copy covers
            // the same area as the original.
            copy->setSize(bitmap->size());
            converted->addRepresentation(copy);
        } else {
            converted->addRepresentation(rep);
        }
    }
    converted->setCacheMode(Image::CacheMode::Never);
    m_alternateImage = converted;
}

void ImageReference::convertImageFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    if (!m_image || !from || !to || from->isEqualToProfile(to))
        return;
    Ref<Image> converted = makeRef<Image>(m_image->size());
    for (const Ref<ImageRep>& rep : m_image->representations()) {
        if (const auto* bitmap = dynamic_cast<const BitmapImageRep*>(rep.get())) {
            Ref<BitmapImageRep> copy = makeRef<BitmapImageRep>(KAColorProfile::convertImage(bitmap->image(), from, to), bitmap->fileType());
            copy->setSize(bitmap->size());
            converted->addRepresentation(copy);
        } else {
            converted->addRepresentation(rep);
        }
    }
    // setImage would take the natural size from the converted image, so the earlier value is saved
    // here and put back afterwards.
    const QSizeF natural = m_originalSize;
    setImage(converted);
    m_originalSize = natural;
}

void ImageReference::didChange()
{
    NotificationCenter::defaultCenter().post(KMImageReferenceChangedNotification, this);
}
