/*
 * Appends a hop as a detour from the path's current point to its end, most shapes being built on a
 * and b, the two ends shifted sideways by the height.
 */
#include "lines/LineHopShapes.h"

#include "AppKit/BezierPath.h"

#include <cmath>

void addHopFromPoint(QPointF from, QPointF to, float height, qint32 hopType, BezierPath& path)
{
    using namespace LineHopShapes;
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    // This is d turned a quarter and scaled to height: steps of (10, 0) and (-10, 0) with height 5
    // both give (0, -5). A step of no length leaves it zero and avoids the division.
    QPointF raise;
    if (length > 0)
        raise = d.x() >= 0 ? QPointF(d.y(), -d.x()) * (height / length) : QPointF(-d.y(), d.x()) * (height / length);
    if (hopType >= UnderRoundHop && hopType <= UnderTrapezoidHop)
        raise = -raise;
    const QPointF a = from + raise;
    const QPointF b = to + raise;
    switch (hopType) {
    case RoundHop:
    case UnderRoundHop:
        path.curveToPoint(to, a, b);
        break;
    case SquareHop:
    case UnderSquareHop:
        path.lineToPoint(a);
        path.lineToPoint(b);
        path.lineToPoint(to);
        break;
    case TriangleHop:
    case UnderTriangleHop:
        path.lineToPoint((a + b) / 2);
        path.lineToPoint(to);
        break;
    case TrapezoidHop:
    case UnderTrapezoidHop:
        path.lineToPoint(a + (b - a) / 3);
        path.lineToPoint(b - (b - a) / 3);
        path.lineToPoint(to);
        break;
    case GapHop:
        path.moveToPoint(to);
        break;
    case BarredGapHop:
        path.moveToPoint(from + raise / 2);
        path.lineToPoint(from - raise / 2);
        path.moveToPoint(to + raise / 2);
        path.lineToPoint(to - raise / 2);
        // Leaves the current point where the line goes on.
        path.moveToPoint(to);
        break;
    default:
        break;
    }
}
