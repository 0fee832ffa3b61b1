#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>

namespace TestSupport {

QString dataPath(const char* testDataDir, const QString& name)
{
    return QDir(QString::fromUtf8(testDataDir)).filePath(name);
}

QByteArray pngData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString sourcePath(const char* sourceDir, const QString& relative)
{
    return QDir(QString::fromUtf8(sourceDir)).filePath(relative);
}

// The working tree of the repository sourceDir belongs to: sourceDir itself, or for a linked
// worktree (whose .git is a file naming <main>/.git/worktrees/<name>) the main one.
QString mainWorkingTree(const QString& sourceDir)
{
    QFile dotGit(QDir(sourceDir).filePath(QStringLiteral(".git")));
    if (!QFileInfo(dotGit).isFile() || !dotGit.open(QIODevice::ReadOnly))
        return sourceDir;
    const QByteArray line = dotGit.readLine().trimmed();
    if (!line.startsWith("gitdir:"))
        return sourceDir;
    QDir gitDir(QString::fromLocal8Bit(line.mid(7).trimmed()));
    if (gitDir.isRelative())
        gitDir.setPath(QDir(sourceDir).filePath(gitDir.path()));
    // <main>/.git/worktrees/<name> -> <main>
    return QDir::cleanPath(gitDir.absoluteFilePath(QStringLiteral("../../..")));
}

// For a clone of a repository on this machine (a test run from a fresh clone), the folder it was
// cloned from, as its "origin" remote names it; empty otherwise.
QString localOrigin(const QString& sourceDir)
{
    QFile config(QDir(sourceDir).filePath(QStringLiteral(".git/config")));
    if (!config.open(QIODevice::ReadOnly))
        return {};
    bool inOrigin = false;
    while (!config.atEnd()) {
        const QByteArray line = config.readLine().trimmed();
        if (line.startsWith('['))
            inOrigin = line == "[remote \"origin\"]";
        else if (inOrigin && line.startsWith("url")) {
            QString url = QString::fromLocal8Bit(line.mid(line.indexOf('=') + 1).trimmed());
            if (url.startsWith(QLatin1String("file://")))
                url = url.mid(7);
            return url.startsWith(QLatin1Char('/')) ? url : QString();
        }
    }
    return {};
}

int randomCaseCount(int defaultCount)
{
    bool ok = false;
    const int requested = qEnvironmentVariableIntValue("MORVANE_RANDOM_CASES", &ok);
    return ok && requested > 0 ? requested : defaultCount;
}

QString corpusPath(const char* sourceDir, const QString& folder)
{
    const QByteArray env = qgetenv("MORVANE_CORPUS");
    if (env == "none")
        return {};
    QStringList roots;
    if (!env.isEmpty()) {
        roots.append(QString::fromLocal8Bit(env));
    } else {
        const QString source = QString::fromUtf8(sourceDir);
        roots.append(QDir(source).filePath(QStringLiteral("../shared/corpus")));
        roots.append(QDir(mainWorkingTree(source)).filePath(QStringLiteral("../shared/corpus")));
        if (const QString origin = localOrigin(source); !origin.isEmpty())
            roots.append(QDir(mainWorkingTree(origin)).filePath(QStringLiteral("../shared/corpus")));
    }
    for (const QString& root : roots) {
        const QString path = QDir(root).filePath(folder);
        if (QFileInfo(path).isDir())
            return QDir::cleanPath(path);
    }
    return {};
}

bool corpusDeclaredAbsent()
{
    return qgetenv("MORVANE_CORPUS") == "none";
}

double imageDifference(const QImage& actual, const QImage& reference, int channelTolerance)
{
    if (actual.size() != reference.size() || actual.isNull())
        return 1.0;
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = la[x], q = lb[x];
            if (std::abs(qRed(p) - qRed(q)) > channelTolerance
                || std::abs(qGreen(p) - qGreen(q)) > channelTolerance
                || std::abs(qBlue(p) - qBlue(q)) > channelTolerance
                || std::abs(qAlpha(p) - qAlpha(q)) > channelTolerance)
                ++differing;
        }
    }
    return double(differing) / (double(a.width()) * a.height());
}

bool matchesReferenceImage(const QImage& actual, const QString& referencePath, double maxFraction,
                           int channelTolerance)
{
    if (qEnvironmentVariableIsSet("MORVANE_UPDATE_REFERENCES")) {
        QDir().mkpath(QFileInfo(referencePath).absolutePath());
        return actual.save(referencePath, "PNG");
    }
    QImage reference(referencePath);
    if (reference.isNull())
        return false;
    return imageDifference(actual, reference, channelTolerance) <= maxFraction;
}

} // namespace TestSupport

std::optional<TestSupport::ToolResult> TestSupport::runTool(const QString& program, const QStringList& arguments,
                                                            const QByteArray& input)
{
    constexpr int kToolTimeout = 120000; // milliseconds: a hung tool fails the test, never hangs it
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    ToolResult result;
    if (!process.waitForFinished(kToolTimeout)) {
        process.kill();
        process.waitForFinished();
        result.errors = "timed out";
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

bool TestSupport::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}
