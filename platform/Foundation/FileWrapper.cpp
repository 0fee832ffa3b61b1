#include "Foundation/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace FileWrapperDetail {

// Codes of the file-wrapper errors, in KMErrorDomain.
constexpr int kReadFailed = 2601;
constexpr int kWriteFailed = 2602;
constexpr int kUnsafeName = 2603;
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
    const QFileInfo info(path);
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3")
                                           .arg(info.fileName(), QLatin1String(purpose))
                                           .arg(QRandomGenerator::global()->generate64(), 0, 16));
}

// "name.ext" → "name 2.ext", "name 3.ext"…
QString numberedName(const QString& name, int number)
{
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
        if (!it.value() || !isSafeFilename(it.key()))
            continue;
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

std::shared_ptr<FileWrapper> FileWrapper::fileWrapperWithPath(const QString& path, KMError* error)
{
    int entries = 0;
    return read(path, 0, &entries, error);
}

std::shared_ptr<FileWrapper> FileWrapper::read(const QString& path, int depth, int* entries, KMError* error)
{
    using namespace FileWrapperDetail;
    const QFileInfo info(path);
    if (++*entries > kMaxReadEntries) {
        setError(error, readError(path, QStringLiteral("The folder holds too many files."), kTooLarge));
        return {};
    }
    std::shared_ptr<FileWrapper> wrapper;
    if (depth > 0 && info.isSymLink()) {
        std::error_code failure;
        const std::filesystem::path destination = std::filesystem::read_symlink(fsPath(path), failure);
        if (failure) {
            setError(error, readError(path, QString::fromStdString(failure.message())));
            return {};
        }
        wrapper = symbolicLinkWithDestination(QString::fromStdString(destination.string()));
    } else if (info.isDir()) {
        if (depth >= kMaxReadDepth) {
            setError(error, readError(path, QStringLiteral("The folders are nested too deeply."), kTooLarge));
            return {};
        }
        wrapper = directoryWithFileWrappers();
        const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            std::shared_ptr<FileWrapper> member = read(QDir(path).filePath(name), depth + 1, entries, error);
            if (!member)
                return {};
            member->m_preferredFilename = name;
            wrapper->m_members.insert(name, member);
        }
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            setError(error, readError(path, file.errorString()));
            return {};
        }
        if (file.size() > kMaxFileBytes) {
            setError(error, readError(path, QStringLiteral("The file holds %1 bytes.").arg(file.size()), kTooLarge));
            return {};
        }
        wrapper = regularFileWithContents(file.readAll());
        if (file.error() != QFileDevice::NoError) {
            setError(error, readError(path, file.errorString()));
            return {};
        }
    }
    wrapper->m_filename = info.fileName();
    wrapper->m_preferredFilename = info.fileName();
    return wrapper;
}

bool FileWrapper::isSafeFilename(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString FileWrapper::addFileWrapper(const std::shared_ptr<FileWrapper>& member)
{
    if (!isDirectory() || !member || !isSafeFilename(member->m_preferredFilename))
        return {};
    QString name = member->m_preferredFilename;
    for (int number = 2; m_members.contains(name); ++number)
        name = FileWrapperDetail::numberedName(member->m_preferredFilename, number);
    m_members.insert(name, member);
    return name;
}

QString FileWrapper::addRegularFileWithContents(const QByteArray& contents, const QString& preferredFilename)
{
    std::shared_ptr<FileWrapper> member = regularFileWithContents(contents);
    member->setPreferredFilename(preferredFilename);
    return addFileWrapper(member);
}

void FileWrapper::removeFileWrapper(const FileWrapper* member)
{
    m_members.removeIf([member](const auto& entry) { return entry.value().get() == member; });
}

bool FileWrapper::writeToPath(const QString& path, KMError* error)
{
    using namespace FileWrapperDetail;
    if (isSymbolicLink()) {
        std::error_code failure;
        std::filesystem::remove(fsPath(path), failure);
        std::filesystem::create_symlink(fsPath(m_linkDestination), fsPath(path), failure);
        if (failure)
            return setError(error, writeError(path, QString::fromStdString(failure.message())));
        m_filename = QFileInfo(path).fileName();
        return true;
    }
    if (isRegularFile()) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_contents) != m_contents.size() || !file.commit())
            return setError(error, writeError(path, file.errorString()));
        m_filename = QFileInfo(path).fileName();
        return true;
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isDir() && !QFile::remove(path))
        return setError(error, writeError(path, QStringLiteral("A file is in the way of the folder.")));
    if (!QDir().mkpath(path))
        return setError(error, writeError(path, QStringLiteral("The folder could not be made.")));
    for (auto it = m_members.cbegin(); it != m_members.cend(); ++it) {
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
    if (leavesFolder)
        *leavesFolder = false;
    if (!isDirectory())
        return {};
    QString current = name;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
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
    // A file over a file is already replaced in one step by the save file's rename.
    if (isRegularFile() && !(target.exists() && target.isDir() && !target.isSymLink()))
        return writeToPath(path, error);

    const QString staging = siblingPath(path, "saving");
    std::error_code failure;
    if (!writeToPath(staging, error)) {
        std::filesystem::remove_all(fsPath(staging), failure);
        return false;
    }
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
    std::filesystem::rename(fsPath(path), fsPath(previous), failure);
    if (failure) {
        std::filesystem::remove_all(fsPath(staging), failure);
        return setError(error, writeError(path, QStringLiteral("The previous contents could not be moved aside.")));
    }
    std::filesystem::rename(fsPath(staging), fsPath(path), failure);
    if (failure) {
        std::error_code ignored;
        std::filesystem::rename(fsPath(previous), fsPath(path), ignored);
        std::filesystem::remove_all(fsPath(staging), ignored);
        return setError(error, writeError(path, QStringLiteral("The new contents could not be moved into place.")));
    }
    std::filesystem::remove_all(fsPath(previous), failure);
    return true;
}
