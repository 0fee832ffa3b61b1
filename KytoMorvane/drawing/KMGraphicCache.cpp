#include "drawing/KMGraphicCache.h"

#include "drawing/KMDevicePixelBatch.h"

#include "geometry/RoundedCorners.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/OffscreenDrawingView.h"
#include "lines/LineGraphic.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/BezierPath.h"

#include <QDebug>
#include <QHashFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <typeinfo>

namespace {

// A reference as a graphic reference, null for other kinds: asked of every graphic of a frame
// several times, and the class is final, so its exact type says it.
const KMGraphicCacheReference* asGraphicReference(const KMAbstractCacheReference* reference)
{
    return reference && typeid(*reference) == typeid(KMGraphicCacheReference)
        ? static_cast<const KMGraphicCacheReference*>(reference)
        : nullptr;
}

// How much a bitmap of another scale may be enlarged to stand in for a graphic.
constexpr float kStandInMostEnlargement = 2;

float quarterDistance(qreal a, qreal b)
{
    return float(std::fabs(a - b));
}

} // namespace

// ---- Reference ------------------------------------------------------------------------------

KMGraphicCacheReference::KMGraphicCacheReference(Graphic* graphic, KMAbstractDrawingView* view)
    : KMGraphicCacheReference(graphic, view, view && graphic ? view->cachingDeviceTransform() : QTransform())
{
}

KMGraphicCacheReference::KMGraphicCacheReference(Graphic* graphic, KMAbstractDrawingView* view,
                                                 const QTransform& toDevice)
    : KMAbstractCacheReference(graphic)
{
    if (!view || !graphic) {
        setPixelsPerPoint(1);
        return;
    }
    setPixelsPerPoint(float(view->pixelsPerPoint()));
    m_thinnestLine = float(view->thinnestPossibleLine());
    const QRectF bounds = graphic->drawingBoundsWithoutShadow();
    m_bounds = bounds;
    const QRectF exact = toDevice.mapRect(bounds);
    m_pixelOffset = QPointF(exact.x() - std::floor(exact.x()), exact.y() - std::floor(exact.y()));
    // Kept for the draw that follows, which needs the same mapping.
    m_deviceBounds = bounds.isEmpty() && bounds.isNull() ? QRectF() : exact;
}

std::shared_ptr<KMAbstractCacheReference> KMGraphicCacheReference::copy() const
{
    return std::make_shared<KMGraphicCacheReference>(*this);
}

size_t KMGraphicCacheReference::hash() const { return qHashMulti(0, graphic(), pixelsPerPoint(), m_thinnestLine); }

bool KMGraphicCacheReference::isEqual(const KMAbstractCacheReference& other) const
{
    const auto* same = asGraphicReference(&other);
    return same && same->graphic() == graphic() && same->pixelsPerPoint() == pixelsPerPoint()
        && same->m_thinnestLine == m_thinnestLine;
}

bool KMGraphicCacheReference::isValidForCacheReference(const KMAbstractCacheReference* stored) const
{
    const auto* old = asGraphicReference(stored);
    if (!old || old->graphic() != graphic() || old->drawingCounter() != drawingCounter()
        || old->pathCounter() != pathCounter())
        return false;
    if (pixelsPerPoint() < kCacheQuarterScale || (graphic() && graphic()->isManipulatingBounds()))
        return true;
    // Within a quarter pixel of the phase it was drawn at (a whole pixel away is the same phase).
    const auto close = [](float d) { return d <= 0.25f || d >= 0.75f; };
    return close(quarterDistance(old->m_pixelOffset.x(), m_pixelOffset.x()))
        && close(quarterDistance(old->m_pixelOffset.y(), m_pixelOffset.y()));
}

// ---- Cache ----------------------------------------------------------------------------------

QRect KMGraphicCache::bitmapRect(Graphic* graphic, const QTransform& toDevice, float thinnestLine, float scale)
{
    const QRectF bounds = graphic->drawingBoundsWithoutShadow();
    if (bounds.isEmpty() && bounds.isNull())
        return {};
    return bitmapRectForDeviceBounds(toDevice.mapRect(bounds), thinnestLine, scale);
}

QRect KMGraphicCache::bitmapRectForDeviceBounds(const QRectF& exact, float thinnestLine, float scale)
{
    if (exact.isNull())
        return {};
    QRectF device = exact;
    // Antialiasing reaches half a pixel past an edge; a pixel more keeps every touched pixel.
    const qreal grow = qreal(thinnestLine) * qreal(scale) + 1 + (scale < kCacheQuarterScale ? 1 : 0);
    device.adjust(-grow, -grow, grow, grow);
    const qreal left = std::floor(device.left());
    const qreal top = std::floor(device.top());
    const qreal width = std::ceil(device.right() - left);
    const qreal height = std::ceil(device.bottom() - top);
    if (!(width > 0 && height > 0) || width > std::numeric_limits<int>::max() / 4
        || height > std::numeric_limits<int>::max() / 4)
        return {};
    return QRect(int(left), int(top), int(width), int(height));
}

