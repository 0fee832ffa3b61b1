#pragma once
// Shadow caches: a graphic's blurred shadow rendered once at the view's scale (at the printed
// resolution when printing, and never above a million pixels) and drawn at the shadow's offset.
// A bitmap serves while the graphic's shadow and path are unchanged; moving the graphic or its
// shadow's offset only moves where it is drawn.
#include "drawing/KMAbstractCacheManager.h"

class ShadowStyleElement;

class KMShadowCacheReference : public KMAbstractCacheReference {
public:
    static constexpr double kMaxShadowPixels = 1000000;
    static constexpr double kDefaultPrintedPixelsPerPoint = 2; // 144 dots per inch

    KMShadowCacheReference(Graphic* graphic, KMAbstractDrawingView* view);
    std::shared_ptr<KMAbstractCacheReference> copy() const override;
    size_t hash() const override;
    bool isEqual(const KMAbstractCacheReference& other) const override;
    bool isValidForCacheReference(const KMAbstractCacheReference* stored) const override;
};

class KMShadowCache : public KMAbstractCache {
public:
    using KMAbstractCache::KMAbstractCache;

protected:
    void drawGraphicWithStoredReference(const KMAbstractCacheReference& stored, KMAbstractDrawingView* view,
                                        bool force) override;

private:
    // Below half scale, a bitmap the size of the shadow's device frame is copied one to one with
    // the graphics' bitmaps, to the nearest whole pixel, instead of being drawn through the
    // painter's transform: a zoomed-out frame draws thousands. False when it is not (the caller
    // draws it as usual).
    bool gatherOneToOne(const ShadowStyleElement& shadow, KMAbstractDrawingView* view);
};

class KMShadowCacheManager : public KMAbstractCacheManager {
public:
    static KMShadowCacheManager& sharedShadowCacheManager();

    // Not below a quarter scale; otherwise whenever the shadow draws.
    bool shouldCacheGraphic(Graphic* graphic, KMAbstractDrawingView* view) const override;
    // Draws (or with cacheOnly only renders) the shadow of graphic, of each member of a group.
    void drawShadowForGraphic(Graphic* graphic, KMAbstractDrawingView* view, bool cacheOnly = false);
    // The same for a pass that left the shadows it lacks for after it: a shadow without its
    // current bitmap is drawn from its bitmap of another scale while the shadow and the path are
    // as they were then (scaled into its frame), else not at all. Never renders a cached shadow.
    void drawShadowOrStandInForGraphic(Graphic* graphic, KMAbstractDrawingView* view);

protected:
    bool hasResolvedCurrentCache(Graphic* graphic, KMAbstractDrawingView* view) const override;
    KMCacheReferenceRef makeReference(Graphic* graphic, KMAbstractDrawingView* view) const override;
    KMCacheRef makeCache(const KMCacheReferenceRef& reference) const override;

private:
    // Whether the bitmap stored under other (another scale) still shows fresh's shadow.
    static bool standsIn(const KMAbstractCacheReference& other, const KMAbstractCacheReference& fresh);
};
