/*
 * Checks which alignment guides a graphic offers for a frame it might be moved to, and how far
 * each guide would shift that frame. Most tests propose a frame for the moving box, together with
 * a cache and a reach, and read the type and delta of the guides returned; the box itself need not
 * be there yet. Switches on the document turn the kinds of guide on and off, which lets a test
 * uncover the guide that another one had kept back. The last test asks one turned graphic directly
 * for an angled guide to another.
 */
#include "guides/GuideTestSupport.h"

#include "guides/KMAbutmentGuide.h"
#include "guides/KMAngledPositionGuide.h"
#include "guides/KMDistanceGuide.h"
#include "guides/KMDynamicPositionGuide.h"
#include "guides/KMGuideCache.h"
#include "guides/KMManualGuide.h"

#include <QtMath>

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace GraphicGuidesTestDetail {

// A moving box and the others on one canvas, with a cache over the others.
struct MovingFixture : GuideTest::CacheFixture {
    // The moving box is made only after the base has been built from the others, so it is not
    // among the rectangles handed to the base.
    explicit MovingFixture(const QList<QRectF>& others) : CacheFixture(others, true)
    {
        moving = box({}, QRectF(0, 0, 50, 50));
        f.canvas->insertGraphic(moving, 0, nullptr);
    }
    Ref<BoxGraphic> moving;
};

} // namespace GraphicGuidesTestDetail

using namespace GraphicGuidesTestDetail;

TEST(GraphicGuides, NothingWhenEveryKindOfGuideIsOff)
{
    MovingFixture m({QRectF(100, 0, 50, 50), QRectF(300, 0, 50, 50)});
    m.f.canvas->addVerticalGuide(makeRef<KMManualGuide>(201, true).get());
    m.f.document->setShowGuides(false);
    m.f.document->setSmartGuidesEnabled(false);
    m.f.document->setDistanceGuidesEnabled(false);
    // This frame would suit several kinds at once: the ruler guide at 201 is 1 from its left edge,
    // its top is level with both boxes, and the gaps to them are 50 on either side. With a reach
    // of 1000, only the switches can explain an empty answer.
    const QRectF frame(200, 0, 50, 50);
    EXPECT_TRUE(m.moving->verticalGuidesWithProposedFrame(frame, m.cache.get(), 1000).isEmpty());
    EXPECT_TRUE(m.moving->horizontalGuidesWithProposedFrame(frame, m.cache.get(), 1000).isEmpty());
}

TEST(GraphicGuides, TheClosestRulerGuideWinsAndAnExactOneEndsTheSearch)
{
    MovingFixture m({QRectF(251, 200, 50, 50)}); // its left edge would abut the frame's right
    m.f.canvas->setCanvasSize(QSizeF(2000, 2000));
    m.f.canvas->addVerticalGuide(makeRef<KMManualGuide>(227, true).get()); // 2 from the centre
    // The temporary reference ends with this statement, so the test relies on the canvas keeping
    // the guide alive.
    m.f.canvas->addVerticalGuide(makeRef<KMManualGuide>(199, true).get()); // 1 from the left edge
    const QList<Ref<KMGuide>> near = m.moving->verticalGuidesWithProposedFrame(QRectF(200, 200, 50, 50), m.cache.get(), 4);
    ASSERT_EQ(near.size(), 1);
    // 199 - 200 = -1. The neighbour at 251 is just as near to the frame's right edge at 250, so
    // the tie goes to the ruler guide.
    EXPECT_EQ(near.first()->delta(), QPointF(-1, 0));
    EXPECT_NE(dynamic_cast<KMManualGuide*>(near.first().get()), nullptr);

    // On the guide exactly: no abutment is looked for, though one lies within reach.
    const QList<Ref<KMGuide>> exact = m.moving->verticalGuidesWithProposedFrame(QRectF(199, 200, 50, 50), m.cache.get(), 4);
    ASSERT_EQ(exact.size(), 1);
    EXPECT_EQ(exact.first()->delta(), QPointF(0, 0));
    EXPECT_NE(dynamic_cast<KMManualGuide*>(exact.first().get()), nullptr);

    // The same frame as before, now without ruler guides, shows that the abutment was there to be
    // found: 251 - 249 = 2.
    m.f.document->setShowGuides(false);
    const QList<Ref<KMGuide>> abutting = m.moving->verticalGuidesWithProposedFrame(QRectF(199, 200, 50, 50), m.cache.get(), 4);
    ASSERT_EQ(abutting.size(), 1);
    EXPECT_NE(dynamic_cast<KMAbutmentGuide*>(abutting.first().get()), nullptr);
    EXPECT_EQ(abutting.first()->delta(), QPointF(2, 0));
}

