#include "Graphics/EPSToPDFConverter.h"

#include "Graphics/ImageRep.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace EPSToPDFConverterDetail {

constexpr int kStartTimeoutMilliseconds = 10000;
// How much of the program's messages goes into an error's reason.
constexpr qint64 kMaxMessageBytes = 2048;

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
    if (file.size() > kMaxMessageBytes)
        file.seek(file.size() - kMaxMessageBytes);
    return QString::fromLocal8Bit(file.read(kMaxMessageBytes)).trimmed();
}

} // namespace EPSToPDFConverterDetail

QByteArray EPSToPDFConverter::convert(const QByteArray& postScript, KMError* error)
{
    using namespace EPSToPDFConverterDetail;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (program.isEmpty()) {
        setError(error, conversionError(ImageErrorConverterMissing, QStringLiteral("Ghostscript (gs) is not installed.")));
        return {};
    }
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        setError(error, conversionError(ImageErrorConverterFailed, scratch.errorString()));
        return {};
    }
    QFile input(scratch.filePath(kInputName));
    if (!input.open(QIODevice::WriteOnly) || input.write(postScript) != postScript.size() || !input.flush()) {
        setError(error, conversionError(ImageErrorConverterFailed, input.errorString()));
        return {};
    }
    input.close();

    QProcess process;
    process.setProgram(program);
    // Fixed names relative to the scratch folder: nothing from the document reaches the
    // arguments, and "%" in a folder name cannot become an output-file pattern.
    process.setArguments({
        QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-dNOPROMPT"), QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-dEPSCrop"),
        QStringLiteral("-dAutoRotatePages=/None"), QStringLiteral("-sOutputFile=") + kOutputName,
        QStringLiteral("-f"), kInputName,
    });
    process.setWorkingDirectory(scratch.path());
    // A clean environment: GS_OPTIONS and the like could otherwise undo -dSAFER.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("HOME"), scratch.path());
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(scratch.filePath(kMessagesName));

    process.start();
    if (!process.waitForStarted(kStartTimeoutMilliseconds)) {
        setError(error, conversionError(ImageErrorConverterMissing, process.errorString()));
        return {};
    }
    if (!process.waitForFinished(kTimeoutMilliseconds)) {
        process.kill();
        process.waitForFinished(kStartTimeoutMilliseconds);
        setError(error, conversionError(ImageErrorConverterFailed,
                                        QStringLiteral("Ghostscript did not finish within %1 seconds.")
                                            .arg(kTimeoutMilliseconds / 1000)));
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        setError(error, conversionError(ImageErrorConverterFailed, lastMessages(scratch.filePath(kMessagesName))));
        return {};
    }
    QFile output(scratch.filePath(kOutputName));
    if (!output.open(QIODevice::ReadOnly) || output.size() == 0) {
        setError(error, conversionError(ImageErrorConverterFailed, QStringLiteral("Ghostscript wrote no PDF.")));
        return {};
    }
    if (output.size() > kMaxOutputBytes) {
        setError(error, conversionError(ImageErrorTooLarge, QStringLiteral("Ghostscript wrote %1 bytes.").arg(output.size())));
        return {};
    }
    return output.readAll();
}
