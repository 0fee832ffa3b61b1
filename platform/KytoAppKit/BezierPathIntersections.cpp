#include "KytoAppKit/BezierPathIntersections.h"

#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierSegmentIntersection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace BezierPathIntersectionsDetail {

// Sides are judged by chords from the intersection to points this far along each path (in element
// parameter), halved where another intersection on the element comes sooner.
constexpr double kAspectStep = 1e-4;
// Chords closer in angle than this (radians) run along each other.
constexpr double kAspectAngleTolerance = 1e-9;
// Parameters within this of an element end are at the end.
constexpr double kEndParameter = 1e-12;

// Coordinates come from 32-bit floats, so squares cannot overflow and hypot's care is not needed.
double norm(const QPointF& a) { return std::sqrt(a.x() * a.x() + a.y() * a.y()); }
double cross(const QPointF& a, const QPointF& b) { return a.x() * b.y() - a.y() * b.x(); }
double dot(const QPointF& a, const QPointF& b) { return a.x() * b.x() + a.y() * b.y(); }

// A drawn element of a path: its element index, geometry, and the drawn elements before and after
// it in its subpath (the subpath's first and last are linked when it is closed).
struct DrawnSegment {
    int element = 0;
    BezierSegment curve;
    QRectF box;
    int previous = -1;
    int next = -1;
    QList<double> events; // parameters of intersections on it, sorted, for the chord steps
};

struct PathModel {
    QList<DrawnSegment> segments;
    QRectF bounds;      // of every point, for the tolerance
    bool finite = true; // false when a coordinate is infinite or NaN
};

PathModel buildModel(const BezierPath& path)
{
    PathModel model;
    QPointF current, subpathStart;
    int subpathFirst = 0;
    auto link = [&](bool closed) {
        const int last = int(model.segments.size()) - 1;
        if (closed && last > subpathFirst) {
            model.segments[last].next = subpathFirst;
            model.segments[subpathFirst].previous = last;
        }
        subpathFirst = int(model.segments.size());
    };
    auto add = [&](int element, const BezierSegment& curve) {
        const QRectF box = curve.controlBounds();
        if (box.width() == 0.0 && box.height() == 0.0)
            return; // a zero-length element meets nothing and joins its neighbours directly
        DrawnSegment segment{element, curve, box, -1, -1, {}};
        const int index = int(model.segments.size());
        if (index > subpathFirst) {
            segment.previous = index - 1;
            model.segments[index - 1].next = index;
        }
        model.segments.append(segment);
    };
    QPointF points[3];
    constexpr double kHuge = std::numeric_limits<double>::infinity();
    QPointF low(kHuge, kHuge), high(-kHuge, -kHuge);
    for (int i = 0; i < path.elementCount(); ++i) {
        switch (path.elementAtIndex(i, points)) {
        case NSMoveToBezierPathElement:
            link(current == subpathStart);
            current = subpathStart = points[0];
            break;
        case NSLineToBezierPathElement:
            add(i, BezierSegment::line(current, points[0]));
            current = points[0];
            break;
        case NSCurveToBezierPathElement:
            add(i, BezierSegment::curve(current, points[0], points[1], points[2]));
            current = points[2];
            break;
        case NSClosePathBezierPathElement:
            add(i, BezierSegment::line(current, subpathStart));
            link(true);
            current = subpathStart;
            break;
        }
        for (int k = 0; k < (path.elementAtIndex(i) == NSCurveToBezierPathElement ? 3 : 1); ++k) {
            model.finite = model.finite && std::isfinite(points[k].x()) && std::isfinite(points[k].y());
            low = QPointF(std::min(low.x(), points[k].x()), std::min(low.y(), points[k].y()));
            high = QPointF(std::max(high.x(), points[k].x()), std::max(high.y(), points[k].y()));
        }
    }
    if (low.x() <= high.x())
        model.bounds = QRectF(low, high);
    link(current == subpathStart);
    return model;
}

