/*
 * Checks the ruler guides of a canvas: their sorted order and undo, how a master canvas shares its
 * guides with the canvases showing it, and how points and positions are matched to nearby guides.
 * Positions are compared through rulerGuidePositions, so order counts as well as values.
 */
#include "CanvasTestSupport.h"

#include "guides/KMManualGuide.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace KMModelGuidesTestDetail {

// The temporary reference ends with this statement; from then on the guide lives through the
// canvas's own hold on it.
void addHorizontal(KMModel* canvas, float position)
{
    canvas->addHorizontalGuide(makeRef<KMManualGuide>(position, false).get());
}

} // namespace KMModelGuidesTestDetail

using namespace KMModelGuidesTestDetail;

TEST(KMModelGuides, GuidesStaySortedAndEachAdditionUndoesAlone)
{
    CanvasFixture f;
    f.undo()->setGroupsByEvent(false); // each step below is an undo step of its own
    for (float position : {300.0f, 100.0f, 200.0f}) {
        UndoStep step(f.document.get());
        addHorizontal(f.canvas.get(), position);
    }
    EXPECT_EQ(rulerGuidePositions(f.canvas->horizontalGuides()), (QList<float>{100, 200, 300}));
    EXPECT_EQ(f.canvas->horizontalGuides().first()->model(), f.canvas.get());
    EXPECT_FALSE(f.canvas->horizontalGuides().first()->isVertical());
    // The last guide added was 200, which sits in the middle of the sorted list, so undo must
    // remove that guide and not the one at the end.
    f.undo()->undo();
    EXPECT_EQ(rulerGuidePositions(f.canvas->horizontalGuides()), (QList<float>{100, 300}));
    f.undo()->redo();
    EXPECT_EQ(rulerGuidePositions(f.canvas->horizontalGuides()), (QList<float>{100, 200, 300}));
}

TEST(KMModelGuides, AMasterCanvasPassesItsGuideEditsOn)
{
    CanvasFixture f;
    SharedMaster shared(f);
    const auto guide = makeRef<KMManualGuide>(50, true);
    shared.master->addVerticalGuide(guide.get());
    EXPECT_EQ(rulerGuidePositions(f.canvas->verticalGuides()), QList<float>{50});
    EXPECT_EQ(rulerGuidePositions(shared.other->verticalGuides()), QList<float>{50});
    // The guide is moved directly, with no further call on the master, and the canvas showing the
    // master still reports the new position.
    guide->setPosition(70);
    EXPECT_EQ(rulerGuidePositions(f.canvas->verticalGuides()), QList<float>{70});
    shared.master->removeVerticalGuide(guide.get());
    EXPECT_TRUE(f.canvas->verticalGuides().isEmpty());
    EXPECT_TRUE(shared.other->verticalGuides().isEmpty());
}

// Each axis snaps by itself. At (103.5, 10) x is 3.5 from the guide at 100 and snaps, while y is
// 30 from the guide at 40 and stays. 104.5 is too far, and at (96, 43) the distances are 4 and 3,
// so both snap; exactly 4 still counts.
TEST(KMModelGuides, GuidedPointSnapsWithinFourPointsWhileGuidesShow)
{
    CanvasFixture f;
    f.canvas->addVerticalGuide(makeRef<KMManualGuide>(100, true).get());
    addHorizontal(f.canvas.get(), 40);
    const struct {
        QPointF point;
        QPointF guided;
    } cases[] = {{{103.5, 10}, {100, 10}}, {{104.5, 10}, {104.5, 10}}, {{96, 43}, {100, 40}}, {{0, 0}, {0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(f.canvas->guidedPoint(c.point), c.guided) << c.point.x() << "," << c.point.y();
    f.document->setShowGuides(false);
    EXPECT_EQ(f.canvas->guidedPoint(QPointF(103.5, 41)), QPointF(103.5, 41));
}

TEST(KMModelGuides, NearestGuideWithTheCanvasAlignmentLines)
{
    CanvasFixture f;
    f.canvas->setCanvasSize(QSizeF(600, 400));
    f.canvas->addVerticalGuide(makeRef<KMManualGuide>(100, true).get());
    // The tolerance is inclusive, as 105 is exactly 5 from the guide. The delta leads from the
    // position asked about to the guide: 100 - 105 = -5.
    const Ref<KMManualGuide> atLimit = f.canvas->verticalGuideNearPosition(105, 5, false);
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->position(), 100);
    EXPECT_EQ(atLimit->delta(), QPointF(-5, 0));
    EXPECT_FALSE(f.canvas->verticalGuideNearPosition(299, 5, false));
    // The last argument adds the canvas's alignment lines. The width is 600, so its centre line at
    // 300 is 1 away from 299; without the argument the same position found nothing.
    const Ref<KMManualGuide> centre = f.canvas->verticalGuideNearPosition(299, 5, true);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->position(), 300);
    EXPECT_EQ(centre->delta(), QPointF(1, 0));
    EXPECT_EQ(centre->model(), nullptr); // a passing alignment line, not one of the canvas's guides
    // The canvas edge counts as an alignment line too: the height is 400, which is 2 beyond 398.
    const Ref<KMManualGuide> bottom = f.canvas->horizontalGuideNearPosition(398, 5, true);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->position(), 400);
    EXPECT_EQ(bottom->delta(), QPointF(0, 2));
}
