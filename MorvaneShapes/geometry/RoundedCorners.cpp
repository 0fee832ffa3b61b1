/*
 * Rounds the corners of straight-line paths with tangent arcs, and shifts horizontal and vertical
 * lines onto the device pixel grid. replaceCornersWithRadius walks the elements and calls
 * getRadiusFor for each corner between two straight segments; that function fits the arc, appends
 * it and reports the radius, or 0 to keep the corner sharp. The corner at the start of a closed
 * path is measured first but drawn last, when the close-path is reached. pathWithNonFuzzyLines
 * works on a copy of the path and reads the original alongside it, moving both ends of a line
 * together.
 */
#include "geometry/RoundedCorners.h"

#include "geometry/KMPointArray.h"
#include "geometry/Subpaths.h"

#include <algorithm>
#include <cmath>

namespace RoundedCornersDetail {

constexpr double kRadiansToDegrees = 180.0 / M_PI;
// Below this sine of the turn the path runs on almost straight and the corner stays sharp.
constexpr double kStraightSine = 0.00001;
// The smallest usable tangent length: an eighth of the line width, and never below this (points).
constexpr float kMinTangentLength = 0.01f;

// Where a straight segment is moved to so that its stroke covers whole device pixels: a stroke an
// even number of pixels wide is centred on a pixel boundary (the nearest, ties to even), one an
// odd number wide on the centre of the pixel holding the coordinate. A boundary for a 1-pixel
// stroke would smear it over two half-covered pixels.
struct PixelSnap {
    double k;            // device pixels per point
    bool onPixelCentres; // the stroke is an odd number of pixels wide
    double operator()(double v) const
    {
        // At 2 pixels per point, 10.3 is pixel coordinate 20.6: an odd stroke goes to 20.5, which
        // is 10.25, and an even one to 21, which is 10.5. Snapping a snapped value again leaves it
        // in place, which matters because neighbouring segments share points.
        return onPixelCentres ? (std::floor(v * k) + 0.5) / k : std::nearbyint(v * k) / k;
    }
};

// A stroke thinner than a pixel still covers one.
bool isOddPixelWidth(double lineWidth, double k)
{
    // At 2 pixels per point a 1-point line is 2 pixels wide, so even; a width of 0.25 rounds to 0,
    // is raised to 1 and counts as odd.
    const double pixels = std::max(1.0, std::nearbyint(double(lineWidth) * k));
    return std::fmod(pixels, 2.0) == 1.0;
}

} // namespace RoundedCornersDetail

void replacePathWithStraightLines(BezierPath& path, const KMPointArray& points)
{
    path.removeAllPoints();
    for (quint32 i = 0; i < points.count(); ++i) {
        if (i == 0)
            path.moveToPoint(points.pointAtIndex(0));
        else
            path.lineToPoint(points.pointAtIndex(i));
    }
}

float getRadiusFor(const BezierPath& receiver, const QPointF& before, const QPointF& middle,
                   QPointF* after, float maxRadius, bool halfBefore, bool halfAfter,
                   BezierPath* appendArc)
{
    using namespace RoundedCornersDetail;
    const double ax = before.x() - middle.x(), ay = before.y() - middle.y();
    const double bx = after->x() - middle.x(), by = after->y() - middle.y();
    const double lenA = std::hypot(ax, ay), lenB = std::hypot(bx, by);
    const double usable = std::min(halfBefore ? lenA / 2 : lenA, halfAfter ? lenB / 2 : lenB);
    const double minimum = std::max(double(receiver.lineWidth()) / 8, double(kMinTangentLength));
    // Cosine of the angle between the two arms: -1 when the path runs straight on, 1 when it
    // doubles back. An arm of length 0 also gives 1, and the test below then returns before it
    // divides by lenA * lenB.
    const double cosine = (lenA > 0 && lenB > 0) ? (ax * bx + ay * by) / (lenA * lenB) : 1.0;
    const double cross = ay * bx - ax * by;
    if (usable <= minimum || std::abs(cosine) >= 1
        || (cosine < 0 && std::abs(cross) / (lenA * lenB) < kStraightSine)) {
        *after = middle;
        return 0;
    }
    // Cosine and sine of half the angle between the arms. An arc of radius R touches the arms at t
    // = R * c / s from the corner, so the comparison below asks whether t fits into usable. At a
    // right angle, radius 10 gives t = 10.
    const double c = std::sqrt((cosine + 1) / 2);
    const double s = std::sqrt((1 - cosine) / 2);
    const QPointF dirA(ax / lenA, ay / lenA), dirB(bx / lenB, by / lenB);
    double R = maxRadius, t;
    QPointF centre;
    if (c * maxRadius <= usable * s) {
        t = c * R / s;
        // Both formulas put the centre at R / s from the corner, on the line halving the angle.
        // dirA + dirB shrinks to nothing as the path straightens, and dirB - dirA as it doubles
        // back, so each case uses the longer, more accurate vector.
        if (cosine > 0) {
            centre = middle + (dirA + dirB) * ((R / s) / (2 * c));
        } else {
            const double k = std::copysign(std::abs(R / (1 - cosine)), -cross);
            centre = middle + QPointF((dirB.y() - dirA.y()) * k, (dirA.x() - dirB.x()) * k);
        }
    } else {
        // The full radius does not fit, so the tangent length is fixed and the radius follows from
        // it: a right angle with 5 points usable and maxRadius 10 gets radius 5.
        t = usable;
        R = (t / c) * s;
        centre = middle + (dirA + dirB) * (t / (cosine + 1));
    }
    if (appendArc) {
        // These are the directions from the centre to the two tangent points, at right angles to
        // the arms. Coming from the left and turning towards positive y gives -90 to 0 degrees; a
        // turn the other way has its centre on the opposite side, hence the added 180.
        double startAngle = std::atan2(ax, -ay) * kRadiansToDegrees;
        double endAngle = std::atan2(-bx, by) * kRadiansToDegrees;
        const bool clockwise = cross < 0;
        if (clockwise) {
            startAngle += 180;
            endAngle += 180;
        }
        appendArc->appendBezierPathWithArcWithCenter(centre, R, startAngle, endAngle, clockwise);
    }
    *after = middle + QPointF(bx, by) * (t / lenB);
    return float(R);
}

