/*
 * Searches the graphics given at construction for alignments, equal sizes, touching edges and
 * equal gaps near a proposed frame, and returns a guide carrying the offset that would snap the
 * frame, or nothing. The first search of a kind sorts the graphics once; later ones use binary
 * search on those lists. The order is fixed then, but edges are read from the graphics again
 * during searches, so the graphics must not move while the cache is in use. Equal-gap searches
 * also narrow the candidates to graphics overlapping the frame across the axis, and leave the
 * dragged graphic's own place in the guide unset.
 */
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
#include <numeric>

qreal KMGuideCache::graphicFrameMinX(const Graphic* g) { return g->frame().x(); }
qreal KMGuideCache::graphicFrameMidX(const Graphic* g) { const QRectF f = g->frame(); return f.x() + f.width() / 2; }
qreal KMGuideCache::graphicFrameMaxX(const Graphic* g) { const QRectF f = g->frame(); return f.x() + f.width(); }
qreal KMGuideCache::graphicFrameMinY(const Graphic* g) { return g->frame().y(); }
qreal KMGuideCache::graphicFrameMidY(const Graphic* g) { const QRectF f = g->frame(); return f.y() + f.height() / 2; }
qreal KMGuideCache::graphicFrameMaxY(const Graphic* g) { const QRectF f = g->frame(); return f.y() + f.height(); }
qreal KMGuideCache::graphicFrameWidth(const Graphic* g) { return g->frame().width(); }
qreal KMGuideCache::graphicFrameHeight(const Graphic* g) { return g->frame().height(); }

// One axis of the equal-spacing searches: the frame parts along it and across it, the lists
// sorted by the near and far edge along it (with the edge lists their ranks are kept under), the
// list sorted by the near edge across it, and how the guide is made.
struct KMGuideCache::DistanceAxis {
    FramePart near;     // left or top
    FramePart far;      // right or bottom
    FramePart crossNear;
    FramePart crossFar;
    // Pointers to members let one search serve both axes; they are resolved against the cache when
    // the search runs, after the lists are sorted.
    QList<Graphic*> KMGuideCache::*byNear;
    QList<Graphic*> KMGuideCache::*byFar;
    QList<Graphic*> KMGuideCache::*byCrossNear;
    // Must name the same orders as byNear and byFar, because ranks taken from here are compared
    // with indices found in those lists.
    EdgeList nearRanks;
    EdgeList farRanks;
    // Also the index into the cap and large-graphic tables, and part of the key under which the
    // last band is kept.
    int across;         // 0: heights across (gaps along x), 1: widths across
    bool guideVertical; // the guide of gaps along y is vertical
};

namespace {

struct CacheFrameAlong {
    qreal near, far, crossNear, crossFar;
};

// Turns a frame into axis-neutral edges. For x 10, y 20, width 30, height 40, alongY gives near
// 20, far 60, crossNear 10 and crossFar 40.
CacheFrameAlong cacheFrameAlong(const QRectF& f, bool alongY)
{
    return alongY ? CacheFrameAlong{f.y(), f.y() + f.height(), f.x(), f.x() + f.width()}
                  : CacheFrameAlong{f.x(), f.x() + f.width(), f.y(), f.y() + f.height()};
}

// The graphics in the order of key over their frames (read once by the caller); equal keys keep
// the caller's order. ranks, when given, receives each graphic's place, by its index.
QList<Graphic*> cacheSortedBy(const QList<Ref<Graphic>>& graphics, const std::vector<QRectF>& frames,
                              qreal (*key)(const QRectF&), std::vector<qsizetype>* ranks = nullptr)
{
    // Indices are sorted instead of graphics, so the frames read beforehand can serve as keys and
    // the ranks can be filled by index.
    std::vector<qsizetype> order(frames.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return key(frames[size_t(a)]) < key(frames[size_t(b)]); });
    QList<Graphic*> sorted;
    sorted.reserve(qsizetype(order.size()));
    if (ranks)
        ranks->assign(order.size(), 0);
    for (qsizetype k = 0; k < qsizetype(order.size()); ++k) {
        sorted.append(graphics[order[size_t(k)]].get());
        // The inverse of order: if order is 2, 0, 1, the ranks by index are 1, 2, 0.
        if (ranks)
            (*ranks)[size_t(order[size_t(k)])] = k;
    }
    return sorted;
}

