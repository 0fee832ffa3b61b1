/*
 * Turns a path into either the bytes of a regular file or a refusal with its reason in words.
 * read() opens the path, judges the open descriptor by its mode and size, then fills a buffer
 * sized from that same check. The helpers supply the wording, from an errno value or from the mode
 * bits. Each refusal after a successful open closes the descriptor first.
 */
#include "Foundation/RegularFileRead.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFileReadDetail {

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString tr(const char* text) { return QCoreApplication::translate("RegularFileRead", text); }

// What a file that is not a regular one is, in words the user knows.
QString notRegularReason(mode_t mode)
{
    if (S_ISFIFO(mode))
        return tr("It is a named pipe, not a file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("It is a device, not a file.");
    if (S_ISSOCK(mode))
        return tr("It is a socket, not a file.");
    if (S_ISDIR(mode))
        return tr("It is a folder, not a file.");
    return tr("It is not a regular file.");
}

} // namespace RegularFileReadDetail

namespace RegularFileRead {

Result read(const QString& path, qint64 limit, bool followLink)
{
    using namespace RegularFileReadDetail;
    Result result;
    // Writes into the shared result, so a size recorded earlier still reaches the caller, as it
    // does with TooLarge.
    const auto refuse = [&result](Refusal refusal, const QString& reason) {
        result.refusal = refusal;
        result.reason = reason;
        return result;
    };
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return refuse(Refusal::Unopenable, errnoText(ENOENT));
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // A socket cannot be opened at all (ENXIO): say what it is rather than the system's code.
        const int failure = errno;
        struct stat status {};
        // stat follows links. When links are not allowed and open failed with ELOOP, it would
        // describe the link's target, so that case stays Unopenable.
        if (::stat(native.constData(), &status) == 0 && !S_ISREG(status.st_mode) && (followLink || failure != ELOOP))
            return refuse(Refusal::NotRegular, notRegularReason(status.st_mode));
        return refuse(Refusal::Unopenable, errnoText(failure));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // Saved before close, which may overwrite errno.
        const int failure = errno;
        ::close(fd);
        return refuse(Refusal::Unopenable, errnoText(failure));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return refuse(Refusal::NotRegular, notRegularReason(status.st_mode));
    }
    result.size = status.st_size;
    if (status.st_size > limit) {
        ::close(fd);
        return refuse(Refusal::TooLarge, tr("The file holds %1 bytes; at most %2 are read.").arg(status.st_size).arg(limit));
    }
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // One read may return fewer bytes than asked, so each turn continues at done. An empty file
    // skips the loop and yields an empty array, not an absent one.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int failure = errno;
            ::close(fd);
            return refuse(Refusal::ReadFailed, errnoText(failure));
        }
        if (n == 0)
            break; // shorter than it was when opened
        done += n;
    }
    ::close(fd);
    // Drops the uninitialized tail: if 100 bytes were expected and the file ended after 60, 60
    // remain while result.size still says 100.
    bytes.truncate(done);
    result.bytes = std::move(bytes);
    return result;
}

} // namespace RegularFileRead
