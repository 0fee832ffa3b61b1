#pragma once
// Reads QuickDraw picture version 2 data (with or without the 512-byte file header) and plays its
// drawing opcodes into a port. Every count and size in the data is treated as hostile; an opcode
// outside the supported set ends the reading with an error.
#include "Foundation/KMError.h"
#include "Graphics/QuickDrawPort.h"

#include <QByteArray>

class QPainter;
class QRectF;

namespace PictReader {

// The most opcodes one picture may hold before it is refused as runaway input.
constexpr int kMaxOpcodes = 4 * 1024 * 1024;

// Reads the picture frame; false with an error when the data is not a version 2 picture.
bool readFrame(const QByteArray& data, QuickDraw::Rect* frame, KMError* error = nullptr);

// The picture's resolution in dots per inch from its extended version 2 header; 72 on both axes
// for pictures without one (or with a resolution that is not positive).
bool readResolution(const QByteArray& data, double* horizontal, double* vertical, KMError* error = nullptr);

// Plays every opcode into port. Operations before a failure have been played.
bool play(const QByteArray& data, QuickDrawPort& port, KMError* error = nullptr);

// Draws the picture into painter with its frame mapped onto target.
bool render(const QByteArray& data, QPainter& painter, const QRectF& target,
            KMError* error = nullptr);

} // namespace PictReader
