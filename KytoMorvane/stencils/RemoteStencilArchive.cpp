/*
 * Unpacks a downloaded archive into a newly made folder, looks through a folder for stencils, and
 * reduces a suggested file name to a usable one. Unpacking reads entry by entry through
 * libarchive, checks each name, then hands the entry to a disk writer under the new folder. Errors
 * travel as text, an empty one meaning success, and a failure part way removes the folder with
 * whatever was already written. Entries that are merely unsuitable are skipped and counted.
 */
#include "stencils/RemoteStencilArchive.h"

#include "document/KMStencilReference.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace RemoteStencilArchive {

namespace {

constexpr int kMaxFileNameBytes = 200;     // bytes of a downloaded file's name
constexpr size_t kReadBlockBytes = 64 * 1024;
constexpr int kMaxFolderAttempts = 1000;   // names tried for the new folder

// The free functions also close the archive, so the many early returns in unpackInto need no
// cleanup of their own.
struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

// The new folder beside the archive: its base name, then "name-2" and on; made here, so nothing
// of an earlier run or another program is written into.
QString makeFolderFor(const QString& archivePath)
{
    const QFileInfo info(archivePath);
    QString base = info.completeBaseName();
    // completeBaseName drops only the last suffix: "set.tar.gz" gives "set.tar", and this step
    // makes it "set". A name such as ".zip" leaves nothing, hence the fallback below.
    if (base.endsWith(QLatin1String(".tar"), Qt::CaseInsensitive))
        base.chop(4);
    if (base.isEmpty())
        base = QStringLiteral("stencils");
    QDir parent = info.absoluteDir();
    for (int attempt = 1; attempt <= kMaxFolderAttempts; ++attempt) {
        const QString name = attempt == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(attempt);
        if (parent.exists(name))
            continue;
        // A name counts only if mkdir itself made the folder. If another program takes it after
        // the test above, mkdir fails and the next number is tried. The canonical path has
        // symbolic links resolved; otherwise the writer's symlink check could refuse entries
        // because of a link leading to the folder.
        if (QDir().mkdir(parent.filePath(name)))
            return QFileInfo(parent.filePath(name)).canonicalFilePath();
    }
    return {};
}

// The entry's name checked as the archive gives it: relative, no "..", bounded.
QString checkedEntryName(const char* raw, QString* error)
{
    if (!raw || !*raw) {
        *error = QStringLiteral("the archive holds an entry without a name");
        return {};
    }
    const QByteArray bytes(raw);
    if (bytes.size() > kMaxPathBytes) {
        *error = QStringLiteral("the archive holds an entry whose name is too long");
        return {};
    }
    const QString name = QString::fromUtf8(bytes);
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) {
        *error = QStringLiteral("the archive holds an entry with an absolute name (%1)").arg(name);
        return {};
    }
    // Splits at both kinds of slash, so ".." is also found between backslashes. "./a//b\c" comes
    // out as "a/b/c"; the depth limit counts the "." parts too, as they are dropped only later.
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    if (parts.size() > kMaxPathDepth) {
        *error = QStringLiteral("the archive's folders are nested too deeply");
        return {};
    }
    for (const QString& part : parts)
        if (part == QLatin1String("..")) {
            *error = QStringLiteral("the archive holds an entry outside its folder (%1)").arg(name);
            return {};
        }
    QStringList kept;
    for (const QString& part : parts)
        if (part != QLatin1String("."))
            kept.append(part);
    // Can be empty without an error, for an entry such as "./". The caller therefore looks at the
    // error text first and treats an empty name as something to skip.
    return kept.join(QLatin1Char('/'));
}