// These use the same expressions as the graphicFrame functions above. Lists are sorted by these
// and searched by those, so a difference in rounding could leave a list out of order for the
// binary search.
qreal cacheMinX(const QRectF& f) { return f.x(); }
qreal cacheMidX(const QRectF& f) { return f.x() + f.width() / 2; }
qreal cacheMaxX(const QRectF& f) { return f.x() + f.width(); }
qreal cacheMinY(const QRectF& f) { return f.y(); }
qreal cacheMidY(const QRectF& f) { return f.y() + f.height() / 2; }
qreal cacheMaxY(const QRectF& f) { return f.y() + f.height(); }
qreal cacheWidth(const QRectF& f) { return f.width(); }
qreal cacheHeight(const QRectF& f) { return f.height(); }

// The share of graphics whose size across an axis is read through the sorted slice; the larger
// rest is checked one by one. A few tall graphics (a background, swim lanes) then do not widen
// the slice to the whole canvas.
constexpr double kAcrossCapShare = 0.95;

} // namespace

KMGuideCache::KMGuideCache(const QList<Graphic*>& graphics, KMModel* model) : m_model(model)
{
    // Nulls are dropped here, which lets the sorting and searching code dereference entries
    // without checking. The sorted lists hold raw pointers taken from these Refs.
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
    // With the modifier held, distance guides come on only if both settings are off; if either is
    // on, they go off.
    return m_reverseModifier ? !smart && !distance : distance;
}

void KMGuideCache::sortByPositions()
{
    if (m_positionsSorted)
        return;
    // Each frame is read once; the lists keep the order they are given now for the whole drag.
    const qsizetype n = m_unsortedGraphics.size();
    std::vector<QRectF> frames(static_cast<size_t>(n));
    m_indexOfGraphic.clear();
    m_indexOfGraphic.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        frames[size_t(i)] = m_unsortedGraphics[i]->frame();
        // Leads from a graphic to its index, and through m_edgeRanks to its place in the four
        // edge-sorted lists.
        m_indexOfGraphic.insert(m_unsortedGraphics[i].get(), i);
    }
    m_graphicsByMinX = cacheSortedBy(m_unsortedGraphics, frames, cacheMinX, &m_edgeRanks[ByMinX]);
    m_graphicsByMaxX = cacheSortedBy(m_unsortedGraphics, frames, cacheMaxX, &m_edgeRanks[ByMaxX]);
    m_graphicsByMinY = cacheSortedBy(m_unsortedGraphics, frames, cacheMinY, &m_edgeRanks[ByMinY]);
    m_graphicsByMaxY = cacheSortedBy(m_unsortedGraphics, frames, cacheMaxY, &m_edgeRanks[ByMaxY]);
    m_graphicsByMidX = cacheSortedBy(m_unsortedGraphics, frames, cacheMidX);
    m_graphicsByMidY = cacheSortedBy(m_unsortedGraphics, frames, cacheMidY);
    // Across x the slice is of the list by top edge (heights), across y of the one by left edge.
    for (const int across : {0, 1}) {
        const auto size = [across](const QRectF& f) { return across == 0 ? f.height() : f.width(); };
        std::vector<qreal> sizes(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            sizes[size_t(i)] = size(frames[size_t(i)]);
        m_acrossCap[across] = 0;
        if (n > 0) {
            // With 11 graphics the index is 9, so the tenth smallest size becomes the cap and at
            // most one graphic exceeds it.
            const auto at = sizes.begin() + std::ptrdiff_t(double(n - 1) * kAcrossCapShare);
            // Puts the wanted size in its place without a full sort; the reordering does no harm,
            // as sizes is a scratch copy.
            std::nth_element(sizes.begin(), at, sizes.end());
            m_acrossCap[across] = *at;
        }
        // The large flags are stored by rank in the list sorted by the near edge across, because
        // overlappingAcross walks that list by position.
        const std::vector<qsizetype>& ranks = m_edgeRanks[across == 0 ? ByMinY : ByMinX];
        m_largeAcross[across].clear();
        m_isLargeAcross[across].assign(size_t(n), false);
        for (qsizetype i = 0; i < n; ++i)
            if (size(frames[size_t(i)]) > m_acrossCap[across]) {
                // The comparison is strict, so graphics exactly as large as the cap stay in the
                // slice.
                m_largeAcross[across].append(m_unsortedGraphics[i].get());
                m_isLargeAcross[across][size_t(ranks[size_t(i)])] = true;
            }
    }
    m_positionsSorted = true;
}

