#include "guides/GuideTestSupport.h"

#include "guides/KMAbutmentGuide.h"
#include "guides/KMDistanceGuide.h"
#include "guides/KMDynamicPositionGuide.h"
#include "guides/KMGuideCache.h"
#include "guides/KMSizeGuide.h"

#include <gtest/gtest.h>

#include <optional>

using namespace CanvasTest;

using GuideTest::CacheFixture;

TEST(KMGuideCache, WithoutGraphicsEveryQueryAnswersNothing)
{
    CacheFixture c({});
    const QRectF frame(10, 10, 50, 50);
    EXPECT_FALSE(c.cache->findXPositionMatchForProposedFrame(frame, 100));
    EXPECT_FALSE(c.cache->findYPositionMatchForProposedFrame(frame, 100));
    EXPECT_FALSE(c.cache->findSizeMatchForProposedWidth(50));
    EXPECT_FALSE(c.cache->findSizeMatchForProposedHeight(50));
    EXPECT_FALSE(c.cache->findXAbutmentForProposedFrame(frame, 100));
    EXPECT_FALSE(c.cache->findYAbutmentForProposedFrame(frame, 100));
    EXPECT_FALSE(c.cache->findDistanceMatchBetweenVerticallyForProposedFrame(frame, 100));
    EXPECT_FALSE(c.cache->findDistanceMatchBetweenHorizontallyForProposedFrame(frame, 100));
    EXPECT_FALSE(c.cache->findDistanceMatchLeftForProposedFrame(frame, 100));
    EXPECT_FALSE(c.cache->findDistanceMatchRightForProposedFrame(frame, 100));
    EXPECT_FALSE(c.cache->findDistanceMatchAboveForProposedFrame(frame, 100));
    EXPECT_FALSE(c.cache->findDistanceMatchBelowForProposedFrame(frame, 100));
}

TEST(KMGuideCache, PositionMatchesAreStrictlyWithinTheThresholdAndEarlierTriesWinTies)
{
    // Left edges 100 and 104: 102 is as far from both; the larger wins.
    CacheFixture edges({QRectF(100, 0, 10, 10), QRectF(104, 300, 10, 10)});
    edges.cache->sortByPositions();
    const QList<Graphic*> byLeft{edges.graphics[0].get(), edges.graphics[1].get()};
    const QList<Graphic*> found = KMGuideCache::nearestGraphicsInArray(byLeft, 102, KMGuideCache::graphicFrameMinX, 5);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first(), edges.graphics[1].get());
    const auto match = edges.cache->positionMatchInArray(byLeft, 102, true, KMGuideCache::graphicFrameMinX, 5);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->delta(), QPointF(2, 0));
    EXPECT_TRUE(KMGuideCache::nearestGraphicsInArray(byLeft, 97, KMGuideCache::graphicFrameMinX, 3).isEmpty()); // 3 away

    // The frame's centre is 3 from one graphic's centre, its left edge 3 (then 2) from another's.
    const struct {
        qreal otherLeft;
        qreal expectedPosition;
    } cases[] = {{23, 53}, {22, 22}};
    for (const auto& c : cases) {
        CacheFixture f({QRectF(43, 0, 20, 10), QRectF(c.otherLeft, 100, 200, 10)});
        const auto aligned = f.cache->findXPositionMatchForProposedFrame(QRectF(20, 300, 60, 30), 5); // centre 50
        ASSERT_TRUE(aligned);
        EXPECT_EQ(aligned->position(), c.expectedPosition) << c.otherLeft;
        EXPECT_TRUE(aligned->isVertical());
    }
}

TEST(KMGuideCache, SizeMatchesWithinFourPoints)
{
    CacheFixture c({QRectF(0, 0, 100, 10), QRectF(0, 50, 100, 20), QRectF(0, 90, 110, 30)});
    const auto guide = c.cache->findSizeMatchForProposedWidth(103);
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->isForWidth());
    EXPECT_EQ(guide->graphics().size(), 2);
    EXPECT_EQ(guide->guidedSize().width(), 100);
    EXPECT_FALSE(c.cache->findSizeMatchForProposedWidth(104)); // 4 from 100, 6 from 110
    EXPECT_FALSE(c.cache->findSizeMatchForProposedHeight(60));
}

TEST(KMGuideCache, TheModifierKeyInvertsTheDocumentsGuideSettings)
{
    CacheFixture c({});
    const struct {
        bool smart, distance;
        bool smartHeld, distanceHeld;
    } cases[] = {{true, true, false, false}, {true, false, false, false}, {false, true, true, false}, {false, false, true, true}};
    for (const auto& t : cases) {
        c.f.document->setSmartGuidesEnabled(t.smart);
        c.f.document->setDistanceGuidesEnabled(t.distance);
        c.cache->setReverseModifier(false);
        EXPECT_EQ(c.cache->useSmartGuides(), t.smart);
        EXPECT_EQ(c.cache->useDistanceGuides(), t.distance);
        c.cache->setReverseModifier(true);
        EXPECT_EQ(c.cache->useSmartGuides(), t.smartHeld) << t.smart << t.distance;
        EXPECT_EQ(c.cache->useDistanceGuides(), t.distanceHeld) << t.smart << t.distance;
    }
}

