#include "guides/KMGuideCache.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "guides/KMAbutmentGuide.h"
#include "guides/KMDistanceGuide.h"
#include "guides/KMDynamicPositionGuide.h"
#include "guides/KMSizeGuide.h"

#include <algorithm>
#include <cmath>

qreal KMGuideCache::graphicFrameMinX(const Graphic* g) { return g->frame().x(); }
qreal KMGuideCache::graphicFrameMidX(const Graphic* g) { const QRectF f = g->frame(); return f.x() + f.width() / 2; }
qreal KMGuideCache::graphicFrameMaxX(const Graphic* g) { const QRectF f = g->frame(); return f.x() + f.width(); }
qreal KMGuideCache::graphicFrameMinY(const Graphic* g) { return g->frame().y(); }
qreal KMGuideCache::graphicFrameMidY(const Graphic* g) { const QRectF f = g->frame(); return f.y() + f.height() / 2; }
qreal KMGuideCache::graphicFrameMaxY(const Graphic* g) { const QRectF f = g->frame(); return f.y() + f.height(); }
qreal KMGuideCache::graphicFrameWidth(const Graphic* g) { return g->frame().width(); }
qreal KMGuideCache::graphicFrameHeight(const Graphic* g) { return g->frame().height(); }

// One axis of the equal-spacing searches: the frame parts along it and across it, the lists
// sorted by the near and far edge along it, and how the guide is made.
struct KMGuideCache::DistanceAxis {
    FramePart near;     // left or top
    FramePart far;      // right or bottom
    FramePart crossNear;
    FramePart crossFar;
    QList<Graphic*> KMGuideCache::*byNear;
    QList<Graphic*> KMGuideCache::*byFar;
    bool guideVertical; // the guide of gaps along y is vertical
};

namespace {

struct CacheFrameAlong {
    qreal near, far, crossNear, crossFar;
};

CacheFrameAlong cacheFrameAlong(const QRectF& f, bool alongY)
{
    return alongY ? CacheFrameAlong{f.y(), f.y() + f.height(), f.x(), f.x() + f.width()}
                  : CacheFrameAlong{f.x(), f.x() + f.width(), f.y(), f.y() + f.height()};
}

QList<Graphic*> cacheSortedBy(const QList<Graphic*>& graphics, KMGuideCache::FramePart part)
{
    // Each key is read once; the frames are computed, not stored.
    QList<std::pair<qreal, Graphic*>> keyed;
    keyed.reserve(graphics.size());
    for (Graphic* g : graphics)
        keyed.append({part(g), g});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Graphic*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& [key, g] : keyed)
        sorted.append(g);
    return sorted;
}

} // namespace

KMGuideCache::KMGuideCache(const QList<Graphic*>& graphics, KMModel* model) : m_model(model)
{
    m_unsortedGraphics.reserve(graphics.size());
    for (Graphic* g : graphics)
        if (g)
            m_unsortedGraphics.append(Ref<Graphic>(g));
}

KMGuideCache::~KMGuideCache() = default;

bool KMGuideCache::useSmartGuides() const
{
    const GraphDocument* document = m_model ? m_model->document() : nullptr;
    const bool smart = document && document->smartGuidesEnabled();
    return m_reverseModifier ? !smart : smart;
}

bool KMGuideCache::useDistanceGuides() const
{
    const GraphDocument* document = m_model ? m_model->document() : nullptr;
    const bool smart = document && document->smartGuidesEnabled();
    const bool distance = document && document->distanceGuidesEnabled();
    return m_reverseModifier ? !smart && !distance : distance;
}

void KMGuideCache::sortByPositions()
{
    if (m_positionsSorted)
        return;
    QList<Graphic*> graphics;
    graphics.reserve(m_unsortedGraphics.size());
    for (const Ref<Graphic>& g : m_unsortedGraphics)
        graphics.append(g.get());
    m_graphicsByMinX = cacheSortedBy(graphics, graphicFrameMinX);
    m_graphicsByMaxX = cacheSortedBy(graphics, graphicFrameMaxX);
    m_graphicsByMinY = cacheSortedBy(graphics, graphicFrameMinY);
    m_graphicsByMaxY = cacheSortedBy(graphics, graphicFrameMaxY);
    m_graphicsByMidX = cacheSortedBy(graphics, graphicFrameMidX);
    m_graphicsByMidY = cacheSortedBy(graphics, graphicFrameMidY);
    m_positionsSorted = true;
}

