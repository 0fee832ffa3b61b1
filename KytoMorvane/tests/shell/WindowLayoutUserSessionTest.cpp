// A user arranging a document window in the built program on a real X server (Xvfb), with real
// keys and mouse (xdotool): both sidebars hidden and shown again from the View menu's shortcuts,
// the list tab chosen, the canvas sidebar's divider dragged wider, a second canvas, the document
// saved and the program quit. Opened again, the window shows the same arrangement: saved once
// more under another name, it writes the same sidebars, widths, tab and canvas. Skips when no X
// server can be started; every process it starts is stopped, whole process group.
#include "window/MorvaneWindowController.h"

#include "document/GraphDocument.h"

#include "UserSessionSupport.h"

#include "Foundation/KMError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The saved window state of the document at path; empty (with a failure) when it cannot be read.
QVariantMap savedWindowInfo(const QString& path)
{
    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMError error;
    if (!document->readFromURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error)) {
        ADD_FAILURE() << error.displayString().toStdString();
        return {};
    }
    return document->windowInfo();
}

// Saves the focused window's document under path through the dialog the shortcut opens.
bool saveThroughDialog(UserSessionDisplay& display, const QString& shortcut, const QString& path)
{
    const QStringList before = display.windows();
    if (!display.keys(shortcut))
        return false;
    const QString dialog = display.waitForNewWindow(before, QStringLiteral("^Save"));
    if (dialog.isEmpty() || !display.focus(dialog) || !display.keys(QStringLiteral("ctrl+a")) || !display.type(path) ||
        !display.keys(QStringLiteral("Return")))
        return false;
    return waitForFile(path);
}

// Waits until two pictures of the window in a row are the same: a sidebar's animation is over
// (a user lets it end before taking a divider). False when the window never kept still.
bool waitForStillWindow(const UserSessionDisplay& display, const QString& window, const QString& folder)
{
    const QString one = folder + QStringLiteral("/still-1.png"), two = folder + QStringLiteral("/still-2.png");
    if (!display.screenshot(window, one))
        return false;
    for (const QDeadlineTimer deadline(kStepMilliseconds); !deadline.hasExpired();) {
        QThread::msleep(kPollMilliseconds);
        if (!display.screenshot(window, two))
            return false;
        QFile first(one), second(two);
        if (first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) && first.readAll() == second.readAll())
            return true;
        QFile::remove(one);
        QFile::rename(two, one);
    }
    return false;
}

using WindowLayoutUserSession = UserSessionTest;

} // namespace

TEST_F(WindowLayoutUserSession, SidebarsTabDividerAndCanvasComeBackWhenTheDocumentOpensAgain)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is missing: run scripts/setup";
    QString error;
    const QString log = home.filePath(QStringLiteral("program.log"));
    std::unique_ptr<SessionChildProcess> started;
    const QString window = launchProgram(display, server, started, log, error);
    ASSERT_FALSE(window.isEmpty()) << error.toStdString() << "\nno window was shown:\n" << programLog(log).toStdString();
    ASSERT_TRUE(display.focus(window));

    const std::optional<WindowGeometry> frame = display.geometry(window);
    ASSERT_TRUE(frame.has_value());
    // A click on the canvas, right of both sidebars, as a user starts: the window has the keys.
    const int sidebars = MorvaneWindowController::kCanvasSidebarWidth + MorvaneWindowController::kOutlineSidebarWidth;
    ASSERT_TRUE(display.click(QPoint(frame->x + sidebars + 200, frame->y + frame->height / 2)));

    // Both sidebars away and back; the list tab.
    for (const char* keys : {"ctrl+alt+s", "ctrl+alt+s", "ctrl+alt+o", "ctrl+alt+t"})
        ASSERT_TRUE(display.keys(QString::fromLatin1(keys))) << keys;

    // The canvas sidebar's divider, where a window without saved state has it, dragged 50 wider
    // once the sidebars have stopped moving.
    ASSERT_TRUE(waitForStillWindow(display, window, home.path()));
    constexpr int kDragged = 50;
    const QPoint divider(frame->x + MorvaneWindowController::kCanvasSidebarWidth, frame->y + frame->height / 2);
    ASSERT_TRUE(display.drag(divider, divider + QPoint(kDragged, 0)));

    // A second canvas, shown; its name, which the canvas sidebar offers to edit, stays as made.
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+alt+n")));
    ASSERT_TRUE(display.keys(QStringLiteral("Escape")));

    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artefacts");
    ASSERT_TRUE(QDir().mkpath(artefacts));
    EXPECT_TRUE(display.screenshot(window, artefacts + QStringLiteral("/WindowLayoutUserSession-arranged.png")));

    const QString saved = home.filePath(QStringLiteral("Session Layout.morvane"));
    ASSERT_TRUE(saveThroughDialog(display, QStringLiteral("ctrl+s"), saved)) << "nothing was saved:\n" << programLog(log).toStdString();
    ASSERT_TRUE(display.focus(window));
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(started->process().waitForFinished(kStepMilliseconds)) << "Quit did not end the program";

    const QVariantMap arranged = savedWindowInfo(saved);
    EXPECT_TRUE(arranged.value(QStringLiteral("Sidebar")).toBool());
    EXPECT_TRUE(arranged.value(QStringLiteral("RightSidebar")).toBool());
    EXPECT_TRUE(arranged.value(QStringLiteral("ListView")).toBool());
    EXPECT_EQ(arranged.value(QStringLiteral("SidebarWidth")).toLongLong(), MorvaneWindowController::kCanvasSidebarWidth + kDragged);
    EXPECT_EQ(arranged.value(QStringLiteral("CurrentSheet")).toLongLong(), 1);

    // Opened again, and saved again under another name without touching anything.
    started.reset();
    const QString reopened = launchProgram(display, server, started, log, error, {saved}, QStringLiteral("^Session Layout"));
    ASSERT_FALSE(reopened.isEmpty()) << error.toStdString() << "\nthe document did not open:\n" << programLog(log).toStdString();
    ASSERT_TRUE(display.focus(reopened));
    EXPECT_TRUE(display.screenshot(reopened, artefacts + QStringLiteral("/WindowLayoutUserSession-reopened.png")));
    const QString again = home.filePath(QStringLiteral("Session Layout Again.morvane"));
    ASSERT_TRUE(saveThroughDialog(display, QStringLiteral("ctrl+shift+s"), again)) << programLog(log).toStdString();
    const QVariantMap restored = savedWindowInfo(again);
    for (const char* key : {"Sidebar", "RightSidebar", "ListView", "SidebarWidth", "OutlineWidth", "CurrentSheet", "Frame"})
        EXPECT_EQ(restored.value(QString::fromLatin1(key)), arranged.value(QString::fromLatin1(key))) << key;
    ASSERT_TRUE(display.focus(reopened));
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+q")));
    EXPECT_TRUE(started->process().waitForFinished(kStepMilliseconds));
}