// The pairs (index in a, index in b) of segments whose boxes come within the tolerance of each
// other, in increasing order; for a path against itself each pair once, first index smaller. A
// sweep over the boxes' left edges keeps this near linear where testing every pair was quadratic.
std::vector<std::pair<int, int>> candidatePairs(const PathModel& a, const PathModel& b, bool self,
                                                double tolerance)
{
    struct Entry {
        QRectF box;
        int index;
        bool fromA;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(a.segments.size() + (self ? 0 : b.segments.size())));
    for (int i = 0; i < a.segments.size(); ++i)
        entries.push_back({a.segments[i].box, i, true});
    if (!self)
        for (int j = 0; j < b.segments.size(); ++j)
            entries.push_back({b.segments[j].box, j, false});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y) { return x.box.left() < y.box.left(); });
    std::vector<const Entry*> activeA, activeB;
    std::vector<std::pair<int, int>> pairs;
    for (const Entry& e : entries) {
        std::vector<const Entry*>& others = self || !e.fromA ? activeA : activeB;
        // Boxes that end left of this one end left of every later one too.
        std::erase_if(others, [&](const Entry* k) { return k->box.right() + tolerance < e.box.left(); });
        for (const Entry* k : others) {
            if (e.box.top() > k->box.bottom() + tolerance || k->box.top() > e.box.bottom() + tolerance)
                continue;
            if (self)
                pairs.emplace_back(std::min(e.index, k->index), std::max(e.index, k->index));
            else
                pairs.emplace_back(e.fromA ? e.index : k->index, e.fromA ? k->index : e.index);
        }
        (self || e.fromA ? activeA : activeB).push_back(&e);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// A place on a modelled path.
struct Place {
    int segment = -1; // index into PathModel::segments
    double t = 0.0;
};

// The place moved onto the following element's start when it lies at its element's end and the
// subpath goes on; ends snapped to exact parameters.
Place normalized(const PathModel& model, Place place, double snap)
{
    const DrawnSegment& s = model.segments[place.segment];
    const QPointF at = s.curve.pointAt(place.t);
    if (norm(at - s.curve.p[3]) <= snap || place.t >= 1.0 - kEndParameter) {
        if (s.next >= 0)
            return {s.next, 0.0};
        return {place.segment, 1.0};
    }
    if (norm(at - s.curve.p[0]) <= snap || place.t <= kEndParameter)
        return {place.segment, 0.0};
    return place;
}

QPointF pointAt(const PathModel& model, const Place& place)
{
    return model.segments[place.segment].curve.pointAt(place.t);
}

bool before(const PathModel& model, const Place& a, const Place& b)
{
    const int ea = model.segments[a.segment].element, eb = model.segments[b.segment].element;
    return ea != eb ? ea < eb : a.t < b.t;
}

// Step for a chord from t towards direction (+1 or -1) on the segment: kAspectStep, halved gap to
// the nearest other intersection that way.
double chordStep(const DrawnSegment& s, double t, int direction)
{
    double step = kAspectStep;
    for (double e : s.events) {
        const double gap = (e - t) * direction;
        if (gap > kEndParameter)
            step = std::min(step, 0.5 * gap);
    }
    return step;
}

std::optional<QPointF> unit(const QPointF& v)
{
    const double length = norm(v);
    if (length == 0.0)
        return std::nullopt;
    return v / length;
}

// Direction from the place to a point just ahead (+1) or behind (-1) along the path, crossing into
// the neighbouring element where the place is at an end; none at an open end.
std::optional<QPointF> chord(const PathModel& model, const Place& place, int direction)
{
    const DrawnSegment& s = model.segments[place.segment];
    const QPointF from = s.curve.pointAt(place.t);
    const double room = direction > 0 ? 1.0 - place.t : place.t;
    const double step = chordStep(s, place.t, direction);
    if (room > kEndParameter && (room >= step || (direction > 0 ? s.next : s.previous) < 0))
        return unit(s.curve.pointAt(place.t + direction * std::min(step, room)) - from);
    const int neighbour = direction > 0 ? s.next : s.previous;
    if (neighbour < 0)
        return std::nullopt;
    const DrawnSegment& n = model.segments[neighbour];
    const double t = direction > 0 ? 0.0 : 1.0;
    return unit(n.curve.pointAt(t + direction * chordStep(n, t, direction)) - from);
}

// Clockwise angle from u to v (y-up sense, matching BezierPath::isClockwise), in [0, 2 pi).
double clockwiseAngle(const QPointF& u, const QPointF& v)
{
    double a = std::atan2(-cross(u, v), dot(u, v));
    if (a < 0)
        a += 2 * std::numbers::pi;
    return a;
}

// On which side of the other path, passing through this place with chords in and out, direction
// v points: +1 into its inside (the sector turning clockwise from its outgoing chord to its
// incoming one), -1 outside, 0 along it.
int sideOf(const QPointF& v, std::optional<QPointF> in, std::optional<QPointF> out)
{
    if (!in && !out)
        return 0;
    if (!in)
        in = -*out;
    if (!out)
        out = -*in;
    const double a = clockwiseAngle(*out, v);
    double limit = clockwiseAngle(*out, *in);
    if (limit <= kAspectAngleTolerance)
        limit = 2 * std::numbers::pi; // a cusp: the whole turn is inside
    if (a <= kAspectAngleTolerance || a >= 2 * std::numbers::pi - kAspectAngleTolerance
        || std::abs(a - limit) <= kAspectAngleTolerance)
        return 0;
    return a < limit ? 1 : -1;
}

struct Side {
    std::optional<QPointF> in, out;
};

Side sideAt(const PathModel& model, const Place& place)
{
    return {chord(model, place, -1), chord(model, place, +1)};
}

// The aspects of a path arriving along `arrive` (the chord pointing back to where it comes from)
// and leaving along `leave`, against the other path's chords at the first and last place.
std::pair<int, int> aspects(std::optional<QPointF> arrive, const Side& otherAtStart,
                            std::optional<QPointF> leave, const Side& otherAtEnd, bool isPoint)
{
    const int first = arrive ? -sideOf(*arrive, otherAtStart.in, otherAtStart.out) : 0;
    const int second = leave ? sideOf(*leave, otherAtEnd.in, otherAtEnd.out) : 0;
    if (isPoint && first != 0 && second != 0 && first != second)
        return {0, 0}; // a touch: both sides of the other path agree
    return {first, second};
}

struct RawCrossing {
    Place a, b;
};

struct RawOverlap {
    Place a, b;  // starts on both, a.t < aEnd
    double aEnd; // on a's segment
    double bEnd; // on b's segment; below b.t when b runs backwards
};

} // namespace BezierPathIntersectionsDetail

