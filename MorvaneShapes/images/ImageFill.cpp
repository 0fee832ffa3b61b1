/*
 * Draws an image inside a graphic's outline, stretched, placed by hand or tiled, and keeps sizing,
 * opacity, offset and scale in the graphic's style instead of in the fill. Without a graphic whose
 * style has an image fill element, the getters return zero values and the setters do nothing, so
 * the graphic has to be set before values are loaded. Drawing clips to the outline, turns and
 * flips the painter about the centre, then places one image or a grid of tiles. A change notice
 * from the image reference can resize the graphic.
 */
#include "images/ImageFill.h"
#include "geometry/ArchivePrecision.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h" // KMModel.h uses both inline
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "styles/ImageFillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/BezierPath.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Graphics/MetafileImageKinds.h"
#include "Graphics/PDFImageRep.h"
#include "KytoFoundation/KFDictionary.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// Process-wide: drawWithPainter holds it while it draws an image with a PDF representation, so two
// threads never draw such fills at once through that method.
std::mutex stupidPDFLock;

namespace ImageFillDetail {

// Column and row counts beyond this are not counted further: the pattern fill takes over.
constexpr qint64 kMaxCountedTiles = qint64(1) << 31;

qint64 tileCount(qreal length, qreal step)
{
    if (!(length > 0) || !(step > 0) || !std::isfinite(length / step))
        return 0;
    // Rounds up so a partly covered last tile is counted: 100 over a step of 30 gives 4. The cap
    // comes before the conversion because a qreal too large for qint64 has no defined result.
    return qint64(std::min<qreal>(std::ceil(length / step), qreal(kMaxCountedTiles)));
}

bool hasPDFRepresentation(const Image& image)
{
    return image.imageRepOfClass<PDFImageRep>() != nullptr;
}

} // namespace ImageFillDetail

void ImageFill::setSolidGraphic(Graphic* graphic)
{
    m_graphic = graphic;
}

Graphic* ImageFill::solidGraphic() const
{
    return m_graphic.get();
}

void ImageFill::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] { ImageRep::registerImageRepClass(MetafileImageKinds::emfImageRepKind()); });
}

ImageFill::ImageFill()
{
    initialize();
}

ImageFill::~ImageFill()
{
    // The observer's callback holds a bare pointer to this fill, so it must be gone before the
    // fill is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ImageFill::initDefaults()
{
    ImageFillStyleElement* element = imageFillStyle();
    if (!element)
        return;
    element->setImageSizing(ImageFillStyleElement::defaultImageSizing());
    element->setImageOpacity(ImageFillStyleElement::defaultImageOpacity());
    element->setImageOffset(ImageFillStyleElement::defaultImageOffset());
    element->setImageScale(ImageFillStyleElement::defaultImageScale());
}

void ImageFill::setImageReference(const Ref<ImageReference>& reference)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The observation is keyed by the old reference, so it has to be removed before the member is
    // overwritten; otherwise the fill would go on reacting to an image it no longer shows.
    if (m_imageReference)
        center.removeObserver(this, KMImageReferenceChangedNotification, m_imageReference.get());
    m_imageReference = reference;
    if (m_imageReference)
        center.addObserver(this, KMImageReferenceChangedNotification, m_imageReference.get(),
                           [this](const Notification&) { imageReferenceDidChange(); });
}

Ref<Image> ImageFill::image() const
{
    return m_imageReference ? m_imageReference->image() : Ref<Image>();
}

Ref<Image> ImageFill::cachedImage() const
{
    return m_imageReference ? m_imageReference->cachedImage() : Ref<Image>();
}

ImageFillStyleElement* ImageFill::imageFillStyle() const
{
    Graphic* graphic = solidGraphic();
    MorvaneStyle* style = graphic ? graphic->style() : nullptr;
    return style ? style->imageFillStyle() : nullptr;
}

qint32 ImageFill::imageSizing() const
{
    const ImageFillStyleElement* element = imageFillStyle();
    return element ? element->imageSizing() : 0;
}

float ImageFill::imageOpacity() const
{
    const ImageFillStyleElement* element = imageFillStyle();
    return element ? element->imageOpacity() : 0;
}

QPointF ImageFill::imageOffset() const
{
    const ImageFillStyleElement* element = imageFillStyle();
    return element ? element->imageOffset() : QPointF();
}

float ImageFill::imageScale() const
{
    const ImageFillStyleElement* element = imageFillStyle();
    return element ? element->imageScale() : 0;
}

