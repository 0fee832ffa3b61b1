// PDF strings: the literal, hexadecimal and ASCII85 readers, the writer's choice of form, byte
// order, and text in PDFDocEncoding.
#include "PDFException.h"
#include "PDFString.h"

#include <gtest/gtest.h>

namespace {

enum Reader { Literal, Hex, ASCII85 };

struct ReadResult {
    // Stays empty when the reader throws, because the assignment in read() is then never
    // completed.
    QByteArray bytes;
    QString failure;
    // Passed to the reader by reference as the place to start; afterwards it tells how far the
    // reader went.
    uint32_t offset = 0;
};

// Runs one reader over the whole text, which begins after the opening delimiter. A PDFException
// becomes a failure reason, so that one table can hold both good and truncated input; any other
// exception escapes and fails the test.
ReadResult read(Reader reader, const QByteArray& text)
{
    ReadResult result;
    try {
        const auto end = uint32_t(text.size());
        result.bytes = reader == Literal ? PDFString::readLiteral(text.constData(), result.offset, end)
                     : reader == Hex     ? PDFString::readHex(text.constData(), result.offset, end)
                                         : PDFString::read85(text.constData(), result.offset, end);
    } catch (const PDFException& exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("PDF Data Garbled"));
        result.failure = exception.reason();
    }
    return result;
}

QByteArray written(const QByteArray& bytes)
{
    QByteArray text;
    // The second argument stands for the character written last. After a newline no separating
    // space is put before the string, so the result is the string's form alone.
    makeRef<PDFString>(bytes)->appendToData(text, '\n');
    return text;
}

} // namespace

TEST(PDFString, ReadersDecodeAndFailOnTruncation)
{
    // Rows worth knowing: \08 ends its octal escape at the 8, giving byte 0 and then "8"; \777 is
    // 511, of which the low eight bits, 0xFF, are kept; hex "4 1 4" skips the spaces and pads the
    // odd last digit with 0, giving 41 40; two ASCII85 characters before ~> give one byte, but a
    // single one is an error.
    struct Case {
        Reader reader;
        QByteArray text;
        QByteArray bytes;
        // Empty when the text must decode; otherwise the exact reason of the exception.
        QString failure;
    } cases[] = {
        {Literal, "a(b)c)rest", "a(b)c", {}},
        {Literal, "a\\)b)", "a)b", {}},
        {Literal, "a\\\r\nb)", "ab", {}},
        {Literal, "x\\\ny)", "xy", {}},
        {Literal, "\\101)", "A", {}},
        {Literal, "\\08)", QByteArray("\0" "8", 2), {}},
        {Literal, "\\777)", "\xFF", {}},
        {Literal, "\\n\\r\\t\\b\\f\\q)", "\n\r\t\b\fq", {}},
        {Literal, "open (never closed)", {}, QStringLiteral("EOF in middle of literal string")},
        {Literal, "ends in escape\\", {}, QStringLiteral("EOF in middle of literal string")},
        {Hex, "4 1 4>", "\x41\x40", {}},
        {Hex, "6a6B zz>", "jk", {}},
        {Hex, "414", {}, QStringLiteral("EOF in middle of hex string")},
        {ASCII85, "z~>", QByteArray(4, '\0'), {}},
        {ASCII85, "!!~>", QByteArray(1, '\0'), {}},
        {ASCII85, "87cURD]i,\"Ebo80~>", "Hello World!", {}},
        {ASCII85, "87cUR D]i,\n\"Ebo7~>", "Hello World", {}},
        {ASCII85, "!~>", {}, QStringLiteral("ASCII85Stream found badly placed EOD")},
        {ASCII85, "!!~x", {}, QStringLiteral("ASCII85Stream found ~ with no > after it")},
        {ASCII85, "!!!!", {}, QStringLiteral("EOF in middle of ASCII85 string")},
    };
    for (const Case& c : cases) {
        const ReadResult result = read(c.reader, c.text);
        EXPECT_EQ(result.failure, c.failure) << c.text.toStdString();
        if (c.failure.isEmpty()) {
            EXPECT_EQ(result.bytes, c.bytes) << c.text.toStdString();
        }
    }
    // The offset ends just past the closing delimiter, here the sixth character: the inner pair of
    // parentheses does not end the string.
    EXPECT_EQ(read(Literal, "a(b)c)rest").offset, 6u);
    EXPECT_EQ(read(ASCII85, "!!~>tail").offset, 4u);
}

