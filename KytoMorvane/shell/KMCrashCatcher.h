#pragma once
// Crash reporting: on a fatal signal the program writes a backtrace to standard error and to
// the crash log, then dies of the signal as it would have. Documents are never half-written by a
// crash, because every save writes beside the file and swaps it in whole.
#include <QString>

namespace KMCrashCatcher {

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT and opens the log
// (appended to) at logPath. Safe to call once, early in main.
void install(const QString& logPath);
// Loads the unwinder that the handler's backtrace uses, so that a crash need not load it inside
// the handler. Safe on any thread, at any time; the launch calls it right after install.
void prepareBacktraces();
// The crash log: crash.log in the application's support folder.
QString defaultLogPath();

} // namespace KMCrashCatcher
