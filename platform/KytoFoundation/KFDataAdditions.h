#pragma once
// Text forms and digests of bytes.
#include <QByteArray>
#include <QString>

// The Base64 text of the bytes (standard alphabet, padded, one line).
QString base64String(const QByteArray& data);
// Two lower-case hexadecimal digits per byte, nothing between.
QString unadornedLowercaseHexString(const QByteArray& data);
// The 20-byte SHA-1 digest of the bytes.
QByteArray sha1Signature(const QByteArray& data);
