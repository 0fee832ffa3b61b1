#pragma once
// The byte-level vocabulary of the platform archiver's "typedstream" format, shared by its
// reader and writer, and the errors that reading and writing archives report.
//
// A stream is a header followed by groups of typed values. The header is the streamer version
// (one byte, 4), the signature as an unshared string ("streamtyped" when numbers are
// little-endian, "typedstream" when big-endian) and the system version as a compact integer.
// Each group starts with its type encoding ("@", "iI", "[12c]", "{_NSSize=ff}"…) written as a
// shared string, then holds one value per type in it.
//
// Compact integers: a byte from -110 to 127 (read as signed) is the value itself; kTagInteger2
// is followed by 16 bits, kTagInteger4 by 32 bits, in the stream's byte order. A real is either
// kTagReal followed by a 32-bit or 64-bit IEEE value, or an integral value as a compact integer.
// Strings: an unshared string is a compact length and its bytes (kTagNil for none); a shared
// string is kTagNew and an unshared string the first time, afterwards a back-reference into the
// table of shared strings. Objects and classes share a second table: kTagNew opens a new object
// (its slot is taken at once), then comes its class chain (kTagNew, the class name as a shared
// string, the class version as a compact integer, then the superclass the same way, down to
// kTagNil; or a back-reference to a class met before), then the object's own groups and
// kTagEndOfObject. Back-references are compact integers counted from kFirstReferenceNumber:
// the first entry of a table is written as the byte 0x92.
#include <QString>

namespace TypedStream {

constexpr quint8 kStreamerVersion = 4;
constexpr char kSignatureLittleEndian[] = "streamtyped";
constexpr char kSignatureBigEndian[] = "typedstream";
constexpr qsizetype kSignatureLength = 11; // bytes
constexpr qint64 kSystemVersion = 1000;    // what the platform writes after the signature

// Tag bytes, as the signed values they are read as.
constexpr qint8 kTagInteger2 = -127;       // 0x81
constexpr qint8 kTagInteger4 = -126;       // 0x82
constexpr qint8 kTagReal = -125;           // 0x83
constexpr qint8 kTagNew = -124;            // 0x84
constexpr qint8 kTagNil = -123;            // 0x85
constexpr qint8 kTagEndOfObject = -122;    // 0x86
constexpr qint8 kFirstTag = -128;          // 0x80; every byte up to kLastTag is a tag
constexpr qint8 kLastTag = -111;           // 0x91
constexpr qint8 kFirstReferenceNumber = -110; // 0x92: table entry 0

inline constexpr quint8 tagByte(qint8 tag) { return quint8(tag); }
inline constexpr bool isTag(quint8 byte) { return qint8(byte) >= kFirstTag && qint8(byte) <= kLastTag; }

} // namespace TypedStream

// Errors of reading and writing archived objects carry this domain and one of these codes.
extern const QString TypedStreamErrorDomain;
enum TypedStreamErrorCode {
    TypedStreamCorruptError = 1,          // the bytes are not a well-formed archive
    TypedStreamUnsupportedClassError = 2, // an object of a class that is never read from archives
    TypedStreamLimitError = 3,            // the archive exceeds a size, count or depth limit
    TypedStreamUnsupportedValueError = 4, // writing: a value with no archived form
};
// User-info key of TypedStreamUnsupportedClassError: the class name as archived.
inline const QString TypedStreamClassNameKey = QStringLiteral("ClassName");
