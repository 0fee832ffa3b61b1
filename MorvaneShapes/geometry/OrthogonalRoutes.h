#pragma once
// Right-angled routes for connector lines: they leave the first point and reach the last in given
// directions, stand off from each end, and cross between the ends with a middle bar.
#include "AppKit/BezierPath.h"

class KMPointArray;

// Direction codes: 0 free, 1 towards decreasing y, 2 increasing y, 3 increasing x, 4 decreasing x.
enum KMOrthogonalDirection : int {
    KMNoBias = 0,
    KMBiasDecreasingY = 1,
    KMBiasIncreasingY = 2,
    KMBiasIncreasingX = 3,
    KMBiasDecreasingX = 4,
};

// The direction from (x1, y1) to (x2, y2): horizontal when the x difference is larger, vertical on
// ties, 0 when the points coincide.
int OrthogonalBias(float x1, float y1, float x2, float y2);

bool biasIsHorizontal(int bias);
QPointF biasVector(int bias);
QPointF oppositeBiasVector(int bias);
QPointF movePointInDirection(const QPointF& point, int bias, float distance);

// Replaces the path's elements with the orthogonal route through points. barPosition -1 places
// the middle bar halfway; otherwise it is the distance of the bar from the stood-off start.
void replacePathWithOrthogonalLines(BezierPath& path, const KMPointArray& points, int startBias,
                                    int endBias, float standOffDistance, float barPosition);

// The automatic bar position of the route between the first two points, or -1 when that route
// has no middle bar.
float desiredBarPositionForPoints(const KMPointArray& points, int startBias, int endBias,
                                  float standOffDistance);
