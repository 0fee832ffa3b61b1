// The old ASCII (OpenStep) form: dictionaries "{ key = value; }", arrays "( a, b )", quoted or
// bare strings, "<hex data>", and "//" or "/* */" comments. Every scalar is a string. A text of
// bare "key = value;" pairs (a strings file) reads as a dictionary.
#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListReaders.h"

#include <QStringDecoder>

namespace PropertyListOpenStepReaderDetail {

constexpr int kMaxOctalDigits = 3;
constexpr int kMaxUnicodeDigits = 4;

bool isBareChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'_' || u == u'$' || u == u'+' || u == u'/' || u == u':' || u == u'.' || u == u'-';
}

// The -1 for any other character ends a \U escape but is an error inside data.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// UTF-8 is tried before Latin-1 because Latin-1 gives a character for every byte and so could not
// report a wrong guess.
QString decode(const QByteArray& data)
{
    if (const auto encoding = PropertyListDetail::utf16Encoding(data)) {
        QStringDecoder decoder(*encoding); // drops a byte-order mark
        return decoder(data);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(data);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(data); // older files are in an 8-bit encoding
}

// A recursive-descent parser with one cursor, m_pos, shared by all its methods. A method that
// returns false has already filled the error, so its caller must return at once without reporting
// again. A Reader serves one run(), as nothing rewinds the cursor for a second.
class Reader {
public:
    Reader(QString text, KMError* error, quint64 maxValues) : m_text(std::move(text)), m_error(error), m_maxValues(maxValues) {}
    QVariant run();

private:
    bool fail(const QString& reason);
    bool skipSpace();
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Needs !atEnd(), which callers test first.
    QChar peek() const { return m_text[m_pos]; }
    bool parseValue(int depth, QVariant* out);
    bool parseDictBody(int depth, QChar close, QVariantMap* out);
    bool parseArray(int depth, QVariant* out);
    bool parseData(QVariant* out);
    bool parseQuoted(QVariant* out);

    QString m_text;
    KMError* m_error;
    quint64 m_maxValues;
    quint64 m_values = 0;
    qsizetype m_pos = 0;
};

bool Reader::fail(const QString& reason)
{
    const qsizetype at = std::min(m_pos, m_text.size());
    const qsizetype line = QStringView(m_text).left(at).count(u'\n') + 1;
    PropertyListDetail::fail(m_error, QStringLiteral("Line %1: %2").arg(line).arg(reason));
    return false;
}

// Skips white space and comments; false only for an unterminated comment.
bool Reader::skipSpace()
{
    while (!atEnd()) {
        const QChar c = peek();
        if (c.isSpace()) {
            ++m_pos;
        } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'/') {
            while (!atEnd() && peek() != u'\n')
                ++m_pos;
        } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'*') {
            const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
            if (end < 0)
                return fail(QStringLiteral("a comment is not closed"));
            m_pos = end + 2;
        } else {
            break;
        }
    }
    return true;
}

