#include "drawing/KMHighlightCache.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/OffscreenDrawingView.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/BezierPath.h"

#include <QColor>
#include <QHashFunctions>
#include <QPainter>

#include <cmath>

namespace {

// Outlines that differ by less than this land on the same pixels.
constexpr qreal kDigestSteps = 256; // per device pixel

// What a graphic's highlight bitmap spans: its drawing bounds (a group's with its frame).
QRectF highlightArea(Graphic* graphic)
{
    QRectF bounds = graphic->drawingBoundsWithoutShadow();
    if (graphic->asGroup())
        bounds = bounds.united(graphic->frame());
    return bounds;
}

// The highlight's area in device pixels, exactly, grown by the highlight's thickness.
QRectF exactHighlightDevice(const QRectF& area, const QTransform& toDevice, float scale)
{
    const qreal thickness = KMAbstractDrawingView::kSelectionHighlightThickness;
    QRectF device = toDevice.mapRect(area.adjusted(-thickness, -thickness, thickness, thickness));
    if (scale < kCacheQuarterScale)
        device.adjust(-1, -1, 1, 1);
    return device;
}

// The device-pixel rectangle of a highlight bitmap: its exact area on whole pixels.
QRect highlightPixels(Graphic* graphic, const QTransform& toDevice, float scale)
{
    const QRectF device = exactHighlightDevice(highlightArea(graphic), toDevice, scale);
    const qreal left = std::floor(device.left());
    const qreal top = std::floor(device.top());
    const QRect pixels(int(left), int(top), int(std::ceil(device.right() - left)), int(std::ceil(device.bottom() - top)));
    return pixels.width() > 0 && pixels.height() > 0 ? pixels : QRect();
}

// What the highlight's pixels follow besides the reference's key, measured from the area's
// corner in steps of a fraction of a device pixel: the outline stroked, the area, the stroke's
// width and cap, and whether it takes the master canvas's colour (Graphic::drawSelectionHighlightInView).
size_t outlineDigestOf(Graphic* graphic, const QRectF& area, qreal scale)
{
    const auto step = [scale](qreal length) { return qint64(std::llround(length * scale * kDigestSteps)); };
    const BezierPath path = graphic->selectionHighlightPath();
    size_t digest = qHashMulti(0, step(area.width()), step(area.height()), int(path.lineCapStyle()), path.elementCount());
    QPointF points[3];
    for (int i = 0; i < path.elementCount(); ++i) {
        const NSBezierPathElement type = path.elementAtIndex(i, points);
        digest = qHashMulti(digest, int(type));
        const int count = type == NSCurveToBezierPathElement ? 3 : type == NSClosePathBezierPathElement ? 0 : 1;
        for (int k = 0; k < count; ++k)
            digest = qHashMulti(digest, step(points[k].x() - area.x()), step(points[k].y() - area.y()));
    }
    const MorvaneStyle* style = graphic->styleForReading();
    const StrokeStyleElement* stroke = style ? style->strokeStyle() : nullptr;
    const float strokeWidth = stroke && stroke->draws() ? stroke->lineWidth() : 0.0f;
    const KMModel* canvas = graphic->model();
    return qHashMulti(digest, strokeWidth, canvas && canvas->isMasterModel());
}

} // namespace

KMHighlightCacheReference::KMHighlightCacheReference(Graphic* graphic, KMAbstractDrawingView* view)
    : KMAbstractCacheReference(graphic),
      m_isLocked(graphic && graphic->isLocked()),
      m_isActive(view && view->isActiveFirstResponder())
{
    setPixelsPerPoint(float(view ? view->pixelsPerPoint() : 1.0));
    if (!graphic)
        return;
    const QRectF area = highlightArea(graphic);
    m_outlineDigest = outlineDigestOf(graphic, area, pixelsPerPoint());
    if (view) {
        // Views at one scale share the table: a view that highlights in another colour or
        // thickness (a stencil view beside the canvas) does not take this one's bitmaps.
        m_outlineDigest = qHashMulti(m_outlineDigest, view->selectionHighlightThickness(), view->selectionHighlightColor().rgba(),
                                     view->selectionMasterHighlightColor().rgba());
        const QRectF device = exactHighlightDevice(area, view->cachingDeviceTransform(), pixelsPerPoint());
        m_pixelPhase = QPointF(device.left() - std::floor(device.left()), device.top() - std::floor(device.top()));
    }
}

