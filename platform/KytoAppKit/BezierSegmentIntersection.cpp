#include "KytoAppKit/BezierSegmentIntersection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace BezierSegmentIntersectionDetail {

// Bézier clipping gives up on a branch after this depth or call count; by then every branch has
// been halved far below kParameterResolution, so only pathological (coincident but undetected)
// inputs reach it. What is left is verified by distance like every other candidate.
constexpr int kMaxClipDepth = 64;
constexpr int kMaxClipCalls = 20000;
// A clip that keeps more than this share of the interval is too weak: the longer piece is halved.
constexpr double kWeakClip = 0.8;
// Pieces this many tolerances small are one candidate: the widened fat line cannot shrink them
// further, and Newton steps take the candidate to full precision.
constexpr double kSettledFactor = 10.0;
// Relative size under which a direction or a chord counts as zero.
constexpr double kTinyLength = 1e-14;
// Bisection steps for a root inside a monotone piece: enough for full double precision.
constexpr int kRootBisections = 60;
constexpr int kNewtonSteps = 8;
// Samples of the coarse nearest-point search before Newton steps.
constexpr int kNearestSamples = 16;
// Coincident stretches: the restricted pieces' control points agree within this many tolerances.
constexpr double kCoincidenceFactor = 100.0;

// Control points of neighbouring elements must lie at least this far (as a fraction of their
// distance from the joint) on their own side of the line that separates them there.
constexpr double kJointSeparation = 1e-2;
// Below this length of the summed unit tangents the path turns back on itself at the joint.
constexpr double kTurnBackLength = 1e-3;

double cross(const QPointF& a, const QPointF& b) { return a.x() * b.y() - a.y() * b.x(); }
double dot(const QPointF& a, const QPointF& b) { return a.x() * b.x() + a.y() * b.y(); }
// Coordinates come from 32-bit floats, so squares cannot overflow and hypot's care is not needed.
double norm(const QPointF& a) { return std::sqrt(a.x() * a.x() + a.y() * a.y()); }

bool boxesMeet(const QRectF& a, const QRectF& b, double tolerance)
{
    return a.left() <= b.right() + tolerance && b.left() <= a.right() + tolerance
        && a.top() <= b.bottom() + tolerance && b.top() <= a.bottom() + tolerance;
}

// Power-basis coefficients of one coordinate of a cubic: v(t) = a t^3 + b t^2 + c t + d.
struct Cubic1D {
    double a, b, c, d;
    static Cubic1D fromBernstein(double p0, double p1, double p2, double p3)
    {
        return {-p0 + 3 * p1 - 3 * p2 + p3, 3 * p0 - 6 * p1 + 3 * p2, -3 * p0 + 3 * p1, p0};
    }
    double at(double t) const { return ((a * t + b) * t + c) * t + d; }
};

// Real roots of q2 t^2 + q1 t + q0 inside (0, 1), increasing.
int quadraticRootsInUnit(double q2, double q1, double q0, double out[2])
{
    int count = 0;
    auto keep = [&](double t) {
        if (t > 0.0 && t < 1.0)
            out[count++] = t;
    };
    const double scale = std::max({std::abs(q2), std::abs(q1), std::abs(q0)});
    if (scale == 0.0)
        return 0;
    if (std::abs(q2) <= kTinyLength * scale) {
        if (std::abs(q1) > kTinyLength * scale)
            keep(-q0 / q1);
        return count;
    }
    const double disc = q1 * q1 - 4 * q2 * q0;
    if (disc < 0)
        return 0;
    // Citardauq form: no cancellation between q1 and the square root.
    const double q = -0.5 * (q1 + std::copysign(std::sqrt(disc), q1));
    double r0 = q / q2;
    double r1 = q != 0.0 ? q0 / q : r0;
    if (r0 > r1)
        std::swap(r0, r1);
    keep(r0);
    if (r1 != r0)
        keep(r1);
    return count;
}

