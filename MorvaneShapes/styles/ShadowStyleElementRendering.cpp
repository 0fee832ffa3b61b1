// Rendering of the shadow element: the graphic drawn into an image, blurred and tinted, and the
// image drawn at the offset. These run on cache worker threads as well as the main thread, so
// they keep everything they make in locals and in the image they are given.
#include "styles/ShadowStyleElement.h"

#include "graphics/Graphic.h"
#include "graphics/GraphicCacheDrawing.h"
#include "graphics/OffscreenDrawingView.h"
#include "graphics/ShadowImageSink.h"
#include "styles/ShadowTentBlur.h"

#include <QDebug>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const char* const kRenderingOperation = "drawWithoutVectorIntoImage";
// A reduced scale is lowered by this much more, so that rounding each side up cannot pass a limit.
constexpr double kReducedScaleMargin = 0.999;

// The pixels per point at which the frame fits the image limits: the one asked for, or less.
double fittingPixelsPerPoint(const QRectF& frame, double pixelsPerPoint)
{
    const double width = std::ceil(frame.width() * pixelsPerPoint);
    const double height = std::ceil(frame.height() * pixelsPerPoint);
    double scale = 1.0;
    const double longest = std::max(width, height);
    if (longest > ShadowStyleElement::kMaxShadowImageSide)
        scale = ShadowStyleElement::kMaxShadowImageSide / longest;
    const double area = width * height * scale * scale;
    if (area > double(ShadowStyleElement::kMaxShadowImagePixels))
        scale *= std::sqrt(double(ShadowStyleElement::kMaxShadowImagePixels) / area);
    return scale < 1.0 ? pixelsPerPoint * scale * kReducedScaleMargin : pixelsPerPoint;
}

void logException(const char* what, const Graphic* graphic, const std::exception& exception)
{
    qWarning().noquote() << QStringLiteral("%1 in [%2 %3]: %4")
                                .arg(QLatin1String(what), graphic->shortDescription(),
                                     QLatin1String(kRenderingOperation), QString::fromUtf8(exception.what()));
}

} // namespace

QRectF ShadowStyleElement::shadowFrameWithoutVector() const
{
    Graphic* g = graphic();
    if (!g)
        return {};
    const qreal grow = qreal(m_fuzziness) + 1.0;
    QRectF frame = g->drawingBoundsWithoutShadow().adjusted(-grow, -grow, grow, grow);
    frame.setWidth(std::ceil(frame.width()));
    frame.setHeight(std::ceil(frame.height()));
    return frame;
}

void ShadowStyleElement::drawWithoutVectorIntoImage(QImage& image, float pixelsPerPoint, KMAbstractDrawingView* view,
                                                    GraphicCacheDrawing* graphicCache) const
{
    if (graphic())
        renderFrame(image, shadowFrameWithoutVector(), pixelsPerPoint, view, graphicCache);
}

void ShadowStyleElement::renderFrame(QImage& image, const QRectF& frame, float pixelsPerPoint, KMAbstractDrawingView* view,
                                     GraphicCacheDrawing* graphicCache) const
{
    Graphic* g = graphic();
    if (!g)
        return;
    const double scale = fittingPixelsPerPoint(
        frame, std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0 ? double(pixelsPerPoint) : 1.0);
    const float p = float(scale);
    const QSize pixels(std::max(0, int(std::ceil(frame.width() * p))), std::max(0, int(std::ceil(frame.height() * p))));
    const float blurSize = 2 * m_fuzziness * p + 1;
    const quint32 kernel = blurSize < float(1u << 30) ? quint32(blurSize) : (1u << 30);

    if (image.size() != pixels || image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.fill(Qt::transparent);

    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(p, p);
        painter.translate(-frame.x(), -frame.y());
        // Patterns tile in canvas coordinates here, so they line up with the graphic's own
        // drawing without moving their phase.
        KMAbstractDrawingView* outer = graphicCache ? (view && view->pixelsPerPoint() == 1.0 ? view : nullptr) : view;
        OffscreenDrawingView drawingView(&painter, scale, outer);
        try {
            if (graphicCache)
                graphicCache->drawGraphic(g, &drawingView);
            else
                g->drawInView(&drawingView);
        } catch (const std::exception& exception) {
            // What was drawn before the failure still casts its shadow.
            logException("Shadow cache exception", g, exception);
        }
    }

    bool blurred = false;
    try {
        blurred = ShadowTentBlur::convertToShadowUsingTent(image, kernel, color());
    } catch (const std::exception& exception) {
        logException("Shadow render exception", g, exception);
    }
    if (!blurred) {
        // The silhouette tinted with the shadow colour, unblurred.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color().toQColor());
    }
}

