/*
 * Checks a set of plane geometry helpers against results worked out by hand. The tests share no
 * state and can run in any order. Most call a function and compare what it returns, with a
 * tolerance where angles bring in rounding; the last one paints into an image and reads single
 * pixels back.
 */
#include "geometry/KMGeometry.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

TEST(KMGeometry, KnobCodesAndPositionsInvertEachOther)
{
    // Reading each code back as itself also proves that no two knobs share a position.
    for (quint32 knob = 1; knob <= 8; ++knob) {
        qint32 x = 9, y = 9;
        ASSERT_TRUE(KMKnobToXY(knob, &x, &y));
        EXPECT_EQ(KMKnobFromXY(x, y), knob);
    }
    // A refused code must leave both outputs as they were, hence the two recognisable values.
    qint32 x = 42, y = 43;
    EXPECT_FALSE(KMKnobToXY(0, &x, &y));
    EXPECT_FALSE(KMKnobToXY(9, &x, &y));
    EXPECT_EQ(x, 42);
    EXPECT_EQ(y, 43);
    ASSERT_TRUE(KMKnobToXY(3, &x, &y));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(KMKnobFromXY(0, 0), 0u);
    // Outside the table there is no knob (never a read past it).
    for (auto [px, py] : {std::pair{2, 0}, {0, -2}, {-7, 1}, {1, 100000}})
        EXPECT_EQ(KMKnobFromXY(px, py), 0u);
}

TEST(KMGeometry, RotationAndCircumscribedRectangles)
{
    const QPointF r = KMRotatePointByDegreesAboutCenter({1, 0}, 90, {0, 0});
    EXPECT_NEAR(r.x(), 0, 1e-6);
    EXPECT_NEAR(r.y(), 1, 1e-6);
    const QPointF about = KMRotatePointByDegreesAboutCenter({20, 10}, 180, {10, 10});
    EXPECT_NEAR(about.x(), 0, 1e-5);
    EXPECT_NEAR(about.y(), 10, 1e-5);

    // At angle a the width is 10|cos a| + 20|sin a| and the height 10|sin a| + 20|cos a|. At 45
    // degrees both are 30 * 0.7071, about 21.21; 450 degrees must act as 90.
    struct Case {
        float angle;
        QSizeF size;
    } cases[] = {
        {90, {20, 10}}, {-90, {20, 10}}, {270, {20, 10}}, {450, {20, 10}},
        {180, {10, 20}}, {-180, {10, 20}}, {0, {10, 20}},
        {45, {30 * 0.70710678, 30 * 0.70710678}},
    };
    for (const Case& c : cases) {
        const QSizeF s = KMSizeOfCircumscribedRectAtAngle({10, 20}, c.angle);
        EXPECT_NEAR(s.width(), c.size.width(), 1e-4) << c.angle;
        EXPECT_NEAR(s.height(), c.size.height(), 1e-4) << c.angle;
    }
    // The centre (5, 10) stays, so the 20 by 10 box starts at (5 - 10, 10 - 5).
    const QRectF box = KMCircumscribedRectAtAngle({0, 0, 10, 20}, 90);
    EXPECT_EQ(box, QRectF(-5, 5, 20, 10)); // same centre
}

TEST(KMGeometry, TransformDescriptions)
{
    EXPECT_EQ(KMStringFromNSAffineTransform(QTransform()), "[1 0 0 1 0 0]");
    EXPECT_EQ(KMStringFromNSAffineTransform(QTransform(0.5, 2, -3, 4, 12.25, -1e-7)),
              "[0.5 2 -3 4 12.25 -1e-07]");
    EXPECT_EQ(KMStringFromCGAffineTransform(1, 0, 0, 1, 100, 200), "[1 0 0 1 100 200]");
}

TEST(KMGeometry, RoundedClipCutsTheCornersInsideTheExistingClip)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter must be gone before the pixels are read, so it has its own scope. The fill
        // covers the whole image, which leaves the clip as the only reason for a transparent
        // pixel.
        QPainter painter(&image);
        painter.setClipRect(QRectF(0, 0, 30, 40));
        clipRoundedRect(painter, {0, 0, 40, 40}, 12);
        painter.fillRect(image.rect(), Qt::black);
    }
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);     // the rounded corner
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 255); // the middle
    EXPECT_EQ(qAlpha(image.pixel(35, 20)), 0);   // outside the clip already in force
    EXPECT_EQ(qAlpha(image.pixel(12, 1)), 255);  // the straight top edge past the corner
}