// Roots in [0, 1] of a cubic given by its Bernstein values, increasing. Values within tolerance of
// zero at an end or at an extremum are roots there (touching roots included); every other root is
// a sign change inside a monotone piece, found by bisection.
int cubicRootsInUnit(const double v[4], double tolerance, double out[3])
{
    const Cubic1D f = Cubic1D::fromBernstein(v[0], v[1], v[2], v[3]);
    double knots[4] = {0.0, 0.0, 0.0, 0.0};
    double extrema[2];
    const int extremaCount = quadraticRootsInUnit(3 * f.a, 2 * f.b, f.c, extrema);
    int knotCount = 0;
    knots[knotCount++] = 0.0;
    for (int i = 0; i < extremaCount; ++i)
        knots[knotCount++] = extrema[i];
    knots[knotCount++] = 1.0;

    int count = 0;
    auto add = [&](double t) {
        if (count > 0 && std::abs(out[count - 1] - t) <= BezierSegmentIntersection::kParameterResolution)
            return;
        if (count < 3)
            out[count++] = t;
    };
    double values[4];
    for (int i = 0; i < knotCount; ++i)
        values[i] = f.at(knots[i]);
    for (int i = 0; i < knotCount; ++i) {
        if (i > 0) {
            const double lo = knots[i - 1], hi = knots[i];
            const double flo = values[i - 1], fhi = values[i];
            if (std::abs(flo) > tolerance && std::abs(fhi) > tolerance && (flo < 0) != (fhi < 0)) {
                double a = lo, b = hi, fa = flo;
                for (int step = 0; step < kRootBisections && b - a > 0; ++step) {
                    const double m = 0.5 * (a + b);
                    const double fm = f.at(m);
                    if ((fm < 0) == (fa < 0)) {
                        a = m;
                        fa = fm;
                    } else {
                        b = m;
                    }
                }
                add(0.5 * (a + b));
            }
        }
        if (std::abs(values[i]) <= tolerance)
            add(knots[i]);
    }
    return count;
}

QPointF blossom(const BezierSegment& s, double u, double v, double w)
{
    auto lerp = [](const QPointF& a, const QPointF& b, double t) { return a + (b - a) * t; };
    const QPointF a0 = lerp(s.p[0], s.p[1], u), a1 = lerp(s.p[1], s.p[2], u),
                  a2 = lerp(s.p[2], s.p[3], u);
    const QPointF b0 = lerp(a0, a1, v), b1 = lerp(a1, a2, v);
    return lerp(b0, b1, w);
}

// The parameter interval of b that can lie within a's fat line (the band between a's chord-parallel
// lines that encloses a, widened by the tolerance); false when none can. The band's extent over
// b's control hull equals its extent over all segments between b's control points.
bool clipByFatLine(const BezierSegment& a, const BezierSegment& b, double tolerance, double* tMin,
                   double* tMax)
{
    QPointF dir = a.p[3] - a.p[0];
    double len = norm(dir);
    const double scale = std::max(1.0, norm(a.p[0]) + norm(a.p[3]));
    if (len <= kTinyLength * scale) {
        // Closed curve: the chord to the farthest control point stands in for the baseline.
        const QPointF d1 = a.p[1] - a.p[0], d2 = a.p[2] - a.p[0];
        dir = norm(d1) >= norm(d2) ? d1 : d2;
        len = norm(dir);
        if (len <= kTinyLength * scale) {
            *tMin = 0.0;
            *tMax = 1.0;
            return true;
        }
    }
    const QPointF normal(-dir.y() / len, dir.x() / len);
    auto distance = [&](const QPointF& q) { return dot(q - a.p[0], normal); };
    double lo = 0.0, hi = 0.0;
    if (!a.isLine) {
        const double d1 = distance(a.p[1]), d2 = distance(a.p[2]);
        // The cubic stays within 3/4 of its control points' band when they lie on one side of the
        // chord, within 4/9 when they straddle it.
        const double factor = d1 * d2 > 0 ? 0.75 : 4.0 / 9.0;
        lo = factor * std::min({0.0, d1, d2});
        hi = factor * std::max({0.0, d1, d2});
        if (len != norm(a.p[3] - a.p[0])) {
            // The baseline does not run through the end point: widen to hold every control point.
            lo = std::min({lo, d1, d2, distance(a.p[3])});
            hi = std::max({hi, d1, d2, distance(a.p[3])});
        }
    }
    lo -= tolerance;
    hi += tolerance;
    double e[4], t[4];
    for (int i = 0; i < 4; ++i) {
        e[i] = distance(b.p[i]);
        t[i] = i / 3.0;
    }
    double found0 = std::numeric_limits<double>::infinity();
    double found1 = -std::numeric_limits<double>::infinity();
    auto include = [&](double v) {
        found0 = std::min(found0, v);
        found1 = std::max(found1, v);
    };
    for (int i = 0; i < 4; ++i)
        if (e[i] >= lo && e[i] <= hi)
            include(t[i]);
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            for (double level : {lo, hi})
                if ((e[i] - level) * (e[j] - level) < 0)
                    include(t[i] + (t[j] - t[i]) * (level - e[i]) / (e[j] - e[i]));
    if (found0 > found1)
        return false;
    *tMin = std::clamp(found0, 0.0, 1.0);
    *tMax = std::clamp(found1, 0.0, 1.0);
    return true;
}

