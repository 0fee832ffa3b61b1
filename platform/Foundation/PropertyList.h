#pragma once
// Property lists as QVariant trees: QVariantMap (dictionary), QVariantList (array), QString,
// qint64 (integer), double (real), bool, QDateTime (UTC), QByteArray (data).
// Reading is strict: malformed input gives a KMError, never a crash.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QVariant>

class QString;

namespace PropertyList {

enum class Format { XML, Binary, OpenStep };

// Reads any of the three forms, recognised by content. On failure returns a null QVariant and
// fills *error.
QVariant read(const QByteArray& data, KMError* error = nullptr, Format* formatOut = nullptr);
QVariant readFile(const QString& path, KMError* error = nullptr);

// Writes the XML form exactly as the platform writes it (keys sorted, tab indentation).
QByteArray writeXML(const QVariant& plist);

// Writes atomically: a temporary file in the same folder, fsync, rename. The previous file stays
// intact on any failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, KMError* error = nullptr);

} // namespace PropertyList
