/*
 * Holds a file, a folder or a symbolic link as a tree in memory, reads such a tree from disk and
 * writes it back. read() walks a folder at once but leaves the bytes of its files on disk: a
 * member keeps its path in m_pendingPath until readContents() loads it, on the first request or
 * when it is written. The members of one tree draw on one shared ReadBudget. writeToPath() writes
 * to the path it is given, and writeToPathAtomically() builds on it with a staging sibling and
 * renames. Both report failure through error and a false result.
 */
#include "Foundation/FileWrapper.h"

#include "Foundation/AtomicFileWrite.h"
#include "Foundation/RegularFileRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileWrapperDetail {

// Codes of the file-wrapper errors, in KMErrorDomain.
constexpr int kReadFailed = 2601;
constexpr int kWriteFailed = 2602;
constexpr int kUnsafeName = 2603;
// Covers each limit on reading: the size of one file, the bytes of a folder together, the number
// of entries and the depth of nesting.
constexpr int kTooLarge = 2604;

KMError readError(const QString& path, const QString& reason, int code = kReadFailed)
{
    return KMError(KMErrorDomain, code, QStringLiteral("The file \u201c%1\u201d could not be read.").arg(QFileInfo(path).fileName()),
                   reason);
}

KMError writeError(const QString& path, const QString& reason, int code = kWriteFailed)
{
    return KMError(KMErrorDomain, code, QStringLiteral("The file \u201c%1\u201d could not be written.").arg(QFileInfo(path).fileName()),
                   reason);
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

// A name beside path that no document uses: hidden, and unique to this write.
QString siblingPath(const QString& path, const char* purpose)
{
    // The name stays in the folder of path, so the renames in writeToPathAtomically() move nothing
    // between folders.
    const QFileInfo info(path);
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3")
                                           .arg(info.fileName(), QLatin1String(purpose))
                                           .arg(QRandomGenerator::global()->generate64(), 0, 16));
}

// The bytes of the regular file at path, at most limit of them, read without waiting and without
// following a final link unless followLink.
std::optional<QByteArray> readRegularFile(const QString& path, bool followLink, qint64 limit, qint64* size, KMError* error)
{
    RegularFileRead::Result read = RegularFileRead::read(path, limit, followLink);
    *size = read.size;
    // The size is stored before this check because readContents() needs it after a refusal, to
    // tell which limit was hit.
    if (!read.bytes)
        setError(error, readError(path, read.reason, read.refusal == RegularFileRead::Refusal::TooLarge ? kTooLarge : kReadFailed));
    return std::move(read.bytes);
}

// "name.ext" → "name 2.ext", "name 3.ext"…
QString numberedName(const QString& name, int number)
{
    // The number goes before the last dot: "a.tar.gz" with 2 gives "a.tar 2.gz". A dot at the
    // start is no extension, so ".profile" gives ".profile 2", and "README" gives "README 2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QStringLiteral("%1 %2").arg(name).arg(number);
    return QStringLiteral("%1 %2%3").arg(name.left(dot)).arg(number).arg(name.mid(dot));
}

} // namespace FileWrapperDetail