struct ClipContext {
    explicit ClipContext(double tolerance) : tolerance(tolerance) {}
    double tolerance;
    int calls = 0;
    QList<SegmentCrossing> candidates;
};

// Clips `clipped` (parameters [c0, c1] of its original) by the fat line of `provider` ([p0, p1]),
// then swaps roles. `flipped` tells that the provider is a piece of the second segment.
void clipRecursively(ClipContext& ctx, const BezierSegment& provider,
                     const BezierSegment& clipped, double p0, double p1, double c0, double c1,
                     bool flipped, int depth)
{
    if (++ctx.calls > kMaxClipCalls)
        return;
    if (!boxesMeet(provider.controlBounds(), clipped.controlBounds(), ctx.tolerance))
        return;
    auto record = [&](double pMid, double cMid) {
        ctx.candidates.append(flipped ? SegmentCrossing{cMid, pMid} : SegmentCrossing{pMid, cMid});
    };
    if (depth >= kMaxClipDepth) {
        record(0.5 * (p0 + p1), 0.5 * (c0 + c1));
        return;
    }
    double tMin, tMax;
    if (!clipByFatLine(provider, clipped, ctx.tolerance, &tMin, &tMax))
        return;
    const BezierSegment piece = clipped.restricted(tMin, tMax);
    const double n0 = c0 + (c1 - c0) * tMin, n1 = c0 + (c1 - c0) * tMax;
    const double resolution = BezierSegmentIntersection::kParameterResolution;
    const double settled = ctx.tolerance * kSettledFactor;
    auto extent = [](const QRectF& r) { return std::max(r.width(), r.height()); };
    if ((n1 - n0 <= resolution && p1 - p0 <= resolution)
        || (extent(piece.controlBounds()) <= settled && extent(provider.controlBounds()) <= settled)) {
        record(0.5 * (p0 + p1), 0.5 * (n0 + n1));
        return;
    }
    if (tMax - tMin > kWeakClip) {
        if (n1 - n0 > p1 - p0) {
            const double m = 0.5 * (n0 + n1);
            clipRecursively(ctx, piece.restricted(0.0, 0.5), provider, n0, m, p0, p1, !flipped,
                            depth + 1);
            clipRecursively(ctx, piece.restricted(0.5, 1.0), provider, m, n1, p0, p1, !flipped,
                            depth + 1);
        } else {
            const double m = 0.5 * (p0 + p1);
            clipRecursively(ctx, piece, provider.restricted(0.0, 0.5), n0, n1, p0, m, !flipped,
                            depth + 1);
            clipRecursively(ctx, piece, provider.restricted(0.5, 1.0), n0, n1, m, p1, !flipped,
                            depth + 1);
        }
        return;
    }
    clipRecursively(ctx, piece, provider, n0, n1, p0, p1, !flipped, depth + 1);
}

