/*
 * Builds cubic paths through a list of points, either with tangents worked out as a cardinal
 * spline or with stored control-point offsets. The smooth functions measure the points' deviance
 * first and draw straight lines when it is negligible. The Bézier functions use the caller's
 * offsets when their count suits the points; otherwise they draw a fallback path and read the
 * offsets back from it, so that the array describes what was drawn.
 */
#include "geometry/SmoothCurves.h"

#include "geometry/KMPointArray.h"
#include "geometry/RoundedCorners.h"

#include <cmath>
#include <vector>

namespace SmoothCurvesDetail {

// Below this deviance from their chord the points are treated as collinear.
constexpr float kCollinearDeviance = 0.00001f;
// The tension of the smooth curves through points.
constexpr float kCardinalAlpha = 0.5f;
// The share of a tangent that places a control point; deliberately not exactly a third, which
// stored curves depend on.
constexpr double kTangentShare = 0.3333;

bool isCurved(const KMPointArray& points)
{
    const float deviance = points.deviance();
    // NaN compares false with everything, so without its own test an undefined deviance would be
    // taken for collinear.
    return std::isnan(deviance) || deviance >= kCollinearDeviance;
}

} // namespace SmoothCurvesDetail

void _buildLineFromPoints(BezierPath& path, const QPointF* points, const QPointF* tangents, int count,
                          bool closed)
{
    using SmoothCurvesDetail::kTangentShare;
    // Emptied before the count is checked, so no points means an empty path and not the old one.
    path.removeAllPoints();
    if (count <= 0)
        return;
    path.moveToPoint(points[0]);
    // A closed curve has one segment more: with 4 points, i = 4 wraps to j = 0 and joins the last
    // point to the first.
    const int last = closed ? count : count - 1;
    for (int i = 1; i <= last; ++i) {
        const int j = i % count;
        const QPointF& prev = points[i - 1];
        const QPointF& p = points[j];
        // Coinciding neighbours get a line of no length, as their tangents would otherwise draw a
        // small loop. Each pair still adds one element.
        if (p.x() != prev.x() || p.y() != prev.y())
            path.curveToPoint(p, prev + tangents[i - 1] * kTangentShare, p - tangents[j] * kTangentShare);
        else
            path.lineToPoint(p);
    }
}

void _cardinalSpline(BezierPath& path, const KMPointArray& points, float alpha, bool closed)
{
    const int n = int(points.count());
    std::vector<QPointF> p(n), t(n);
    for (int i = 0; i < n; ++i)
        p[i] = points.pointAtIndex(i);
    if (n >= 2) {
        // An inner tangent follows the chord between both neighbours. With alpha 0.5 and
        // neighbours at (0, 0) and (6, 0) it is (3, 0), which puts the control points 0.9999 from
        // the point.
        for (int i = 1; i <= n - 2; ++i)
            t[i] = (p[i + 1] - p[i - 1]) * alpha;
        // The neighbours wrap round the ends. Two closed points give zero tangents, so the curve
        // runs straight there and back.
        if (closed) {
            t[0] = (p[1] - p[n - 1]) * alpha;
            t[n - 1] = (p[0] - p[n - 2]) * alpha;
        } else {
            // An open end has one neighbour, so it takes the whole chord, not scaled by alpha.
            t[0] = p[1] - p[0];
            t[n - 1] = p[n - 1] - p[n - 2];
        }
    }
    _buildLineFromPoints(path, p.data(), t.data(), n, closed);
}

void replacePathWithContinuousCurve(BezierPath& path, const KMPointArray& points)
{
    if (SmoothCurvesDetail::isCurved(points))
        _cardinalSpline(path, points, SmoothCurvesDetail::kCardinalAlpha, false);
    else
        replacePathWithStraightLines(path, points);
}

void replacePathWithContinuousClosedCurve(BezierPath& path, const KMPointArray& points)
{
    if (SmoothCurvesDetail::isCurved(points)) {
        _cardinalSpline(path, points, SmoothCurvesDetail::kCardinalAlpha, true);
    } else {
        replacePathWithStraightLines(path, points);
        // Without points there is no outline to close.
        if (!path.isEmpty())
            path.closePath();
    }
}

void populateWithRelativeControlPoints(const BezierPath& path, KMPointArray& relative)
{
    relative.removeAllPoints();
    QPointF current;
    QPointF pts[3];
    for (int i = 0; i < path.elementCount(); ++i) {
        switch (path.elementAtIndex(i, pts)) {
        case NSMoveToBezierPathElement:
            current = pts[0];
            break;
        case NSLineToBezierPathElement: {
            // From (0, 0) to (9, 3) this stores (3, 1) and (-3, -1), the control points of a cubic
            // that is a straight line.
            const QPointF third = (pts[0] - current) / 3;
            relative.addPoint(third);
            relative.addPoint(-third);
            current = pts[0];
            break;
        }
        case NSCurveToBezierPathElement:
            relative.addPoint(pts[0] - current);
            relative.addPoint(pts[1] - pts[2]);
            current = pts[2];
            break;
        // Adds no offsets, so the count stays at two for each line or curve element.
        case NSClosePathBezierPathElement:
            break;
        }
    }
}

namespace SmoothCurvesDetail {

// Builds the Bézier line when relative holds two offsets per segment; false otherwise.
bool buildBezierLine(BezierPath& path, const KMPointArray& points, const KMPointArray& relative)
{
    const quint32 m = points.count();
    // Zero is tested first because m - 1 is unsigned and would wrap. Four points need 6 offsets; a
    // single point with none passes and gives a lone move-to. The path is untouched on refusal.
    if (m == 0 || relative.count() != 2 * (m - 1))
        return false;
    path.removeAllPoints();
    path.moveToPoint(points.pointAtIndex(0));
    for (quint32 i = 0; i + 1 < m; ++i) {
        const QPointF a = points.pointAtIndex(i), b = points.pointAtIndex(i + 1);
        // The reverse of populateWithRelativeControlPoints: the first offset counts from the
        // segment's start, the second from its end.
        path.curveToPoint(b, a + relative.pointAtIndex(2 * i), b + relative.pointAtIndex(2 * i + 1));
    }
    return true;
}

} // namespace SmoothCurvesDetail

void replaceStraightPathWithBezierLine(BezierPath& path, const KMPointArray& points, KMPointArray& relative)
{
    if (SmoothCurvesDetail::buildBezierLine(path, points, relative))
        return;
    replacePathWithStraightLines(path, points);
    // Has to follow the redrawing, since the offsets are read from the new path.
    populateWithRelativeControlPoints(path, relative);
}

void replacePathWithBezierLine(BezierPath& path, const KMPointArray& points, KMPointArray& relative)
{
    if (SmoothCurvesDetail::buildBezierLine(path, points, relative))
        return;
    replacePathWithContinuousCurve(path, points);
    populateWithRelativeControlPoints(path, relative);
}