namespace {

// The smallest rectangle holding every pixel of bitmap that is not fully transparent (a
// premultiplied transparent pixel is all zero); empty when there is none. Copying the rest
// would change nothing under source-over.
QRect paintedRect(const QImage& bitmap)
{
    if (bitmap.format() != QImage::Format_ARGB32_Premultiplied)
        return bitmap.rect();
    const int width = bitmap.width();
    const int height = bitmap.height();
    const auto row = [&](int y) { return reinterpret_cast<const quint32*>(bitmap.constScanLine(y)); };
    const auto rowIsClear = [&](int y) {
        const quint32* pixels = row(y);
        return std::all_of(pixels, pixels + width, [](quint32 pixel) { return pixel == 0; });
    };
    int top = 0;
    while (top < height && rowIsClear(top))
        ++top;
    if (top == height)
        return {};
    int bottom = height - 1;
    while (bottom > top && rowIsClear(bottom))
        --bottom;
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const quint32* pixels = row(y);
        for (int x = 0; x < left; ++x)
            if (pixels[x] != 0) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (pixels[x] != 0) {
                right = x;
                break;
            }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

void KMGraphicCache::drawGraphicWithStoredReference(const KMAbstractCacheReference& stored, KMAbstractDrawingView* view,
                                                    bool force)
{
    // The reference the view just made has the bounds mapped already, and the stored one's key:
    // what the drawing needs is read from it, not from the stored reference, which lies apart
    // from everything else a pass over thousands of graphics reads.
    const auto* current = asGraphicReference(currentReference());
    Q_ASSERT(!current || current->isEqual(stored));
    const auto& reference = current ? *current : static_cast<const KMGraphicCacheReference&>(stored);
    Graphic* graphic = reference.graphic();
    if (!graphic)
        return;
    // Read once, and only when needed: drawing a current bitmap mostly has its bounds mapped.
    std::optional<KMAbstractDrawingView::CachingContext> context;
    const auto cachingContext = [&]() -> const KMAbstractDrawingView::CachingContext& {
        if (!context)
            context = view ? view->cachingContext()
                           : KMAbstractDrawingView::CachingContext{QTransform(), int(QPainter::Antialiasing), QPointF()};
        return *context;
    };
    const QRect pixels = current && current->deviceBounds()
                             ? bitmapRectForDeviceBounds(*current->deviceBounds(), reference.thinnestLine(),
                                                         reference.pixelsPerPoint())
                             : bitmapRect(graphic, cachingContext().toDevice, reference.thinnestLine(),
                                          reference.pixelsPerPoint());
    if (pixels.isEmpty())
        return;
    if (needsToRedraw()) {
        // Drawn exactly as the view would draw it, on the same pixel grid: the bitmap's pixels
        // are the ones direct drawing would give.
        image() = newCache(pixels.size());
        QPainter painter(&image());
        painter.setRenderHints(QPainter::RenderHints(cachingContext().renderHints));
        painter.setTransform(cachingContext().toDevice * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        OffscreenDrawingView drawingView(&painter, view ? view->pixelsPerPoint() : 1.0, view);
        if (view)
            drawingView.setAntialiasShift(cachingContext().antialiasShift);
        try {
            graphic->drawInView(&drawingView);
        } catch (const std::exception& exception) {
            // What was drawn before the failure stays, to be drawn again next time.
            qWarning().noquote() << QStringLiteral("Graphic cache exception in [%1 drawGraphicWithReference]: %2")
                                        .arg(shortDescription(), QString::fromUtf8(exception.what()));
        }
        painter.end();
        m_paintedRect = paintedRect(image());
    }
    if (!force && view && !m_paintedRect.isEmpty())
        drawBitmapAtDevicePoint(view->painter(), image(), pixels.topLeft(), m_paintedRect);
}

// ---- Manager --------------------------------------------------------------------------------

KMGraphicCacheManager& KMGraphicCacheManager::sharedGraphicCacheManager()
{
    static KMGraphicCacheManager manager;
    return manager;
}

bool KMGraphicCacheManager::shouldCacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) const
{
    if (!view || !graphic || !graphic->shouldCache() || view->isPrinting() || view->isRenderingVectorGraphics()
        || !view->allowCachingForGraphic(graphic))
        return false;
    const QRectF bounds = graphic->drawingBoundsWithoutShadow();
    if (bounds.width() > kMaxCachedSide || bounds.height() > kMaxCachedSide)
        return false;
    const QRectF visible = view->visibleRect();
    const qreal visibleArea = visible.width() * visible.height();
    // Off-screen views show everything: only the side limit applies to them.
    return visibleArea <= 0 || bounds.width() * bounds.height() <= 2 * visibleArea;
}

bool KMGraphicCacheManager::gatherPlainLine(Graphic* graphic, KMAbstractDrawingView* view)
{
    if (!view || !graphic || !(view->pixelsPerPoint() < kCacheHalfScale) || view->isPrinting()
        || view->isRenderingVectorGraphics())
        return false;
    QPainter* painter = view->painter();
    KMDevicePixelBatch* batch = painter ? KMDevicePixelBatch::activeFor(painter) : nullptr;
    // A line draws its stroke and nothing else (its ends are its stroke element's).
    if (!batch || typeid(*graphic) != typeid(LineGraphic))
        return false;
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22())
        return false;
    const MorvaneStyle* style = graphic->style();
    const StrokeStyleElement* stroke = style ? style->strokeStyle() : nullptr;
    if (!stroke || !stroke->draws() || stroke->linePattern() != 0 || stroke->gapWidth() != 0)
        return false;
    if (const auto* ends = dynamic_cast<const LineStyleElement*>(stroke); ends && (ends->headArrow() || ends->tailArrow()))
        return false;
    const float lineWidth = stroke->drawnLineWidth(view);
    const qreal width = qreal(lineWidth) * toDevice.m11();
    const BezierPath* source = graphic->pathForStroke();
    if (!(width > 0) || !source)
        return false;
    // On the pixels the stroke of the line alone would light.
    const BezierPath nonFuzzy = pathWithNonFuzzyLines(*source, float(view->pixelsPerPoint()), lineWidth);
    const BezierPath* path = &nonFuzzy;
    QPen pen = path->pen(stroke->color().toQColor());
    pen.setWidthF(width);
    // Only straight runs: a curve is stroked as it always is. Each run is checked whole before
    // any is gathered.
    thread_local std::vector<QPointF> points;
    thread_local std::vector<qsizetype> starts;
    points.clear();
    starts.clear();
    for (int i = 0; i < path->elementCount(); ++i) {
        QPointF associated[3];
        switch (path->elementAtIndex(i, associated)) {
        case NSMoveToBezierPathElement:
            starts.push_back(qsizetype(points.size()));
            points.push_back(toDevice.map(associated[0]));
            break;
        case NSLineToBezierPathElement:
            if (starts.empty())
                return false;
            points.push_back(toDevice.map(associated[0]));
            break;
        case NSClosePathBezierPathElement:
            if (starts.empty())
                return false;
            points.push_back(points[size_t(starts.back())]);
            break;
        default:
            return false;
        }
    }
    starts.push_back(qsizetype(points.size()));
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        batch->addPolyline(points.data() + starts[k], starts[k + 1] - starts[k], pen);
    return true;
}

void KMGraphicCacheManager::drawGraphic(Graphic* graphic, KMAbstractDrawingView* view)
{
    if (view && shouldCacheGraphic(graphic, view)) {
        // Most graphics of a frame have their bitmap current: a reference on the stack finds
        // it without one made for the table.
        const KMGraphicCacheReference fresh(graphic, view);
        if (const auto [current, stored] = resolvedCurrentCache(fresh); current) {
            current->drawCurrentBitmap(stored, fresh, view);
            return;
        }
        KMAbstractCacheManager::drawGraphic(graphic, view);
        return;
    }
    if (gatherPlainLine(graphic, view))
        return;
    drawGraphicDirectly(graphic, view);
}

namespace {

// Whether found, made earlier under toDevice, still is what a reference made now would be: the
// view draws under the same transform and the graphic's drawing, path and bounds are unchanged
// (everything else a graphic reference holds comes from the view's scale). The same bounds under
// the same transform map to the same device bounds: they are not mapped again.
bool referenceStillDescribes(const KMGraphicCacheReference& found, const QTransform& toDevice, Graphic* graphic,
                             KMAbstractDrawingView* view)
{
    const QPainter* painter = view->painter();
    return painter && found.graphic() == graphic && found.deviceBounds() && painter->deviceTransform() == toDevice
        && found.drawingCounter() == graphic->drawingChangeCount() && found.pathCounter() == graphic->pathChangeCount()
        && found.hasBounds(graphic->drawingBoundsWithoutShadow());
}

} // namespace

void KMGraphicCacheManager::drawGraphicWithResolvedCache(Graphic* graphic, KMAbstractDrawingView* view,
                                                         const KMCacheRef& cache, const KMCacheReferenceRef& stored,
                                                         const KMGraphicCacheReference* found, const QTransform& toDevice)
{
    // The pass's reference found the cache serving; while it still describes the graphic, it
    // serves still, and making another reference (and asking again) is most of a frame's work
    // at a zoom that shows thousands of graphics.
    if (view && found && cache && stored && !cache->needsToRedraw()
        && referenceStillDescribes(*found, toDevice, graphic, view)) {
        cache->drawLookedUpBitmap(stored, *found, view);
        return;
    }
    if (view && cache && stored && shouldCacheGraphic(graphic, view)) {
        const KMGraphicCacheReference fresh(graphic, view);
        if (cacheStillServes(cache, stored, fresh)) {
            cache->drawCurrentBitmap(stored, fresh, view);
            return;
        }
    }
    drawGraphic(graphic, view);
}

void KMGraphicCacheManager::drawGraphicDirectly(Graphic* graphic, KMAbstractDrawingView* view)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter || !graphic)
        return;
    // Bitmaps gathered for this painter lie below the graphic.
    KMDevicePixelBatch::flushActive();
    painter->save();
    graphic->drawInView(view);
    painter->restore();
}

