// Geometric questions lines, labels and shapes ask of their paths: positions, points, normals,
// hit tests, crossings with a line and lengths. Every segment is handled as a cubic (straight
// ones with control points at the thirds), except where a straight one has a closed-form answer;
// the numerics live in BezierCurve.
#include "AppKit/BezierPath.h"

#include "KytoAppKit/BezierCurve.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace BezierPathQueriesDetail {

// A hairline is still hit this far from its centre line, in points.
constexpr double kMinimumStrokeHitTolerance = 2.0;
constexpr double kRadiansToDegrees = 57.29577951308232;
// A crossing this close outside the query segment's ends (in its own parameter) still counts.
constexpr double kLineEndSlack = 1e-9;
// How far outside its segment's box a crossing may be computed to lie, in points: far above the
// rounding of coordinates of canvas size.
constexpr double kCrossingBoxMargin = 1e-6;

struct OldPosition {
    int segment;
    double parameter;
};

OldPosition resolve(float position, int count)
{
    // A position that is no number (stored documents can hold one) reads as the start.
    const double p = std::isnan(position) ? 0.0 : std::clamp(double(position), 0.0, 1.0);
    const double f = p * (count - 1);
    int k = int(std::floor(f)) + 1;
    if (k > count - 1)
        k = count - 1;
    return {k, f - (k - 1)};
}

// Where the straight segment from s to e meets the infinite line through a and b: its end when
// that end is on the line (the start first), else the point between ends on either side of it.
// The answer a cubic with control points at the thirds gives, without its root search.
bool straightCrossing(const QPointF& s, const QPointF& e, const QPointF& a, const QPointF& b, QPointF* crossing)
{
    const double nx = a.y() - b.y(), ny = b.x() - a.x();
    const double ds = (s.x() - a.x()) * nx + (s.y() - a.y()) * ny;
    const double de = (e.x() - a.x()) * nx + (e.y() - a.y()) * ny;
    if (ds == 0)
        *crossing = s;
    else if (de == 0)
        *crossing = e;
    else if ((ds < 0) != (de < 0))
        *crossing = s + (e - s) * (ds / (ds - de));
    else
        return false;
    return true;
}

} // namespace BezierPathQueriesDetail

void BezierPath::segmentCurve(int index, QPointF c[4]) const
{
    const QPointF start = currentpointForSegment(index);
    c[0] = start;
    if (m_elements[size_t(index)].type == NSCurveToBezierPathElement) {
        c[1] = pointAt(index, 0);
        c[2] = pointAt(index, 1);
        c[3] = pointAt(index, 2);
    } else {
        const QPointF end = elementEndPoint(index);
        c[1] = start + (end - start) / 3.0;
        c[2] = start + (end - start) * (2.0 / 3.0);
        c[3] = end;
    }
}

int BezierPath::nearestDrawnSegment(const QPointF& point, double tolerance, double* parameter) const
{
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    double bestT = 0;
    const double limit = tolerance * tolerance;
    for (int i = 1; i < elementCount(); ++i) {
        if (m_elements[size_t(i)].type == NSMoveToBezierPathElement)
            continue; // a jump between subpaths is not drawn
        QPointF c[4];
        segmentCurve(i, c);
        // Cheap rejection: the curve lies inside its control polygon's box.
        const double minX = std::min({c[0].x(), c[1].x(), c[2].x(), c[3].x()}) - tolerance;
        const double maxX = std::max({c[0].x(), c[1].x(), c[2].x(), c[3].x()}) + tolerance;
        const double minY = std::min({c[0].y(), c[1].y(), c[2].y(), c[3].y()}) - tolerance;
        const double maxY = std::max({c[0].y(), c[1].y(), c[2].y(), c[3].y()}) + tolerance;
        if (point.x() < minX || point.x() > maxX || point.y() < minY || point.y() > maxY)
            continue;
        double d2 = 0;
        const double t = BezierCurve::nearestParameter(c, point, &d2);
        if (d2 <= limit && d2 < bestDistance) {
            bestDistance = d2;
            best = i;
            bestT = t;
        }
    }
    if (parameter)
        *parameter = bestT;
    return best;
}

