#pragma once
// The canvas views' drawing through the image caches: what KMAbstractDrawingView asks of the
// caches the application installs, answered by the three shared cache managers.
#include "drawing/KMAbstractCache.h"
#include "drawing/KMGraphicCache.h"

#include "graphics/KMAbstractDrawingView.h"

#include <QList>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class KMImageCaches : public DrawingViewCaches {
public:
    KMImageCaches();
    ~KMImageCaches() override;
    // Installs the caches for every drawing view of the process (once, at start-up).
    static void install();
    // Back to direct drawing (tests that compare the two).
    static void uninstall();

    // At most this many bitmaps of graphics and their shadows are rendered inside one pass. A
    // pass that wants more (a zoom or a scroll that shows hundreds of graphics new at its scale)
    // renders none of them: it draws stand-ins and leaves them to renderLaterBitmaps, after the
    // frame, this many at a time.
    static constexpr int kDefaultNewBitmapsPerPass = 200;
    static void setNewBitmapsPerPass(int count); // tests lower it; 0 or less: the default

    // Renders on the worker pool the caches a pass over graphics (back to front) will draw:
    // each graphic's, then its shadow's after it, and the highlights of selected graphics; then
    // merges what came out identical. Returns when all is done: true when every graphic has its
    // bitmap; false when they were left for renderLaterBitmaps (the view draws stand-ins for
    // those until then: their bitmaps of another scale, scaled, or plain boxes).
    static bool prepareCaches(const QList<Graphic*>& graphics, KMAbstractDrawingView* view);
    // Starts looking up, on a pool thread, the bitmaps that a pass over graphics will find, while
    // the view draws what lies under them (paper, grid); prepareCaches takes what was found when
    // it is asked for the same graphics, view and device transform. toDevice is the transform
    // the view will be focused on for caching then. Only where no shadow is drawn (the lookups of
    // shadows read the view's focus, which is the painter's until then) and a pool thread is
    // free: else, or when the pass differs, prepareCaches looks them up itself. Main thread; the
    // view and graphics must stay as they are until prepareCaches or dropLookUpsAhead.
    static void lookUpAhead(const QList<Graphic*>& graphics, KMAbstractDrawingView* view, const QTransform& toDevice);
    // Whether a pass at this scale has its lookups made ahead (no shadow shows at it).
    static bool looksUpAheadAt(double pixelsPerPoint) { return pixelsPerPoint < kCacheQuarterScale; }
    // Waits for lookups begun ahead and not taken, and lets go of them. Main thread.
    static void dropLookUpsAhead();
    // How many passes took the lookups made ahead for them. Main thread.
    static quint64 passesLookedUpAhead();
    // After a pass that left bitmaps for later, with the view focused for caching on that pass's
    // context: renders (and merges) the next of the graphics' and their shadows' missing
    // bitmaps, at most the per-pass count, and returns when they are done; true when none is
    // missing any more.
    static bool renderLaterBitmaps(const QList<Graphic*>& graphics, KMAbstractDrawingView* view);

    void drawGraphic(Graphic* graphic, KMAbstractDrawingView* view) override;
    void drawShadow(Graphic* graphic, KMAbstractDrawingView* view) override;
    void drawHighlight(Graphic* graphic, KMAbstractDrawingView* view) override;

    // The pass's drawing is over: what prepareCaches found for it is let go, once the frame is
    // out (from the event loop, before the next pass at the latest, or at the application's
    // end): thousands of references counted down would hold up the frame they served.
    static void endPass();
    // How many passes so far rendered bitmaps of their own. Main thread.
    static quint64 renderingPasses();

private:
    // How many graphics the last pass left without a bitmap, and the view of that pass. Main
    // thread.
    size_t m_deferredCount = 0;
    const KMAbstractDrawingView* m_passView = nullptr;
    // The pass left bitmaps for later: its shadows are drawn from what is rendered, or stood in
    // for, never rendered in it. Main thread.
    bool m_shadowsDeferred = false;
    // Each graphic of the pass, in the order given (the order it is drawn in), with the current
    // bitmap found for it when it had one: drawing it then needs no second search of the table.
    // Kept until endPass or the next pass. Main thread.
    struct PassEntry {
        const Graphic* graphic = nullptr;
        KMCacheRef cache;
        KMCacheReferenceRef stored;
        // The reference the cache was found with (none when the graphic is not cached).
        std::optional<KMGraphicCacheReference> found;
        // Left without a bitmap by this pass: a stand-in is drawn, the one found with the cache
        // lookup.
        bool deferred = false;
        // Its shadow has no current cache at this scale: the only graphics whose shadow the
        // pass may render.
        bool shadowWanted = false;
        KMGraphicCacheManager::StandIn standIn;
    };
    // The device transform the pass's references were made under.
    QTransform m_passTransform;
    std::vector<PassEntry> m_pass;
    // The entries of the pass that ended last, until they are let go (see endPass); emptied, it
    // keeps its room for the pass after next. Main thread.
    std::vector<PassEntry> m_endedPass;
    bool m_endedPassRelease = false; // a release is queued on the event loop
    static void releaseEndedPass();
    size_t m_passCursor = 0;
    // What the lookups of a pass found: its entries, and which of them lack a bitmap.
    struct LookUps {
        std::vector<PassEntry> pass;
        std::vector<qsizetype> missing;
        size_t missingShadows = 0;
    };
    // Looks up each graphic's current bitmap (and, where shadows show, whether its shadow has
    // one) under toDevice, into found (whose room is reused).
    static void lookUp(const QList<Graphic*>& graphics, KMAbstractDrawingView* view, const QTransform& toDevice,
                       LookUps& found);
    struct Ahead;
    // Lookups begun on a pool thread, not yet taken. Owned here alone: what they found (the
    // caches its entries hold among them) is let go on the main thread, never on the pool's.
    std::unique_ptr<Ahead> m_ahead;
    // The lookups made ahead for this pass, waited for; none where there were none or they are
    // for another pass.
    std::optional<LookUps> takeLookUpsAhead(const QList<Graphic*>& graphics, const KMAbstractDrawingView* view,
                                            const QTransform& toDevice);
    // The entry of graphic, looked for from the cursor on (graphics the pass skips are passed
    // over); null when it is not among the next few.
    const PassEntry* passEntry(const Graphic* graphic);
};
