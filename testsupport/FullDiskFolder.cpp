/*
 * Mounts a small tmpfs in a mount namespace of the process's own and uses up its space with one
 * filler file, so that writes fail for want of room. The path is kept only after the mount has
 * succeeded, and the other calls rely on it, so isValid comes first. fill may be called again at
 * any time, since it drops the earlier filler before it starts.
 */
#include "FullDiskFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr char kFillerName[] = ".filler";
constexpr qint64 kPageBytes = 4096;

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Once per process: mounts made afterwards are this process's alone.
bool enterPrivateMountNamespace(QString* whyNot)
{
    // Runs once, and a failure is kept as well: later folders get the same reason without a new
    // try.
    static const QString failure = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("unshare: ") + errnoText();
        // Without this, mounts could still spread to the namespace the copy was made from.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("private mounts: ") + errnoText();
        return QString();
    }();
    *whyNot = failure;
    return failure.isEmpty();
}

} // namespace

FullDiskFolder::FullDiskFolder(qint64 capacityBytes)
{
    if (!enterPrivateMountNamespace(&m_whyNot))
        return;
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/full-disk-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        m_whyNot = QStringLiteral("mkdtemp: ") + errnoText();
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(capacityBytes) + ",mode=0755";
    if (::mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        // Taken before rmdir, which could overwrite errno.
        m_whyNot = QStringLiteral("mount: ") + errnoText();
        ::rmdir(folder.constData());
        return;
    }
    m_path = QString::fromLocal8Bit(folder);
}

FullDiskFolder::~FullDiskFolder()
{
    if (m_path.isEmpty())
        return;
    // The detaching unmount works even while files in the folder are open.
    const QByteArray folder = m_path.toLocal8Bit();
    ::umount2(folder.constData(), MNT_DETACH);
    ::rmdir(folder.constData());
}

QString FullDiskFolder::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

bool FullDiskFolder::fill(qint64 freeBytes)
{
    drain();
    const QByteArray filler = QFile::encodeName(filePath(QLatin1String(kFillerName)));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(64 * 1024, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        size += written;
    }
    // Read at once, before ftruncate or close can change errno.
    const bool full = errno == ENOSPC;
    // Cuts whole pages off the filler: for freeBytes 10000, 10000 / 4096 is 2, so 8192 bytes come
    // free.
    const qint64 keep = std::max<qint64>(0, size - (freeBytes / kPageBytes) * kPageBytes);
    const bool ok = full && ::ftruncate(fd, keep) == 0;
    ::close(fd);
    return ok;
}

void FullDiskFolder::drain()
{
    ::unlink(QFile::encodeName(filePath(QLatin1String(kFillerName))).constData());
}
