#pragma once
// Highlight caches: the selection highlight of a graphic drawn once into a small bitmap (at most
// 40,000 pixels) per scale, lock state and window activity, and copied from it after. Stroking a
// wide translucent outline costs far more than copying its pixels: a frame showing thousands of
// selected graphics would stroke every one of them again.
//
// A bitmap serves while the highlight it shows is the same outline at the same pixel phase: a
// graphic moved by whole pixels (everything dragged together, lines whose ends were placed again
// included) keeps its bitmap.
#include "drawing/KMAbstractCacheManager.h"

#include <QPointF>

class KMHighlightCacheReference : public KMAbstractCacheReference {
public:
    KMHighlightCacheReference(Graphic* graphic, KMAbstractDrawingView* view);
    std::shared_ptr<KMAbstractCacheReference> copy() const override;
    size_t hash() const override;
    bool isEqual(const KMAbstractCacheReference& other) const override;
    bool isValidForCacheReference(const KMAbstractCacheReference* stored) const override;

    bool isLocked() const { return m_isLocked; }
    bool isActive() const { return m_isActive; }
    // A digest of what the highlight's pixels follow besides the key: its outline and the area
    // round it relative to that area's corner, the width and cap it is stroked with, its
    // colour's kind and the view's highlight colours and thickness.
    size_t outlineDigest() const { return m_outlineDigest; }

private:
    bool m_isLocked = false;
    bool m_isActive = false;
    size_t m_outlineDigest = 0;
    // Where the bitmap's area falls within a device pixel.
    QPointF m_pixelPhase;
};

class KMHighlightCache : public KMAbstractCache {
public:
    using KMAbstractCache::KMAbstractCache;

protected:
    void drawGraphicWithStoredReference(const KMAbstractCacheReference& stored, KMAbstractDrawingView* view,
                                        bool force) override;
};

class KMHighlightCacheManager : public KMAbstractCacheManager {
public:
    static constexpr double kMaxHighlightPixels = 40000;
    // A bitmap of another phase serves within this much of it.
    static constexpr qreal kPhaseTolerance = 0.25; // device pixels

    static KMHighlightCacheManager& sharedHighlightCacheManager();

    // Every graphic whose highlight bitmap is small enough, plain shapes and lines too.
    bool shouldCacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) const override;
    // From the cache when the graphic's highlight is cached for view, else stroked directly.
    void drawHighlightForGraphic(Graphic* graphic, KMAbstractDrawingView* view, bool cacheOnly = false);

protected:
    KMCacheReferenceRef makeReference(Graphic* graphic, KMAbstractDrawingView* view) const override;
    KMCacheRef makeCache(const KMCacheReferenceRef& reference) const override;
};