template <typename Value>
void ImageFill::setUndoably(Value newValue, Value oldValue, void (ImageFill::*setter)(Value),
                            void (ImageFillStyleElement::*store)(Value))
{
    ImageFillStyleElement* element = imageFillStyle();
    Graphic* graphic = solidGraphic();
    if (!element || newValue == oldValue)
        return;
    if (GraphDocument* document = graphic->graphDocument())
        document->prepareUndoToDisplayTheActiveDocument();
    // The action owns a reference to the fill, which keeps it alive for as long as the action can
    // still be run.
    if (UndoManager* undo = graphic->undoManager())
        undo->registerUndoWithTarget(this, [held = Ref<ImageFill>(this), setter, oldValue] {
            (held.get()->*setter)(oldValue);
        });
    (element->*store)(newValue);
    reportChange();
}

void ImageFill::setImageSizing(qint32 sizing)
{
    setUndoably(sizing, imageSizing(), &ImageFill::setImageSizing, &ImageFillStyleElement::setImageSizing);
}

void ImageFill::setImageOpacity(float opacity)
{
    setUndoably(opacity, imageOpacity(), &ImageFill::setImageOpacity, &ImageFillStyleElement::setImageOpacity);
}

void ImageFill::setImageOffset(QPointF offset)
{
    // Compared as the element stores it, in 32-bit floats.
    const QPointF stored = archivePrecisionPoint(offset);
    // Without the rounding an offset like 0.1, which has no exact 32-bit form, would differ from
    // its stored value, and setting it again would register a needless undo step.
    setUndoably(stored, imageOffset(), &ImageFill::setImageOffset, &ImageFillStyleElement::setImageOffset);
}

void ImageFill::setImageScale(float scale)
{
    setUndoably(scale, imageScale(), &ImageFill::setImageScale, &ImageFillStyleElement::setImageScale);
}

void ImageFill::reportChange() const
{
    if (Graphic* graphic = solidGraphic())
        graphic->didChange(GraphicChangedAll);
}

bool ImageFill::isSimilarToImageFill(const ImageFill* other) const
{
    if (!other)
        return false;
    Graphic* mine = solidGraphic();
    Graphic* theirs = other->solidGraphic();
    GraphDocument* document = mine ? mine->graphDocument() : nullptr;
    // Within one document, sharing the reference object is the test and the image data is not
    // looked at; two fills that both lack a reference count as similar.
    if (document && theirs && theirs->graphDocument() == document)
        return m_imageReference.get() == other->m_imageReference.get();
    const Ref<Image> a = image();
    const Ref<Image> b = other->image();
    if (!a || !b || a->representations().isEmpty() || b->representations().isEmpty())
        return false;
    return GraphDocument::isImageRepSimilarToImageRep(a->representations().first().get(),
                                                      b->representations().first().get());
}

// Only values other than opacity 1, scale 1 and a zero offset are written, and stretched sizing
// has no key of its own. Reading back starts from the element's defaults, so those have to equal
// the omitted values for a round trip to hold.
QVariantMap ImageFill::propertyListRepresentation() const
{
    QVariantMap dictionary;
    const qint32 sizing = imageSizing();
    if (sizing == ImageFillStyleElement::TiledSizing)
        setBoolValue(dictionary, true, TiledImageKey);
    else if (sizing == ImageFillStyleElement::ManualSizing)
        setBoolValue(dictionary, true, ManualSizeImageKey);
    if (imageOpacity() != 1.0f)
        setFloatValue(dictionary, imageOpacity(), ImageOpacityKey);
    if (imageScale() != 1.0f)
        setFloatValue(dictionary, imageScale(), ImageScaleKey);
    if (imageOffset() != QPointF(0, 0))
        dictionary.insert(ImageOffsetKey, stringFromPoint(imageOffset()));
    return dictionary;
}

QVariantMap ImageFill::propertyListRepresentationWithFullImage() const
{
    QVariantMap dictionary = propertyListRepresentation();
    if (m_imageReference)
        dictionary.insert(ImageKey, m_imageReference->propertyListRepresentation());
    return dictionary;
}

