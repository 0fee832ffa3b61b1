#pragma once
// The non-fatal errors the library reports while reading or copying: errors in KMErrorDomain
// whose user info carries one localized text under both the localized-description and the
// localized-failure-reason keys, so that the reader can present them all after loading.
#include "Foundation/KMError.h"

#include <QStringList>

namespace NonFatalErrors {

// A text of the library's default string table (the key itself when it has none) with its
// "%d" and "%@" placeholders filled in order.
QString localizedText(const QString& key, const QStringList& arguments);
QVariantMap userInfoWithText(const QString& text);
// The error of code in KMErrorDomain with the localized text of key and arguments.
KMError error(int code, const QString& key, const QStringList& arguments);

} // namespace NonFatalErrors
