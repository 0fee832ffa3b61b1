#pragma once
// JPEG output for pictures too large to hold: the rows go to libjpeg scanline by scanline as the
// strips come, so that only one strip of pixels is held. The settings are those of Qt's writer
// (baseline, the given quality, the resolution in dots per inch, the colour profile as APP2
// markers), so that a large picture comes out as a small one does. libjpeg is opened on the
// first such picture of a run, not linked.
#include "Foundation/KMError.h"

#include <QByteArray>

struct ImageRowSource;

namespace JPEGImageWriter {

// The format counts 65,535 pixels a side; libjpeg refuses anything past 65,500.
constexpr int kMaxSide = 65500; // pixels
// Quality of libjpeg's scale, 0–100.
constexpr int kMaxQuality = 100;

// The source's rows, strip by strip, which must be opaque (their alpha, if any, is ignored).
// Empty, with *error saying why, when a strip could not be made, the size is past kMaxSide, or
// libjpeg could not be opened or failed.
QByteArray encode(const ImageRowSource& source, int quality, KMError* error = nullptr);

} // namespace JPEGImageWriter
