/*
 * Turns a list of points into a path of horizontal and vertical legs. The walk keeps a current
 * point and a direction code; a step compares that code with the one wanted at the target, draws a
 * corner, a bar or a straight line, and leaves the direction of its last leg for the next step.
 * The bar position query repeats the same tests without drawing, so both must choose the bar's
 * axis alike.
 */
#include "geometry/OrthogonalRoutes.h"

#include "geometry/KMPointArray.h"

#include <cmath>

namespace OrthogonalRoutesDetail {

// A step whose target lies within this distance of the current point on one axis is drawn
// straight, without a corner (points).
constexpr float kAlignedTolerance = 0.5f;

// CornerH goes horizontally to the target's x and then vertically, CornerV the other way round.
// Bar leaves along one axis, crosses on the other and finishes along the first.
enum class Step { CornerH, CornerV, Bar };

// The corner or bar that turns direction a (horizontal) or a (vertical) into w, moving by signs
// sx, sy. Both directions are non-zero and not the nearly aligned case.
Step chooseStep(int a, int w, float sx, float sy)
{
    const QPointF av = biasVector(a), wv = biasVector(w);
    const bool aHorizontal = biasIsHorizontal(a);
    if (a == w) {
        // With equal directions one corner does: leave along a when the target lies ahead,
        // otherwise turn off first so that the route does not double back.
        if (aHorizontal)
            return sx == av.x() ? Step::CornerH : Step::CornerV;
        return sy == av.y() ? Step::CornerV : Step::CornerH;
    }
    if (aHorizontal != biasIsHorizontal(w)) {
        // c1 judges the leg along x and c2 the leg along y. w points away from the target, so the
        // arriving leg has to run against it, hence the minus sign. If the two disagree, no single
        // corner suits both ends and a bar is needed.
        bool c1, c2;
        if (aHorizontal) {
            c1 = sx == av.x();
            c2 = sy == -wv.y();
        } else {
            c1 = sx == -wv.x();
            c2 = sy == av.y();
        }
        if (c1 != c2)
            return Step::Bar;
        if (aHorizontal)
            return c1 ? Step::CornerH : Step::CornerV;
        return c1 ? Step::CornerV : Step::CornerH;
    }
    return Step::Bar;
}

// The bar offset aligned to the line width so that the bar draws crisp.
float alignBarOffset(float d, float lineWidth)
{
    if (lineWidth <= 1)
        return std::nearbyint(d);
    // The remainder picks the rounding: d = 10.3 becomes 10 for width 3 and 9.5 for width 2. A
    // remainder that rounds to 2, as for width 1.8, leaves d unchanged.
    const float r = std::nearbyint(std::fmod(lineWidth, 2.0f));
    if (r == 1)
        return std::nearbyint(d);
    if (r == 0)
        return std::nearbyint(d) - 0.5f;
    return d;
}

} // namespace OrthogonalRoutesDetail

int OrthogonalBias(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    if (std::abs(dx) > std::abs(dy))
        return dx > 0 ? KMBiasIncreasingX : KMBiasDecreasingX;
    if (dy > 0)
        return KMBiasIncreasingY;
    if (dy < 0)
        return KMBiasDecreasingY;
    return KMNoBias;
}

bool biasIsHorizontal(int bias)
{
    return bias == KMBiasIncreasingX || bias == KMBiasDecreasingX;
}

QPointF biasVector(int bias)
{
    switch (bias) {
    case KMBiasDecreasingY: return {0, -1};
    case KMBiasIncreasingY: return {0, 1};
    case KMBiasIncreasingX: return {1, 0};
    case KMBiasDecreasingX: return {-1, 0};
    default: return {0, 0};
    }
}

QPointF oppositeBiasVector(int bias)
{
    return -biasVector(bias);
}

QPointF movePointInDirection(const QPointF& point, int bias, float distance)
{
    const QPointF v = biasVector(bias);
    return QPointF(float(point.x() + v.x() * distance), float(point.y() + v.y() * distance));
}

