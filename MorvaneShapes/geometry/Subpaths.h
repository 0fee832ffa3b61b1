#pragma once
// Counting, separating and testing the subpaths of a path.
#include "AppKit/BezierPath.h"

#include <QList>

// The number of subpaths that draw something: a move-to followed by at least one line or curve.
unsigned subpathCount(const BezierPath& path);
// One new path per subpath; a trailing lone move-to is dropped.
QList<BezierPath> divideMultiplePaths(const BezierPath& path);
// True when every end point of other (control points aside) lies inside path; an empty other is
// contained.
bool containsPath(const BezierPath& path, const BezierPath& other);
// The subpaths that draw something, each starting with a move-to and ending with a close-path:
// a filled area closes its open subpaths implicitly, and walks round an outline need the closing
// element.
QList<BezierPath> closedSubpaths(const BezierPath& path);
