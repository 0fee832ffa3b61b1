// A new user's first use of the stencil browser, in the built program on a real X server with
// real input: the browser opened from the Window menu, the "Shapes" stencil picked from the
// library in its source list with the keyboard, one of its graphics dragged with the mouse onto
// the untitled document's canvas. The document, saved, holds one new graphic; one undo takes it
// away again. Screenshots stay in the build tree ("test-artefacts" beside the test program).
#include "window/MorvaneWindowController.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "UserSessionSupport.h"

#include "Foundation/KMError.h"

#include <QCoreApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

constexpr int kStatusBarHeight = 32;    // the browser's status bar, at its window's bottom
constexpr int kGraphicsPaneHeight = 90; // the graphics pane above it, at first launch
constexpr int kDivider = 5;
constexpr int kDark = 90;               // grey level below which a pixel is drawn ink

using StencilBrowserUserSession = UserSessionTest;

} // namespace

TEST_F(StencilBrowserUserSession, PicksShapesFromTheLibraryAndDragsAGraphicOntoTheCanvasWithRealInput)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is missing: run scripts/setup";
    QString error;
    const QString log = home.filePath(QStringLiteral("program.log"));
    std::unique_ptr<SessionChildProcess> started;
    const QString document = launchProgram(display, server, started, log, error);
    ASSERT_FALSE(document.isEmpty()) << error.toStdString() << "\nno window was shown:\n" << programLog(log).toStdString();
    SessionChildProcess& program = *started;
    ASSERT_TRUE(display.focus(document));
    const std::optional<WindowGeometry> documentFrame = display.geometry(document);
    ASSERT_TRUE(documentFrame.has_value());

    // Window menu, "Show Stencils": the sixth entry (Minimize, New Window on Document, Show
    // Tools, Show Inspectors, Show All Inspectors, Show Stencils); the menu opens on the first.
    const QStringList before = display.windows();
    ASSERT_TRUE(display.keys(QStringLiteral("alt+w")));
    QThread::msleep(300);
    for (int step = 0; step < 5; ++step)
        ASSERT_TRUE(display.keys(QStringLiteral("Down")));
    ASSERT_TRUE(display.keys(QStringLiteral("Return")));
    const QString browser = display.waitForNewWindow(before, QStringLiteral("^Stencils$"));
    ASSERT_FALSE(browser.isEmpty()) << "the Window menu showed no stencil browser:\n" << programLog(log).toStdString();
    ASSERT_TRUE(display.focus(browser));
    const std::optional<WindowGeometry> browserFrame = display.geometry(browser);
    ASSERT_TRUE(browserFrame.has_value());

    // The library's stencils by title, with the keyboard: the first row, opened, its first
    // stencil, then typed to "Shapes".
    for (const char* key : {"Home", "Right", "Down"})
        ASSERT_TRUE(display.keys(QString::fromLatin1(key)));
    ASSERT_TRUE(display.type(QStringLiteral("Shapes")));
    QThread::msleep(1000);

    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artefacts");
    ASSERT_TRUE(QDir().mkpath(artefacts));
    const QString shot = artefacts + QStringLiteral("/StencilBrowserUserSession-shapes.png");
    QFile::remove(shot);
    ASSERT_TRUE(display.screenshot(browser, shot)) << "no screenshot at " << shot.toStdString();
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());

    // A graphic of the "Shapes" tile: ink in the tile area, found from the tile area's bottom up
    // (the tile's title is at its top).
    const int tileBottom = picture.height() - kStatusBarHeight - kGraphicsPaneHeight - kDivider - 3;
    std::optional<QPoint> ink;
    for (int y = tileBottom; y > picture.height() / 3 && !ink; --y)
        for (int x = 12; x < picture.width() - 24 && !ink; ++x)
            if (qGray(picture.pixel(x, y)) < kDark)
                ink = QPoint(x, y);
    ASSERT_TRUE(ink.has_value()) << "the Shapes tile shows no graphic; see " << shot.toStdString();

    const QPoint from(browserFrame->x + ink->x(), browserFrame->y + ink->y());
    // The canvas lies right of the canvas sidebar and the list beside it.
    const int sidebars = MorvaneWindowController::kCanvasSidebarWidth + MorvaneWindowController::kOutlineSidebarWidth;
    const QPoint to(documentFrame->x + sidebars + (documentFrame->width - sidebars) / 2, documentFrame->y + documentFrame->height / 2);
    // The press and a first move start the drag; the pointer then travels, with pauses, as a
    // hand moves it: the drag's own loop must have begun to see the rest.
    QStringList gesture{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                        QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                        QString::number(from.x() - 8), QString::number(from.y() + 8), QStringLiteral("sleep"), QStringLiteral("1")};
    for (int step = 1; step <= kDragSteps; ++step) {
        const QPoint at = from + (to - from) * step / kDragSteps;
        gesture << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                << QStringLiteral("sleep") << QStringLiteral("0.2");
    }
    gesture << QStringLiteral("sleep") << QStringLiteral("0.5") << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(display.xdotool(gesture));
    QThread::msleep(1000);
    const QString dropped = artefacts + QStringLiteral("/StencilBrowserUserSession-dropped.png");
    QFile::remove(dropped);
    EXPECT_TRUE(display.screenshot(document, dropped));

    // One undo takes the dropped graphic away whole (the canvas as before the drop); redone, the
    // saved document holds that one graphic.
    ASSERT_TRUE(display.movePointer(QPoint(documentFrame->x + 5, documentFrame->y + documentFrame->height + 40)));
    ASSERT_TRUE(display.focus(document));
    const QString afterUndo = artefacts + QStringLiteral("/StencilBrowserUserSession-undone.png");
    QFile::remove(afterUndo);
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+z")));
    QThread::msleep(500);
    ASSERT_TRUE(display.screenshot(document, afterUndo));
    const QImage undone(afterUndo), withDrop(dropped);
    ASSERT_FALSE(undone.isNull() || withDrop.isNull());
    // The canvas's middle, where the graphic was dropped: ink with it, none after the undo.
    const auto inkAround = [&](const QImage& image) {
        int count = 0;
        const QPoint centre = to - QPoint(documentFrame->x, documentFrame->y);
        for (int y = centre.y() - 30; y <= centre.y() + 30; ++y)
            for (int x = centre.x() - 30; x <= centre.x() + 30; ++x)
                if (image.valid(x, y) && qGray(image.pixel(x, y)) < kDark)
                    ++count;
        return count;
    };
    EXPECT_GT(inkAround(withDrop), 0) << "nothing was dropped; see " << dropped.toStdString();
    EXPECT_EQ(inkAround(undone), 0) << "one undo left the drop; see " << afterUndo.toStdString();
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+shift+z")));

    const QString saved = home.filePath(QStringLiteral("Dropped.morvane"));
    ASSERT_EQ(saveAs(display, document, saved, log), QString());
    EXPECT_EQ(savedGraphicCount(saved), 1);

    ASSERT_TRUE(display.focus(document));
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(program.process().waitForFinished(kStepMilliseconds)) << "Quit did not end the program:\n"
                                                                      << programLog(log).toStdString();
    EXPECT_EQ(program.process().exitCode(), 0) << programLog(log).toStdString();
}

