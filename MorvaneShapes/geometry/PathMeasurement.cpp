/*
 * Measures Bezier paths and converts between two ways of naming a place on them: an old position
 * gives each element after the first an equal share of 0 to 1, a new position is a share of the
 * total length. Lengths are built up in element order, because each segment starts at the current
 * point the previous call left behind; curves are halved until their control polygon is nearly as
 * short as their chord. The search for a place at a given distance works on old positions and uses
 * straight-line distance from the starting point, moving from segment to segment until it finds
 * one. Nothing is kept between calls.
 */
#include "geometry/PathMeasurement.h"

#include "KytoAppKit/BezierCurve.h"

#include <QLineF>
#include <QtDebug>

#include <cmath>
#include <limits>

namespace PathMeasurementDetail {

constexpr float kCloseTolerance = 0.1f;          // points, per coordinate
constexpr double kSegmentArcTolerance = 2.0;     // points of polygon excess over the chord
constexpr double kPositionArcTolerance = 0.5;    // points, for positionAlongArc's halves
constexpr float kArcPositionResolution = 0.25f;  // points
// convertToNewPosition cuts old positions off here, so 1 comes out slightly short of the path's
// end.
constexpr float kLastConvertiblePosition = 0.99f;
// Depth counts from 0 and a hop is still allowed at this depth, so a search crosses at most 11
// joints before it settles for the one it has reached.
constexpr int kMaxDistanceSearchDepth = 10;
constexpr double kCurveSearchWidth = 1e-5;       // parameter interval that ends the search
constexpr double kCurveSearchMaxStep = 0.1;      // parameter, so the nearest crossing is found
constexpr double kCurveSearchRadiusTolerance = 0.001; // relative, on squared distance
constexpr double kCurveBeyondWidth = 0.001;      // parameter
// Halving stops at this depth, or once the polygon's excess is below this fraction of its length,
// so that a tolerance too fine for the coordinates' size (rounding) cannot recurse without end.
constexpr int kMaxArcLengthDepth = 40;
constexpr double kArcLengthRelativeFloor = 1e-9;

// Plain square root rather than hypot: the measuring loops run it millions of times and the
// coordinates (32-bit floats) cannot overflow a double's square.
double distance(const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    return std::sqrt(dx * dx + dy * dy);
}

// A cubic is no longer than its control polygon and no shorter than its chord, so their difference
// bounds the error of returning the polygon. The tolerance applies to each final piece and is not
// shared out between the halves, so the total error can exceed it when a curve is split often.
double arclengthAtDepth(const QPointF c[4], double tolerance, int depth)
{
    const double polygon = distance(c[0], c[1]) + distance(c[1], c[2]) + distance(c[2], c[3]);
    const double chord = distance(c[0], c[3]);
    const double excess = polygon - chord;
    if (excess > tolerance && excess > polygon * kArcLengthRelativeFloor && depth < kMaxArcLengthDepth) {
        QPointF first[4], second[4];
        bezsplit(c, first, second);
        return arclengthAtDepth(first, tolerance, depth + 1) + arclengthAtDepth(second, tolerance, depth + 1);
    }
    return polygon;
}

// Guards the callers that go on to read point 0 of element 0 as the place where measuring starts.
bool startsWithMove(const BezierPath& path)
{
    return !path.isEmpty() && path.elementAtIndex(0) == NSMoveToBezierPathElement;
}

// Every segment's length (index k for element k + 1) and their total.
double segmentLengths(const BezierPath& path, std::vector<double>& lengths)
{
    const int n = path.elementCount();
    // A path of one element has no segments and leaves the list empty, which callers must expect
    // before indexing it.
    lengths.resize(size_t(std::max(n - 1, 0)));
    QPointF current = path.pointAt(0, 0);
    double total = 0;
    for (int i = 1; i < n; ++i) {
        lengths[size_t(i - 1)] = segmentLength(path, i, &current);
        total += lengths[size_t(i - 1)];
    }
    return total;
}

// The end point of element index as the distance search takes it: a curve's third point, else
// its point (a close-path's end is its subpath's start).
QPointF searchSegmentStart(const BezierPath& path, int index)
{
    return path.elementEndPoint(index);
}

} // namespace PathMeasurementDetail

