#pragma once
// Saving that never loses the previous file: the bytes go to a new file beside the target, each
// write, the flush to the disk and the close are checked, and only a file known whole replaces the
// target by rename (atomic within one folder). A full disk fails here, before anything is renamed,
// and the file that was at the path stays as it was.
#include <QByteArray>
#include <QString>

namespace AtomicFileWrite {

// Writes bytes to path; on failure the target is untouched, no temporary file is left, and
// *reason (when given) says why, in the system's words ("No space left on device").
bool writeFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

} // namespace AtomicFileWrite