// Hexadecimal is chosen when five times the escapes reach the length. "abc\0de" has one escape in
// six bytes, 5 < 6, and stays literal; the longest row has two in nineteen, 10 < 19. The empty
// string is literal too.
TEST(PDFString, WritesLiteralWhenFewBytesNeedEscapes)
{
    struct Case {
        QByteArray bytes;
        QByteArray text;
    } cases[] = {
        {"hello", "(hello)"},
        {{}, "()"},
        {"a(b", "<612862>"},               // one escape in three bytes: 5 × 1 ≥ 3
        {"abcdefghij(", "(abcdefghij\\()"}, // one in eleven
        {QByteArray(1, '\0'), "<00>"},
        {QByteArray("abc\0de", 6), "(abc\\000de)"},
        {"line\nnext~ and more", "(line\\nnext\\176 and more)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.bytes), c.text);
    // With 'y' as the last character a space must part the key from the string.
    QByteArray text = "/Key";
    makeRef<PDFString>(QByteArray("x"))->appendToData(text, 'y');
    EXPECT_EQ(text, "/Key (x)");
}

// The first differing byte decides before the length does, and a prefix sorts first. 0x80 counts
// as -128, hence below "a" (97).
TEST(PDFString, ComparesBytesAsSigned)
{
    const auto compare = [](const QByteArray& a, const QByteArray& b) { return PDFString(a).compare(PDFString(b)); };
    EXPECT_EQ(compare("abc", "abc"), 0);
    EXPECT_EQ(compare("ab", "abc"), -1);
    EXPECT_EQ(compare("b", "abc"), 1);
    EXPECT_EQ(compare("\x80", "a"), -1);
}

TEST(PDFString, ConvertsToPDFDocEncoding)
{
    const QString ideograph = QString(QChar(0x6F22));
    struct Case {
        QString text;
        // What to do with a character the encoding lacks: -1 gives no result at all, 63 puts a
        // question mark in its place, and -2 writes the whole text as big-endian UTF-16 after the
        // mark FE FF.
        int32_t replacement;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {QStringLiteral("caf\u00E9"), -1, QByteArray("\x63\x61\x66\xE9")},
        {QStringLiteral("cafe\u0301"), -1, QByteArray("\x63\x61\x66\xE9")}, // composed first
        {QStringLiteral("\u20AC"), -1, QByteArray("\xA0")},
        {QStringLiteral("\u2022\u02D8\uFB02"), -1, QByteArray("\x80\x18\x94")},
        {QStringLiteral("tab\there\b"), -1, QByteArray("tab\there\b")},
        {ideograph, -1, std::nullopt},
        {QStringLiteral("a") + ideograph, 63, QByteArray("a?")},
        {QStringLiteral("a") + ideograph, -2, QByteArray("\xFE\xFF\x00\x61\x6F\x22", 6)},
        {QStringLiteral("\u0001"), -1, std::nullopt},
        {QStringLiteral("\u00AD"), 63, QByteArray("?")},
        {QStringLiteral("plain"), -2, QByteArray("plain")},
        // Text opening with þÿ would read back as UTF-16.
        {QStringLiteral("\u00FE\u00FFx"), -2, QByteArray("\xFE\xFF\x00\xFE\x00\xFF\x00x", 8)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertToPDFDocEncoding(c.text, c.replacement), c.bytes) << c.text.toStdString();
}
