#pragma once
// The little shapes a hopping line draws where it crosses another line: bridges (round, square,
// triangular, trapezoid) over the lines behind it, or, for the under types, gaps, barred gaps and
// bridges bulging to the other side where it passes under the lines in front.
#include <QPointF>
#include <QtGlobal>

class BezierPath;

namespace LineHopShapes {
// Hop types of a line style.
enum HopType : qint32 {
    NoHops = 0,
    RoundHop = 1,
    SquareHop = 2,
    TriangleHop = 3,
    TrapezoidHop = 4,
    NeverHopped = 100, // no hops, and nobody hops over or under this line
    GapHop = 101,
    BarredGapHop = 102,
    UnderRoundHop = 103,
    UnderSquareHop = 104,
    UnderTriangleHop = 105,
    UnderTrapezoidHop = 106,
};
// Extra height of a hop over the hopping line's stroke width, and the extra half-width of the
// stretch a hop covers over the crossed line's stroke width; also how near an end a crossing
// may lie and still make a hop.
constexpr qreal kHopAllowance = 4.5; // points
} // namespace LineHopShapes

// Appends the hop of hopType from `from` (the path's current point) to `to`, raised by height:
// away from the line toward -y for any step that is not vertical (toward +x for a vertical step
// down the page, -x up it), the other way for the mirrored under types. Unknown types add nothing.
void addHopFromPoint(QPointF from, QPointF to, float height, qint32 hopType, BezierPath& path);
