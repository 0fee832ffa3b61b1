/*
 * Collects edge points into arrays, reshapes them for curved lines and sets the pace of the
 * animated move. Both edge readers go through appendPoints, which picks the spacing;
 * curvedLineForPoints then works in place on an array such as they return. The two animation
 * functions are plain arithmetic, and nothing here keeps state between calls.
 */
#include "layout/LayeredLayoutResults.h"

#include "layout/KMGraph.h"

#include "geometry/PathMeasurement.h"

#include <algorithm>

namespace LayeredLayoutResults {

namespace {
void appendPoints(KMPointArray& points, const Edge& edge, const KMGraph& graph, bool isVertical, int first)
{
    const float spacing = isVertical ? graph.horizontalSpacing() : graph.verticalSpacing();
    const int count = edge.numberOfPoints();
    for (int i = first; i < count; ++i)
        points.addPoint(edge.pointAtIndex(i, !isVertical, spacing));
}
} // namespace

Ref<KMPointArray> pointsForSingleEdge(const Edge& edge, const KMGraph& graph, bool isVertical)
{
    Ref<KMPointArray> points = makeRef<KMPointArray>(QList<QPointF>());
    appendPoints(*points, edge, graph, isVertical, 0);
    return points;
}

Ref<KMPointArray> pointsForEdge(const Edge& edge, const KMGraph& graph, bool isVertical)
{
    Ref<KMPointArray> points = makeRef<KMPointArray>(QList<QPointF>());
    appendPoints(*points, edge, graph, isVertical, 0);
    // A line's segments form a chain; a chain that came back on itself would never end.
    int guard = 0;
    // Each further edge starts at point 1, because its point 0 is the joint already added. Coming
    // back to the first edge ends the walk; the guard ends a loop that never passes through it.
    for (const Edge* next = edge.nextEdge(); next && next != &edge && guard < 1000000; next = next->nextEdge(), ++guard)
        appendPoints(*points, *next, graph, isVertical, 1);
    return points;
}

void curvedLineForPoints(KMPointArray& points)
{
    if (points.count() <= 2)
        return;
    BezierPath path;
    path.moveToPoint(points.pointAtIndex(0));
    for (quint32 i = 1; i < points.count(); ++i)
        path.lineToPoint(points.pointAtIndex(i));
    const double length = bezierLength(path);
    // A length of 250 gives 3 points, at shares 0, 0.5 and 1 of the path. Below 100 the count is 1
    // and the loop is skipped, so count - 1 is never a zero divisor.
    const int count = int(length / kCurvedLineSpacing) + 1;
    const QPointF first = points.pointAtIndex(0);
    points.removeAllPoints();
    points.addPoint(first);
    for (int j = 1; j < count; ++j) {
        const float position = convertToOldPosition(path, float(j) / float(count - 1));
        points.insertPoint(path.getPointForPosition(position, 0), quint32(j));
    }
}

AnimationSteps animationStepsForGraphicCount(int count)
{
    if (count > 100)
        return {0.3334, 0.6666};
    if (count > 25)
        return {0.2, 0.8};
    return {0.1, 0.9};
}

// From 0.2 to 0.3 the ratio is 0.1 / 0.8 = 0.125: a point at 20 on its way from 0 to 100 moves by
// 0.125 of the remaining 80, to 30. lastAmount must stay below 1.
double moveRatio(double amount, double lastAmount)
{
    return (std::min(amount, 1.0) - lastAmount) / (1.0 - lastAmount);
}

} // namespace LayeredLayoutResults
