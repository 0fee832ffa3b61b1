/*
 * Finds test files, compares images and runs outside tools for the test programs. The corpus
 * lookup builds a list of candidate folders from the environment, the source tree, its main
 * working tree and a local origin, and takes the first that exists. Image checks go through a
 * per-pixel comparison that yields a fraction, which is then held against a limit. Tools are
 * started by one function that has a separate path for thread sanitizer builds; both paths fill
 * the same result type.
 */
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace TestSupport {

QString dataPath(const char* testDataDir, const QString& name)
{
    return QDir(QString::fromUtf8(testDataDir)).filePath(name);
}

// A null image cannot be saved, so it gives empty bytes.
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
    // In an ordinary checkout .git is a folder, and outside a repository it does not exist; both
    // cases end here.
    if (!QFileInfo(dotGit).isFile() || !dotGit.open(QIODevice::ReadOnly))
        return sourceDir;
    const QByteArray line = dotGit.readLine().trimmed();
    if (!line.startsWith("gitdir:"))
        return sourceDir;
    // Skips the 7 characters of "gitdir:". A relative path is resolved against sourceDir, where
    // the .git file lies, not against the current directory of the test.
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
    // In a linked worktree .git is a file, so this path cannot be opened and the result is empty.
    QFile config(QDir(sourceDir).filePath(QStringLiteral(".git/config")));
    if (!config.open(QIODevice::ReadOnly))
        return {};
    bool inOrigin = false;
    while (!config.atEnd()) {
        const QByteArray line = config.readLine().trimmed();
        // Each section header switches the flag, so a url line counts only between the origin
        // header and the next header; other remotes are passed over.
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
    // ok is false when the variable is unset or not a number; zero and negative numbers also fall
    // back to the default.
    return ok && requested > 0 ? requested : defaultCount;
}

QString corpusPath(const char* sourceDir, const QString& folder)
{
    const QByteArray env = qgetenv("MORVANE_CORPUS");
    // Must come before the variable is used as a folder, or "none" would be taken for a relative
    // path.
    if (env == "none")
        return {};
    QStringList roots;
    if (!env.isEmpty()) {
        // A folder set in the environment is the only candidate: when it lacks the wanted
        // subfolder, the result is empty and the default places are not tried.
        roots.append(QString::fromLocal8Bit(env));
    } else {
        const QString source = QString::fromUtf8(sourceDir);
        roots.append(QDir(source).filePath(QStringLiteral("../shared/corpus")));
        roots.append(QDir(mainWorkingTree(source)).filePath(QStringLiteral("../shared/corpus")));
        // The origin may itself be a linked worktree, so it too is traced to its main working
        // tree.
        if (const QString origin = localOrigin(source); !origin.isEmpty())
            roots.append(QDir(mainWorkingTree(origin)).filePath(QStringLiteral("../shared/corpus")));
    }
    for (const QString& root : roots) {
        // The test is on the wanted subfolder, not on the root, so a corpus without it does not
        // hide a later one that has it.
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
    // Two null images have equal sizes, so the null check is needed to keep the division at the
    // end from being 0/0.
    if (actual.size() != reference.size() || actual.isNull())
        return 1.0;
    // Both images get the same 32-bit layout, so that their scan lines can be read as QRgb
    // whatever format they came in.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = la[x], q = lb[x];
            // One channel over the tolerance is enough, and a pixel counts once however many
            // channels differ. With a tolerance of 24, 100 against 124 matches and 100 against 125
            // does not.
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
    // Being set is enough, even to an empty value or 0. Nothing is compared then: the result only
    // tells whether the reference was written.
    if (qEnvironmentVariableIsSet("MORVANE_UPDATE_REFERENCES")) {
        QDir().mkpath(QFileInfo(referencePath).absolutePath());
        return actual.save(referencePath, "PNG");
    }
    QImage reference(referencePath);
    if (reference.isNull())
        return false;
    // The limit itself passes: 100 differing pixels in a 100 x 100 image give 0.01, which a
    // maxFraction of 0.01 accepts.
    return imageDifference(actual, reference, channelTolerance) <= maxFraction;
}

#if defined(__SANITIZE_THREAD__)
// Qt starts a program through a child that shares this process's memory until it runs the
// program; what the child does on the calling thread's behalf stays in the thread sanitizer's
// record of that thread, which then misses every later hand-over to the thread pool and reports
// races that are not there. Under the sanitizer a tool is started with fork, which it follows,
// its input, output and errors going through files.
std::optional<ToolResult> runToolWithFork(const QString& path, const QStringList& arguments, const QByteArray& input)
{
    // The folder is deleted when this function returns, so the output files are read into the
    // result before that.
    QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QByteArray in = QFile::encodeName(folder.filePath(QStringLiteral("in")));
    const QByteArray out = QFile::encodeName(folder.filePath(QStringLiteral("out")));
    const QByteArray err = QFile::encodeName(folder.filePath(QStringLiteral("err")));
    if (!writeFile(QFile::decodeName(in), input))
        return std::nullopt;
    std::vector<QByteArray> words{QFile::encodeName(path)};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    // The pointers refer to the buffers in words, which must stay alive and unchanged until the
    // exec. All of this is built before the fork because the child must not allocate memory.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // Only calls that are safe between fork and exec.
        const int fds[] = {open(in.constData(), O_RDONLY), open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                           open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        // The index in fds is the descriptor to replace: 0 for input, 1 for output, 2 for errors.
        // A failure here or in execv reaches the caller as exit code 127, not as nullopt.
        for (int target = 0; target < 3; ++target)
            if (fds[target] < 0 || dup2(fds[target], target) < 0)
                _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; other errors give up.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    ToolResult result;
    // A tool ended by a signal has no exit code and is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile output(QFile::decodeName(out));
    if (output.open(QIODevice::ReadOnly))
        result.output = output.readAll();
    QFile errors(QFile::decodeName(err));
    if (errors.open(QIODevice::ReadOnly))
        result.errors = errors.readAll();
    return result;
}
#endif

} // namespace TestSupport

std::optional<TestSupport::ToolResult> TestSupport::runTool(const QString& program, const QStringList& arguments,
                                                            const QByteArray& input)
{
    constexpr int kToolTimeout = 120000; // milliseconds: a hung tool fails the test, never hangs it
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
#if defined(__SANITIZE_THREAD__)
    return runToolWithFork(path, arguments, input);
#endif
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(input);
    // Tells the tool that its input has ended; one that reads standard input to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    ToolResult result;
    if (!process.waitForFinished(kToolTimeout)) {
        // The second wait lets the killed process be collected before QProcess is destroyed.
        // exitCode keeps its default of -1, so a timeout also reads as a failure.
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
    // An existing file is replaced. The flush pushes buffered bytes out, so that a write error
    // such as a full disk shows in the result instead of being lost when the file closes.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}