void KMGuideCache::sortBySizes()
{
    // Kept apart from the positions, so the width and height lists are built only once a size
    // match is asked for.
    if (m_sizesSorted)
        return;
    std::vector<QRectF> frames(static_cast<size_t>(m_unsortedGraphics.size()));
    for (qsizetype i = 0; i < m_unsortedGraphics.size(); ++i)
        frames[size_t(i)] = m_unsortedGraphics[i]->frame();
    m_graphicsByWidth = cacheSortedBy(m_unsortedGraphics, frames, cacheWidth);
    m_graphicsByHeight = cacheSortedBy(m_unsortedGraphics, frames, cacheHeight);
    m_sizesSorted = true;
}

// Lower bound: the first index whose part is not less than position, or the list's size if there
// is none. For parts 10, 20, 20, 30, position 20 gives 1 and 35 gives 4. The list must already be
// sorted by the same part.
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

// Returns the graphics that share the single value nearest to v, not everything within the
// threshold. For parts 10, 20, 20, 30 and v = 18, the bound is index 1; 20 is 2 away and 10 is 8
// away, so the search starts there and collects both 20s going up. On a tie between the two
// neighbours the larger value wins.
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
        // The smaller neighbour is nearer, so its equals lie further down the list and are
        // collected in reverse order. With v = 23 in the same list, the start is index 2 and index
        // 1 follows.
        start = i - 1;
        step = -1;
    } else {
        start = i;
        step = 1;
    }
    const qreal u = part(list[start]);
    // A value exactly at the threshold is refused. closestOfFrameMatches and abutment count on
    // this when they pass a smaller threshold to demand a strictly closer match.
    if (std::abs(u - v) >= threshold)
        return {};
    QList<Graphic*> found;
    // Exact comparison is intended to gather one shared value; a graphic a fraction away is left
    // out.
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
    // The delta carries the proposed value onto the matched one: v = 98 and u = 100 give 2.
    guide->setDelta(vertical ? QPointF(u - v, 0) : QPointF(0, u - v));
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        guide->addGraphic(*it);
    return guide;
}

// The centre is tried first, then each edge; an edge wins only where it snaps closer.
Ref<KMDynamicPositionGuide> KMGuideCache::closestOfFrameMatches(const FrameTry (&tries)[3], bool vertical, qreal t) const
{
    Ref<KMDynamicPositionGuide> result;
    for (const auto& attempt : tries)
        if (Ref<KMDynamicPositionGuide> found = positionMatchInArray(attempt.list, attempt.at, vertical, attempt.part, t)) {
            result = found;
            // Narrows the threshold to the distance just found. If the centre snaps by 3, an edge
            // at 3 is refused and one at 2 replaces it; after an exact match nothing can.
            t = std::abs(vertical ? found->delta().x() : found->delta().y());
        }
    return result;
}

Ref<KMDynamicPositionGuide> KMGuideCache::findXPositionMatchForProposedFrame(const QRectF& f, qreal t)
{
    // Until this has run the lists are empty and nothing would match.
    sortByPositions();
    const FrameTry tries[] = {{m_graphicsByMidX, f.x() + f.width() / 2, graphicFrameMidX},
                              {m_graphicsByMinX, f.x(), graphicFrameMinX},
                              {m_graphicsByMaxX, f.x() + f.width(), graphicFrameMaxX}};
    // A match in x is drawn as a vertical line, hence true here and false for y.
    return closestOfFrameMatches(tries, true, t);
}

Ref<KMDynamicPositionGuide> KMGuideCache::findYPositionMatchForProposedFrame(const QRectF& f, qreal t)
{
    sortByPositions();
    const FrameTry tries[] = {{m_graphicsByMidY, f.y() + f.height() / 2, graphicFrameMidY},
                              {m_graphicsByMinY, f.y(), graphicFrameMinY},
                              {m_graphicsByMaxY, f.y() + f.height(), graphicFrameMaxY}};
    return closestOfFrameMatches(tries, false, t);
}