// Reads one value of any kind after skipping space, and leaves m_pos just past it. depth is the
// number of containers already open around the value. *out is set only on success.
bool Reader::parseValue(int depth, QVariant* out)
{
    // Keys are read as values too, so they count as writing counts them.
    if (++m_values > m_maxValues) {
        // Set directly rather than through fail(), which would report a corrupt list instead of
        // one that is too large.
        setError(m_error, PropertyListDetail::tooManyValuesError(m_maxValues));
        return false;
    }
    if (!skipSpace())
        return false;
    if (atEnd())
        return fail(QStringLiteral("the text ends where a value should be"));
    const QChar c = peek();
    if (c == u'{' || c == u'(') {
        // Checked before descending, since each level of nesting takes C stack through parseArray
        // or parseDictBody, which call back here.
        if (depth >= PropertyList::kMaxNestingDepth)
            return fail(QStringLiteral("nesting deeper than %1 levels").arg(PropertyList::kMaxNestingDepth));
        ++m_pos;
        if (c == u'(')
            return parseArray(depth + 1, out);
        QVariantMap dict;
        if (!parseDictBody(depth + 1, u'}', &dict))
            return false;
        *out = std::move(dict);
        return true;
    }
    if (c == u'<') {
        ++m_pos;
        return parseData(out);
    }
    if (c == u'"' || c == u'\'')
        return parseQuoted(out);
    const qsizetype start = m_pos;
    while (!atEnd() && isBareChar(peek()))
        ++m_pos;
    // Without this test an empty word would pass as a value, and "(,)" would read as an array of
    // one empty string.
    if (m_pos == start)
        return fail(c.isPrint() ? QStringLiteral("unexpected character '%1'").arg(c)
                                : QStringLiteral("unexpected character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
    *out = m_text.mid(start, m_pos - start);
    return true;
}

// Reads "key = value;" pairs up to `close` (or the end of the text when close is null).
bool Reader::parseDictBody(int depth, QChar close, QVariantMap* out)
{
    for (;;) {
        if (!skipSpace())
            return false;
        if (atEnd()) {
            if (close.isNull())
                return true;
            return fail(QStringLiteral("a dictionary is not closed"));
        }
        if (peek() == close) {
            ++m_pos;
            return true;
        }
        QVariant key, value;
        if (!parseValue(depth, &key))
            return false;
        // Any value is parsed in the key's place, so a container or data there is read whole
        // before it is refused.
        if (key.typeId() != QMetaType::QString)
            return fail(QStringLiteral("a dictionary key is not a string"));
        if (!skipSpace())
            return false;
        if (atEnd() || peek() != u'=')
            return fail(QStringLiteral("'=' expected after the key \"%1\"").arg(key.toString().left(40)));
        ++m_pos;
        if (!parseValue(depth, &value))
            return false;
        // A key that occurs twice keeps its later value.
        out->insert(key.toString(), std::move(value));
        if (!skipSpace())
            return false;
        // The ';' may be left out only before the closing character, or before the end of the text
        // when close is null: "{ a = 1 }" is read, "{ a = 1 b = 2 }" is refused.
        if (!atEnd() && peek() == u';')
            ++m_pos;
        else if (atEnd() ? !close.isNull() : peek() != close)
            return fail(QStringLiteral("';' expected after the value of \"%1\"").arg(key.toString().left(40)));
    }
}

bool Reader::parseArray(int depth, QVariant* out)
{
    QVariantList list;
    for (;;) {
        if (!skipSpace())
            return false;
        if (atEnd())
            return fail(QStringLiteral("an array is not closed"));
        if (peek() == u')') {
            ++m_pos;
            break;
        }
        QVariant item;
        if (!parseValue(depth, &item))
            return false;
        list.append(std::move(item));
        if (!skipSpace())
            return false;
        // After a ',' the loop looks for ')' again, so "( a, )" is an array of one item, while "(
        // a b )" fails here.
        if (!atEnd() && peek() == u',')
            ++m_pos;
        else if (atEnd() || peek() != u')')
            return fail(QStringLiteral("',' or ')' expected in an array"));
    }
    *out = std::move(list);
    return true;
}

// Entered just past the '<'. White space may stand anywhere, even between the two digits of a
// byte, but a comment is not skipped here: its '/' is refused as a digit.
bool Reader::parseData(QVariant* out)
{
    QByteArray bytes;
    int pending = -1;
    for (;; ++m_pos) {
        if (atEnd())
            return fail(QStringLiteral("data is not closed with '>'"));
        const QChar c = peek();
        if (c == u'>')
            break;
        if (c.isSpace())
            continue;
        const int digit = hexValue(c);
        if (digit < 0)
            return fail(QStringLiteral("'%1' is not a hexadecimal digit").arg(c));
        // pending holds the high half of a byte until its low half comes: for "4f" it is 4, then 4
        // << 4 | 15 gives 0x4f. -1 means that no half is waiting.
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.append(char(pending << 4 | digit));
            pending = -1;
        }
    }
    if (pending >= 0)
        return fail(QStringLiteral("data holds an odd number of hexadecimal digits"));
    // The loop breaks with m_pos still on the '>', which must be consumed here.
    ++m_pos;
    *out = bytes;
    return true;
}

// Unlike the other container and data parsers, this one is entered with m_pos still on the opening
// character, as it must learn which quote closes the string. The other kind of quote is plain text
// inside it.
bool Reader::parseQuoted(QVariant* out)
{
    const QChar quote = peek();
    ++m_pos;
    QString s;
    for (;;) {
        if (atEnd())
            return fail(QStringLiteral("a quoted string is not closed"));
        QChar c = peek();
        ++m_pos;
        if (c == quote)
            break;
        if (c != u'\\') {
            s.append(c);
            continue;
        }
        if (atEnd())
            return fail(QStringLiteral("a quoted string is not closed"));
        c = peek();
        ++m_pos;
        switch (c.unicode()) {
        case u'a': s.append(QChar(7)); break;
        case u'b': s.append(QChar(8)); break;
        case u'f': s.append(QChar(12)); break;
        case u'n': s.append(QChar(10)); break;
        case u'r': s.append(QChar(13)); break;
        case u't': s.append(QChar(9)); break;
        case u'v': s.append(QChar(11)); break;
        case u'U':
        case u'u': {
            char16_t code = 0;
            int n = 0;
            // Takes one to four digits: "\U41" is 'A', and a fifth hexadecimal digit is ordinary
            // text. Each escape gives one UTF-16 unit, so a character beyond U+FFFF takes two
            // escapes in a row.
            for (; n < kMaxUnicodeDigits && !atEnd() && hexValue(peek()) >= 0; ++n, ++m_pos)
                code = char16_t(code * 16 + hexValue(peek()));
            if (n == 0)
                return fail(QStringLiteral("\\U without hexadecimal digits"));
            s.append(QChar(code));
            break;
        }
        default:
            if (c >= u'0' && c <= u'7') {
                int code = c.unicode() - u'0';
                // The first digit is already in code, so n starts at 1. "\101" goes 1, 8, 65,
                // which is 'A'; the largest, "\777", is 511 and fits a char16_t.
                for (int n = 1; n < kMaxOctalDigits && !atEnd() && peek() >= u'0' && peek() <= u'7'; ++n, ++m_pos)
                    code = code * 8 + (peek().unicode() - u'0');
                s.append(QChar(char16_t(code)));
            } else {
                s.append(c); // \" \' \\ and any other character stand for themselves
            }
            break;
        }
    }
    *out = std::move(s);
    return true;
}

// Reads the text as a single value first. Only when that is a string with '=' after it is the text
// taken as bare pairs and read again from the start.
QVariant Reader::run()
{
    QVariant value;
    if (!parseValue(0, &value))
        return {};
    if (!skipSpace())
        return {};
    if (atEnd())
        return value;
    if (value.typeId() == QMetaType::QString && peek() == u'=') {
        m_pos = 0;
        // The first key was counted by the first attempt and is about to be counted again, so the
        // count restarts: "a = 1;" ends at 3, for the dictionary, the key and the value.
        m_values = 1; // the dictionary the text is
        QVariantMap dict;
        // Depth 1, because the dictionary without braces is a level of nesting too; the null close
        // makes the end of the text its end.
        if (!parseDictBody(1, QChar(), &dict))
            return {};
        return dict;
    }
    fail(QStringLiteral("text after the end of the property list"));
    return {};
}

} // namespace PropertyListOpenStepReaderDetail

namespace PropertyListDetail {

QVariant readOpenStep(const QByteArray& data, KMError* error, quint64 maxValues)
{
    PropertyListOpenStepReaderDetail::Reader reader(PropertyListOpenStepReaderDetail::decode(data), error, maxValues);
    return reader.run();
}

} // namespace PropertyListDetail
