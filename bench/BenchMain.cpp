// Benchmarks run inside a QApplication (some compare against Qt Widgets' own drawing) on the
// offscreen platform, like the tests, and in a private home: what they store in the preferences,
// the support folders or the caches never reaches the preferences and files of the user who runs them.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("no private home folder for the benchmarks");
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(folder, QFile::encodeName(home.filePath(QString::fromLatin1(folder).section(QLatin1Char('_'), 1, 1).toLower())));
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
