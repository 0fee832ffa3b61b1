#pragma once
// The outline of a stroked polyline as one closed path, for hit areas and outline export.
#include "AppKit/BezierPath.h"

class KMPointArray;

// The closed outline of the polyline through points stroked with the given cap (0 butt, 1 round,
// 2 square), join (0 miter, 1 round, 2 bevel), width and miter limit. Repeated points (segments
// of zero length) are skipped, since they have no direction.
BezierPath strokepathForPoints(const KMPointArray& points, unsigned lineCap, unsigned lineJoin,
                               float width, float miterLimit);
