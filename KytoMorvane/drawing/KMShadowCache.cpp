/*
 * Renders the blurred shadows of graphics into bitmaps and paints them. The manager walks groups
 * down to single graphics and builds a reference from graphic and view, which fixes the bitmap's
 * scale; the cache made for that reference renders when it must and then paints. Painting copies
 * the bitmap one to one into the active pixel batch where it can, and otherwise flushes that batch
 * and draws through the painter, so the order of these two routes matters. A separate pass paints
 * cacheable shadows on screen only from bitmaps that exist already, if need be from one of another
 * scale.
 */
#include "drawing/KMShadowCache.h"

#include "drawing/KMDevicePixelBatch.h"
#include "drawing/ScaledShadowStandIn.h"

#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/ShadowImageSink.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "Foundation/UserDefaults.h"

#include <QHashFunctions>

#include <cmath>

namespace {

// Null covers a missing graphic, style or shadow and a shadow that does not draw, so callers need
// a single test.
ShadowStyleElement* drawingShadowOf(Graphic* graphic)
{
    MorvaneStyle* style = graphic ? graphic->style() : nullptr;
    ShadowStyleElement* shadow = style ? style->shadowStyle() : nullptr;
    return shadow && shadow->draws() ? shadow : nullptr;
}

// Converts the preference from dots per inch to pixels per point: 144 gives 2 and 300 gives about
// 4.17. A missing value reads as 0 and, like a negative, infinite or NaN one, yields the default.
double printedPixelsPerPoint()
{
    const double dpi = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrintedShadowDPI")).toDouble();
    return dpi > 0 && std::isfinite(dpi) ? dpi / 72 : KMShadowCacheReference::kDefaultPrintedPixelsPerPoint;
}

} // namespace

// ---- Reference ------------------------------------------------------------------------------

KMShadowCacheReference::KMShadowCacheReference(Graphic* graphic, KMAbstractDrawingView* view)
    : KMAbstractCacheReference(graphic)
{
    double scale = view ? view->pixelsPerPoint() : 1.0;
    // Printing replaces the view's own scale, so the zoom of a printing view has no effect on its
    // shadow bitmaps.
    if (view && view->isPrinting())
        scale = printedPixelsPerPoint();
    if (graphic) {
        const QRectF bounds = graphic->drawingBounds();
        // Caps the pixel count, for printing too: bounds of 2000 by 2000 points at scale 1 would
        // need 4,000,000 pixels, so the scale becomes sqrt(1,000,000 / 4,000,000) = 0.5. Empty
        // bounds keep the scale and avoid a division by zero.
        const double area = bounds.width() * bounds.height();
        if (area > 0 && scale * scale * area > kMaxShadowPixels)
            scale = std::sqrt(kMaxShadowPixels / area);
    }
    setPixelsPerPoint(float(scale));
}

std::shared_ptr<KMAbstractCacheReference> KMShadowCacheReference::copy() const
{
    return std::make_shared<KMShadowCacheReference>(*this);
}

// Mixes the same two values that isEqual compares, so equal references hash alike. The shadow and
// path counters stay out: an edit leaves the key as it was, and isValidForCacheReference tells
// that the bitmap is stale.
size_t KMShadowCacheReference::hash() const { return qHashMulti(0, graphic(), pixelsPerPoint()); }

bool KMShadowCacheReference::isEqual(const KMAbstractCacheReference& other) const
{
    const auto* same = dynamic_cast<const KMShadowCacheReference*>(&other);
    // The cast alone would accept a subclass; comparing the exact types keeps equality the same
    // from either side.
    return same && typeid(*same) == typeid(*this) && same->graphic() == graphic()
        && same->pixelsPerPoint() == pixelsPerPoint();
}

// Checks what can change under an unchanged key. Scale is not compared here because isEqual does
// that; a null stored reference is never valid.
bool KMShadowCacheReference::isValidForCacheReference(const KMAbstractCacheReference* stored) const
{
    return stored && stored->graphic() == graphic() && stored->shadowCounter() == shadowCounter()
        && stored->pathCounter() == pathCounter();
}

// ---- Cache ----------------------------------------------------------------------------------

void KMShadowCache::drawGraphicWithStoredReference(const KMAbstractCacheReference& stored, KMAbstractDrawingView* view,
                                                   bool force)
{
    ShadowStyleElement* shadow = drawingShadowOf(stored.graphic());
    if (!shadow)
        return;
    // The graphic is drawn afresh for its shadow: graphic bitmaps sit on the screen's pixel
    // grid, the shadow's on its own, and sharing one would render it again for each in turn.
    if (needsToRedraw())
        shadow->drawWithoutVectorIntoImage(image(), stored.pixelsPerPoint(), view, nullptr);
    // With force, or without a view, the work ends once the bitmap is up to date and nothing is
    // painted.
    if (force || !view)
        return;
    if (!view->isPrinting() && gatherOneToOne(*shadow, view))
        return;
    // The painter scales the bitmap into the shadow's frame; a printer gets a copy of its own.
    KMDevicePixelBatch::flushActive();
    // The batch is flushed before this direct drawing, so that bitmaps gathered earlier do not
    // land on top of the shadow.
    shadow->drawShadowImage(view->isPrinting() ? image().copy() : image(), view);
}