void KMGuideCache::sortBySizes()
{
    if (m_sizesSorted)
        return;
    QList<Graphic*> graphics;
    graphics.reserve(m_unsortedGraphics.size());
    for (const Ref<Graphic>& g : m_unsortedGraphics)
        graphics.append(g.get());
    m_graphicsByWidth = cacheSortedBy(graphics, graphicFrameWidth);
    m_graphicsByHeight = cacheSortedBy(graphics, graphicFrameHeight);
    m_sizesSorted = true;
}

qsizetype KMGuideCache::indexOfArray(const QList<Graphic*>& list, qreal position, FramePart part)
{
    qsizetype low = 0;
    qsizetype high = list.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (part(list[mid]) < position)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

QList<Graphic*> KMGuideCache::nearestGraphicsInArray(const QList<Graphic*>& list, qreal v, FramePart part,
                                                     qreal threshold)
{
    const qsizetype n = list.size();
    if (n == 0)
        return {};
    const qsizetype i = indexOfArray(list, v, part);
    qsizetype start;
    int step;
    if (i == n) {
        start = n - 1;
        step = -1;
    } else if (i == 0) {
        start = 0;
        step = 1;
    } else if (part(list[i]) - v > v - part(list[i - 1])) {
        start = i - 1;
        step = -1;
    } else {
        start = i;
        step = 1;
    }
    const qreal u = part(list[start]);
    if (std::abs(u - v) >= threshold)
        return {};
    QList<Graphic*> found;
    for (qsizetype k = start; k >= 0 && k < n && part(list[k]) == u; k += step)
        found.append(list[k]);
    return found;
}

Ref<KMDynamicPositionGuide> KMGuideCache::positionMatchInArray(const QList<Graphic*>& list, qreal v, bool vertical,
                                                               FramePart part, qreal threshold) const
{
    const QList<Graphic*> found = nearestGraphicsInArray(list, v, part, threshold);
    if (found.isEmpty())
        return {};
    const qreal u = part(found.first());
    auto guide = makeRef<KMDynamicPositionGuide>();
    guide->setIsVertical(vertical);
    guide->setPosition(float(u));
    guide->setDelta(vertical ? QPointF(u - v, 0) : QPointF(0, u - v));
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        guide->addGraphic(*it);
    return guide;
}

Ref<KMDynamicPositionGuide> KMGuideCache::findXPositionMatchForProposedFrame(const QRectF& f, qreal t)
{
    sortByPositions();
    Ref<KMDynamicPositionGuide> result;
    const struct {
        const QList<Graphic*>& list;
        qreal at;
        FramePart part;
    } tries[] = {{m_graphicsByMidX, f.x() + f.width() / 2, graphicFrameMidX},
                 {m_graphicsByMinX, f.x(), graphicFrameMinX},
                 {m_graphicsByMaxX, f.x() + f.width(), graphicFrameMaxX}};
    for (const auto& attempt : tries)
        if (Ref<KMDynamicPositionGuide> found = positionMatchInArray(attempt.list, attempt.at, true, attempt.part, t)) {
            result = found;
            t = std::abs(found->delta().x());
        }
    return result;
}

Ref<KMDynamicPositionGuide> KMGuideCache::findYPositionMatchForProposedFrame(const QRectF& f, qreal t)
{
    sortByPositions();
    Ref<KMDynamicPositionGuide> result;
    const struct {
        const QList<Graphic*>& list;
        qreal at;
        FramePart part;
    } tries[] = {{m_graphicsByMidY, f.y() + f.height() / 2, graphicFrameMidY},
                 {m_graphicsByMinY, f.y(), graphicFrameMinY},
                 {m_graphicsByMaxY, f.y() + f.height(), graphicFrameMaxY}};
    for (const auto& attempt : tries)
        if (Ref<KMDynamicPositionGuide> found = positionMatchInArray(attempt.list, attempt.at, false, attempt.part, t)) {
            result = found;
            t = std::abs(found->delta().y());
        }
    return result;
}

Ref<KMSizeGuide> KMGuideCache::findSizeMatchForProposedWidth(qreal width)
{
    sortBySizes();
    const QList<Graphic*> found = nearestGraphicsInArray(m_graphicsByWidth, width, graphicFrameWidth,
                                                         kSizeMatchThreshold);
    if (found.isEmpty())
        return {};
    auto guide = makeRef<KMSizeGuide>();
    guide->setSizingWidth(true);
    guide->addGraphics(found);
    return guide;
}

Ref<KMSizeGuide> KMGuideCache::findSizeMatchForProposedHeight(qreal height)
{
    sortBySizes();
    const QList<Graphic*> found = nearestGraphicsInArray(m_graphicsByHeight, height, graphicFrameHeight,
                                                         kSizeMatchThreshold);
    if (found.isEmpty())
        return {};
    auto guide = makeRef<KMSizeGuide>();
    guide->setSizingWidth(false);
    guide->addGraphics(found);
    return guide;
}

Ref<KMAbutmentGuide> KMGuideCache::abutment(const QRectF& frame, qreal t, bool alongX)
{
    sortByPositions();
    // alongX: graphics left and right of the frame, the range along y; otherwise above and below,
    // the range along x.
    const CacheFrameAlong f = cacheFrameAlong(frame, !alongX);
    const FramePart farPart = alongX ? graphicFrameMaxX : graphicFrameMaxY;
    const FramePart nearPart = alongX ? graphicFrameMinX : graphicFrameMinY;
    const FramePart crossNear = alongX ? graphicFrameMinY : graphicFrameMinX;
    const FramePart crossFar = alongX ? graphicFrameMaxY : graphicFrameMaxX;
    const QList<Graphic*>& byFar = alongX ? m_graphicsByMaxX : m_graphicsByMaxY;
    const QList<Graphic*>& byNear = alongX ? m_graphicsByMinX : m_graphicsByMinY;
    const auto overlaps = [&](const Graphic* g) { return crossFar(g) >= f.crossNear && crossNear(g) <= f.crossFar; };

    qreal lo = f.crossFar;
    qreal hi = f.crossNear;
    qreal offset = 0;
    qreal position = 0;
    const QList<Graphic*> before = nearestGraphicsInArray(byFar, f.near, farPart, t);
    for (const Graphic* g : before)
        if (overlaps(g)) {
            hi = std::max(hi, crossFar(g));
            lo = std::min(lo, crossNear(g));
        }
    if (hi > lo) {
        position = farPart(before.last());
        offset = position - f.near;
        t = std::abs(offset);
    }
    const QList<Graphic*> after = nearestGraphicsInArray(byNear, f.far, nearPart, t);
    bool restarted = false;
    for (const Graphic* g : after)
        if (overlaps(g)) {
            if (!restarted) {
                lo = f.crossFar;
                hi = f.crossNear;
                restarted = true;
            }
            hi = std::max(hi, crossFar(g));
            lo = std::min(lo, crossNear(g));
        }
    if (restarted) {
        position = nearPart(after.last());
        offset = position - f.far;
    }
    if (lo >= hi)
        return {};
    auto guide = makeRef<KMAbutmentGuide>();
    guide->setDelta(alongX ? QPointF(offset, 0) : QPointF(0, offset));
    guide->setIsVertical(alongX);
    guide->setPosition(float(position));
    guide->setMinimumOfRange(float(std::max(f.crossNear, lo)));
    guide->setMaximumOfRange(float(std::min(hi, f.crossFar)));
    return guide;
}

Ref<KMAbutmentGuide> KMGuideCache::findXAbutmentForProposedFrame(const QRectF& frame, qreal threshold)
{
    return abutment(frame, threshold, true);
}

Ref<KMAbutmentGuide> KMGuideCache::findYAbutmentForProposedFrame(const QRectF& frame, qreal threshold)
{
    return abutment(frame, threshold, false);
}

QPointF KMGuideCache::alignmentPointWithProposedFrame(const QRectF& f) const
{
    const int column = m_model ? m_model->columnAlignment() : 0;
    const int row = m_model ? m_model->rowAlignment() : 0;
    const qreal x = column == 0 ? f.x() : column == 1 ? f.x() + f.width() / 2 : column == 2 ? f.x() + f.width() : 0;
    const qreal y = row == 0 ? f.y() : row == 1 ? f.y() + f.height() / 2 : row == 2 ? f.y() + f.height() : 0;
    return {x, y};
}

namespace {

const KMGuideCache::FramePart kCacheDistanceParts[2][4] = {
    {KMGuideCache::graphicFrameMinX, KMGuideCache::graphicFrameMaxX, KMGuideCache::graphicFrameMinY,
     KMGuideCache::graphicFrameMaxY},
    {KMGuideCache::graphicFrameMinY, KMGuideCache::graphicFrameMaxY, KMGuideCache::graphicFrameMinX,
     KMGuideCache::graphicFrameMaxX}};

} // namespace

Ref<KMDistanceGuide> KMGuideCache::distanceGuide(const QRectF& frame, qreal offset, bool vertical) const
{
    auto guide = makeRef<KMDistanceGuide>();
    const QPointF alignment = alignmentPointWithProposedFrame(frame);
    guide->setPosition(float((vertical ? alignment.y() : alignment.x()) + offset));
    guide->setDelta(vertical ? QPointF(0, offset) : QPointF(offset, 0));
    guide->setIsVertical(vertical);
    return guide;
}

Ref<KMDistanceGuide> KMGuideCache::distanceMatchBetween(const QRectF& frame, qreal t, const DistanceAxis& axis)
{
    sortByPositions();
    const QList<Graphic*>& byFar = this->*axis.byFar;
    const QList<Graphic*>& byNear = this->*axis.byNear;
    const qsizetype n = byNear.size();
    const CacheFrameAlong f = cacheFrameAlong(frame, axis.guideVertical);
    const auto overlaps = [&](const Graphic* g) { return !(axis.crossNear(g) > f.crossFar || f.crossNear > axis.crossFar(g)); };
    qsizetype i = indexOfArray(byFar, f.near, axis.far) - 1;
    qsizetype j = indexOfArray(byNear, f.far, axis.near);
    Graphic* lesser = nullptr;
    Graphic* greater = nullptr;
    qreal offset = 0;
    while (i >= 0 && j < n) {
        Graphic* L = byFar[i];
        if (!overlaps(L)) {
            --i;
            continue;
        }
        Graphic* R = byNear[j];
        if (!overlaps(R)) {
            ++j;
            continue;
        }
        const qreal gapL = f.near - axis.far(L);
        const qreal gapR = axis.near(R) - f.far;
        if (std::abs(gapL - gapR) < 2 * t) {
            lesser = L;
            greater = R;
            offset = (gapR - gapL) / 2;
            t = std::abs(offset);
        }
        if (gapR > gapL)
            --i;
        else
            ++j;
    }
    if (!lesser)
        return {};
    Ref<KMDistanceGuide> guide = distanceGuide(frame, offset, axis.guideVertical);
    guide->setLesserGraphic(lesser);
    guide->setGreaterGraphic(greater);
    return guide;
}

Ref<KMDistanceGuide> KMGuideCache::distanceMatchAfter(const QRectF& frame, qreal t, const DistanceAxis& axis)
{
    sortByPositions();
    const QList<Graphic*>& byNear = this->*axis.byNear;
    const qsizetype n = byNear.size();
    if (n == 0)
        return {};
    const CacheFrameAlong f = cacheFrameAlong(frame, axis.guideVertical);
    const qreal last = axis.near(byNear.last());
    const qsizetype i0 = indexOfArray(byNear, f.far, axis.near);
    Graphic* middle = nullptr;
    Graphic* greater = nullptr;
    qreal offset = 0;
    for (qsizetype i = i0; i < n; ++i) {
        Graphic* G1 = byNear[i];
        const qreal gap1 = axis.near(G1) - f.far;
        if (gap1 <= 0)
            continue;
        if (gap1 + axis.far(G1) > t + last)
            break;
        if (!(f.crossNear <= axis.crossFar(G1) && axis.crossNear(G1) <= f.crossFar))
            continue;
        for (qsizetype j = indexOfArray(byNear, axis.far(G1) + gap1 - t, axis.near); j < n; ++j) {
            Graphic* G2 = byNear[j];
            const qreal gap2 = axis.near(G2) - axis.far(G1);
            const qreal d = gap1 - gap2;
            if (std::abs(d) > t)
                break;
            if (G2 == G1)
                continue;
            if (axis.crossNear(G2) <= axis.crossFar(G1) && axis.crossNear(G1) <= axis.crossFar(G2)) {
                middle = G1;
                greater = G2;
                offset = d;
                t = std::abs(d);
            }
        }
    }
    if (!middle)
        return {};
    Ref<KMDistanceGuide> guide = distanceGuide(frame, offset, axis.guideVertical);
    guide->setMiddleGraphic(middle);
    guide->setGreaterGraphic(greater);
    return guide;
}

Ref<KMDistanceGuide> KMGuideCache::distanceMatchBefore(const QRectF& frame, qreal t, const DistanceAxis& axis)
{
    sortByPositions();
    const QList<Graphic*>& byFar = this->*axis.byFar;
    const qsizetype n = byFar.size();
    if (n == 0)
        return {};
    const CacheFrameAlong f = cacheFrameAlong(frame, axis.guideVertical);
    const qreal smallest = axis.far(byFar.first());
    Graphic* middle = nullptr;
    Graphic* lesser = nullptr;
    qreal offset = 0;
    for (qsizetype i = indexOfArray(byFar, f.near, axis.far) - 1; i >= 1; --i) {
        Graphic* G1 = byFar[i];
        const qreal gap1 = f.near - axis.far(G1);
        if (axis.near(G1) - gap1 < smallest - t)
            break;
        if (!(f.crossNear <= axis.crossFar(G1) && axis.crossNear(G1) <= f.crossFar))
            continue;
        for (qsizetype j = indexOfArray(byFar, axis.near(G1) - gap1 - t, axis.far); j < n; ++j) {
            Graphic* G2 = byFar[j];
            const qreal gap2 = axis.near(G1) - axis.far(G2);
            const qreal d = gap2 - gap1;
            if (std::abs(d) > t)
                break;
            if (G2 == G1)
                continue;
            if (axis.crossNear(G2) <= axis.crossFar(G1) && axis.crossNear(G1) <= axis.crossFar(G2)) {
                middle = G1;
                lesser = G2;
                offset = d;
                t = std::abs(d);
            }
        }
    }
    if (!middle)
        return {};
    Ref<KMDistanceGuide> guide = distanceGuide(frame, offset, axis.guideVertical);
    guide->setMiddleGraphic(middle);
    guide->setLesserGraphic(lesser);
    return guide;
}

// Gaps along x make horizontal guides (isVertical NO), gaps along y vertical ones.
KMGuideCache::DistanceAxis KMGuideCache::distanceAxis(bool alongY)
{
    const int a = alongY ? 1 : 0;
    return DistanceAxis{kCacheDistanceParts[a][0], kCacheDistanceParts[a][1], kCacheDistanceParts[a][2], kCacheDistanceParts[a][3],
                        alongY ? &KMGuideCache::m_graphicsByMinY : &KMGuideCache::m_graphicsByMinX,
                        alongY ? &KMGuideCache::m_graphicsByMaxY : &KMGuideCache::m_graphicsByMaxX, alongY};
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchBetweenVerticallyForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchBetween(f, limit, distanceAxis(false));
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchBetweenHorizontallyForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchBetween(f, limit, distanceAxis(true));
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchRightForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchAfter(f, limit, distanceAxis(false));
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchBelowForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchAfter(f, limit, distanceAxis(true));
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchLeftForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchBefore(f, limit, distanceAxis(false));
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchAboveForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchBefore(f, limit, distanceAxis(true));
}
