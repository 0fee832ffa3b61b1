#pragma once
// Measuring paths and naming places on them. Three position forms: the old form (0..1, every
// element after the first an equal share), the new form (0..1 along arc length) and
// KABezierPathPosition (element index and parameter). Lengths are points.
#include "AppKit/BezierPath.h"
#include "geometry/KMPointArray.h"

#include <QPointF>

// Same shape within 0.1 in each coordinate; false for a null other path.
bool isEqualToBezierPath(const BezierPath& path, const BezierPath* other);
// |dx| <= 0.1 and |dy| <= 0.1.
bool arePointsClose(const QPointF& a, const QPointF& b);

// A curve's third point, a move-to's or line-to's point, for a close-path the point of element 0;
// the zero point for an index out of range.
QPointF segmentEndPoint(const BezierPath& path, int index);
// Length of the element measured from *currentPoint, which then becomes the element's end.
double segmentLength(const BezierPath& path, int index, QPointF* currentPoint);
// 0 for index 0; otherwise measured from the end of the element before.
float segmentLength(const BezierPath& path, int index);
// Total length; 0 for an empty path or one whose element 0 is not a move-to. A move-to in the
// middle counts the length of its jump.
double bezierLength(const BezierPath& path);
// The first point, then three points (control 1, control 2, end) per segment, as one closed cycle
// per subpath.
KMPointArray pointArray(const BezierPath& path);

float convertToNewPosition(const BezierPath& path, float oldPosition);
float convertToOldPosition(const BezierPath& path, float newPosition);
// The old-form position whose straight distance from the place at position is |distance|, towards
// the end for a positive distance and the start for a negative one; position itself when there is
// none.
float positionAtDistanceAlongPath(const BezierPath& path, float distance, float position);
float _positionAtDistanceAlongPath(const BezierPath& path, float distance, const QPointF& point,
                                   float position, bool pointOnPath, int depth);

// Single cubics given as four points (start, control 1, control 2, end).
// Length by recursive halving until the control polygon is within tolerance of the chord.
double arclength(const QPointF curve[4], double tolerance);
// The curve parameter at distance along the curve (to within a quarter point).
float positionAlongArc(const QPointF curve[4], float distance);
// The two halves at parameter 0.5.
void bezsplit(const QPointF curve[4], QPointF first[4], QPointF second[4]);
