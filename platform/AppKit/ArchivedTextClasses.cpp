/*
 * Packs a font name into a blob and unpacks it: a little-endian kind and byte count, the name's
 * bytes, then zero padding. Writing produces the UTF-16 kind only, while reading also accepts the
 * single-byte kind and either byte order.
 */
#include "AppKit/ArchivedTextClasses.h"

#include <QtEndian>

namespace ArchivedText {

namespace ArchivedTextClassesDetail {
constexpr quint32 kSingleByteName = 5;
constexpr quint32 kUTF16Name = 6;
constexpr qsizetype kBlobHeader = 8; // kind and byte count
constexpr qsizetype kBlobAlignment = 4;
} // namespace ArchivedTextClassesDetail

QByteArray fontNameBlob(const QString& name)
{
    using namespace ArchivedTextClassesDetail;
    QByteArray bytes("\xfe\xff", 2);
    for (const QChar c : name) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    QByteArray blob(kBlobHeader, '\0');
    qToLittleEndian<quint32>(kUTF16Name, blob.data());
    // Counts the byte-order mark but not the padding: "Arial" gives 2 + 10 = 12.
    qToLittleEndian<quint32>(quint32(bytes.size()), blob.data() + 4);
    blob += bytes;
    // The outer remainder turns a padding of 4 into 0. "Arial" makes 20 bytes and gets none; a
    // four-letter name makes 18 and gets 2.
    blob.append((kBlobAlignment - blob.size() % kBlobAlignment) % kBlobAlignment, '\0');
    return blob;
}

std::optional<QString> fontNameFromBlob(const QByteArray& blob)
{
    using namespace ArchivedTextClassesDetail;
    if (blob.size() < kBlobHeader)
        return std::nullopt;
    const quint32 kind = qFromLittleEndian<quint32>(blob.constData());
    const quint32 count = qFromLittleEndian<quint32>(blob.constData() + 4);
    // The size check above keeps this subtraction from going negative. Bytes past the count, such
    // as padding, are ignored.
    if (count > quint32(blob.size() - kBlobHeader))
        return std::nullopt;
    const QByteArray bytes = blob.mid(kBlobHeader, qsizetype(count));
    if (kind == kSingleByteName)
        return QString::fromLatin1(bytes);
    if (kind != kUTF16Name || bytes.size() % 2 != 0)
        return std::nullopt;
    // A byte-order mark picks the order; without one the name is big-endian.
    bool little = false;
    qsizetype start = 0;
    if (bytes.startsWith("\xff\xfe")) {
        little = true;
        start = 2;
    } else if (bytes.startsWith("\xfe\xff")) {
        start = 2;
    }
    QString name;
    for (qsizetype i = start; i + 1 < bytes.size(); i += 2) {
        const auto hi = quint8(bytes[little ? i + 1 : i]);
        const auto lo = quint8(bytes[little ? i : i + 1]);
        name.append(QChar(char16_t(hi << 8 | lo)));
    }
    return name;
}

} // namespace ArchivedText
