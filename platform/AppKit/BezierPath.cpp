/*
 * Keeps a vector path as a flat list of typed elements with float coordinates, and derives bounds,
 * hit tests and Qt drawing from it. Rectangles, ovals and arcs are reduced to moves, lines, cubic
 * curves and closes added at the end of the list, so an arc depends on the current point left by
 * earlier calls. A close carries no point of its own; code that needs its position looks back for
 * the move that opened the subpath. Filling, stroking and hit testing convert the elements to a
 * QPainterPath on each call, and stroking also turns the line settings into a QPen.
 */
#include "AppKit/BezierPath.h"

#include "KytoAppKit/BezierCurve.h"
#include "KytoAppKit/KACGAddRoundedRect.h"
#include "KytoBase/KBAssert.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <cmath>
#include <cstring>

namespace BezierPathDetail {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kFullTurnDegrees = 360.0;
constexpr double kMaxArcPieceDegrees = 90.0; // longest arc one cubic approximates
// Below this magnitude a turn or a vector counts as degenerate when building tangent arcs.
constexpr double kDegenerateArcEpsilon = 1e-12;

// Widens lo..hi by the turning points of one coordinate of a cubic. The caller must already have
// put both end values in the range, since just the interior of the curve is examined here. For 0,
// 1, 1, 0 the terms are a = 0, b = -2, c = 1, so t = 0.5 and the value 0.75 is added, not the
// control value 1.
void extendWithCubicExtrema(double p0, double p1, double p2, double p3, double& lo, double& hi)
{
    // Roots of the derivative a t^2 + b t + c (divided by 3).
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    auto consider = [&](double t) {
        // Roots outside 0..1 lie on the extension of the curve, not on the drawn part. The negated
        // test also rejects a NaN root.
        if (!(t > 0 && t < 1))
            return;
        const double u = 1 - t;
        const double v = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    // Without a cubic term the derivative is linear with one root, and dividing by 2a would blow
    // up. If b is zero too, the derivative is constant and there is no turning point to add.
    if (std::abs(a) < 1e-12) {
        if (b != 0)
            consider(-c / b);
        return;
    }
    const double disc = b * b - 4 * a * c;
    // No real root means the coordinate runs in one direction, so the end points already bound it.
    if (disc < 0)
        return;
    const double s = std::sqrt(disc);
    consider((-b + s) / (2 * a));
    consider((-b - s) / (2 * a));
}

Qt::PenCapStyle qtCap(NSLineCapStyle cap)
{
    switch (cap) {
    case NSRoundLineCapStyle: return Qt::RoundCap;
    case NSSquareLineCapStyle: return Qt::SquareCap;
    default: return Qt::FlatCap;
    }
}

Qt::PenJoinStyle qtJoin(NSLineJoinStyle join)
{
    switch (join) {
    case NSRoundLineJoinStyle: return Qt::RoundJoin;
    case NSBevelLineJoinStyle: return Qt::BevelJoin;
    default: return Qt::SvgMiterJoin; // falls back to a bevel past the limit
    }
}

// Carries its own starting point, unlike a stored element, so it can be emitted backwards without
// looking at its neighbour. The control points stay at zero for a line.
struct ReversibleSegment {
    NSBezierPathElement type;
    QPointF from, control1, control2, to;
};

struct ReversibleSubpath {
    // Needed for a subpath with no segments, where there is no last segment to take a point from.
    QPointF start;
    std::vector<ReversibleSegment> segments;
    bool closed = false;
};

} // namespace BezierPathDetail

// --- Construction

void BezierPath::append(NSBezierPathElement type, std::initializer_list<QPointF> points)
{
    // The number of points must match the element type; nothing here checks it. Coordinates are
    // narrowed to float, so a point read back may differ slightly from the double passed in.
    Element e{type, {}};
    int i = 0;
    for (const QPointF& p : points) {
        e.coords[size_t(2 * i)] = float(p.x());
        e.coords[size_t(2 * i + 1)] = float(p.y());
        ++i;
    }
    m_elements.push_back(e);
}

void BezierPath::moveToPoint(const QPointF& point) { append(NSMoveToBezierPathElement, {point}); }

void BezierPath::lineToPoint(const QPointF& point) { append(NSLineToBezierPathElement, {point}); }

void BezierPath::curveToPoint(const QPointF& end, const QPointF& control1, const QPointF& control2)
{
    // The end point comes first in the parameters but last in storage: slots 0 and 1 are the
    // controls and slot 2 is the end. The readers below rely on that order.
    append(NSCurveToBezierPathElement, {control1, control2, end});
}

void BezierPath::closePath() { append(NSClosePathBezierPathElement, {}); }

void BezierPath::removeAllPoints() { m_elements.clear(); }

void BezierPath::appendBezierPath(const BezierPath& other)
{
    // Copies the elements as they are, with no connecting line to the other path. This path keeps
    // its own winding rule and line settings.
    m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end());
}

