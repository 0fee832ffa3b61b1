#pragma once
// Reading a file whose name came from outside (a clipboard, a drop, a document, a package): only a
// regular file is read, and none waits. The file is opened without blocking (a named pipe put
// where a file was expected would hold an ordinary open for ever), checked to be a regular file
// once open (so nothing can swap it between a check and the read), and read only up to its size
// and to the caller's limit (a device such as /dev/zero would otherwise never end).
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace RegularFileRead {

// Why a file was not read, for callers that answer with errors of their own.
enum class Refusal {
    None,
    Unopenable, // missing, no permission, a link where none may be followed…
    NotRegular, // a named pipe, a device, a socket or a folder
    TooLarge,   // more bytes than the caller's limit
    ReadFailed, // the system failed while reading
};

struct Result {
    std::optional<QByteArray> bytes; // empty when refused
    Refusal refusal = Refusal::None;
    QString reason;  // the refusal in words: "It is a named pipe, not a file."
    qint64 size = 0; // the size the file had when opened (also when too large)
};

// The regular file at path, at most limit bytes; a final symbolic link is followed only when
// followLink.
Result read(const QString& path, qint64 limit, bool followLink = true);

} // namespace RegularFileRead
