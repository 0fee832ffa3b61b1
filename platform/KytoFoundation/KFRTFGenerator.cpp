/*
 * Escapes characters into an RTF body while collecting the same characters as plain text; rtfData
 * wraps the body in a header and closing brace.
 */
#include "KytoFoundation/KFRTFGenerator.h"

void KFRTFGenerator::appendCharacter(char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    const char32_t one[] = {c};
    m_plain += QString::fromUcs4(one, 1);
    switch (c) {
    case '\\': m_body += "\\\\"; return;
    case '{': m_body += "\\{"; return;
    case '}': m_body += "\\}"; return;
    case '\n': m_body += "\\par\n"; return;
    case '\t': m_body += "\\tab "; return;
    default: break;
    }
    if (c >= 0x20 && c < 0x80) {
        m_body += char(c);
        return;
    }
    // Dropped from the body alone: the plain text received the character above.
    if (c < 0x20) // other controls have no place in RTF text
        return;
    // RTF's \u takes a signed 16-bit value; characters beyond the BMP go as a surrogate pair.
    const auto unicodeEscape = [this](char16_t unit) {
        m_body += "\\u" + QByteArray::number(qint16(unit)) + '?';
    };
    if (c > 0xFFFF) {
        unicodeEscape(QChar::highSurrogate(c));
        unicodeEscape(QChar::lowSurrogate(c));
    } else {
        unicodeEscape(char16_t(c));
    }
}

void KFRTFGenerator::appendString(const QString& text)
{
    for (const char32_t c : text.toUcs4())
        appendCharacter(c);
}

void KFRTFGenerator::appendASCII(const QByteArray& text)
{
    // Without uchar, a signed char 0xE9 would widen to 0xFFFFFFE9 and turn into U+FFFD.
    for (const char c : text)
        appendCharacter(uchar(c));
}

QByteArray KFRTFGenerator::rtfData() const
{
    return "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\n\\f0 " + m_body + "}";
}
