#include "PDFString.h"

#include <QStringDecoder>

namespace PDFStringDetail {

// The characters PDFDocEncoding shares with Latin-1: printable ASCII, tab and line ends, and the
// upper half but for the soft hyphen, whose place PDFDocEncoding leaves undefined. The range
// 0x7F–0xA0 holds other characters there, so text in it is not taken as Latin-1.
bool isSharedWithLatin1(char16_t c)
{
    return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r' || (c >= 0xA1 && c <= 0xFF && c != 0xAD);
}

} // namespace PDFStringDetail

QString PDFString::stringValue() const
{
    if (m_bytes.size() >= 2 && uchar(m_bytes[0]) == 0xFE && uchar(m_bytes[1]) == 0xFF)
        return QStringDecoder(QStringDecoder::Utf16BE)(m_bytes.mid(2));
    return QString::fromLatin1(m_bytes);
}

std::optional<QByteArray> PDFString::convertToPDFDocEncoding(const QString& text, Unrepresentable fallback)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (!PDFStringDetail::isSharedWithLatin1(c.unicode())) {
            if (fallback == Unrepresentable::Refuse)
                return std::nullopt;
            QByteArray utf16("\xFE\xFF", 2);
            for (const QChar u : text) {
                utf16 += char(u.unicode() >> 8);
                utf16 += char(u.unicode() & 0xFF);
            }
            return utf16;
        }
        bytes += char(c.unicode());
    }
    return bytes;
}

int PDFString::appendToData(QByteArray& data, int after) const
{
    Q_UNUSED(after); // both forms open with a delimiter
    bool printable = true;
    for (const char byte : m_bytes)
        printable = printable && ((uchar(byte) >= 0x20 && uchar(byte) < 0x7F) || byte == '\n');
    if (!printable) {
        data += '<' + m_bytes.toHex().toUpper() + '>';
        return '>';
    }
    data += '(';
    for (const char byte : m_bytes) {
        if (byte == '(' || byte == ')' || byte == '\\')
            data += '\\';
        if (byte == '\n') {
            data += "\\n";
            continue;
        }
        data += byte;
    }
    data += ')';
    return ')';
}
