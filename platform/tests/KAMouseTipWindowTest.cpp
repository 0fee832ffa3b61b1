/*
 * Checks the mouse tip in two parts: the title, owner and visibility it records, and the
 * arithmetic that places and sizes it. The functions are called on the class itself, so the first
 * test works on shared state and leaves the tip hidden and without an owner.
 */
#include "KytoAppKit/KAMouseTipWindow.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

TEST(KAMouseTipWindow, KeepsTitleAndOwnerWithoutShowingUnderTests)
{
    EXPECT_FALSE(KAMouseTipWindow::displaysTips());
    // The two variables only supply distinct addresses to act as owners.
    int shape = 0;
    int other = 0;
    KAMouseTipWindow::showMouseTipWithTitle(QStringLiteral("45\u00b0"));
    KAMouseTipWindow::setOwner(&shape);
    EXPECT_TRUE(KAMouseTipWindow::isTipVisible());
    EXPECT_EQ(KAMouseTipWindow::title(), QStringLiteral("45\u00b0"));
    EXPECT_FALSE(KAMouseTipWindow::tipFrame().isEmpty());
    // The tip counts as visible above, yet no tooltip window may really be on screen.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible() && widget->windowFlags().testFlag(Qt::ToolTip));

    // Hiding for someone who is not the owner must leave the tip alone.
    KAMouseTipWindow::hideMouseTipForOwner(&other);
    EXPECT_TRUE(KAMouseTipWindow::isTipVisible());
    KAMouseTipWindow::hideMouseTipForOwner(&shape);
    EXPECT_FALSE(KAMouseTipWindow::isTipVisible());
    EXPECT_EQ(KAMouseTipWindow::owner(), nullptr);
}

TEST(KAMouseTipWindow, SitsBesideThePointerAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    const QSize size(40, 20);
    struct Case {
        QPoint pointer;
        QPoint topLeft;
    };
    // The tip starts 12 right of and 16 below the pointer. At x 790 it would reach past 800, so it
    // flips: its last column is 790 - 12 = 778, and a width of 40 puts its left at 739.
    const Case cases[] = {
        {{100, 100}, {112, 116}}, // below right
        {{790, 100}, {739, 116}}, // at the right edge: to the left of the pointer
        {{100, 590}, {112, 555}}, // at the bottom: above it
        {{790, 590}, {739, 555}},
    };
    for (const Case& c : cases) {
        const QRect frame = KAMouseTipWindow::tipFrameForPointer(c.pointer, size, screen);
        EXPECT_EQ(frame.topLeft(), c.topLeft) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_EQ(frame.size(), size);
        EXPECT_TRUE(screen.contains(frame));
    }
    // A tip wider than the screen keeps its start on it.
    EXPECT_EQ(KAMouseTipWindow::tipFrameForPointer({10, 10}, {900, 20}, screen).left(), 0);
    // Longer titles make wider tips.
    EXPECT_GT(KAMouseTipWindow::tipSizeForTitle("-179\u00b0").width(), KAMouseTipWindow::tipSizeForTitle("5").width());
}