// Each coordinate is tested by itself, so points up to about 0.14 apart on a diagonal still count
// as close.
bool arePointsClose(const QPointF& a, const QPointF& b)
{
    using namespace PathMeasurementDetail;
    // In the points' own 32-bit precision, so that points 0.1 apart (as stored) are close.
    const float dx = float(a.x()) - float(b.x()), dy = float(a.y()) - float(b.y());
    return std::abs(dx) <= kCloseTolerance && std::abs(dy) <= kCloseTolerance;
}

// Compares element by element with arePointsClose. Equality is therefore not transitive: a path
// can equal two others that differ from each other by up to twice the tolerance. A null path
// equals nothing.
bool isEqualToBezierPath(const BezierPath& path, const BezierPath* other)
{
    if (!other || other->elementCount() != path.elementCount())
        return false;
    for (int i = 0; i < path.elementCount(); ++i) {
        QPointF a[3], b[3];
        const NSBezierPathElement kind = path.elementAtIndex(i, a);
        if (other->elementAtIndex(i, b) != kind)
            return false;
        // A close-path has no point of its own to compare.
        if (kind == NSClosePathBezierPathElement)
            continue;
        const int points = kind == NSCurveToBezierPathElement ? 3 : 1;
        for (int k = 0; k < points; ++k) {
            if (!arePointsClose(a[k], b[k]))
                return false;
        }
    }
    return true;
}

// An index out of range gives the origin, which can't be told from a real end point there.
QPointF segmentEndPoint(const BezierPath& path, int index)
{
    if (index < 0 || index >= path.elementCount())
        return QPointF();
    switch (path.elementAtIndex(index)) {
    case NSCurveToBezierPathElement: return path.pointAt(index, 2);
    case NSClosePathBezierPathElement:
        // A close-path is taken to end at the path's first point, whichever subpath it belongs to.
        return path.elementAtIndex(0) == NSClosePathBezierPathElement ? QPointF() : path.pointAt(0, 0);
    default: return path.pointAt(index, 0);
    }
}

// currentPoint must hold the end of the element before index, and is moved to this element's end
// for the next call. A move counts as the straight jump to its point. On a bad index or null
// pointer the result is 0 and the point stays as it was.
double segmentLength(const BezierPath& path, int index, QPointF* currentPoint)
{
    using namespace PathMeasurementDetail;
    if (index < 0 || index >= path.elementCount() || !currentPoint)
        return 0;
    const NSBezierPathElement kind = path.elementAtIndex(index);
    if (kind == NSCurveToBezierPathElement) {
        // The start must be copied into c before currentPoint is overwritten.
        const QPointF c[4] = {*currentPoint, path.pointAt(index, 0), path.pointAt(index, 1), path.pointAt(index, 2)};
        *currentPoint = c[3];
        return arclength(c, kSegmentArcTolerance);
    }
    const QPointF end = segmentEndPoint(path, index);
    const double length = QLineF(*currentPoint, end).length();
    *currentPoint = end;
    return length;
}

float segmentLength(const BezierPath& path, int index)
{
    // Element 0 only places the starting point, so it has no length.
    if (index <= 0 || index >= path.elementCount())
        return 0.0f;
    QPointF current = segmentEndPoint(path, index - 1);
    return float(segmentLength(path, index, &current));
}

double bezierLength(const BezierPath& path)
{
    // Without an opening move there is no point to start from, and the path measures 0.
    if (!PathMeasurementDetail::startsWithMove(path))
        return 0;
    QPointF current = path.pointAt(0, 0);
    double total = 0;
    for (int i = 1; i < path.elementCount(); ++i)
        total += segmentLength(path, i, &current);
    return total;
}

