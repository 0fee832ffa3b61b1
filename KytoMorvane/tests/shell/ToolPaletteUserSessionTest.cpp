// The floating tool palette as a user meets it, in the built program on a real X server with real
// input: shown from Window ▸ Show Tools, the shape and selection tools picked from it with the
// mouse and used on the canvas (the document window keeps the keyboard all along), the palette then
// dragged by its background beside the window's right edge, where it docks and from then on
// follows the window. The document, saved, holds what was drawn. Screenshots stay in the build
// tree ("test-artefacts" beside the test program).
#include "window/MorvaneWindowController.h"

#include "UserSessionSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The palette at its first showing: one column of square buttons whose grid starts 4 points in
// from the left and 14 down from the top; the panel is 8 points wider than the grid.
constexpr int kGridLeft = 4;
constexpr int kGridTop = 14;
constexpr int kPanelMargin = 8;
constexpr int kSelectionTool = 0; // in the default tool order: selection, shape, line, …
constexpr int kShapeTool = 1;
constexpr int kDockGap = 10;  // points between the dropped palette and the window: within reach

// The window that has the keyboard, as the X server says.
QString focusedWindow(const UserSessionDisplay& display)
{
    const std::optional<QByteArray> focused =
        runSessionCommand(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}, display.environment);
    return focused ? QString::fromUtf8(*focused).trimmed() : QString();
}

using ToolPaletteUserSession = UserSessionTest;

} // namespace

TEST_F(ToolPaletteUserSession, PicksToolsFromThePaletteDrawsAndDocksItBesideTheWindowWithRealInput)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is missing: run scripts/setup";
    QString error;
    const QString log = home.filePath(QStringLiteral("program.log"));
    std::unique_ptr<SessionChildProcess> started;
    const QString document = launchProgram(display, server, started, log, error);
    ASSERT_FALSE(document.isEmpty()) << error.toStdString() << "\nno window was shown:\n" << programLog(log).toStdString();
    SessionChildProcess& program = *started;
    // The document window where the palette has room beside it on the screen.
    ASSERT_TRUE(display.xdotool({QStringLiteral("windowsize"), document, QStringLiteral("900"), QStringLiteral("700")}));
    ASSERT_TRUE(display.xdotool({QStringLiteral("windowmove"), document, QStringLiteral("40"), QStringLiteral("60")}));
    QThread::msleep(500);
    ASSERT_TRUE(display.focus(document));
    std::optional<WindowGeometry> frame = display.geometry(document);
    ASSERT_TRUE(frame.has_value());

    // Window menu, "Show Tools": the third entry (Minimize, New Window on Document, Show Tools);
    // the menu opens on the first.
    const QStringList before = display.windows();
    ASSERT_TRUE(display.keys(QStringLiteral("alt+w")));
    QThread::msleep(300);
    for (int step = 0; step < 2; ++step)
        ASSERT_TRUE(display.keys(QStringLiteral("Down")));
    ASSERT_TRUE(display.keys(QStringLiteral("Return")));
    const QString palette = display.waitForNewWindow(before, QStringLiteral("^Tools$"));
    ASSERT_FALSE(palette.isEmpty()) << "Show Tools showed no palette:\n" << programLog(log).toStdString();
    QThread::msleep(300);
    std::optional<WindowGeometry> tools = display.geometry(palette);
    ASSERT_TRUE(tools.has_value());
    const int cell = tools->width - kPanelMargin;
    ASSERT_GT(cell, 10);
    ASSERT_GE((tools->height - kGridTop) / cell, 11) << "a column of every tool";
    const auto button = [&](int index) {
        return QPoint(tools->x + kGridLeft + cell / 2, tools->y + kGridTop + index * cell + cell / 2);
    };

    // Two tools picked from the palette and drawn with; the keyboard stays with the document.
    const int sidebars = MorvaneWindowController::kCanvasSidebarWidth + MorvaneWindowController::kOutlineSidebarWidth;
    const QPoint middle(frame->x + sidebars + (frame->width - sidebars) / 2, frame->y + frame->height / 2 + 20);
    const QPoint first = middle + QPoint(-140, -65), second = middle + QPoint(110, 80);
    ASSERT_TRUE(display.click(button(kShapeTool)));
    QThread::msleep(300);
    EXPECT_EQ(focusedWindow(display), document) << "a click on the palette took the keyboard from the document";
    ASSERT_TRUE(display.drag(first - QPoint(60, 35), first + QPoint(60, 35)));
    ASSERT_TRUE(display.click(button(kShapeTool)));
    QThread::msleep(300);
    ASSERT_TRUE(display.drag(second - QPoint(70, 40), second + QPoint(70, 40)));
    // The selection tool moves the second rectangle down.
    ASSERT_TRUE(display.click(button(kSelectionTool)));
    QThread::msleep(300);
    EXPECT_EQ(focusedWindow(display), document);
    ASSERT_TRUE(display.drag(second, second + QPoint(0, 90)));
    QThread::msleep(500);

    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artefacts");
    ASSERT_TRUE(QDir().mkpath(artefacts));
    const QString drawn = artefacts + QStringLiteral("/ToolPaletteUserSession-drawn.png");
    QFile::remove(drawn);
    EXPECT_TRUE(display.screenshot(document, drawn));

    // Dragged by its background (above the buttons, right of the close button) to just beside
    // the window's right edge: it docks there.
    const QPoint grip(tools->x + tools->width - 4, tools->y + kGridTop / 2);
    const QPoint drop(frame->x + frame->width + kDockGap + (grip.x() - tools->x), frame->y + 60 + (grip.y() - tools->y));
    ASSERT_TRUE(display.drag(grip, drop));
    QThread::msleep(500);
    tools = display.geometry(palette);
    ASSERT_TRUE(tools.has_value());
    EXPECT_EQ(tools->x, frame->x + frame->width) << "the palette did not dock to the window's right edge";
    const int offset = tools->y - frame->y;

    // Docked, it follows the window.
    ASSERT_TRUE(display.xdotool({QStringLiteral("windowmove"), document, QString::number(frame->x + 30), QString::number(frame->y + 20)}));
    QThread::msleep(500);
    frame = display.geometry(document);
    tools = display.geometry(palette);
    ASSERT_TRUE(frame.has_value() && tools.has_value());
    EXPECT_EQ(tools->x, frame->x + frame->width);
    EXPECT_EQ(tools->y - frame->y, offset);
    const QString docked = artefacts + QStringLiteral("/ToolPaletteUserSession-docked.png");
    QFile::remove(docked);
    EXPECT_TRUE(display.screenshot(palette, docked));

    // What was drawn is in the document: two rectangles.
    const QString saved = home.filePath(QStringLiteral("Drawn.morvane"));
    ASSERT_EQ(saveAs(display, document, saved, log), QString());
    EXPECT_EQ(savedGraphicCount(saved), 2);

    ASSERT_TRUE(display.focus(document));
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(program.process().waitForFinished(kStepMilliseconds)) << "Quit did not end the program:\n"
                                                                      << programLog(log).toStdString();
    EXPECT_EQ(program.process().exitCode(), 0) << programLog(log).toStdString();
}
