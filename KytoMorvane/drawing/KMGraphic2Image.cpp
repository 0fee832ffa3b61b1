#include "drawing/KMGraphic2Image.h"

#include "export/KMPDFFixup.h"

#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"
#include "tools/PasteboardHelper.h"

#include "AppKit/Pasteboard.h"
#include "ColorSync/KAColorProfile.h"
#include "Foundation/KMError.h"
#include "Foundation/StripedLocks.h"
#include "Graphics/EPSDataFromDrawing.h"
#include "Graphics/GIFImageWriter.h"
#include "Graphics/ImageRowSource.h"
#include "Graphics/JPEGImageWriter.h"
#include "Graphics/ImageQuickTimeExport.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "Graphics/PDFImageStandIns.h"
#include "Graphics/PNGImageWriter.h"
#include "Graphics/TIFFImageCodec.h"
#include "Graphics/TransparentImage.h"
#include "Foundation/ConcurrentFor.h"
#include "KytoFoundation/RefList.h"
#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/KMQuickDraw.h"
#include "graphics/Graphic.h"
#include "graphics/RenderingView.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QColorSpace>
#include <QImageWriter>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

const QString EPSDataType = QStringLiteral("EPS Format");
const QString PNGDataType = QStringLiteral("PNG");
const QString GIFDataType = QStringLiteral("GIF Format");
const QString JPEGDataType = QStringLiteral("JPEG Format");

namespace KMGraphic2ImageDetail {

constexpr double kPointsPerInch = 72.0;
constexpr qreal kMinimumPageSide = 1.0;           // points, for a canvas without a size
constexpr double kInchesPerMetre = 1.0 / 0.0254;
constexpr double kPreviewResolutionFactor = 0.25; // the EPS file's picture preview
constexpr int kDOSPreviewEPSOption = 1;           // "DOS_TIFF" of the EPS preview preference
constexpr qint64 kMaxTIFFSide = 0x7fffffff;       // pixels: TIFF's own limit, a 32-bit count
constexpr int kMaxTileMargin = 256;               // pixels drawn past a tile's edge, at most
// Pixels drawn past a tile's edge besides shadows: antialiasing reaches a pixel past an edge.
constexpr int kTileEdgePixels = 2;
const QByteArray kEPSHeader = "%!PS-Adobe-3.0 EPSF-3.0";
const QByteArray kFontSubsetMarker = "%RBIBeginFontSubset: ";

// The export type names of one encoder.
QString reducedTypeName(const QString& type)
{
    if (type == Pasteboard::TIFFType || type == QLatin1String("TIFF Format") || type == QLatin1String("TIFF"))
        return QStringLiteral("TIFF");
    if (type == JPEGDataType || type == QLatin1String("JPEG"))
        return QStringLiteral("JPEG");
    if (type == GIFDataType || type == QLatin1String("GIF"))
        return QStringLiteral("GIF");
    return type;
}

bool isPDFType(const QString& type) { return type == Pasteboard::PDFType || type == QLatin1String("PDF"); }

void logUnableToCreate(int width, int height)
{
    qWarning().noquote() << QStringLiteral("Unable to create an image %1 by %2 pixels").arg(width).arg(height);
}

QByteArray qtEncoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

// The JPEG quality of the compression preference, on libjpeg's scale (as Qt's writer takes it).
int jpegQuality()
{
    return int(std::lround(std::clamp(double(KMPreferences::compressionFactor()), 0.0, 1.0) * JPEGImageWriter::kMaxQuality));
}

// The pixels as an encoder of the reduced type writes them; empty when the type is unknown or
// the encoder fails. TIFF is LZW-compressed, JPEG takes the compression preference.
QByteArray encodedImage(const QImage& image, const QString& reducedType, double dotsPerInch, KMError* error)
{
    if (image.isNull())
        return {};
    if (reducedType == QLatin1String("TIFF"))
        return TIFFImageCodec::encode({image}, TIFFCompression::LZW, error);
    if (reducedType == QLatin1String("JPEG"))
        return qtEncoded(image.convertToFormat(QImage::Format_RGB32), "jpeg", jpegQuality());
    if (reducedType == QLatin1String("PNG"))
        return PNGImageWriter::encode(image);
    if (reducedType == QLatin1String("BMP"))
        return qtEncoded(image.convertToFormat(QImage::Format_RGB32), "bmp");
    if (reducedType == QLatin1String("GIF"))
        return GIFImageWriter::encode(image);
    // Photoshop and the other encoders chosen by name.
    if (ImageQuickTimeExport::availableExportTypes().contains(reducedType))
        return ImageQuickTimeExport::quickTimeExportAsType(ExportBitmap::fromQImage(image), reducedType, dotsPerInch, error);
    return {};
}

// A scale read from the preferences: a stored value that is not a positive number (absent,
// zero, damaged) means the default, one, not a picture of nothing.
double validPreferenceScale(double scale) { return scale > 0 && std::isfinite(scale) ? scale : 1.0; }

void put32(QByteArray& out, int offset, uint32_t value) { qToLittleEndian(value, out.data() + offset); }

KMError exportFailed(const QString& reason)
{
    return KMError(KMErrorDomain, KMGraphic2Image::kExportFailedCode,
                   KMLocalizedString(QStringLiteral("The picture could not be made.")), reason);
}

// One lock for each of a number of stripes of top-level graphics. A graphic that reaches into
// two bands is drawn by one band at a time: drawing keeps working state in the graphic (a line
// keeps its display path), so two threads must not draw it at once. A group and its members
// share their top-level graphic's lock.
class BandDrawingLocks {
public:
    std::mutex& lockFor(Graphic* graphic) { return m_locks.lockFor(graphic->greatestAncestor()); }

private:
    StripedLocks<64> m_locks;
};

// The rendering view of one band: it draws each top-level graphic, and each shadow drawn apart
// from its graphic, under that graphic's lock, and lays down shadows one by one (the bands
// already keep every thread busy).
class BandRenderingView : public RenderingView {
public:
    BandRenderingView(double scale, BandDrawingLocks& locks) : RenderingView(scale), m_locks(locks)
    {
        setGathersShadows(false);
    }
    void drawGraphicWithAdornments(Graphic* graphic) override
    {
        locked(graphic, [&] { RenderingView::drawGraphicWithAdornments(graphic); });
    }
    void drawShadowForGraphic(Graphic* graphic) override
    {
        locked(graphic, [&] { RenderingView::drawShadowForGraphic(graphic); });
    }

private:
    // Only the outermost call locks: what it draws of a group's members is covered by its lock.
    template <typename Draw>
    void locked(Graphic* graphic, Draw&& draw)
    {
        if (m_depth > 0) {
            draw();
            return;
        }
        const std::lock_guard<std::mutex> lock(m_locks.lockFor(graphic));
        ++m_depth;
        const auto leave = qScopeGuard([this] { --m_depth; });
        draw();
    }

