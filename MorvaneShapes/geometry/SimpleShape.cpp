/*
 * Decides whether a path is a line, circle, axis-parallel ellipse or axis-parallel rectangle, and
 * fills a record describing it. isSimpleShape chooses by the number of elements: two can only be a
 * line, a path that may hold four curves is tried as an ellipse, and what is left is tried as a
 * rectangle. The ellipse test fits each cubic to a quarter arc on its own, then demands that the
 * four fits agree on centre and radius vectors. The record is written once a test has passed, so a
 * refused path leaves it untouched.
 */
#include "geometry/SimpleShape.h"

#include <array>
#include <cmath>

namespace SimpleShapeDetail {

constexpr double kUnit16 = 1.0 / 65536.0; // 2^-16
constexpr double kUnit14 = 1.0 / 16384.0; // 2^-14
// Compared with a squared length, so the residual vector itself may be up to 0.0001 long.
constexpr double kMaxFitResidual = 1e-8;
// Given to coordEqual4 as its scale: on each axis the four centres may deviate by 100 / 65536,
// about 0.0015, in sum, whatever the size of the figure.
constexpr double kCentreAgreementScale = 100.0;
constexpr double kRadiusAgreement = 0.00005;  // relative to the group's mean
constexpr double kAxisParallelTolerance = 0.00001;
constexpr double kCircleTolerance = 0.0001;   // relative difference of the two radii

// Rows C, s, t of the least-squares solution (pseudo-inverse) of the quarter-arc model, whose
// design matrix has rows P0: (1, 1, 0), P1: (1, 1, k), P2: (1, k, 1), P3: (1, 0, 1) for (C, s, t).
struct QuarterArcWeights {
    std::array<double, 4> center, start, end;
};

const QuarterArcWeights& quarterArcWeights()
{
    // Built on the first call and then shared, since the weights depend on nothing but k. C++ runs
    // this initialiser once even when several threads arrive together.
    static const QuarterArcWeights weights = [] {
        const double k = BezierPath::kQuarterCircleFactor;
        const double a[4][3] = {{1, 1, 0}, {1, 1, k}, {1, k, 1}, {1, 0, 1}};
        // The normal matrix, a transposed times a. Its inverse times a transposed gives the
        // weights.
        double m[3][3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int r = 0; r < 4; ++r)
                    m[i][j] += a[r][i] * a[r][j];
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                           - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                           + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        double inv[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Cofactor of m[j][i] (the inverse is the transposed cofactor matrix over det).
                const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                // Taking the rows and columns cyclically gives each cofactor its sign already, so
                // no alternating factor appears.
                inv[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
            }
        }
        QuarterArcWeights w;
        for (int r = 0; r < 4; ++r) {
            double row[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    row[i] += inv[i][j] * a[r][j];
            // The centre weights sum to 1 and those of s and t to 0: moving the cubic moves the
            // centre and leaves the radius vectors alone.
            w.center[size_t(r)] = row[0];
            w.start[size_t(r)] = row[1];
            w.end[size_t(r)] = row[2];
        }
        return w;
    }();
    return weights;
}

QPointF weighted(const std::array<double, 4>& w, const QPointF c[4])
{
    return w[0] * c[0] + w[1] * c[1] + w[2] * c[2] + w[3] * c[3];
}

// Every member within max(|mean| * kRadiusAgreement, 2^-14) of the mean, which is returned.
bool groupAgrees(const double (&v)[4], double* mean)
{
    const double m = (v[0] + v[1] + v[2] + v[3]) / 4;
    // At a mean of 100 each value may stray by 0.005. Below a mean of about 1.22 the fixed 2^-14
    // takes over, so components near zero are not held to a vanishing tolerance.
    const double allowed = std::max(std::abs(m) * kRadiusAgreement, kUnit14);
    *mean = m;
    for (double x : v) {
        if (std::abs(x - m) > allowed)
            return false;
    }
    return true;
}

// Rebuilds the first count elements as a path of their own, so that a trailing move-to the caller
// has discounted cannot widen the bounds.
QRectF controlPointBoundsOf(const BezierPath& path, int count)
{
    BezierPath head;
    for (int i = 0; i < count; ++i) {
        QPointF pts[3];
        switch (path.elementAtIndex(i, pts)) {
        case NSMoveToBezierPathElement: head.moveToPoint(pts[0]); break;
        case NSLineToBezierPathElement: head.lineToPoint(pts[0]); break;
        // The element lists both control points before the end point, while curveToPoint wants the
        // end point first.
        case NSCurveToBezierPathElement: head.curveToPoint(pts[2], pts[0], pts[1]); break;
        case NSClosePathBezierPathElement: head.closePath(); break;
        }
    }
    return head.controlPointBounds();
}

bool isRectangle(const BezierPath& path, int n, const QRectF& bounds, KMSimpleShape* shape)
{
    // Exactly a move-to, three lines and a close-path that draws the fourth side. An outline with
    // an explicit fourth line before the close has six elements and is refused.
    if (n != 5 || path.elementAtIndex(0) != NSMoveToBezierPathElement
        || path.elementAtIndex(4) != NSClosePathBezierPathElement)
        return false;
    QPointF p[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && path.elementAtIndex(i) != NSLineToBezierPathElement)
            return false;
        p[i] = path.pointAt(i, 0);
    }
    // Each axis is compared on its own extent, so a long thin rectangle keeps a tight tolerance
    // across its short side. A zero extent is not refused here, unlike in isEllipse.
    const double w = bounds.width(), h = bounds.height();
    auto ex = [w](const QPointF& a, const QPointF& b) { return coordEqual(a.x(), b.x(), w); };
    auto ey = [h](const QPointF& a, const QPointF& b) { return coordEqual(a.y(), b.y(), h); };
    // The sides must alternate in direction, and the outline may begin with either kind.
    const bool verticalFirst = ex(p[0], p[1]) && ey(p[1], p[2]) && ex(p[2], p[3]) && ey(p[3], p[0]);
    const bool horizontalFirst = ey(p[0], p[1]) && ex(p[1], p[2]) && ey(p[2], p[3]) && ex(p[3], p[0]);
    if (!verticalFirst && !horizontalFirst)
        return false;
    shape->kind = KMSimpleShape::Rectangle;
    shape->points[0] = p[0];
    shape->points[1] = p[2];
    shape->radius1 = 0;
    shape->radius2 = 0;
    return true;
}

bool isEllipse(const BezierPath& path, const QRectF& bounds, KMSimpleShape* shape)
{
    const double w = bounds.width(), h = bounds.height();
    // A flat outline can fit the arc model with one radius of zero, so it is turned away before
    // the fit.
    if (w == 0 || h == 0 || path.elementAtIndex(0) != NSMoveToBezierPathElement)
        return false;
    const QPointF start = path.pointAt(0, 0);
    QPointF centre[4], s[4], t[4];
    QPointF current = start;
    for (int i = 0; i < 4; ++i) {
        QPointF pts[3];
        if (path.elementAtIndex(i + 1, pts) != NSCurveToBezierPathElement)
            return false;
        const QPointF curve[4] = {current, pts[0], pts[1], pts[2]};
        // A cubic that is no quarter arc ends the test at once; the fitted vectors are kept for
        // the comparison across all four.
        if (fitQuarterArc(curve, &s[i], &t[i], &centre[i]) > kMaxFitResidual)
            return false;
        current = pts[2];
    }
    // The curves must come back to the start by themselves, because the five-element form has no
    // close-path to join them.
    if (!coordEqual(current.x(), start.x(), w) || !coordEqual(current.y(), start.y(), h))
        return false;
    if (!coordEqual4(centre[0].x(), centre[1].x(), centre[2].x(), centre[3].x(), kCentreAgreementScale)
        || !coordEqual4(centre[0].y(), centre[1].y(), centre[2].y(), centre[3].y(), kCentreAgreementScale))
        return false;
    // Going round, each curve's start radius is the previous curve's end radius turned a quarter:
    // t1 = s2 = -t3 = -s4 (to the end of the first curve) and s1 = -t2 = -s3 = t4 (to the start).
    const double ax4[4] = {t[0].x(), s[1].x(), -t[2].x(), -s[3].x()};
    const double ay4[4] = {t[0].y(), s[1].y(), -t[2].y(), -s[3].y()};
    const double bx4[4] = {s[0].x(), -t[1].x(), -s[2].x(), t[3].x()};
    const double by4[4] = {s[0].y(), -t[1].y(), -s[2].y(), t[3].y()};
    // For a circle of radius 10 about the origin, running from (10, 0) through (0, 10), the means
    // are a = (0, 10) and b = (10, 0).
    double ax, ay, bx, by;
    if (!groupAgrees(ax4, &ax) || !groupAgrees(ay4, &ay) || !groupAgrees(bx4, &bx) || !groupAgrees(by4, &by))
        return false;
    // Conjugate radii whose products cancel: a circle in any rotation, or an ellipse with its
    // axes along x and y.
    if (std::abs(ax * ay + bx * by) > (std::abs(ax * ay) + std::abs(bx * by)) * kAxisParallelTolerance)
        return false;
    const QPointF c = (centre[0] + centre[1] + centre[2] + centre[3]) / 4;
    // The points C + a sin u + b cos u reach hypot(ax, bx) sideways and hypot(ay, by) upwards,
    // wherever on the outline the path starts.
    const double rx = std::sqrt(ax * ax + bx * bx), ry = std::sqrt(ay * ay + by * by);
    shape->points[0] = c;
    // With radii near 100 a difference below about 0.02 still makes a circle.
    if (std::abs(rx - ry) < (rx + ry) * kCircleTolerance) {
        shape->kind = KMSimpleShape::Circle;
        shape->radius1 = (rx + ry) / 2;
    } else {
        shape->kind = KMSimpleShape::Ellipse;
        shape->radius1 = rx;
        shape->radius2 = ry;
    }
    return true;
}

} // namespace SimpleShapeDetail