// Lists the path as if every segment were a cubic: its start, then two control points and an end
// for each segment, with the last end dropped. That leaves three points per segment: a line from
// (0,0) to (10,0) gives (0,0), (0,0), (10,0). A path that is a single move gives an empty list.
KMPointArray pointArray(const BezierPath& path)
{
    KMPointArray result(nullptr, 0);
    const int n = path.elementCount();
    if (n == 0)
        return result;
    QPointF current = segmentEndPoint(path, 0);
    QPointF subpathStart = current;
    result.addPoint(current);
    bool afterClose = false;
    for (int i = 1; i < n; ++i) {
        QPointF pts[3];
        switch (path.elementAtIndex(i, pts)) {
        case NSMoveToBezierPathElement:
            // A close leaves no end point waiting in the list, so the next subpath's start has to
            // be added. After an open subpath, its last point already fills that slot.
            if (afterClose)
                result.addPoint(pts[0]);
            current = subpathStart = pts[0];
            break;
        case NSLineToBezierPathElement:
            // The line's control points are its own two ends; its end point then follows once more
            // as the segment's end.
            result.addPoint(current);
            result.addPoint(pts[0]);
            result.addPoint(pts[0]);
            current = pts[0];
            break;
        case NSCurveToBezierPathElement:
            result.addPoint(pts[0]);
            result.addPoint(pts[1]);
            result.addPoint(pts[2]);
            current = pts[2];
            break;
        case NSClosePathBezierPathElement:
            // When the outline is already back at its start, the last end repeats the first point
            // and is dropped. Otherwise the closing line adds only its two control points, since
            // its end is the start already listed.
            if (current == subpathStart) {
                result.removePointAtIndex(result.count() - 1);
            } else {
                result.addPoint(current);
                result.addPoint(subpathStart);
            }
            current = subpathStart;
            break;
        }
        afterClose = path.elementAtIndex(i) == NSClosePathBezierPathElement;
    }
    // Drops the last end of an open path, or the lone point of a trailing move after a close.
    if (path.elementAtIndex(n - 1) != NSClosePathBezierPathElement && result.count() > 0)
        result.removePointAtIndex(result.count() - 1);
    return result;
}

// The fraction inside a segment is carried over unchanged, even on curves. With lines of length 30
// and 10, old position 0.75 gives f = 1.5: half of segment 1, so (0.5 * 10 + 30) / 40 = 0.875.
float convertToNewPosition(const BezierPath& path, float oldPosition)
{
    using namespace PathMeasurementDetail;
    if (!startsWithMove(path) || std::isnan(oldPosition))
        return oldPosition; // a stored position that is no number names no place
    std::vector<double> lengths;
    const double total = segmentLengths(path, lengths);
    if (total <= 0 || lengths.empty())
        return 0.0f; // every segment measures 0: no share of the length to name
    // The NaN test above has to come first, because clamp would let NaN through to the conversion
    // to an index.
    const float p = std::clamp(oldPosition, 0.0f, kLastConvertiblePosition);
    const double f = double(lengths.size()) * double(p);
    const size_t k = std::min(size_t(std::floor(f)), lengths.size() - 1);
    double before = 0;
    for (size_t i = 0; i < k; ++i)
        before += lengths[i];
    return float(((f - double(k)) * lengths[k] + before) / total);
}

// Walks the lengths, taking each off the target until one holds the rest. With lines of 30 and 10,
// 0.875 gives a target of 35, then 5 left in segment 1, so (1 + 0.5) / 2 = 0.75.
float convertToOldPosition(const BezierPath& path, float newPosition)
{
    using namespace PathMeasurementDetail;
    if (newPosition <= 0.0f)
        return 0.0f;
    if (newPosition >= 1.0f)
        return 1.0f;
    if (!startsWithMove(path) || path.elementCount() == 1)
        return newPosition;
    std::vector<double> lengths;
    const double total = segmentLengths(path, lengths);
    if (total == 0)
        return newPosition;
    const double segments = double(lengths.size());
    double target = double(newPosition) * total;
    for (size_t k = 0; k < lengths.size(); ++k) {
        // With >=, a target exactly on a joint belongs to the end of the earlier segment, and
        // segments of no length are passed over.
        if (lengths[k] >= target)
            return float((double(k) + (lengths[k] > 0 ? target / lengths[k] : 0.0)) / segments);
        target -= lengths[k];
    }
    return 1.0f; // rounding left a sliver past the last segment: that is the end, not the start
}

// Distance and its sign are measured from the place at position: positive searches towards the
// end, negative towards the start. A result that is not a number from 0 to 1 is replaced by the
// position passed in.
float positionAtDistanceAlongPath(const BezierPath& path, float distance, float position)
{
    const QPointF start = path.getPointForPosition(position, 0.0f);
    const float r = _positionAtDistanceAlongPath(path, distance, start, position, true, 0);
    return std::isfinite(r) && r >= 0.0f && r <= 1.0f ? r : position;
}

