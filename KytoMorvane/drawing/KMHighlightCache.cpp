#include "drawing/KMHighlightCache.h"

#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/OffscreenDrawingView.h"

#include <QHashFunctions>
#include <QPainter>

#include <cmath>

namespace {

// The device-pixel rectangle of a highlight bitmap: the drawing bounds (a group's with its
// frame) grown by the highlight's thickness, on whole pixels.
QRect highlightPixels(Graphic* graphic, const QTransform& toDevice, float scale)
{
    QRectF bounds = graphic->drawingBoundsWithoutShadow();
    if (graphic->asGroup())
        bounds = bounds.united(graphic->frame());
    const qreal thickness = KMAbstractDrawingView::kSelectionHighlightThickness;
    QRectF device = toDevice.mapRect(bounds.adjusted(-thickness, -thickness, thickness, thickness));
    if (scale < kCacheQuarterScale)
        device.adjust(-1, -1, 1, 1);
    const qreal left = std::floor(device.left());
    const qreal top = std::floor(device.top());
    const QRect pixels(int(left), int(top), int(std::ceil(device.right() - left)), int(std::ceil(device.bottom() - top)));
    return pixels.width() > 0 && pixels.height() > 0 ? pixels : QRect();
}

} // namespace

KMHighlightCacheReference::KMHighlightCacheReference(Graphic* graphic, KMAbstractDrawingView* view)
    : KMAbstractCacheReference(graphic),
      m_isLocked(graphic && graphic->isLocked()),
      m_isActive(view && view->isActiveFirstResponder())
{
    setPixelsPerPoint(float(view ? view->pixelsPerPoint() : 1.0));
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
    return old && old->graphic() == graphic() && old->pathCounter() == pathCounter() && graphic()
        && graphic()->isLocked() == old->m_isLocked;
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
    if (!view || !graphic || !graphic->shouldCacheHighlight())
        return false;
    const QRectF bounds = graphic->drawingBoundsWithoutShadow();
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