BezierPath replaceCornersWithRadius(const BezierPath& receiver, float radius, bool closedShape)
{
    if (radius <= 0 || receiver.isEmpty())
        return receiver;
    // A trailing move-to draws nothing and is ignored.
    int count = receiver.elementCount();
    if (count > 1 && receiver.elementAtIndex(count - 1) == NSMoveToBezierPathElement)
        --count;
    if (count == 1 && receiver.elementAtIndex(0) == NSMoveToBezierPathElement)
        return receiver;
    // A close-path before the last element means several subpaths. The recursion ends only if
    // divideMultiplePaths returns pieces whose close-path, if there is one, comes last.
    for (int i = 0; i < count - 1; ++i) {
        if (receiver.elementAtIndex(i) == NSClosePathBezierPathElement) {
            BezierPath result;
            result.setLineWidth(receiver.lineWidth());
            for (BezierPath piece : divideMultiplePaths(receiver)) {
                piece.setLineWidth(receiver.lineWidth());
                result.appendBezierPath(replaceCornersWithRadius(piece, radius, closedShape));
            }
            return result;
        }
    }

    QPointF pts[3];
    auto type = [&](int i) { return receiver.elementAtIndex(i); };
    auto endOf = [&](int i) { return receiver.elementEndPoint(i); };
    const QPointF first = receiver.pointAt(0);
    const NSBezierPathElement last = type(count - 1);
    bool closed = closedShape;
    // Without a close-path, the caller's closedShape holds only if the last segment ends exactly
    // on the first point.
    if (type(0) == NSMoveToBezierPathElement && last != NSClosePathBezierPathElement) {
        const bool endsAtStart = (last == NSLineToBezierPathElement || last == NSCurveToBezierPathElement)
                                 && endOf(count - 1) == first;
        if (!endsAtStart)
            closed = false;
    }

    BezierPath result;
    // getRadiusFor is given result as its receiver and reads the line width from it, so this has
    // to come before the loop.
    result.setLineWidth(receiver.lineWidth());
    QPointF current, subpathStart, firstArcStart;
    float firstRadius = 0;
    for (int i = 0; i < count; ++i) {
        const NSBezierPathElement t = receiver.elementAtIndex(i, pts);
        switch (t) {
        case NSLineToBezierPathElement: {
            const QPointF q = pts[0];
            const bool hasNext = i + 1 < count;
            const NSBezierPathElement next = hasNext ? type(i + 1) : NSMoveToBezierPathElement;
            if (hasNext && (next == NSLineToBezierPathElement || next == NSClosePathBezierPathElement)) {
                QPointF after = next == NSLineToBezierPathElement ? receiver.pointAt(i + 1) : subpathStart;
                // Two neighbouring corners share a segment, each using at most half. The outer
                // ends of an open path have no corner, so its first and last segments are fully
                // available: with two segments of 100 points the one corner may use 100 on both
                // sides.
                const bool halfBefore = closed || i != 1;
                const bool halfAfter = closed || i != count - 2;
                if (getRadiusFor(result, current, q, &after, radius, halfBefore, halfAfter, &result) == 0)
                    result.lineToPoint(q);
            } else {
                result.lineToPoint(q);
            }
            // The original corner, not the end of the arc: the next corner measures its half from
            // the full segment.
            current = q;
            break;
        }
        case NSMoveToBezierPathElement: {
            subpathStart = current = pts[0];
            const bool startCorner = i == 0 && closed && count > 1 && type(1) == NSLineToBezierPathElement
                                     && (last == NSLineToBezierPathElement || last == NSClosePathBezierPathElement);
            if (startCorner) {
                const QPointF before = last == NSClosePathBezierPathElement ? endOf(count - 2) : endOf(count - 1);
                QPointF after = receiver.pointAt(1);
                // No arc is appended here, because the path has no current point yet. The path
                // begins where this arc will end, and the close-path case draws the arc with the
                // values kept below.
                const float r = getRadiusFor(result, before, pts[0], &after, radius, true, true, nullptr);
                if (r > 0) {
                    result.moveToPoint(after);
                    firstArcStart = after;
                    firstRadius = r;
                    break;
                }
            }
            result.moveToPoint(pts[0]);
            break;
        }
        case NSCurveToBezierPathElement:
            result.curveToPoint(pts[2], pts[0], pts[1]);
            current = pts[2];
            break;
        case NSClosePathBezierPathElement:
            // Runs from the last segment around the original start corner to the point where the
            // path began, so the close-path has no gap left to bridge.
            if (firstRadius > 0)
                result.appendBezierPathWithArcFromPoint(subpathStart, firstArcStart, firstRadius);
            result.closePath();
            current = subpathStart;
            break;
        }
    }
    return result;
}

