/*
 * Checks the guides one by one: how the nearest is looked up, how a ruler guide moves and undoes,
 * which guides of one step merge or drop out, and the exact geometry they draw. Drawing is mostly
 * tested without painting, by breaking a path into straight pieces and comparing coordinates
 * worked out from the boxes' frames. Where guides affect each other, each guide of the step is
 * handed the whole list, itself included, and only then are the results read. Guides are
 * horizontal here unless setIsVertical(true) is called.
 */
#include "CanvasTestSupport.h"
#include "guides/GuideTestSupport.h"

#include "guides/KMAbutmentGuide.h"
#include "guides/KMDistanceGuide.h"
#include "guides/KMDynamicPositionGuide.h"
#include "guides/KMManualGuide.h"
#include "guides/KMRotationGuide.h"
#include "guides/KMSizeGuide.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace CanvasTest;
using namespace GuideTest;

namespace KMGuideTestDetail {

// Keeps the order of the positions given, so they must be passed in ascending order for the
// nearest-guide search, which works on a sorted list.
QList<Ref<KMManualGuide>> rulerGuidesAt(const QList<float>& positions)
{
    QList<Ref<KMManualGuide>> guides;
    for (float p : positions)
        guides.append(makeRef<KMManualGuide>(p, true));
    return guides;
}

} // namespace KMGuideTestDetail

using namespace KMGuideTestDetail;

TEST(KMGuide, NearestGuideInSortedListPrefersTheLargerOnTies)
{
    const auto guides = rulerGuidesAt({10, 20, 40});
    // Positions beyond either end give the end guide (-5 gives 10, 100 gives 40). Halfway the
    // larger wins: 15 is 5 from both 10 and 20 and gives 20, while 14.9 still gives 10.
    const struct {
        float position;
        float expected;
    } cases[] = {{-5, 10}, {100, 40}, {15, 20}, {14.9f, 10}, {30, 40}, {29, 20}, {20, 20}};
    for (const auto& c : cases) {
        const KMManualGuide* found = KMPositionGuide::nearestGuideInArray(guides, c.position);
        ASSERT_NE(found, nullptr) << c.position;
        EXPECT_EQ(found->position(), c.expected) << c.position;
    }
    EXPECT_EQ(KMPositionGuide::nearestGuideInArray(QList<Ref<KMManualGuide>>(), 5), nullptr);
}

TEST(KMGuide, RulerGuideMoveIsUndoableAndResortsItsCanvasEvenWhenUnchanged)
{
    CanvasFixture f;
    const auto a = makeRef<KMManualGuide>(100, true);
    const auto b = makeRef<KMManualGuide>(200, true);
    f.canvas->addVerticalGuide(a.get());
    f.canvas->addVerticalGuide(b.get());
    // Empties the undo stack after the setup, so that canUndo() below can only be true because of
    // the move to the same position.
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        NotificationRecorder changes;
        a->setPosition(100); // unchanged: still an undo step and a change notice
        EXPECT_FALSE(changes.posted.empty());
    }
    EXPECT_TRUE(f.undo()->canUndo());
    {
        UndoStep step(f.document.get());
        a->setPosition(300);
    }
    // Moving a from 100 to 300 takes it past b at 200, so b must now come first; the undo has to
    // restore this order as well as the position.
    EXPECT_EQ(f.canvas->verticalGuides().first().get(), b.get());
    f.undo()->undo();
    EXPECT_EQ(a->position(), 100);
    EXPECT_EQ(f.canvas->verticalGuides().first().get(), a.get());
    // A guide on no canvas only stores the move.
    const auto loose = makeRef<KMManualGuide>(5, false);
    loose->setPosition(7);
    EXPECT_EQ(loose->position(), 7);
}

