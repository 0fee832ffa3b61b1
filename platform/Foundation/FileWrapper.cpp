#include "Foundation/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    wrapper->m_isDirectory = true;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (!it.value() || !isSafeFilename(it.key()))
            continue;
        if (it.value()->m_preferredFilename.isEmpty())
            it.value()->m_preferredFilename = it.key();
        wrapper->m_members.insert(it.key(), it.value());
    }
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
    if (info.isDir()) {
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
    if (!m_isDirectory || !member || !isSafeFilename(member->m_preferredFilename))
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
    if (!m_isDirectory) {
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
