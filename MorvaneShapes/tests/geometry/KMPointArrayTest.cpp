/*
 * Pins down how a list of points behaves when it is edited, measured, constrained, transformed and
 * written as text. Each test builds its own small arrays and compares whole point lists or single
 * values, so there is no shared state. Much of the checking is at the edges: empty arrays, an
 * index equal to the count, a null transform and unreadable text must all give a defined result
 * instead of a failure.
 */
#include "geometry/KMPointArray.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

TEST(KMPointArray, StartsWithTwoZeroPointsAndAbsorbsOutOfRangeIndices)
{
    KMPointArray a;
    EXPECT_EQ(a.count(), 2u);
    EXPECT_EQ(a.pointAtIndex(0), QPointF());
    EXPECT_EQ(KMPointArray(nullptr, 0).count(), 0u);

    KMPointArray p(QList<QPointF>{{1, 1}, {2, 2}, {3, 3}});
    // At index = count a read gives the zero point and setting or removing does nothing, while
    // inserting appends.
    EXPECT_EQ(p.pointAtIndex(3), QPointF()); // index = count
    p.setPoint({9, 9}, 3);
    EXPECT_EQ(p.points(), (QList<QPointF>{{1, 1}, {2, 2}, {3, 3}}));
    p.removePointAtIndex(3);
    EXPECT_EQ(p.count(), 3u);
    p.insertPoint({4, 4}, 3); // appends
    p.insertPoint({0, 0}, 0);
    // The list is now 0, 1, 2, 3, 4 on the diagonal, so this drops {2, 2}.
    p.removePointAtIndex(2);
    EXPECT_EQ(p.points(), (QList<QPointF>{{0, 0}, {1, 1}, {3, 3}, {4, 4}}));

    const Ref<KMPointArray> copy = p.copy();
    copy->setPoint({7, 7}, 0);
    EXPECT_EQ(p.pointAtIndex(0), QPointF(0, 0)); // copies are independent
    p.removeAllPoints();
    EXPECT_EQ(p.count(), 0u);
    EXPECT_EQ(copy->count(), 4u);
}

TEST(KMPointArray, ConstrainsToHorizontalVerticalOrDiagonal)
{
    // The expected values follow the ratio of y to x: above 1.5 the point snaps to the vertical,
    // above 0.5 to the diagonal, otherwise to the horizontal. On the diagonal y is kept and x
    // takes its size but keeps its own sign, so {-10, 7} gives {-7, 7}.
    struct Case {
        QPointF point, expected;
    } cases[] = {
        {{10, 14}, {14, 14}}, // 14 is not above 15 but above 5: diagonal
        {{10, 16}, {0, 16}},
        {{-10, 7}, {-7, 7}},
        {{10, 4}, {10, 0}},
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KMPointArray::constrainPoint(c.point, {0, 0}), c.expected) << c.point.x() << "," << c.point.y();

    const KMPointArray p(QList<QPointF>{{0, 0}, {100, 100}, {200, 0}});
    // The neighbour wraps round at either end of the list. Here the offset from {200, 0} is (-190,
    // 3), nearly level, so y becomes 0.
    EXPECT_EQ(p.constrainedPoint({10, 3}, 0), QPointF(10, 0));           // against the last point
    EXPECT_EQ(p.constrainedPoint({102, 50}, 2), QPointF(100, 50));        // against the point before
    EXPECT_EQ(p.reverseConstrainedPoint({10, 90}, 2), QPointF(0, 90));    // against the first point
    EXPECT_EQ(p.reverseConstrainedPoint({150, 3}, 1), QPointF(150, 0));   // against the point after
}