void BezierPath::appendBezierPathWithPoints(const QList<QPointF>& points)
{
    // The first point opens a new subpath even if one is in progress. The polyline is left open,
    // and an empty list adds nothing.
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i == 0)
            moveToPoint(points[i]);
        else
            lineToPoint(points[i]);
    }
}

void BezierPath::appendBezierPathWithRect(const QRectF& rect)
{
    moveToPoint(rect.topLeft());
    lineToPoint(QPointF(rect.right(), rect.top()));
    lineToPoint(rect.bottomRight());
    // The fourth side has no line of its own; the close draws it and joins the corner at the
    // starting point.
    lineToPoint(QPointF(rect.left(), rect.bottom()));
    closePath();
}

void BezierPath::appendBezierPathWithOvalInRect(const QRectF& rect)
{
    const QPointF c = rect.center();
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    const double kx = rx * kQuarterCircleFactor, ky = ry * kQuarterCircleFactor;
    // Starts at the largest x and goes through the largest y first, the direction of increasing
    // angle, as an arc with clockwise false does. The handles are parallel to the axes at the four
    // joints, which keeps the outline smooth there.
    moveToPoint(QPointF(c.x() + rx, c.y()));
    curveToPoint(QPointF(c.x(), c.y() + ry), QPointF(c.x() + rx, c.y() + ky), QPointF(c.x() + kx, c.y() + ry));
    curveToPoint(QPointF(c.x() - rx, c.y()), QPointF(c.x() - kx, c.y() + ry), QPointF(c.x() - rx, c.y() + ky));
    curveToPoint(QPointF(c.x(), c.y() - ry), QPointF(c.x() - rx, c.y() - ky), QPointF(c.x() - kx, c.y() - ry));
    curveToPoint(QPointF(c.x() + rx, c.y()), QPointF(c.x() + kx, c.y() - ry), QPointF(c.x() + rx, c.y() - ky));
    closePath();
}

