#pragma once
// The readers of the three property-list forms behind PropertyList::read, and what they share.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QVariant>

namespace PropertyListDetail {

QVariant readXML(const QByteArray& data, KMError* error);
QVariant readBinary(const QByteArray& data, KMError* error);
QVariant readOpenStep(const QByteArray& data, KMError* error);

// A read failure of the property-list domain; reason says what was wrong and where.
KMError corruptError(const QString& reason);

// Returns a null QVariant after filling *error, for `return fail(error, ...)`.
QVariant fail(KMError* error, const QString& reason);

} // namespace PropertyListDetail
