// What the layered engine reads back from a laid-out graph: edge points along a split line,
// curved lines' evenly spread points, and the animation's steps.
#include "LayeredGraphTestSupport.h"

#include "layout/LayeredLayoutResults.h"

#include <gtest/gtest.h>

TEST(LayeredLayoutResults, ALineSplitAtAnInteriorConnectionGivesEachJointOnce)
{
    LayeredGraphFixture f;
    f.nodes1To(4);
    Edge* first = f.edge(0, 1, 70);
    Edge* second = f.edge(1, 2);
    Edge* third = f.edge(2, 3);
    first->setNextEdge(second);
    second->setNextEdge(third);
    f.edge(0, 3); // a bypass: the chain's ranks stay one apart
    f.graph->layItOut();

    const Ref<KMPointArray> single = LayeredLayoutResults::pointsForSingleEdge(*first, *f.graph, true);
    ASSERT_EQ(single->count(), 2u);
    EXPECT_EQ(single->pointAtIndex(0), f.at(0)->bounds().center());
    EXPECT_EQ(single->pointAtIndex(1), f.at(1)->bounds().center());

    const Ref<KMPointArray> whole = LayeredLayoutResults::pointsForEdge(*first, *f.graph, true);
    ASSERT_EQ(whole->count(), 4u);
    for (quint32 i = 0; i < 4; ++i)
        EXPECT_EQ(whole->pointAtIndex(i), f.at(i)->bounds().center());
}

TEST(LayeredLayoutResults, CurvedLinesGetOnePointPerHundredPointsOfLength)
{
    struct Case {
        qreal length;
        QList<QPointF> expected;
    };
    // A polyline along x with a bend in the middle, so that it has three points.
    const Case cases[] = {
        {50, {{0, 0}}},
        {150, {{0, 0}, {150, 0}}},
        {250, {{0, 0}, {125, 0}, {250, 0}}},
        {400, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}}},
    };
    for (const Case& c : cases) {
        KMPointArray points(QList<QPointF>{{0, 0}, {c.length * 0.3, 0}, {c.length, 0}});
        LayeredLayoutResults::curvedLineForPoints(points);
        ASSERT_EQ(points.count(), quint32(c.expected.size())) << c.length;
        for (quint32 i = 0; i < points.count(); ++i) {
            EXPECT_NEAR(points.pointAtIndex(i).x(), c.expected[int(i)].x(), 0.5) << c.length << " point " << i;
            EXPECT_NEAR(points.pointAtIndex(i).y(), 0, 0.01);
        }
    }
    KMPointArray straight(QList<QPointF>{{0, 0}, {500, 0}});
    LayeredLayoutResults::curvedLineForPoints(straight);
    EXPECT_EQ(straight.points(), (QList<QPointF>{{0, 0}, {500, 0}}));
}

TEST(LayeredLayoutResults, LargerRunsAnimateInFewerLargerSteps)
{
    struct Case {
        int graphics;
        double step;
        double end;
    };
    const Case cases[] = {{1, 0.1, 0.9}, {25, 0.1, 0.9}, {26, 0.2, 0.8}, {100, 0.2, 0.8}, {101, 0.3334, 0.6666}};
    for (const Case& c : cases) {
        const LayeredLayoutResults::AnimationSteps steps = LayeredLayoutResults::animationStepsForGraphicCount(c.graphics);
        EXPECT_EQ(steps.step, c.step) << c.graphics;
        EXPECT_EQ(steps.end, c.end) << c.graphics;
    }
    // Successive ratios bring a graphic through start + amount * distance at every step.
    double position = 0;
    double last = 0;
    for (double amount : {0.2, 0.4, 0.6, 0.8, 1.0}) {
        position += (1.0 - position) * LayeredLayoutResults::moveRatio(amount, last);
        EXPECT_NEAR(position, amount, 1e-12);
        last = amount;
    }
}
