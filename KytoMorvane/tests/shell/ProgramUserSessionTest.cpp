// A user's session with the built program on a real X server (Xvfb), driven by real key and
// mouse events (xdotool, through XTest) and the real save dialog: a new document, two
// rectangles drawn with the shape tool's hot key held, a line dragged from one to the other, the
// first one labelled, one undo and one redo, a second line made by clicks, a guide made from the
// View menu by its keyboard letters, the cursor the X server shows read over the handles of a
// selected rectangle, Save with its shortcut and a typed name, Quit with its shortcut. The saved
// file is then read with the document library. A screenshot of the window before saving stays in
// the build tree ("test-artefacts" beside the test program). Skips when no X server can be
// started; every process it starts is stopped, whole process group.
#include "window/MorvaneWindowController.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "guides/KMManualGuide.h"
#include "lines/LineGraphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "UserSessionSupport.h"

#include "Foundation/KMError.h"
#include "Foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>


TEST(ProgramUserSession, DrawsConnectsLabelsSavesAndQuitsWithRealInputInAnXServer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no X server to run the program in";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is missing: run scripts/setup";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    UserSessionDisplay display;

    std::unique_ptr<SessionChildProcess> server;
    QString serverError;
    if (!display.startServer(server, serverError))
        GTEST_SKIP() << "Xvfb did not start: " << serverError.toStdString();

    QString setupError;
    ASSERT_TRUE(prepareProgramEnvironment(display, home.path(), setupError)) << setupError.toStdString();
    const QString log = home.filePath(QStringLiteral("program.log"));
    std::unique_ptr<SessionChildProcess> started;
    // The untitled document the program opens at launch, then a new one with New's shortcut.
    const QString launched = launchProgram(display, server, started, log, setupError);
    ASSERT_FALSE(launched.isEmpty()) << setupError.toStdString() << "\nno window was shown:\n"
                                     << programLog(log).toStdString();
    SessionChildProcess& program = *started;
    ASSERT_TRUE(display.focus(launched));
    const QStringList launchWindows = display.windows();
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+n")));
    const QString window = display.waitForNewWindow(launchWindows, QStringLiteral("^Untitled 2$"));
    ASSERT_FALSE(window.isEmpty()) << "New showed no window:\n" << programLog(log).toStdString();
    ASSERT_TRUE(display.focus(window));
    const std::optional<WindowGeometry> frame = display.geometry(window);
    ASSERT_TRUE(frame.has_value());

    // The canvas fills the window right of the canvas sidebar and the list beside it, below its
    // menus and tools: the drawing stays around its middle.
    const int sidebar = MorvaneWindowController::kCanvasSidebarWidth + MorvaneWindowController::kOutlineSidebarWidth;
    const QPoint middle(frame->x + sidebar + (frame->width - sidebar) / 2, frame->y + frame->height / 2 + 20);
    const QPoint firstFrom = middle + QPoint(-220, -120), firstTo = middle + QPoint(-100, -50);
    const QPoint secondFrom = middle + QPoint(80, 40), secondTo = middle + QPoint(200, 110);
    const QPoint firstCentre = (firstFrom + firstTo) / 2, secondCentre = (secondFrom + secondTo) / 2;
    ASSERT_TRUE(display.drag(firstFrom, firstTo, QStringLiteral("s")));
    ASSERT_TRUE(display.drag(secondFrom, secondTo, QStringLiteral("s")));
    ASSERT_TRUE(display.drag(firstCentre, secondCentre, QStringLiteral("l")));

    // Labelling the first rectangle: a double click edits its text; Escape ends the editing.
    ASSERT_TRUE(display.doubleClick(firstCentre));
    ASSERT_TRUE(display.type(QStringLiteral("Start")));
    ASSERT_TRUE(display.keys(QStringLiteral("Escape")));
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+z")));
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+shift+z")));

    // A second line, made by clicks with the line tool's hot key held: a click where it starts,
    // the pointer moved, a click where it ends.
    const QPoint clickedFrom = middle + QPoint(-220, 150), clickedTo = middle + QPoint(-40, 190);
    ASSERT_TRUE(display.clickMoveClick(clickedFrom, clickedTo, QStringLiteral("l")));

    // A vertical guide from the View menu: Alt+V opens it, V chooses "New Vertical Guide".
    const QStringList beforeMenu = display.allWindows();
    ASSERT_TRUE(display.keys(QStringLiteral("alt+v")));
    QString menu;
    for (const QDeadlineTimer deadline(kStepMilliseconds); menu.isEmpty() && !deadline.hasExpired(); QThread::msleep(kPollMilliseconds))
        for (const QString& shown : display.allWindows())
            if (!beforeMenu.contains(shown))
                menu = shown;
    ASSERT_FALSE(menu.isEmpty()) << "Alt+V opened no menu:\n" << programLog(log).toStdString();
    // The letter reaches the menu once it holds the keyboard, which may come a little after it
    // shows: the letter is typed again until the menu has closed on its item.
    constexpr int kLetterAttempts = 5;
    for (int attempt = 0; attempt < kLetterAttempts && display.allWindows().contains(menu); ++attempt) {
        ASSERT_TRUE(display.keys(QStringLiteral("v")));
        for (const QDeadlineTimer deadline(kCursorMilliseconds); display.allWindows().contains(menu) && !deadline.hasExpired();)
            QThread::msleep(kPollMilliseconds);
    }
    ASSERT_FALSE(display.allWindows().contains(menu)) << "the View menu did not take its letter";

    // The cursor over the handles of the second rectangle, once it is selected, as the X server
    // shows it: one resize cursor at the left and right handles, another at the top one, and the
    // plain pointer inside.
    ASSERT_TRUE(display.click(secondCentre + QPoint(0, 20)));
    const QPoint inside = secondCentre + QPoint(10, 20);
    ASSERT_TRUE(display.movePointer(inside));
    const std::optional<XScreenCursor> plain = display.settledCursor();
    ASSERT_TRUE(plain.has_value()) << "the X server shows no cursor image";
    const auto across = [](QPoint handle, QPoint step) {
        QList<QPoint> points{handle};
        for (int offset = 1; offset <= kHandleReach; ++offset)
            points << handle + step * offset << handle - step * offset;
        return points;
    };
    const std::optional<XScreenCursor> right = display.cursorOtherThan(*plain, inside, across(QPoint(secondTo.x(), secondCentre.y()), {1, 0}));
    const std::optional<XScreenCursor> left = display.cursorOtherThan(*plain, inside, across(QPoint(secondFrom.x(), secondCentre.y()), {1, 0}));
    const std::optional<XScreenCursor> top = display.cursorOtherThan(*plain, inside, across(QPoint(secondCentre.x(), secondFrom.y()), {0, 1}));
    ASSERT_TRUE(right.has_value()) << "no cursor over the right handle";
    ASSERT_TRUE(left.has_value()) << "no cursor over the left handle";
    ASSERT_TRUE(top.has_value()) << "no cursor over the top handle";
    EXPECT_EQ(*left, *right) << left->name.toStdString() << " / " << right->name.toStdString();
    EXPECT_NE(*top, *right) << top->name.toStdString();
    ASSERT_TRUE(display.movePointer(inside));
    EXPECT_EQ(display.settledCursor(), plain) << "the pointer inside the rectangle is the plain one again";

    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artefacts");
    ASSERT_TRUE(QDir().mkpath(artefacts));
    const QString shot = artefacts + QStringLiteral("/ProgramUserSession-before-save.png");
    QFile::remove(shot);
    EXPECT_TRUE(display.screenshot(window, shot)) << "no screenshot at " << shot.toStdString();

    // Save asks where, for an untitled document: the name is typed into its dialog.
    const QString saved = home.filePath(QStringLiteral("Session Test.morvane"));
    const QStringList before = display.windows();
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+s")));
    const QString dialog = display.waitForNewWindow(before, QStringLiteral("^Save$"));
    ASSERT_FALSE(dialog.isEmpty()) << "Save showed no dialog:\n" << programLog(log).toStdString();
    ASSERT_TRUE(display.focus(dialog));
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(display.type(saved));
    ASSERT_TRUE(display.keys(QStringLiteral("Return")));
    ASSERT_TRUE(waitForFile(saved)) << "nothing was saved at " << saved.toStdString() << ":\n" << programLog(log).toStdString();

    ASSERT_TRUE(display.focus(window));
    ASSERT_TRUE(display.keys(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(program.process().waitForFinished(kStepMilliseconds)) << "Quit did not end the program:\n"
                                                                      << programLog(log).toStdString();
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0) << programLog(log).toStdString();

    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMError error;
    ASSERT_TRUE(document->readFromURL(QUrl::fromLocalFile(saved), GraphDocument::FormatTypeName, &error))
        << error.displayString().toStdString();
    ASSERT_EQ(document->models().size(), 1);
    QList<ShapedGraphic*> shapes;
    QList<LineGraphic*> lines;
    for (const Ref<Graphic>& graphic : document->models().first()->graphics()) {
        if (auto* line = dynamic_cast<LineGraphic*>(graphic.get()))
            lines.append(line);
        else if (auto* shape = dynamic_cast<ShapedGraphic*>(graphic.get()))
            shapes.append(shape);
    }
    ASSERT_EQ(shapes.size(), 2);
    ASSERT_EQ(lines.size(), 2);
    // The list runs front to back: the first rectangle drawn is the hindmost, the clicked line
    // the front-most.
    ShapedGraphic* first = shapes.last();
    ShapedGraphic* second = shapes.first();
    LineGraphic* connecting = lines.last();
    LineGraphic* clicked = lines.first();
    EXPECT_EQ(connecting->tailGraphic(), first);
    EXPECT_EQ(connecting->headGraphic(), second);
    EXPECT_EQ(clicked->tailGraphic(), nullptr);
    EXPECT_EQ(clicked->headGraphic(), nullptr);
    const QList<QPointF> clickedPoints = clicked->pointArray().points();
    ASSERT_EQ(clickedPoints.size(), 2);
    // At 100 %, one screen pixel is one point; grid and guides may move an end a little.
    constexpr qreal kSnapReach = 10; // points
    const QPointF drawn = clickedPoints.last() - clickedPoints.first();
    EXPECT_NEAR(drawn.x(), clickedTo.x() - clickedFrom.x(), kSnapReach);
    EXPECT_NEAR(drawn.y(), clickedTo.y() - clickedFrom.y(), kSnapReach);
    EXPECT_EQ(document->models().first()->verticalGuides().size(), 1);
    EXPECT_TRUE(document->models().first()->horizontalGuides().isEmpty());
    ASSERT_NE(first->textArea(), nullptr);
    EXPECT_EQ(first->textArea()->contents()->string(), QStringLiteral("Start"));
}
