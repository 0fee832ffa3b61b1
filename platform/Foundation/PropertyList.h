#pragma once
// Property lists as QVariant trees: QVariantMap (dictionary), QVariantList (array), QString,
// qint64 (integer), double (real), bool, QDateTime (UTC), QByteArray (data).
// Reading is strict: malformed input gives a KMError, never a crash.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QVariant>

class QDateTime;
class QString;

namespace PropertyList {

enum class Format { XML, Binary, OpenStep };

// Errors of reading and writing property lists carry this domain and one of these codes.
extern const QString PropertyListErrorDomain;
enum ErrorCode {
    ReadCorruptError = 1,   // the bytes are not a well-formed property list of any known form
    UnsupportedValueError,  // a value in the tree has no property-list form (writing)
    FileReadError,          // the file could not be opened or read
    FileWriteError,         // the file could not be written; the previous one is intact
    TooLargeError,          // the tree holds more than kMaxValues values, or would pass kMaxWrittenBytes
};

// Deepest nesting of dictionaries and arrays any reader accepts; deeper input is an error. It
// stays within the 256 levels of elements libxml2 parses under its default limits, counting the
// <plist> element and the innermost value.
constexpr int kMaxNestingDepth = 250;

// A binary list may reference one string, data or container many times, and the reader shares
// what it decoded rather than copying it. The tree counted with every reference followed (bytes of
// strings and data, one for every other value) may be at most kMaxExpansionFactor times the
// input, or kMinExpansionBudget when that is more; beyond it the read fails, so no walk of a tree
// read from outside (writing it, comparing it) can run away.
constexpr quint64 kMaxExpansionFactor = 16;
constexpr quint64 kMinExpansionBudget = quint64(32) << 20;

// The most values a tree may hold, counting every dictionary key and a shared value at each place
// it appears: the readers refuse a larger tree and writeXML writes none, so that whatever is read
// can be written again. writeXML also writes at most kMaxWrittenBytes bytes.
constexpr quint64 kMaxValues = quint64(1) << 24;
constexpr quint64 kMaxWrittenValues = kMaxValues;
constexpr qsizetype kMaxWrittenBytes = qsizetype(1) << 30;

// How much one read may build; a caller may ask for less.
struct ReadLimits {
    quint64 maxValues = kMaxValues;
};

// Reads any of the three forms, recognised by content. On failure returns a null QVariant and
// fills *error (TooLargeError for a tree of more than limits.maxValues values).
QVariant read(const QByteArray& data, KMError* error = nullptr, Format* formatOut = nullptr, const ReadLimits& limits = {});
QVariant readFile(const QString& path, KMError* error = nullptr);

// How much one writeXML may visit and write; a caller may ask for less.
struct WriteLimits {
    quint64 maxValues = kMaxWrittenValues;
    qsizetype maxBytes = kMaxWrittenBytes;
};

// Writes the XML form exactly as the platform writes it (keys sorted, tab indentation).
// A tree holding a null or a value with no property-list form gives an empty result and *error;
// so does a tree beyond the limits (TooLargeError).
QByteArray writeXML(const QVariant& plist, KMError* error = nullptr, const WriteLimits& limits = {});

// Writes atomically: a temporary file in the same folder, fsync, rename. The previous file stays
// intact on any failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, KMError* error = nullptr);

// The XML date-time text of a date ("2026-01-02T03:04:05Z", UTC, whole seconds) and back; an
// unreadable text gives an invalid QDateTime.
QString xmlDateString(const QDateTime& date);
QDateTime dateFromXMLString(QStringView text);

} // namespace PropertyList
