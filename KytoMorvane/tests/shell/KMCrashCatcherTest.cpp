// A fatal signal leaves a backtrace on standard error and in the crash log, and the program
// still dies of that signal; a run without a crash leaves no log behind.
#include "shell/KMCrashCatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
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

TEST(KMCrashCatcher, ACrashBeforeTheUnwinderIsLoadedLogsTheSignalWithoutFrames)
{
    // The child runs this test alone from the start, so nothing has loaded the unwinder for it.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child dies inside this body, so a folder of its own would never be removed: it logs
    // into the one this process made, named to it through the environment it inherits.
    static const char *const folderVariable = "MORVANE_CRASH_TEST_FOLDER";
    std::optional<QTemporaryDir> own;
    QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty()) {
        own.emplace();
        folder = own->path();
        qputenv(folderVariable, QFile::encodeName(folder));
    }
    KMCrashCatcher::install(folder + QLatin1String("/crash.log"));
    EXPECT_EXIT(std::raise(SIGSEGV), ::testing::KilledBySignal(SIGSEGV),
                "KytoMorvane crashed: segmentation fault \\(SIGSEGV\\)\nBacktrace:\n\n");
    if (own)
        qunsetenv(folderVariable);
    std::signal(SIGSEGV, SIG_DFL);
    GTEST_FLAG_SET(death_test_style, style);
}
