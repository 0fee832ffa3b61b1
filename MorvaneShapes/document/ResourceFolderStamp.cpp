/*
 * Stamps a walk by recording each folder's modification time, then compares those times with the
 * disk; one difference makes holdsFor false.
 */
#include "document/ResourceFolderStamp.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

ResourceFolderStamp::ResourceFolderStamp(const QStringList& searchPaths)
    : m_searchPaths(searchPaths), m_walkStart(qint64(::time(nullptr))), m_valid(true)
{
}

ResourceFolderStamp::Entry ResourceFolderStamp::entryOf(const QString& path)
{
    Entry entry;
    entry.path = path;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return entry;
    // A missing path keeps zero times and exists false, so it matches while still missing and
    // differs once created.
    entry.exists = true;
    entry.seconds = qint64(status.st_mtim.tv_sec);
    entry.nanoseconds = qint64(status.st_mtim.tv_nsec);
    return entry;
}

void ResourceFolderStamp::noteFolder(const QString& path)
{
    const Entry entry = entryOf(path);
    // For a walk begun at 1000, a time of 998 or later spoils the whole stamp; 997 does not.
    if (entry.exists && entry.seconds >= m_walkStart - kUnsettledSeconds)
        m_trusted = false;
    m_entries.append(entry);
}

bool ResourceFolderStamp::holdsFor(const QStringList& searchPaths) const
{
    if (!m_valid || !m_trusted || searchPaths != m_searchPaths)
        return false;
    for (const Entry& entry : m_entries)
        if (!(entryOf(entry.path) == entry))
            return false;
    return true;
}