namespace {

// The window's frame as xwininfo reports it: its absolute position and its size.
std::optional<WindowGeometry> xwininfoFrame(const UserSessionDisplay& display, const QString& window)
{
    const std::optional<QByteArray> info = runSessionCommand(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window},
                                                             display.environment);
    if (!info)
        return std::nullopt;
    WindowGeometry frame;
    int found = 0;
    for (const QString& line : QString::fromUtf8(*info).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        const int value = trimmed.section(QLatin1Char(':'), 1).trimmed().toInt();
        if (trimmed.startsWith(QLatin1String("Absolute upper-left X:")))
            frame.x = value, ++found;
        else if (trimmed.startsWith(QLatin1String("Absolute upper-left Y:")))
            frame.y = value, ++found;
        else if (trimmed.startsWith(QLatin1String("Width:")))
            frame.width = value, ++found;
        else if (trimmed.startsWith(QLatin1String("Height:")))
            frame.height = value, ++found;
    }
    return found == 4 ? std::optional(frame) : std::nullopt;
}

// Opens the Window menu of the focused document window and goes down steps entries from its
// first one.
bool windowMenuEntry(const UserSessionDisplay& display, int steps)
{
    if (!display.keys(QStringLiteral("alt+w")))
        return false;
    QThread::msleep(300);
    for (int step = 0; step < steps; ++step)
        if (!display.keys(QStringLiteral("Down")))
            return false;
    return true;
}

// Window menu: Minimize, New Window on Document, Show Tools, Show Inspectors, Show All
// Inspectors, Show Stencils, Workspaces; Workspaces: Save Workspace…, Default Workspace, then
// the stored ones.
constexpr int kShowStencilsEntry = 5;
constexpr int kWorkspacesEntry = 6;

} // namespace

