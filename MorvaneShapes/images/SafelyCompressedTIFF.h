#pragma once
// Re-encoding of stored bitmap data as compressed TIFF, kept only when it pays: LZW (not for
// 1-bit images), then PackBits, the smallest result that saves more than a sixteenth of the
// original and is over 128 bytes. Every unsuitable input gives empty data, and the caller keeps
// what it had.
#include <QByteArray>
#include <QList>
#include <QString>

#include "Graphics/TIFFImageCodec.h"

// The re-encoded TIFF bytes, or empty. extension (may be empty) is the type the data claims.
QByteArray safelyCompressedTIFF(const QByteArray& data, const QString& extension = {});

namespace SafelyCompressedTIFFRules {

// Results this short are never taken: the TIFF header and tags alone are about this size.
constexpr qsizetype kMinimumResultBytes = 128;
// A result must save more than originalLength / kRequiredSavingDivisor bytes.
constexpr qsizetype kRequiredSavingDivisor = 16;

// The compressions tried for an image of bitsPerSample, in order.
QList<TIFFCompression> compressionsToTry(int bitsPerSample);
// Whether a result of resultLength replaces the best so far (at first: the original's length).
bool acceptsResult(qsizetype resultLength, qsizetype bestLength, qsizetype originalLength);

} // namespace SafelyCompressedTIFFRules