float BezierPath::getPositionForPoint(const QPointF& point) const
{
    const int n = elementCount();
    if (n < 2)
        return 0.0f;
    double t = 0;
    const int segment = nearestDrawnSegment(point, std::numeric_limits<double>::infinity(), &t);
    if (segment == 0)
        return 0.0f;
    return float((segment - 1 + t) / (n - 1));
}

QPointF BezierPath::getPointForPosition(float position, float offset) const
{
    using namespace BezierPathQueriesDetail;
    const int n = elementCount();
    if (n < 2)
        return n == 1 ? elementEndPoint(0) : QPointF();
    const OldPosition at = resolve(position, n);
    QPointF c[4];
    segmentCurve(at.segment, c);
    QPointF p = BezierCurve::pointAt(c, at.parameter);
    if (offset != 0.0f) {
        const QPointF t = BezierCurve::tangentAt(c, at.parameter);
        p += QPointF(-t.y(), t.x()) * double(offset);
    }
    return p;
}

QPointF BezierPath::getPointForPosition(const KABezierPathPosition& position) const
{
    const int n = elementCount();
    if (n == 0)
        return QPointF();
    if (position.segment <= 0)
        return elementEndPoint(0);
    if (position.segment >= n)
        return elementEndPoint(n - 1);
    QPointF c[4];
    segmentCurve(position.segment, c);
    return BezierCurve::pointAt(c, position.parameter);
}

float BezierPath::getNormalForPosition(float position) const
{
    using namespace BezierPathQueriesDetail;
    const int n = elementCount();
    if (n < 2)
        return 90.0f;
    const OldPosition at = resolve(position, n);
    QPointF c[4];
    segmentCurve(at.segment, c);
    const QPointF t = BezierCurve::tangentAt(c, at.parameter);
    return float(std::atan2(t.y(), t.x()) * kRadiansToDegrees + 90.0);
}

bool BezierPath::isStrokeHitByPoint(const QPointF& point, float padding) const
{
    return segmentHitByPoint(point, padding) != 0;
}

int BezierPath::segmentHitByPoint(const QPointF& point, float padding) const
{
    float ignored = 0;
    return _segmentHitByPoint(point, &ignored, padding);
}

int BezierPath::_segmentHitByPoint(const QPointF& point, float* position, float padding) const
{
    using namespace BezierPathQueriesDetail;
    const double tolerance = std::max(double(m_lineWidth) / 2, kMinimumStrokeHitTolerance)
                             + std::max(double(padding), 0.0);
    double t = 0;
    const int segment = nearestDrawnSegment(point, tolerance, &t);
    if (segment != 0 && position)
        *position = float(t);
    return segment;
}

