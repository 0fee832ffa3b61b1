// Starts the built program offscreen with the sample document, waits (with a bound) until its
// document window has been shown and painted, and quits it through the application's Quit
// command: it must end cleanly, having written the document to reopen next time.
#include "ShellTestSupport.h"

#include "Foundation/PropertyList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kStartBoundMilliseconds = 120000; // a sanitizer build on a loaded machine
constexpr int kQuitBoundMilliseconds = 60000;

} // namespace

TEST(ProgramSmoke, OpensTheSampleInAWindowAndQuitsThroughTheQuitCommand)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("MORVANE_AUTOMATION"), QStringLiteral("1"));
    const QString sample = home.filePath(QStringLiteral("Sample.morvane"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVANE_TEST_DATA "/Sample.morvane"), sample));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(MORVANE_PROGRAM), {sample});
    ASSERT_TRUE(program.waitForStarted(kStartBoundMilliseconds));

    // Waits on the program's report of its window's first paint, never on a fixed delay.
    QByteArray output;
    const QDeadlineTimer deadline(kStartBoundMilliseconds);
    while (!output.contains("shown ") || !output.contains('\n')) {
        ASSERT_FALSE(deadline.hasExpired()) << "no window was shown; stderr: " << program.readAllStandardError().toStdString();
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
        program.waitForReadyRead(int(deadline.remainingTime()));
        output += program.readAllStandardOutput();
    }
    EXPECT_TRUE(output.contains("Sample.morvane")) << output.toStdString();

    program.write("quit\n");
    ASSERT_TRUE(program.waitForFinished(kQuitBoundMilliseconds)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    const QVariantMap stored = PropertyList::readFile(home.filePath(QStringLiteral("config/Morvane/Morvane.plist"))).toMap();
    EXPECT_EQ(stored.value(QStringLiteral("MorvaneDocumentsToOpenOnLaunch")).toList(), QVariantList{QStringLiteral("~/Sample.morvane")});
    EXPECT_EQ(stored.value(QStringLiteral("DefaultsVersion")).toString(), QStringLiteral("3"));
}