std::shared_ptr<KMAbstractCacheReference> KMHighlightCacheReference::copy() const
{
    return std::make_shared<KMHighlightCacheReference>(*this);
}

size_t KMHighlightCacheReference::hash() const
{
    return qHashMulti(0, graphic(), pixelsPerPoint(), m_isLocked, m_isActive);
}

bool KMHighlightCacheReference::isEqual(const KMAbstractCacheReference& other) const
{
    const auto* same = dynamic_cast<const KMHighlightCacheReference*>(&other);
    return same && same->graphic() == graphic() && same->pixelsPerPoint() == pixelsPerPoint()
        && same->m_isLocked == m_isLocked && same->m_isActive == m_isActive;
}

bool KMHighlightCacheReference::isValidForCacheReference(const KMAbstractCacheReference* stored) const
{
    const auto* old = dynamic_cast<const KMHighlightCacheReference*>(stored);
    if (!old || old->graphic() != graphic() || !graphic() || graphic()->isLocked() != old->m_isLocked
        || old->m_outlineDigest != m_outlineDigest)
        return false;
    // Below a quarter the bitmap is coarse anyway; above it, drawn on the phase it was made at.
    if (pixelsPerPoint() < kCacheQuarterScale)
        return true;
    const QPointF moved = old->m_pixelPhase - m_pixelPhase;
    return std::abs(moved.x()) <= KMHighlightCacheManager::kPhaseTolerance
        && std::abs(moved.y()) <= KMHighlightCacheManager::kPhaseTolerance;
}

void KMHighlightCache::drawGraphicWithStoredReference(const KMAbstractCacheReference& stored, KMAbstractDrawingView* view,
                                                      bool force)
{
    Graphic* graphic = stored.graphic();
    if (!graphic || !view)
        return;
    const QTransform toDevice = view->cachingDeviceTransform();
    const QRect pixels = highlightPixels(graphic, toDevice, stored.pixelsPerPoint());
    if (pixels.isEmpty())
        return;
    if (needsToRedraw()) {
        image() = newCache(pixels.size());
        QPainter painter(&image());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(toDevice * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        // The colours come from the view: the active and locked states are part of the key.
        struct HighlightView : OffscreenDrawingView {
            using OffscreenDrawingView::OffscreenDrawingView;
            QColor selectionHighlightColor() const override { return outerView()->selectionHighlightColor(); }
            QColor selectionMasterHighlightColor() const override { return outerView()->selectionMasterHighlightColor(); }
            float selectionHighlightThickness() const override { return outerView()->selectionHighlightThickness(); }
        } drawingView(&painter, view->pixelsPerPoint(), view);
        graphic->drawSelectionHighlightInView(&drawingView);
    }
    if (!force)
        drawBitmapAtDevicePoint(view->painter(), image(), pixels.topLeft());
}

KMHighlightCacheManager& KMHighlightCacheManager::sharedHighlightCacheManager()
{
    static KMHighlightCacheManager manager;
    return manager;
}

bool KMHighlightCacheManager::shouldCacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) const
{
    if (!view || !graphic || view->isPrinting() || view->isRenderingVectorGraphics())
        return false;
    const QRectF bounds = highlightArea(graphic);
    const double scale = view->pixelsPerPoint();
    return scale * scale * bounds.width() * bounds.height() <= kMaxHighlightPixels;
}

void KMHighlightCacheManager::drawHighlightForGraphic(Graphic* graphic, KMAbstractDrawingView* view, bool cacheOnly)
{
    if (!graphic)
        return;
    if (!shouldCacheGraphic(graphic, view)) {
        graphic->drawSelectionHighlightInView(view);
        return;
    }
    if (cacheOnly)
        cacheGraphic(graphic, view);
    else
        drawGraphic(graphic, view);
}

KMCacheReferenceRef KMHighlightCacheManager::makeReference(Graphic* graphic, KMAbstractDrawingView* view) const
{
    return std::make_shared<KMHighlightCacheReference>(graphic, view);
}

KMCacheRef KMHighlightCacheManager::makeCache(const KMCacheReferenceRef& reference) const
{
    return std::make_shared<KMHighlightCache>(reference);
}
