#pragma once
// Polylines with their corners replaced by circular arcs, and crisp axis-parallel segments.
#include "AppKit/BezierPath.h"

class KMPointArray;

// Replaces the path's elements: move-to the first point, line-to each further point.
void replacePathWithStraightLines(BezierPath& path, const KMPointArray& points);

// Rounds the corner at middle between before and *after with at most maxRadius. halfBefore and
// halfAfter limit the arc to half of the adjoining segment (the other half belongs to the next
// corner). Appends the arc to appendArc when given (with a line to its start) and moves *after to
// the arc's end on the following segment. Returns the radius used, 0 for a sharp corner. The
// receiver supplies the line width below which a corner is too small to round.
float getRadiusFor(const BezierPath& receiver, const QPointF& before, const QPointF& middle,
                   QPointF* after, float maxRadius, bool halfBefore, bool halfAfter,
                   BezierPath* appendArc);

// A new path with every corner between straight segments rounded by radius, or a copy of the
// path when nothing applies. Several subpaths are rounded one by one.
BezierPath replaceCornersWithRadius(const BezierPath& path, float radius, bool closedShape);

// A copy whose horizontal and vertical straight segments are moved so that a stroke of lineWidth
// points covers whole device pixels at the given device scale (pixels per point): onto the
// nearest pixel boundary (ties to even) for an even number of pixels, onto the centre of the
// pixel holding the coordinate for an odd number, so thin lines draw crisp.
BezierPath pathWithNonFuzzyLines(const BezierPath& path, float deviceScale, float lineWidth);