bool KMGraphicCacheManager::standsIn(const KMAbstractCacheReference& other, const KMAbstractCacheReference& fresh)
{
    // Another scale's bitmap serves while the graphic draws as it did then; where it sits does not
    // matter, it is placed by its bounds. Scaled up further than kStandInMostEnlargement, a bitmap
    // shows no more than the box does and costs a frame thousands of smoothly filtered pixels.
    return other.drawingCounter() == fresh.drawingCounter() && other.pathCounter() == fresh.pathCounter()
        && other.pixelsPerPoint() * kStandInMostEnlargement >= fresh.pixelsPerPoint();
}

void KMGraphicCacheManager::drawStandInForGraphic(Graphic* graphic, KMAbstractDrawingView* view,
                                                  const KMGraphicCacheReference* found, const QTransform& toDevice,
                                                  const StandIn* standIn)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter || !graphic)
        return;
    if (!found && !shouldCacheGraphic(graphic, view)) {
        drawGraphicDirectly(graphic, view);
        return;
    }
    std::optional<KMGraphicCacheReference> made;
    if (!found || !referenceStillDescribes(*found, toDevice, graphic, view))
        made.emplace(graphic, view);
    const KMGraphicCacheReference& fresh = made ? *made : *found;
    if (!fresh.deviceBounds() || fresh.deviceBounds()->isNull())
        return;
    const QRectF now = *fresh.deviceBounds();
    const auto [cache, stored] = standIn && !made
        ? std::pair(standIn->cache, standIn->stored)
        : resolvedCacheAtAnotherKey(fresh, [&fresh](const KMAbstractCacheReference& other) { return standsIn(other, fresh); });
    const auto* old = asGraphicReference(stored.get());
    const QImage bitmap = cache ? cache->renderedBitmap() : QImage();
    if (old && old->deviceBounds() && !old->deviceBounds()->isNull() && !bitmap.isNull() && old->pixelsPerPoint() > 0) {
        const QRectF then = *old->deviceBounds();
        const QRect pixels = KMGraphicCache::bitmapRectForDeviceBounds(then, old->thinnestLine(), old->pixelsPerPoint());
        const qreal k = qreal(fresh.pixelsPerPoint()) / qreal(old->pixelsPerPoint());
        const QPointF topLeft = now.topLeft() + (QPointF(pixels.topLeft()) - then.topLeft()) * k;
        KMGraphicCache::drawBitmapInDeviceRect(painter, bitmap, QRectF(topLeft, QSizeF(bitmap.size()) * k));
        return;
    }
    KMGraphicCache::fillDeviceRect(painter, now.toAlignedRect(), kStandInBoxColor);
}

bool KMGraphicCacheManager::hasResolvedCurrentCache(Graphic* graphic, KMAbstractDrawingView* view) const
{
    return hasResolvedCurrentCacheFor(KMGraphicCacheReference(graphic, view));
}

KMCacheReferenceRef KMGraphicCacheManager::makeReference(Graphic* graphic, KMAbstractDrawingView* view) const
{
    return std::make_shared<KMGraphicCacheReference>(graphic, view);
}

KMCacheRef KMGraphicCacheManager::makeCache(const KMCacheReferenceRef& reference) const
{
    return std::make_shared<KMGraphicCache>(reference);
}
