/*
 * Parses PDF objects from a byte array by recursive descent, with one moving offset as its state.
 * The first character picks the reader; arrays and dictionaries call back into readObject() one
 * level deeper, and an integer looks ahead to see whether it starts a reference. Malformed or
 * truncated input gives an empty result, not an exception, and an empty result inside a container
 * makes the whole container empty. The offset is not restored on such a failure, so a caller that
 * wants to go on must reposition itself.
 */
#include "PDFTokenizer.h"

#include "PDFArray.h"
#include "PDFConstant.h"
#include "PDFDictionary.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFString.h"
#include "PDFXref.h"

#include <cmath>

namespace PDFTokenizerDetail {

constexpr int kMaxNumberLength = 32; // characters of a numeral
constexpr int kOctalDigits = 3;

bool isDigit(int c) { return c >= '0' && c <= '9'; }

int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace PDFTokenizerDetail

using namespace PDFTokenizerDetail;

// The offset is clamped, so one past the end of the data leaves a tokenizer that reads as being at
// the end.
PDFTokenizer::PDFTokenizer(const QByteArray& data, qsizetype offset, std::shared_ptr<const PDFCrossReferenceTable> table)
    : m_data(data), m_offset(std::clamp<qsizetype>(offset, 0, data.size())), m_table(std::move(table))
{
}

int PDFTokenizer::peek(qsizetype ahead) const
{
    // Bytes come back as 0 to 255, so -1 can only mean a place outside the data; the loops here
    // rely on it to stop at the end.
    const qsizetype at = m_offset + ahead;
    return at >= 0 && at < m_data.size() ? uchar(m_data[at]) : -1;
}

void PDFTokenizer::skipSpaceAndComments()
{
    for (;;) {
        const int c = peek();
        if (c == '%') {
            // Stops in front of the line end, which the next round skips as space.
            while (peek() >= 0 && peek() != '\n' && peek() != '\r')
                ++m_offset;
        } else if (c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
            ++m_offset;
        } else {
            return;
        }
    }
}

QByteArray PDFTokenizer::readKeyword()
{
    // The answer is empty when no letter follows, and the offset then stands after the skipped
    // space.
    skipSpaceAndComments();
    const qsizetype start = m_offset;
    while (peek() >= 0 && ((peek() >= 'a' && peek() <= 'z') || (peek() >= 'A' && peek() <= 'Z')))
        ++m_offset;
    return m_data.mid(start, m_offset - start);
}

std::optional<qint64> PDFTokenizer::readUnsigned()
{
    skipSpaceAndComments();
    qint64 value = 0;
    int digits = 0;
    while (isDigit(peek())) {
        // Eighteen digits stay below 10^18 and fit in 64 bits, so the multiplication cannot
        // overflow. A longer run is refused with the offset in the middle of it.
        if (++digits > 18)
            return std::nullopt;
        value = value * 10 + (peek() - '0');
        ++m_offset;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

Ref<PDFObject> PDFTokenizer::readObject(int depth)
{
    // Bounds the recursion, so deeply nested brackets in a file cannot exhaust the stack.
    if (depth > kMaxNesting)
        return {};
    skipSpaceAndComments();
    const int c = peek();
    if (c < 0)
        return {};
    if (c == '/')
        return readName();
    if (c == '(')
        return readLiteralString();
    // Must be tested before the single angle bracket, or a dictionary would be read as a
    // hexadecimal string.
    if (c == '<' && peek(1) == '<') {
        m_offset += 2;
        PDFDictionary::Entries entries;
        for (;;) {
            skipSpaceAndComments();
            if (peek() == '>' && peek(1) == '>') {
                m_offset += 2;
                return makeRef<PDFDictionary>(entries);
            }
            // A key has to be a name; anything else, the end of the data included, gives up the
            // dictionary.
            if (peek() != '/')
                return {};
            const Ref<PDFObject> key = readName();
            const Ref<PDFObject> value = readObject(depth + 1);
            if (!value)
                return {};
            entries.insert(key->stringValue(), value);
        }
    }
    if (c == '<')
        return readHexString();
    if (c == '[') {
        ++m_offset;
        Ref<PDFArray> array = makeRef<PDFArray>();
        for (;;) {
            skipSpaceAndComments();
            if (peek() == ']') {
                ++m_offset;
                return array;
            }
            const Ref<PDFObject> value = readObject(depth + 1);
            // Also how a missing closing bracket ends the loop: at the end of the data
            // readObject() answers nothing.
            if (!value)
                return {};
            array->addObject(value);
        }
    }
    if (isDigit(c) || c == '-' || c == '+' || c == '.')
        return readNumberOrReference();
    const QByteArray word = readKeyword();
    if (word == "true")
        return Ref<PDFObject>(PDFConstant::trueValue());
    if (word == "false")
        return Ref<PDFObject>(PDFConstant::falseValue());
    // The null constant is an object, so a null in an array is kept as an element and not taken
    // for a failure.
    if (word == "null")
        return Ref<PDFObject>(PDFConstant::null());
    return {};
}

Ref<PDFObject> PDFTokenizer::readNumberOrReference()
{
    const qsizetype start = m_offset;
    if (peek() == '-' || peek() == '+')
        ++m_offset;
    bool real = false;
    // Accepts one point only: 1.2.3 is read as 1.2 and leaves .3 for the next call.
    while (isDigit(peek()) || (peek() == '.' && !real)) {
        real = real || peek() == '.';
        ++m_offset;
    }
    const QByteArray text = m_data.mid(start, m_offset - start);
    if (text.size() > kMaxNumberLength)
        return {};
    bool ok = false;
    if (real) {
        const double value = text.toDouble(&ok);
        return ok && std::isfinite(value) ? Ref<PDFObject>(makeRef<PDFNumber>(float(value))) : Ref<PDFObject>();
    }
    const qlonglong value = text.toLongLong(&ok);
    // A sign alone is no number, but an integer too large for 64 bits, such as twenty nines, is
    // read as 0.
    if (!ok)
        return text == "-" || text == "+" ? Ref<PDFObject>() : Ref<PDFObject>(makeRef<PDFNumber>(0));
    // "n g R": two unsigned integers and the letter R make a reference.
    if (value >= 0 && value <= qlonglong(UINT32_MAX) - 1) {
        // Remembers where the number ended, because the look-ahead moves the offset. In [1 2 3]
        // the 1 is followed by 2 but then by 3, not R, so the offset goes back and 2 is read again
        // as its own element.
        const qsizetype afterNumber = m_offset;
        const std::optional<qint64> generation = readUnsigned();
        if (generation && *generation <= 65535) {
            skipSpaceAndComments();
            // R must stand alone: 5 0 R is a reference to object 5, while 5 0 Rx gives the number
            // 5.
            if (peek() == 'R' && (peek(1) < 0 || PDFObject::isDelimiterOrSpace(peek(1)))) {
                ++m_offset;
                return makeRef<PDFXref>(uint32_t(value), uint32_t(*generation), m_table);
            }
        }
        m_offset = afterNumber;
    }
    // Integers beyond 32 bits are held at the limit: 3000000000 becomes 2147483647.
    const qlonglong clamped = std::clamp<qlonglong>(value, INT32_MIN, INT32_MAX);
    return makeRef<PDFNumber>(int32_t(clamped));
}

Ref<PDFObject> PDFTokenizer::readName()
{
    ++m_offset; // the solidus
    QByteArray bytes;
    while (peek() >= 0 && !PDFObject::isDelimiterOrSpace(peek())) {
        // A number sign with two hex digits is one byte, so A#20B is A, space, B; without two
        // digits it stays as an ordinary character.
        if (peek() == '#' && hexValue(peek(1)) >= 0 && hexValue(peek(2)) >= 0) {
            bytes += char(hexValue(peek(1)) * 16 + hexValue(peek(2)));
            m_offset += 3;
            continue;
        }
        bytes += char(peek());
        ++m_offset;
    }
    // Decoded only once all bytes are together, since one UTF-8 character may be spread over
    // several escapes, as in #C3#A9.
    return makeRef<PDFName>(QString::fromUtf8(bytes));
}

Ref<PDFObject> PDFTokenizer::readLiteralString()
{
    ++m_offset; // the opening parenthesis
    QByteArray bytes;
    // Starts at 1 for the parenthesis just skipped; inner pairs are kept in the text, and the
    // string ends when the count falls to 0.
    int open = 1;
    for (;;) {
        const int c = peek();
        if (c < 0)
            return {};
        ++m_offset;
        if (c == '(') {
            ++open;
        } else if (c == ')') {
            if (--open == 0)
                return makeRef<PDFString>(bytes);
        } else if (c == '\\') {
            const int e = peek();
            if (e < 0)
                return {};
            ++m_offset;
            switch (e) {
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            case 't': bytes += '\t'; break;
            case 'b': bytes += '\b'; break;
            case 'f': bytes += '\f'; break;
            case '\r':
                if (peek() == '\n')
                    ++m_offset;
                break;
            case '\n': break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int digit = 1; digit < kOctalDigits && peek() >= '0' && peek() <= '7'; ++digit, ++m_offset)
                        value = value * 8 + (peek() - '0');
                    bytes += char(value & 0xFF);
                } else {
                    bytes += char(e);
                }
            }
            // The escape has already stored what it stands for, so the append below must not run.
            continue;
        }
        bytes += char(c);
    }
}

Ref<PDFObject> PDFTokenizer::readHexString()
{
    ++m_offset; // "<"
    QByteArray bytes;
    int high = -1;
    for (;;) {
        const int c = peek();
        if (c < 0)
            return {};
        ++m_offset;
        if (c == '>')
            break;
        const int value = hexValue(c);
        // Only white space may stand between digits; any other character rejects the string, where
        // PDFString::readHex() would skip it.
        if (value < 0) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
                continue;
            return {};
        }
        if (high < 0) {
            high = value;
        } else {
            bytes += char(high * 16 + value);
            high = -1;
        }
    }
    // An odd last digit counts as the high half of a byte, so <7> gives 0x70.
    if (high >= 0)
        bytes += char(high * 16);
    return makeRef<PDFString>(bytes);
}