// point stays the centre of the search through all recursive calls, while position moves to the
// joint just reached. pointOnPath says that point is the place at position, which holds only for
// the first call.
float _positionAtDistanceAlongPath(const BezierPath& path, float distance, const QPointF& point,
                                   float position, bool pointOnPath, int depth)
{
    using namespace PathMeasurementDetail;
    const int n = path.elementCount();
    if (n < 2 || std::isnan(position))
        return position;
    const double d = distance;
    double p = position;
    if (p <= 0) {
        p = 0;
        if (d <= 0)
            return 0.0f;
    }
    if (p >= 1) {
        p = 1;
        if (d >= 0)
            return 1.0f;
    }
    const double step = 1.0 / (n - 1);
    // At p = 1 the division yields one segment too many, hence the cap at the last element.
    int k = std::min(int(std::floor(p / step)) + 1, n - 1);
    double rangeStart = step * (k - 1);
    // Going backwards from a joint, the segment to search is the one before it. With 5 elements
    // and p = 0.5, k goes from 3 to 2 and the range becomes 0.25 to 0.5.
    if (d < 0 && k > 1 && p == rangeStart) {
        --k;
        rangeStart = step * (k - 1);
    }
    const double rangeEnd = rangeStart + step;
    const QPointF segmentStart = searchSegmentStart(path, k - 1);

    double result;
    QPointF pts[3];
    const NSBezierPathElement kind = path.elementAtIndex(k, pts);
    if (kind == NSLineToBezierPathElement) {
        const QPointF a = segmentStart, b = pts[0];
        const double lineLength = QLineF(a, b).length();
        if (pointOnPath) {
            // A line of no length: any distance lies beyond it.
            result = lineLength > 0 ? p + (step / lineLength) * d
                     : d > 0       ? std::numeric_limits<double>::infinity()
                     : d < 0       ? -std::numeric_limits<double>::infinity()
                                   : p;
        } else {
            // Crosses the line with a circle of radius |d| around point, by solving a quadratic in
            // the fraction s along the line. For point (0,0), d = 5 and a line from (3,0) to
            // (3,10), qa = 100, qb = 0 and qc = -16, so s = 0.4, the place (3,4).
            const QPointF D = b - a, AP = a - point;
            const double qa = D.x() * D.x() + D.y() * D.y();
            const double qb = 2 * (AP.x() * D.x() + AP.y() * D.y());
            const double qc = AP.x() * AP.x() + AP.y() * AP.y() - d * d;
            const double disc = qb * qb - 4 * qa * qc;
            if (disc < 0 || qa == 0)
                return float(p);
            // The larger root is where the line leaves the circle going forwards, the smaller
            // where it leaves going backwards. A root outside 0 to 1 is dealt with by the range
            // checks at the end.
            const double s = d >= 0 ? (-qb + std::sqrt(disc)) / (2 * qa) : (-qb - std::sqrt(disc)) / (2 * qa);
            result = rangeStart + s * step;
        }
    } else if (kind == NSCurveToBezierPathElement) {
        const QPointF c[4] = {segmentStart, pts[0], pts[1], pts[2]};
        const double r2 = d * d;
        const double s0 = (p - rangeStart) / step;
        const bool forwards = d >= 0;
        // The bracket runs from the starting parameter to the segment's end in the direction of
        // travel.
        double lo = forwards ? s0 : 0.0, hi = forwards ? 1.0 : s0;
        const QPointF far = forwards ? c[3] : c[0];
        const double farDistance2 = std::pow(far.x() - point.x(), 2) + std::pow(far.y() - point.y(), 2);
        const bool farInside = farDistance2 < r2;
        double answer = forwards ? hi : lo;
        for (;;) {
            double mid = 0.5 * (lo + hi);
            // Steps at most 0.1 from the near side: from 0 to 1 the first probe is 0.1, not 0.5,
            // so a curve that leaves the circle and returns is less likely to have its first
            // crossing skipped.
            mid = forwards ? std::min(mid, lo + kCurveSearchMaxStep) : std::max(mid, hi - kCurveSearchMaxStep);
            if (hi - lo < kCurveSearchWidth) {
                answer = mid;
                break;
            }
            QPointF first[4];
            splitBezierCurveTo(c, mid, first, nullptr);
            const QPointF q = first[3];
            const double d2 = std::pow(q.x() - point.x(), 2) + std::pow(q.y() - point.y(), 2);
            // The tolerance is on squared distance, so it allows about half as much on the radius:
            // for d = 100, roughly 0.05 points.
            if (std::abs(d2 - r2) < kCurveSearchRadiusTolerance * r2) {
                answer = mid;
                break;
            }
            if (farInside && d2 < r2 && hi - lo < kCurveBeyondWidth) {
                // Values outside 0 to 1 push result past the segment's range, which sends the
                // search on to the neighbouring segment below. This test needs a wider interval
                // than kCurveSearchWidth, or the search would settle at the segment's end first.
                answer = forwards ? 2.0 : -1.0; // the circle is left beyond this segment
                break;
            }
            // Forwards the crossing lies below mid once mid is outside the circle; backwards once
            // mid is inside it.
            const bool crossingBelow = forwards ? d2 > r2 : d2 <= r2;
            (crossingBelow ? hi : lo) = mid;
        }
        result = rangeStart + answer * step;
    } else {
        // Moves and close-paths are not searched, so a search that reaches one stops at the joint
        // before it.
        qWarning("-positionAtDistanceAlongPath:fromPosition: non line or curve segment error");
        return float(p);
    }

    if (result < rangeStart) {
        if (d < 0 && depth <= kMaxDistanceSearchDepth)
            return _positionAtDistanceAlongPath(path, distance, point, float(rangeStart), false, depth + 1);
        return float(rangeStart);
    }
    // Continues from the joint with the same centre. For (0,0) to (3,0) to (3,10) and d = 5, the
    // first line gives about 0.83, beyond its range end 0.5; the second gives 0.5 + 0.4 * 0.5 =
    // 0.7. An overshoot against the direction of travel stops at the joint instead.
    if (result > rangeEnd) {
        if (d > 0 && depth <= kMaxDistanceSearchDepth)
            return _positionAtDistanceAlongPath(path, distance, point, float(rangeEnd), false, depth + 1);
        return float(rangeEnd);
    }
    return float(result);
}

