// The libFuzzer entry of one target (MORVANE_FUZZ_FUNCTION): the readers run inside a
// QGuiApplication on the offscreen platform, as in the program, with Qt's messages silenced so
// that warnings about bad input do not slow the run.
#include "FuzzTargets.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    static int appArgc = 1;
    static char* appArgv[] = {(*argv)[0], nullptr};
    static QGuiApplication app(appArgc, appArgv);
    QGuiApplication::setApplicationName(QStringLiteral("Morvane"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return MORVANE_FUZZ_FUNCTION(data, size);
}