Ref<KMSizeGuide> KMGuideCache::findSizeMatchForProposedWidth(qreal width)
{
    sortBySizes();
    // The nearest width within the threshold is taken, so the graphics in the guide share exactly
    // one width. No delta is set on the guide here.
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

// Looks for graphics whose edge lies against the facing edge of the frame, first on the near side,
// then on the far side, and keeps the closer of the two. The guide's range is the stretch the
// matching graphics cover together, clipped to the frame.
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
    // Inclusive on both ends, so a graphic that merely touches the frame's extent across counts as
    // overlapping.
    const auto overlaps = [&](const Graphic* g) { return crossFar(g) >= f.crossNear && crossNear(g) <= f.crossFar; };

    // Starts as an inverted range, which stands for empty: hi exceeds lo only after an overlapping
    // graphic has widened it.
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
        // The graphics found share the same far edge, so the last one serves as well as another.
        position = farPart(before.last());
        offset = position - f.near;
        // The far side must now beat this. With a graphic ending at 98 before a frame from 100 to
        // 200, the offset is -2; one starting at 201 then wins with an offset of 1, while one at
        // 202 does not.
        t = std::abs(offset);
    }
    const QList<Graphic*> after = nearestGraphicsInArray(byNear, f.far, nearPart, t);
    bool restarted = false;
    for (const Graphic* g : after)
        if (overlaps(g)) {
            // The first overlapping graphic on the far side throws away the near side's range, so
            // ranges from two different edges are never mixed.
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
    // Clips to the frame: for a frame from 0 to 100 across and graphics from 40 to 160, the range
    // is 40 to 100.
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
    // Alignment 0 takes the near edge, 1 the centre and 2 the far edge; another value gives 0.
    // Without a model the top-left corner is used.
    const qreal x = column == 0 ? f.x() : column == 1 ? f.x() + f.width() / 2 : column == 2 ? f.x() + f.width() : 0;
    const qreal y = row == 0 ? f.y() : row == 1 ? f.y() + f.height() / 2 : row == 2 ? f.y() + f.height() : 0;
    return {x, y};
}

Ref<KMDistanceGuide> KMGuideCache::distanceGuide(const QRectF& frame, qreal offset, bool vertical) const
{
    auto guide = makeRef<KMDistanceGuide>();
    const QPointF alignment = alignmentPointWithProposedFrame(frame);
    // The position is the frame's alignment point after snapping, not an edge of a neighbour. The
    // caller fills in the graphics.
    guide->setPosition(float((vertical ? alignment.y() : alignment.x()) + offset));
    guide->setDelta(vertical ? QPointF(0, offset) : QPointF(offset, 0));
    guide->setIsVertical(vertical);
    return guide;
}

// Finds the graphics that overlap the frame across the axis and returns them with their ranks in
// the given order. The last band is kept, since searches for one proposed frame tend to ask for it
// again with a different order; only the ranks are then looked up afresh.
std::vector<std::pair<qsizetype, Graphic*>> KMGuideCache::overlappingAcross(const QRectF& frame, const DistanceAxis& axis,
                                                                            EdgeList order) const
{
    if (m_lastBand.across != axis.across || m_lastBand.frame != frame) {
        const CacheFrameAlong f = cacheFrameAlong(frame, axis.guideVertical);
        const QList<Graphic*>& byCrossNear = this->*axis.byCrossNear;
        const std::vector<bool>& large = m_isLargeAcross[axis.across];
        m_lastBand = AcrossBand{frame, axis.across, {}};
        const auto take = [&](Graphic* g) {
            if (axis.crossNear(g) <= f.crossFar && axis.crossFar(g) >= f.crossNear)
                m_lastBand.graphics.push_back(g);
        };
        // A graphic no larger across than the cap that overlaps the frame starts within the cap
        // before the frame's near edge across.
        for (qsizetype k = indexOfArray(byCrossNear, f.crossNear - m_acrossCap[axis.across], axis.crossNear);
             k < byCrossNear.size() && axis.crossNear(byCrossNear[k]) <= f.crossFar; ++k)
            if (!large[size_t(k)])
                take(byCrossNear[k]);
        // These were skipped in the slice above, so checking them here adds none of them twice.
        for (Graphic* g : m_largeAcross[axis.across])
            take(g);
    }
    std::vector<std::pair<qsizetype, Graphic*>> found;
    found.reserve(m_lastBand.graphics.size());
    for (Graphic* g : m_lastBand.graphics)
        if (const auto index = m_indexOfGraphic.constFind(g); index != m_indexOfGraphic.cend())
            found.emplace_back(m_edgeRanks[order][size_t(index.value())], g);
    // The band was gathered in order across the axis, while the callers walk along it.
    std::sort(found.begin(), found.end());
    return found;
}

