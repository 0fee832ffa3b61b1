#include "KytoAppKit/BezierCurve.h"

#include <algorithm>
#include <cmath>

namespace BezierCurveDetail {

constexpr int kLengthPieces = 4;          // quadrature pieces over the parameter range
constexpr int kNearestSamples = 32;       // coarse samples; a basin narrower than two is missed
constexpr int kGoldenIterations = 30;     // shrinks a bracket by 0.618^30, about 5e-7
constexpr double kGoldenRatio = 0.6180339887498949;
constexpr int kNewtonIterations = 4;
// A crossing on a monotone piece is found by Newton steps kept inside the piece's sign-change
// bracket, halving the bracket where a step would leave it. On a monotone cubic the steps
// converge quadratically (a straight side in one step); the halving alone would reach double
// precision within kRootIterations, so the limit is never what ends a search.
constexpr int kRootIterations = 64;
constexpr double kRootTolerance = 1e-15;  // parameter units: a few ulps of the unit interval

// Five-node Gauss-Legendre abscissae and weights on [-1, 1].
constexpr double kGaussNodes[5] = {0.0, -0.5384693101056831, 0.5384693101056831,
                                   -0.9061798459386640, 0.9061798459386640};
constexpr double kGaussWeights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                     0.2369268850561891, 0.2369268850561891};

double dot(const QPointF& a, const QPointF& b) { return a.x() * b.x() + a.y() * b.y(); }

QPointF secondDerivativeAt(const QPointF c[4], double t)
{
    const QPointF a = c[2] - 2 * c[1] + c[0];
    const QPointF b = c[3] - 2 * c[2] + c[1];
    return 6 * ((1 - t) * a + t * b);
}

} // namespace BezierCurveDetail

void splitBezierCurveTo(const QPointF c[4], double t, QPointF first[4], QPointF second[4])
{
    const QPointF m01 = c[0] + (c[1] - c[0]) * t;
    const QPointF m12 = c[1] + (c[2] - c[1]) * t;
    const QPointF m23 = c[2] + (c[3] - c[2]) * t;
    const QPointF m012 = m01 + (m12 - m01) * t;
    const QPointF m123 = m12 + (m23 - m12) * t;
    const QPointF m0123 = m012 + (m123 - m012) * t;
    const QPointF start = c[0];
    const QPointF end = c[3];
    if (first) {
        first[0] = start;
        first[1] = m01;
        first[2] = m012;
        first[3] = m0123;
    }
    if (second) {
        second[0] = m0123;
        second[1] = m123;
        second[2] = m23;
        second[3] = end;
    }
}