    BandDrawingLocks& m_locks;
    int m_depth = 0;
};

// Draws a PDF with its shadows as stand-ins and makes the update that replaces them by their
// images (links, notes and metadata go into the same update); a file in which the stand-ins
// cannot be told apart is drawn again plainly. Null when the drawing failed.
Ref<KMPDFFixup> drawnWithImageStandIns(QByteArray& pdf, const QList<KMModel*>& models,
                                       const std::function<QByteArray(PDFImageStandIns*)>& draw)
{
    PDFImageStandIns standIns;
    pdf = draw(&standIns);
    if (pdf.isEmpty())
        return {};
    Ref<KMPDFFixup> fixup = makeRef<KMPDFFixup>(pdf, models);
    if (fixup->replaceImageStandIns(standIns))
        return fixup;
    pdf = draw(nullptr);
    if (pdf.isEmpty())
        return {};
    return makeRef<KMPDFFixup>(pdf, models);
}

} // namespace KMGraphic2ImageDetail

using namespace KMGraphic2ImageDetail;

KMGraphic2Image::KMGraphic2Image(const QList<Ref<Graphic>>& graphics, KMModel* canvas, bool forExport)
    : m_graphics(graphics), m_forExport(forExport), m_canvasModel(canvas)
{
    if (canvas) {
        m_backgroundColor = canvas->canvasColor();
        GraphDocument* document = canvas->document();
        // A document without an assigned profile draws in the default document profile.
        m_colorProfile = document && document->colorProfile() ? Ref<KAColorProfile>(document->colorProfile())
                                                               : KAColorProfile::defaultDocumentProfile();
    }
    QList<Graphic*> drawn = rawPointers(graphics);
    if (forExport) {
        m_bounds = KMPreferences::exportRegionForGraphics(&drawn, canvas);
        if (canvas && canvas->gridInfo() && canvas->gridInfo()->printsGrid()) {
            m_grid = canvas->gridInfo();
            m_canvasOrigin = canvas->canvasOrigin();
        }
    } else {
        m_bounds = KMModel::nonIntegralDrawingBoundsForGraphics(drawn);
    }
}

KMGraphic2Image::~KMGraphic2Image() = default;

void KMGraphic2Image::setColorProfile(KAColorProfile* profile) { m_colorProfile = Ref<KAColorProfile>(profile); }

void KMGraphic2Image::configure(RenderingView& view) const
{
    view.setUseChitImages(m_useChitImages);
    view.setUseDownscaledImages(m_useDownscaledImages);
    view.setUseOldGradients(m_useOldGradients);
    view.setBackgroundGraphic(m_backgroundGraphic);
    view.setBackground(m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::transparent));
    view.setDrawBackground(m_drawBackground);
    view.setAllowCaching(m_allowCaching);
    view.setThinnestPossibleLine(m_thinnestLine);
    view.setGrid(m_grid, m_canvasOrigin);
    view.setIgnoreVisibility(m_ignoreVisibility);
    view.setIgnorePrintableSetting(m_ignorePrintableSetting);
    view.setExporting(m_forExport);
}