bool coordEqual(double a, double b, double scale)
{
    using namespace SimpleShapeDetail;
    // A width of 200 allows about 0.003. The floor for small scales leaves room for rounding when
    // the extent is zero.
    return std::abs(a - b) <= (scale > 1 ? scale * kUnit16 : kUnit16);
}

bool coordEqual4(double a, double b, double c, double d, double scale)
{
    using namespace SimpleShapeDetail;
    const double m = (a + b + c + d) / 4;
    const double deviation = std::abs(a - m) + std::abs(b - m) + std::abs(c - m) + std::abs(d - m);
    // Both branches meet at scale 4. A lone outlier counts one and a half times: 0, 0, 0, 1 has
    // mean 0.25 and a summed deviation of 1.5.
    return deviation <= (scale > 4 ? scale * kUnit16 : kUnit14);
}

double fitQuarterArc(const QPointF c[4], QPointF* startRadius, QPointF* endRadius, QPointF* center)
{
    using namespace SimpleShapeDetail;
    const QuarterArcWeights& w = quarterArcWeights();
    // Each output is optional, and the residual below does not depend on any of them.
    if (center)
        *center = weighted(w.center, c);
    if (startRadius)
        *startRadius = weighted(w.start, c);
    if (endRadius)
        *endRadius = weighted(w.end, c);
    const double k = BezierPath::kQuarterCircleFactor;
    // In the model P3 - P0 is t - s and P2 - P1 is (1 - k)(t - s), so the two terms cancel for a
    // true quarter arc.
    const QPointF r = (1 - k) * (c[3] - c[0]) - (c[2] - c[1]);
    return r.x() * r.x() + r.y() * r.y();
}

