/*
 * Checks the palette's pure geometry: the grid for a panel size, the edge a dropped panel docks
 * to, and the frame it then gets. Docking and placement use coordinates whose y grows upwards.
 */
#include "tools/KMToolPaletteGeometry.h"

#include <gtest/gtest.h>

using namespace KMToolPaletteGeometry;

TEST(KMToolPaletteGeometryTest, ThePanelSizeChoosesOneToThreeRowsOrColumns)
{
    struct Case {
        int tools;
        QSizeF panel;
        Grid expected;
    };
    const QSizeF cell(40, 40);
    // Grids are rows, then columns. A wide panel's height sets the rows and a tall panel's width
    // the columns: 11 tools in 3 rows need 4 columns.
    for (const Case& c : {Case{12, {100, 60}, {1, 12}}, Case{12, {100, 110}, {6, 2}}, Case{11, {300, 120}, {3, 4}},
                          Case{12, {10, 100}, {12, 1}}, Case{12, {130, 200}, {4, 3}}, Case{0, {100, 60}, {1, 1}}}) {
        EXPECT_EQ(gridForPanelSize(c.tools, cell, c.panel), c.expected) << c.panel.width() << " x " << c.panel.height();
    }
    EXPECT_EQ(gridOrigin({6, 2}), QPointF(4, 14));
    EXPECT_EQ(gridOrigin({1, 12}), QPointF(14, 4));
    // Tall grids add 8 and 27 (80 + 8, 240 + 27), wide ones 28 and 7.
    EXPECT_EQ(contentSizeForGrid({6, 2}, {80, 240}), QSizeF(88, 267));
    EXPECT_EQ(contentSizeForGrid({1, 12}, {480, 40}), QSizeF(508, 47));
}

TEST(KMToolPaletteGeometryTest, APanelDroppedWithinThirtyPointsOfAnEdgeDocksThere)
{
    const QRectF window(100, 100, 600, 400); // top at 500, right at 700
    struct Case {
        const char* what;
        QRectF panel;
        std::optional<Docking> expected;
    };
    // Side offsets run down from the window's top: 500 - (300 + 150) = 50. Top and bottom offsets
    // run from its left: 300 - 100 = 200.
    const QList<Case> cases{
        {"20 right of the right edge", {720, 300, 50, 150}, Docking{Right, 50}},
        {"40 right of the right edge", {740, 300, 50, 150}, std::nullopt},
        {"overlapping the left edge", {60, 200, 50, 150}, Docking{Left, 150}},
        {"just above the top", {300, 510, 200, 50}, Docking{Top, 200}},
        {"just below the bottom", {250, 40, 200, 50}, Docking{Bottom, 150}},
        {"beside the right edge but below the window", {720, 40, 50, 40}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dockingForPanel(c.panel, window), c.expected) << c.what;
}

TEST(KMToolPaletteGeometryTest, ADockedPanelFollowsItsEdgeAndAFloatingOneKeepsItsTop)
{
    const QRectF window(100, 100, 600, 400);
    const QSizeF size(50, 150);
    // The reverse sum: 500 - 50 - 150 = 300.
    EXPECT_EQ(placement({0, 0, 10, 10}, size, window, Docking{Right, 50}), QRectF(700, 300, 50, 150));
    EXPECT_EQ(placement({0, 0, 10, 10}, size, window, Docking{Left, 50}), QRectF(50, 300, 50, 150));
    EXPECT_EQ(placement({0, 0, 10, 10}, {200, 50}, window, Docking{Top, 100}), QRectF(200, 500, 200, 50));
    // Never further right than 30 points short of the window's right edge.
    EXPECT_EQ(placement({0, 0, 10, 10}, {200, 50}, window, Docking{Bottom, 900}), QRectF(670, 50, 200, 50));
    // The top stays at 300 + 100 = 400, so a height of 150 puts y at 250.
    EXPECT_EQ(placement({300, 300, 40, 100}, size, std::nullopt, std::nullopt), QRectF(300, 250, 50, 150));
}
