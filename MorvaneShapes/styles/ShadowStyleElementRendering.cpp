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
#include <memory>
#include <new>
#include <utility>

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

// The canvas a shadow's silhouette is painted in, only until its alpha is blurred: the caller's
// image where it is of the size and its own, else one that each thread keeps between shadows, up
// to kMaxKeptCanvasBytes, so that a drawing's many shadows paint on pages already mapped instead of
// faulting fresh ones in for each. A silhouette drawn while the thread's canvas is in use (a
// graphic whose drawing renders another shadow) gets one of its own.
class SilhouetteCanvas {
public:
    SilhouetteCanvas(QSize pixels, QImage* reusable)
    {
        if (reusable && reusable->size() == pixels && reusable->format() == QImage::Format_ARGB32_Premultiplied
            && reusable->isDetached()) {
            m_reused = reusable;
            return;
        }
        const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
        Kept& kept = threadCanvas();
        if (bytes <= 0 || bytes > kMaxKeptCanvasBytes || kept.inUse) {
            m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            return;
        }
        if (kept.capacity < bytes) {
            kept.bytes.reset();
            kept.capacity = 0;
            kept.bytes.reset(new (std::nothrow) uchar[size_t(bytes)]);
            if (!kept.bytes)
                return;
            kept.capacity = bytes;
        }
        kept.inUse = true;
        m_kept = true;
        m_image = QImage(kept.bytes.get(), pixels.width(), pixels.height(), qsizetype(pixels.width()) * 4,
                         QImage::Format_ARGB32_Premultiplied);
    }
    ~SilhouetteCanvas()
    {
        m_image = QImage();
        if (m_kept)
            threadCanvas().inUse = false;
    }
    SilhouetteCanvas(const SilhouetteCanvas&) = delete;
    SilhouetteCanvas& operator=(const SilhouetteCanvas&) = delete;

    QImage& image() { return m_reused ? *m_reused : m_image; }

private:
    static constexpr qsizetype kMaxKeptCanvasBytes = qsizetype(1) << 20;
    struct Kept {
        std::unique_ptr<uchar[]> bytes;
        qsizetype capacity = 0;
        bool inUse = false;
    };
    static Kept& threadCanvas()
    {
        thread_local Kept kept;
        return kept;
    }

    QImage m_image;
    QImage* m_reused = nullptr;
    bool m_kept = false;
};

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
    if (!graphic())
        return;
    const RenderedShadow shadow = renderFrame(shadowFrameWithoutVector(), pixelsPerPoint, view, graphicCache, &image);
    if (shadow.coverageColor)
        ShadowTentBlur::tintCoverage(shadow.image, *shadow.coverageColor, image);
    else
        image = shadow.image;
}

RenderedShadow ShadowStyleElement::renderFrame(const QRectF& frame, float pixelsPerPoint, KMAbstractDrawingView* view,
                                               GraphicCacheDrawing* graphicCache, QImage* reusable) const
{
    Graphic* g = graphic();
    if (!g)
        return {};
    const double scale = fittingPixelsPerPoint(
        frame, std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0 ? double(pixelsPerPoint) : 1.0);
    const float p = float(scale);
    const QSize pixels(std::max(0, int(std::ceil(frame.width() * p))), std::max(0, int(std::ceil(frame.height() * p))));
    const float blurSize = 2 * m_fuzziness * p + 1;
    const quint32 kernel = blurSize < float(1u << 30) ? quint32(blurSize) : (1u << 30);

    SilhouetteCanvas canvas(pixels, reusable);
    QImage& silhouette = canvas.image();
    if (silhouette.isNull())
        return {};
    silhouette.fill(Qt::transparent);

    {
        QPainter painter(&silhouette);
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

    try {
        const QRgb full = ShadowTentBlur::fullCoverageColor(color());
        QImage coverage = ShadowTentBlur::blurredCoverage(silhouette, kernel, full);
        if (coverage.isNull())
            throw std::bad_alloc();
        return {std::move(coverage), full};
    } catch (const std::exception& exception) {
        logException("Shadow render exception", g, exception);
    }
    // The silhouette tinted with the shadow colour, unblurred.
    QImage tinted = silhouette.copy();
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color().toQColor());
    painter.end();
    return {tinted, std::nullopt};
}

void ShadowStyleElement::drawShadowImage(const QImage& image, KMAbstractDrawingView* view) const
{
    drawInFrame({image, std::nullopt}, shadowFrameWithoutVector().translated(m_vector), view);
}

void ShadowStyleElement::drawInFrame(const RenderedShadow& shadow, const QRectF& destination,
                                     KMAbstractDrawingView* view) const
{
    if (shadow.image.isNull())
        return;
    if (auto* sink = dynamic_cast<ShadowImageSink*>(view)) {
        sink->keepShadow(shadow, destination);
        return;
    }
    if (QPainter* painter = view ? view->painter() : nullptr)
        paintShadowImage(*painter, shadow.painted(), destination);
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
    drawInFrame(renderFrame(frame, float(std::max(1.0, viewScale)), view, nullptr, nullptr), frame.translated(m_vector),
                view);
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
