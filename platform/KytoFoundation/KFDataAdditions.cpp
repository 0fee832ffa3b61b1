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
