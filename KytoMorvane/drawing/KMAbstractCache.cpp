/*
 * Keeps one rendered bitmap on behalf of a set of references to graphics. A draw takes m_dataLock,
 * works with the stored reference equal to the one handed in, lets drawGraphicWithStoredReference
 * do the drawing, then digests the pixels; the digest marks the bitmap valid and lets two caches
 * be compared by look. The static helpers put bitmaps and fills on device pixels, through the
 * painter's active batch if it has one. Changes in bitmap size are reported to KMCacheBudget. Time
 * stamps come from a process-wide clock that a pass can hold still for its own thread.
 */
#include "drawing/KMAbstractCache.h"

#include "drawing/KMCacheBudget.h"
#include "drawing/KMDevicePixelBatch.h"

#include "graphics/Graphic.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>

namespace {

std::mutex g_clockLock;
std::function<double()> g_clock; // guarded by g_clockLock; empty: the wall clock
// Every drawn graphic stamps a reference: the wall clock is read without taking the lock.
std::atomic<bool> g_clockSet{false};
// The time of the innermost PassTime of this thread; null outside one.
thread_local const double* t_passTime = nullptr;
// Minus infinity, earlier than any time, until an outermost pass begins under the current clock.
std::atomic<double> g_latestPassTime{-std::numeric_limits<double>::infinity()};

} // namespace

