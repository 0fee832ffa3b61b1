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

#include "XScreenCursor.h"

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

namespace {

constexpr int kServerStartMilliseconds = 15000;
constexpr int kServerAttempts = 3;
constexpr int kLaunchAttempts = 2;
constexpr int kServerReachMilliseconds = 5000;
constexpr int kProgramStartMilliseconds = 40000; // a sanitizer build on a loaded machine
constexpr int kStepMilliseconds = 15000;         // a window to show, a file to be written
constexpr int kCommandMilliseconds = 10000;      // one xdotool or screenshot command
constexpr int kStopMilliseconds = 5000;
constexpr unsigned long kPollMilliseconds = 50;
constexpr int kDragSteps = 6;
constexpr int kCursorMilliseconds = 600;    // the program to answer a pointer move with a cursor
constexpr int kHandleReach = 6;             // pixels either side of where a handle should be

// A child process that leads a process group of its own, so that stopping it stops whatever it
// started too: SIGTERM to the group, SIGKILL when it does not end in time.
class SessionChildProcess {
public:
    SessionChildProcess() = default;
    SessionChildProcess(const SessionChildProcess&) = delete;
    SessionChildProcess& operator=(const SessionChildProcess&) = delete;
    ~SessionChildProcess() { stop(); }

    QProcess& process() { return m_process; }

    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        // Its own group, and killed should the test process die first (a timeout's SIGKILL).
        m_process.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(kCommandMilliseconds))
            return false;
        m_group = pid_t(m_process.processId());
        return true;
    }

    void stop()
    {
        if (m_group <= 0)
            return;
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(-m_group, SIGTERM);
            if (!m_process.waitForFinished(kStopMilliseconds)) {
                ::kill(-m_group, SIGKILL);
                m_process.waitForFinished(kStopMilliseconds);
            }
        }
        // Whatever the leader left running in its group goes too.
        ::kill(-m_group, SIGKILL);
        m_group = 0;
    }

private:
    QProcess m_process;
    pid_t m_group = 0;
};

// Runs one short command to its end (killed at the bound); its standard output, or nothing
// when it failed.
std::optional<QByteArray> runSessionCommand(const QString& program, const QStringList& arguments,
                                            const QProcessEnvironment& environment)
{
    SessionChildProcess command;
    if (!command.start(program, arguments, environment))
        return std::nullopt;
    if (!command.process().waitForFinished(kCommandMilliseconds))
        return std::nullopt;
    if (command.process().exitStatus() != QProcess::NormalExit || command.process().exitCode() != 0)
        return std::nullopt;
    return command.process().readAllStandardOutput();
}

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The X server and the program's environment on it.
struct UserSessionDisplay {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    bool xdotool(const QStringList& arguments) const
    {
        return runSessionCommand(QStringLiteral("xdotool"), arguments, environment).has_value();
    }

    // Whether a client connects to the display, tried for a while: the announced number says
    // the server listens, not that its socket is still the one on the shared path.
    bool reachable() const
    {
        const QDeadlineTimer deadline(kServerReachMilliseconds);
        while (!deadline.hasExpired()) {
            if (xdotool({QStringLiteral("getdisplaygeometry")}))
                return true;
            QThread::msleep(kPollMilliseconds);
        }
        return false;
    }