QImage KMGraphic2Image::image(KMError* error)
{
    // Sizes come from preferences and documents: one past the limit is refused before any
    // pixel memory is asked for.
    const std::optional<QSize> size = pixelSize(RenderingView::kMaxImageSide, error);
    if (!size)
        return {};
    QImage image = TransparentImage::create(*size);
    if (image.isNull()) {
        logUnableToCreate(size->width(), size->height());
        setError(error, exportFailed(KMLocalizedString(QStringLiteral("There is not enough memory for the image."))));
        return {};
    }
    const int bands = bandCountFor(image.size());
    if (bands <= 1) {
        RenderingView view(m_scale);
        drawInto(image, m_bounds, view);
        return image;
    }
    // Each band picks the graphics it draws by their drawing bounds, whichever band is drawing
    // them: the bounds a graphic works out lazily are worked out here, once, so that the bands
    // only read them.
    for (const Ref<Graphic>& graphic : std::as_const(m_graphics))
        graphic->prepareToDraw();
    if (m_backgroundGraphic)
        m_backgroundGraphic->prepareToDraw();
    uchar* const pixels = image.bits();
    const int rows = image.height();
    BandDrawingLocks locks;
    concurrentFor(bands, [&](qsizetype band) {
        const int firstRow = int(qsizetype(rows) * band / bands);
        const int endRow = int(qsizetype(rows) * (band + 1) / bands);
        // Each band paints the image's own pixels (nothing is copied, and each band's pages are
        // first touched, and zeroed by the system, by the thread that draws them) through a
        // painter that sees the whole image but reaches only the band's rows. The bound is the
        // device's clip, not the painter's: a shadow renders the part of itself that the
        // painter's clip and device show, and one cut at a band's edge would blur differently
        // from the whole.
        QImage whole(pixels, image.width(), rows, image.bytesPerLine(), image.format());
        whole.paintEngine()->setSystemClip(QRegion(0, firstRow, image.width(), endRow - firstRow));
        // The graphics drawn are those that reach a pixel past the band's edges. The background
        // and grid cover the whole image, cut by the clip: filled over the band alone, edges at
        // rows that floating point puts a hair off a pixel boundary come out antialiased, a
        // level below the whole image's.
        const double pixel = 1.0 / m_scale;
        QRectF area = m_bounds;
        if (firstRow > 0)
            area.setTop(m_bounds.top() + (firstRow - 1) * pixel);
        if (endRow < rows)
            area.setBottom(m_bounds.top() + (endRow + 1) * pixel);
        BandRenderingView view(m_scale, locks);
        view.setBackgroundArea(m_bounds);
        drawInto(whole, area, view);
    });
    return image;
}

int KMGraphic2Image::bandCountFor(QSize size) const
{
    // The canvas caches make and keep their bitmaps for one drawing thread at a time.
    if (m_allowCaching)
        return 1;
    // The background graphic is drawn by every band, apart from the graphics' locks.
    if (m_drawBackground && m_backgroundGraphic)
        return 1;
    if (m_bands > 0)
        return std::min(m_bands, size.height());
    if (qint64(size.width()) * size.height() < kMinimumBandedPixels)
        return 1;
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    return std::clamp(size.height() / kMinimumBandRows, 1, threads);
}

void KMGraphic2Image::drawInto(QImage& image, const QRectF& area, RenderingView& view) const
{
    configure(view);
    QPainter painter(&image);
    painter.scale(m_scale, m_scale);
    painter.translate(-m_bounds.topLeft());
    view.drawGraphics(painter, m_graphics, area);
}

qint64 KMGraphic2Image::maxExportSide(const QString& type)
{
    const QString reduced = reducedTypeName(type);
    if (reduced == QLatin1String("PNG"))
        return PNGImageWriter::kMaxSide;
    if (reduced == QLatin1String("TIFF"))
        return kMaxTIFFSide;
    if (reduced == QLatin1String("GIF"))
        return GIFImageWriter::kMaxSide;
    if (reduced == QLatin1String("JPEG"))
        return JPEGImageWriter::kMaxSide;
    return RenderingView::kMaxImageSide;
}

std::optional<QSize> KMGraphic2Image::pixelSize(qint64 maxSide, KMError* error)
{
    if (m_bounds.isEmpty() || !(m_scale > 0) || !std::isfinite(m_scale))
        return std::nullopt;
    const double width = std::floor(m_scale * m_bounds.width());
    const double height = std::floor(m_scale * m_bounds.height());
    if (width < 1 || height < 1)
        return std::nullopt;
    if (!(width <= double(maxSide) && height <= double(maxSide))) {
        logUnableToCreate(int(std::min(width, 1e9)), int(std::min(height, 1e9)));
        setError(error, maxSide == RenderingView::kMaxImageSide
                            ? RenderingView::imageTooLargeError(width, height)
                            : exportFailed(KMLocalizedString(QStringLiteral("The image would be %1 by %2 pixels; an image of "
                                                                            "this type can be at most %3 pixels a side. Choose "
                                                                            "a smaller area or resolution."))
                                               .arg(QString::number(width, 'g', 12), QString::number(height, 'g', 12),
                                                    QString::number(maxSide))));
        return std::nullopt;
    }
    m_bounds.setSize(QSizeF(width / m_scale, height / m_scale));
    return QSize(int(width), int(height));
}