TEST(KMGuide, DynamicGuideDrawsOneLineWithCentreMarks)
{
    const auto top = box({}, QRectF(0, 0, 10, 100));
    const auto bottom = box({}, QRectF(0, 200, 10, 100));
    auto guide = makeRef<KMDynamicPositionGuide>();
    guide->setIsVertical(true);
    guide->setPosition(5);
    // Added bottom first on purpose: the guide must order its graphics itself, with the top one
    // first.
    guide->addGraphic(bottom.get());
    guide->addGraphic(top.get());
    guide->addGraphic(top.get()); // already held: no change
    ASSERT_EQ(guide->graphics().size(), 2);
    EXPECT_EQ(guide->graphics().first().get(), top.get());

    QList<std::pair<qreal, qreal>> drawn;
    for (const QLineF& l : segments(guide->guidePath(1))) {
        EXPECT_EQ(l.x1(), 5);
        EXPECT_EQ(l.x2(), 5);
        drawn.append({l.y1(), l.y2()});
    }
    // The boxes span 0 to 300 and the line runs 10 past them, from -10 to 310. Around each centre
    // (50 and 250) lies a piece reaching 10 either way, with a gap of 5 before and after it: 35 to
    // 40 and 60 to 65 for the first.
    const QList<std::pair<qreal, qreal>> expected{{-10, 35}, {40, 60}, {65, 235}, {240, 260}, {265, 310}};
    EXPECT_EQ(drawn, expected);
}

TEST(KMGuide, DynamicGuidesOfOneOrientationMergeIntoTheFirst)
{
    const auto a = box({}, QRectF(50, 0, 10, 10));
    const auto b = box({}, QRectF(80, 40, 10, 10));
    const auto c = box({}, QRectF(0, 90, 10, 10));
    auto first = makeRef<KMDynamicPositionGuide>();
    first->setIsVertical(true);
    first->setPosition(50);
    first->addGraphic(a.get());
    auto second = makeRef<KMDynamicPositionGuide>();
    second->setIsVertical(true);
    second->setPosition(80);
    second->addGraphic(b.get());
    auto across = makeRef<KMDynamicPositionGuide>();
    across->setPosition(90);
    across->addGraphic(c.get());
    const QList<Ref<KMGuide>> step{first, second, across};
    for (const Ref<KMGuide>& guide : step)
        guide->modifyBasedOnOtherGuides(step);
    // The first guide takes over b's graphic but keeps its own position 50, although b's left edge
    // is at 80. The second is left disabled with an empty path, and the horizontal guide takes no
    // part.
    EXPECT_EQ(first->graphics().size(), 2);
    EXPECT_EQ(first->position(), 50);
    EXPECT_TRUE(second->isDisabled());
    EXPECT_TRUE(second->guidePath(1).isEmpty());
    EXPECT_FALSE(across->isDisabled());
    EXPECT_EQ(across->graphics().size(), 1);
}

TEST(KMGuide, MarksOfSizeAbutmentAndRotation)
{
    const QList<QLineF> width = segments(KMSizeGuide::markPath(QRectF(10, 20, 100, 50), true));
    // The frame's bottom is at 70: the end bars run from 7 to 17 below it, and the line joining
    // them lies midway, at 82.
    EXPECT_TRUE(width.contains(QLineF(10, 77, 10, 87)));
    EXPECT_TRUE(width.contains(QLineF(110, 77, 110, 87)));
    EXPECT_TRUE(width.contains(QLineF(10, 82, 110, 82)));
    EXPECT_TRUE(width.contains(QLineF(18, 84, 11, 82))); // arrow tips on the edges, a point in
    EXPECT_TRUE(width.contains(QLineF(102, 84, 109, 82)));

    auto abutment = makeRef<KMAbutmentGuide>();
    abutment->setIsVertical(true);
    abutment->setPosition(40);
    abutment->setMinimumOfRange(0);
    abutment->setMaximumOfRange(100);
    // The range 0 to 100 grows by 4 at each end and the position 40 by 10 to each side. The view
    // may be null here.
    EXPECT_EQ(abutment->drawingBoundsInView(nullptr), QRectF(30, -4, 20, 108));

    const auto low = box({}, QRectF(0, 0, 40, 20));
    const auto high = box({}, QRectF(0, 0, 40, 50));
    EXPECT_EQ(KMRotationGuide::markRadius(low.get()), 16);
    // 25 is half the height of 50, but the low box gets 16 rather than half its height, 10.
    EXPECT_EQ(KMRotationGuide::markRadius(high.get()), 25);
    // Unrotated: the upright arrow only (radius and its two barbs).
    EXPECT_EQ(segments(KMRotationGuide::guidePathForGraphic(low.get(), 1)).size(), 3);
    high->reallySetRotation(90);
    const QList<QLineF> turned = segments(KMRotationGuide::guidePathForGraphic(high.get(), 1));
    // The upright arrow takes pieces 0 to 2, so piece 3 is the turned radius; the size must be
    // asserted before it is indexed. Its start is the box's centre (20, 25) moved by half a point.
    ASSERT_GE(turned.size(), 4);
    EXPECT_NEAR(turned[3].x2(), 20.5 + 25, 1e-9); // the turned radius points right
    EXPECT_NEAR(turned[3].y2(), 25.5, 1e-9);
}

