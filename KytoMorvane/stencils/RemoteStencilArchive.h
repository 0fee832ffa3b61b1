#pragma once
// Unpacking a stencil archive downloaded from the sharing site, in-process and off the main
// thread: into a folder made for it beside the archive and nowhere else. The archive is the
// site's (hostile) data: entries that climb out ("../"), absolute names, links and devices are
// refused or skipped, and the number of entries and the bytes written are bounded.
#include <QString>

#include <cstdint>
#include <functional>

namespace RemoteStencilArchive {

constexpr int kMaxEntries = 10000;                            // entries read from one archive
constexpr std::int64_t kMaxUnpackedBytes = 128LL << 20;      // bytes written for one archive
constexpr int kMaxPathDepth = 32;                             // components of one entry's name
constexpr int kMaxPathBytes = 1024;                           // bytes of one entry's name

// What one unpack left: the new folder (empty when none was made), or why it failed (then the
// folder is gone again). Skipped counts link and device entries passed over.
struct Result {
    QString folder;
    QString error;
    int skipped = 0;
};

// Unpacks archivePath into a new folder beside it, named after the archive. Blocking: call it
// from a worker thread.
Result unpack(const QString& archivePath);

// What a walk of an unpacked folder found: every file and folder counts as one item, except what
// lies inside a stencil package; stencils are the items with a stencil extension.
struct Contents {
    int items = 0;
    int stencils = 0;
    QString lastStencil;
};
// Walks folder (links not followed); calls mark on every entry so that it can be put under
// quarantine.
Contents walk(const QString& folder, const std::function<void(const QString& path)>& mark);

// Whether path is base or lies below it, compared by whole components ("X.mvstencil-readme" is
// not inside "X.mvstencil").
bool isInside(const QString& path, const QString& base);

// One file name from a name the server suggested: its last component, without control
// characters or leading dots, bounded; "download" when nothing is left.
QString safeFileName(const QString& suggested);

} // namespace RemoteStencilArchive
