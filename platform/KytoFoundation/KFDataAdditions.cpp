/*
 * Converts bytes to text and digests through Qt, and parses such text strictly: one bad character
 * rejects the whole input rather than being skipped.
 */
#include "KytoFoundation/KFDataAdditions.h"

#include <QCryptographicHash>

QString base64String(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

QString unadornedLowercaseHexString(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex());
}

QByteArray sha1Signature(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

std::optional<QByteArray> dataFromHexString(const QString& text)
{
    QByteArray out;
    // The first digit of an unfinished pair, or -1 between pairs. "4a 4B" gives the bytes 0x4a and
    // 0x4b.
    int high = -1;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (high >= 0)
                return std::nullopt; // a pair split by white space
            continue;
        }
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            out += char((high << 4) | digit);
            high = -1;
        }
    }
    // An odd number of digits leaves half a byte over.
    if (high >= 0)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> dataFromBase64String(const QString& text)
{
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The Latin-1 and UTF-8 forms are equal just for pure ASCII text, so the comparison refuses
    // other characters.
    if (!result || text.contains(QChar(0)) || text.toLatin1() != text.toUtf8())
        return std::nullopt;
    return *result;
}
