#pragma once
// Highlight caches: the selection highlight of groups and of shapes with complex outlines,
// drawn once into a small bitmap (at most 40,000 pixels) per scale, lock state and window
// activity. Other highlights are cheap to stroke and are drawn directly.
#include "drawing/KMAbstractCacheManager.h"

class KMHighlightCacheReference : public KMAbstractCacheReference {
public:
    KMHighlightCacheReference(Graphic* graphic, KMAbstractDrawingView* view);
    std::shared_ptr<KMAbstractCacheReference> copy() const override;
    size_t hash() const override;
    bool isEqual(const KMAbstractCacheReference& other) const override;
    bool isValidForCacheReference(const KMAbstractCacheReference* stored) const override;

    bool isLocked() const { return m_isLocked; }
    bool isActive() const { return m_isActive; }

private:
    bool m_isLocked = false;
    bool m_isActive = false;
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

    static KMHighlightCacheManager& sharedHighlightCacheManager();

    bool shouldCacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) const override;
    // From the cache when the graphic's highlight is cached for view, else stroked directly.
    void drawHighlightForGraphic(Graphic* graphic, KMAbstractDrawingView* view, bool cacheOnly = false);

protected:
    KMCacheReferenceRef makeReference(Graphic* graphic, KMAbstractDrawingView* view) const override;
    KMCacheRef makeCache(const KMCacheReferenceRef& reference) const override;
};