// Looks for two graphics between which the frame can be centred. Two cursors move outward from the
// frame, one over the graphics before it and one over those after it, so the candidates are passed
// over once instead of pairing each with each.
Ref<KMDistanceGuide> KMGuideCache::distanceMatchBetween(const QRectF& frame, qreal t, const DistanceAxis& axis)
{
    sortByPositions();
    const CacheFrameAlong f = cacheFrameAlong(frame, axis.guideVertical);
    // The walk below skips every graphic that does not overlap the frame across the axis; only
    // those that do are visited, in the order of each list.
    const qsizetype firstBefore = indexOfArray(this->*axis.byFar, f.near, axis.far) - 1;
    const qsizetype firstAfter = indexOfArray(this->*axis.byNear, f.far, axis.near);
    std::vector<std::pair<qsizetype, Graphic*>> before = overlappingAcross(frame, axis, axis.farRanks);
    std::erase_if(before, [&](const auto& ranked) { return ranked.first > firstBefore; });
    std::vector<std::pair<qsizetype, Graphic*>> after = overlappingAcross(frame, axis, axis.nearRanks);
    std::erase_if(after, [&](const auto& ranked) { return ranked.first < firstAfter; });
    auto i = before.rbegin();
    auto j = after.begin();
    Graphic* lesser = nullptr;
    Graphic* greater = nullptr;
    qreal offset = 0;
    while (i != before.rend() && j != after.end()) {
        Graphic* L = i->second;
        Graphic* R = j->second;
        const qreal gapL = f.near - axis.far(L);
        const qreal gapR = axis.near(R) - f.far;
        // Moving the frame changes both gaps at once, so the snap is half their difference, and
        // twice t is the matching limit. Gaps of 30 and 20 give an offset of -5 and become 25 and
        // 25.
        if (std::abs(gapL - gapR) < 2 * t) {
            lesser = L;
            greater = R;
            offset = (gapR - gapL) / 2;
            t = std::abs(offset);
        }
        // Steps on the side with the smaller gap: widening the larger one would only increase the
        // difference for the pairs still to come.
        if (gapR > gapL)
            ++i;
        else
            ++j;
    }
    if (!lesser)
        return {};
    Ref<KMDistanceGuide> guide = distanceGuide(frame, offset, axis.guideVertical);
    // The middle place belongs to the dragged graphic and is left for the caller to set.
    guide->setLesserGraphic(lesser);
    guide->setGreaterGraphic(greater);
    return guide;
}