// Newton steps on A(t) - B(u) = 0; keeps the start where the Jacobian is singular (tangencies).
void polish(const BezierSegment& a, const BezierSegment& b, SegmentCrossing& x)
{
    double residual = norm(a.pointAt(x.t1) - b.pointAt(x.t2));
    for (int i = 0; i < kNewtonSteps && residual > 0; ++i) {
        const QPointF f = a.pointAt(x.t1) - b.pointAt(x.t2);
        const QPointF da = a.derivativeAt(x.t1), db = b.derivativeAt(x.t2);
        const double det = -cross(da, db);
        if (std::abs(det) <= kTinyLength * (dot(da, da) + dot(db, db)))
            break;
        // Solve [da, -db] (dt, du) = -f.
        const double dt = (-f.x() * -db.y() + f.y() * -db.x()) / det;
        const double du = (da.x() * -f.y() - da.y() * -f.x()) / det;
        const SegmentCrossing next{std::clamp(x.t1 + dt, 0.0, 1.0),
                                   std::clamp(x.t2 + du, 0.0, 1.0)};
        const double nextResidual = norm(a.pointAt(next.t1) - b.pointAt(next.t2));
        if (nextResidual >= residual)
            break;
        x = next;
        residual = nextResidual;
    }
}

// Verified, merged crossings: candidates farther apart than the merge distance on both segments
// stay distinct; of a cluster the candidate with the smallest gap survives.
void mergeCandidates(const BezierSegment& a, const BezierSegment& b, double tolerance,
                     QList<SegmentCrossing>& candidates, QList<SegmentCrossing>& out)
{
    const double mergeDistance = tolerance * BezierSegmentIntersection::kMergeDistanceFactor;
    std::sort(candidates.begin(), candidates.end(),
              [](const SegmentCrossing& x, const SegmentCrossing& y) { return x.t1 < y.t1; });
    QList<SegmentCrossing> kept;
    QList<double> gaps;
    for (SegmentCrossing x : candidates) {
        polish(a, b, x);
        const double gap = norm(a.pointAt(x.t1) - b.pointAt(x.t2));
        if (gap > mergeDistance)
            continue;
        bool merged = false;
        for (qsizetype i = kept.size() - 1; i >= 0; --i) {
            if (norm(a.pointAt(kept[i].t1) - a.pointAt(x.t1)) > mergeDistance
                && std::abs(kept[i].t1 - x.t1) > mergeDistance)
                break;
            if (norm(b.pointAt(kept[i].t2) - b.pointAt(x.t2)) <= mergeDistance) {
                if (gap < gaps[i]) {
                    kept[i] = x;
                    gaps[i] = gap;
                }
                merged = true;
                break;
            }
        }
        if (!merged) {
            kept.append(x);
            gaps.append(gap);
        }
    }
    out.append(kept);
}

void addOverlapOrTouch(SegmentIntersections& out, SegmentOverlap o, double resolution1)
{
    if (o.t1End - o.t1Start <= resolution1) {
        out.crossings.append({0.5 * (o.t1Start + o.t1End), 0.5 * (o.t2Start + o.t2End)});
        return;
    }
    out.overlaps.append(o);
}