QColorSpace KMGraphic2Image::exportColorSpace() const
{
    if (!m_colorProfile)
        return {};
    const std::vector<ICCProfile> chain = m_colorProfile->chainForModel(Color::ColorSpaceModel::RGB);
    if (chain.empty())
        return {};
    const QColorSpace space = QColorSpace::fromIccProfile(chain.front().data());
    return space.isValid() ? space : QColorSpace();
}

int KMGraphic2Image::shadowReach() const
{
    qreal reach = 0;
    for (const Ref<Graphic>& graphic : m_graphics) {
        const QRectF all = graphic->drawingBounds(), plain = graphic->drawingBoundsWithoutShadow();
        if (all.isEmpty() || plain.isEmpty())
            continue;
        reach = std::max({reach, plain.left() - all.left(), plain.top() - all.top(), all.right() - plain.right(),
                          all.bottom() - plain.bottom()});
    }
    return int(std::min<qreal>(std::ceil(reach * m_scale), kMaxTileMargin));
}

// Pictures for tiles, each as large as the largest tile, kept for the next tile once drawn:
// pages faulted in once, then cleared for each tile. Safe from several threads.
class KMGraphic2Image::TilePictures {
public:
    explicit TilePictures(QSize largest) : m_largest(largest) {}

    // Null when memory ran out.
    QImage take()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            if (!m_kept.empty()) {
                QImage picture = std::move(m_kept.back());
                m_kept.pop_back();
                return picture;
            }
        }
        return TransparentImage::create(m_largest);
    }
    void give(QImage picture)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_kept.push_back(std::move(picture));
    }

private:
    const QSize m_largest;
    std::mutex m_lock;
    std::vector<QImage> m_kept;
};

bool KMGraphic2Image::drawRows(QImage& strip, QSize size, int firstRow, bool opaque, int margin, TilePictures& pictures)
{
    const int count = strip.height();
    const int columns = (size.width() + kTileColumns - 1) / kTileColumns;
    const int rows = (count + kTileRows - 1) / kTileRows;
    // As for bands of a whole image: the caches serve one thread, and the background graphic is
    // drawn by every tile.
    const bool parallel = m_bands != 1 && !m_allowCaching && !(m_drawBackground && m_backgroundGraphic);
    BandDrawingLocks locks;
    std::atomic<bool> failed{false};
    const auto drawTile = [&](qsizetype index) {
        const int column = int(index % columns), row = int(index / columns);
        // The tile's pixels of the picture, and the larger area drawn around them.
        const int top = firstRow + row * kTileRows;
        const QRect kept(column * kTileColumns, top, std::min(kTileColumns, size.width() - column * kTileColumns),
                         std::min(kTileRows, firstRow + count - top));
        const QRect drawn = kept.adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(), size));
        QImage picture = pictures.take();
        if (picture.isNull()) {
            failed = true;
            return;
        }
        // The device is the drawn area exactly: offscreen pictures of graphics end where the
        // whole picture's would.
        QImage tile(picture.bits(), drawn.width(), drawn.height(), picture.bytesPerLine(), picture.format());
        tile.fill(Qt::transparent);
        {
            BandRenderingView view(m_scale, locks);
            configure(view);
            view.setBackgroundArea(m_bounds);
            QPainter painter(&tile);
            painter.translate(-QPointF(drawn.topLeft()));
            painter.scale(m_scale, m_scale);
            painter.translate(-m_bounds.topLeft());
            // The graphics that reach a pixel past the tile.
            const double pixel = 1.0 / m_scale;
            const QRectF area(m_bounds.left() + (drawn.left() - 1) * pixel, m_bounds.top() + (drawn.top() - 1) * pixel,
                              (drawn.width() + 2) * pixel, (drawn.height() + 2) * pixel);
            view.drawGraphics(painter, m_graphics, area);
        }
        const int dx = kept.left() - drawn.left(), dy = kept.top() - drawn.top();
        for (int y = 0; y < kept.height(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(tile.constScanLine(dy + y)) + dx;
            auto* to = reinterpret_cast<QRgb*>(strip.scanLine(kept.top() - firstRow + y)) + kept.left();
            if (!opaque) {
                std::memcpy(to, from, size_t(kept.width()) * sizeof(QRgb));
                continue;
            }
            // Premultiplied colour over white.
            for (int x = 0; x < kept.width(); ++x) {
                const QRgb p = from[x];
                const int under = 255 - qAlpha(p);
                to[x] = qRgb(qRed(p) + under, qGreen(p) + under, qBlue(p) + under);
            }
        }
        tile = QImage();
        pictures.give(std::move(picture));
    };
    const qsizetype tiles = qsizetype(columns) * rows;
    if (parallel) {
        concurrentFor(tiles, drawTile);
    } else {
        for (qsizetype index = 0; index < tiles; ++index)
            drawTile(index);
    }
    return !failed;
}