void replacePathWithOrthogonalLines(BezierPath& path, const KMPointArray& points, int startBias,
                                    int endBias, float standOffDistance, float barPosition)
{
    using namespace OrthogonalRoutesDetail;
    path.removeAllPoints();
    const int n = int(points.count());
    if (n == 0)
        return;
    const QPointF p0 = points.pointAtIndex(0);
    path.moveToPoint(p0);
    QPointF current = p0, lastDrawn = p0;
    auto lineTo = [&](const QPointF& p) {
        path.lineToPoint(p);
        lastDrawn = p;
    };

    int a;
    if (startBias != 0) {
        current = movePointInDirection(current, startBias, standOffDistance);
        lineTo(current);
        a = startBias;
    } else if (n == 2 && endBias != 0) {
        // With a free start, the end's direction is used if it leads from the first point towards
        // the second; otherwise the route leaves on the other axis. From (0, 0) to (100, 50) with
        // endBias 4 this gives 2, and one corner at (0, 50) is enough.
        const QPointF p1 = points.pointAtIndex(1);
        if (endBias == KMBiasDecreasingY && p1.y() < p0.y())
            a = KMBiasDecreasingY;
        else if (endBias == KMBiasIncreasingY && p1.y() > p0.y())
            a = KMBiasIncreasingY;
        else if (endBias == KMBiasIncreasingX && p1.x() > p0.x())
            a = KMBiasIncreasingX;
        else if (endBias == KMBiasDecreasingX && p1.x() < p0.x())
            a = KMBiasDecreasingX;
        else if (biasIsHorizontal(endBias))
            a = p1.y() - p0.y() > 0 ? KMBiasIncreasingY : KMBiasDecreasingY;
        else
            a = p1.x() - p0.x() > 0 ? KMBiasIncreasingX : KMBiasDecreasingX;
    } else {
        a = KMBiasDecreasingY;
    }

    for (int i = 1; i < n; ++i) {
        QPointF target = points.pointAtIndex(i);
        // Points in between ask for no direction of their own. With w equal to a, chooseStep
        // returns a corner, so a bar can arise at the last point alone.
        int w = a;
        if (i == n - 1 && endBias != 0) {
            target = movePointInDirection(target, endBias, standOffDistance);
            w = endBias;
        }
        const float dx = float(target.x() - current.x()), dy = float(target.y() - current.y());
        const float sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
        if (std::abs(dx) <= kAlignedTolerance || std::abs(dy) <= kAlignedTolerance) {
            a = OrthogonalBias(current.x(), current.y(), target.x(), target.y());
        } else {
            switch (chooseStep(a, w, sx, sy)) {
            case Step::CornerH:
                lineTo(QPointF(target.x(), current.y()));
                a = dy > 0 ? KMBiasIncreasingY : KMBiasDecreasingY;
                break;
            case Step::CornerV:
                lineTo(QPointF(current.x(), target.y()));
                a = dx > 0 ? KMBiasIncreasingX : KMBiasDecreasingX;
                break;
            case Step::Bar: {
                const QPointF av = biasVector(a);
                // The bar is horizontal when the route has to move vertically first: a is vertical
                // and leads towards the target, or a is horizontal and leads away from it.
                const bool horizontalBar = biasIsHorizontal(a) ? sx != av.x() : sy == av.y();
                if (horizontalBar) {
                    // The minimum keeps the bar from passing the target: before alignment, dy =
                    // -40 with barPosition 60 gives -40, and with -1 gives -20.
                    float d = barPosition == -1 ? dy / 2 : std::min(barPosition, std::abs(dy)) * sy;
                    d = alignBarOffset(d, path.lineWidth());
                    lineTo(QPointF(current.x(), current.y() + d));
                    lineTo(QPointF(target.x(), current.y() + d));
                    a = dy > 0 ? KMBiasIncreasingY : KMBiasDecreasingY;
                } else {
                    float d = barPosition == -1 ? dx / 2 : std::min(barPosition, std::abs(dx)) * sx;
                    d = alignBarOffset(d, path.lineWidth());
                    lineTo(QPointF(current.x() + d, current.y()));
                    lineTo(QPointF(current.x() + d, target.y()));
                    a = dx > 0 ? KMBiasIncreasingX : KMBiasDecreasingX;
                }
                break;
            }
            }
        }
        // A step may already have ended at the target, and a zero-length line is then left out,
        // except at the last point of a path that still holds nothing but its move-to.
        const bool onlyMove = path.elementCount() == 1;
        if (target != lastDrawn || (onlyMove && i == n - 1))
            lineTo(target);
        current = target;
    }
    // The walk ended at the stand-off point; this leg reaches the real end.
    if (endBias != 0)
        lineTo(points.pointAtIndex(n - 1));
}

// Reads the first two points, so the array must hold both. The result is a length without a sign,
// which the drawing walk adds. From (0, 0) to (100, 60) with directions 3 and 4 and stand-off 10,
// the stood-off ends have x = 10 and x = 90, so the result is 40 and the bar lies at x = 50.
float desiredBarPositionForPoints(const KMPointArray& points, int startBias, int endBias,
                                  float standOffDistance)
{
    using namespace OrthogonalRoutesDetail;
    const QPointF s = movePointInDirection(points.pointAtIndex(0), startBias, standOffDistance);
    const QPointF e = movePointInDirection(points.pointAtIndex(1), endBias, standOffDistance);
    const float dx = float(e.x() - s.x()), dy = float(e.y() - s.y());
    if (std::abs(dx) <= kAlignedTolerance || std::abs(dy) <= kAlignedTolerance || startBias == endBias)
        return -1;
    const float sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    const QPointF av = biasVector(startBias), wv = biasVector(endBias);
    if (biasIsHorizontal(startBias) != biasIsHorizontal(endBias)) {
        bool c1, c2;
        if (biasIsHorizontal(startBias)) {
            c1 = sx == av.x();
            c2 = sy == -wv.y();
        } else {
            c1 = sx == -wv.x();
            c2 = sy == av.y();
        }
        if (c1 == c2)
            return -1;
    }
    const bool alongX = biasIsHorizontal(startBias) ? sx == av.x() : sy != av.y();
    return alongX ? std::abs(dx) / 2 : std::abs(dy) / 2;
}