void intersectLines(const BezierSegment& a, const BezierSegment& b, double tolerance,
                    SegmentIntersections& out)
{
    const QPointF d1 = a.p[3] - a.p[0], d2 = b.p[3] - b.p[0];
    const double len1 = norm(d1), len2 = norm(d2);
    if (len1 == 0.0 || len2 == 0.0)
        return;
    const double off0 = cross(d1, b.p[0] - a.p[0]) / len1;
    const double off3 = cross(d1, b.p[3] - a.p[0]) / len1;
    if (std::abs(off0) <= tolerance && std::abs(off3) <= tolerance) {
        // Collinear: the shared stretch, if any, by projection on a.
        const double s0 = dot(b.p[0] - a.p[0], d1) / (len1 * len1);
        const double s3 = dot(b.p[3] - a.p[0], d1) / (len1 * len1);
        const double lo = std::max(0.0, std::min(s0, s3));
        const double hi = std::min(1.0, std::max(s0, s3));
        const double slack = tolerance / len1;
        if (hi - lo < -slack)
            return;
        auto onB = [&](double s) { return std::clamp((s - s0) / (s3 - s0), 0.0, 1.0); };
        addOverlapOrTouch(out, {lo, std::max(lo, hi), onB(lo), onB(std::max(lo, hi))}, slack);
        return;
    }
    const double denom = cross(d1, d2);
    if (std::abs(denom) <= kTinyLength * len1 * len2)
        return;
    const QPointF w = b.p[0] - a.p[0];
    const double t = cross(w, d2) / denom;
    const double u = cross(w, d1) / denom;
    const double slack1 = tolerance / len1, slack2 = tolerance / len2;
    if (t < -slack1 || t > 1 + slack1 || u < -slack2 || u > 1 + slack2)
        return;
    out.crossings.append({std::clamp(t, 0.0, 1.0), std::clamp(u, 0.0, 1.0)});
}

// Where a monotone cubic coordinate (Bernstein values v) reaches level, clamped to [0, 1].
double monotoneLevel(const double v[4], double level)
{
    const Cubic1D f = Cubic1D::fromBernstein(v[0], v[1], v[2], v[3]);
    const bool increasing = v[3] >= v[0];
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < kRootBisections; ++i) {
        const double m = 0.5 * (lo + hi);
        if ((f.at(m) < level) == increasing)
            lo = m;
        else
            hi = m;
    }
    return 0.5 * (lo + hi);
}

// line is the first segment unless flipped.
void intersectLineCurve(const BezierSegment& line, const BezierSegment& curve, double tolerance,
                        bool flipped, SegmentIntersections& out)
{
    const QPointF d = line.p[3] - line.p[0];
    const double len = norm(d);
    if (len == 0.0)
        return;
    const QPointF ux = d / len;
    const QPointF n(-ux.y(), ux.x());
    double y[4], x[4];
    for (int i = 0; i < 4; ++i) {
        y[i] = dot(curve.p[i] - line.p[0], n);
        x[i] = dot(curve.p[i] - line.p[0], ux) / len;
    }
    const double slack = tolerance / len;
    auto report = [&](double onLine, double onCurve) {
        out.crossings.append(flipped ? SegmentCrossing{onCurve, onLine}
                                     : SegmentCrossing{onLine, onCurve});
    };
    if (std::abs(y[0]) <= tolerance && std::abs(y[1]) <= tolerance && std::abs(y[2]) <= tolerance
        && std::abs(y[3]) <= tolerance) {
        // The curve lies on the line. A curve that runs monotonically along it shares the stretch
        // where its projection is within the line; one that doubles back is left to its ends.
        const bool up = x[1] >= x[0] && x[2] >= x[1] && x[3] >= x[2];
        const bool down = x[1] <= x[0] && x[2] <= x[1] && x[3] <= x[2];
        if (up || down) {
            // The curve parameters where its projection enters and leaves [0, 1].
            double cs, ce;
            if (up) {
                if (x[3] < -slack || x[0] > 1 + slack)
                    return;
                cs = x[0] >= 0.0 ? 0.0 : monotoneLevel(x, 0.0);
                ce = x[3] <= 1.0 ? 1.0 : monotoneLevel(x, 1.0);
            } else {
                if (x[0] < -slack || x[3] > 1 + slack)
                    return;
                cs = x[0] <= 1.0 ? 0.0 : monotoneLevel(x, 1.0);
                ce = x[3] >= 0.0 ? 1.0 : monotoneLevel(x, 0.0);
            }
            const Cubic1D proj = Cubic1D::fromBernstein(x[0], x[1], x[2], x[3]);
            const double ls = std::clamp(proj.at(cs), 0.0, 1.0);
            const double le = std::clamp(proj.at(ce), 0.0, 1.0);
            if (flipped) {
                const double curveLength = std::max(norm(curve.p[3] - curve.p[0]), tolerance);
                addOverlapOrTouch(out, {cs, ce, ls, le}, tolerance / curveLength);
            } else {
                addOverlapOrTouch(out,
                                  ls <= le ? SegmentOverlap{ls, le, cs, ce}
                                           : SegmentOverlap{le, ls, ce, cs},
                                  slack);
            }
        }
        return;
    }
    double roots[3];
    const int count = cubicRootsInUnit(y, tolerance, roots);
    for (int i = 0; i < count; ++i) {
        const double s = dot(curve.pointAt(roots[i]) - line.p[0], ux) / len;
        if (s >= -slack && s <= 1 + slack)
            report(std::clamp(s, 0.0, 1.0), roots[i]);
    }
}

