#pragma once
// The centre of the circle through three points. For collinear (or coincident) points no such
// circle exists and the result is not finite; callers test with std::isfinite.
#include <QPointF>

QPointF KFCenterOfCircleFromThreePoints(const QPointF& a, const QPointF& b, const QPointF& c);
