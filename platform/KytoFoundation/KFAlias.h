#pragma once
// A file alias: finds a file again after it has moved. It keeps the file's absolute path and a
// fingerprint (device, inode, size, modification time) and resolves by the path first, then by
// searching a given folder tree for a file with the same fingerprint. Its data is our own small
// versioned byte format; data read back from a document is treated as hostile.
#include "Foundation/KMError.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

struct stat;

class KFAlias : public KFObject {
public:
    // Limits of the folder-tree search: folders below the root, and directory entries looked at.
    static constexpr int kMaxSearchDepth = 8;
    static constexpr int kMaxSearchEntries = 20000;
    // The longest path an alias stores or accepts from its data, in UTF-8 bytes.
    static constexpr int kMaxPathBytes = 4096;

    struct Fingerprint {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modificationNanoseconds = 0; // since the epoch
        bool operator==(const Fingerprint&) const = default;
    };

    // What one stat of a path (links followed) tells: whether anything is there, and the
    // fingerprint when it is a regular file. Callers that already looked make their alias from it
    // rather than asking the disk again.
    struct FileState {
        bool exists = false;
        bool regular = false;
        Fingerprint fingerprint; // set when regular
    };
    static FileState fileStateAtPath(const QString& path);
    // The same from a stat the caller already made.
    static FileState fileStateFromStat(const struct stat& st);

    // An alias of the existing regular file at path (made absolute); empty with error set when
    // there is no such file.
    static Ref<KFAlias> aliasWithPath(const QString& path, KMError* error = nullptr);
    // The same, from what a look at the (absolute) path found: no disk access.
    static Ref<KFAlias> aliasWithFileState(const QString& path, const FileState& state, KMError* error = nullptr);
    // An alias read back from data(); empty with error set when the bytes are not a valid alias.
    static Ref<KFAlias> aliasWithData(const QByteArray& data, KMError* error = nullptr);

    QByteArray data() const;

    // The file's current path: the stored path when a regular file is there, else the file with
    // the same fingerprint found under searchRoot (when given), else an empty string.
    QString path(const QString& searchRoot = {}) const;

    const QString& storedPath() const { return m_path; }
    const Fingerprint& fingerprint() const { return m_fingerprint; }

private:
    KFAlias(QString path, const Fingerprint& fingerprint) : m_path(std::move(path)), m_fingerprint(fingerprint) {}
    QString search(const QString& root) const;

    QString m_path;
    Fingerprint m_fingerprint;
};