// The image entry is not read here; the reference has to be set separately. After the defaults,
// values go through the public setters, so they can register undo steps. Tiled wins when both
// sizing flags are set, and a missing number leaves the default in place.
void ImageFill::loadPropertyListRepresentation(const QVariantMap& dictionary)
{
    initDefaults();
    if (boolForKey(dictionary, TiledImageKey, false))
        setImageSizing(ImageFillStyleElement::TiledSizing);
    else if (boolForKey(dictionary, ManualSizeImageKey, false))
        setImageSizing(ImageFillStyleElement::ManualSizing);
    if (const auto opacity = finiteFloatFromValue(dictionary.value(ImageOpacityKey)))
        setImageOpacity(*opacity);
    if (const auto scale = finiteFloatFromValue(dictionary.value(ImageScaleKey)))
        setImageScale(*scale);
    if (const auto offset = finiteFloatPointForKey(dictionary, ImageOffsetKey))
        setImageOffset(*offset);
}

// ---- Placement ----------------------------------------------------------------------------

QSizeF ImageFill::scaledImageSize(const QSizeF& natural, float scale)
{
    if (scale < 1.0 - kUnitScaleTolerance || scale > 1.0 + kUnitScaleTolerance)
        return natural * qreal(scale);
    return natural;
}

QPointF ImageFill::manualOrigin(const QRectF& bounds, const QSizeF& size, QPointF offset)
{
    // The offset is a fraction of the way from centred to just outside the bounds. For bounds from
    // 0 to 100 and an image 40 wide, offset 0 gives x = 30, 1 gives 100 and -1 gives -40.
    // Vertically the sign is reversed, so a positive offset moves the image up.
    const QPointF c = bounds.center();
    return QPointF(c.x() - size.width() / 2 + offset.x() * (bounds.width() + size.width()) / 2,
                   c.y() - size.height() / 2 - offset.y() * (bounds.height() + size.height()) / 2);
}

QPointF ImageFill::wholePoints(QPointF point)
{
    return QPointF(std::nearbyint(point.x()), std::nearbyint(point.y()));
}

// Row 0 sits on the bottom edge and rows climb from there. With bounds 100 by 100 at the origin,
// tiles of 30 and an overlap of 0.5, tile (1, 0) starts at (29.5, 70) and tile (0, 1) at (0,
// 40.5), covering half a point of the row below.
QRectF ImageFill::TileGrid::tile(qint64 column, qint64 row) const
{
    const qreal stepX = tileSize.width() - overlap;
    const qreal stepY = tileSize.height() - overlap;
    return QRectF(bounds.x() + qreal(column) * stepX, bounds.bottom() - (qreal(row) * stepY + tileSize.height()),
                  tileSize.width(), tileSize.height());
}

// pixelsPerPoint must be above zero. The minimum tile size and the overlap are given in device
// pixels and divided down to points, so at 2 pixels per point they take half as many points.
ImageFill::TileGrid ImageFill::tileGrid(const QRectF& bounds, const QSizeF& imageSize, qreal pixelsPerPoint)
{
    TileGrid grid;
    grid.bounds = bounds;
    grid.tileSize = QSizeF(std::max(kMinimumTilePixels / pixelsPerPoint, imageSize.width()),
                           std::max(kMinimumTilePixels / pixelsPerPoint, imageSize.height()));
    grid.overlap = kTileOverlapPixels / pixelsPerPoint;
    grid.columns = ImageFillDetail::tileCount(bounds.width(), grid.tileSize.width() - grid.overlap);
    grid.rows = ImageFillDetail::tileCount(bounds.height(), grid.tileSize.height() - grid.overlap);
    return grid;
}

QRectF ImageFill::placementRect(const QRectF& bounds, const QSizeF& natural, qreal pixelsPerPoint) const
{
    if (imageSizing() == ImageFillStyleElement::ManualSizing) {
        const QSizeF size = scaledImageSize(natural, imageScale());
        QPointF origin = manualOrigin(bounds, size, imageOffset());
        // Snapping is limited to the case where one image point covers one device pixel; there a
        // fractional origin would blur the bitmap.
        if (imageScale() == 1.0f && pixelsPerPoint == 1.0)
            origin = wholePoints(origin);
        return QRectF(origin, size);
    }
    QPointF origin = bounds.topLeft();
    const QSizeF stored = m_imageReference ? m_imageReference->originalSize() : QSizeF();
    if (stored == bounds.size() && pixelsPerPoint == 1.0)
        origin = wholePoints(origin);
    return QRectF(origin, bounds.size());
}