QByteArray KMGraphic2Image::streamedImage(const QString& reducedType, bool opaque, double dotsPerInch, KMError* error)
{
    const std::optional<QSize> size = pixelSize(maxExportSide(reducedType), error);
    if (!size)
        return {};
    // Every tile picks the graphics it draws by their drawing bounds: those are worked out here,
    // once, so that the tiles only read them.
    for (const Ref<Graphic>& graphic : std::as_const(m_graphics))
        graphic->prepareToDraw();
    if (m_backgroundGraphic)
        m_backgroundGraphic->prepareToDraw();
    const int margin = shadowReach() + kTileEdgePixels;
    ImageRowSource source;
    source.size = *size;
    source.opaque = opaque;
    source.dotsPerMeter = int(std::lround(dotsPerInch * kInchesPerMetre));
    source.colorSpace = exportColorSpace();
    source.stripRows = int(std::clamp<qint64>(kMaxStripBytes / (qint64(size->width()) * 4), 1, kStripRows));
    // One strip's pixels, drawn again for every strip.
    QImage buffer(QSize(size->width(), source.stripRows), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (buffer.isNull()) {
        logUnableToCreate(size->width(), size->height());
        setError(error, exportFailed(KMLocalizedString(QStringLiteral("There is not enough memory for the image."))));
        return {};
    }
    TilePictures pictures(QSize(std::min(kTileColumns, size->width()) + 2 * margin, std::min(kTileRows, source.stripRows) + 2 * margin));
    bool outOfMemory = false;
    source.rows = [&](int firstRow, int count) {
        // The buffer's first rows, without a copy; the writer lets go of them before the next strip.
        QImage rows(buffer.bits(), buffer.width(), count, buffer.bytesPerLine(), buffer.format());
        outOfMemory = !drawRows(rows, *size, firstRow, opaque, margin, pictures);
        return outOfMemory ? QImage() : rows;
    };
    QByteArray data = reducedType == QLatin1String("PNG")    ? PNGImageWriter::encode(source)
                      : reducedType == QLatin1String("GIF")  ? GIFImageWriter::encode(source)
                      : reducedType == QLatin1String("JPEG") ? JPEGImageWriter::encode(source, jpegQuality(), error)
                                                             : TIFFImageCodec::encodeRows(source, TIFFCompression::LZW, error);
    if (data.isEmpty()) {
        logUnableToCreate(size->width(), size->height());
        if (outOfMemory)
            setError(error, exportFailed(KMLocalizedString(QStringLiteral("There is not enough memory for the image."))));
    }
    return data;
}

QImage KMGraphic2Image::encodableImage(KMError* error, bool opaque, double dotsPerInch)
{
    QImage drawn = image(error);
    if (drawn.isNull())
        return {};
    if (opaque) {
        // Formats without transparency get white where nothing covers the page.
        QImage flat(drawn.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, drawn);
        drawn = flat;
    }
    const int dotsPerMetre = int(std::lround(dotsPerInch * kInchesPerMetre));
    drawn.setDotsPerMeterX(dotsPerMetre);
    drawn.setDotsPerMeterY(dotsPerMetre);
    if (const QColorSpace space = exportColorSpace(); space.isValid())
        drawn.setColorSpace(space);
    return drawn;
}

QByteArray KMGraphic2Image::bitmapData(const QString& reducedType, bool opaque, double dotsPerInch, KMError* error)
{
    const double width = std::floor(m_scale * m_bounds.width()), height = std::floor(m_scale * m_bounds.height());
    const bool large = width * height > double(kStreamedExportPixels) || width > RenderingView::kMaxImageSide ||
                       height > RenderingView::kMaxImageSide;
    if (!large || maxExportSide(reducedType) <= RenderingView::kMaxImageSide)
        return encodedImage(encodableImage(error, opaque, dotsPerInch), reducedType, dotsPerInch, error);
    // Over an opaque background nothing shows through: no alpha channel is written.
    const bool overOpaqueBackground = m_drawBackground && m_backgroundColor.isValid() && m_backgroundColor.alpha() == 255;
    return streamedImage(reducedType, opaque || overOpaqueBackground, dotsPerInch, error);
}

QByteArray KMGraphic2Image::TIFFRepresentation(KMError* error)
{
    return bitmapData(QStringLiteral("TIFF"), false, kPointsPerInch * m_scale, error);
}

QByteArray KMGraphic2Image::vectorRepresentation(bool pdf, KMError* error, PDFImageStandIns* standIns)
{
    const QSizeF size = outputSize();
    if (size.isEmpty()) {
        setError(error, exportFailed(KMLocalizedString(QStringLiteral("There is nothing to draw."))));
        return {};
    }
    RenderingView view(m_scale);
    configure(view);
    view.setRenderingVectorGraphics(true);
    view.setImageStandIns(pdf ? standIns : nullptr);
    if (!pdf) {
        view.setPrinting(true);
        view.setEPS(true);
        view.setUseOldGradients(true);
    }
    const auto draw = [&](QPainter& painter) {
        painter.scale(m_scale, m_scale);
        painter.translate(-m_bounds.topLeft());
        view.drawGraphics(painter, m_graphics, m_bounds);
    };
    const QRectF page(QPointF(), size);
    // Translucent areas, which PostScript cannot blend, are pictures at the bitmap export resolution.
    const double dotsPerInch = validPreferenceScale(KMPreferences::pixelsPerPoint()) * kPointsPerInch;
    const QByteArray data = pdf ? PDFDataFromDrawing(page, draw)
                                : finishEPSText(EPSDataFromDrawing(page, draw, dotsPerInch), m_bounds.size());
    if (data.isEmpty())
        setError(error, exportFailed(KMLocalizedString(pdf ? QStringLiteral("The PDF writer could not start.")
                                                           : QStringLiteral("The PostScript could not be made."))));
    return data;
}

QByteArray KMGraphic2Image::PDFRepresentation(KMError* error)
{
    if (!m_canvasModel)
        return vectorRepresentation(true, error);
    QByteArray pdf;
    const Ref<KMPDFFixup> fixup = drawnWithImageStandIns(pdf, {m_canvasModel.get()}, [&](PDFImageStandIns* standIns) {
        return vectorRepresentation(true, error, standIns);
    });
    if (!fixup)
        return {};
    fixup->restrictToGraphics(rawPointers(m_graphics));
    fixup->setScale(m_scale);
    fixup->setExportRegion(m_bounds);
    fixup->fixup();
    return fixup->finishedPDF(pdf);
}

QByteArray KMGraphic2Image::EPSRepresentation(KMError* error) { return vectorRepresentation(false, error); }

QByteArray KMGraphic2Image::finishEPSText(const QByteArray& source, QSizeF size)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(source);
    if (source.isEmpty() || utf8.hasError())
        return {};
    QByteArray text = source;
    const QByteArray width = QByteArray::number(size.width(), 'f', 6), height = QByteArray::number(size.height(), 'f', 6);
    if (text.startsWith(kEPSHeader)) {
        text.replace(0, kEPSHeader.size(), kEPSHeader + "\n%%HiResBoundingBox: 0.000000 0.000000 " + width + ' ' + height);
    } else {
        const qsizetype lineEnd = text.indexOf('\n');
        const QByteArray header = kEPSHeader + "\n%%BoundingBox: 0 0 " + QByteArray::number(int(size.width())) + ' ' +
                                  QByteArray::number(int(size.height())) + "\n%%HiResBoundingBox: 0.000000 0.000000 " +
                                  width + ' ' + height + '\n';
        text.replace(0, lineEnd < 0 ? text.size() : lineEnd + 1, header);
    }
    // A subset font is written "ABCDEF+Name"; readers look the font up by its plain name.
    qsizetype from = 0;
    for (;;) {
        const qsizetype marker = text.indexOf(kFontSubsetMarker, from);
        if (marker < 0)
            break;
        const qsizetype nameStart = marker + kFontSubsetMarker.size();
        const qsizetype nameEnd = text.indexOf('\n', nameStart);
        if (nameEnd < 0)
            break;
        const QByteArray subset = text.mid(nameStart, nameEnd - nameStart);
        const qsizetype plus = subset.indexOf('+');
        if (plus >= 0 && !subset.isEmpty())
            text.replace(subset, subset.mid(plus + 1));
        from = nameStart;
    }
    return text;
}