BezierPath pathWithNonFuzzyLines(const BezierPath& path, float deviceScale, float lineWidth)
{
    using namespace RoundedCornersDetail;
    BezierPath copy = path;
    const double k = deviceScale;
    if (!(k > 0) || !std::isfinite(k))
        return copy;
    const PixelSnap snap{k, isOddPixelWidth(lineWidth, k)};
    QPointF current, start; // unsnapped, as in the receiver
    int moveIndex = -1;
    bool inSubpath = false;
    QPointF pts[3];
    // The previous element's end point in the copy (its point, or a curve's end).
    auto snapPreviousEnd = [&](int i, bool xAxis) {
        if (i <= 0)
            return;
        QPointF prev[3];
        const NSBezierPathElement t = copy.elementAtIndex(i - 1, prev);
        if (t == NSClosePathBezierPathElement)
            return;
        // The end point is shared with the line being snapped, so it has to move too or the line
        // would become slanted. A curve's control points stay where they are.
        QPointF& p = t == NSCurveToBezierPathElement ? prev[2] : prev[0];
        if (xAxis)
            p.setX(snap(p.x()));
        else
            p.setY(snap(p.y()));
        copy.setAssociatedPoints(prev, i - 1);
    };
    auto snapMoveTo = [&](bool xAxis) {
        if (moveIndex < 0)
            return;
        QPointF p = copy.pointAt(moveIndex);
        if (xAxis)
            p.setX(snap(p.x()));
        else
            p.setY(snap(p.y()));
        copy.setAssociatedPoints(&p, moveIndex);
    };
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        switch (path.elementAtIndex(i, pts)) {
        case NSMoveToBezierPathElement:
            current = pts[0];
            if (!inSubpath) {
                start = pts[0];
                moveIndex = i;
                inSubpath = true;
            }
            break;
        case NSLineToBezierPathElement: {
            const QPointF q = pts[0];
            QPointF snapped = copy.pointAt(i);
            // Compares the receiver's coordinates, not the copy's: at 1 pixel per point and an odd
            // width, 10.1 and 10.2 both snap to 10.5, and a slightly slanted line would pass for a
            // vertical one.
            if (q.x() == current.x()) {
                snapped.setX(snap(snapped.x()));
                snapPreviousEnd(i, true);
            }
            if (q.y() == current.y()) {
                snapped.setY(snap(snapped.y()));
                snapPreviousEnd(i, false);
            }
            copy.setAssociatedPoints(&snapped, i);
            // A path may return to its start without a close-path. When the last point shares a
            // coordinate with the start, both are snapped, so that they still agree.
            if (i == count - 1) {
                if (q.x() == start.x()) {
                    snapped.setX(snap(snapped.x()));
                    snapMoveTo(true);
                }
                if (q.y() == start.y()) {
                    snapped.setY(snap(snapped.y()));
                    snapMoveTo(false);
                }
                copy.setAssociatedPoints(&snapped, i);
            }
            current = q;
            break;
        }
        case NSClosePathBezierPathElement:
            // The closing segment has no points of its own; it runs from the previous element's
            // end to the move-to, so those two are moved.
            if (current.x() == start.x()) {
                snapMoveTo(true);
                snapPreviousEnd(i, true);
            }
            if (current.y() == start.y()) {
                snapMoveTo(false);
                snapPreviousEnd(i, false);
            }
            current = start;
            inSubpath = false;
            break;
        case NSCurveToBezierPathElement:
            current = pts[2];
            break;
        }
    }
    return copy;
}
