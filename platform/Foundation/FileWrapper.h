#pragma once
// A file or a folder of files, as documents are saved as and read from packages: a regular
// file's contents, or a folder's members by file name, each with the name it prefers.
// Member names are single path components: a name that could reach outside the folder ("..",
// anything with "/") is refused when added and when written. Symbolic links inside a folder are
// kept as links, never followed while reading, so a member cannot bring in a file from outside.
// A folder read from disk lists its members and reads a member's bytes only when they are first
// asked for, so that what a document never names costs nothing; only regular files are members
// (a pipe or a device in a folder is left out, as reading it could wait for ever).
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

class FileWrapper {
public:
    // Limits of reading a folder from disk: how deep, how many entries in all, how large a
    // single file may be, and how many bytes the files read from one folder may hold together.
    static constexpr int kMaxReadDepth = 16;
    static constexpr int kMaxReadEntries = 10000;
    static constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;
    static constexpr qint64 kMaxTotalBytes = qint64(1024) * 1024 * 1024;

    static std::shared_ptr<FileWrapper> regularFileWithContents(const QByteArray& contents);
    static std::shared_ptr<FileWrapper> directoryWithFileWrappers(const QMap<QString, std::shared_ptr<FileWrapper>>& members = {});
    // A symbolic link whose destination is the text stored in the link.
    static std::shared_ptr<FileWrapper> symbolicLinkWithDestination(const QString& destination);
    // The file or folder at path; empty with error set when it cannot be read or is neither a
    // regular file nor a folder. path itself may be a link (the user chose it); links below it
    // are read as links. A regular file at path is read at once, a folder's members on demand.
    // totalBytes bounds what the members read from the folder may hold together.
    static std::shared_ptr<FileWrapper> fileWrapperWithPath(const QString& path, KMError* error = nullptr,
                                                            qint64 totalBytes = kMaxTotalBytes);

    // A name that stays inside a folder: not empty, not "." or "..", without "/" or NUL.
    static bool isSafeFilename(const QString& name);

    bool isRegularFile() const { return m_kind == Kind::Regular; }
    bool isDirectory() const { return m_kind == Kind::Directory; }
    bool isSymbolicLink() const { return m_kind == Kind::SymbolicLink; }
    QString symbolicLinkDestination() const { return m_linkDestination; }

    QString preferredFilename() const { return m_preferredFilename; }
    void setPreferredFilename(const QString& name) { m_preferredFilename = name; }
    // The name the wrapper was read from or last written to.
    QString filename() const { return m_filename; }

    // A regular file's bytes; a member of a folder read from disk is read on the first call,
    // and answers empty, with error set, when it cannot be (gone, no longer a regular file, or
    // past kMaxFileBytes or the folder's kMaxTotalBytes).
    QByteArray regularFileContents(KMError* error = nullptr) const;

    // Members of a folder by name.
    const QMap<QString, std::shared_ptr<FileWrapper>>& fileWrappers() const { return m_members; }
    // Adds member under its preferred name, made unique with a number when taken ("name 2.ext");
    // returns the name used, empty when the name is not safe or this is not a folder.
    QString addFileWrapper(const std::shared_ptr<FileWrapper>& member);
    QString addRegularFileWithContents(const QByteArray& contents, const QString& preferredFilename);
    void removeFileWrapper(const FileWrapper* member);
    // The regular file named name in this folder, following links only while they stay inside
    // it (relative destinations that never climb above it, at most kMaxLinkHops of them); null
    // for a missing member, a folder, or a link that leads outside or nowhere. *leavesFolder
    // (when given) tells the refused link apart from a missing member.
    static constexpr int kMaxLinkHops = 8;
    std::shared_ptr<FileWrapper> regularMemberFollowingInsideLinks(const QString& name, bool* leavesFolder = nullptr) const;

    // Writes the file, or the folder with its members, at path (replacing what is there).
    bool writeToPath(const QString& path, KMError* error = nullptr);
    // Writes beside path first and puts the result in place only once it is whole, so that a
    // failure leaves what was at path as it was (a file or a folder, whichever this replaces).
    bool writeToPathAtomically(const QString& path, KMError* error = nullptr);

private:
    struct ReadBudget;
    FileWrapper() = default;
    static std::shared_ptr<FileWrapper> read(const QString& path, int depth, int* entries,
                                             const std::shared_ptr<ReadBudget>& budget, KMError* error);
    bool readContents(KMError* error) const;

    enum class Kind { Regular, Directory, SymbolicLink };
    Kind m_kind = Kind::Regular;
    QString m_linkDestination;
    QString m_preferredFilename;
    QString m_filename;
    mutable QByteArray m_contents;
    // Where a member's bytes are still to be read from (empty once read or when made in memory).
    mutable QString m_pendingPath;
    std::shared_ptr<ReadBudget> m_budget;
    QMap<QString, std::shared_ptr<FileWrapper>> m_members;
};