QByteArray KMGraphic2Image::addDOSPreviewToEPS(const QByteArray& eps, const QByteArray& wmf, const QByteArray& tiff)
{
    QByteArray out(kDOSHeaderSize, '\0');
    out[0] = char(0xC5);
    out[1] = char(0xD0);
    out[2] = char(0xD3);
    out[3] = char(0xC6);
    put32(out, 4, kDOSHeaderSize);
    put32(out, 8, uint32_t(eps.size()));
    put32(out, 12, wmf.isEmpty() ? 0 : uint32_t(kDOSHeaderSize + eps.size()));
    put32(out, 16, uint32_t(wmf.size()));
    put32(out, 20, tiff.isEmpty() ? 0 : uint32_t(kDOSHeaderSize + eps.size() + wmf.size()));
    put32(out, 24, uint32_t(tiff.size()));
    uint16_t checksum = 0;
    for (int offset = 0; offset < 28; offset += 2)
        checksum ^= qFromLittleEndian<uint16_t>(out.constData() + offset);
    qToLittleEndian(checksum, out.data() + 28);
    out += eps;
    out += wmf;
    out += tiff;
    return out;
}

QByteArray KMGraphic2Image::previewTIFFFromTIFFData(const QByteArray& tiff)
{
    if (tiff.isEmpty())
        return {};
    const QImage source = TIFFImageCodec::decode(tiff).image.convertToFormat(QImage::Format_RGB888);
    if (source.isNull())
        return {};
    QImage grey(source.width(), source.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < source.height(); ++y) {
        const uchar* in = source.constScanLine(y);
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < source.width(); ++x)
            out[x] = uchar(in[3 * x + 1] / 2 + in[3 * x + 2] / 4 + in[3 * x] / 4);
    }
    return TIFFImageCodec::encode({grey}, TIFFCompression::None);
}

