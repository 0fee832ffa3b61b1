/*
 * Starts a child process and blocks the calling thread until it ends or has to be killed. The
 * limits are set up before the start; after it, a polling loop checks the cancellation flag, then
 * the clock, then the amount of output. Each way out of the loop sets its own outcome, and output
 * read before a kill stays in the result. The outcome is later turned into a sentence for the
 * user, which is empty on success.
 */
#include "Graphics/LimitedProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <sys/resource.h>

namespace LimitedProcessDetail {

// Bounds the wait for the child to start and also the wait for it to go after a kill.
constexpr int kStartTimeoutMilliseconds = 10000;
// How often a waiting caller looks at the clock and the cancellation flag.
constexpr int kPollMilliseconds = 50;

void stop(QProcess& process)
{
    // The kill only sends a signal; the wait after it lets the child be reaped before the QProcess
    // is destroyed.
    process.kill();
    process.waitForFinished(kStartTimeoutMilliseconds);
}

} // namespace LimitedProcessDetail

QString LimitedProcess::Result::failureReason(const QString& displayName, int timeLimitMilliseconds) const
{
    switch (outcome) {
    case Outcome::Finished:
        return exitCode == 0 ? QString() : QStringLiteral("%1 failed (exit status %2).").arg(displayName).arg(exitCode);
    case Outcome::FailedToStart:
        return QStringLiteral("%1 could not be started: %2").arg(displayName, startError);
    case Outcome::Crashed:
        return QStringLiteral("%1 crashed or ran out of memory.").arg(displayName);
    case Outcome::TimedOut:
        // Dividing by 1000.0 keeps fractions: 1500 gives 1.5 seconds.
        return QStringLiteral("%1 did not finish within %2 seconds.").arg(displayName).arg(timeLimitMilliseconds / 1000.0);
    case Outcome::OutputTooLarge:
        return QStringLiteral("%1 wrote more than the size allowed.").arg(displayName);
    case Outcome::Cancelled:
        return QStringLiteral("%1 was stopped.").arg(displayName);
    }
    return {};
}

LimitedProcess::Result LimitedProcess::run(const Request& request)
{
    using namespace LimitedProcessDetail;
    Result result;
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    process.setProcessEnvironment(request.environment);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    process.setStandardErrorFile(request.errorFile.isEmpty() ? QProcess::nullDevice() : request.errorFile);
    // A child that reads its input then meets end of file at once instead of waiting for bytes.
    if (request.input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    const rlim_t memory = rlim_t(request.memoryLimitBytes);
    if (memory > 0) {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        process.setChildProcessModifier([memory] {
            // Soft and hard limit are equal, so an unprivileged child cannot raise its own.
            const rlimit limit{memory, memory};
            setrlimit(RLIMIT_AS, &limit);
        });
    }
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(kStartTimeoutMilliseconds)) {
        // The outcome is still the default, FailedToStart.
        result.startError = process.errorString();
        stop(process);
        return result;
    }
    if (!request.input.isEmpty()) {
        process.write(request.input);
        process.closeWriteChannel();
    }
    QElapsedTimer clock;
    clock.start();
    // Output of exactly maxOutputBytes passes, one byte more fails; zero or less means no cap.
    const auto collect = [&] {
        result.output += process.readAllStandardOutput();
        return request.maxOutputBytes <= 0 || result.output.size() <= request.maxOutputBytes;
    };
    while (process.state() != QProcess::NotRunning) {
        if (request.cancelled && request.cancelled->load()) {
            stop(process);
            result.outcome = Outcome::Cancelled;
            return result;
        }
        // The clock started after the child did, so a slow start does not use up the time limit.
        const qint64 remaining = request.timeLimitMilliseconds - clock.elapsed();
        if (remaining <= 0) {
            stop(process);
            result.outcome = Outcome::TimedOut;
            return result;
        }
        const int slice = int(std::min<qint64>(remaining, kPollMilliseconds));
        // Tells a real timeout from an immediate return: false after less than 25 of 50 ms means
        // nothing was waited for, and looping on that would spin.
        QElapsedTimer waited;
        waited.start();
        // Also moves standard input along while the child reads it.
        if (!process.waitForReadyRead(slice) && waited.elapsed() < slice / 2)
            process.waitForFinished(slice); // standard output closed early: just wait
        if (!collect()) {
            stop(process);
            result.outcome = Outcome::OutputTooLarge;
            return result;
        }
    }
    // Takes what is still buffered after the exit, so a child that ended by itself can still be
    // over the cap.
    if (!collect()) {
        result.outcome = Outcome::OutputTooLarge;
        return result;
    }
    result.outcome = process.exitStatus() == QProcess::NormalExit ? Outcome::Finished : Outcome::Crashed;
    result.exitCode = process.exitCode();
    return result;
}