namespace BezierCurve {

QPointF pointAt(const QPointF c[4], double t)
{
    const double u = 1 - t;
    return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
}

QPointF derivativeAt(const QPointF c[4], double t)
{
    const double u = 1 - t;
    return 3 * u * u * (c[1] - c[0]) + 6 * u * t * (c[2] - c[1]) + 3 * t * t * (c[3] - c[2]);
}

QPointF tangentAt(const QPointF c[4], double t)
{
    QPointF d = derivativeAt(c, t);
    if (d.x() == 0 && d.y() == 0) {
        // A control point sits on the end point: the direction is that of the next distinct point.
        if (t < 0.5) {
            for (int i = 1; i < 4 && d.isNull(); ++i)
                d = c[i] - c[0];
        } else {
            for (int i = 2; i >= 0 && d.isNull(); --i)
                d = c[3] - c[i];
        }
    }
    const double len = std::hypot(d.x(), d.y());
    return len > 0 ? d / len : QPointF(1, 0);
}

double length(const QPointF c[4], double t0, double t1)
{
    using namespace BezierCurveDetail;
    double total = 0;
    const double piece = (t1 - t0) / kLengthPieces;
    for (int p = 0; p < kLengthPieces; ++p) {
        const double mid = t0 + piece * (p + 0.5);
        double sum = 0;
        for (int i = 0; i < 5; ++i) {
            const QPointF d = derivativeAt(c, mid + 0.5 * piece * kGaussNodes[i]);
            sum += kGaussWeights[i] * std::hypot(d.x(), d.y());
        }
        total += 0.5 * piece * sum;
    }
    return std::abs(total);
}

double nearestParameter(const QPointF c[4], const QPointF& point, double* squaredDistance)
{
    using namespace BezierCurveDetail;
    auto dist2 = [&](double t) {
        const QPointF d = pointAt(c, t) - point;
        return dot(d, d);
    };
    double samples[kNearestSamples + 1];
    for (int i = 0; i <= kNearestSamples; ++i)
        samples[i] = dist2(double(i) / kNearestSamples);
    double bestT = 0;
    double best = samples[0];
    // Every sampled local minimum brackets a basin; each is narrowed by golden-section search
    // (robust where the distance is unimodal) and polished by Newton steps on
    // (B(t) - P) . B'(t) = 0 kept inside the bracket.
    for (int i = 0; i <= kNearestSamples; ++i) {
        const bool lowerThanBefore = i == 0 || samples[i] <= samples[i - 1];
        const bool lowerThanAfter = i == kNearestSamples || samples[i] <= samples[i + 1];
        if (!lowerThanBefore || !lowerThanAfter)
            continue;
        double lo = double(std::max(i - 1, 0)) / kNearestSamples;
        double hi = double(std::min(i + 1, kNearestSamples)) / kNearestSamples;
        double x1 = hi - kGoldenRatio * (hi - lo), x2 = lo + kGoldenRatio * (hi - lo);
        double f1 = dist2(x1), f2 = dist2(x2);
        for (int k = 0; k < kGoldenIterations; ++k) {
            if (f1 <= f2) {
                hi = x2;
                x2 = x1;
                f2 = f1;
                x1 = hi - kGoldenRatio * (hi - lo);
                f1 = dist2(x1);
            } else {
                lo = x1;
                x1 = x2;
                f1 = f2;
                x2 = lo + kGoldenRatio * (hi - lo);
                f2 = dist2(x2);
            }
        }
        double t = 0.5 * (lo + hi);
        const double bracketLo = double(std::max(i - 1, 0)) / kNearestSamples;
        const double bracketHi = double(std::min(i + 1, kNearestSamples)) / kNearestSamples;
        for (int k = 0; k < kNewtonIterations; ++k) {
            const QPointF diff = pointAt(c, t) - point;
            const QPointF d1 = derivativeAt(c, t);
            const double denominator = dot(d1, d1) + dot(diff, secondDerivativeAt(c, t));
            if (denominator <= 0)
                break;
            const double next = std::clamp(t - dot(diff, d1) / denominator, bracketLo, bracketHi);
            if (dist2(next) > dist2(t))
                break;
            t = next;
        }
        for (double candidate : {double(i) / kNearestSamples, t}) {
            const double d = dist2(candidate);
            if (d < best) {
                best = d;
                bestT = candidate;
            }
        }
    }
    if (squaredDistance)
        *squaredDistance = best;
    return bestT;
}

int lineCrossings(const QPointF c[4], const QPointF& a, const QPointF& b, double out[3])
{
    using namespace BezierCurveDetail;
    // Signed distance (times |b - a|) of each control point from the line; the curve's signed
    // distance is the cubic Bézier polynomial with these coefficients.
    const QPointF n(a.y() - b.y(), b.x() - a.x());
    double d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = dot(c[i] - a, n);
    auto f = [&](double t) {
        const double u = 1 - t;
        return u * u * u * d[0] + 3 * u * u * t * d[1] + 3 * u * t * t * d[2] + t * t * t * d[3];
    };
    // Extrema: roots of the derivative 3[(d1-d0)(1-t)^2 + 2(d2-d1)(1-t)t + (d3-d2)t^2].
    const double e0 = d[1] - d[0], e1 = d[2] - d[1], e2 = d[3] - d[2];
    auto df = [&](double t) {
        const double u = 1 - t;
        return 3 * (u * u * e0 + 2 * u * t * e1 + t * t * e2);
    };
    const double qa = e0 - 2 * e1 + e2, qb = 2 * (e1 - e0), qc = e0;
    double cuts[4] = {0, 0, 0, 1};
    int cutCount = 1;
    auto addCut = [&](double t) {
        if (t > 0 && t < 1)
            cuts[cutCount++] = t;
    };
    if (std::abs(qa) > 1e-12 * (std::abs(qb) + std::abs(qc) + 1e-300)) {
        const double disc = qb * qb - 4 * qa * qc;
        if (disc >= 0) {
            const double s = std::sqrt(disc);
            addCut((-qb - s) / (2 * qa));
            addCut((-qb + s) / (2 * qa));
        }
    } else if (qb != 0) {
        addCut(-qc / qb);
    }
    // At most two cuts between the ends: order them by hand (the compiler cannot see that a
    // general sort stays inside the array).
    if (cutCount == 3 && cuts[2] < cuts[1])
        std::swap(cuts[1], cuts[2]);
    cuts[cutCount++] = 1;
    int found = 0;
    for (int i = 0; i + 1 < cutCount && found < 3; ++i) {
        double lo = cuts[i], hi = cuts[i + 1];
        double flo = f(lo), fhi = f(hi);
        if (flo == 0 && i > 0)
            continue; // counted as the previous piece's end
        if (flo == 0) {
            out[found++] = lo;
            continue;
        }
        if ((flo < 0) == (fhi < 0) && fhi != 0)
            continue;
        double root = hi;
        if (fhi != 0) {
            // The chord's crossing starts the search: exact where the piece is straight.
            double t = lo - flo * (hi - lo) / (fhi - flo);
            if (!(t > lo && t < hi))
                t = 0.5 * (lo + hi);
            for (int k = 0; k < kRootIterations; ++k) {
                const double ft = f(t);
                if (ft == 0)
                    break;
                if ((ft < 0) == (flo < 0)) {
                    lo = t;
                    flo = ft;
                } else {
                    hi = t;
                }
                const double slope = df(t);
                double next = slope != 0 ? t - ft / slope : lo;
                if (!(next > lo && next < hi))
                    next = 0.5 * (lo + hi);
                const bool settled = std::abs(next - t) <= kRootTolerance || hi - lo <= kRootTolerance;
                t = next;
                if (settled)
                    break;
            }
            root = t;
        }
        if (found == 0 || root > out[found - 1])
            out[found++] = root;
    }
    return found;
}

} // namespace BezierCurve