bool KMShadowCache::gatherOneToOne(const ShadowStyleElement& shadow, KMAbstractDrawingView* view)
{
    // A view that keeps the shadows for later paints nothing now.
    if (!(view->pixelsPerPoint() < kCacheHalfScale) || dynamic_cast<ShadowImageSink*>(view))
        return false;
    QPainter* painter = view->painter();
    KMDevicePixelBatch* batch = painter ? KMDevicePixelBatch::activeFor(painter) : nullptr;
    const QImage& bitmap = image();
    // A transform beyond scaling and moving turns or shears the frame, which a copy of whole
    // pixels cannot reproduce.
    if (!batch || bitmap.isNull() || painter->deviceTransform().type() > QTransform::TxScale)
        return false;
    const QRectF device =
        painter->deviceTransform().mapRect(shadow.shadowFrameWithoutVector().translated(shadow.shadowVector()));
    // The bitmap was rendered at the view's scale: it covers the frame's device pixels give or
    // take the one its size was rounded up by. Else (a shadow capped in size) it is scaled.
    if (std::abs(device.width() - bitmap.width()) > 1 || std::abs(device.height() - bitmap.height()) > 1)
        return false;
    // A frame of 40.6 by 20.2 device pixels accepts a bitmap of 41 by 21, being off by 0.4 and
    // 0.8. Its corner is then rounded, 10.4 to 10 and 10.6 to 11, so the shadow shifts by at most
    // half a pixel each way.
    batch->addBitmap(bitmap, QPoint(int(std::lround(device.x())), int(std::lround(device.y()))));
    return true;
}

// ---- Manager --------------------------------------------------------------------------------

KMShadowCacheManager& KMShadowCacheManager::sharedShadowCacheManager()
{
    static KMShadowCacheManager manager;
    return manager;
}

bool KMShadowCacheManager::shouldCacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) const
{
    // Without a view there is no zoom to test, and only the shadow decides.
    if (view && view->pixelsPerPoint() < kCacheQuarterScale)
        return false;
    return drawingShadowOf(graphic) != nullptr;
}

void KMShadowCacheManager::drawShadowForGraphic(Graphic* graphic, KMAbstractDrawingView* view, bool cacheOnly)
{
    if (!graphic || (view && view->pixelsPerPoint() < kCacheQuarterScale))
        return;
    // A group only passes the call on to its members, last member first; a shadow style on the
    // group itself is not drawn here.
    if (auto* group = graphic->asGroup()) {
        const QList<Ref<Graphic>> members = group->graphics();
        for (auto it = members.crbegin(); it != members.crend(); ++it)
            drawShadowForGraphic(it->get(), view, cacheOnly);
        return;
    }
    ShadowStyleElement* shadow = drawingShadowOf(graphic);
    if (!shadow)
        return;
    // A view may refuse caching for a graphic, whose shadow is then drawn directly, or not at all
    // when only rendering was asked for. Printing ignores the refusal and goes through the cache.
    if (view && !view->isPrinting() && !view->allowCachingForGraphic(graphic)) {
        if (!cacheOnly) {
            KMDevicePixelBatch::flushActive();
            shadow->drawInView(view);
        }
        return;
    }
    if (cacheOnly)
        cacheGraphic(graphic, view);
    else
        drawGraphic(graphic, view);
}

bool KMShadowCacheManager::standsIn(const KMAbstractCacheReference& other, const KMAbstractCacheReference& fresh)
{
    return other.shadowCounter() == fresh.shadowCounter() && other.pathCounter() == fresh.pathCounter();
}

void KMShadowCacheManager::drawShadowOrStandInForGraphic(Graphic* graphic, KMAbstractDrawingView* view)
{
    if (!graphic || !view || view->pixelsPerPoint() < kCacheQuarterScale)
        return;
    if (auto* group = graphic->asGroup()) {
        const QList<Ref<Graphic>> members = group->graphics();
        for (auto it = members.crbegin(); it != members.crend(); ++it)
            drawShadowOrStandInForGraphic(it->get(), view);
        return;
    }
    ShadowStyleElement* shadow = drawingShadowOf(graphic);
    if (!shadow)
        return;
    if (view->isPrinting() || !view->allowCachingForGraphic(graphic)) {
        drawShadowForGraphic(graphic, view);
        return;
    }
    const KMShadowCacheReference fresh(graphic, view);
    const CurrentOrStandIn found = currentCacheOrStandIn(fresh, &standsIn);
    if (found.cache) {
        found.cache->drawCurrentBitmap(found.stored, fresh, view);
        return;
    }
    // The bitmap is blurred at its own scale and scaled into the shadow's frame, as its own is.
    const QImage standIn = found.standIn ? found.standIn->renderedBitmap() : QImage();
    if (standIn.isNull())
        return;
    KMDevicePixelBatch::flushActive();
    QPainter* painter = view->painter();
    // Without a painter, or with a view that collects shadows, the image goes through the shadow's
    // own drawing instead of being painted here.
    if (!painter || dynamic_cast<ShadowImageSink*>(view)) {
        shadow->drawShadowImage(standIn, view);
        return;
    }
    paintScaledShadowStandIn(*painter, standIn, shadow->shadowFrameWithoutVector().translated(shadow->shadowVector()));
}

bool KMShadowCacheManager::hasResolvedCurrentCache(Graphic* graphic, KMAbstractDrawingView* view) const
{
    return hasResolvedCurrentCacheFor(KMShadowCacheReference(graphic, view));
}

KMCacheReferenceRef KMShadowCacheManager::makeReference(Graphic* graphic, KMAbstractDrawingView* view) const
{
    return std::make_shared<KMShadowCacheReference>(graphic, view);
}

KMCacheRef KMShadowCacheManager::makeCache(const KMCacheReferenceRef& reference) const
{
    return std::make_shared<KMShadowCache>(reference);
}
