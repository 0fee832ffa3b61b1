/*
 * Builds images from decoded representations and draws them. Both public drawing calls end in
 * drawUpright, which picks one representation through bestRepresentation and either lets it paint
 * itself or, for translucent or always-cached vector content, paints a bitmap from
 * cachedRendering. renderedBitmap and the TIFF calls render without the cache. The mutex guards
 * m_cache alone: the size, the list and the cache mode are read unlocked, so changing them must
 * not overlap with drawing on another thread.
 */
#include "Graphics/Image.h"

#include "Graphics/BitmapImageRep.h"
#include "Graphics/PageRendering.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ImageDetail {

// Bitmap renderings of vector content (for opacity and for cache mode Always) are capped at
// this many pixels; larger areas are rendered at a lower resolution and stretched.
constexpr qreal kMaxRenderPixels = 16.0 * 1024 * 1024;

// Both sides shrink by the square root of the excess, which keeps the proportions: 8192 by 8192 is
// four times the cap, so shrink is 0.5 and the result 4096 by 4096. A side never falls below 1, as
// a QImage with an empty side would be null.
QSize renderPixels(const QSizeF& devicePixels)
{
    QSizeF wanted(std::max<qreal>(1, std::ceil(devicePixels.width())), std::max<qreal>(1, std::ceil(devicePixels.height())));
    const qreal area = wanted.width() * wanted.height();
    if (area > kMaxRenderPixels) {
        const qreal shrink = std::sqrt(kMaxRenderPixels / area);
        wanted = QSizeF(std::max<qreal>(1, std::floor(wanted.width() * shrink)),
                        std::max<qreal>(1, std::floor(wanted.height() * shrink)));
    }
    return wanted.toSize();
}

QImage render(const ImageRep& rep, const QSize& pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // A new QImage has uninitialised pixels, which would show wherever the representation paints
    // nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    rep.drawInRect(painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return image;
}

} // namespace ImageDetail

Image::Image(const QSizeF& size)
    : m_size(size)
{
}

Ref<Image> Image::imageWithData(const QByteArray& data, const QString& typeHint, KMError* error)
{
    const QList<Ref<ImageRep>> reps = ImageRep::imageRepsWithData(data, typeHint, error);
    if (reps.isEmpty())
        return {};
    Ref<Image> image = makeRef<Image>();
    image->addRepresentations(reps);
    return image;
}

Ref<Image> Image::imageWithContentsOfFile(const QString& path, KMError* error)
{
    const QList<Ref<ImageRep>> reps = ImageRep::imageRepsWithContentsOfFile(path, error);
    if (reps.isEmpty())
        return {};
    Ref<Image> image = makeRef<Image>();
    image->addRepresentations(reps);
    return image;
}

Ref<Image> Image::imageWithBitmap(const QImage& pixels, const QSizeF& size)
{
    Ref<BitmapImageRep> rep = makeRef<BitmapImageRep>(pixels);
    if (!size.isEmpty())
        rep->setSize(size);
    Ref<Image> image = makeRef<Image>();
    image->addRepresentation(rep);
    return image;
}

// A default-constructed QSizeF is invalid and defers to the first representation. A size of 0 by 0
// counts as valid, so it is returned as set and makes isValid() false.
QSizeF Image::size() const
{
    if (m_size.isValid() || m_representations.isEmpty())
        return m_size;
    return m_representations.first()->size();
}

void Image::setSize(const QSizeF& size)
{
    m_size = size;
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_cache = QImage();
}

// Null and already present representations are ignored. The order of adding matters: the first one
// supplies the default size and, if it is vector content, is the one drawn.
void Image::addRepresentation(const Ref<ImageRep>& rep)
{
    if (!rep || m_representations.contains(rep))
        return;
    m_representations.append(rep);
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_cache = QImage();
}

void Image::addRepresentations(const QList<Ref<ImageRep>>& reps)
{
    for (const Ref<ImageRep>& rep : reps)
        addRepresentation(rep);
}

void Image::removeRepresentation(const ImageRep* rep)
{
    m_representations.removeIf([rep](const Ref<ImageRep>& r) { return r.get() == rep; });
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_cache = QImage();
}

void Image::setCacheMode(CacheMode mode)
{
    m_cacheMode = mode;
    if (mode != CacheMode::Always) {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        m_cache = QImage();
    }
}

// With bitmaps 16, 32 and 128 pixels square, an area of 20 by 20 gets the 32 and an area of 200 by
// 200 gets the 128. Vector content in first place wins at once, since it can be drawn at any size.
const ImageRep* Image::bestRepresentation(const QSizeF& devicePixels) const
{
    if (m_representations.isEmpty())
        return nullptr;
    const ImageRep* first = m_representations.first().get();
    if (first->isVector() || m_representations.size() == 1)
        return first;
    // Among bitmaps (icon sizes, pages), the smallest that covers the device area, else the largest.
    const ImageRep* best = nullptr;
    const ImageRep* largest = nullptr;
    for (const Ref<ImageRep>& rep : m_representations) {
        // Representations without a pixel width cannot be compared here; if none has one, the
        // first in the list is used.
        if (rep->pixelsWide() <= 0)
            continue;
        if (!largest || rep->pixelsWide() > largest->pixelsWide())
            largest = rep.get();
        const bool covers = rep->pixelsWide() >= devicePixels.width() && rep->pixelsHigh() >= devicePixels.height();
        if (covers && (!best || rep->pixelsWide() < best->pixelsWide()))
            best = rep.get();
    }
    return best ? best : (largest ? largest : first);
}