bool isSimpleShape(const BezierPath& path, KMSimpleShape* shape)
{
    using namespace SimpleShapeDetail;
    if (!shape)
        return false;
    int n = path.elementCount();
    if (n < 2)
        return false;
    if (n == 2) {
        QPointF a[3], b[3];
        if (path.elementAtIndex(0, a) != NSMoveToBezierPathElement || path.elementAtIndex(1, b) != NSLineToBezierPathElement)
            return false;
        shape->kind = KMSimpleShape::Line;
        shape->points[0] = a[0];
        shape->points[1] = b[0];
        return true;
    }
    if (path.elementAtIndex(n - 1) == NSMoveToBezierPathElement
        && path.elementAtIndex(n - 2) == NSClosePathBezierPathElement) {
        --n; // a stray move-to after the outline is not part of the figure
        // What remains here is two elements ending in a close-path, which has no side to
        // recognise.
        if (n < 3)
            return false;
    }
    const QRectF bounds = controlPointBoundsOf(path, n);
    // At five elements the last one decides: a curve means an unclosed ellipse outline, a
    // close-path a possible rectangle. A failed ellipse still goes on to isRectangle, which makes
    // its own checks.
    if ((n == 6 || (n == 5 && path.elementAtIndex(4) == NSCurveToBezierPathElement))
        && isEllipse(path, bounds, shape))
        return true;
    return isRectangle(path, n, bounds, shape);
}