// The browser left shown at quit opens again at launch where it was; a workspace stored with it
// brings it back there after it moved.
TEST_F(StencilBrowserUserSession, TheBrowserComesBackAtItsFrameAfterARestartAndWithAStoredWorkspace)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) << "xwininfo is missing: run scripts/setup";
    QString error;
    const QString log = home.filePath(QStringLiteral("program.log"));
    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artefacts");
    ASSERT_TRUE(QDir().mkpath(artefacts));

    // First run: the browser opened, moved, and the workspace stored with it.
    std::optional<WindowGeometry> stored;
    {
        std::unique_ptr<SessionChildProcess> started;
        const QString document = launchProgram(display, server, started, log, error);
        ASSERT_FALSE(document.isEmpty()) << error.toStdString() << "\n" << programLog(log).toStdString();
        ASSERT_TRUE(display.focus(document));
        const QStringList before = display.windows();
        ASSERT_TRUE(windowMenuEntry(display, kShowStencilsEntry));
        ASSERT_TRUE(display.keys(QStringLiteral("Return")));
        const QString browser = display.waitForNewWindow(before, QStringLiteral("^Stencils$"));
        ASSERT_FALSE(browser.isEmpty()) << programLog(log).toStdString();
        ASSERT_TRUE(display.xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), browser, QStringLiteral("140"),
                                     QStringLiteral("90")}));
        QThread::msleep(500);
        stored = xwininfoFrame(display, browser);
        ASSERT_TRUE(stored.has_value());
        ASSERT_EQ(QPoint(stored->x, stored->y), QPoint(140, 90)) << "the browser did not move";
        EXPECT_TRUE(display.screenshot(browser, artefacts + QStringLiteral("/StencilBrowserUserSession-workspace-stored.png")));

        ASSERT_TRUE(display.focus(document));
        const QStringList beforeDialog = display.windows();
        ASSERT_TRUE(windowMenuEntry(display, kWorkspacesEntry));
        ASSERT_TRUE(display.keys(QStringLiteral("Right")));
        QThread::msleep(300);
        ASSERT_TRUE(display.keys(QStringLiteral("Return"))); // Save Workspace…
        const QString dialog = display.waitForNewWindow(beforeDialog, QStringLiteral("^Save Workspace$"));
        ASSERT_FALSE(dialog.isEmpty()) << "no dialog asked for the workspace's name\n" << programLog(log).toStdString();
        ASSERT_TRUE(display.focus(dialog));
        ASSERT_TRUE(display.type(QStringLiteral("Mine")));
        ASSERT_TRUE(display.keys(QStringLiteral("Return")));
        QThread::msleep(500);

        ASSERT_TRUE(display.focus(document));
        ASSERT_TRUE(display.keys(QStringLiteral("ctrl+q")));
        ASSERT_TRUE(started->process().waitForFinished(kStepMilliseconds)) << programLog(log).toStdString();
        EXPECT_EQ(started->process().exitCode(), 0) << programLog(log).toStdString();
    }

    // Second run: the browser shown again at its frame; then moved elsewhere, and the workspace
    // loaded.
    std::unique_ptr<SessionChildProcess> started;
    const QString document = launchProgram(display, server, started, log, error);
    ASSERT_FALSE(document.isEmpty()) << error.toStdString() << "\n" << programLog(log).toStdString();
    ASSERT_TRUE(display.focus(document));
    const QString browser = display.waitForNewWindow({}, QStringLiteral("^Stencils$"));
    ASSERT_FALSE(browser.isEmpty()) << "the browser left shown did not open at launch\n" << programLog(log).toStdString();
    QThread::msleep(500);
    const std::optional<WindowGeometry> relaunched = xwininfoFrame(display, browser);
    ASSERT_TRUE(relaunched.has_value());
    EXPECT_EQ(QRect(relaunched->x, relaunched->y, relaunched->width, relaunched->height),
              QRect(stored->x, stored->y, stored->width, stored->height));
    ASSERT_TRUE(display.xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), browser, QStringLiteral("500"),
                                 QStringLiteral("300")}));
    QThread::msleep(500);
    const std::optional<WindowGeometry> moved = xwininfoFrame(display, browser);
    ASSERT_TRUE(moved.has_value());
    ASSERT_EQ(QPoint(moved->x, moved->y), QPoint(500, 300));

    ASSERT_TRUE(display.focus(document));
    ASSERT_TRUE(windowMenuEntry(display, kWorkspacesEntry));
    ASSERT_TRUE(display.keys(QStringLiteral("Right")));
    QThread::msleep(300);
    for (const char* key : {"Down", "Down", "Return"}) // past Default Workspace to "Mine"
        ASSERT_TRUE(display.keys(QString::fromLatin1(key)));
    QThread::msleep(1000);
    const QStringList shown = display.windows(QStringLiteral("^Stencils$"));
    ASSERT_FALSE(shown.isEmpty()) << "the workspace left no browser shown";
    const std::optional<WindowGeometry> restored = xwininfoFrame(display, shown.last());
    ASSERT_TRUE(restored.has_value());
    EXPECT_TRUE(display.screenshot(shown.last(), artefacts + QStringLiteral("/StencilBrowserUserSession-workspace-restored.png")));
    EXPECT_EQ(QRect(restored->x, restored->y, restored->width, restored->height),
              QRect(stored->x, stored->y, stored->width, stored->height));

    ASSERT_TRUE(display.focus(document));
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(started->process().waitForFinished(kStepMilliseconds)) << programLog(log).toStdString();
}