std::shared_ptr<FileWrapper> FileWrapper::regularFileWithContents(const QByteArray& contents)
{
    std::shared_ptr<FileWrapper> wrapper(new FileWrapper);
    wrapper->m_contents = contents;
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::directoryWithFileWrappers(const QMap<QString, std::shared_ptr<FileWrapper>>& members)
{
    std::shared_ptr<FileWrapper> wrapper(new FileWrapper);
    wrapper->m_kind = Kind::Directory;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        // Null members and names that are not a single path component are left out without an
        // error.
        if (!it.value() || !isSafeFilename(it.key()))
            continue;
        // Changes the caller's wrapper, which is shared and not copied; a preferred name that is
        // already set stays.
        if (it.value()->m_preferredFilename.isEmpty())
            it.value()->m_preferredFilename = it.key();
        wrapper->m_members.insert(it.key(), it.value());
    }
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::symbolicLinkWithDestination(const QString& destination)
{
    std::shared_ptr<FileWrapper> wrapper(new FileWrapper);
    wrapper->m_kind = Kind::SymbolicLink;
    wrapper->m_linkDestination = destination;
    return wrapper;
}

// What the files read from one folder may still hold together.
struct FileWrapper::ReadBudget {
    qint64 total;
    // Starts at total when only total is given, as in ReadBudget{1000}.
    qint64 remaining = total;
};

std::shared_ptr<FileWrapper> FileWrapper::fileWrapperWithPath(const QString& path, KMError* error, qint64 totalBytes)
{
    int entries = 0;
    return read(path, 0, &entries, std::make_shared<ReadBudget>(ReadBudget{totalBytes}), error);
}

std::shared_ptr<FileWrapper> FileWrapper::read(const QString& path, int depth, int* entries,
                                               const std::shared_ptr<ReadBudget>& budget, KMError* error)
{
    using namespace FileWrapperDetail;
    // The top of the tree counts as the first entry. The counter is shared by the whole recursion,
    // so it limits the tree and not each folder.
    if (++*entries > kMaxReadEntries) {
        setError(error, readError(path, QStringLiteral("The folder holds too many files."), kTooLarge));
        return {};
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // The path the user chose may be a link; below it links are members of their own.
    if ((depth > 0 ? ::lstat(native.constData(), &status) : ::stat(native.constData(), &status)) != 0) {
        setError(error, readError(path, QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    const QString name = QFileInfo(path).fileName();
    std::shared_ptr<FileWrapper> wrapper;
    if (S_ISLNK(status.st_mode)) {
        std::error_code failure;
        // Takes the text stored in the link without resolving it, so a link whose target is
        // missing is kept as it is.
        const std::filesystem::path destination = std::filesystem::read_symlink(fsPath(path), failure);
        if (failure) {
            setError(error, readError(path, QString::fromStdString(failure.message())));
            return {};
        }
        wrapper = symbolicLinkWithDestination(QString::fromStdString(destination.string()));
    } else if (S_ISDIR(status.st_mode)) {
        // Bounds the recursion. Files and links at this depth are still read; a folder there is
        // refused.
        if (depth >= kMaxReadDepth) {
            setError(error, readError(path, QStringLiteral("The folders are nested too deeply."), kTooLarge));
            return {};
        }
        wrapper = directoryWithFileWrappers();
        const QDir folder(path);
        // Without Hidden and System, dot files and links with a missing target would be left out,
        // and would be gone once the folder is written back.
        const QStringList names = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& memberName : names) {
            const QString memberPath = folder.filePath(memberName);
            struct stat memberStatus {};
            // Skipped here because read() answers such an entry with an error, and one socket
            // would then fail the whole folder. If lstat() itself fails, the entry goes on to
            // read(), which reports the reason.
            if (::lstat(QFile::encodeName(memberPath).constData(), &memberStatus) == 0
                && !S_ISREG(memberStatus.st_mode) && !S_ISDIR(memberStatus.st_mode) && !S_ISLNK(memberStatus.st_mode)) {
                ++*entries; // pipes, sockets and devices are no members
                continue;
            }
            std::shared_ptr<FileWrapper> member = read(memberPath, depth + 1, entries, budget, error);
            // One unreadable member fails the whole folder; a tree with a silent gap could later
            // be saved over the complete one. The error was set by the inner call.
            if (!member)
                return {};
            member->m_preferredFilename = memberName;
            wrapper->m_members.insert(memberName, member);
        }
    } else if (S_ISREG(status.st_mode) && depth > 0) {
        // Sizes are checked when the bytes are asked for: an unused member may be of any size.
        wrapper = regularFileWithContents({});
        // A path here marks the contents as not loaded yet. The bytes are those the file holds
        // when they are first asked for, not those it held during this walk.
        wrapper->m_pendingPath = path;
        wrapper->m_budget = budget;
    } else if (S_ISREG(status.st_mode)) {
        qint64 size = 0;
        // A file chosen directly is read at once, through a link if need be, and is held to the
        // limit for one file without a budget.
        std::optional<QByteArray> contents = readRegularFile(path, true, kMaxFileBytes, &size, error);
        if (!contents)
            return {};
        wrapper = regularFileWithContents(*contents);
    } else {
        setError(error, readError(path, QStringLiteral("It is neither a regular file nor a folder.")));
        return {};
    }
    wrapper->m_filename = name;
    wrapper->m_preferredFilename = name;
    return wrapper;
}

QByteArray FileWrapper::regularFileContents(KMError* error) const
{
    // An empty result can mean an empty file, a wrapper that is no regular file, or a failed read;
    // only the last sets error.
    if (!readContents(error))
        return {};
    return m_contents;
}

bool FileWrapper::readContents(KMError* error) const
{
    using namespace FileWrapperDetail;
    // Nothing is pending for contents given in memory, for contents already loaded, or for folders
    // and links.
    if (m_pendingPath.isEmpty())
        return true;
    // The stricter of the two limits applies: the one for a single file, or what the budget has
    // left.
    const qint64 allowed = std::min(kMaxFileBytes, m_budget ? m_budget->remaining : kMaxFileBytes);
    qint64 size = 0;
    std::optional<QByteArray> contents = readRegularFile(m_pendingPath, false, allowed, &size, error);
    if (!contents) {
        // Replaces the general error when the file would have been allowed alone. With a total of
        // 100 bytes and 30 left, a file of 50 is refused, and the message names 100. Without a
        // budget allowed equals kMaxFileBytes and the condition cannot hold, so m_budget is not
        // null inside.
        if (size > allowed && size <= kMaxFileBytes)
            setError(error, readError(m_pendingPath, QStringLiteral("The files read from the folder would hold more than %1 bytes together.")
                                                         .arg(m_budget->total), kTooLarge));
        return false;
    }
    // Charged after a successful read, and once per wrapper because the path is cleared below. A
    // failed read keeps the path, so a later call tries again.
    if (m_budget)
        m_budget->remaining -= contents->size();
    m_contents = std::move(*contents);
    m_pendingPath.clear();
    return true;
}

bool FileWrapper::isSafeFilename(const QString& name)
{
    // Accepts exactly one path component. A zero character is refused because the system's path
    // calls would end the name there.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString FileWrapper::addFileWrapper(const std::shared_ptr<FileWrapper>& member)
{
    if (!isDirectory() || !member || !isSafeFilename(member->m_preferredFilename))
        return {};
    QString name = member->m_preferredFilename;
    // Each try starts from the preferred name, not from the last try: with "a.txt" and "a 2.txt"
    // taken, the member becomes "a 3.txt". Its preferred name stays "a.txt", so callers need the
    // returned name to find it in the folder.
    for (int number = 2; m_members.contains(name); ++number)
        name = FileWrapperDetail::numberedName(member->m_preferredFilename, number);
    m_members.insert(name, member);
    return name;
}

QString FileWrapper::addRegularFileWithContents(const QByteArray& contents, const QString& preferredFilename)
{
    std::shared_ptr<FileWrapper> member = regularFileWithContents(contents);
    member->setPreferredFilename(preferredFilename);
    // The name check and the numbering happen there, so an empty result means that nothing was
    // added.
    return addFileWrapper(member);
}

void FileWrapper::removeFileWrapper(const FileWrapper* member)
{
    // Compares identity, not names, so a wrapper held under several names loses them all. The
    // folder may hold the last reference, in which case member is gone after this call.
    m_members.removeIf([member](const auto& entry) { return entry.value().get() == member; });
}

bool FileWrapper::writeToPath(const QString& path, KMError* error)
{
    using namespace FileWrapperDetail;
    if (isSymbolicLink()) {
        std::error_code failure;
        // A link cannot be created over an existing entry, so that goes first. The outcome is not
        // checked here: if something is still in the way, create_symlink() fails and overwrites
        // failure with its own reason.
        std::filesystem::remove(fsPath(path), failure);
        std::filesystem::create_symlink(fsPath(m_linkDestination), fsPath(path), failure);
        if (failure)
            return setError(error, writeError(path, QString::fromStdString(failure.message())));
        m_filename = QFileInfo(path).fileName();
        return true;
    }
    if (isRegularFile()) {
        // Pending bytes are loaded before the target is touched, so a refused read leaves an
        // existing file as it was.
        if (!readContents(error))
            return false;
        QString reason;
        if (!AtomicFileWrite::writeFile(path, m_contents, &reason))
            return setError(error, writeError(path, reason));
        m_filename = QFileInfo(path).fileName();
        return true;
    }
    const QFileInfo info(path);
    // Only a file in the way is removed. An existing folder is reused, and entries in it that are
    // not members stay.
    if (info.exists() && !info.isDir() && !QFile::remove(path))
        return setError(error, writeError(path, QStringLiteral("A file is in the way of the folder.")));
    if (!QDir().mkpath(path))
        return setError(error, writeError(path, QStringLiteral("The folder could not be made.")));
    // Members are written one after another, so a failure leaves the earlier ones on disk;
    // writeToPathAtomically() clears them away with its staging folder.
    for (auto it = m_members.cbegin(); it != m_members.cend(); ++it) {
        // The key becomes part of a path on disk, so it is checked again here, whichever way it
        // got into the map.
        if (!isSafeFilename(it.key()))
            return setError(error, writeError(path, QStringLiteral("The name \u201c%1\u201d is not a file name.").arg(it.key()), kUnsafeName));
        if (!it.value()->writeToPath(QDir(path).filePath(it.key()), error))
            return false;
    }
    m_filename = info.fileName();
    return true;
}

std::shared_ptr<FileWrapper> FileWrapper::regularMemberFollowingInsideLinks(const QString& name, bool* leavesFolder) const
{
    // Separates the null results: false for a missing name, a folder or a wrapper that is no
    // folder, true for a link that was refused or a chain that is too long.
    if (leavesFolder)
        *leavesFolder = false;
    if (!isDirectory())
        return {};
    QString current = name;
    // One lookup more than there are hops: with a limit of 2, a to b to c still finds the file c,
    // while a third link is one too many. The limit also ends a circle of links.
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        // Links are followed among the members in memory, not on disk.
        const std::shared_ptr<FileWrapper> member = isSafeFilename(current) ? m_members.value(current) : nullptr;
        if (!member || member->isDirectory())
            return {};
        if (member->isRegularFile())
            return member;
        // Only a plain sibling name stays inside: an absolute destination, one through a
        // subfolder or one that climbs with ".." is refused, whatever it resolves to today.
        const QString destination = QDir::cleanPath(member->m_linkDestination);
        if (!isSafeFilename(destination)) {
            if (leavesFolder)
                *leavesFolder = true;
            return {};
        }
        current = destination;
    }
    if (leavesFolder)
        *leavesFolder = true;
    return {};
}

bool FileWrapper::writeToPathAtomically(const QString& path, KMError* error)
{
    using namespace FileWrapperDetail;
    const QFileInfo target(path);
    // A file over a file is already replaced in one step by the atomic write's rename.
    if (isRegularFile() && !(target.exists() && target.isDir() && !target.isSymLink()))
        return writeToPath(path, error);

    const QString staging = siblingPath(path, "saving");
    std::error_code failure;
    // Members still pending are read from their old paths during this step, so the previous folder
    // has to stay in place until staging is complete.
    if (!writeToPath(staging, error)) {
        std::filesystem::remove_all(fsPath(staging), failure);
        return false;
    }
    // exists() looks through links and is false for one with a missing target; isSymLink() catches
    // that case, so such a link is moved aside too.
    if (!target.exists() && !target.isSymLink()) {
        std::filesystem::rename(fsPath(staging), fsPath(path), failure);
        if (failure) {
            std::filesystem::remove_all(fsPath(staging), failure);
            return setError(error, writeError(path, QStringLiteral("The new contents could not be moved into place.")));
        }
        return true;
    }
    // Something is in the way: move it aside, put the new contents in place, and only then let
    // the old go; a failed second step moves the old back.
    const QString previous = siblingPath(path, "previous");
    // Renaming moves a link itself and not what it points to, so a folder behind a link at path is
    // left alone, here and when the previous entry is removed.
    std::filesystem::rename(fsPath(path), fsPath(previous), failure);
    if (failure) {
        std::filesystem::remove_all(fsPath(staging), failure);
        return setError(error, writeError(path, QStringLiteral("The previous contents could not be moved aside.")));
    }
    std::filesystem::rename(fsPath(staging), fsPath(path), failure);
    if (failure) {
        std::error_code ignored;
        // The result is ignored because the caller is told of the failed save either way. If this
        // rename fails too, the old contents remain under their hidden name, as nothing here
        // deletes them.
        std::filesystem::rename(fsPath(previous), fsPath(path), ignored);
        std::filesystem::remove_all(fsPath(staging), ignored);
        return setError(error, writeError(path, QStringLiteral("The new contents could not be moved into place.")));
    }
    // The new contents are in place by now, so failing to remove the old ones does not make the
    // save a failure.
    std::filesystem::remove_all(fsPath(previous), failure);
    return true;
}
