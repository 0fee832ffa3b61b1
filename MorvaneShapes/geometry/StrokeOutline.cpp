/*
 * Outlines a stroked polyline by walking it twice, out along one side and back along the other
 * with the normals negated. strokepathForPoints first drops repeated neighbours and gives each
 * segment a normal half the stroke width long, then moves to the first corner and runs strokePass
 * once for each sign. A pass draws the joins at the inner points and then the cap at its end, so
 * the second pass finishes at the first point, where the path is closed.
 */
#include "geometry/StrokeOutline.h"

#include "geometry/KMPointArray.h"

#include <cmath>
#include <vector>

namespace StrokeOutlineDetail {

constexpr double kRadiansToDegrees = 180.0 / M_PI;

double angleOf(const QPointF& v)
{
    return std::atan2(v.y(), v.x()) * kRadiansToDegrees;
}

// One pass along the polyline on the side of the normals times sign, from the far end of the
// first segment to the last point, ending with that end's cap.
void strokePass(BezierPath& path, const std::vector<QPointF>& pts, const std::vector<QPointF>& normals,
                double sign, unsigned cap, unsigned join, double h, double miterLimit)
{
    const int n = int(pts.size());
    const int segments = n - 1;
    // Walk the points in pass order: forward visits 1..n-1, backward n-2..0.
    for (int step = 1; step <= segments; ++step) {
        // With five points the backward pass visits 3, 2, 1 and 0.
        const int v = sign > 0 ? step : segments - step;
        // The incoming segment of v in pass order and, for an interior point, the outgoing one.
        const int inSeg = sign > 0 ? v - 1 : v;
        const QPointF nIn = normals[inSeg] * sign;
        const QPointF V = pts[v];
        if (step < segments) {
            const int outSeg = sign > 0 ? v : v - 1;
            const QPointF nOut = normals[outSeg] * sign;
            const double C = h * h;
            const QPointF sum = nIn + nOut;
            const double D = sum.x() * sum.x() + sum.y() * sum.y();
            // A positive cross product means the line turns towards this side. The offset edges
            // then cross, so their meeting point is used whatever the join style.
            const bool inner = nIn.x() * nOut.y() > nIn.y() * nOut.x();
            const double limitTerm = C / miterLimit;
            // A line that doubles back on itself has opposite normals and D = 0, hence no meeting
            // point; it goes to the round or bevel branch.
            if (D > 0 && (inner || (join == NSMiterLineJoinStyle && D >= 4 * limitTerm * limitTerm))) {
                // The sum of the normals points along the bisector, and this scaling stretches it
                // to where the offset edges meet. With h = 1 and normals (0, 1) and (-1, 0), D is
                // 2 and the corner lies at V + (-1, 1).
                path.lineToPoint(V + sum * (2 * C / D));
            } else if (join == NSRoundLineJoinStyle) {
                path.appendBezierPathWithArcWithCenter(V, h, angleOf(nIn), angleOf(nOut), true);
            } else {
                // Also the way out for a miter that fails the limit test.
                path.lineToPoint(V + nIn);
                path.lineToPoint(V + nOut);
            }
        } else {
            const QPointF& nEnd = nIn;
            switch (cap) {
            case NSRoundLineCapStyle:
                path.appendBezierPathWithArcWithCenter(V, h, angleOf(nEnd), angleOf(nEnd) + 180, true);
                break;
            case NSButtLineCapStyle:
                path.lineToPoint(V + nEnd);
                path.lineToPoint(V - nEnd);
                break;
            case NSSquareLineCapStyle: {
                // The normal turned back into the direction of travel: for normal (0, 2) it is (2,
                // 0), which carries the cap half a width past the end.
                const QPointF push(nEnd.y(), -nEnd.x());
                path.lineToPoint(V + nEnd + push);
                path.lineToPoint(V - nEnd + push);
                break;
            }
            default:
                break;
            }
        }
    }
}

} // namespace StrokeOutlineDetail

BezierPath strokepathForPoints(const KMPointArray& points, unsigned lineCap, unsigned lineJoin,
                               float width, float miterLimit)
{
    using namespace StrokeOutlineDetail;
    BezierPath path;
    std::vector<QPointF> pts;
    pts.reserve(points.count());
    for (quint32 i = 0; i < points.count(); ++i) {
        const QPointF p = points.pointAtIndex(i);
        // Drops repeats in a row, which keeps the division by length below away from zero; a line
        // may still return to an earlier point.
        if (pts.empty() || pts.back() != p)
            pts.push_back(p);
    }
    const double h = double(width) / 2;
    if (points.count() == 0)
        return path;
    // With a single position there is no direction: a round cap gives a disc, other caps an empty
    // path.
    if (pts.size() == 1) {
        if (lineCap == NSRoundLineCapStyle)
            path.appendBezierPathWithOvalInRect(QRectF(pts[0].x() - h, pts[0].y() - h, 2 * h, 2 * h));
        return path;
    }
    std::vector<QPointF> normals(pts.size() - 1);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const QPointF& a = pts[i];
        const QPointF& b = pts[i + 1];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        // From (0, 0) to (10, 0) at width 4 this is (0, 10) * 0.2 = (0, 2).
        normals[i] = QPointF(a.y() - b.y(), b.x() - a.x()) * (h / length);
    }
    path.moveToPoint(pts[0] + normals[0]);
    strokePass(path, pts, normals, +1, lineCap, lineJoin, h, miterLimit);
    strokePass(path, pts, normals, -1, lineCap, lineJoin, h, miterLimit);
    path.closePath();
    return path;
}
