/*
 * Decodes the three text forms of PDF strings into raw bytes, writes bytes back as literal or
 * hexadecimal text, and converts Unicode text to PDF text-string bytes. The readers share one
 * pattern: they advance the caller's offset past each byte they take, return at the closing
 * delimiter, and raise through garbled() when the input ends first. Writing depends on a table of
 * bytes that need no escape, which also decides between the two output forms. Conversion looks
 * characters up in a sorted encoding table and falls back to a replacement byte, UTF-16 or no
 * result.
 */
#include "PDFString.h"

#include "PDFException.h"
#include "PDFObjectDecryptor.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace PDFStringDetail {

// Printable ASCII is raw except the parentheses, the backslash and the four characters from the
// left brace to the tilde. Built at compile time, so looking up a byte costs one index.
constexpr std::array<bool, 256> makeRawTable()
{
    std::array<bool, 256> table{};
    for (int byte = 32; byte <= 126; ++byte)
        table[size_t(byte)] = true;
    for (const char byte : {'(', ')', '\\', '{', '|', '}', '~'})
        table[uchar(byte)] = false;
    return table;
}

// The bytes a literal string writes as they stand.
constexpr std::array<bool, 256> kRawOK = makeRawTable();

struct DocEncodingEntry {
    char16_t character;
    uchar code;
};

// PDFDocEncoding where it differs from the character codes themselves, sorted by character.
constexpr DocEncodingEntry kDocEncoding[] = {
    {0x0131, 0x9A}, {0x0141, 0x95}, {0x0142, 0x9B}, {0x0152, 0x96}, {0x0153, 0x9C}, {0x0160, 0x97},
    {0x0161, 0x9D}, {0x0178, 0x98}, {0x017D, 0x99}, {0x017E, 0x9E}, {0x0192, 0x86}, {0x02C6, 0x1A},
    {0x02C7, 0x19}, {0x02D8, 0x18}, {0x02D9, 0x1B}, {0x02DA, 0x1E}, {0x02DB, 0x1D}, {0x02DC, 0x1F},
    {0x02DD, 0x1C}, {0x2013, 0x85}, {0x2014, 0x84}, {0x2018, 0x8F}, {0x2019, 0x90}, {0x201A, 0x91},
    {0x201C, 0x8D}, {0x201D, 0x8E}, {0x201E, 0x8C}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2022, 0x80},
    {0x2026, 0x83}, {0x2030, 0x8B}, {0x2039, 0x88}, {0x203A, 0x89}, {0x2044, 0x87}, {0x20AC, 0xA0},
    {0x2122, 0x92}, {0x2212, 0x8A}, {0xFB01, 0x93}, {0xFB02, 0x94},
};

// Strict order also rules out duplicates, so a character has one code at most. A new entry put in
// the wrong place fails the build.
constexpr bool isSorted()
{
    for (size_t i = 1; i < std::size(kDocEncoding); ++i)
        if (kDocEncoding[i - 1].character >= kDocEncoding[i].character)
            return false;
    return true;
}
static_assert(isSorted(), "the encoding table is searched by halving");

// The code of c, or -1.
int docEncodingCode(char16_t c)
{
    // Below 127, printable characters and five control characters keep their own value; other
    // controls have no code.
    if (c < 127)
        return c >= 32 || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f' ? int(c) : -1;
    if (c >= 0xA1 && c <= 0xFF)
        return c == 0xAD ? -1 : int(c); // the soft hyphen's place is undefined
    // Reached by 127 to 0xA0 and everything above 0xFF. The euro sign 0x20AC is found here with
    // code 0xA0, while the character 0xA0 itself is not in the table and gives -1.
    const auto found = std::lower_bound(std::begin(kDocEncoding), std::end(kDocEncoding), c,
                                        [](const DocEncodingEntry& entry, char16_t key) { return entry.character < key; });
    return found != std::end(kDocEncoding) && found->character == c ? int(found->code) : -1;
}

int hexValue(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Being noreturn lets the readers end with a call to it and no return value after it.
[[noreturn]] void garbled(const char* reason) { PDFException::raise(PDFDataGarbledException, QString::fromLatin1(reason)); }

} // namespace PDFStringDetail

using namespace PDFStringDetail;

Ref<PDFString> PDFString::stringWithString(const QString& text)
{
    // One character above 127 empties the whole result; the text is not cut short or partly
    // converted.
    for (const QChar c : text)
        if (c.unicode() > 127)
            return makeRef<PDFString>(QByteArray());
    return makeRef<PDFString>(text.toLatin1());
}