TEST(KMDistanceGuide, OfOneOrientationOnlyTheSmallestLastDistanceStays)
{
    const auto l = box({}, QRectF(0, 0, 10, 10));
    const auto m20 = box({}, QRectF(30, 0, 10, 10));
    const auto m30 = box({}, QRectF(40, 0, 10, 10));
    const auto g = box({}, QRectF(100, 0, 10, 10));
    // Builds new guides for each case, since being disabled would carry over. The moving graphic
    // is also the middle one, so its place alone sets the distance.
    const auto spacing = [&](Graphic* middle) {
        auto d = makeRef<KMDistanceGuide>();
        d->setLesserGraphic(l.get());
        d->setMiddleGraphic(middle);
        d->setGreaterGraphic(g.get());
        d->setMovingGraphic(middle);
        return d;
    };
    // From l's right edge at 10 the gaps are 20 to m20 and 30 to m30, so the guide over m20 stays
    // whichever comes first. With equal distances the later guide stays.
    const struct {
        Graphic* first;
        Graphic* second;
        bool firstDisabled;
        bool secondDisabled;
    } cases[] = {{m20.get(), m30.get(), false, true}, {m30.get(), m20.get(), true, false}, {m20.get(), m20.get(), true, false}};
    for (const auto& c : cases) {
        const auto a = spacing(c.first);
        const auto b = spacing(c.second);
        const QList<Ref<KMGuide>> step{a, b};
        for (const Ref<KMGuide>& guide : step)
            guide->modifyBasedOnOtherGuides(step);
        EXPECT_EQ(a->isDisabled(), c.firstDisabled) << a->distance() << " " << b->distance();
        EXPECT_EQ(b->isDisabled(), c.secondDisabled) << a->distance() << " " << b->distance();
    }
}

TEST(KMDistanceGuide, CrossingGuidesWithTheMovingGraphicInTheMiddleTakeOppositeSides)
{
    const auto l = box({}, QRectF(100, 100, 10, 10));
    const auto m = box({}, QRectF(130, 130, 10, 10));
    const auto g = box({}, QRectF(160, 160, 10, 10));
    auto across = makeRef<KMDistanceGuide>();
    auto down = makeRef<KMDistanceGuide>();
    down->setIsVertical(true);
    for (const Ref<KMDistanceGuide>& d : {across, down}) {
        d->setLesserGraphic(l.get());
        d->setMiddleGraphic(m.get());
        d->setGreaterGraphic(g.get());
        d->setMovingGraphic(m.get());
    }
    const QList<Ref<KMGuide>> step{across, down};
    for (const Ref<KMGuide>& guide : step)
        guide->modifyBasedOnOtherGuides(step);
    EXPECT_TRUE(across->rotatedArrowPositions());
    EXPECT_TRUE(down->rotatedArrowPositions());
    // Leaves ample room around the boxes on every side, so the choice of sides depends on the
    // crossing and not on the visible area.
    const QRectF visible(0, 0, 400, 400);
    const auto a = across->chooseArrows(visible, 1);
    EXPECT_EQ(a.first, KMDistanceGuide::LesserSide);
    EXPECT_EQ(a.second, KMDistanceGuide::GreaterSide);
    const auto d = down->chooseArrows(visible, 1);
    EXPECT_EQ(d.first, KMDistanceGuide::GreaterSide);
    EXPECT_EQ(d.second, KMDistanceGuide::LesserSide);
    // Neither side in view: both gaps through the middle graphic, without extension lines.
    const auto squeezed = across->chooseArrows(QRectF(95, 95, 80, 80), 1);
    // The visible area reaches only 5 beyond the outer boxes. The arrows then run at 135, the
    // centre of the middle box (130 to 140).
    EXPECT_EQ(squeezed.first, KMDistanceGuide::ThroughMiddle);
    EXPECT_EQ(squeezed.firstPosition, 135);
    const auto drawn = KMDistanceGuide::gapDrawing(false, l->frame(), m->frame(), 1, KMDistanceGuide::ThroughMiddle,
                                                   135, QSizeF(5, 5));
    // One end on 135 is enough, because the barbs of an arrow leave the line at its tip.
    for (const QLineF& line : segments(drawn.path))
        EXPECT_TRUE(line.y1() == 135 || line.y2() == 135) << line.x1() << "," << line.y1(); // no extension line
}