// Looks for a middle graphic next to the frame and a partner beyond it such that the gap from
// frame to middle matches the gap from middle to partner. side is 1 for graphics after the frame
// and -1 for those before it.
Ref<KMDistanceGuide> KMGuideCache::distanceMatchBeside(const QRectF& frame, qreal t, const DistanceAxis& axis, int side)
{
    sortByPositions();
    const bool after = side > 0;
    // Walking away from the frame: after it up the list by near edge, before it down the list by
    // far edge. Signed by side, every distance below grows away from the frame.
    const QList<Graphic*>& list = this->*(after ? axis.byNear : axis.byFar);
    if (list.isEmpty())
        return {};
    const FramePart facing = after ? axis.near : axis.far;  // the edge that faces the frame
    const FramePart away = after ? axis.far : axis.near;    // the one that faces away from it
    const CacheFrameAlong f = cacheFrameAlong(frame, axis.guideVertical);
    const qreal edge = after ? f.far : f.near;
    // No partner lies beyond the outermost facing edge (the largest left edge, or smallest right).
    const qreal outermost = side * facing(after ? list.last() : list.first());
    // After the frame this is the first graphic whose facing edge is at or past the frame's edge;
    // before it, the last one strictly short of it.
    const qsizetype start = indexOfArray(list, edge, facing) - (after ? 0 : 1);
    std::vector<std::pair<qsizetype, Graphic*>> middles = overlappingAcross(frame, axis, after ? axis.nearRanks : axis.farRanks);
    // The graphic with the smallest far edge is never the middle one of a search before.
    std::erase_if(middles, [&](const auto& ranked) { return after ? ranked.first < start : ranked.first > start || ranked.first < 1; });
    // Ranks come in ascending order, but a search before the frame has to visit the nearest
    // graphic first, or the break below would end it too early.
    if (!after)
        std::reverse(middles.begin(), middles.end());
    Graphic* middle = nullptr;
    Graphic* partner = nullptr;
    qreal offset = 0;
    for (const auto& [rank, G1] : middles) {
        const qreal gap1 = side * (facing(G1) - edge);
        if (gap1 <= 0)
            continue; // a graphic touching the frame is no middle graphic
        // Even a graphic of no extent here, or any later one, would need its partner beyond
        // the outermost edge.
        if (side * facing(G1) + gap1 > t + outermost)
            break;
        // The partner would have to start one gap past the middle graphic. For a frame ending at
        // 100 and a middle graphic from 120 to 150, that is 170; with t = 5 and the outermost edge
        // at 160, no partner can reach it. A later, shorter graphic still might, so the loop goes
        // on.
        if (side * away(G1) + gap1 > t + outermost)
            continue;
        // Starts at the lowest facing edge that could match and runs up the list for both sides.
        // In the example above that is 170 - 5 = 165.
        for (qsizetype j = indexOfArray(list, away(G1) + side * gap1 - t, facing); j < list.size(); ++j) {
            Graphic* G2 = list[j];
            const qreal gap2 = side * (facing(G2) - away(G1));
            // The shift that makes the gaps equal. A partner starting at 168 leaves a gap of 18
            // against 20, so d is 2: the frame moves to 102 and both gaps are 18.
            const qreal d = side * (gap1 - gap2);
            // Stops only on a larger miss, so a later pair that fits equally well replaces the one
            // held.
            if (std::abs(d) > t)
                break;
            if (G2 == G1)
                continue;
            // The partner has to overlap the middle graphic across the axis, not the frame.
            if (axis.crossNear(G2) <= axis.crossFar(G1) && axis.crossNear(G1) <= axis.crossFar(G2)) {
                middle = G1;
                partner = G2;
                offset = d;
                t = std::abs(d);
            }
        }
    }
    if (!middle)
        return {};
    Ref<KMDistanceGuide> guide = distanceGuide(frame, offset, axis.guideVertical);
    guide->setMiddleGraphic(middle);
    // The dragged graphic takes the remaining outer place, lesser when the search ran after the
    // frame and greater when it ran before.
    if (after)
        guide->setGreaterGraphic(partner);
    else
        guide->setLesserGraphic(partner);
    return guide;
}

// Gaps along x make horizontal guides (isVertical NO), gaps along y vertical ones.
KMGuideCache::DistanceAxis KMGuideCache::distanceAxis(bool alongY)
{
    // The across index has to agree with byCrossNear: 1 goes with the list by left edge and 0 with
    // the list by top edge, the same pairing sortByPositions uses for the large flags.
    if (alongY)
        return DistanceAxis{graphicFrameMinY, graphicFrameMaxY, graphicFrameMinX, graphicFrameMaxX,
                            &KMGuideCache::m_graphicsByMinY, &KMGuideCache::m_graphicsByMaxY,
                            &KMGuideCache::m_graphicsByMinX, ByMinY, ByMaxY, 1, true};
    return DistanceAxis{graphicFrameMinX, graphicFrameMaxX, graphicFrameMinY, graphicFrameMaxY,
                        &KMGuideCache::m_graphicsByMinX, &KMGuideCache::m_graphicsByMaxX,
                        &KMGuideCache::m_graphicsByMinY, ByMinX, ByMaxX, 0, false};
}

// Despite its name it centres the frame between graphics to its left and right, and the guide it
// returns has isVertical false.
Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchBetweenVerticallyForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchBetween(f, limit, distanceAxis(false));
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchBetweenHorizontallyForProposedFrame(const QRectF& f, qreal limit)
{
    // The counterpart for graphics above and below, whose guide has isVertical true.
    return distanceMatchBetween(f, limit, distanceAxis(true));
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchRightForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchBeside(f, limit, distanceAxis(false), 1);
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchBelowForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchBeside(f, limit, distanceAxis(true), 1);
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchLeftForProposedFrame(const QRectF& f, qreal limit)
{
    // Same axis as the search to the right; the negative side makes it walk down the list by right
    // edge.
    return distanceMatchBeside(f, limit, distanceAxis(false), -1);
}

Ref<KMDistanceGuide> KMGuideCache::findDistanceMatchAboveForProposedFrame(const QRectF& f, qreal limit)
{
    return distanceMatchBeside(f, limit, distanceAxis(true), -1);
}
