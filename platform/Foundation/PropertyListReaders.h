#pragma once
// The readers of the three property-list forms behind PropertyList::read, and what they share.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QStringConverter>
#include <QVariant>

#include <optional>

namespace PropertyList {
struct EntryTap;
}

namespace PropertyListDetail {

// Each refuses a tree of more than maxValues values (PropertyList::kMaxValues counts them).
// The XML reader also tells tap (when given) of the entries it finishes. A large text is parsed
// on a pool thread while this one builds the values, unless parseHere; the result is the same.
QVariant readXML(const QByteArray& data, KMError* error, quint64 maxValues, const PropertyList::EntryTap* tap = nullptr,
                 bool parseHere = false);
QVariant readBinary(const QByteArray& data, KMError* error, quint64 maxValues);
QVariant readOpenStep(const QByteArray& data, KMError* error, quint64 maxValues);

// How many leading bytes tell the form and encoding of a property list.
constexpr qsizetype kSniffBytes = 512;

// UTF-16 text, told by its byte-order mark or by the NUL beside a leading '<'; nullopt otherwise.
std::optional<QStringConverter::Encoding> utf16Encoding(const QByteArray& data);

// A read failure of the property-list domain; reason says what was wrong and where.
KMError corruptError(const QString& reason);

// Returns a null QVariant after filling *error, for `return fail(error, ...)`.
QVariant fail(KMError* error, const QString& reason);

// The TooLargeError of a tree of more than maxValues values.
KMError tooManyValuesError(quint64 maxValues);

} // namespace PropertyListDetail