void BezierPath::appendBezierPathWithArcWithCenter(const QPointF& center, qreal radius,
                                                   qreal startAngle, qreal endAngle, bool clockwise)
{
    using namespace BezierPathDetail;
    // Signed sweep in degrees: positive when not clockwise, negative when clockwise, and at most
    // one full turn. Going from 350 to 10 not clockwise gives diff = -340 and a sweep of 360 - 340
    // = 20; clockwise it stays -340. A difference of 720 is cut to 360.
    double sweep;
    const double diff = endAngle - startAngle;
    if (!clockwise)
        sweep = diff >= 0 ? std::min(diff, kFullTurnDegrees)
                          : kFullTurnDegrees - std::fmod(-diff, kFullTurnDegrees);
    else
        sweep = diff <= 0 ? std::max(diff, -kFullTurnDegrees)
                          : -(kFullTurnDegrees - std::fmod(diff, kFullTurnDegrees));
    auto at = [&](double degrees) {
        const double a = degrees * kDegreesToRadians;
        return center + QPointF(std::cos(a), std::sin(a)) * radius;
    };
    const QPointF start = at(startAngle);
    // Joins the arc to an existing path with a straight line. Either way the current point is now
    // the start of the arc, which the first curve below needs.
    if (isEmpty())
        moveToPoint(start);
    else
        lineToPoint(start);
    // The small subtraction stops rounding noise just above a multiple of 90 from costing an extra
    // piece. A sweep of 200 gives 3 pieces of about 66.7 degrees. A zero sweep gives 0 pieces,
    // leaving just the move or line above.
    const int pieces = int(std::ceil(std::abs(sweep) / kMaxArcPieceDegrees - 1e-9));
    if (pieces <= 0)
        return;
    const double step = sweep / pieces;
    // Handle length as a fraction of the radius, about 0.5523 for a 90 degree piece. It takes the
    // sign of step, so the handles turn round for a clockwise arc without a separate case.
    const double k = 4.0 / 3.0 * std::tan(step * kDegreesToRadians / 4);
    for (int i = 0; i < pieces; ++i) {
        // Both angles are computed from startAngle instead of being accumulated, so rounding
        // errors do not build up from piece to piece.
        const double a0 = (startAngle + step * i) * kDegreesToRadians;
        const double a1 = (startAngle + step * (i + 1)) * kDegreesToRadians;
        const QPointF p0 = center + QPointF(std::cos(a0), std::sin(a0)) * radius;
        const QPointF p3 = center + QPointF(std::cos(a1), std::sin(a1)) * radius;
        // (-sin, cos) is the tangent for increasing angle. The first handle goes forward from p0
        // and the second goes back from p3.
        const QPointF c1 = p0 + QPointF(-std::sin(a0), std::cos(a0)) * (k * radius);
        const QPointF c2 = p3 - QPointF(-std::sin(a1), std::cos(a1)) * (k * radius);
        curveToPoint(p3, c1, c2);
    }
}

void BezierPath::appendBezierPathWithArcFromPoint(const QPointF& point1, const QPointF& point2,
                                                  qreal radius)
{
    using namespace BezierPathDetail;
    // With no current point there is no incoming leg to round off, so the path just starts at the
    // corner.
    if (isEmpty()) {
        moveToPoint(point1);
        return;
    }
    const QPointF p0 = currentPoint();
    // Both legs point away from the corner, so the angle between them is the inner angle of the
    // corner.
    QPointF u = p0 - point1, v = point2 - point1;
    const double lu = std::hypot(u.x(), u.y()), lv = std::hypot(v.x(), v.y());
    // No arc fits a radius of zero or less, or a leg without length, and the divisions below need
    // nonzero lengths. The corner is then drawn sharp.
    if (radius <= 0 || lu < kDegenerateArcEpsilon || lv < kDegenerateArcEpsilon) {
        lineToPoint(point1);
        return;
    }
    u /= lu;
    v /= lv;
    const double cross = u.x() * v.y() - u.y() * v.x();
    // Rounding can push the dot product just past 1, where acos would return NaN.
    const double cosTheta = std::clamp(u.x() * v.x() + u.y() * v.y(), -1.0, 1.0);
    // Parallel legs either continue straight on or fold back. The bisector or the half-angle
    // tangent would then be close to zero and the divisions below would fail.
    if (std::abs(cross) < kDegenerateArcEpsilon) {
        lineToPoint(point1);
        return;
    }
    const double theta = std::acos(cosTheta); // angle between the two legs at the corner
    // Distance from the corner to each touching point. For a right angle and radius 10 it is 10 /
    // tan 45 = 10, with the centre 10 / sin 45 = 14.14 away along the bisector. It is not limited
    // to the leg lengths, so a large radius puts the touching points beyond the legs.
    const double tangent = radius / std::tan(theta / 2);
    QPointF bisector = u + v;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF center = point1 + bisector * (radius / std::sin(theta / 2));
    const QPointF t1 = point1 + u * tangent, t2 = point1 + v * tangent;
    const double a0 = std::atan2(t1.y() - center.y(), t1.x() - center.x()) / kDegreesToRadians;
    const double a1 = std::atan2(t2.y() - center.y(), t2.x() - center.x()) / kDegreesToRadians;
    // The sign of cross picks the short way round. With legs along +x and +y, cross is 1, the
    // angles are -90 and 180, and the clockwise sweep is -(360 - 270) = -90. The path is not empty
    // here, so this call also draws the line from the current point to t1.
    appendBezierPathWithArcWithCenter(center, radius, a0, a1, cross > 0);
}

