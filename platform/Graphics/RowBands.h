#pragma once
// Work over the rows of a screenful shared between this thread and one pool thread free at
// once. Filling, blending or copying megabytes of pixels waits on memory, and two cores move
// nearly twice as much as one: a frame's copy of its whole picture takes about half the time.
#include <functional>

namespace RowBands {

// Rows handed out at a time: a few hundred kilobytes of a screen-wide image.
constexpr int kDefaultBandRows = 64;

// Calls work(first, end) once for each band of at most bandRows rows of [0, rows), in no set
// order, on this thread and, when the global pool has a thread free right now, on that one as
// well; returns when every band is done. work must be safe to run for two bands at once (each
// touching only its own rows); a single band runs here.
void run(int rows, int bandRows, const std::function<void(int first, int end)>& work);

} // namespace RowBands