QByteArray PDFString::readLiteral(const char* bytes, uint32_t& offset, uint32_t end)
{
    QByteArray out;
    out.reserve(16);
    // Counts only parentheses opened inside the string, since the outer one was consumed by the
    // caller. For a(b)c) the depth goes 1, 0, -1, and the last step ends the string with a(b)c.
    int depth = 0;
    while (offset < end) {
        const char c = bytes[offset++];
        if (c == ')') {
            if (--depth < 0)
                return out;
        } else if (c == '(') {
            ++depth;
        } else if (c == '\\') {
            // A backslash as the last byte leaves the loop and ends as garbled.
            if (offset >= end)
                break;
            const char e = bytes[offset++];
            switch (e) {
            case 'n': out += '\n'; continue;
            case 'r': out += '\r'; continue;
            case 't': out += '\t'; continue;
            case 'b': out += '\b'; continue;
            case 'f': out += '\f'; continue;
            // A backslash before a line end continues the string on the next line: neither is
            // stored, and CR LF counts as one line end.
            case '\n': continue;
            case '\r':
                if (offset < end && bytes[offset] == '\n')
                    ++offset;
                continue;
            default: break;
            }
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                // Takes up to three octal digits and keeps the low eight bits: \101 gives 65, and
                // \777 is 511, stored as 255.
                for (int digit = 1; digit < 3 && offset < end && bytes[offset] >= '0' && bytes[offset] <= '7'; ++digit)
                    value = value * 8 + (bytes[offset++] - '0');
                out += char(value & 0xFF);
            } else {
                // An unknown escape drops the backslash and keeps the character; this also serves
                // escaped parentheses and backslashes.
                out += e;
            }
            continue;
        }
        out += c;
    }
    garbled("EOF in middle of literal string");
}

QByteArray PDFString::readHex(const char* bytes, uint32_t& offset, uint32_t end)
{
    QByteArray out;
    out.reserve(32);
    int high = -1;
    while (offset < end) {
        const auto c = uchar(bytes[offset++]);
        if (c == '>') {
            // An odd last digit is the high half of a byte whose low half is 0: 4A5> gives 4A 50.
            if (high >= 0)
                out += char(high << 4);
            return out;
        }
        const int value = hexValue(c);
        // Spaces and any other character that is no hex digit are skipped without an error.
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            out += char((high << 4) | value);
            high = -1;
        }
    }
    garbled("EOF in middle of hex string");
}

QByteArray PDFString::read85(const char* bytes, uint32_t& offset, uint32_t end)
{
    QByteArray out;
    out.reserve(32);
    uint64_t value = 0;
    int digits = 0;
    const auto store = [&out](uint64_t group, int count) {
        for (int i = 0; i < count; ++i)
            out += char((group >> (24 - 8 * i)) & 0xFF);
    };
    while (offset < end) {
        const auto c = uchar(bytes[offset++]);
        if (c >= '!' && c <= 'u') {
            // Five digits in base 85 make one 32-bit group, stored as four bytes from the highest
            // down; the mask wraps a group too large for 32 bits.
            value = (value * 85 + (c - '!')) & 0xFFFFFFFFu;
            if (++digits == 5) {
                store(value, 4);
                value = 0;
                digits = 0;
            }
        } else if (c == 'z') {
            // Shorthand for four zero bytes, honoured only between groups.
            if (digits == 0)
                out.append(4, '\0');
        } else if (c == '~') {
            // A lone digit cannot carry a whole byte; n digits left over stand for n - 1 bytes.
            if (digits == 1)
                garbled("ASCII85Stream found badly placed EOD");
            if (digits > 1) {
                // Pads the short group with zero digits, then rounds up to the next multiple of
                // the dropped bytes' unit. For 5l~> the digits 20 and 75 give 1775, padded to
                // 1090071875, whose top byte is 64; rounding up to a multiple of 2^24 makes it 65,
                // the letter A.
                const int missing = 5 - digits;
                for (int i = 0; i < missing; ++i)
                    value *= 85;
                const uint64_t unit = uint64_t(1) << (8 * missing);
                if (value % unit)
                    value += unit - value % unit;
                store(value & 0xFFFFFFFFu, digits - 1);
            }
            if (offset >= end || bytes[offset] != '>')
                garbled("ASCII85Stream found ~ with no > after it");
            ++offset;
            return out;
        }
    }
    garbled("EOF in middle of ASCII85 string");
}