void ShadowStyleElement::drawShadowImage(const QImage& image, KMAbstractDrawingView* view) const
{
    drawImageInFrame(image, shadowFrameWithoutVector().translated(m_vector), view);
}

void ShadowStyleElement::drawImageInFrame(const QImage& image, const QRectF& destination, KMAbstractDrawingView* view) const
{
    if (auto* sink = dynamic_cast<ShadowImageSink*>(view)) {
        if (!image.isNull())
            sink->keepShadowImage(image, destination);
        return;
    }
    QPainter* painter = view ? view->painter() : nullptr;
    if (painter && !image.isNull())
        paintShadowImage(*painter, image, destination);
}

void ShadowStyleElement::drawInView(KMAbstractDrawingView* view)
{
    if (!draws())
        return;
    const double viewScale = view ? view->pixelsPerPoint() : 1.0;
    if (viewScale < kMinDirectPixelsPerPoint)
        return;
    if (!graphic())
        return;
    const QRectF frame = shownPartOfFrame(shadowFrameWithoutVector(), view);
    if (frame.isEmpty())
        return;
    // Never rendered coarser than one pixel a point. The image belongs to this one drawing.
    QImage image;
    renderFrame(image, frame, float(std::max(1.0, viewScale)), view, nullptr);
    drawImageInFrame(image, frame.translated(m_vector), view);
}

QRectF ShadowStyleElement::shownPartOfFrame(const QRectF& frame, KMAbstractDrawingView* view) const
{
    // A view that keeps the images for later knows what its painter showed when it began: the
    // painter itself may be painting meanwhile.
    const auto* sink = dynamic_cast<const ShadowImageSink*>(view);
    const std::optional<QRectF> area = sink ? sink->shownArea() : shownCanvasArea(view ? view->painter() : nullptr);
    if (!area)
        return frame;
    QRectF shown = *area;
    // Back by the vector, into the frame's place, and out by the blur's reach so that what shows
    // is blurred as it would be in the whole image.
    const qreal reach = qreal(m_fuzziness) + 1.0;
    shown = shown.translated(-m_vector).adjusted(-reach, -reach, reach, reach);
    const QRectF part = frame.intersected(shown);
    if (part.isEmpty() || part == frame)
        return part;
    // Whole points from the frame's corner, so pixels fall where they would in the whole image
    // (where the frame is small enough for that to mean anything in double precision).
    constexpr qreal kAlignedFrameLimit = 1e7; // points
    if (std::abs(frame.left()) > kAlignedFrameLimit || std::abs(frame.top()) > kAlignedFrameLimit)
        return QRectF(QPointF(std::floor(part.left()), std::floor(part.top())),
                      QPointF(std::ceil(part.right()), std::ceil(part.bottom())));
    const qreal left = frame.left() + std::floor(part.left() - frame.left());
    const qreal top = frame.top() + std::floor(part.top() - frame.top());
    const qreal right = std::min(frame.right(), frame.left() + std::ceil(part.right() - frame.left()));
    const qreal bottom = std::min(frame.bottom(), frame.top() + std::ceil(part.bottom() - frame.top()));
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
