#pragma once
// Every intersection of two paths, or of a path with itself: crossings, touches and shared
// stretches, each as the place on both paths with the aspects that tell on which side of the other
// path each path runs before and after it.
#include "KytoAppKit/KABezierPathPosition.h"

#include <QList>
#include <QPointF>

class BezierPath;

// One path's half of an intersection.
//
// Aspects say how this path meets the other, whose inside is the side a clockwise outline (in the
// y-up sense of BezierPath::isClockwise) encloses, i.e. the right of its direction:
// - firstAspect, at the start of the intersection: +1 when this path arrives from outside the other,
//   -1 when it arrives from inside, 0 when it arrives along it or has no element before;
// - secondAspect, at its end: +1 when this path leaves into the inside, -1 to the outside, 0 along.
// A crossing has equal aspects (+1 entering, -1 leaving); a touch, where both sides agree, reports
// 0 and 0. "Start" and "end" follow the receiving path: the argument half of a shared stretch
// that runs against the argument's own direction is judged travelling it backwards.
struct KABezierPathIntersectionHalf {
    int segment = -1;
    double parameter = 0.0;
    // Extent of a shared stretch in this element's parameter: 0 for a point; negative when the
    // stretch runs against this path's direction (only ever the argument half).
    double parameterDistance = 0.0;
    int firstAspect = 0;
    int secondAspect = 0;

    KABezierPathPosition position() const { return {segment, parameter}; }
    KABezierPathPosition endPosition() const { return {segment, parameter + parameterDistance}; }
};

struct KABezierPathIntersection {
    KABezierPathIntersectionHalf receiver; // the path asked
    KABezierPathIntersectionHalf argument; // the path passed (the same path for self-intersections)
    QPointF point;                         // where it is (the start of a shared stretch)
};

// All intersections of receiver with other, ordered by place on the receiver. Passing the same
// object twice gives its self-intersections, each once, with the earlier place as the receiver
// half; an element's shared end with the next element of its subpath is not an intersection.
// Intersections at element ends are reported once, at the start (parameter 0) of the following
// element where the subpath continues. A shared stretch is cut at the element ends of both paths.
QList<KABezierPathIntersection> allIntersectionsWithPath(const BezierPath& receiver,
                                                         const BezierPath& other);