QByteArray KMGraphic2Image::PICTRepresentationForResolution(double dotsPerInch)
{
    Q_UNUSED(dotsPerInch); // the picture is recorded at 72 dots per inch, one unit a point
    const QRect r = m_bounds.toAlignedRect();
    if (r.isEmpty() || r.width() > RenderingView::kMaxImageSide || r.height() > RenderingView::kMaxImageSide)
        return {};
    QuickDraw::OpenCPicParams params;
    params.srcRect = {QuickDraw::Fixed(QuickDraw::clampCoordinate(r.top())) << 16,
                      QuickDraw::Fixed(QuickDraw::clampCoordinate(r.left())) << 16,
                      QuickDraw::Fixed(QuickDraw::clampCoordinate(r.top() + r.height())) << 16,
                      QuickDraw::Fixed(QuickDraw::clampCoordinate(r.left() + r.width())) << 16};
    QuickDraw::PicHandle picture = KMQuickDrawOpenCPicture(&params);
    if (!picture)
        return {};
    const QuickDraw::Rect frame{QuickDraw::clampCoordinate(r.top()), QuickDraw::clampCoordinate(r.left()),
                                QuickDraw::clampCoordinate(r.top() + r.height()),
                                QuickDraw::clampCoordinate(r.left() + r.width())};
    KMQuickDrawClipRect(&frame);

    QImage backdrop(r.size(), QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::white));
    const QImage empty = backdrop;
    RenderingView view(1.0);
    configure(view);
    // Shadows beneath their layer become one picture of pixels under everything else.
    {
        QPainter painter(&backdrop);
        painter.translate(-QPointF(r.topLeft()));
        view.drawShadowsOnly(painter, m_graphics, QRectF(r), false);
    }
    if (backdrop != empty) {
        if (QuickDraw::PicHandle shadowPicture = getPICTForQuickdraw(backdrop)) {
            KMQuickDrawDrawPicture(shadowPicture, &frame);
            KMQuickDrawKillPicture(shadowPicture);
        }
    }
    for (qsizetype index = m_graphics.size() - 1; index >= 0; --index) {
        Graphic* graphic = m_graphics[index].get();
        if (!view.isLayerDrawn(graphic->layer()))
            continue;
        graphic->prepareToDraw();
        {
            QPainter painter(&backdrop);
            painter.translate(-QPointF(r.topLeft()));
            view.drawShadowsOnly(painter, {m_graphics[index]}, QRectF(r), true);
        }
        graphic->drawQuickdrawWithBackgroundImage(backdrop, QRectF(r));
    }
    KMQuickDrawClosePicture();
    const QByteArray bytes = picture->data;
    KMQuickDrawKillPicture(picture);
    return bytes;
}

QByteArray KMGraphic2Image::previewPICT()
{
    return PICTRepresentationForResolution(validPreferenceScale(KMPreferences::pixelsPerPoint()) * kPointsPerInch *
                                           kPreviewResolutionFactor);
}

QByteArray KMGraphic2Image::representationOfType(const QString& type, KMError* error)
{
    if (type == Pasteboard::TIFFType)
        return TIFFRepresentation(error);
    if (type == Pasteboard::PNGType)
        return bitmapData(QStringLiteral("PNG"), false, kPointsPerInch * m_scale, error);
    if (type == Pasteboard::PDFType)
        return PDFRepresentation(error);
    if (type == Pasteboard::PICTType)
        return PICTRepresentationForResolution(kPointsPerInch);
    if (type == Pasteboard::PostScriptType)
        return EPSRepresentation(error);
    return {};
}

QByteArray KMGraphic2Image::dataRepresentationOfType(const QString& type, KMError* error)
{
    m_scale = validPreferenceScale(KMPreferences::exportScale());
    m_drawBackground = KMPreferences::drawTIFFBackground() || type == JPEGDataType || type == QLatin1String("PICT") ||
                       type == QLatin1String("BMP");
    QByteArray data;
    if (type == EPSDataType) {
        data = EPSRepresentation(error);
        if (!data.isEmpty() && KMPreferences::exportEPSPreview() == kDOSPreviewEPSOption)
            data = addDOSPreviewToEPS(data, {}, previewTIFFFromTIFFData(TIFFRepresentation()));
    } else if (isPDFType(type)) {
        data = PDFRepresentation(error);
    } else {
        const double pixelsPerPoint = validPreferenceScale(KMPreferences::pixelsPerPoint());
        m_scale *= pixelsPerPoint;
        const double dotsPerInch = pixelsPerPoint * kPointsPerInch;
        if (type == QLatin1String("PICT")) {
            const QByteArray picture = PICTRepresentationForResolution(dotsPerInch);
            if (!picture.isEmpty())
                data = QByteArray(kPICTFileHeaderSize, '\0') + picture;
        } else {
            const QString reduced = reducedTypeName(type);
            const bool opaque = reduced == QLatin1String("JPEG") || reduced == QLatin1String("BMP");
            data = bitmapData(reduced, opaque, dotsPerInch, error);
        }
    }
    if (data.isEmpty() && error && error->code() == 0)
        setError(error, exportFailed(KMLocalizedString(QStringLiteral("The document could not be exported as %1.")).arg(type)));
    return data;
}

