// Saving that never loses the previous file: the bytes go to a new file beside the target, are
// flushed to the disk, and only then replace the target by rename (atomic within one folder).
#include "Foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PropertyListAtomicWriteDetail {

constexpr mode_t kNewFileMode = 0666; // before the umask, as any newly created file

KMError writeError(const QString& path, const QString& reason)
{
    return KMError(PropertyList::PropertyListErrorDomain, PropertyList::FileWriteError,
                   QCoreApplication::translate("PropertyList", "The file \"%1\" couldn't be saved.")
                       .arg(QFileInfo(path).fileName()),
                   reason);
}

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace PropertyListAtomicWriteDetail

namespace PropertyList {

bool writeFileAtomically(const QString& path, const QByteArray& bytes, KMError* error)
{
    using namespace PropertyListAtomicWriteDetail;
    const QFileInfo info(path);
    if (path.isEmpty() || info.fileName().isEmpty())
        return setError(error, writeError(path, QStringLiteral("No file name was given.")));
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temp = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName() +
                                        QLatin1String(".XXXXXX"));

    // The replacement keeps the permissions of the file it replaces.
    struct stat old {};
    const bool hadFile = ::stat(target.constData(), &old) == 0;
    const mode_t mode = hadFile ? (old.st_mode & 07777) : (kNewFileMode & ~currentUmask());

    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return setError(error, writeError(path, errnoText(errno)));
    bool ok = writeAll(fd, bytes.constData(), bytes.size()) && ::fchmod(fd, mode) == 0 &&
              ::fsync(fd) == 0;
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
        return setError(error, writeError(path, errnoText(savedErrno)));
    }
    // Make the rename itself durable; failing here leaves a complete file either way.
    const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace PropertyList
