// Placing new windows: aside of the windows to avoid, within the screen's area, and stepped down
// and right when they would go where the one before went.
#include "KytoAppKit/KAWindowCascade.h"

#include <gtest/gtest.h>

TEST(KAWindowCascadeTest, NewWindowsStepAsideOfPanelsAndOfEachOther)
{
    const QRect area(0, 0, 1280, 1000);
    const QRect start(300, 0, 600, 500);
    const struct {
        const char* what;
        QList<QRect> avoiding;
        QRect expected;
    } cases[] = {
        {"nothing in the way", {QRect(0, 600, 100, 100)}, start},
        {"a panel at the left: to its right", {QRect(250, 0, 100, 400)}, QRect(350, 0, 600, 500)},
        {"a panel at the right, no room right of it: to its left", {QRect(800, 0, 300, 400)}, QRect(200, 0, 600, 500)},
        {"no room either side: where it was", {QRect(0, 0, 1280, 100)}, start},
    };
    for (const auto& c : cases) {
        KAWindowCascade cascade;
        EXPECT_EQ(cascade.nextWindowFrameFromStartingFrame(start, c.avoiding, area), c.expected) << c.what;
    }

    KAWindowCascade cascade;
    EXPECT_EQ(cascade.nextWindowFrameFromStartingFrame(start, {}, area), start);
    EXPECT_EQ(cascade.nextWindowFrameFromStartingFrame(start, {}, area), start.translated(22, 22));
    EXPECT_EQ(cascade.nextWindowFrameFromStartingFrame(start, {}, area), start.translated(44, 44));
    // A step that would leave the area starts over.
    const QRect tall(300, 0, 600, 990);
    EXPECT_EQ(cascade.nextWindowFrameFromStartingFrame(tall, {}, area), tall);
    EXPECT_EQ(cascade.nextWindowFrameFromStartingFrame(tall, {}, area), tall);
}