QImage Image::cachedRendering(const ImageRep& rep, const QSize& pixelSize) const
{
    // The lock is held while rendering, so a second thread waits for the result. The mutex is not
    // recursive: the representation's drawing must not come back to this image's cache.
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // The size is the only key, which is why changes to the representations have to drop the
    // cache. An empty cache is 0 by 0 and cannot match, because renderPixels gives at least 1 by
    // 1.
    if (m_cache.size() == pixelSize)
        return m_cache;
    QImage rendering = ImageDetail::render(rep, pixelSize);
    // A rendering holding a placeholder is not kept.
    if (m_cacheMode == CacheMode::Always && !rep.isRenderingPending())
        m_cache = rendering;
    return rendering;
}

void Image::drawUpright(QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                        QPainter::CompositionMode operation, qreal fraction) const
{
    const QSizeF natural = size();
    // Written as a negation so that a NaN fraction is rejected too.
    if (!isValid() || rect.isEmpty() || !(fraction > 0))
        return;
    const QRectF whole(QPointF(0, 0), natural);
    const QRectF from = fromRect.isEmpty() ? whole : fromRect.intersected(whole);
    if (from.isEmpty())
        return;
    // The whole image is placed so that the wanted part lands on rect, and the rest is clipped
    // away. Drawing the right half (50, 0, 50, 50) of a 100 by 50 image into (0, 0, 100, 100)
    // gives a scale of 2 and a full rectangle of (-100, 0, 200, 100).
    const qreal sx = rect.width() / from.width();
    const qreal sy = rect.height() / from.height();
    const QRectF full(rect.x() - from.x() * sx, rect.y() - from.y() * sy, natural.width() * sx, natural.height() * sy);
    const QSizeF devicePixels = painter.deviceTransform().mapRect(full).size();
    const ImageRep* rep = bestRepresentation(devicePixels);
    if (!rep)
        return;

    // A widget's paint never waits for a page; so neither do the bitmaps made for it.
    std::optional<PageRendering::NoWaitScope> noWait;
    // cachedRendering paints into a QImage with a painter of its own, so the choice is made from
    // the caller's painter here and stays in force until this method returns.
    if (!PageRendering::mayWait(painter))
        noWait.emplace();
    painter.save();
    painter.setCompositionMode(operation);
    painter.setOpacity(painter.opacity() * std::min<qreal>(fraction, 1.0));
    if (from != whole)
        painter.setClipRect(rect, Qt::IntersectClip);
    // Vector content with an opacity below 1 is drawn from a bitmap: overlapping parts must not
    // show through each other, and QPainter has no transparency groups.
    if (rep->isVector() && (fraction < 1 || m_cacheMode == CacheMode::Always))
        painter.drawImage(full, cachedRendering(*rep, ImageDetail::renderPixels(devicePixels)));
    else
        rep->drawInRect(painter, full);
    painter.restore();
}

void Image::drawFlippedInRect(QPainter& painter, const QRectF& rect, QPainter::CompositionMode operation,
                              qreal fraction) const
{
    drawUpright(painter, rect, {}, operation, fraction);
}

void Image::drawInRect(QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                       QPainter::CompositionMode operation, qreal fraction) const
{
    painter.save();
    // This maps y to top + bottom - y, which turns rect onto itself: with a top of 10 and a bottom
    // of 30, 10 becomes 30 and 30 becomes 10.
    painter.translate(0, rect.top() + rect.bottom());
    painter.scale(1, -1);
    drawUpright(painter, rect, fromRect, operation, fraction);
    painter.restore();
}

bool Image::isRenderingPending() const
{
    return std::any_of(m_representations.cbegin(), m_representations.cend(),
                       [](const Ref<ImageRep>& rep) { return rep->isRenderingPending(); });
}

void Image::finishRendering() const
{
    for (const Ref<ImageRep>& rep : m_representations)
        rep->finishRendering();
}

QImage Image::renderedBitmap(const QSize& pixelSize) const
{
    // Larger requests are refused, not shrunk, so a returned bitmap has exactly the size asked
    // for. The product is taken in floating point because it could overflow an int.
    if (pixelSize.isEmpty() || qreal(pixelSize.width()) * pixelSize.height() > ImageDetail::kMaxRenderPixels)
        return {};
    const ImageRep* rep = bestRepresentation(QSizeF(pixelSize));
    if (!rep)
        return {};
    return ImageDetail::render(*rep, pixelSize);
}

QByteArray Image::TIFFRepresentation(KMError* error) const
{
    return TIFFRepresentationUsingCompression(TIFFCompression::None, 0, error);
}

QByteArray Image::TIFFRepresentationUsingCompression(TIFFCompression compression, float, KMError* error) const
{
    QList<QImage> pages;
    for (const Ref<ImageRep>& rep : m_representations) {
        if (const auto* bitmap = dynamic_cast<const BitmapImageRep*>(rep.get())) {
            pages.append(bitmap->image());
        } else {
            // One point becomes one pixel. renderPixels brings oversized content down first, since
            // renderedBitmap refuses what exceeds the cap.
            const QSizeF points = rep->size().isEmpty() ? size() : rep->size();
            const QImage page = renderedBitmap(ImageDetail::renderPixels(points));
            if (!page.isNull())
                pages.append(page);
        }
    }
    return TIFFImageCodec::encode(pages, compression, error);
}
