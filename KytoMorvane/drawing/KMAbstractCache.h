#pragma once
// The generic part of the canvas's image caches: a reference (the key: a graphic, the change
// counts it had and the scale it is drawn at) and a cache (one bitmap and the references that use
// it). Graphics, shadows and selection highlights each subclass both (KMGraphicCache.h,
// KMShadowCache.h, KMHighlightCache.h); KMAbstractCacheManager keeps the table between them.
//
// References compare by what makes two renderings interchangeable (graphic and scale, plus what
// a kind adds); whether a stored rendering is still current is a separate question asked of a
// fresh reference with the stored one, from the graphic's change counts.
//
// Locks, in the order they may be taken (never the other way round):
//   1. a cache's dataLock (rendering and drawing one bitmap);
//   2. then another kind's manager mergeLock and that kind's cache dataLock (a shadow renders
//      its graphic through the graphic caches).
// A pass's run of lookups holds the graphic manager's mergeLock while it asks the shadow manager
// (whose mergeLock is never held while the graphic manager's is taken).
// No path takes a manager's mergeLock and then a dataLock of the same manager's caches: the
// manager releases its mergeLock before a cache renders or draws.
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <functional>

class Graphic;
class KMAbstractDrawingView;
class QColor;
class QPainter;
class QRect;
class QRectF;

// Below this scale bitmaps are coarse enough that sub-pixel phases stop mattering and shadows are
// not drawn at all.
constexpr float kCacheQuarterScale = 0.25f;
// Below this scale (zooms under 50 %) a frame shows thousands of graphics a few pixels across:
// shadows land on whole pixels and plain lines are drawn as one batch, where the pixel phases
// and the stroking of each cost more than the frame may take and show nothing more.
constexpr float kCacheHalfScale = 0.5f;

// The time references are stamped with, in seconds: the wall clock, or what a test sets.
namespace KMCacheClock {
double now();
// An empty function restores the wall clock.
void setClock(std::function<double()> clock);
// While one lives, now() on its thread answers the time read when it began: a drawing pass
// stamps thousands of references, and its graphics were all used at the same moment as far as
// expiry after minutes is concerned. Scopes nest; other threads read the clock as before.
class PassTime {
public:
    PassTime();
    // The same pass carried on by another thread: now() answers the time the pass began with.
    explicit PassTime(double time);
    ~PassTime();
    PassTime(const PassTime&) = delete;
    PassTime& operator=(const PassTime&) = delete;

private:
    const double* m_outer;
    double m_time;
};
// When the latest outermost pass began (a PassTime made without a time), on any thread; minus
// infinity before the first. The byte budget keeps what it used.
double latestPassTime();
} // namespace KMCacheClock

class KMAbstractCacheReference {
public:
    // Reads the graphic's five change counts and stamps the reference with the manager's clock.
    explicit KMAbstractCacheReference(Graphic* graphic);
    virtual ~KMAbstractCacheReference();
    KMAbstractCacheReference(const KMAbstractCacheReference&) = default;
    KMAbstractCacheReference& operator=(const KMAbstractCacheReference&) = delete;

    // A copy of the receiver's own class.
    virtual std::shared_ptr<KMAbstractCacheReference> copy() const = 0;
    virtual size_t hash() const = 0;
    virtual bool isEqual(const KMAbstractCacheReference& other) const = 0;
    // Asked of a fresh reference with the stored one: whether the stored rendering still serves.
    virtual bool isValidForCacheReference(const KMAbstractCacheReference* stored) const
    {
        Q_UNUSED(stored);
        return false;
    }

    Graphic* graphic() const { return m_graphic.get(); }
    float pixelsPerPoint() const { return m_pixelsPerPoint; }
    double timeStamp() const { return m_timeStamp; }
    void touch();
    qint32 shadowCounter() const { return m_shadowCounter; }
    qint32 shadowOffsetCounter() const { return m_shadowOffsetCounter; }
    qint32 drawingCounter() const { return m_drawingCounter; }
    qint32 offsetCounter() const { return m_offsetCounter; }
    qint32 pathCounter() const { return m_pathCounter; }

protected:
    void setPixelsPerPoint(float scale) { m_pixelsPerPoint = scale; }

private:
    Ref<Graphic> m_graphic;
    qint32 m_shadowCounter = 0;
    qint32 m_shadowOffsetCounter = 0;
    qint32 m_drawingCounter = 0;
    qint32 m_offsetCounter = 0;
    qint32 m_pathCounter = 0;
    float m_pixelsPerPoint = 0;
    double m_timeStamp = 0;
};

using KMCacheReferenceRef = std::shared_ptr<KMAbstractCacheReference>;

// Hashing and equality of references through their own rules, for the managers' tables.
struct KMCacheReferenceHash {
    size_t operator()(const KMCacheReferenceRef& reference) const { return reference->hash(); }
};
struct KMCacheReferenceEqual {
    bool operator()(const KMCacheReferenceRef& a, const KMCacheReferenceRef& b) const { return a->isEqual(*b); }
};

