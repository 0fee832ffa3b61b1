/*
 * Reads names and keywords as runs of bytes up to a break byte, and writes names back behind a
 * solidus. The break table serves both directions: it ends a run on reading and forces an escape
 * on writing. A number sign is neither decoded on reading nor escaped on writing, so A#20B comes
 * in and goes out unchanged.
 */
#include "PDFName.h"

// White space (9 to 13 and 32) and the ten delimiters % ( ) < > [ ] { } /, sixteen bytes a row.
const unsigned char PDFNameBreakTable[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

Ref<PDFName> PDFName::createWithBytes(const char* bytes, uint32_t& offset, uint32_t end)
{
    return makeRef<PDFName>(readText(bytes, offset, end));
}

QString PDFName::readText(const char* bytes, uint32_t& offset, uint32_t end)
{
    const uint32_t start = offset;
    // The end test comes first, so no byte at or past end is read.
    while (offset < end && !isBreak(uchar(bytes[offset])))
        ++offset;
    return QString::fromLatin1(bytes + start, qsizetype(offset - start));
}

int PDFName::appendName(const QString& text, QByteArray& data, int after)
{
    // A negative after, meaning no known previous character, also gets the space.
    data += isOneOf(after, " \n\r[<)") ? "/" : " /";
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes) {
        const auto c = uchar(byte);
        // Works on UTF-8 bytes, not characters: the text "A B" is written as /A#20B, and a
        // character of two bytes becomes two escapes.
        if (c < 0x21 || c > 0x7E || isBreak(c)) {
            data += '#';
            data += kHex[c >> 4];
            data += kHex[c & 0xF];
        } else {
            data += char(c);
        }
    }
    // The solidus is already in, so data is not empty here even for an empty name.
    return data.back();
}

QVariantMap PDFName::debugDictionary() const
{
    QVariantMap dictionary = PDFObject::debugDictionary();
    dictionary.insert(QStringLiteral("string"), m_text);
    return dictionary;
}
