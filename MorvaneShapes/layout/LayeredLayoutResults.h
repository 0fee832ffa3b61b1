#pragma once
// What the layered engine's run reads back from a laid-out graph to move the canvas's graphics:
// the points of an edge (or of a whole line split at interior connections), the evenly spread
// points a curved line is given in their place, and the steps of the animated move.
#include "geometry/KMPointArray.h"

#include "KytoFoundation/Ref.h"

class Edge;
class KMGraph;

namespace LayeredLayoutResults {

// Points 0 .. numberOfPoints - 1 of the edge, relative to the layout area's origin. Vertical
// layouts (ranks top to bottom) take the graph's horizontal spacing for self-loops, others its
// vertical spacing.
Ref<KMPointArray> pointsForSingleEdge(const Edge& edge, const KMGraph& graph, bool isVertical);
// The points of the edge and of every next edge of its line, each joint once.
Ref<KMPointArray> pointsForEdge(const Edge& edge, const KMGraph& graph, bool isVertical);

// Length of path per point a curved line is given (points).
inline constexpr double kCurvedLineSpacing = 100.0;
// Replaces a polyline of more than two points by the first point and one point per 100 points of
// its length, evenly spread and ending at its end; a polyline shorter than 100 points keeps only
// its first point.
void curvedLineForPoints(KMPointArray& points);

// The animation's step and end amounts by the number of graphics moved: larger runs take fewer,
// larger steps.
struct AnimationSteps {
    double step;
    double end;
};
AnimationSteps animationStepsForGraphicCount(int count);
// The share of the remaining distance one step covers, so that a graphic passes through
// start + amount * (target - start) at every step.
double moveRatio(double amount, double lastAmount);

} // namespace LayeredLayoutResults