TEST(GraphicGuides, EqualSpacingBetweenTwoGraphicsIsAnsweredAtOnce)
{
    MovingFixture m({QRectF(0, 500, 80, 50), QRectF(176, 500, 50, 50)});
    m.f.document->setDistanceGuidesEnabled(true);
    m.f.document->setShowGuides(false);
    const QList<Ref<KMGuide>> found = m.moving->verticalGuidesWithProposedFrame(QRectF(100, 500, 50, 50), m.cache.get(), 4);
    ASSERT_EQ(found.size(), 1);
    auto* spacing = dynamic_cast<KMDistanceGuide*>(found.first().get());
    ASSERT_NE(spacing, nullptr);
    // The gap from 80 to 176 is 96 wide; less the box's 50 that leaves 23 on each side, so the
    // left edge belongs at 103, not 100.
    EXPECT_EQ(spacing->delta(), QPointF(3, 0));
    EXPECT_EQ(spacing->middleGraphic(), m.moving.get());
    EXPECT_EQ(spacing->movingGraphicPosition(), 1);

    // An aligned edge keeps the graphic: it is marked on the guide too.
    const QList<Ref<KMGuide>> aligned = m.moving->horizontalGuidesWithProposedFrame(QRectF(100, 502, 50, 50), m.cache.get(), 4);
    ASSERT_EQ(aligned.size(), 1);
    auto* line = dynamic_cast<KMDynamicPositionGuide*>(aligned.first().get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->delta(), QPointF(0, -2));
    // The two stationary boxes, whose tops are both at 500, and the moving one.
    EXPECT_EQ(line->graphics().size(), 3);
}

TEST(GraphicGuides, AngledGuidesNeedRotationsApartByRightAngles)
{
    // The differences are 90, 15, 0.05 and 89.95 degrees: a deviation of 0.05 from a right angle
    // or from parallel is tolerated, one of 15 is not.
    const struct {
        float stationary, moving;
        bool qualifies;
    } cases[] = {{30, 120, true}, {30, 45, false}, {30, 30.05f, true}, {0, 89.95f, true}};
    for (const auto& c : cases) {
        const auto still = box({}, QRectF(0, 0, 40, 40));
        still->reallySetRotation(c.stationary);
        const auto moving = box({}, QRectF(100, 0, 40, 40));
        moving->reallySetRotation(c.moving);
        // The moving graphic's point lies on the line at its own angle through the other's centre.
        const qreal a = qDegreesToRadians(qreal(c.moving));
        const QPointF point = QPointF(20, 20) + QPointF(std::cos(a), std::sin(a)) * 100;
        const Ref<KMAngledPositionGuide> guide = still->angledGuideForGraphic(moving.get(), point, 2, false, false);
        EXPECT_EQ(bool(guide), c.qualifies) << c.stationary << " and " << c.moving;
        if (guide) {
            // A zero delta also shows that the guide runs at the moving graphic's angle: with 30
            // against 30.05 degrees, a line at the stationary angle would miss the point by about
            // 0.09.
            EXPECT_NEAR(guide->delta().x(), 0, 1e-6);
            EXPECT_NEAR(guide->delta().y(), 0, 1e-6);
            EXPECT_EQ(guide->graphics().size(), 2);
        }
    }
}
