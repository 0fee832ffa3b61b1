#pragma once
// Cubic Bézier segments given as four points (start, control 1, control 2, end): evaluation,
// splitting and the few numerical helpers the path queries share.
#include <QPointF>

// Splits the cubic at parameter t (de Casteljau) into the piece before and the piece after it;
// either output may be null. The pieces meet exactly at the split point.
void splitBezierCurveTo(const QPointF curve[4], double t, QPointF first[4], QPointF second[4]);

namespace BezierCurve {

QPointF pointAt(const QPointF curve[4], double t);
// First derivative dB/dt.
QPointF derivativeAt(const QPointF curve[4], double t);
// Unit tangent at t; where the derivative vanishes (a control point on an end point) the direction
// towards the next distinct point is taken, and for a curve collapsed to a point (1, 0).
QPointF tangentAt(const QPointF curve[4], double t);
// Arc length between parameters t0 and t1 by Gauss-Legendre quadrature of |B'(t)|, five nodes on
// each of kLengthPieces equal parameter pieces; exact for lines, within ~1e-7 relative for the
// smooth curves of drawings.
double length(const QPointF curve[4], double t0 = 0.0, double t1 = 1.0);
// The parameter of the curve point nearest to point and its squared distance. Coarse sampling;
// each sampled local minimum narrowed by golden-section search and polished by Newton steps on
// (B(t) - P) . B'(t) = 0.
double nearestParameter(const QPointF curve[4], const QPointF& point, double* squaredDistance);
// Parameters in [0, 1] where the cubic crosses the infinite line through a and b, in increasing
// order; at most three. The curve is split at the extrema of its signed distance to the line and
// each monotone piece is bisected.
int lineCrossings(const QPointF curve[4], const QPointF& a, const QPointF& b, double out[3]);

} // namespace BezierCurve