TEST(KMPointArray, BoundsWithAndWithoutAPoint)
{
    // No points give a null rectangle, while one point gives an empty rectangle at its own place.
    EXPECT_EQ(KMPointArray(nullptr, 0).bounds(), QRectF());
    const KMPointArray one(QList<QPointF>{{5, 6}});
    EXPECT_EQ(one.bounds(), QRectF(5, 6, 0, 0));
    EXPECT_EQ(one.boundsExcludingPoint(0), QRectF());

    const KMPointArray p(QList<QPointF>{{10, 10}, {-5, 20}, {30, -2}, {100, 100}});
    EXPECT_EQ(p.bounds(), QRectF(-5, -2, 105, 102));
    EXPECT_EQ(p.boundsExcludingPoint(3), QRectF(-5, -2, 35, 22));

    const KMAngledBounds level = p.boundsAtAngle(0);
    EXPECT_EQ(level.center, p.bounds().center()); // the centre, not the origin
    EXPECT_EQ(level.size, p.bounds().size());
    // A quarter turn swaps the 105 by 102 size but must keep the centre.
    const KMAngledBounds turned = p.boundsAtAngle(90);
    EXPECT_NEAR(turned.size.width(), 102, 1e-4);
    EXPECT_NEAR(turned.size.height(), 105, 1e-4);
    EXPECT_NEAR(turned.center.x(), level.center.x(), 1e-4);
    EXPECT_NEAR(turned.center.y(), level.center.y(), 1e-4);
    // A square turned by 45 degrees measured along its own sides.
    const KMPointArray diamond(QList<QPointF>{{0, -10}, {10, 0}, {0, 10}, {-10, 0}});
    // The upright bounds would be 20 by 20; each side is only 10 * sqrt(2), about 14.14.
    const KMAngledBounds along = diamond.boundsAtAngle(45);
    EXPECT_NEAR(along.size.width(), 10 * std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(along.size.height(), 10 * std::sqrt(2.0), 1e-4);
}

TEST(KMPointArray, DevianceFromTheChord)
{
    EXPECT_EQ(KMPointArray(QList<QPointF>{{0, 0}, {5, 5}, {10, 10}}).deviance(), 0.0f);
    // The middle point is 5 off a chord 10 long: 0.25 is that ratio squared, not the plain 0.5.
    EXPECT_FLOAT_EQ(KMPointArray(QList<QPointF>{{0, 0}, {5, 5}, {10, 0}}).deviance(), 0.25f);
    EXPECT_EQ(KMPointArray(QList<QPointF>{{0, 0}, {5, 5}}).deviance(), 0.0f);
    // A closed loop has no chord: never below a straightness threshold.
    const float loop = KMPointArray(QList<QPointF>{{0, 0}, {5, 5}, {0, 0}}).deviance();
    // Written as a negated less-than so that an infinity or a NaN would pass too.
    EXPECT_FALSE(loop < 1e-5f);
    EXPECT_FALSE(KMPointArray(QList<QPointF>{{1, 1}, {1, 1}, {1, 1}}).deviance() < 1e-5f);
}

TEST(KMPointArray, TransformsInPlaceAndIgnoresNull)
{
    KMPointArray p(QList<QPointF>{{1, 2}, {3, 4}});
    p.transformUsingAffineTransform(nullptr);
    EXPECT_EQ(p.pointAtIndex(1), QPointF(3, 4));
    // Qt applies the later call first: {1, 2} is scaled to {2, 4}, then moved to {12, 24}.
    const QTransform t = QTransform::fromTranslate(10, 20).scale(2, 2);
    p.transformUsingAffineTransform(&t);
    EXPECT_EQ(p.points(), (QList<QPointF>{{12, 24}, {16, 28}}));
}

// Round numbers whose shortest digits are few still take %g's plain form, never an exponent that
// only a one-digit precision would write.
TEST(KMPointArray, PointStringsTakeThePlainGeneralForm)
{
    // Precision is six digits, or more where the float needs them: 16777216 needs eight and stays
    // plain, while 1e7 needs one and takes an exponent. Negative zero loses its sign.
    const struct {
        QPointF point;
        const char* text;
    } cases[] = {
        {{70, 870}, "{70, 870}"},
        {{100, -2000}, "{100, -2000}"},
        {{500000, 16777216}, "{500000, 16777216}"},
        {{1234567, 0.0001}, "{1234567, 0.0001}"},
        {{1e7, 1e-5}, "{1e+07, 1e-05}"},
        {{3.4e38, -0.0}, "{3.4e+38, 0}"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(KMStringFromPoint(c.point), text);
        EXPECT_EQ(KMStringFromPoint(KMPointFromString(text)), text) << "reads back as the same floats";
    }
}

TEST(KMPointArray, ListFormRoundTripsAndReadsLeniently)
{
    const KMPointArray p(QList<QPointF>{{12.5, 3}, {-0.25, 1e-3}, {1234.5678, 0.1}});
    const QVariantList list = p.listRepresentation();
    EXPECT_EQ(list.at(0).toString(), "{12.5, 3}");
    EXPECT_EQ(list.at(1).toString(), "{-0.25, 0.001}");
    EXPECT_EQ(list.at(2).toString(), "{1234.5677, 0.1}"); // more digits than %g: kept exactly
    KMPointArray back;
    back.loadListRepresentation(list);
    EXPECT_TRUE(back == p);

    // An invalid value restores the two zero points of a new array, unlike the empty list below,
    // which leaves none.
    back.loadListRepresentation(QVariant());
    EXPECT_EQ(back.points(), (QList<QPointF>{{0, 0}, {0, 0}}));
    back.loadListRepresentation(QVariantList{"{7e+01, 8.7e+02}", "{70, 870}"});
    EXPECT_EQ(back.points(), (QList<QPointF>{{70, 870}, {70, 870}}));
    // An entry that cannot be read becomes a zero point instead of being dropped, so later points
    // keep their index. One bad coordinate spoils the whole point, and 1e40 is beyond the range of
    // a float.
    back.loadListRepresentation(QVariantList{"{1,2}", " { 3 , 4 } ", "junk", QVariant(5), "{nan, 1}", "{1e40, 1}"});
    EXPECT_EQ(back.points(), (QList<QPointF>{{1, 2}, {3, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    back.loadListRepresentation(QVariantList{});
    EXPECT_EQ(back.count(), 0u);
}
