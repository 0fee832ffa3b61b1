#pragma once
// The readers of the three property-list forms behind PropertyList::read, and what they share.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QStringConverter>
#include <QVariant>

#include <optional>

namespace PropertyListDetail {

// Each refuses a tree of more than maxValues values (PropertyList::kMaxValues counts them).
QVariant readXML(const QByteArray& data, KMError* error, quint64 maxValues);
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
