#pragma once
// Turns PostScript into PDF by running the Ghostscript program as a child process: -dSAFER,
// no shell, a fixed argument list, a clean environment, the time and memory limits of the
// user defaults ("PageRenderTimeLimit", "PageRenderMemoryLimit"), and the files in a private
// scratch folder that is removed afterwards.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <atomic>

class EPSToPDFConverter {
public:
    // Output larger than this is refused unread.
    static constexpr qint64 kMaxOutputBytes = qint64(256) * 1024 * 1024;

    // PDF data whose one page is the PostScript's bounding box; empty with an error when the
    // program is missing, fails, times out, is cancelled or writes nothing. Blocks the calling
    // thread for as long as the program runs.
    static QByteArray convert(const QByteArray& postScript, KMError* error = nullptr,
                              const std::atomic<bool>* cancelled = nullptr);
};