class KMAbstractCache {
public:
    explicit KMAbstractCache(const KMCacheReferenceRef& reference);
    virtual ~KMAbstractCache();
    KMAbstractCache(const KMAbstractCache&) = delete;
    KMAbstractCache& operator=(const KMAbstractCache&) = delete;

    bool needsToRedraw() const { return !m_cacheIsValid; }
    const QImage& cacheImage() const { return m_cacheImage; }
    const QByteArray& md5() const { return m_md5; }
    // Whether reference finds the rendering stored under its key still current.
    bool isValidForCacheReference(const KMAbstractCacheReference& reference) const;
    int numberOfReferences() const { return int(m_references.size()); }
    // A copy: callers may change the cache while walking it.
    std::vector<KMCacheReferenceRef> cacheReferences() const { return {m_references.begin(), m_references.end()}; }
    // The reference stored under reference's key, if any.
    KMCacheReferenceRef storedReference(const KMAbstractCacheReference& reference) const;
    // Stores reference in place of the one under its key and marks the bitmap stale; false when
    // the cache holds no such key.
    bool updateUsingCacheReference(const KMCacheReferenceRef& reference);
    void addCacheReferences(const KMAbstractCache& other);
    void removeCacheReference(const KMAbstractCacheReference& reference);
    // Both current, of equal size, and with equal digests.
    bool isEqualToCache(const KMAbstractCache& other) const;

    // Renders the bitmap when stale and, unless force, draws it into view's painter. With force
    // on a current cache it returns at once. Failures are logged and leave the bitmap to be
    // rendered again.
    void drawGraphicWithReference(const KMAbstractCacheReference& reference, KMAbstractDrawingView* view, bool force);
    // The same for a caller that already holds the reference stored under reference's key (the
    // managers' resolved entries): draws without looking it up again.
    void drawCurrentBitmap(const KMCacheReferenceRef& stored, const KMAbstractCacheReference& reference,
                           KMAbstractDrawingView* view);
    // The same for a stored reference stamped as used when it was looked up for this drawing: a
    // pass's lookups do that beside the table, and stamping thousands of stored references again
    // while drawing waits on memory far from everything else the drawing reads.
    void drawLookedUpBitmap(const KMCacheReferenceRef& stored, const KMAbstractCacheReference& reference,
                            KMAbstractDrawingView* view);

    QString shortDescription() const;
    // The rendered bitmap (shared, not copied); null while the cache needs redrawing.
    QImage renderedBitmap();
    // The bytes the bitmap takes; 0 while another thread renders or draws it.
    qint64 bitmapBytes();
    // Draws bitmap scaled smoothly into target, a rectangle of painter's device pixels.
    static void drawBitmapInDeviceRect(QPainter* painter, const QImage& bitmap, const QRectF& target);
    // Fills rect, in painter's device pixels, with colour.
    static void fillDeviceRect(QPainter* painter, const QRect& rect, const QColor& color);

protected:
    // The kind's rendering (when needsToRedraw) and drawing (unless force) with the stored
    // reference; called with the data lock held.
    virtual void drawGraphicWithStoredReference(const KMAbstractCacheReference& stored, KMAbstractDrawingView* view,
                                                bool force) = 0;
    // A new transparent bitmap of size pixels.
    static QImage newCache(QSize size);
    // Copies bitmap to painter's device pixels at topLeft, one to one, whatever its transform;
    // with part, only that part of it (where it lands in the whole bitmap's place).
    static void drawBitmapAtDevicePoint(QPainter* painter, const QImage& bitmap, QPoint topLeft);
    static void drawBitmapAtDevicePoint(QPainter* painter, const QImage& bitmap, QPoint topLeft, const QRect& part);
    QImage& image() { return m_cacheImage; }
    // The reference the draw in progress was asked with (what the view is now), beside the
    // stored one, whose key it holds (the stored one was found by it); null outside
    // drawGraphicWithStoredReference.
    const KMAbstractCacheReference* currentReference() const { return m_currentReference; }

private:
    // drawGraphicWithReference once the stored reference is known (stamped as used when touch);
    // the caller holds m_dataLock.
    void drawLocked(KMAbstractCacheReference& stored, const KMAbstractCacheReference& reference,
                    KMAbstractDrawingView* view, bool force, bool touch = true);

    // Keyed by the references' own equality: a merged cache can serve thousands of graphics.
    std::unordered_set<KMCacheReferenceRef, KMCacheReferenceHash, KMCacheReferenceEqual> m_references;
    bool m_cacheIsValid = false;
    QImage m_cacheImage;
    QByteArray m_md5;
    std::mutex m_dataLock;
    const KMAbstractCacheReference* m_currentReference = nullptr; // guarded by m_dataLock
    // The bytes of the bitmap last counted in the budget's running total (KMCacheBudget).
    qint64 m_countedBytes = 0; // guarded by m_dataLock
    // Brings the running total up to the bitmap as it is now; the caller holds m_dataLock.
    void countBitmapBytes();
};

using KMCacheRef = std::shared_ptr<KMAbstractCache>;
