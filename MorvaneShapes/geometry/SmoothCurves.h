#pragma once
// Smooth curves through points (cardinal splines) and Bézier lines kept as relative control
// points: the curved and Bézier paths of connector lines and the outlines of Bézier shapes.
#include "AppKit/BezierPath.h"

class KMPointArray;

// Replaces the path with an open smooth curve through the points, or straight lines when the
// points are (almost) collinear.
void replacePathWithContinuousCurve(BezierPath& path, const KMPointArray& points);
// The closed variant: no close-path element is added to the curve; straight lines are closed.
void replacePathWithContinuousClosedCurve(BezierPath& path, const KMPointArray& points);
// Tangents of the cardinal spline with the given tension, then _buildLineFromPoints.
void _cardinalSpline(BezierPath& path, const KMPointArray& points, float alpha, bool closed);
// Replaces the path with the cubic curve through points with the given tangents.
void _buildLineFromPoints(BezierPath& path, const QPointF* points, const QPointF* tangents, int count,
                          bool closed);
// Empties relative and fills it with two offsets per segment: the first control point from the
// segment's start, the second from its end (thirds of the chord for straight segments).
void populateWithRelativeControlPoints(const BezierPath& path, KMPointArray& relative);
// Replaces the path with the Bézier line through points using the relative control points; when
// their count is not 2(m - 1), falls back to straight lines and refills relative from them.
void replaceStraightPathWithBezierLine(BezierPath& path, const KMPointArray& points, KMPointArray& relative);
// As above, but the fallback is the open smooth curve through the points.
void replacePathWithBezierLine(BezierPath& path, const KMPointArray& points, KMPointArray& relative);
