#pragma once
// What a test of the built program on a real X server needs: child processes stopped with their
// whole process group, an Xvfb display, real input through xdotool (keys, clicks, drags, pointer
// moves), the windows shown and their geometry, the cursor shown, screenshots, and the program's
// log.
#include "XScreenCursor.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/KMError.h"
#include "Foundation/PropertyList.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QVariantMap>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
inline std::optional<QByteArray> runSessionCommand(const QString& program, const QStringList& arguments,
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

inline QString programLog(const QString& path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll().right(6000));
}

inline bool waitForFile(const QString& path)
{
    const QDeadlineTimer deadline(kStepMilliseconds);
    while (!deadline.hasExpired()) {
        if (QFileInfo(path).size() > 0)
            return true;
        QThread::msleep(kPollMilliseconds);
    }
    return false;
}

// The number of graphics in the first canvas of the document saved at path, or -1.
inline int savedGraphicCount(const QString& path)
{
    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMError error;
    if (!document->readFromURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error) || document->models().isEmpty())
        return -1;
    return int(document->models().first()->graphics().size());
}

// Saves the document shown in window as the user does: its shortcut, the file's path typed into
// the dialog, Return. Empty when the file was written, else what went wrong.
inline QString saveAs(const UserSessionDisplay& display, const QString& window, const QString& path, const QString& log)
{
    if (!display.focus(window))
        return QStringLiteral("the document window took no focus");
    const QStringList before = display.windows();
    if (!display.keys(QStringLiteral("ctrl+s")))
        return QStringLiteral("no key reached the program");
    const QString dialog = display.waitForNewWindow(before, QStringLiteral("^Save$"));
    if (dialog.isEmpty())
        return QStringLiteral("Save showed no dialog:\n") + programLog(log);
    if (!display.focus(dialog) || !display.keys(QStringLiteral("ctrl+a")) || !display.type(path) || !display.keys(QStringLiteral("Return")))
        return QStringLiteral("the dialog took no path");
    return waitForFile(path) ? QString() : QStringLiteral("nothing was saved:\n") + programLog(log);
}

// The program's environment on the display, for a user whose home is home: configuration, data,
// cache and runtime folders inside it, no session bus, and new documents made from the default
// template with no template picker. False, with why, when a folder or the preferences could not
// be written.
inline bool prepareProgramEnvironment(UserSessionDisplay& display, const QString& home, QString& error)
{
    QProcessEnvironment& environment = display.environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_X11_NO_MITSHM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = QDir(home).filePath(QString::fromLatin1(folder).toLower());
        if (!QDir().mkpath(path)) {
            error = QStringLiteral("cannot make ") + path;
            return false;
        }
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
    if (!QDir().mkpath(QFileInfo(preferences).absolutePath())
        || !PropertyList::writeFileAtomically(
            preferences, PropertyList::writeXML(QVariantMap{{QStringLiteral("UseTemplateDocumentPath"), true}}))) {
        error = QStringLiteral("cannot write ") + preferences;
        return false;
    }
    return true;
}

// A test that drives the program in an X server of its own: before the body runs, a private home,
// the server and the program's environment are ready. Without Xvfb, or when it cannot start,
// the test is skipped; the program is launched by the body.
class UserSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no X server to run the program in";
        ASSERT_TRUE(home.isValid());
        QString error;
        if (!display.startServer(server, error))
            GTEST_SKIP() << "Xvfb did not start: " << error.toStdString();
        ASSERT_TRUE(prepareProgramEnvironment(display, home.path(), error)) << error.toStdString();
    }

    QTemporaryDir home;
    UserSessionDisplay display;
    std::unique_ptr<SessionChildProcess> server;
};

#ifdef MORVANE_PROGRAM
// Starts the program (its output in log) and waits for the untitled document it opens at launch
// (or, with files to open, the first window whose title matches windowPattern); that window, or
// nothing (with why). Windows are found by their titles: a tip or a popup that shows meanwhile is
// no document. A program the display turned away (the X server, not the program, at fault) is
// launched once more on a server of its own.
inline QString launchProgram(UserSessionDisplay& display, std::unique_ptr<SessionChildProcess>& server,
                             std::unique_ptr<SessionChildProcess>& started, const QString& log, QString& error,
                             const QStringList& files = {}, const QString& windowPattern = QStringLiteral("^Untitled$"))
{
    QString launched;
    for (int launch = 0; launch < kLaunchAttempts && launched.isEmpty(); ++launch) {
        if (launch > 0) {
            started.reset();
            if (!display.startServer(server, error))
                return {};
        }
        started = std::make_unique<SessionChildProcess>();
        started->process().setStandardOutputFile(log);
        started->process().setProcessChannelMode(QProcess::MergedChannels);
        if (!started->start(QStringLiteral(MORVANE_PROGRAM), files, display.environment)) {
            error = QStringLiteral("the program could not be started");
            return {};
        }
        launched = display.waitForNewWindow({}, windowPattern, kProgramStartMilliseconds,
                                            &started->process());
        if (launched.isEmpty() && !programLog(log).contains(QLatin1String("could not connect to display")))
            break;
    }
    return launched;
}
#endif

} // namespace