TEST(KMGuideCache, EqualSpacingBetweenAndBesideNeighbours)
{
    // Between: right edge 80 on the left, left edge 176 on the right; gaps 20 and 26.
    CacheFixture between({QRectF(40, 10, 40, 30), QRectF(176, 0, 40, 30)});
    const auto middle = between.cache->findDistanceMatchBetweenVerticallyForProposedFrame(QRectF(100, 0, 50, 50), 5);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->delta(), QPointF(3, 0));
    EXPECT_FALSE(middle->isVertical());
    EXPECT_EQ(middle->lesserGraphic(), between.graphics[0].get());
    EXPECT_EQ(middle->greaterGraphic(), between.graphics[1].get());
    EXPECT_FALSE(between.cache->findDistanceMatchBetweenVerticallyForProposedFrame(QRectF(100, 0, 50, 50), 2.9));

    // Right: the frame ends at 100, G1 spans 120 to 170, G2 starts at 188.
    CacheFixture right({QRectF(120, 0, 50, 40), QRectF(188, 10, 30, 40)});
    const auto after = right.cache->findDistanceMatchRightForProposedFrame(QRectF(50, 0, 50, 40), 5);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->delta(), QPointF(2, 0));
    EXPECT_EQ(after->middleGraphic(), right.graphics[0].get());
    EXPECT_EQ(after->greaterGraphic(), right.graphics[1].get());

    // The same row mirrored above the frame: G2 bottom at 12, G1 from 30 to 80, frame top 100.
    CacheFixture above({QRectF(0, -18, 40, 30), QRectF(0, 30, 40, 50)});
    const auto upper = above.cache->findDistanceMatchAboveForProposedFrame(QRectF(0, 100, 40, 40), 5);
    ASSERT_TRUE(upper);
    EXPECT_TRUE(upper->isVertical());
    EXPECT_EQ(upper->delta(), QPointF(0, -2));
    EXPECT_EQ(upper->lesserGraphic(), above.graphics[0].get());
}

TEST(KMGuideCache, EqualSpacingFindsItsNeighboursAmongManyGraphics)
{
    // The right search of the test above (frame ends at 100, G1 120–170, G2 from 188) among rows
    // of small shapes above and below that never overlap the frame; with a tall G1 spanning every
    // row (kept apart from the sorted slice); and with a wide neighbour first that has no partner
    // itself but must not end the search for the narrower G1 behind it.
    const QRectF frame(50, 1000, 50, 40);
    const struct {
        const char* name;
        QRectF g1;
        std::optional<QRectF> extra;
    } cases[] = {
        {"rows about", QRectF(120, 1000, 50, 40), std::nullopt},
        {"a tall middle graphic", QRectF(120, 0, 50, 2000), std::nullopt},
        {"a wide neighbour first", QRectF(120, 1000, 50, 40), QRectF(110, 1000, 290, 10)},
    };
    for (const auto& c : cases) {
        QList<QRectF> frames{c.g1, QRectF(188, 1010, 30, 40)};
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 5; ++column)
                if (row < 18 || row > 22) // clear of the frame's band
                    frames.append(QRectF(column * 45, row * 50, 30, 20));
        if (c.extra)
            frames.append(*c.extra);
        CacheFixture fixture(frames);
        const auto after = fixture.cache->findDistanceMatchRightForProposedFrame(frame, 5);
        ASSERT_TRUE(after) << c.name;
        EXPECT_EQ(after->delta(), QPointF(2, 0)) << c.name;
        EXPECT_EQ(after->middleGraphic(), fixture.graphics[0].get()) << c.name;
        EXPECT_EQ(after->greaterGraphic(), fixture.graphics[1].get()) << c.name;
        // Mirrored, the left search finds the same pair from the other side.
        const auto before = fixture.cache->findDistanceMatchLeftForProposedFrame(QRectF(238, 1000, 50, 40), 5);
        ASSERT_TRUE(before) << c.name;
        EXPECT_EQ(before->delta(), QPointF(-2, 0)) << c.name;
        EXPECT_EQ(before->middleGraphic(), fixture.graphics[1].get()) << c.name;
        EXPECT_EQ(before->lesserGraphic(), fixture.graphics[0].get()) << c.name;
    }
}

TEST(KMGuideCache, AbutmentTakesTheCloserSideAndClipsItsRange)
{
    const QRectF frame(40, 100, 50, 20);
    const struct {
        QList<QRectF> graphics;
        qreal position;
        QPointF delta;
        float minimum, maximum;
    } cases[] = {
        {{QRectF(0, 48, 60, 50)}, 98, QPointF(0, -2), 40, 60},
        {{QRectF(0, 48, 60, 50), QRectF(70, 121, 100, 30)}, 121, QPointF(0, 1), 70, 90},
        {{QRectF(0, 48, 60, 50), QRectF(70, 122, 100, 30)}, 98, QPointF(0, -2), 40, 60},
    };
    for (const auto& t : cases) {
        CacheFixture c(t.graphics);
        const auto guide = c.cache->findYAbutmentForProposedFrame(frame, 5);
        ASSERT_TRUE(guide);
        EXPECT_FALSE(guide->isVertical());
        EXPECT_EQ(guide->position(), t.position);
        EXPECT_EQ(guide->delta(), t.delta);
        EXPECT_EQ(guide->minimumOfRange(), t.minimum);
        EXPECT_EQ(guide->maximumOfRange(), t.maximum);
    }
    // The nearest bottom edge belongs to a graphic beside the frame: no abutment on that side.
    CacheFixture aside({QRectF(200, 48, 60, 50)});
    EXPECT_FALSE(aside.cache->findYAbutmentForProposedFrame(frame, 5));
}
