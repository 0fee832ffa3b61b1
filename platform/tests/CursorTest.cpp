/*
 * Checks a cursor stack whose top is shown across the application through Qt's override cursor.
 * The stack is shared by the whole process, so pushes and pops must balance.
 */
#include "AppKit/Cursor.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

TEST(Cursor, PushedCursorsShowOverEveryWidgetUntilPopped)
{
    ASSERT_EQ(Cursor::stackDepth(), 0);
    Cursor::crosshairCursor().push();
    {
        // The guard pops its cursor at the end of the block.
        Cursor::Pushed hand(Cursor::closedHandCursor());
        EXPECT_EQ(Cursor::stackDepth(), 2);
        EXPECT_EQ(Cursor::currentCursor().shape(), Qt::ClosedHandCursor);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        // Setting replaces the top without growing the stack.
        Cursor::openHandCursor().set();
        EXPECT_EQ(Cursor::stackDepth(), 2);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    }
    // The guard removed the open hand that had replaced its own cursor, which uncovers the
    // crosshair.
    EXPECT_EQ(Cursor::currentCursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    Cursor::pop();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // One pop too many changes nothing.
    Cursor::pop();
    EXPECT_EQ(Cursor::stackDepth(), 0);
    Cursor::IBeamCursor().set();
    EXPECT_EQ(Cursor::currentCursor().shape(), Qt::IBeamCursor);
    // With the stack empty, setting changes the current cursor but installs no override.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
