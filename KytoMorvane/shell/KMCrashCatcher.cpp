#include "shell/KMCrashCatcher.h"

#include "shell/KMSupportFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace KMCrashCatcherDetail {

constexpr int kMaxFrames = 64;
constexpr size_t kMaxLogPath = 4096; // bytes, with the terminating NUL
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Set once before the handlers are installed; the handler only reads it. The log is opened
// only when a crash happens (open is async-signal-safe), so a run without one leaves no file.
char g_logPath[kMaxLogPath] = {};
// Set once the unwinder is loaded, from whichever thread loads it.
std::atomic<bool> g_backtracesPrepared{false};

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

const char* signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "segmentation fault (SIGSEGV)";
    case SIGBUS: return "bus error (SIGBUS)";
    case SIGILL: return "illegal instruction (SIGILL)";
    case SIGFPE: return "arithmetic exception (SIGFPE)";
    case SIGABRT: return "abort (SIGABRT)";
    default: return "fatal signal";
    }
}

// Only async-signal-safe calls here: open, write, close, backtrace (only once prepareBacktraces
// has made its first use, so that it loads and allocates nothing now), backtrace_symbols_fd,
// signal and raise. A crash before that logs the signal without its frames: loading the unwinder
// here could wait forever on a lock the crashed thread holds.
void handleFatalSignal(int signalNumber)
{
    void* frames[kMaxFrames];
    const int count = g_backtracesPrepared.load(std::memory_order_acquire) ? backtrace(frames, kMaxFrames) : 0;
    const char* name = signalName(signalNumber);
    const int log = g_logPath[0] ? ::open(g_logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    for (int descriptor : {STDERR_FILENO, log}) {
        writeText(descriptor, "KytoMorvane crashed: ");
        writeText(descriptor, name);
        writeText(descriptor, "\nBacktrace:\n");
        if (descriptor >= 0)
            backtrace_symbols_fd(frames, count, descriptor);
        writeText(descriptor, "\n");
    }
    if (log >= 0)
        ::close(log);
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
    const QByteArray encoded = QFile::encodeName(logPath);
    if (!encoded.isEmpty() && size_t(encoded.size()) < kMaxLogPath && QDir().mkpath(QFileInfo(logPath).absolutePath()))
        std::memcpy(g_logPath, encoded.constData(), size_t(encoded.size()) + 1);
    for (int signalNumber : kSignals) {
        struct sigaction action {};
        action.sa_handler = handleFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signalNumber, &action, nullptr);
    }
}

void KMCrashCatcher::prepareBacktraces()
{
    void* warmUp[1];
    backtrace(warmUp, 1); // loads the unwinder now rather than inside the handler
    KMCrashCatcherDetail::g_backtracesPrepared.store(true, std::memory_order_release);
}
