#include "Foundation/AtomicFileWrite.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFileWriteDetail {

constexpr mode_t kNewFileMode = 0666; // before the umask, as any newly created file

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A short write is not an error by itself: the rest is written until the system refuses with
// one (ENOSPC on a full disk), which is then the answer.
bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace AtomicFileWriteDetail

namespace AtomicFileWrite {

bool writeFile(const QString& path, const QByteArray& bytes, QString* reason)
{
    using namespace AtomicFileWriteDetail;
    const auto fail = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    const QFileInfo info(path);
    if (path.isEmpty() || info.fileName().isEmpty())
        return fail(QStringLiteral("No file name was given."));
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temp = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".XXXXXX"));

    // The replacement keeps the permissions of the file it replaces.
    struct stat old {};
    const bool hadFile = ::stat(target.constData(), &old) == 0;
    const mode_t mode = hadFile ? (old.st_mode & 07777) : (kNewFileMode & ~currentUmask());

    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errnoText(errno));
    // Every step is checked in turn: the data may only be refused at the flush (fsync) or, on
    // some file systems, at the close, and a rename after any refusal would put a short or
    // empty file in place of a whole one.
    bool ok = writeAll(fd, bytes.constData(), bytes.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return fail(errnoText(savedErrno));
    }
    // Make the rename itself durable; failing here leaves a complete file either way.
    const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace AtomicFileWrite
