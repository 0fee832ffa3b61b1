/*
 * Checks the selection tool's static helpers for resize and rotate handles: which handle a rotated
 * graphic's knob stands for, which image name belongs to it, and which cursor that name yields. No
 * view or document is needed.
 */
#include "tools/KMSelectionTool.h"

#include <gtest/gtest.h>

TEST(KMSelectionToolTest, KnobsFollowTheGraphicsRotation)
{
    // Each 45 degrees turns the knob number back by one, wrapping within 1 to 8. Knob 3 at 180
    // goes back four, past 1, to 7; knob 1 at 30 counts as one step and becomes 8, while 14 counts
    // as none. Numbers outside 1 to 8 come back unchanged.
    struct Case {
        int knob;
        int rotation;
        int adjusted;
    } const cases[] = {
        {1, 0, 1},   {1, 14, 1},  {1, 30, 8},  {2, 45, 1},   {8, 350, 8}, {1, 350, 1},
        {5, 90, 3},  {3, 180, 7}, {8, 329, 1}, {-2, 90, -2}, {100, 45, 100}, {101, 200, 101},
        {8, -30, 1}, // a rotation below zero still names a handle of the frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(KMSelectionTool::adjustedKnob(c.knob, c.rotation), c.adjusted)
            << "knob " << c.knob << " at " << c.rotation << " degrees";
}

TEST(KMSelectionToolTest, CursorImagesByKnobAndRotateFlag)
{
    // A rotate image needs both flags; with canRotate false, command changes nothing. Opposite
    // knobs such as 1 and 5 share a resize image but have separate rotate images. Unlisted numbers
    // such as 42 fall back to BiDirectional.
    struct Case {
        int knob;
        bool canRotate;
        bool command;
        const char* image;
    } const cases[] = {
        {1, true, false, "ResizeDiagonallyDownhill"}, {1, true, true, "RotateNW"},
        {2, true, false, "ResizeHorizontally"},       {2, true, true, "RotateW"},
        {3, true, false, "ResizeDiagonallyUphill"},   {3, true, true, "RotateSW"},
        {4, true, false, "ResizeVertically"},         {4, true, true, "RotateS"},
        {5, true, false, "ResizeDiagonallyDownhill"}, {5, true, true, "RotateSE"},
        {6, true, false, "ResizeHorizontally"},       {6, true, true, "RotateE"},
        {7, true, false, "ResizeDiagonallyUphill"},   {7, true, true, "RotateNE"},
        {8, true, false, "ResizeVertically"},         {8, true, true, "RotateN"},
        {6, false, true, "ResizeHorizontally"},       {100, true, true, "ResizeHorizontally"},
        {101, true, true, "ResizeVertically"},        {-2, true, true, "BiDirectional"},
        {42, false, false, "BiDirectional"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KMSelectionTool::imageNameForKnob(c.knob, c.canRotate, c.command), QString::fromLatin1(c.image))
            << "knob " << c.knob;
}

TEST(KMSelectionToolTest, EveryCursorImageHasACursorCentredOnItsHotSpot)
{
    for (int knob = 1; knob <= 8; ++knob) {
        for (bool command : {false, true}) {
            const QString name = KMSelectionTool::imageNameForKnob(knob, true, command);
            const std::optional<Cursor> cursor = KMSelectionTool::createCursorForKnobWithImageName(name);
            ASSERT_TRUE(cursor.has_value()) << name.toStdString();
            // Only bitmap cursors carry a pixmap to measure; standard shapes have no hot spot to
            // compare.
            if (cursor->shape() == Qt::BitmapCursor) {
                const QPixmap pixmap = cursor->qCursor().pixmap();
                EXPECT_EQ(cursor->qCursor().hotSpot(), QPoint(pixmap.width() / 2, pixmap.height() / 2));
            }
        }
    }
    EXPECT_FALSE(KMSelectionTool::createCursorForKnobWithImageName(QStringLiteral("NoSuchCursor")).has_value());
    // Knob 0 names no handle and gives the plain arrow. Both calls must cope with a null second
    // argument.
    EXPECT_EQ(KMSelectionTool::cursorForKnob(0, nullptr, true).shape(), Qt::ArrowCursor);
    EXPECT_EQ(KMSelectionTool::cursorForKnob(6, nullptr, false).shape(), Qt::SizeHorCursor);
}