TEST(KMDistanceGuide, LabelFitsInTheGapOrGoesBesideIt)
{
    const QRectF a(0, 0, 50, 20);
    const QRectF b(150, 0, 50, 20); // a gap of 100 from x = 50 to 150
    const auto inGap = KMDistanceGuide::gapDrawing(false, a, b, 1, KMDistanceGuide::GreaterSide, 40, QSizeF(30, 8));
    const QList<QLineF> pieces = segments(inGap.path);
    // The label of width 30 is centred on 100 and so covers 85 to 115; each half of the line stops
    // one point short of it, at 84 and 116.
    EXPECT_TRUE(pieces.contains(QLineF(50, 40, 84, 40)));
    EXPECT_TRUE(pieces.contains(QLineF(150, 40, 116, 40)));
    EXPECT_EQ(inGap.labelOrigin.x(), 85);

    const struct {
        int location;
        qreal labelY;
    } beside[] = {{KMDistanceGuide::LesserSide, 40 - 8 - 10}, {KMDistanceGuide::GreaterSide, 50}, {KMDistanceGuide::ThroughMiddle, 50}};
    for (const auto& c : beside) {
        // A label 90 wide no longer fits between the arrows, so the line stays unbroken through
        // the centre at 100. The label keeps that centre but goes 10 above the line for
        // LesserSide, and 10 below it otherwise.
        const auto wide = KMDistanceGuide::gapDrawing(false, a, b, 1, c.location, 40, QSizeF(90, 8));
        EXPECT_TRUE(segments(wide.path).contains(QLineF(50, 40, 100, 40))) << c.location;
        EXPECT_EQ(wide.labelOrigin, QPointF(100 - 45, c.labelY)) << c.location;
    }

    const struct {
        qreal gap;
        qreal w;
        qreal shown;
    } lengths[] = {{35, 0.5, 36}, {35.4, 1, 35}, {35.3, 2, 35.5}};
    // The length is rounded to whole pixels at the zoom: 35 at 0.5 is 17.5 pixels, rounded to 18
    // and shown as 36; 35.3 at 2 is 70.6, rounded to 71 and shown as 35.5.
    for (const auto& c : lengths)
        EXPECT_EQ(KMDistanceGuide::displayedLength(c.gap, c.w), c.shown) << c.gap << " at " << c.w;
}

TEST(KMDistanceGuide, DrawsNothingWithoutCanvasAndSurvivesADeletedGraphic)
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    GuideView view(&painter, 1, QRectF(0, 0, 200, 100));
    auto guide = makeRef<KMDistanceGuide>();
    auto l = box({}, QRectF(0, 40, 20, 20));
    auto m = box({}, QRectF(60, 40, 20, 20));
    auto g = box({}, QRectF(120, 40, 20, 20));
    guide->setLesserGraphic(l.get());
    guide->setMiddleGraphic(m.get());
    guide->setGreaterGraphic(g.get());
    guide->drawInView(&view);
    // Ends the painting before the image is compared, and frees it for the second painter below.
    painter.end();
    QImage blank(image.size(), image.format());
    blank.fill(Qt::white);
    EXPECT_EQ(image, blank);

    // A layout result may delete a graphic during the drag; the guide then reads it as gone.
    m.reset();
    // The guide does not keep its graphics alive: dropping the test's reference deletes the box,
    // and the distance falls back to 0.
    EXPECT_EQ(guide->middleGraphic(), nullptr);
    EXPECT_EQ(guide->distance(), 0);
    QPainter again(&image);
    GuideView view2(&again);
    // No expectation follows: the check is that drawing with the middle graphic gone returns at
    // all.
    guide->drawInView(&view2);
}
