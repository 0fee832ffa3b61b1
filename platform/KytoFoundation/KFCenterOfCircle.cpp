/*
 * Finds the point equidistant from three points with a closed-form solution, using coordinates
 * shifted so that a is the origin.
 */
#include "KytoFoundation/KFCenterOfCircle.h"

#include <limits>

QPointF KFCenterOfCircleFromThreePoints(const QPointF& a, const QPointF& b, const QPointF& c)
{
    // Intersection of the perpendicular bisectors, relative to a for precision.
    const double bx = b.x() - a.x(), by = b.y() - a.y();
    const double cx = c.x() - a.x(), cy = c.y() - a.y();
    // Twice the cross product of the edges from a; zero when they are parallel or one has no
    // length.
    const double d = 2.0 * (bx * cy - by * cx);
    if (d == 0.0)
        return QPointF(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    return QPointF(a.x() + (cy * b2 - by * c2) / d, a.y() + (bx * c2 - cx * b2) / d);
}
