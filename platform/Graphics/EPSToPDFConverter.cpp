/*
 * Writes the PostScript to a temporary folder, runs Ghostscript there under time and memory
 * limits, and returns the PDF it leaves behind. Each stage that fails sets an error and returns
 * empty data, so later stages can rely on the earlier ones. The checks after the run go from the
 * process outcome to the output file, so the error names the earliest cause.
 */
#include "Graphics/EPSToPDFConverter.h"
#include "Foundation/BoundedRead.h"

#include "Graphics/GraphicsDefaults.h"
#include "Graphics/ImageRep.h"
#include "Graphics/LimitedProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace EPSToPDFConverterDetail {

// How much of the program's messages goes into an error's reason.
constexpr qint64 kMaxMessageBytes = 2048;

// These names are used in two ways: joined to the scratch path when this process opens the files,
// and bare in the arguments, where the child resolves them against its working directory.
const QString kInputName = QStringLiteral("input.eps");
const QString kOutputName = QStringLiteral("output.pdf");
const QString kMessagesName = QStringLiteral("messages.txt");

KMError conversionError(ImageErrorCode code, const QString& reason)
{
    return imageError(code, QStringLiteral("The PostScript image could not be converted."), reason);
}

QString lastMessages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Keeps the end of a long log: with 5000 bytes, reading starts at 2952. A file that cannot be
    // opened gives an empty reason.
    if (file.size() > kMaxMessageBytes)
        file.seek(file.size() - kMaxMessageBytes);
    return QString::fromLocal8Bit(readAtMost(file, kMaxMessageBytes)).trimmed();
}

} // namespace EPSToPDFConverterDetail

QByteArray EPSToPDFConverter::convert(const QByteArray& postScript, KMError* error, const std::atomic<bool>* cancelled)
{
    using namespace EPSToPDFConverterDetail;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (program.isEmpty()) {
        setError(error, conversionError(ImageErrorConverterMissing, QStringLiteral("Ghostscript (gs) is not installed.")));
        return {};
    }
    // The folder and its contents are deleted when this object goes out of scope, on each return
    // path. It must therefore outlive the run and the reading of the output.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        setError(error, conversionError(ImageErrorConverterFailed, scratch.errorString()));
        return {};
    }
    QFile input(scratch.filePath(kInputName));
    // QFile buffers writes, so a full disk may only show at flush(). Checking it here keeps
    // Ghostscript from being started on a truncated file.
    if (!input.open(QIODevice::WriteOnly) || input.write(postScript) != postScript.size() || !input.flush()) {
        setError(error, conversionError(ImageErrorConverterFailed, input.errorString()));
        return {};
    }
    input.close();

    LimitedProcess::Request request;
    request.program = program;
    // Fixed names relative to the scratch folder: nothing from the document reaches the
    // arguments, and "%" in a folder name cannot become an output-file pattern.
    request.arguments = {
        QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-dNOPROMPT"), QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-dEPSCrop"),
        QStringLiteral("-dAutoRotatePages=/None"), QStringLiteral("-sOutputFile=") + kOutputName,
        QStringLiteral("-f"), kInputName,
    };
    // Needed for the bare input and output names to resolve inside the scratch folder.
    request.workingDirectory = scratch.path();
    // A clean environment: GS_OPTIONS and the like could otherwise undo -dSAFER.
    request.environment.insert(QStringLiteral("PATH"), QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
    // With HOME and TMPDIR pointing here, files the program puts in either place are removed along
    // with the folder.
    request.environment.insert(QStringLiteral("HOME"), scratch.path());
    request.environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    request.errorFile = scratch.filePath(kMessagesName);
    // The default is in seconds: a limit of 30 becomes 30000.
    request.timeLimitMilliseconds = GraphicsDefaults::pageRenderTimeLimit() * 1000;
    request.memoryLimitBytes = GraphicsDefaults::pageRenderMemoryLimitBytes();
    request.cancelled = cancelled;
    const LimitedProcess::Result result = LimitedProcess::run(request);
    // The program was found but could not be started, which is reported with the same code as a
    // missing one.
    if (result.outcome == LimitedProcess::Outcome::FailedToStart) {
        setError(error, conversionError(ImageErrorConverterMissing, result.startError));
        return {};
    }
    // Only a run that ended by itself with a non-zero code is explained by the program's own
    // messages. Other failures, such as passing the time limit, are worded by failureReason()
    // below.
    if (result.outcome == LimitedProcess::Outcome::Finished && result.exitCode != 0) {
        setError(error, conversionError(ImageErrorConverterFailed, lastMessages(scratch.filePath(kMessagesName))));
        return {};
    }
    if (!result.succeeded()) {
        setError(error, conversionError(ImageErrorConverterFailed,
                                        result.failureReason(QStringLiteral("Ghostscript"), request.timeLimitMilliseconds)));
        return {};
    }
    QFile output(scratch.filePath(kOutputName));
    // A zero exit code does not prove that a PDF was written, so a missing or empty file counts as
    // a failure too.
    if (!output.open(QIODevice::ReadOnly) || output.size() == 0) {
        setError(error, conversionError(ImageErrorConverterFailed, QStringLiteral("Ghostscript wrote no PDF.")));
        return {};
    }
    // Checked before readAll() so that a huge file is never loaded into memory. A file of exactly
    // kMaxOutputBytes still passes.
    if (output.size() > kMaxOutputBytes) {
        setError(error, conversionError(ImageErrorTooLarge, QStringLiteral("Ghostscript wrote %1 bytes.").arg(output.size())));
        return {};
    }
    return output.readAll();
}