QByteArray KMGraphic2Image::PDFRepresentationOfModels(const QList<KMModel*>& canvases, bool ignorePrintableSetting,
                                                      bool includeBackground, bool downscaleImages, bool oldGradients,
                                                      double scale, KMError* error)
{
    if (canvases.isEmpty()) {
        setError(error, exportFailed(KMLocalizedString(QStringLiteral("There is no canvas to export."))));
        return {};
    }
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1.0;
    const auto pageSizeOf = [scale](KMModel* canvas) {
        const QSizeF size = (canvas->canvasSize() * scale).expandedTo(QSizeF(kMinimumPageSide, kMinimumPageSide));
        return QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch);
    };
    const auto drawPages = [&](PDFImageStandIns* standIns) -> QByteArray {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(int(kPointsPerInch));
        writer.setCreator(QStringLiteral("KytoMorvane"));
        writer.setPageMargins(QMarginsF());
        writer.setPageSize(pageSizeOf(canvases.first()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            setError(error, exportFailed(KMLocalizedString(QStringLiteral("The PDF writer could not start."))));
            return {};
        }
        for (qsizetype index = 0; index < canvases.size(); ++index) {
            KMModel* canvas = canvases[index];
            if (index > 0) {
                writer.setPageSize(pageSizeOf(canvas));
                writer.newPage();
            }
            KMGraphic2Image renderer(canvas->allGraphics(), canvas, true);
            renderer.setBounds(QRectF(QPointF(), canvas->canvasSize()));
            renderer.setBackgroundGraphic(Ref<Graphic>(canvas->backgroundGraphic()));
            renderer.setDrawBackground(includeBackground);
            renderer.setIgnorePrintableSetting(ignorePrintableSetting);
            renderer.setUseDownscaledImages(downscaleImages);
            renderer.setUseOldGradients(oldGradients);
            renderer.setScale(scale);
            RenderingView view(scale);
            renderer.configure(view);
            view.setRenderingVectorGraphics(true);
            view.setImageStandIns(standIns);
            painter.save();
            painter.scale(scale, scale);
            painter.setClipRect(renderer.m_bounds);
            view.drawGraphics(painter, renderer.m_graphics, renderer.m_bounds);
            painter.restore();
        }
        if (!painter.end()) {
            setError(error, exportFailed(KMLocalizedString(QStringLiteral("The PDF writer could not finish."))));
            return {};
        }
        return bytes;
    };
    QByteArray bytes;
    const Ref<KMPDFFixup> fixup = drawnWithImageStandIns(bytes, canvases, drawPages);
    if (!fixup)
        return {};
    fixup->setScale(scale);
    fixup->fixup();
    return fixup->finishedPDF(bytes);
}

bool KMGraphic2Image::isPasteboardImageType(const QString& type)
{
    return type == Pasteboard::PDFType || type == Pasteboard::TIFFType || type == Pasteboard::PNGType
        || type == Pasteboard::PostScriptType || type == Pasteboard::PICTType;
}

QByteArray KMGraphic2Image::pasteboardDataForType(const QVariantMap& graphicFormat, const QString& type)
{
    if (!isPasteboardImageType(type))
        return {};
    Ref<GraphDocument> scratch = makeRef<GraphDocument>();
    KMModel* canvas = scratch->models().first().get();
    PasteboardHelper helper;
    helper.unloadFromPropertyList(graphicFormat, scratch.get(), canvas, true);
    if (helper.graphics().isEmpty())
        return {};
    // The helper's graphics stand back to front, and each added graphic goes in front of those
    // added before it: the copied order comes back.
    canvas->layers().first()->addGraphics(helper.graphics());
    KMGraphic2Image renderer(canvas->graphics(), canvas);
    const bool vector = type == Pasteboard::PDFType || type == Pasteboard::PostScriptType;
    renderer.setDrawBackground(!vector && helper.backgroundColor().has_value());
    if (!vector && helper.backgroundColor())
        renderer.setBackgroundColor(helper.backgroundColor()->toQColor());
    renderer.setScale(vector ? 1.0 : helper.pixelsPerPoint());
    renderer.setColorProfile(helper.colorProfile());
    return renderer.representationOfType(type);
}