QList<KABezierPathIntersection> allIntersectionsWithPath(const BezierPath& receiver,
                                                         const BezierPath& other)
{
    using namespace BezierPathIntersectionsDetail;
    const bool self = &receiver == &other;
    PathModel modelA = buildModel(receiver);
    PathModel modelB = self ? PathModel() : buildModel(other);
    PathModel& b = self ? modelA : modelB;
    PathModel& a = modelA;
    if (!a.finite || !b.finite)
        return {};
    const double tolerance = BezierSegmentIntersection::toleranceForBounds(
        self || b.bounds.isNull() ? a.bounds : a.bounds.isNull() ? b.bounds : a.bounds | b.bounds);
    const double snap = tolerance * BezierSegmentIntersection::kMergeDistanceFactor;

    QList<RawCrossing> crossings;
    QList<RawOverlap> overlaps;
    // In a self-intersection, the shared end of two neighbouring elements is no intersection.
    auto isJoint = [&](int i, int j, const SegmentCrossing& x) {
        const DrawnSegment& si = a.segments[i];
        const DrawnSegment& sj = b.segments[j];
        if (si.next == j && norm(si.curve.pointAt(x.t1) - si.curve.p[3]) <= snap
            && norm(sj.curve.pointAt(x.t2) - sj.curve.p[0]) <= snap)
            return true;
        return sj.next == i && norm(si.curve.pointAt(x.t1) - si.curve.p[0]) <= snap
            && norm(sj.curve.pointAt(x.t2) - sj.curve.p[3]) <= snap;
    };
    const std::vector<std::pair<int, int>> pairs = candidatePairs(a, b, self, tolerance);
    size_t nextPair = 0;
    for (int i = 0; i < a.segments.size(); ++i) {
        const DrawnSegment& si = a.segments[i];
        for (; nextPair < pairs.size() && pairs[nextPair].first == i; ++nextPair) {
            const int j = pairs[nextPair].second;
            const DrawnSegment& sj = b.segments[j];
            if (self && ((si.next == j && BezierSegmentIntersection::meetOnlyAtJoint(si.curve, sj.curve))
                         || (sj.next == i && BezierSegmentIntersection::meetOnlyAtJoint(sj.curve, si.curve))))
                continue;
            const SegmentIntersections found =
                BezierSegmentIntersection::intersect(si.curve, sj.curve, tolerance);
            for (const SegmentCrossing& x : found.crossings)
                if (!self || !isJoint(i, j, x))
                    crossings.append(RawCrossing{{i, x.t1}, {j, x.t2}});
            for (const SegmentOverlap& o : found.overlaps)
                overlaps.append(RawOverlap{{i, o.t1Start}, {j, o.t2Start}, o.t1End, o.t2End});
        }
        double s, t;
        if (self && BezierSegmentIntersection::selfIntersection(si.curve, &s, &t))
            crossings.append(RawCrossing{{i, s}, {i, t}});
    }

    // Crossings at the ends of shared stretches belong to the stretch.
    QList<QPointF> overlapEnds;
    for (const RawOverlap& o : overlaps) {
        overlapEnds.append(pointAt(a, o.a));
        overlapEnds.append(a.segments[o.a.segment].curve.pointAt(o.aEnd));
    }
    QList<RawCrossing> kept;
    for (RawCrossing x : crossings) {
        x.a = normalized(a, x.a, snap);
        x.b = normalized(b, x.b, snap);
        if (self && before(a, x.b, x.a))
            std::swap(x.a, x.b);
        const QPointF at = pointAt(a, x.a);
        if (self && x.a.segment == x.b.segment && norm(at - pointAt(b, x.b)) <= snap
            && std::abs(x.a.t - x.b.t) <= kAspectStep)
            continue;
        if (std::any_of(overlapEnds.begin(), overlapEnds.end(),
                        [&](const QPointF& e) { return norm(e - at) <= snap; }))
            continue;
        kept.append(x);
    }
    std::sort(kept.begin(), kept.end(), [&](const RawCrossing& x, const RawCrossing& y) {
        return before(a, x.a, y.a) || (!before(a, y.a, x.a) && before(b, x.b, y.b));
    });
    // The same place found from both elements at a vertex, or twice at a split, is one.
    QList<RawCrossing> unique;
    for (const RawCrossing& x : kept) {
        bool duplicate = false;
        for (qsizetype k = unique.size() - 1; k >= 0; --k) {
            const RawCrossing& u = unique[k];
            if (u.a.segment != x.a.segment || x.a.t - u.a.t > kAspectStep)
                break;
            if (u.b.segment == x.b.segment && norm(pointAt(a, u.a) - pointAt(a, x.a)) <= snap
                && norm(pointAt(b, u.b) - pointAt(b, x.b)) <= snap) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate)
            unique.append(x);
    }

    // Every place on each path, so that side chords stop short of the next intersection.
    auto addEvent = [](PathModel& model, int segment, double t) {
        model.segments[segment].events.append(t);
    };
    for (const RawCrossing& x : unique) {
        addEvent(a, x.a.segment, x.a.t);
        addEvent(b, x.b.segment, x.b.t);
    }
    for (const RawOverlap& o : overlaps) {
        addEvent(a, o.a.segment, o.a.t);
        addEvent(a, o.a.segment, o.aEnd);
        addEvent(b, o.b.segment, o.b.t);
        addEvent(b, o.b.segment, o.bEnd);
    }

    QList<KABezierPathIntersection> result;
    result.reserve(unique.size() + overlaps.size());
    auto half = [](const PathModel& model, const Place& place, double distance,
                   std::pair<int, int> aspect) {
        return KABezierPathIntersectionHalf{model.segments[place.segment].element, place.t,
                                            distance, aspect.first, aspect.second};
    };
    for (const RawCrossing& x : unique) {
        const Side sa = sideAt(a, x.a), sb = sideAt(b, x.b);
        result.append({half(a, x.a, 0.0, aspects(sa.in, sb, sa.out, sb, true)),
                       half(b, x.b, 0.0, aspects(sb.in, sa, sb.out, sa, true)), pointAt(a, x.a)});
    }
    for (const RawOverlap& o : overlaps) {
        // In a self-intersection the receiver half is the earlier element already (pairs i < j).
        const Place aEnd{o.a.segment, o.aEnd}, bEnd{o.b.segment, o.bEnd};
        const Side bStart = sideAt(b, o.b), bFinish = sideAt(b, bEnd);
        const Side aStart = sideAt(a, o.a), aFinish = sideAt(a, aEnd);
        const bool backwards = o.bEnd < o.b.t;
        // The argument is judged in the receiver's direction of travel along the stretch.
        const auto argumentAspects =
            backwards ? aspects(bStart.out, aStart, bFinish.in, aFinish, false)
                      : aspects(bStart.in, aStart, bFinish.out, aFinish, false);
        result.append({half(a, o.a, o.aEnd - o.a.t, aspects(aStart.in, bStart, aFinish.out, bFinish, false)),
                       half(b, o.b, o.bEnd - o.b.t, argumentAspects), pointAt(a, o.a)});
    }
    std::sort(result.begin(), result.end(),
              [](const KABezierPathIntersection& x, const KABezierPathIntersection& y) {
                  if (x.receiver.segment != y.receiver.segment)
                      return x.receiver.segment < y.receiver.segment;
                  return x.receiver.parameter < y.receiver.parameter;
              });
    return result;
}
