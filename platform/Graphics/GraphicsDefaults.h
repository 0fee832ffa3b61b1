#pragma once
// The limits of image decoding and page rendering that a user may change through the user
// defaults. Readable from any thread: the values are copied out of the defaults (on the main
// thread) and followed as they change.
#include <QString>
#include <QtGlobal>

class UserDefaults;

class GraphicsDefaults {
public:
    // Keys in the user defaults.
    static const QString MaximumImagePixelsKey;      // pixels of the largest image decoded
    static const QString PageRenderTimeLimitKey;     // seconds a PDF or PostScript page may take
    static const QString PageRenderMemoryLimitKey;   // megabytes of address space a renderer may use

    // 256 megapixels: 1 GiB of 8-bit RGBA, which a desktop can afford.
    static constexpr qint64 kDefaultMaximumImagePixels = qint64(256) * 1024 * 1024;
    static constexpr int kDefaultPageRenderTimeLimit = 30;     // seconds
    static constexpr int kDefaultPageRenderMemoryLimit = 2048; // megabytes

    // Values outside these ranges fall back to the defaults.
    static constexpr qint64 kMaxMaximumImagePixels = qint64(1) << 31;
    static constexpr int kMaxPageRenderTimeLimit = 3600;     // seconds
    static constexpr int kMinPageRenderMemoryLimit = 256;    // megabytes
    static constexpr int kMaxPageRenderMemoryLimit = 65536;  // megabytes

    static qint64 maximumImagePixels();
    static int pageRenderTimeLimit();
    static qint64 pageRenderMemoryLimitBytes();

    // Reads the limits from defaults (main thread) and follows its changes from then on,
    // leaving any defaults followed before. The standard defaults are followed on first use
    // from the main thread.
    static void followUserDefaults(UserDefaults& defaults);
};