bool BezierPath::intersectionWithLine(QPointF* intersection, const QPointF& lineStart,
                                      const QPointF& lineEnd) const
{
    using namespace BezierPathQueriesDetail;
    const QPointF dir = lineEnd - lineStart;
    const double len2 = dir.x() * dir.x() + dir.y() * dir.y();
    if (len2 == 0)
        return false;
    bool found = false;
    double bestS = std::numeric_limits<double>::infinity();
    QPointF best;
    // A segment lies inside its control polygon's box and every crossing counted lies on the
    // query segment, lengthened by the slack: a segment whose box misses that segment's box
    // (widened by the slack and a rounding margin) has no crossing to count.
    const double reach = kLineEndSlack * std::sqrt(len2) + kCrossingBoxMargin;
    const double queryMinX = std::min(lineStart.x(), lineEnd.x()) - reach;
    const double queryMaxX = std::max(lineStart.x(), lineEnd.x()) + reach;
    const double queryMinY = std::min(lineStart.y(), lineEnd.y()) - reach;
    const double queryMaxY = std::max(lineStart.y(), lineEnd.y()) + reach;
    for (int i = 1; i < elementCount(); ++i) {
        if (m_elements[size_t(i)].type == NSMoveToBezierPathElement)
            continue;
        const auto consider = [&](const QPointF& p) {
            const QPointF rel = p - lineStart;
            const double s = (rel.x() * dir.x() + rel.y() * dir.y()) / len2;
            if (s >= -kLineEndSlack && s <= 1 + kLineEndSlack && s < bestS) {
                bestS = s;
                best = p;
                found = true;
            }
        };
        const auto missesQuery = [&](std::initializer_list<double> xs, std::initializer_list<double> ys) {
            return std::max(xs) < queryMinX || std::min(xs) > queryMaxX || std::max(ys) < queryMinY
                   || std::min(ys) > queryMaxY;
        };
        if (m_elements[size_t(i)].type != NSCurveToBezierPathElement) {
            const QPointF start = currentpointForSegment(i);
            const QPointF end = elementEndPoint(i);
            QPointF crossing;
            if (!missesQuery({start.x(), end.x()}, {start.y(), end.y()})
                && straightCrossing(start, end, lineStart, lineEnd, &crossing))
                consider(crossing);
            continue;
        }
        QPointF c[4];
        segmentCurve(i, c);
        if (missesQuery({c[0].x(), c[1].x(), c[2].x(), c[3].x()}, {c[0].y(), c[1].y(), c[2].y(), c[3].y()}))
            continue;
        double roots[3];
        const int count = BezierCurve::lineCrossings(c, lineStart, lineEnd, roots);
        for (int r = 0; r < count; ++r)
            consider(BezierCurve::pointAt(c, roots[r]));
    }
    if (found && intersection)
        *intersection = best;
    return found;
}

double BezierPath::lengthToSegment(int segment, double parameter, double* totalLength) const
{
    double total = 0;
    double before = 0;
    const int n = elementCount();
    for (int i = 1; i < n; ++i) {
        QPointF c[4];
        segmentCurve(i, c);
        const double len = BezierCurve::length(c);
        if (i < segment)
            before += len;
        else if (i == segment)
            before += parameter <= 0 ? 0.0 : parameter >= 1 ? len : BezierCurve::length(c, 0.0, parameter);
        total += len;
    }
    if (segment >= n)
        before = total;
    if (totalLength)
        *totalLength = total;
    return before;
}

bool BezierPath::isClockwise() const
{
    return signedArea() < 0;
}

double BezierPath::signedArea() const
{
    // Twice the signed area by Green's theorem: the integral of x dy - y dx round each subpath,
    // exact per cubic segment, plus the straight closing segment back to the subpath's start.
    auto segmentArea = [](const QPointF c[4]) {
        // Exact integral of x y' - y x' over [0, 1] for a cubic (shoelace of a cubic).
        const double x0 = c[0].x(), y0 = c[0].y(), x1 = c[1].x(), y1 = c[1].y();
        const double x2 = c[2].x(), y2 = c[2].y(), x3 = c[3].x(), y3 = c[3].y();
        return (6 * (x0 * y1 - x1 * y0) + 3 * (x0 * y2 - x2 * y0) + (x0 * y3 - x3 * y0)
                + 3 * (x1 * y2 - x2 * y1) + 3 * (x1 * y3 - x3 * y1) + 6 * (x2 * y3 - x3 * y2))
               / 10.0;
    };
    double area = 0;
    QPointF subpathStart, current;
    bool inSubpath = false;
    auto closeSubpath = [&]() {
        if (inSubpath && current != subpathStart)
            area += current.x() * subpathStart.y() - subpathStart.x() * current.y();
        inSubpath = false;
    };
    for (int i = 0; i < elementCount(); ++i) {
        const NSBezierPathElement type = m_elements[size_t(i)].type;
        if (type == NSMoveToBezierPathElement) {
            closeSubpath();
            subpathStart = current = pointAt(i, 0);
            inSubpath = true;
        } else if (type == NSClosePathBezierPathElement) {
            closeSubpath();
            current = subpathStart;
        } else {
            if (!inSubpath) {
                subpathStart = current;
                inSubpath = true;
            }
            QPointF c[4];
            segmentCurve(i, c);
            area += segmentArea(c);
            current = c[3];
        }
    }
    closeSubpath();
    return area / 2;
}