// Coincident stretches of two cubics: two distinct places where an end of one lies on the other,
// and the pieces between them identical (exact restrictions of one cubic have the same control
// points).
bool curveOverlap(const BezierSegment& a, const BezierSegment& b, double tolerance,
                  SegmentOverlap* overlap)
{
    QList<SegmentCrossing> pairs;
    double distance;
    for (double t : {0.0, 1.0}) {
        const double u = BezierSegmentIntersection::nearestParameter(b, a.pointAt(t), &distance);
        if (distance <= tolerance)
            pairs.append({t, u});
    }
    for (double u : {0.0, 1.0}) {
        const double t = BezierSegmentIntersection::nearestParameter(a, b.pointAt(u), &distance);
        if (distance <= tolerance)
            pairs.append({t, u});
    }
    if (pairs.size() < 2)
        return false;
    auto byT = [](const SegmentCrossing& x, const SegmentCrossing& y) { return x.t1 < y.t1; };
    const SegmentCrossing first = *std::min_element(pairs.begin(), pairs.end(), byT);
    const SegmentCrossing last = *std::max_element(pairs.begin(), pairs.end(), byT);
    const double resolution = 1e-7;
    if (last.t1 - first.t1 <= resolution || std::abs(last.t2 - first.t2) <= resolution)
        return false;
    const BezierSegment pa = a.restricted(first.t1, last.t1);
    const BezierSegment pb = b.restricted(first.t2, last.t2);
    for (int i = 0; i < 4; ++i)
        if (norm(pa.p[i] - pb.p[i]) > tolerance * kCoincidenceFactor)
            return false;
    *overlap = {first.t1, last.t1, first.t2, last.t2};
    return true;
}

} // namespace BezierSegmentIntersectionDetail

BezierSegment BezierSegment::line(const QPointF& a, const QPointF& b)
{
    BezierSegment s;
    s.p = {a, a + (b - a) / 3.0, a + (b - a) * (2.0 / 3.0), b};
    s.isLine = true;
    return s;
}

BezierSegment BezierSegment::curve(const QPointF& a, const QPointF& c1, const QPointF& c2,
                                   const QPointF& b)
{
    BezierSegment s;
    s.p = {a, c1, c2, b};
    return s;
}

QPointF BezierSegment::pointAt(double t) const
{
    if (isLine)
        return p[0] + (p[3] - p[0]) * t;
    const double mt = 1 - t;
    return p[0] * (mt * mt * mt) + p[1] * (3 * mt * mt * t) + p[2] * (3 * mt * t * t)
         + p[3] * (t * t * t);
}

QPointF BezierSegment::derivativeAt(double t) const
{
    if (isLine)
        return p[3] - p[0];
    const double mt = 1 - t;
    return (p[1] - p[0]) * (3 * mt * mt) + (p[2] - p[1]) * (6 * mt * t)
         + (p[3] - p[2]) * (3 * t * t);
}

BezierSegment BezierSegment::restricted(double t0, double t1) const
{
    if (isLine)
        return line(pointAt(t0), pointAt(t1));
    using BezierSegmentIntersectionDetail::blossom;
    return curve(blossom(*this, t0, t0, t0), blossom(*this, t0, t0, t1),
                 blossom(*this, t0, t1, t1), blossom(*this, t1, t1, t1));
}