// In seconds: the time of this thread's pass comes first, then a clock that was set, then the wall
// clock, where 1500 ms reads as 1.5.
double KMCacheClock::now()
{
    if (t_passTime)
        return *t_passTime;
    if (g_clockSet.load(std::memory_order_acquire)) {
        // The clock runs with the lock held, so it must not call setClock. It is tested again here
        // because setClock may have emptied it since the flag was read.
        std::lock_guard lock(g_clockLock);
        if (g_clock)
            return g_clock();
    }
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// An empty function brings back the wall clock.
void KMCacheClock::setClock(std::function<double()> clock)
{
    std::lock_guard lock(g_clockLock);
    g_clock = std::move(clock);
    g_clockSet.store(bool(g_clock), std::memory_order_release);
    // A pass's time read from another clock says nothing in this one.
    g_latestPassTime.store(-std::numeric_limits<double>::infinity(), std::memory_order_relaxed);
}

// now() runs before t_passTime points here, so a nested pass takes over the outer one's time and
// the whole nest shares a single time.
KMCacheClock::PassTime::PassTime() : m_outer(t_passTime), m_time(now())
{
    if (!m_outer)
        g_latestPassTime.store(m_time, std::memory_order_relaxed);
    // The thread keeps a pointer into this object, which must therefore stay in place and end on
    // the same thread, inner passes before outer ones.
    t_passTime = &m_time;
}

double KMCacheClock::latestPassTime() { return g_latestPassTime.load(std::memory_order_relaxed); }

// A given time replaces even that of an outer pass, and is not recorded as the latest pass time.
KMCacheClock::PassTime::PassTime(double time) : m_outer(t_passTime), m_time(time) { t_passTime = &m_time; }

KMCacheClock::PassTime::~PassTime() { t_passTime = m_outer; }

// ---- References -----------------------------------------------------------------------------

KMAbstractCacheReference::KMAbstractCacheReference(Graphic* graphic)
    : m_graphic(graphic),
      m_shadowCounter(graphic ? graphic->shadowChangeCount() : 0),
      m_shadowOffsetCounter(graphic ? graphic->shadowOffsetChangeCount() : 0),
      m_drawingCounter(graphic ? graphic->drawingChangeCount() : 0),
      m_offsetCounter(graphic ? graphic->offsetChangeCount() : 0),
      m_pathCounter(graphic ? graphic->pathChangeCount() : 0),
      m_timeStamp(KMCacheClock::now())
{
}

KMAbstractCacheReference::~KMAbstractCacheReference() = default;

// Within a pass, every reference touched on its thread gets the same stamp.
void KMAbstractCacheReference::touch() { m_timeStamp = KMCacheClock::now(); }

// ---- Caches ---------------------------------------------------------------------------------

KMAbstractCache::KMAbstractCache(const KMCacheReferenceRef& reference) { m_references.insert(reference); }

// Gives back what was last reported, not the image's present size, so the budget's total comes out
// even.
KMAbstractCache::~KMAbstractCache() { KMCacheBudget::noteBitmapBytes(-m_countedBytes); }

// Reports only the difference: going from 10 × 10 to 20 × 20 pixels of 4 bytes reports 1600 - 400
// = 1200, and a dropped image a negative amount.
void KMAbstractCache::countBitmapBytes()
{
    const qint64 now = m_cacheImage.sizeInBytes();
    if (now != m_countedBytes)
        KMCacheBudget::noteBitmapBytes(now - m_countedBytes);
    m_countedBytes = now;
}

QImage KMAbstractCache::newCache(QSize size)
{
    // A QImage without width or height is null and cannot be painted on, so an empty size becomes
    // at least one pixel each way. Its memory starts out undefined, hence the fill.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void KMAbstractCache::drawBitmapAtDevicePoint(QPainter* painter, const QImage& bitmap, QPoint topLeft)
{
    drawBitmapAtDevicePoint(painter, bitmap, topLeft, bitmap.rect());
}

// topLeft is where the whole bitmap's corner would lie, not the part's: with topLeft (10, 10), a
// part starting at (3, 4) lands at (13, 14).
void KMAbstractCache::drawBitmapAtDevicePoint(QPainter* painter, const QImage& bitmap, QPoint topLeft, const QRect& part)
{
    if (!painter || bitmap.isNull() || part.isEmpty())
        return;
    if (KMDevicePixelBatch* batch = KMDevicePixelBatch::activeFor(painter)) {
        batch->addBitmap(bitmap, topLeft, part);
        return;
    }
    // One to one on whole device pixels: no filtering can apply.
    KMDevicePixelBatch::inDevicePixels(painter, [&] {
        if (part == bitmap.rect())
            painter->drawImage(topLeft, bitmap);
        else
            painter->drawImage(topLeft + part.topLeft(), bitmap, part);
    });
}

void KMAbstractCache::drawBitmapInDeviceRect(QPainter* painter, const QImage& bitmap, const QRectF& target)
{
    if (!painter || bitmap.isNull() || target.isEmpty())
        return;
    if (KMDevicePixelBatch* batch = KMDevicePixelBatch::activeFor(painter)) {
        batch->addScaledBitmap(bitmap, target);
        return;
    }
    KMDevicePixelBatch::inDevicePixels(painter, [&] { KMDevicePixelBatch::drawScaledBitmap(painter, bitmap, target); });
}

void KMAbstractCache::fillDeviceRect(QPainter* painter, const QRect& rect, const QColor& color)
{
    if (!painter || rect.isEmpty())
        return;
    if (KMDevicePixelBatch* batch = KMDevicePixelBatch::activeFor(painter)) {
        batch->addFill(rect, color);
        return;
    }
    KMDevicePixelBatch::inDevicePixels(painter, [&] { painter->fillRect(rect, color); });
}

// Waits for a draw in progress. The copy shares its pixels until one side writes, so a later
// redraw does not change what the caller holds.
QImage KMAbstractCache::renderedBitmap()
{
    std::lock_guard lock(m_dataLock);
    return m_cacheIsValid ? m_cacheImage : QImage();
}

qint64 KMAbstractCache::bitmapBytes()
{
    // A cache busy drawing counts as 0 rather than holding up the caller, so a sum over caches can
    // come out low.
    std::unique_lock lock(m_dataLock, std::try_to_lock);
    return lock.owns_lock() ? qint64(m_cacheImage.sizeInBytes()) : 0;
}

KMCacheReferenceRef KMAbstractCache::storedReference(const KMAbstractCacheReference& reference) const
{
    // The table looks up by the reference's own hash and equality; the key is never owned here.
    const KMCacheReferenceRef key(const_cast<KMAbstractCacheReference*>(&reference), [](KMAbstractCacheReference*) {});
    // The result is the object the set holds, with its own counters and time stamp, not the
    // argument.
    const auto found = m_references.find(key);
    return found == m_references.end() ? KMCacheReferenceRef() : *found;
}

bool KMAbstractCache::isValidForCacheReference(const KMAbstractCacheReference& reference) const
{
    const KMCacheReferenceRef stored = storedReference(reference);
    return stored && reference.isValidForCacheReference(stored.get());
}

bool KMAbstractCache::updateUsingCacheReference(const KMCacheReferenceRef& reference)
{
    const auto found = m_references.find(reference);
    if (found == m_references.end())
        return false;
    // insert() leaves an equal element in place, so the old reference has to go first for the new
    // one to be stored.
    m_references.erase(found);
    m_references.insert(reference);
    m_cacheIsValid = false;
    // drawLocked marks the bitmap valid only when it makes a digest; one left here would keep the
    // cache invalid after a redraw.
    m_md5.clear();
    return true;
}

// other must not be this cache: the loop would erase from the set it is walking.
void KMAbstractCache::addCacheReferences(const KMAbstractCache& other)
{
    for (const KMCacheReferenceRef& reference : other.m_references) {
        m_references.erase(reference);
        m_references.insert(reference);
    }
}

void KMAbstractCache::removeCacheReference(const KMAbstractCacheReference& reference)
{
    const KMCacheReferenceRef key(const_cast<KMAbstractCacheReference*>(&reference), [](KMAbstractCacheReference*) {});
    m_references.erase(key);
}

bool KMAbstractCache::isEqualToCache(const KMAbstractCache& other) const
{
    // The digest covers bytes alone, so sizes are compared too: transparent bitmaps of 2 × 8 and 4
    // × 4 pixels have the same 64 zero bytes.
    return !needsToRedraw() && !other.needsToRedraw() && m_cacheImage.size() == other.m_cacheImage.size()
        && !m_md5.isEmpty() && !other.m_md5.isEmpty() && m_md5 == other.m_md5;
}

QString KMAbstractCache::shortDescription() const
{
    const Graphic* graphic = m_references.empty() ? nullptr : (*m_references.begin())->graphic();
    return QStringLiteral("<%1 %2>").arg(QString::fromLatin1(typeid(*this).name()),
                                        graphic ? graphic->shortDescription() : QStringLiteral("no graphic"));
}

void KMAbstractCache::drawGraphicWithReference(const KMAbstractCacheReference& reference, KMAbstractDrawingView* view,
                                               bool force)
{
    std::lock_guard lock(m_dataLock);
    // Tested under the lock: another thread may have finished the bitmap while this one waited.
    if (force && m_cacheIsValid)
        return;
    if (const KMCacheReferenceRef stored = storedReference(reference))
        drawLocked(*stored, reference, view, force);
}

void KMAbstractCache::drawCurrentBitmap(const KMCacheReferenceRef& stored, const KMAbstractCacheReference& reference,
                                        KMAbstractDrawingView* view)
{
    if (!stored)
        return;
    std::lock_guard lock(m_dataLock);
    drawLocked(*stored, reference, view, false);
}

// For a caller that already has the stored reference; its time stamp is not renewed here.
void KMAbstractCache::drawLookedUpBitmap(const KMCacheReferenceRef& stored, const KMAbstractCacheReference& reference,
                                         KMAbstractDrawingView* view)
{
    if (!stored)
        return;
    std::lock_guard lock(m_dataLock);
    drawLocked(*stored, reference, view, false, false);
}

// The caller holds m_dataLock. Standard exceptions from drawing end here as a warning.
void KMAbstractCache::drawLocked(KMAbstractCacheReference& stored, const KMAbstractCacheReference& reference,
                                 KMAbstractDrawingView* view, bool force, bool touch)
{
    const bool wasValid = m_cacheIsValid;
    try {
        if (touch)
            stored.touch();
        // Points at the caller's object, so it is cleared again on both ways out.
        m_currentReference = &reference;
        drawGraphicWithStoredReference(stored, view, force);
        m_currentReference = nullptr;
        if (!m_cacheImage.isNull() && m_md5.isEmpty()) {
            // The digest of the pixels themselves: equal bitmaps of equal size are one look.
            QCryptographicHash digest(QCryptographicHash::Md5);
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(m_cacheImage.constBits()),
                                          qsizetype(m_cacheImage.sizeInBytes())));
            m_md5 = digest.result();
            m_cacheIsValid = true;
        }
    } catch (const std::exception& exception) {
        m_currentReference = nullptr;
        qWarning().noquote() << QStringLiteral("Exception in [%1 drawGraphicWithReference]: %2")
                                    .arg(shortDescription(), QString::fromUtf8(exception.what()));
        // A bitmap that was valid before is kept; otherwise a half-drawn one is dropped, so that
        // it is never taken for finished.
        if (!wasValid) {
            m_cacheImage = QImage();
            m_md5.clear();
            m_cacheIsValid = false;
        }
    }
    // Comes after both outcomes, so a dropped image is reported as well.
    countBitmapBytes();
}
