#include "ShapeTestHost.h"

#include "shapes/BezierShape.h"

#include <gtest/gtest.h>

namespace BezierShapeDragTestDetail {

using ShapeTestSupport::near;
using ShapeTestSupport::TestHost;
using ShapeTestSupport::TestView;

// A smooth anchor at (50, 0) between straight neighbours: P0 (0, 0), P1 (50, 0) with handles
// (40, 0) and (60, 0), P2 (50, 50).
BezierShape* smoothShape(TestHost& host)
{
    BezierShape* shape = host.attach(makeRef<BezierShape>());
    shape->setScaledPoints(makeRef<KMPointArray>(QList<QPointF>{
        {0, 0}, {0, 0}, {40, 0}, {50, 0}, {60, 0}, {50, 50}, {50, 50}, {50, 50}, {0, 0}}));
    return shape;
}

// Drags knob through the points, checks the result, then that exactly one undo step named
// "Reshape" restores every point.
template <typename Check>
void dragAndUndo(TestHost& host, TestView& view, int knob, const QList<QPointF>& through, ModifierFlags flags,
                 Check check)
{
    auto* shape = static_cast<BezierShape*>(host.shape.get());
    const QList<QPointF> before = shape->scaledPoints()->points();
    UndoManager undo;
    host.undo = &undo;
    const Event down = view.scriptDrag(shape->scaledPoints()->pointAtIndex(quint32(knob - 11)), through, flags);
    shape->trackKnob(knob, down, &view);
    check(before, shape->scaledPoints()->points());
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), "Reshape");
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    const QList<QPointF> restored = shape->scaledPoints()->points();
    ASSERT_EQ(restored.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_TRUE(ShapeTestSupport::near(restored[i], before[i])) << i;
    host.undo = nullptr;
}

} // namespace BezierShapeDragTestDetail

TEST(BezierShapeDrag, HandleDragTurnsAndStretchesTheOppositeHandle)
{
    using namespace BezierShapeDragTestDetail;
    TestHost host;
    TestView view;
    smoothShape(host);
    // The outgoing handle (index 4) turned down by 90 degrees and doubled: the incoming one follows.
    dragAndUndo(host, view, 15, {{55, 5}, {50, 20}}, {}, [](const QList<QPointF>&, const QList<QPointF>& after) {
        EXPECT_TRUE(ShapeTestSupport::near(after[4], QPointF(50, 20)));
        EXPECT_TRUE(ShapeTestSupport::near(after[2], QPointF(50, -20)));
    });
    EXPECT_EQ(view.knobs, QList<int>{14}); // the handle's anchor is selected
}

TEST(BezierShapeDrag, HandleDragWithOptionLeavesTheOppositeHandle)
{
    using namespace BezierShapeDragTestDetail;
    TestHost host;
    TestView view;
    smoothShape(host);
    dragAndUndo(host, view, 15, {{50, 20}}, ModifierFlag::Option, [](const QList<QPointF>& before, const QList<QPointF>& after) {
        EXPECT_TRUE(ShapeTestSupport::near(after[4], QPointF(50, 20)));
        EXPECT_TRUE(ShapeTestSupport::near(after[2], before[2]));
    });
}

TEST(BezierShapeDrag, HandleRetractsOntoItsAnchorAndMirrorsWhenPulledOut)
{
    using namespace BezierShapeDragTestDetail;
    TestHost host;
    TestView view;
    smoothShape(host);
    // Within 3 pixels of the anchor both handles retract; pulled out again the other mirrors it.
    dragAndUndo(host, view, 13, {{52, 1}, {40, 10}}, {}, [](const QList<QPointF>&, const QList<QPointF>& after) {
        EXPECT_TRUE(ShapeTestSupport::near(after[2], QPointF(40, 10)));
        EXPECT_TRUE(ShapeTestSupport::near(after[4], QPointF(60, -10)));
    });
    // At a higher zoom 3 pixels are fewer points: the same distance no longer retracts.
    view.zoom = 4;
    dragAndUndo(host, view, 13, {{52, 1}}, {}, [](const QList<QPointF>&, const QList<QPointF>& after) {
        EXPECT_TRUE(ShapeTestSupport::near(after[2], QPointF(52, 1)));
    });
}

TEST(BezierShapeDrag, AnchorDragMovesItsHandlesAndSnapsWithShift)
{
    using namespace BezierShapeDragTestDetail;
    TestHost host;
    TestView view;
    smoothShape(host);
    dragAndUndo(host, view, 14, {{70, 30}}, {}, [](const QList<QPointF>& before, const QList<QPointF>& after) {
        for (const int i : {2, 3, 4})
            EXPECT_TRUE(ShapeTestSupport::near(after[i], before[i] + QPointF(20, 30))) << i;
        for (const int i : {0, 1, 5, 6, 7, 8})
            EXPECT_TRUE(ShapeTestSupport::near(after[i], before[i])) << i;
    });
    // With Shift the anchor keeps to a 45-degree line through the anchor before it, P0.
    view.knobs.clear();
    dragAndUndo(host, view, 14, {{62, 58}}, ModifierFlag::Shift, [](const QList<QPointF>&, const QList<QPointF>& after) {
        EXPECT_TRUE(ShapeTestSupport::near(after[3], QPointF(58, 58)));
    });
}

TEST(BezierShapeDrag, ShiftClickedAnchorsMoveTogetherOnTheGrid)
{
    using namespace BezierShapeDragTestDetail;
    TestHost host;
    TestView view;
    host.gridSpacing = 10;
    smoothShape(host);
    view.knobs = {11};
    dragAndUndo(host, view, 14, {{63, 12}}, ModifierFlag::Shift, [](const QList<QPointF>& before, const QList<QPointF>& after) {
        // Both P0 and P1 move by the snapped offset (10, 10), each with its handles.
        for (const int i : {0, 1, 8, 2, 3, 4})
            EXPECT_TRUE(ShapeTestSupport::near(after[i], before[i] + QPointF(10, 10))) << i;
        EXPECT_TRUE(ShapeTestSupport::near(after[6], before[6]));
    });
    EXPECT_EQ(view.knobs, QList<int>({11, 14}));
}

TEST(BezierShapeDrag, AClickChangesNothing)
{
    using namespace BezierShapeDragTestDetail;
    TestHost host;
    TestView view;
    BezierShape* shape = smoothShape(host);
    UndoManager undo;
    host.undo = &undo;
    const QList<QPointF> before = shape->scaledPoints()->points();
    for (const int knob : {14, 15}) {
        const Event down = view.scriptDrag(shape->scaledPoints()->pointAtIndex(quint32(knob - 11)), {});
        shape->trackKnob(knob, down, &view);
    }
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(shape->scaledPoints()->points(), before);
}