QRectF BezierSegment::controlBounds() const
{
    double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
    for (const QPointF& q : p) {
        x0 = std::min(x0, q.x());
        x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y());
        y1 = std::max(y1, q.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

namespace BezierSegmentIntersection {

SegmentIntersections intersect(const BezierSegment& a, const BezierSegment& b, double tolerance)
{
    using namespace BezierSegmentIntersectionDetail;
    SegmentIntersections out;
    if (!boxesMeet(a.controlBounds(), b.controlBounds(), tolerance))
        return out;
    if (a.isLine && b.isLine) {
        intersectLines(a, b, tolerance, out);
        return out;
    }
    if (a.isLine || b.isLine) {
        intersectLineCurve(a.isLine ? a : b, a.isLine ? b : a, tolerance, !a.isLine, out);
        return out;
    }
    // A shared stretch needs two ends of one curve on the other; an end outside the other's
    // control box lies on nothing of it, which spares the nearest-point searches.
    const QRectF boxA = a.controlBounds().adjusted(-tolerance, -tolerance, tolerance, tolerance);
    const QRectF boxB = b.controlBounds().adjusted(-tolerance, -tolerance, tolerance, tolerance);
    auto within = [](const QRectF& box, const QPointF& p) {
        return p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() && p.y() <= box.bottom();
    };
    // A joint of neighbouring curves is one place, however many boxes hold it.
    const int endsOnOther = within(boxB, a.p[0]) + within(boxB, a.p[3]) + within(boxA, b.p[0])
                          + within(boxA, b.p[3]) - (a.p[3] == b.p[0]) - (a.p[0] == b.p[3]);
    SegmentOverlap overlap;
    if (endsOnOther >= 2 && curveOverlap(a, b, tolerance, &overlap)) {
        out.overlaps.append(overlap);
        // Crossings outside the shared stretch are still possible (a cubic meeting another part of
        // itself); they are found on the remaining pieces of a.
        for (auto [lo, hi] : {std::pair{0.0, overlap.t1Start}, std::pair{overlap.t1End, 1.0}}) {
            if (hi - lo <= 1e-7)
                continue;
            ClipContext ctx(tolerance);
            clipRecursively(ctx, a.restricted(lo, hi), b, lo, hi, 0.0, 1.0, false, 0);
            QList<SegmentCrossing> found;
            mergeCandidates(a, b, tolerance, ctx.candidates, found);
            const double mergeDistance = tolerance * kMergeDistanceFactor;
            for (const SegmentCrossing& x : found) {
                const QPointF at = a.pointAt(x.t1);
                if (norm(at - a.pointAt(overlap.t1Start)) > mergeDistance
                    && norm(at - a.pointAt(overlap.t1End)) > mergeDistance)
                    out.crossings.append(x);
            }
        }
        return out;
    }
    ClipContext ctx(tolerance);
    clipRecursively(ctx, a, b, 0.0, 1.0, 0.0, 1.0, false, 0);
    mergeCandidates(a, b, tolerance, ctx.candidates, out.crossings);
    return out;
}

bool selfIntersection(const BezierSegment& curve, double* s, double* t)
{
    using namespace BezierSegmentIntersectionDetail;
    if (curve.isLine)
        return false;
    const QPointF p0 = curve.p[0], p1 = curve.p[1], p2 = curve.p[2], p3 = curve.p[3];
    const QPointF A = -p0 + 3 * p1 - 3 * p2 + p3;
    const QPointF B = 3 * p0 - 6 * p1 + 3 * p2;
    const QPointF C = -3 * p0 + 3 * p1;
    // P(s) = P(t), s != t, divided by (s - t): A (s^2 + st + t^2) + B (s + t) + C = 0. With
    // sigma = s + t and pi = st, the cross product with A gives sigma, the dot product pi.
    const double aa = dot(A, A);
    const double ab = cross(A, B);
    const double scale = dot(B, B) + dot(C, C) + aa;
    if (aa <= kTinyLength * scale || std::abs(ab) <= kTinyLength * scale)
        return false;
    const double sigma = -cross(A, C) / ab;
    const double pi = sigma * sigma + (dot(A, B) * sigma + dot(A, C)) / aa;
    const double disc = sigma * sigma - 4 * pi;
    if (disc <= 0)
        return false;
    const double root = std::sqrt(disc);
    const double lo = 0.5 * (sigma - root), hi = 0.5 * (sigma + root);
    if (lo < 0.0 || hi > 1.0 || hi - lo <= kParameterResolution)
        return false;
    *s = lo;
    *t = hi;
    return true;
}

double nearestParameter(const BezierSegment& segment, const QPointF& point, double* distance)
{
    using namespace BezierSegmentIntersectionDetail;
    if (segment.isLine) {
        const QPointF d = segment.p[3] - segment.p[0];
        const double len2 = dot(d, d);
        const double t = len2 > 0 ? std::clamp(dot(point - segment.p[0], d) / len2, 0.0, 1.0) : 0.0;
        *distance = norm(segment.pointAt(t) - point);
        return t;
    }
    double best = 0.0, bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= kNearestSamples; ++i) {
        const double t = double(i) / kNearestSamples;
        const double d = norm(segment.pointAt(t) - point);
        if (d < bestDistance) {
            bestDistance = d;
            best = t;
        }
    }
    // Newton on g(t) = (B(t) - P) . B'(t).
    for (int i = 0; i < kNewtonSteps; ++i) {
        const QPointF f = segment.pointAt(best) - point;
        const QPointF d1 = segment.derivativeAt(best);
        const double mt = 1 - best;
        const QPointF d2 = (segment.p[2] - 2 * segment.p[1] + segment.p[0]) * (6 * mt)
                         + (segment.p[3] - 2 * segment.p[2] + segment.p[1]) * (6 * best);
        const double g = dot(f, d1), dg = dot(d1, d1) + dot(f, d2);
        if (dg == 0.0)
            break;
        const double next = std::clamp(best - g / dg, 0.0, 1.0);
        const double nd = norm(segment.pointAt(next) - point);
        if (nd >= bestDistance)
            break;
        best = next;
        bestDistance = nd;
    }
    *distance = bestDistance;
    return best;
}

double toleranceForBounds(const QRectF& bounds)
{
    const double extent = std::max(bounds.width(), bounds.height());
    const double magnitude = std::max({std::abs(bounds.left()), std::abs(bounds.right()),
                                       std::abs(bounds.top()), std::abs(bounds.bottom())});
    return std::max({kRelativeTolerance * extent, kCoordinateResolution * magnitude,
                     double(std::numeric_limits<float>::min())});
}

bool meetOnlyAtJoint(const BezierSegment& before, const BezierSegment& after)
{
    using namespace BezierSegmentIntersectionDetail;
    const QPointF joint = before.p[3];
    if (after.p[0] != joint)
        return false;
    QPointF in, out;
    for (int k = 2; k >= 0 && in.isNull(); --k)
        in = joint - before.p[k];
    for (int k = 1; k <= 3 && out.isNull(); ++k)
        out = after.p[k] - joint;
    if (in.isNull() || out.isNull())
        return false;
    QPointF normal = in / norm(in) + out / norm(out);
    const double length = norm(normal);
    if (length < kTurnBackLength)
        return false;
    normal /= length;
    for (int k = 0; k < 3; ++k) {
        const QPointF d = before.p[k] - joint;
        if (!d.isNull() && dot(d, normal) >= -kJointSeparation * norm(d))
            return false;
    }
    for (int k = 1; k < 4; ++k) {
        const QPointF d = after.p[k] - joint;
        if (!d.isNull() && dot(d, normal) <= kJointSeparation * norm(d))
            return false;
    }
    return true;
}

} // namespace BezierSegmentIntersection
