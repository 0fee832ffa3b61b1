#include "AppKit/ParagraphStyle.h"

#include <QVariant>
#include <gtest/gtest.h>

TEST(ParagraphStyle, TabLocationsFollowStopsThenTheDefaultInterval)
{
    ParagraphStyle style;
    style.setTabStops({TextTab(NSRightTabStopType, 100), TextTab(NSLeftTabStopType, 40)});
    style.setDefaultTabInterval(36);
    struct Case { qreal from; qreal expected; NSTextTabType type; };
    const Case cases[] = {{0, 40, NSLeftTabStopType}, {40, 100, NSRightTabStopType},
                          {100, 108, NSLeftTabStopType}, {108, 144, NSLeftTabStopType}};
    for (const Case& c : cases) {
        NSTextTabType type;
        EXPECT_DOUBLE_EQ(style.nextTabLocation(c.from, &type), c.expected) << c.from;
        EXPECT_EQ(type, c.type) << c.from;
    }
    style.setDefaultTabInterval(0);
    EXPECT_DOUBLE_EQ(style.nextTabLocation(150), 150);
    EXPECT_EQ(ParagraphStyle::defaultParagraphStyle().tabStops().size(), 12);
}

TEST(ParagraphStyle, ComparesByValueInsideVariants)
{
    ParagraphStyle a;
    a.setAlignment(NSCenterTextAlignment);
    ParagraphStyle b = a;
    EXPECT_EQ(QVariant::fromValue(a), QVariant::fromValue(b));
    b.setHyphenationFactor(0.5f);
    EXPECT_NE(QVariant::fromValue(a), QVariant::fromValue(b));
    b.setHyphenationFactor(7.0f); // clamped to the 0..1 range
    EXPECT_EQ(b.hyphenationFactor(), 1.0f);
    b.setLineSpacing(-4);
    EXPECT_EQ(b.lineSpacing(), 0);
}