BezierPath BezierPath::bezierPathWithRect(const QRectF& rect)
{
    BezierPath p;
    p.appendBezierPathWithRect(rect);
    return p;
}

BezierPath BezierPath::bezierPathWithOvalInRect(const QRectF& rect)
{
    BezierPath p;
    p.appendBezierPathWithOvalInRect(rect);
    return p;
}

BezierPath BezierPath::bezierPathWithRoundedRect(const QRectF& rect, qreal radius)
{
    BezierPath p;
    KACGAddRoundedRect(p, rect, radius, radius, radius, radius);
    return p;
}

// --- Element access

NSBezierPathElement BezierPath::elementAtIndex(int index, QPointF* points) const
{
    // Raises on a bad index. The points buffer is optional, but if given it must have room for the
    // points of the element, three for a curve.
    if (index < 0 || index >= elementCount())
        KBRaise(NSRangeException, QStringLiteral("BezierPath element index %1 out of range (%2 elements)")
                                      .arg(index).arg(elementCount()));
    const Element& e = m_elements[size_t(index)];
    if (points) {
        for (int k = 0; k < pointCountFor(e.type); ++k)
            points[k] = QPointF(e.coords[size_t(2 * k)], e.coords[size_t(2 * k + 1)]);
    }
    return e.type;
}

QPointF BezierPath::pointAt(int index, int k) const
{
    // Neither index is checked; callers must pass an existing element and a point its type uses.
    const Element& e = m_elements[size_t(index)];
    return QPointF(e.coords[size_t(2 * k)], e.coords[size_t(2 * k + 1)]);
}

int BezierPath::subpathStartIndex(int index) const
{
    for (int i = index; i >= 0; --i) {
        if (m_elements[size_t(i)].type == NSMoveToBezierPathElement)
            return i;
    }
    // No move was found, so element 0 stands in. It may be of any other type, which callers must
    // allow for.
    return 0;
}

QPointF BezierPath::elementEndPoint(int index) const
{
    // Also serves the empty path: currentPoint() then asks for index -1 and gets (0, 0).
    if (index < 0 || index >= elementCount())
        return QPointF();
    const Element& e = m_elements[size_t(index)];
    switch (e.type) {
    case NSCurveToBezierPathElement: return pointAt(index, 2);
    case NSClosePathBezierPathElement: {
        const int start = subpathStartIndex(index);
        // A path that begins with a close has no starting point to read, so the result is (0, 0).
        return m_elements[size_t(start)].type == NSClosePathBezierPathElement ? QPointF() : pointAt(start, 0);
    }
    default: return pointAt(index, 0);
    }
}

void BezierPath::setAssociatedPoints(const QPointF* points, int index)
{
    if (index < 0 || index >= elementCount())
        KBRaise(NSRangeException, QStringLiteral("BezierPath element index %1 out of range (%2 elements)")
                                      .arg(index).arg(elementCount()));
    Element& e = m_elements[size_t(index)];
    // Replaces the coordinates and keeps the type, so points must supply as many entries as that
    // type uses. Changing a move also shifts the end point of a close that refers back to it.
    for (int k = 0; k < pointCountFor(e.type); ++k) {
        e.coords[size_t(2 * k)] = float(points[k].x());
        e.coords[size_t(2 * k + 1)] = float(points[k].y());
    }
}

