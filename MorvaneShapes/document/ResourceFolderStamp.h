#pragma once
// What one walk of the library folders saw: the search paths as given and the modification time
// of every folder it read. A tree whose stamp still holds needs no walk: a file added, removed or
// renamed anywhere in it changes the time of the folder that holds it.
#include <QList>
#include <QString>
#include <QStringList>

class ResourceFolderStamp {
public:
    // A folder changed this recently (seconds) before the walk may change again within the same
    // tick of the file system's clock without its time moving: such a stamp is never trusted.
    static constexpr qint64 kUnsettledSeconds = 2;

    // Starts a stamp for a walk of searchPaths beginning now.
    explicit ResourceFolderStamp(const QStringList& searchPaths);
    ResourceFolderStamp() = default;

    // Records a folder (or a search path naming a file, or nothing) as the walk reads it.
    void noteFolder(const QString& path);
    // Whether a walk of searchPaths now would read what this stamp's walk read.
    bool holdsFor(const QStringList& searchPaths) const;
    bool isEmpty() const { return !m_valid; }

private:
    struct Entry {
        QString path;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool exists = false;
        bool operator==(const Entry&) const = default;
    };
    static Entry entryOf(const QString& path);

    QStringList m_searchPaths;
    QList<Entry> m_entries;
    qint64 m_walkStart = 0; // seconds since the epoch
    bool m_trusted = true;
    bool m_valid = false;
};
