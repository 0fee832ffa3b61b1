#include "shell/KMCrashCatcher.h"

#include "shell/KMSupportFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace KMCrashCatcherDetail {

constexpr int kMaxFrames = 64;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Set once before the handlers are installed; the handler only reads it.
int g_logDescriptor = -1;

void writeText(int descriptor, const char* text)
{
    if (descriptor < 0)
        return;
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(descriptor, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

// Only async-signal-safe calls here: write, backtrace (its first use is made at install time,
// so it allocates nothing now), backtrace_symbols_fd, signal and raise.
void handleFatalSignal(int signalNumber)
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    const char* name = strsignal(signalNumber);
    for (int descriptor : {STDERR_FILENO, g_logDescriptor}) {
        writeText(descriptor, "KytoMorvane crashed: ");
        writeText(descriptor, name ? name : "signal");
        writeText(descriptor, "\nBacktrace:\n");
        if (descriptor >= 0)
            backtrace_symbols_fd(frames, count, descriptor);
        writeText(descriptor, "\n");
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace KMCrashCatcherDetail

QString KMCrashCatcher::defaultLogPath()
{
    return KMSupportFolders::supportFolder() + QLatin1String("/crash.log");
}

void KMCrashCatcher::install(const QString& logPath)
{
    using namespace KMCrashCatcherDetail;
    if (!logPath.isEmpty() && QDir().mkpath(QFileInfo(logPath).absolutePath()))
        g_logDescriptor = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    void* warmUp[1];
    backtrace(warmUp, 1); // loads the unwinder now rather than inside the handler
    for (int signalNumber : kSignals) {
        struct sigaction action {};
        action.sa_handler = handleFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signalNumber, &action, nullptr);
    }
}