QTransform ImageFill::imageTransformForView(const KMAbstractDrawingView* view) const
{
    Graphic* graphic = solidGraphic();
    const Ref<Image> fillImage = image();
    if (!graphic)
        return {};
    const QRectF bounds = graphic->bounds();
    const QPointF c = bounds.center();
    const QSizeF natural = fillImage ? fillImage->size() : QSizeF();
    const qreal ppp = view ? view->pixelsPerPoint() : 1.0;
    QTransform sizing;
    switch (imageSizing()) {
    case ImageFillStyleElement::ManualSizing:
        sizing = QTransform::fromScale(imageScale(), imageScale())
            * QTransform::fromTranslate(placementRect(bounds, natural, ppp).x(), placementRect(bounds, natural, ppp).y())
            * QTransform::fromTranslate(-c.x(), -c.y());
        break;
    case ImageFillStyleElement::StretchedSizing:
        if (natural.width() > 0 && natural.height() > 0)
            sizing = QTransform::fromScale(bounds.width() / natural.width(), bounds.height() / natural.height());
        sizing *= QTransform::fromTranslate(-bounds.width() / 2, -bounds.height() / 2);
        break;
    case ImageFillStyleElement::TiledSizing:
        sizing = QTransform::fromTranslate(-bounds.width() / 2, -bounds.height() / 2);
        break;
    default:
        break;
    }
    const auto* host = dynamic_cast<const ImageFillHost*>(graphic);
    QTransform rotation;
    rotation.rotate(graphic->rotation());
    // QTransform products apply the left factor first: the image is sized and placed relative to
    // the centre of the bounds, flipped, rotated, and only then moved to where the centre lies.
    // Flip and rotation need the centre at the origin.
    QTransform result = sizing * (host ? host->flippednessTransform() : QTransform()) * rotation
        * QTransform::fromTranslate(c.x(), c.y());
    // Half a device pixel in points, 0.25 at 2 pixels per point. No view counts as one pixel per
    // point on screen, which matches the half-point shift in drawWithPainter.
    if (!view || !view->isPrinting())
        result *= QTransform::fromTranslate(-0.5 / ppp, -0.5 / ppp);
    return result;
}

// ---- Drawing ------------------------------------------------------------------------------

void ImageFill::drawInView(KMAbstractDrawingView* view)
{
    if (QPainter* painter = view ? view->painter() : nullptr)
        drawWithPainter(*painter, view);
}

void ImageFill::drawWithPainter(QPainter& painter, KMAbstractDrawingView* view)
{
    const Ref<Image> fillImage = image();
    Graphic* graphic = solidGraphic();
    if (!fillImage || !graphic || !imageFillStyle())
        return;
    painter.save();
    qreal ppp = 1.0;
    if (view) {
        ppp = view->pixelsPerPoint();
        if (!view->isPrinting())
            view->reverseAntialiasShift();
    } else {
        painter.translate(-0.5, -0.5);
    }
    const QRectF bounds = graphic->bounds();
    const auto* host = dynamic_cast<const ImageFillHost*>(graphic);
    // Set before the painter is turned, so the outline is used as it stands and isn't rotated or
    // flipped with the image. Intersecting keeps any clip the caller already had.
    if (BezierPath* outline = graphic->solidPath()) {
        painter.setClipPath(outline->toQPainterPath(), Qt::IntersectClip);
    } else {
        painter.setClipRect(bounds, Qt::IntersectClip);
    }
    const QPointF c = bounds.center();
    // Painter transforms apply to points in the reverse order of these calls: the centre goes to
    // the origin, then come the flip, the rotation and the move back, the same order as in
    // imageTransformForView.
    painter.translate(c);
    painter.rotate(graphic->rotation());
    if (host)
        painter.setTransform(host->flippednessTransform(), true);
    painter.translate(-c);

    // The copies stand in for the image at its own placement size.
    Ref<Image> drawn = fillImage;
    const bool useCopy = view && (view->useDownscaledImages() || view->useChitImages());
    // A fill with an image has a reference, so no null check on it is needed here. The downscaled
    // copy wins when the view asks for both.
    if (view && view->useDownscaledImages())
        drawn = m_imageReference->downscaledImage();
    else if (view && view->useChitImages())
        drawn = m_imageReference->chitImage();
    const QSizeF natural = fillImage->size();
    const float opacity = imageOpacity();

    // Left unlocked for other images, so they don't wait on PDF drawing. If drawing throws, the
    // destructor releases the lock.
    std::unique_lock<std::mutex> pdfLock(stupidPDFLock, std::defer_lock);
    if (ImageFillDetail::hasPDFRepresentation(*drawn))
        pdfLock.lock();
    if (imageSizing() == ImageFillStyleElement::TiledSizing) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawTiles(painter, *drawn, natural, ppp);
    } else {
        const QRectF rect = placementRect(bounds, natural, ppp);
        // The bitmap shortcut passes no opacity, so it is used only for a fully opaque original;
        // copies, translucent fills and a null bitmap go through drawFlippedInRect.
        const QImage bitmap = (!useCopy && opacity == 1.0f) ? m_imageReference->cgImageRef() : QImage();
        if (!bitmap.isNull())
            painter.drawImage(rect, bitmap); // QPainter draws the first row at the top: upright
        else
            drawn->drawFlippedInRect(painter, rect, QPainter::CompositionMode_SourceOver, opacity);
    }
    if (pdfLock.owns_lock())
        pdfLock.unlock();
    painter.restore();
}

