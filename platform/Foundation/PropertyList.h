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
};

// Deepest nesting of dictionaries and arrays any reader accepts; deeper input is an error.
constexpr int kMaxNestingDepth = 512;

// Reads any of the three forms, recognised by content. On failure returns a null QVariant and
// fills *error.
QVariant read(const QByteArray& data, KMError* error = nullptr, Format* formatOut = nullptr);
QVariant readFile(const QString& path, KMError* error = nullptr);

// Writes the XML form exactly as the platform writes it (keys sorted, tab indentation).
// A tree holding a null or a value with no property-list form gives an empty result and *error.
QByteArray writeXML(const QVariant& plist, KMError* error = nullptr);

// Writes atomically: a temporary file in the same folder, fsync, rename. The previous file stays
// intact on any failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, KMError* error = nullptr);

// The XML date-time text of a date ("2026-01-02T03:04:05Z", UTC, whole seconds) and back; an
// unreadable text gives an invalid QDateTime.
QString xmlDateString(const QDateTime& date);
QDateTime dateFromXMLString(QStringView text);

} // namespace PropertyList