// Splits at parameter 0.5 by repeated midpoints: coordinates 0, 0, 10, 10 become 0, 0, 2.5, 5 and
// 5, 7.5, 10, 10. All of c is read before anything is written, so either output may be the same
// array as c.
void bezsplit(const QPointF c[4], QPointF first[4], QPointF second[4])
{
    const QPointF m01 = (c[0] + c[1]) / 2, m12 = (c[1] + c[2]) / 2, m23 = (c[2] + c[3]) / 2;
    const QPointF m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2;
    const QPointF m0123 = (m012 + m123) / 2;
    const QPointF start = c[0], end = c[3];
    first[0] = start;
    first[1] = m01;
    first[2] = m012;
    first[3] = m0123;
    second[0] = m0123;
    second[1] = m123;
    second[2] = m23;
    second[3] = end;
}

double arclength(const QPointF c[4], double tolerance)
{
    return PathMeasurementDetail::arclengthAtDepth(c, tolerance, 0);
}

// Finds the curve parameter by halving: each level picks the half that holds the distance and
// scales that half's answer into its own range. On an evenly spaced straight curve 100 long,
// distance 75 leaves 25 for the second half, whose midpoint matches: 0.5 + 0.5 * 0.5 = 0.75.
float positionAlongArc(const QPointF c[4], float distance)
{
    using namespace PathMeasurementDetail;
    if (distance < kArcPositionResolution)
        return 0.0f;
    QPointF first[4], second[4];
    bezsplit(c, first, second);
    const double a = arclength(first, kPositionArcTolerance);
    // A half too short to matter also ends the recursion, so a distance beyond the curve's length
    // still stops, at a value near 1.
    if (std::abs(a - distance) < kArcPositionResolution || a < kArcPositionResolution)
        return 0.5f;
    if (distance > a)
        return 0.5f + 0.5f * positionAlongArc(second, float(distance - a));
    return 0.5f * positionAlongArc(first, distance);
}