    // Starts an X server for the session on a display it picks, once a client reaches it; false,
    // with why, when none did. Keys held by the test never repeat: a held hot key keeps its tool.
    // The server does not reset when its last client leaves: a reset between the check's client
    // and the program's first connection could turn the program away. A server that announced a
    // display no client can reach (another server that ended on that display meanwhile took the
    // shared socket file with it) is stopped and another one started.
    bool startServer(std::unique_ptr<SessionChildProcess>& server, QString& error)
    {
        server.reset();
        for (int attempt = 0; attempt < kServerAttempts; ++attempt) {
            auto started = std::make_unique<SessionChildProcess>();
            if (!started->start(QStringLiteral("Xvfb"),
                                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                 QStringLiteral("0"), QStringLiteral("1280x1000x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-ardelay"),
                                 QStringLiteral("600000")},
                                environment)) {
                error = QStringLiteral("Xvfb could not be started");
                return false;
            }
            QByteArray displayNumber;
            const QDeadlineTimer serverDeadline(kServerStartMilliseconds);
            while (!displayNumber.contains('\n') && started->process().state() == QProcess::Running
                   && !serverDeadline.hasExpired()) {
                started->process().waitForReadyRead(int(qMax<qint64>(1, serverDeadline.remainingTime())));
                displayNumber += started->process().readAllStandardOutput();
            }
            if (!displayNumber.contains('\n')) {
                error = QString::fromLocal8Bit(started->process().readAllStandardError());
                continue;
            }
            environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(displayNumber.trimmed()));
            if (reachable()) {
                server = std::move(started);
                return true;
            }
            error = QStringLiteral("no client could connect to display :") + QString::fromLatin1(displayNumber.trimmed());
        }
        return false;
    }

    // The program's visible top-level windows, oldest first.
    QStringList windows(const QString& namePattern = QStringLiteral(".")) const
    {
        const std::optional<QByteArray> found = runSessionCommand(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern}, environment);
        if (!found)
            return {};
        return QString::fromUtf8(*found).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Polls until a visible window matching the pattern and not among those known shows, for at
    // most milliseconds; gives up at once when the program that should show it has ended.
    QString waitForNewWindow(const QStringList& known, const QString& namePattern = QStringLiteral("."),
                             int milliseconds = kStepMilliseconds, QProcess* program = nullptr) const
    {
        const QDeadlineTimer deadline(milliseconds);
        // No event loop runs here: the program's end is seen by asking for it.
        while (!deadline.hasExpired() && !(program && program->waitForFinished(0))) {
            for (const QString& window : windows(namePattern))
                if (!known.contains(window))
                    return window;
            QThread::msleep(kPollMilliseconds);
        }
        return {};
    }

    std::optional<WindowGeometry> geometry(const QString& window) const
    {
        const std::optional<QByteArray> shell = runSessionCommand(
            QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, environment);
        if (!shell)
            return std::nullopt;
        WindowGeometry geometry;
        for (const QString& line : QString::fromUtf8(*shell).split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                geometry.x = value.toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                geometry.y = value.toInt();
            else if (line.startsWith(QLatin1String("WIDTH=")))
                geometry.width = value.toInt();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                geometry.height = value.toInt();
        }
        if (geometry.width <= 0 || geometry.height <= 0)
            return std::nullopt;
        return geometry;
    }

    bool focus(const QString& window) const
    {
        return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    }

    bool keys(const QString& keys) const { return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}); }

    bool type(const QString& text) const
    {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    // A press at from, moved in steps to to, released there (screen pixels), with a key held
    // throughout when one is given, as a hot key holds its tool.
    bool drag(QPoint from, QPoint to, const QString& heldKey = {}) const
    {
        return xdotool(holding(heldKey, QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}, from, to,
                               {QStringLiteral("mouseup"), QStringLiteral("1")}));
    }

    bool doubleClick(QPoint at) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                        QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                        QStringLiteral("1")});
    }

    // A click at from (press and release), the pointer moved in steps to to, and a click there,
    // with a key held throughout when one is given: a line made by clicks. The second click
    // comes late enough not to make a double click of the two.
    bool clickMoveClick(QPoint from, QPoint to, const QString& heldKey = {}) const
    {
        return xdotool(holding(heldKey, QStringList{QStringLiteral("click"), QStringLiteral("1")}, from, to,
                               {QStringLiteral("sleep"), QStringLiteral("0.6"), QStringLiteral("click"), QStringLiteral("1")}));
    }

    // xdotool's arguments for: the pointer at from, atFrom, the pointer moved in steps to to,
    // atTo; all with the key held when one is given.
    static QStringList holding(const QString& heldKey, const QStringList& atFrom, QPoint from, QPoint to, const QStringList& atTo)
    {
        QStringList arguments;
        if (!heldKey.isEmpty())
            arguments << QStringLiteral("keydown") << heldKey;
        arguments << QStringLiteral("mousemove") << QString::number(from.x()) << QString::number(from.y()) << atFrom;
        for (int step = 1; step <= kDragSteps; ++step) {
            const QPoint at = from + (to - from) * step / kDragSteps;
            arguments << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y());
        }
        arguments << atTo;
        if (!heldKey.isEmpty())
            arguments << QStringLiteral("keyup") << heldKey;
        return arguments;
    }

    bool click(QPoint at) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                        QStringLiteral("1")});
    }

    bool movePointer(QPoint at) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    }

    // Every visible window, named or not (menus that open are among them).
    QStringList allWindows() const
    {
        const std::optional<QByteArray> found = runSessionCommand(
            QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral(".")},
            environment);
        return found ? QString::fromUtf8(*found).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    }

    std::optional<XScreenCursor> cursor() const { return readXScreenCursor(environment.value(QStringLiteral("DISPLAY"))); }

    // The cursor shown once it has stayed the same over a few reads: what the pointer shows where
    // it rests.
    std::optional<XScreenCursor> settledCursor() const
    {
        constexpr int kSameReads = 3;
        std::optional<XScreenCursor> last = cursor();
        int same = 1;
        const QDeadlineTimer deadline(kCursorMilliseconds);
        while (same < kSameReads && !deadline.hasExpired()) {
            QThread::msleep(kPollMilliseconds);
            const std::optional<XScreenCursor> now = cursor();
            same = now && last && *now == *last ? same + 1 : 1;
            last = now;
        }
        return last;
    }

    // The first cursor other than plain that the pointer shows as it visits the points in turn,
    // each for as long as the program may take to answer the move. The pointer starts from rest,
    // where the plain cursor shows: coming straight from another handle, the first read could
    // still give that handle's cursor, before the program has answered the move.
    std::optional<XScreenCursor> cursorOtherThan(const XScreenCursor& plain, QPoint rest, const QList<QPoint>& points) const
    {
        if (!movePointer(rest))
            return std::nullopt;
        const QDeadlineTimer settling(kCursorMilliseconds);
        while (cursor() != plain && !settling.hasExpired())
            QThread::msleep(kPollMilliseconds);
        for (const QPoint& point : points) {
            if (!movePointer(point))
                return std::nullopt;
            const QDeadlineTimer deadline(kCursorMilliseconds);
            while (!deadline.hasExpired()) {
                if (const std::optional<XScreenCursor> now = cursor(); now && *now != plain)
                    return now;
                QThread::msleep(kPollMilliseconds);
            }
        }
        return std::nullopt;
    }

    bool screenshot(const QString& window, const QString& pngPath) const
    {
        const QString pipeline = QStringLiteral("xwd -silent -id %1 | xwdtopnm 2>/dev/null | pnmtopng > '%2'").arg(window, pngPath);
        return runSessionCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), pipeline}, environment).has_value()
               && QFileInfo(pngPath).size() > 0;
    }
};