QString libraryError(archive* a)
{
    // The library may have no text for a failure. The fallback matters because an empty string
    // would be taken as success.
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

QString unpackInto(const QString& archivePath, const QString& folder, int* skipped)
{
    std::unique_ptr<archive, ReadCloser> reader(archive_read_new());
    std::unique_ptr<archive, WriteCloser> writer(archive_write_disk_new());
    if (!reader || !writer)
        return QStringLiteral("out of memory");
    archive_read_support_format_all(reader.get());
    archive_read_support_filter_all(reader.get());
    // The entry's own name is checked above for absolute paths; the name handed to the writer
    // is the new folder joined with it, which is absolute by design, so only the checks that
    // judge the joined path are asked of the writer.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_TIME);
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kReadBlockBytes) != ARCHIVE_OK)
        return libraryError(reader.get());

    int entries = 0;
    std::int64_t written = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return {};
        // libarchive's codes fall as they get worse, so "below ARCHIVE_WARN" lets warnings pass
        // and stops at failures. The same test is used for each read and write below.
        if (status < ARCHIVE_WARN)
            return libraryError(reader.get());
        // Counted before the entry is judged, so skipped entries use up the limit as well.
        if (++entries > kMaxEntries)
            return QStringLiteral("the archive holds more than %1 entries").arg(kMaxEntries);
        QString error;
        const QString name = checkedEntryName(archive_entry_pathname(entry), &error);
        // A bad name ends the whole unpacking, whereas a link or special file below only costs
        // that one entry.
        if (!error.isEmpty())
            return error;
        const mode_t type = archive_entry_filetype(entry);
        const bool link = archive_entry_hardlink(entry) || archive_entry_symlink(entry) || type == AE_IFLNK;
        // Hard links can carry the type of a regular file, so the link fields are asked as well as
        // the type.
        if (link || (type != AE_IFREG && type != AE_IFDIR) || name.isEmpty()) {
            ++*skipped;
            archive_read_data_skip(reader.get());
            continue;
        }
        const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + name);
        // Must come before the header is written, since the writer creates the file under the name
        // the entry holds at that moment.
        archive_entry_set_pathname(entry, target.constData());
        // Regular files and folders only, with ordinary permissions: no set-id bits, whatever
        // the archive says.
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : 0644);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return libraryError(writer.get());
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    return libraryError(reader.get());
                // Adds up the data actually read, over all entries together, and not the sizes the
                // headers state. The check comes before the write, so the block that goes over the
                // limit is not stored.
                written += std::int64_t(size);
                if (written > kMaxUnpackedBytes)
                    return QStringLiteral("the archive unpacks to more than %1 MB").arg(kMaxUnpackedBytes >> 20);
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    return libraryError(writer.get());
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return libraryError(writer.get());
    }
}

} // namespace

Result unpack(const QString& archivePath)
{
    Result result;
    const QString folder = makeFolderFor(archivePath);
    if (folder.isEmpty()) {
        result.error = QStringLiteral("no folder could be made to unpack the archive into");
        return result;
    }
    result.error = unpackInto(archivePath, folder, &result.skipped);
    // The folder is reported only after complete success. Removing it on failure cannot touch
    // older files, because makeFolderFor has just created it.
    if (result.error.isEmpty())
        result.folder = folder;
    else
        QDir(folder).removeRecursively();
    return result;
}

bool isInside(const QString& path, const QString& base)
{
    if (base.isEmpty())
        return false;
    // The slash test keeps "/a/bc" from counting as inside "/a/b". The index is in range: a path
    // that starts with base but differs from it is longer. base must come without a trailing
    // slash.
    return path == base || (path.startsWith(base) && path.at(base.size()) == QLatin1Char('/'));
}

Contents walk(const QString& folder, const std::function<void(const QString& path)>& mark)
{
    Contents contents;
    QStringList stencils; // entries below any of them lie inside a stencil package
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (mark)
            mark(path);
        // Relies on the iterator naming a folder before its contents. For a folder with one text
        // file and a stencil package of three files, mark is called five times, but items is 2 and
        // stencils is 1.
        if (std::any_of(stencils.cbegin(), stencils.cend(), [&](const QString& s) { return isInside(path, s); }))
            continue;
        ++contents.items;
        if (KMStencilReference::isStencil(path)) {
            ++contents.stencils;
            contents.lastStencil = path;
            stencils.append(path);
        }
    }
    return contents;
}

QString safeFileName(const QString& suggested)
{
    QString name = suggested;
    // Keeps what follows the last slash of either kind: "a/b\c.zip" becomes "c.zip". When neither
    // occurs, both searches give -1 and the name stays whole.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    for (const QChar c : std::as_const(name))
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            clean.append(c);
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    clean = clean.trimmed();
    // The limit is in UTF-8 bytes while characters are removed: 150 letters of two bytes each make
    // 300 bytes and are cut to 100 letters.
    while (clean.toUtf8().size() > kMaxFileNameBytes)
        clean.chop(1);
    // A name made up only of dots, spaces or control characters has nothing left by now and gets
    // the stock name.
    return clean.isEmpty() ? QStringLiteral("download") : clean;
}

} // namespace RemoteStencilArchive
