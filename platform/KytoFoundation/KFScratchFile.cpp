/*
 * Hands out paths and empty files inside one temporary folder made for the process. scratchFolder
 * creates that folder under a lock, and later calls reuse it; scratchFilenameNamed adds a fresh
 * subfolder, and scratchFileNamed creates the file there. The object's destructor deletes its file
 * and subfolder, while a path taken from scratchFilenameNamed alone leaves its subfolder in place
 * until the whole folder goes.
 */
#include "KytoFoundation/KFScratchFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace KFScratchFileDetail {

// Longest file name kept, in UTF-16 units; most file systems allow 255 bytes.
constexpr qsizetype kMaximumNameLength = 200;
const QString kFallbackName = QStringLiteral("Scratch");

struct Folder {
    QMutex mutex;
    std::unique_ptr<QTemporaryDir> dir; // removed recursively when the process exits
};

// Built on the first call and destroyed at normal process exit, which is when QTemporaryDir
// deletes the folder.
Folder& folder()
{
    static Folder instance;
    return instance;
}

KMError scratchError(const QString& reason)
{
    return KMError(KMErrorDomain, 1, QStringLiteral("No temporary file could be made."), reason);
}

// One file-name component that cannot leave the folder it is put in.
QString sanitisedName(const QString& name)
{
    // "a/b" becomes "a_b" and "../x" becomes ".._x"; a name that is blank, "." or ".." falls back
    // to kFallbackName.
    QString out = name;
    out.replace(u'/', u'_');
    out.replace(QChar(0), u'_');
    out = out.trimmed().left(kMaximumNameLength);
    if (out.isEmpty() || out == QStringLiteral(".") || out == QStringLiteral(".."))
        return kFallbackName;
    return out;
}

} // namespace KFScratchFileDetail

QString scratchFolder(KMError* error)
{
    auto& f = KFScratchFileDetail::folder();
    QMutexLocker lock(&f.mutex);
    if (!f.dir) {
        // QTemporaryDir makes the folder with mode 0700 and a name no one can guess.
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Morvane-XXXXXX"));
        if (!dir->isValid()) {
            setError(error, KFScratchFileDetail::scratchError(dir->errorString()));
            return {};
        }
        // Stored only once valid, so after a failure the next call tries again.
        f.dir = std::move(dir);
    }
    return f.dir->path();
}

QString scratchFilenameNamed(const QString& name, KMError* error)
{
    const QString base = scratchFolder(error);
    if (base.isEmpty())
        return {};
    // mkdtemp overwrites the six X's in place, so the encoded path has to sit in a writable
    // buffer, which afterwards holds the real name.
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        setError(error, KFScratchFileDetail::scratchError(QString::fromLocal8Bit(strerror(errno))));
        return {};
    }
    return QFile::decodeName(pattern) + u'/' + KFScratchFileDetail::sanitisedName(name);
}

Ref<KFScratchFile> KFScratchFile::scratchFileNamed(const QString& name, KMError* error)
{
    const QString path = scratchFilenameNamed(name, error);
    if (path.isEmpty())
        return {};
    // With O_EXCL the call fails if the name already exists instead of opening what is there.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, KFScratchFileDetail::scratchError(QString::fromLocal8Bit(strerror(errno))));
        return {};
    }
    ::close(fd);
    return Ref<KFScratchFile>(new KFScratchFile(path));
}

KFScratchFile::~KFScratchFile()
{
    // The file goes first because rmdir removes only an empty folder.
    QFile::remove(m_filename);
    QDir().rmdir(QFileInfo(m_filename).path());
}

QByteArray KFScratchFile::contentData() const
{
    QFile file(m_filename);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