QString PDFString::stringValue() const
{
    if (m_bytes.size() >= 2 && uchar(m_bytes[0]) == 0xFE && uchar(m_bytes[1]) == 0xFF)
        return QStringDecoder(QStringDecoder::Utf16BE)(m_bytes.mid(2));
    return QString::fromLatin1(m_bytes);
}

void PDFString::setDecryptor(PDFObjectDecryptor* decryptor)
{
    // Decrypts in place at once and keeps no decryptor, so a second call would run over bytes
    // already decrypted.
    if (decryptor)
        decryptor->decryptMutableData(m_bytes);
}

int PDFString::compare(const PDFString& other) const
{
    const qsizetype common = std::min(m_bytes.size(), other.m_bytes.size());
    for (qsizetype i = 0; i < common; ++i) {
        // The signed cast fixes the order whatever the platform's char is: 0xE9 is -23 and sorts
        // before A, which is 65.
        const auto a = static_cast<signed char>(m_bytes[i]), b = static_cast<signed char>(other.m_bytes[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return m_bytes.size() == other.m_bytes.size() ? 0 : m_bytes.size() < other.m_bytes.size() ? -1 : 1;
}

int PDFString::appendToData(QByteArray& data, int after) const
{
    // A space is needed unless the character written last already separates tokens.
    if (!isOneOf(after, " \n\r[)"))
        data += ' ';
    qsizetype escaped = 0;
    for (const char byte : m_bytes)
        escaped += kRawOK[uchar(byte)] ? 0 : 1;
    if (escaped == 0) {
        data += '(' + m_bytes + ')';
        return ')';
    }
    // Hexadecimal takes two characters a byte and an octal escape four. Ten bytes with two to
    // escape go out as hexadecimal, with one as a literal.
    if (5 * escaped >= m_bytes.size()) {
        data += '<' + m_bytes.toHex() + '>';
        return '>';
    }
    data += '(';
    for (const char byte : m_bytes) {
        if (kRawOK[uchar(byte)]) {
            data += byte;
            continue;
        }
        switch (byte) {
        case '(': case ')': case '\\': data += '\\'; data += byte; break;
        case '\n': data += "\\n"; break;
        case '\r': data += "\\r"; break;
        case '\t': data += "\\t"; break;
        case '\b': data += "\\b"; break;
        case '\f': data += "\\f"; break;
        // Padded to three digits so that a digit following in the text is not read as part of the
        // escape: byte 1 before the character 5 gives \0015.
        default: data += '\\' + QByteArray::number(uchar(byte), 8).rightJustified(3, '0'); break;
        }
    }
    data += ')';
    return ')';
}

QVariantMap PDFString::debugDictionary() const
{
    QVariantMap dictionary = PDFObject::debugDictionary();
    dictionary.insert(QStringLiteral("string"), stringValue());
    return dictionary;
}

std::optional<QByteArray> convertToPDFDocEncoding(const QString& text, int32_t replacement)
{
    // Composing first lets an e followed by a combining acute accent become the single character
    // 0xE9, which has a code.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    const auto asUTF16 = [&composed] {
        // The high byte goes first, behind the mark that stringValue() looks for; the euro sign
        // becomes 20 AC.
        QByteArray utf16("\xFE\xFF", 2);
        utf16.reserve(2 + 2 * composed.size());
        for (const QChar u : composed) {
            utf16 += char(u.unicode() >> 8);
            utf16 += char(u.unicode() & 0xFF);
        }
        return utf16;
    };
    // Text opening with þÿ would read back as the byte-order mark of UTF-16.
    if (replacement == -2 && composed.size() >= 2 && composed[0].unicode() == 0xFE && composed[1].unicode() == 0xFF)
        return asUTF16();
    QByteArray bytes;
    bytes.reserve(composed.size());
    // Works by UTF-16 unit, so a character outside the basic plane counts as two and yields two
    // replacement bytes.
    for (const QChar c : composed) {
        const int code = docEncodingCode(c.unicode());
        if (code >= 0) {
            bytes += char(code);
        } else if (replacement >= 0) {
            bytes += char(replacement & 0xFF);
        } else {
            // The bytes gathered so far are dropped, since one string cannot mix the two
            // encodings.
            return replacement == -2 ? std::optional<QByteArray>(asUTF16()) : std::nullopt;
        }
    }
    return bytes;
}