QString programLog(const QString& path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll().right(6000));
}

bool waitForFile(const QString& path)
{
    const QDeadlineTimer deadline(kStepMilliseconds);
    while (!deadline.hasExpired()) {
        if (QFileInfo(path).size() > 0)
            return true;
        QThread::msleep(kPollMilliseconds);
    }
    return false;
}

} // namespace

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

    QProcessEnvironment& environment = display.environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_X11_NO_MITSHM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(folder).toLower());
        ASSERT_TRUE(QDir().mkpath(path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QString::fromLatin1(folder), path);
    }
    // No session bus: libdbus's failed attempt to start one keeps an allocation that the leak
    // checker would report at exit, and the desktop services behind the bus play no part here.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // libxkbcommon-x11 copies names out of the server's replies with strndup, which may stop short
    // of a terminator; the sanitizer's strict string checks take that lawful read for an overflow.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    for (const char* unwanted : {"WAYLAND_DISPLAY", "MORVANE_AUTOMATION", "QT_IM_MODULE", "XMODIFIERS", "SESSION_MANAGER"})
        environment.remove(QString::fromLatin1(unwanted));

    // This user starts every new document from the default template, with no template picker.
    const QString preferences = environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Morvane/Morvane.plist");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).absolutePath()));
    ASSERT_TRUE(PropertyList::writeFileAtomically(
        preferences, PropertyList::writeXML(QVariantMap{{QStringLiteral("UseTemplateDocumentPath"), true}})));

    const QString log = home.filePath(QStringLiteral("program.log"));
    std::unique_ptr<SessionChildProcess> started;
    QString launched;
    // The untitled document the program opens at launch, then a new one with New's shortcut.
    // Windows are found by their titles: a tip or a popup that shows meanwhile is no document.
    // A program the display turned away (the X server, not the program, at fault) is launched
    // once more on a server of its own.
    for (int launch = 0; launch < kLaunchAttempts && launched.isEmpty(); ++launch) {
        if (launch > 0) {
            started.reset();
            ASSERT_TRUE(display.startServer(server, serverError)) << serverError.toStdString();
        }
        started = std::make_unique<SessionChildProcess>();
        started->process().setStandardOutputFile(log);
        started->process().setProcessChannelMode(QProcess::MergedChannels);
        ASSERT_TRUE(started->start(QStringLiteral(MORVANE_PROGRAM), {}, environment));
        launched = display.waitForNewWindow({}, QStringLiteral("^Untitled$"), kProgramStartMilliseconds,
                                            &started->process());
        if (launched.isEmpty() && !programLog(log).contains(QLatin1String("could not connect to display")))
            break;
    }
    ASSERT_FALSE(launched.isEmpty()) << "no window was shown:\n" << programLog(log).toStdString();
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
