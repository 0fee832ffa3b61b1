#include "PDFName.h"

int PDFName::appendName(const QString& text, QByteArray& data, int after)
{
    Q_UNUSED(after); // the solidus always separates
    data += '/';
    static const char kHex[] = "0123456789ABCDEF";
    for (const char byte : text.toUtf8()) {
        const auto c = uchar(byte);
        if (c < 0x21 || c > 0x7E || c == '#' || isDelimiterOrSpace(c)) {
            data += '#';
            data += kHex[c >> 4];
            data += kHex[c & 0xF];
        } else {
            data += char(c);
        }
    }
    return data.back();
}
