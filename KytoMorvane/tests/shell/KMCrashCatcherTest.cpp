// A fatal signal leaves a backtrace on standard error and in the crash log, and the program
// still dies of that signal; a run without a crash leaves no log behind.
#include "shell/KMCrashCatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>

TEST(KMCrashCatcher, FatalSignalLogsABacktraceAndStillKills)
{
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("support/crash.log"));
    KMCrashCatcher::install(log);
    KMCrashCatcher::prepareBacktraces();
    EXPECT_FALSE(QFileInfo::exists(log)) << "nothing is written before a crash";
    EXPECT_EXIT(std::raise(SIGABRT), ::testing::KilledBySignal(SIGABRT), "KytoMorvane crashed: abort \\(SIGABRT\\)\nBacktrace:");
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("KytoMorvane crashed: abort (SIGABRT)\nBacktrace:\n")) << text.toStdString();
    EXPECT_GT(text.count('\n'), 4) << "frames follow";
    std::signal(SIGABRT, SIG_DFL);
}
