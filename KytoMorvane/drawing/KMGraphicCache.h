#pragma once
// Graphic caches: a graphic drawn once into a bitmap on the device-pixel grid of the view and
// then copied to the screen. A bitmap serves while the graphic's drawing and path are unchanged
// and it lands within a quarter pixel of where it was drawn (at scales below 0.25, and while a
// graphic is being dragged, anywhere).
#include "drawing/KMAbstractCacheManager.h"

#include "graphics/GraphicCacheDrawing.h"

#include <QColor>
#include <QRect>
#include <QTransform>

#include <optional>

class KMGraphicCacheReference final : public KMAbstractCacheReference {
public:
    KMGraphicCacheReference(Graphic* graphic, KMAbstractDrawingView* view);
    // The same with the view's caching device transform already read (a pass reads it once).
    KMGraphicCacheReference(Graphic* graphic, KMAbstractDrawingView* view, const QTransform& toDevice);
    std::shared_ptr<KMAbstractCacheReference> copy() const override;
    size_t hash() const override;
    bool isEqual(const KMAbstractCacheReference& other) const override;
    bool isValidForCacheReference(const KMAbstractCacheReference* stored) const override;

    float thinnestLine() const { return m_thinnestLine; }
    QPointF pixelOffset() const { return m_pixelOffset; }
    // The graphic's drawing bounds in the view's device pixels when the reference was made;
    // none without a view.
    const std::optional<QRectF>& deviceBounds() const { return m_deviceBounds; }
    // Whether the graphic's drawing bounds (without its shadow) are still exactly the ones the
    // device bounds were mapped from.
    bool hasBounds(const QRectF& bounds) const
    {
        return m_bounds.x() == bounds.x() && m_bounds.y() == bounds.y() && m_bounds.width() == bounds.width()
            && m_bounds.height() == bounds.height();
    }

private:
    float m_thinnestLine = 0;
    QPointF m_pixelOffset;
    QRectF m_bounds; // view units
    std::optional<QRectF> m_deviceBounds;
};

class KMGraphicCache : public KMAbstractCache {
public:
    using KMAbstractCache::KMAbstractCache;

    // The device-pixel rectangle the graphic's bitmap covers under transform: the graphic's
    // drawing bounds grown by the thinnest line and a pixel of antialiasing (one more below a
    // quarter scale), on whole pixels.
    static QRect bitmapRect(Graphic* graphic, const QTransform& toDevice, float thinnestLine, float scale);
    // The same from the drawing bounds already in device pixels (a null rectangle: none).
    static QRect bitmapRectForDeviceBounds(const QRectF& device, float thinnestLine, float scale);

protected:
    void drawGraphicWithStoredReference(const KMAbstractCacheReference& stored, KMAbstractDrawingView* view,
                                        bool force) override;

private:
    // The part of the bitmap that is not transparent: small graphics far out leave most of
    // theirs clear, and only this part is copied. Set with each rendering, under the data lock.
    QRect m_paintedRect;
};

class KMGraphicCacheManager : public KMAbstractCacheManager, public GraphicCacheDrawing {
public:
    static constexpr qreal kMaxCachedSide = 2000; // points

    static KMGraphicCacheManager& sharedGraphicCacheManager();

    // Not for lines, printing, views that refuse the graphic, graphics over 2,000 points a side
    // or of more than twice the visible area.
    bool shouldCacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) const override;
    // From the cache where one is kept for view, else directly.
    void drawGraphic(Graphic* graphic, KMAbstractDrawingView* view) override;
    // Without the cache, whatever state it is in.
    static void drawGraphicDirectly(Graphic* graphic, KMAbstractDrawingView* view);
    // A stand-in for a graphic whose bitmap at view's scale is not rendered yet: its bitmap of
    // another scale (at most twice enlarged), still showing it as it is, scaled smoothly to where
    // it lands now; without one, a plain box over the pixels it covers. Never renders. found: a
    // reference made for the graphic earlier in the pass under the device transform toDevice,
    // used while it still describes the graphic.
    // standIn: the bitmap of another scale found for the graphic with found (null cache: none),
    // used while found still describes the graphic; without it, it is looked for here.
    struct StandIn {
        KMCacheRef cache;
        KMCacheReferenceRef stored;
    };
    void drawStandInForGraphic(Graphic* graphic, KMAbstractDrawingView* view,
                               const KMGraphicCacheReference* found = nullptr, const QTransform& toDevice = QTransform(),
                               const StandIn* standIn = nullptr);
    // The current cache for a reference the caller made (and keeps, to draw with later) and its
    // stored reference, from the graphic's resolved entries or else the table; both null when
    // there is none, and then the stand-in drawStandInForGraphic would draw for fresh.
    CurrentOrStandIn currentCacheForReference(const KMGraphicCacheReference& fresh)
    {
        return currentCacheOrStandIn(fresh, &standsIn);
    }
    CurrentOrStandIn currentCacheForReference(const LookupRun& run, const KMGraphicCacheReference& fresh)
    {
        return currentCacheOrStandIn(run, fresh, &standsIn);
    }
    // drawGraphic with the cache found for graphic earlier in the pass through found, a reference
    // made then under the device transform toDevice, its stored reference stamped as used then:
    // drawn from it while it still serves (found
    // still describes the graphic as it is and the view draws under the same transform, or a
    // fresh reference says so), else as drawGraphic draws.
    void drawGraphicWithResolvedCache(Graphic* graphic, KMAbstractDrawingView* view, const KMCacheRef& cache,
                                      const KMCacheReferenceRef& stored, const KMGraphicCacheReference* found = nullptr,
                                      const QTransform& toDevice = QTransform());
    // The box's colour: light enough to read as a graphic still to come.
    static inline const QColor kStandInBoxColor = QColor(216, 216, 216);

protected:
    bool hasResolvedCurrentCache(Graphic* graphic, KMAbstractDrawingView* view) const override;
    KMCacheReferenceRef makeReference(Graphic* graphic, KMAbstractDrawingView* view) const override;
    KMCacheRef makeCache(const KMCacheReferenceRef& reference) const override;

private:
    // Below half scale, a plain line (solid, one stroke, no ends, straight runs) is gathered as
    // segments into the pass's batch of device pixels, in its colour and width, instead of being
    // stroked on its own: a zoomed-out frame of thousands of lines strokes them in one call.
    // False when it is not (the caller draws it directly).
    static bool gatherPlainLine(Graphic* graphic, KMAbstractDrawingView* view);
    // Whether the bitmap stored under other (another scale) may stand in for fresh.
    static bool standsIn(const KMAbstractCacheReference& other, const KMAbstractCacheReference& fresh);
};
