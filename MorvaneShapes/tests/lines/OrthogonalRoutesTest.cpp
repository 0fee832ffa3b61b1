/*
 * Checks the geometry that turns points and two end directions into a right-angled path. Integer
 * codes name the directions, and the worked routes leave and reach their ends through short
 * standoffs of 10. endPoints() flattens a path into coordinates so that whole routes compare at
 * once. A bar position counts from the start's standoff, and -1 stands for none given.
 */
#include "AppKit/BezierPath.h"
#include "geometry/KMPointArray.h"
#include "geometry/OrthogonalRoutes.h"

#include <gtest/gtest.h>

namespace OrthogonalRoutesTestDetail {

QList<QPointF> endPoints(const BezierPath& path)
{
    QList<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.append(path.elementEndPoint(i));
    return out;
}

} // namespace OrthogonalRoutesTestDetail

TEST(OrthogonalRoutes, BiasCodes)
{
    // Code 1 points to negative y, 2 to positive y, 3 to positive x, 4 to negative x, and 0 means
    // no offset. The larger offset decides; a tie such as (5, 5) goes to the vertical.
    EXPECT_EQ(OrthogonalBias(0, 0, 5, 5), 2);
    EXPECT_EQ(OrthogonalBias(0, 0, -6, 5), 4);
    EXPECT_EQ(OrthogonalBias(0, 0, 6, 5), 3);
    EXPECT_EQ(OrthogonalBias(0, 0, 0, -1), 1);
    EXPECT_EQ(OrthogonalBias(0, 0, 0, 0), 0);
    EXPECT_TRUE(biasIsHorizontal(3));
    EXPECT_FALSE(biasIsHorizontal(7));
    EXPECT_EQ(biasVector(9), QPointF(0, 0));
    EXPECT_EQ(oppositeBiasVector(1), QPointF(0, 1));
    EXPECT_EQ(movePointInDirection({1, 1}, 4, 10), QPointF(-9, 1));
}

TEST(OrthogonalRoutes, RoutesOfTheWorkedExamples)
{
    using OrthogonalRoutesTestDetail::endPoints;
    struct Case {
        int startBias, endBias;
        float lineWidth, barPosition;
        QList<QPointF> expected;
    };
    // The standoffs are (10, 0) and (90, 50), with the bar halfway at 50. Width 2 shifts it to
    // 49.5, so the width must be set before routing. Bar 25 gives 10 + 25 = 35, and 500 stops at
    // 90. End code 1 puts the last standoff at (100, 40), where one corner is enough.
    const Case cases[] = {
        {3, 4, 1, -1, {{0, 0}, {10, 0}, {50, 0}, {50, 50}, {90, 50}, {100, 50}}},
        {3, 4, 2, -1, {{0, 0}, {10, 0}, {49.5, 0}, {49.5, 50}, {90, 50}, {100, 50}}},
        {3, 4, 1, 25, {{0, 0}, {10, 0}, {35, 0}, {35, 50}, {90, 50}, {100, 50}}},
        {3, 4, 1, 500, {{0, 0}, {10, 0}, {90, 0}, {90, 50}, {100, 50}}},
        {3, 1, 1, -1, {{0, 0}, {10, 0}, {100, 0}, {100, 40}, {100, 50}}},
    };
    const KMPointArray pts(QList<QPointF>{{0, 0}, {100, 50}});
    for (const Case& c : cases) {
        BezierPath path;
        path.setLineWidth(c.lineWidth);
        replacePathWithOrthogonalLines(path, pts, c.startBias, c.endBias, 10, c.barPosition);
        EXPECT_EQ(endPoints(path), c.expected) << c.startBias << "/" << c.endBias << " width "
                                               << c.lineWidth << " bar " << c.barPosition;
        for (int i = 1; i < path.elementCount(); ++i)
            EXPECT_EQ(path.elementAtIndex(i), NSLineToBezierPathElement);
    }
}

TEST(OrthogonalRoutes, NearlyAlignedStepsGoStraight)
{
    BezierPath path;
    replacePathWithOrthogonalLines(path, KMPointArray(QList<QPointF>{{0, 0}, {100, 0.25}}), 0, 0, 10, -1);
    EXPECT_EQ(OrthogonalRoutesTestDetail::endPoints(path), (QList<QPointF>{{0, 0}, {100, 0.25}}));
    // A route of one point stands off and comes back; coincident points still draw a line.
    replacePathWithOrthogonalLines(path, KMPointArray(QList<QPointF>{{5, 5}}), 3, 4, 10, -1);
    EXPECT_EQ(OrthogonalRoutesTestDetail::endPoints(path), (QList<QPointF>{{5, 5}, {15, 5}, {5, 5}}));
    replacePathWithOrthogonalLines(path, KMPointArray(QList<QPointF>{{5, 5}, {5, 5}}), 0, 0, 10, -1);
    EXPECT_EQ(path.elementCount(), 2);
}

TEST(OrthogonalRoutes, DesiredBarPositions)
{
    const KMPointArray pts(QList<QPointF>{{0, 0}, {100, 50}});
    // Half the gap between the standoffs: (90 - 10) / 2 = 40. End code 2 moves the far standoff to
    // (100, 60), giving (100 - 10) / 2 = 45 below.
    EXPECT_EQ(desiredBarPositionForPoints(pts, 3, 4, 10), 40);
    EXPECT_EQ(desiredBarPositionForPoints(pts, 3, 3, 10), -1);
    EXPECT_EQ(desiredBarPositionForPoints(pts, 3, 1, 10), -1);
    EXPECT_EQ(desiredBarPositionForPoints(pts, 3, 2, 10), 45);
    EXPECT_EQ(desiredBarPositionForPoints(KMPointArray(QList<QPointF>{{0, 0}, {100, 0}}), 0, 0, 10), -1);
}