QPointF BezierPath::currentPoint() const { return elementEndPoint(elementCount() - 1); }

QPointF BezierPath::currentpointForSegment(int index) const
{
    // An index equal to the element count is allowed and gives the current point. Element 0 has
    // nothing before it, so it gets (0, 0).
    if (index <= 0 || index > elementCount())
        return QPointF();
    return elementEndPoint(index - 1);
}

// --- Geometry

QRectF BezierPath::controlPointBounds() const
{
    // Until a point is seen the zeros are placeholders; taking the minimum against them would pull
    // the origin into the box. Control points count here, so the result can be larger than
    // bounds().
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Element& e : m_elements) {
        for (int k = 0; k < pointCountFor(e.type); ++k) {
            const double x = e.coords[size_t(2 * k)], y = e.coords[size_t(2 * k + 1)];
            if (!any) {
                x0 = x1 = x;
                y0 = y1 = y;
                any = true;
            } else {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    return any ? QRectF(x0, y0, x1 - x0, y1 - y0) : QRectF();
}

QRectF BezierPath::bounds() const
{
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](const QPointF& p) {
        if (!any) {
            x0 = x1 = p.x();
            y0 = y1 = p.y();
            any = true;
        } else {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
    };
    for (int i = 0; i < elementCount(); ++i) {
        const NSBezierPathElement type = m_elements[size_t(i)].type;
        // The closing line joins points that are already counted, so it cannot enlarge the box.
        if (type == NSClosePathBezierPathElement)
            continue;
        if (type == NSCurveToBezierPathElement) {
            // Looked up rather than taken from the previous element's coordinates, because after a
            // close the curve starts at the beginning of the subpath.
            const QPointF s = currentpointForSegment(i);
            const QPointF c1 = pointAt(i, 0), c2 = pointAt(i, 1), e = pointAt(i, 2);
            add(s);
            add(e);
            // Must follow the two add() calls, which put the end points in the range. Each axis is
            // handled alone, as x and y turn at different places on the curve.
            BezierPathDetail::extendWithCubicExtrema(s.x(), c1.x(), c2.x(), e.x(), x0, x1);
            BezierPathDetail::extendWithCubicExtrema(s.y(), c1.y(), c2.y(), e.y(), y0, y1);
        } else {
            add(pointAt(i, 0));
        }
    }
    return any ? QRectF(x0, y0, x1 - x0, y1 - y0) : QRectF();
}

bool BezierPath::containsPoint(const QPointF& point) const
{
    if (isEmpty())
        return false;
    // The converted path carries the winding rule, so that rule decides whether a point in an
    // overlap or a hole is inside.
    return toQPainterPath().contains(point);
}

BezierPath BezierPath::bezierPathByReversingPath() const
{
    using namespace BezierPathDetail;
    // Collects the subpaths first, then writes them out last to first with their segments
    // reversed. Move A, line B, line C, close becomes move C, line B, line A, close.
    std::vector<ReversibleSubpath> subpaths;
    QPointF current, subpathStart;
    bool open = false; // a subpath is being collected
    for (int i = 0; i < elementCount(); ++i) {
        const Element& e = m_elements[size_t(i)];
        switch (e.type) {
        case NSMoveToBezierPathElement:
            current = subpathStart = pointAt(i, 0);
            subpaths.push_back({current, {}, false});
            open = true;
            break;
        case NSLineToBezierPathElement:
        case NSCurveToBezierPathElement: {
            // Drawing straight after a close continues from the start of the closed subpath. That
            // implied start is made explicit here and becomes a move in the result.
            if (!open) {
                subpaths.push_back({current, {}, false});
                subpathStart = current;
                open = true;
            }
            ReversibleSegment s{e.type, current, {}, {}, {}};
            if (e.type == NSLineToBezierPathElement) {
                s.to = pointAt(i, 0);
            } else {
                s.control1 = pointAt(i, 0);
                s.control2 = pointAt(i, 1);
                s.to = pointAt(i, 2);
            }
            current = s.to;
            subpaths.back().segments.push_back(s);
            break;
        }
        case NSClosePathBezierPathElement:
            if (open)
                subpaths.back().closed = true;
            open = false;
            current = subpathStart;
            break;
        }
    }
    // Copying first keeps the winding rule and line settings; just the elements are replaced.
    BezierPath result = *this;
    result.m_elements.clear();
    for (auto it = subpaths.rbegin(); it != subpaths.rend(); ++it) {
        const ReversibleSubpath& sp = *it;
        // A reversed subpath starts where the original ended. A lone move has no segments and is
        // kept at its own point.
        result.moveToPoint(sp.segments.empty() ? sp.start : sp.segments.back().to);
        for (auto s = sp.segments.rbegin(); s != sp.segments.rend(); ++s) {
            // Each segment now ends at its former start. A curve keeps its shape when run
            // backwards if its two control points trade places.
            if (s->type == NSLineToBezierPathElement)
                result.lineToPoint(s->from);
            else
                result.curveToPoint(s->from, s->control2, s->control1);
        }
        if (sp.closed)
            result.closePath();
    }
    return result;
}

void BezierPath::transformUsingAffineTransform(const QTransform& transform)
{
    for (Element& e : m_elements) {
        // Mapping the control points along with the end points is enough, because an affine map of
        // a cubic is the cubic of the mapped points. Line width and dashes are not scaled.
        for (int k = 0; k < pointCountFor(e.type); ++k) {
            const QPointF p = transform.map(QPointF(e.coords[size_t(2 * k)], e.coords[size_t(2 * k + 1)]));
            e.coords[size_t(2 * k)] = float(p.x());
            e.coords[size_t(2 * k + 1)] = float(p.y());
        }
    }
}

void BezierPath::setLineDash(const QList<float>& pattern, float phase)
{
    // Stored as given; pen() does the clamping and scaling. An empty pattern means a solid line.
    m_dashPattern = pattern;
    m_dashPhase = phase;
}

// --- Drawing with Qt

QPainterPath BezierPath::toQPainterPath() const
{
    QPainterPath qp;
    qp.setFillRule(m_windingRule == NSEvenOddWindingRule ? Qt::OddEvenFill : Qt::WindingFill);
    QPointF subpathStart;
    bool needsMove = false; // a drawing element after a close-path restarts at the subpath start
    for (int i = 0; i < elementCount(); ++i) {
        switch (m_elements[size_t(i)].type) {
        case NSMoveToBezierPathElement:
            subpathStart = pointAt(i, 0);
            qp.moveTo(subpathStart);
            needsMove = false;
            break;
        case NSLineToBezierPathElement:
            if (needsMove)
                qp.moveTo(subpathStart);
            needsMove = false;
            qp.lineTo(pointAt(i, 0));
            break;
        case NSCurveToBezierPathElement:
            if (needsMove)
                qp.moveTo(subpathStart);
            needsMove = false;
            qp.cubicTo(pointAt(i, 0), pointAt(i, 1), pointAt(i, 2));
            break;
        case NSClosePathBezierPathElement:
            qp.closeSubpath();
            // The move waits until something is drawn, so a close at the end or before another
            // move adds no stray one-point subpath.
            needsMove = true;
            break;
        }
    }
    return qp;
}

BezierPath BezierPath::fromQPainterPath(const QPainterPath& path)
{
    BezierPath result;
    // Carries over just the fill rule and the outline. Qt has no close element, so a closed
    // subpath comes back with a plain line to its start, and a round trip may not compare equal.
    result.setWindingRule(path.fillRule() == Qt::OddEvenFill ? NSEvenOddWindingRule : NSNonZeroWindingRule);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: result.moveToPoint(e); break;
        case QPainterPath::LineToElement: result.lineToPoint(e); break;
        case QPainterPath::CurveToElement:
            // Qt spreads a cubic over three elements: first control, second control, end. The two
            // data elements are consumed here by skipping ahead, and an incomplete cubic is
            // dropped.
            if (i + 2 < path.elementCount()) {
                result.curveToPoint(path.elementAt(i + 2), e, path.elementAt(i + 1));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement: break;
        }
    }
    return result;
}

QPen BezierPath::pen(const QColor& color) const
{
    QPen p(color);
    // A width of 0 gives Qt's cosmetic pen, drawn one pixel wide at any scale.
    p.setWidthF(m_lineWidth);
    p.setCapStyle(BezierPathDetail::qtCap(m_lineCap));
    p.setJoinStyle(BezierPathDetail::qtJoin(m_lineJoin));
    // Qt measures the miter from the join point in pen widths; ours is miter length / line width.
    p.setMiterLimit(m_miterLimit / 2);
    if (!m_dashPattern.isEmpty()) {
        // Qt's dashes are in pen widths and need an even count; an odd pattern repeats once.
        const double unit = m_lineWidth > 0 ? m_lineWidth : 1.0;
        // With line width 2, the pattern 4, 2, 1 becomes 2, 1, 0.5 and is then doubled to six
        // entries; a phase of 3 becomes 1.5. Negative lengths count as 0, and a zero line width
        // uses a unit of 1 to avoid dividing by zero.
        QList<qreal> dashes;
        for (float d : m_dashPattern)
            dashes.append(std::max(d, 0.0f) / unit);
        if (dashes.size() % 2)
            dashes += dashes;
        p.setDashPattern(dashes);
        p.setDashOffset(m_dashPhase / unit);
    }
    return p;
}

void BezierPath::fill(QPainter& painter, const QColor& color) const
{
    painter.fillPath(toQPainterPath(), color);
}

void BezierPath::stroke(QPainter& painter, const QColor& color) const
{
    painter.strokePath(toQPainterPath(), pen(color));
}

// --- Equality

bool operator==(const BezierPath& a, const BezierPath& b)
{
    // Compares the elements alone, so paths that differ in line width, dashes or winding rule are
    // equal. The float comparison is exact, and the same outline built from different elements is
    // unequal.
    if (a.m_elements.size() != b.m_elements.size())
        return false;
    for (size_t i = 0; i < a.m_elements.size(); ++i) {
        const auto& ea = a.m_elements[i];
        const auto& eb = b.m_elements[i];
        if (ea.type != eb.type)
            return false;
        for (int k = 0; k < 2 * BezierPath::pointCountFor(ea.type); ++k) {
            if (ea.coords[size_t(k)] != eb.coords[size_t(k)])
                return false;
        }
    }
    return true;
}

size_t qHash(const BezierPath& path, size_t seed) noexcept
{
    // Must use nothing that operator== ignores, or equal paths could hash differently. A new field
    // in the comparison may be added here, but one added here has to be in the comparison too.
    size_t h = seed ^ path.m_elements.size();
    for (const auto& e : path.m_elements) {
        h = (h * 1000003u) ^ size_t(e.type);
        for (int k = 0; k < 2 * BezierPath::pointCountFor(e.type); ++k) {
            float v = e.coords[size_t(k)];
            if (v == 0.0f)
                v = 0.0f; // -0 equals +0, so they must hash alike
            quint32 bits;
            // Hashes the exact bit pattern, as converting the float to an integer would merge
            // values that differ in the fraction.
            std::memcpy(&bits, &v, sizeof bits);
            h = (h * 1000003u) ^ bits;
        }
    }
    return h;
}