void ImageFill::drawTiles(QPainter& painter, const Image& image, const QSizeF& natural, qreal pixelsPerPoint) const
{
    const TileGrid grid = tileGrid(solidGraphic()->bounds(), scaledImageSize(natural, imageScale()), pixelsPerPoint);
    const qreal opacity = imageOpacity();
    if (grid.count() <= kMaxTilesPerDraw) {
        for (qint64 row = 0; row < grid.rows; ++row)
            for (qint64 column = 0; column < grid.columns; ++column)
                image.drawFlippedInRect(painter, grid.tile(column, row), QPainter::CompositionMode_SourceOver, opacity);
        return;
    }
    // Too many tiles to draw one by one: one tile rendered at device size repeats as a pattern
    // from the same origin (the overlap is below a pixel and is left out).
    const QSize pixels(std::max(1, int(std::ceil(grid.tileSize.width() * pixelsPerPoint))),
                       std::max(1, int(std::ceil(grid.tileSize.height() * pixelsPerPoint))));
    const QImage tile = image.renderedBitmap(pixels);
    if (tile.isNull())
        return;
    const QRectF first = grid.tile(0, 0);
    QBrush pattern(tile);
    // Shrinks the rounded-up bitmap back to the exact tile size: a tile 10.3 points wide at 2
    // pixels per point renders 21 pixels wide and is scaled by 10.3 / 21. The shift starts the
    // repeat at tile (0, 0), the bottom left one.
    pattern.setTransform(QTransform::fromScale(grid.tileSize.width() / pixels.width(), grid.tileSize.height() / pixels.height())
                         * QTransform::fromTranslate(first.x(), first.y()));
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    painter.fillRect(grid.bounds, pattern);
    painter.restore();
}

void ImageFill::imageReferenceDidChange()
{
    // Held: resizing the graphic may run code that lets go of this fill.
    const Ref<ImageFill> self(this);
    Graphic* graphic = solidGraphic();
    if (!graphic || !m_imageReference)
        return;
    if (imageSizing() == ImageFillStyleElement::StretchedSizing) {
        const QRectF bounds = graphic->bounds();
        const QSizeF natural = m_imageReference->originalSize();
        const QSizeF stored = m_imageReference->storedSize();
        // Keeps the stretch the graphic had: an image stored as 100 by 50 in bounds of 200 by 100
        // is doubled, so a new original of 300 by 50 gives 600 by 100. An empty stored size can't
        // be divided by, so the natural size stands.
        QSizeF size = natural;
        if (!stored.isEmpty())
            size = QSizeF(natural.width() / stored.width() * bounds.width(),
                          natural.height() / stored.height() * bounds.height());
        QPointF origin = bounds.topLeft();
        // The model's alignment decides what stays put as the size changes: 1 keeps the centre, 2
        // the right or bottom edge, other values the left or top. Growing 400 wider with column
        // alignment 1 moves the left edge 200 to the left.
        if (KMModel* model = graphic->model()) {
            const qreal growX = size.width() - bounds.width();
            const qreal growY = size.height() - bounds.height();
            if (model->columnAlignment() == 1)
                origin.rx() -= growX / 2;
            else if (model->columnAlignment() == 2)
                origin.rx() -= growX;
            if (model->rowAlignment() == 1)
                origin.ry() -= growY / 2;
            else if (model->rowAlignment() == 2)
                origin.ry() -= growY;
        }
        graphic->setBounds(QRectF(origin, size));
    }
    reportChange();
}
