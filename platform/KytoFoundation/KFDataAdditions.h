#pragma once
// Text forms and digests of bytes.
#include <QByteArray>
#include <QString>
#include <optional>

// The Base64 text of the bytes (standard alphabet, padded, one line).
QString base64String(const QByteArray& data);
// Two lower-case hexadecimal digits per byte, nothing between.
QString unadornedLowercaseHexString(const QByteArray& data);
// The 20-byte SHA-1 digest of the bytes.
QByteArray sha1Signature(const QByteArray& data);

// The bytes of hexadecimal text (pairs of digits, either case; white space between pairs is
// allowed); nullopt for anything else.
std::optional<QByteArray> dataFromHexString(const QString& text);
// The bytes of Base64 text (standard alphabet; padding optional); nullopt for malformed text.
std::optional<QByteArray> dataFromBase64String(const QString& text);
