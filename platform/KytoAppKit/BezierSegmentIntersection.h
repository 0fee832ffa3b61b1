#pragma once
// Intersections of two Bézier segments (lines or cubics) on double points: the numerical core of
// the path intersection operation. Curve pairs are solved by Bézier clipping (fat-line clipping
// with halving where a clip removes too little) and polished by Newton steps; pairs with a line are
// solved in the line's own frame; coincident stretches are found before clipping.
#include <QList>
#include <QPointF>
#include <QRectF>

#include <array>

// A line (points 0 and 3, with 1 and 2 at the thirds so that the cubic form has the same
// parameterisation) or a cubic (start, control 1, control 2, end).
struct BezierSegment {
    std::array<QPointF, 4> p;
    bool isLine = false;

    static BezierSegment line(const QPointF& a, const QPointF& b);
    static BezierSegment curve(const QPointF& a, const QPointF& c1, const QPointF& c2,
                               const QPointF& b);

    QPointF pointAt(double t) const;
    QPointF derivativeAt(double t) const;
    // The exact restriction to [t0, t1]; with t0 > t1 the piece runs backwards.
    BezierSegment restricted(double t0, double t1) const;
    QRectF controlBounds() const;
};

// A point where both segments meet, by parameter on each.
struct SegmentCrossing {
    double t1 = 0.0;
    double t2 = 0.0;
};

// A stretch both segments share: [t1Start, t1End] on the first (t1Start < t1End) matches
// [t2Start, t2End] on the second, which runs backwards when t2End < t2Start.
struct SegmentOverlap {
    double t1Start = 0.0;
    double t1End = 0.0;
    double t2Start = 0.0;
    double t2End = 0.0;
};

struct SegmentIntersections {
    QList<SegmentCrossing> crossings;
    QList<SegmentOverlap> overlaps;
};

namespace BezierSegmentIntersection {

// Tolerances as fractions of the outlines' size and of their largest coordinate.
constexpr double kRelativeTolerance = 1e-9;
constexpr double kCoordinateResolution = 1e-12;

// Parameter width below which a clipped interval counts as one point.
constexpr double kParameterResolution = 1e-10;
// Clipped pieces within this many points of each other (times the tolerance scale) are one
// intersection; it gathers the clusters that tangencies produce.
constexpr double kMergeDistanceFactor = 1000.0;

// All intersections of a and b. tolerance (points) is the distance under which two points count as
// the same place; it decides tangencies, coincident stretches and merging.
SegmentIntersections intersect(const BezierSegment& a, const BezierSegment& b, double tolerance);

// The two parameters s < t at which a cubic crosses itself, when it does within [0, 1].
bool selfIntersection(const BezierSegment& curve, double* s, double* t);

// The parameter of the segment point nearest to point; *distance receives the distance.
double nearestParameter(const BezierSegment& segment, const QPointF& point, double* distance);

// True when two neighbouring elements, `before` ending where `after` starts, can meet nowhere but
// at that joint: a line through the joint, across the bisector of the two directions, has every
// other control point of `before` strictly on one side and of `after` strictly on the other, so
// their hulls (which hold the curves) share only the joint. Most neighbours of smooth outlines
// pass this test, which spares the full intersection of every joint.
bool meetOnlyAtJoint(const BezierSegment& before, const BezierSegment& after);

// The distance (points) under which two places on outlines within bounds count as one: a
// fraction of the outlines' size, never below what double arithmetic resolves at their largest
// coordinate, so that it holds from the smallest to the largest drawings.
double toleranceForBounds(const QRectF& bounds);

} // namespace BezierSegmentIntersection
