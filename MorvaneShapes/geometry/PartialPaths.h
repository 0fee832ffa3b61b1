#pragma once
// Copying the stretch of a path between two places into another path, forwards or backwards, in
// the old fractional position form or the element-and-parameter form, with curves cut exactly;
// and closing a path whose last line returns to its start.
#include "KytoAppKit/KABezierPathPosition.h"

#include <QPointF>

class BezierPath;

// Old form: element k (1 .. n-1 of n elements) covers [(k-1)/(n-1), k/(n-1)]. Appends the stretch
// from a to b to toPath (wrapping round the end when a > b), starting with a move-to when
// includingMove; returns the point at b.
QPointF addPartialPathFrom(const BezierPath& path, float a, float b, bool includingMove,
                           BezierPath& toPath);
// The stretch from a back to b (wrapping round the start when a < b); returns the point at b.
QPointF addReversePartialPathFrom(const BezierPath& path, float a, float b, bool includingMove,
                                  BezierPath& toPath);

// Element-and-parameter form: appends the stretch from start to end, wrapping within the subpath
// when end lies before start or when forceWrap; returns the point at end. Raises
// NSInvalidArgumentException for an element index past the end of the path and for a path or
// subpath that does not begin with a move-to; nothing is appended after the failure point.
QPointF addPartialPathFromPosition(const BezierPath& path, KABezierPathPosition start,
                                   KABezierPathPosition end, bool forceWrap, bool includingMove,
                                   BezierPath& toPath);
// The stretch from start back to end, wrapping within the subpath; returns the point at end.
QPointF addReversePartialPathFromPosition(const BezierPath& path, KABezierPathPosition start,
                                          KABezierPathPosition end, bool forceWrap,
                                          bool includingMove, BezierPath& toPath);

// A path of more than two elements whose last element is a line-to ending within
// kCompletedPathTolerance of its first point, rebuilt with that line replaced by a close-path;
// any other path unchanged.
BezierPath cleanupCompletedClosedPath(const BezierPath& path);

namespace PartialPaths {
constexpr double kCompletedPathTolerance = 0.01; // points, in each coordinate
} // namespace PartialPaths
