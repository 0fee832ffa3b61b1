// Ruler guides and the origin in a document window, driven by scripted events: new guides fill
// the visible area from its middle outwards, a dragged guide keeps its grab offset and is deleted
// when dropped outside the visible area, and a Shift-dragged origin stays on one axis.
#include "TrackingWindowSupport.h"
#include "../../../MorvaneShapes/tests/CanvasTestSupport.h"

#include "document/GraphDocument.h"
#include "guides/KMManualGuide.h"

#include <gtest/gtest.h>

namespace {

using CanvasTest::rulerGuidePositions;
using CanvasTracking::TrackingWindow;

} // namespace

TEST(GraphicViewRulerGuides, NewGuidesGoToTheMiddleThenTheQuartersThenTheEighths)
{
    TrackingWindow window;
    window.settle();
    window.document->setShowGuides(false);
    const QRectF v = window.view->visibleRect();
    for (int i = 0; i < 7; ++i)
        window.view->newVerticalGuide();
    EXPECT_TRUE(window.document->showGuides());
    QList<float> expected;
    for (const qreal eighth : {1, 2, 3, 4, 5, 6, 7})
        expected.append(float(v.x() + v.width() * eighth / 8));
    std::sort(expected.begin(), expected.end());
    const QList<float> placed = rulerGuidePositions(window.canvas()->verticalGuides());
    ASSERT_EQ(placed.size(), expected.size());
    for (qsizetype i = 0; i < placed.size(); ++i)
        EXPECT_NEAR(placed[i], expected[i], 1e-3) << i;
}

TEST(GraphicViewRulerGuides, TheNewGuideSearchEndsWhenEveryPlaceIsTaken)
{
    TrackingWindow window;
    window.settle();
    const QRectF v = window.view->visibleRect();
    // A guide on every point across the visible height: every candidate lies within a point.
    for (qreal y = std::floor(v.top()); y <= v.bottom() + 1; ++y)
        window.canvas()->addHorizontalGuide(makeRef<KMManualGuide>(float(y), false).get());
    const qsizetype before = window.canvas()->horizontalGuides().size();
    window.view->newHorizontalGuide();
    EXPECT_EQ(window.canvas()->horizontalGuides().size(), before);
}

TEST(GraphicViewRulerGuides, ADraggedGuideKeepsItsGrabOffsetAndIsDeletedWhenDroppedOutside)
{
    for (const bool dropOutside : {false, true}) {
        SCOPED_TRACE(dropOutside);
        TrackingWindow window;
        const auto guide = makeRef<KMManualGuide>(100, true);
        window.canvas()->addVerticalGuide(guide.get());
        window.settle();
        // One point past the visible area is outside.
        const qreal release = dropOutside ? window.view->visibleRect().left() - 1 : 151;
        // Pressed 2 points right of the guide: the guide follows 2 points left of the mouse.
        window.gesture(QPointF(102, 200), {QPointF(130, 200), QPointF(release + 2, 210)});
        if (dropOutside) {
            EXPECT_TRUE(window.canvas()->verticalGuides().isEmpty());
        } else {
            ASSERT_EQ(window.canvas()->verticalGuides().size(), 1);
            EXPECT_EQ(guide->position(), 151);
        }
    }
}

TEST(GraphicViewRulerGuides, ShiftKeepsTheDraggedOriginOnTheFartherAxis)
{
    const struct {
        QPointF release;
        QPointF origin;
    } cases[] = {{{160, 120}, {160, 100}}, {{120, 160}, {100, 160}}, {{120, 120}, {100, 120}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release.x());
        TrackingWindow window;
        window.canvas()->setCanvasOrigin(QPointF(100, 100));
        window.document->setOriginVisible(true);
        window.settle();
        window.gesture(QPointF(101, 101), {c.release}, ModifierFlag::Shift);
        EXPECT_EQ(window.canvas()->canvasOrigin(), c.origin);
    }
}
