/*
 * Exercises ParagraphStyle as a value: where the next tab falls, how setters limit what they are
 * given, and when two styles are equal or share storage. Each test sets a style through its
 * setters and reads it back through getters, plain or wrapped in a QVariant. No state passes
 * between the tests.
 */
#include "AppKit/ParagraphStyle.h"

#include <QVariant>
#include <gtest/gtest.h>

TEST(ParagraphStyle, TabLocationsFollowStopsThenTheDefaultInterval)
{
    ParagraphStyle style;
    style.setTabStops({TextTab(NSRightTabStopType, 100), TextTab(NSLeftTabStopType, 40)});
    style.setDefaultTabInterval(36);
    struct Case { qreal from; qreal expected; NSTextTabType type; };
    // Stops count only when strictly past the position, so from 40 the answer is 100, not 40. Past
    // the last stop come left tabs at multiples of the interval: 108 is 3 × 36, and 108 itself
    // leads on to 144.
    const Case cases[] = {{0, 40, NSLeftTabStopType}, {40, 100, NSRightTabStopType},
                          {100, 108, NSLeftTabStopType}, {108, 144, NSLeftTabStopType}};
    for (const Case& c : cases) {
        NSTextTabType type;
        EXPECT_DOUBLE_EQ(style.nextTabLocation(c.from, &type), c.expected) << c.from;
        EXPECT_EQ(type, c.type) << c.from;
    }
    // With no interval and no stop beyond 150, the position comes back unchanged.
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

// Reading a document makes a paragraph style for every text in it: new styles share one list of
// default stops, and stops handed over in order are kept as they are, not copied to be sorted.
TEST(ParagraphStyle, TabStopsAreSharedUnlessTheyNeedSorting)
{
    const ParagraphStyle first, second;
    EXPECT_EQ(first.tabStops().constData(), second.tabStops().constData());
    EXPECT_EQ(first.tabStops().size(), 12);
    EXPECT_DOUBLE_EQ(first.tabStops().first().location(), 28);

    const QList<TextTab> ordered{TextTab(NSLeftTabStopType, 10), TextTab(NSRightTabStopType, 10),
                                 TextTab(NSLeftTabStopType, 30)};
    ParagraphStyle style;
    style.setTabStops(ordered);
    // Equal data pointers prove the list was not copied; two stops at 10 still count as in order.
    EXPECT_EQ(style.tabStops().constData(), ordered.constData());

    style.setTabStops({TextTab(NSCenterTabStopType, 50), TextTab(NSRightTabStopType, 20), TextTab(NSLeftTabStopType, 20)});
    const QList<TextTab> sorted{TextTab(NSRightTabStopType, 20), TextTab(NSLeftTabStopType, 20),
                                TextTab(NSCenterTabStopType, 50)};
    EXPECT_EQ(style.tabStops(), sorted) << "sorted by location, equal locations kept in their order";
}
