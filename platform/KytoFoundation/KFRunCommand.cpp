/*
 * Runs a program to its end and returns its standard output as UTF-8 text, or nullopt with an
 * error. The checks go in order: program found, started, finished in time, output within the
 * limit, exit status zero.
 */
#include "KytoFoundation/KFRunCommand.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace KFRunCommandDetail {

KMError commandError(const QString& program, const QString& reason)
{
    return KMError(KMErrorDomain, 1, QStringLiteral("The command \u201c%1\u201d failed.").arg(program), reason);
}

} // namespace KFRunCommandDetail

std::optional<QString> KFOutputOfCommand(const QString& program, const QStringList& arguments,
                                         KMError* error, int timeoutMs)
{
    using KFRunCommandDetail::commandError;
    const QString path = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || program.isEmpty()) {
        setError(error, commandError(program, QStringLiteral("The program was not found.")));
        return std::nullopt;
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    // A program that reads its input meets end of file instead of waiting for it until the
    // timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    QByteArray output;
    bool tooMuch = false;
    // Runs inside the waits below, which emit this signal without an event loop; draining output
    // as it arrives lets the limit stop a program that would write on endlessly.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        output += process.readAllStandardOutput();
        if (output.size() > kKFRunCommandMaximumOutputBytes && !tooMuch) {
            tooMuch = true;
            process.kill();
        }
    });
    process.start();
    if (!process.waitForStarted()) {
        setError(error, commandError(program, process.errorString()));
        return std::nullopt;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Lets the killed program end before process is destroyed.
        process.waitForFinished();
        setError(error, commandError(program, QStringLiteral("The program did not finish in time.")));
        return std::nullopt;
    }
    output += process.readAllStandardOutput();
    // Tested before the exit status, since the kill above would otherwise be reported as a failed
    // exit. The size is tested again for the bytes just read.
    if (tooMuch || output.size() > kKFRunCommandMaximumOutputBytes) {
        setError(error, commandError(program, QStringLiteral("The program wrote more output than allowed.")));
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString detail = QString::fromUtf8(process.readAllStandardError().left(500)).trimmed();
        setError(error, commandError(program, QStringLiteral("Exit status %1. %2").arg(process.exitCode()).arg(detail)));
        return std::nullopt;
    }
    return QString::fromUtf8(output);
}
