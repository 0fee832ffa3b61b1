#pragma once
// Turns PostScript into PDF by running the Ghostscript program as a child process: -dSAFER,
// no shell, a fixed argument list, a clean environment, a time limit, and the files in a
// private scratch folder that is removed afterwards.
#include "Foundation/KMError.h"

#include <QByteArray>

class EPSToPDFConverter {
public:
    // The longest a conversion may run before the program is killed.
    static constexpr int kTimeoutMilliseconds = 30000;
    // Output larger than this is refused unread.
    static constexpr qint64 kMaxOutputBytes = qint64(256) * 1024 * 1024;

    // PDF data whose one page is the PostScript's bounding box; empty with an error when the
    // program is missing, fails, times out or writes nothing.
    static QByteArray convert(const QByteArray& postScript, KMError* error = nullptr);
};
