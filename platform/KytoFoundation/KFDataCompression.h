#pragma once
// Compression of document data: gzip (level 9), bzip2, or whichever of the two is smaller, and
// decompression that recognises the format by content. Decompression output is bounded so that
// a small crafted file cannot exhaust memory.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <optional>

namespace KFDataCompression {

enum class Method { None, Gzip, Bzip2, Smallest };

// Data shorter than this is never compressed: the headers would outweigh any gain.
constexpr qsizetype kMinimumCompressibleBytes = 128;
// Default bound on decompressed output, in bytes.
constexpr qint64 kDefaultMaximumDecompressedBytes = qint64(1) << 30;

// Error codes in KFDataCompressionErrorDomain.
enum ErrorCode { CorruptData = 1, OutputTooLarge = 2, CompressionFailed = 3 };
extern const QString KFDataCompressionErrorDomain;

// The compressed bytes; the data itself for Method::None or when shorter than
// kMinimumCompressibleBytes. Null on failure (only when zlib or libbz2 fail), with error set.
QByteArray compressedData(const QByteArray& data, Method method, KMError* error = nullptr);

// The format recognised from the first bytes: gzip (1f 8b), bzip2 ("BZh" and a block size
// digit), else None.
Method compressionOf(const QByteArray& data);

// The decompressed bytes of gzip or bzip2 data (concatenated members included); any other data
// is returned as it is. nullopt with error set when the data is truncated or corrupt, or would
// decompress to more than maximumBytes. Memory stays within the result plus 32 MiB: data
// past the bound is refused without holding it, and a large result is measured first and then
// decompressed into a buffer of its exact size.
std::optional<QByteArray> decompressedData(const QByteArray& data, KMError* error = nullptr,
                                           qint64 maximumBytes = kDefaultMaximumDecompressedBytes);

} // namespace KFDataCompression
