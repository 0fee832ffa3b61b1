// Streams: reading one from file text, undoing filter chains, LZW with and without its early
// change, Flate bounded against bombs, and finding the end of an inline image.
#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFException.h"
#include "PDFFlateDecode.h"
#include "PDFInlineImageStream.h"
#include "PDFLZWDecoder.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFParser.h"
#include "PDFStream.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

namespace {

QByteArray zlibOf(const QByteArray& bytes) { return qCompress(bytes).mid(4); } // without Qt's length prefix

// PDF's LZW, MSB first, 9 to 12 bits, with the width following the decoder's table.
QByteArray lzwOf(const QByteArray& input, int earlyChange, bool endCode = true)
{
    // Codes are packed from the high end: put() appends each code below the pending bits and
    // writes whole bytes from the top. At most 7 bits are pending when a code of up to 12 bits
    // arrives, so 19 live bits fit in 32, and older bits shifted out of the top were already
    // written.
    QByteArray out;
    uint32_t buffer = 0;
    int bits = 0;
    int width = 9;
    const auto put = [&](int code) {
        buffer = (buffer << width) | uint32_t(code);
        bits += width;
        while (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    };
    // Codes 0 to 255 are the single bytes, 256 clears the table and 257 ends the data, which is
    // why new strings start at 258. The table is never cleared midway, so an input may add at most
    // 3838 strings (258 to 4095) before codes outgrow 12 bits.
    std::map<QByteArray, int> table;
    for (int c = 0; c < 256; ++c)
        table[QByteArray(1, char(c))] = c;
    int next = 258, decoderNext = 258, emitted = 0;
    // A decoder adds no entry for the first code after a clear and one for each later code, so
    // decoderNext lags behind next. With an early change of 1 the width becomes 10 once
    // decoderNext reaches 511, with 0 once it reaches 512. The width changes after put(), so it
    // applies from the following code.
    const auto emitData = [&](int code) {
        put(code);
        if (++emitted >= 2 && ++decoderNext >= (1 << width) - earlyChange && width < 12)
            ++width;
    };
    put(256);
    QByteArray w;
    // w is the longest run already in the table. For "aaa" the loop emits 97, stores "aa" as 258
    // and ends with w = "aa", so 258 follows at once, before a decoder has finished building that
    // entry.
    for (const char c : input) {
        const QByteArray wc = w + c;
        if (table.count(wc)) {
            w = wc;
            continue;
        }
        emitData(table[w]);
        table[wc] = next++;
        w = QByteArray(1, c);
    }
    // The last run is still pending after the loop. Empty input has none and gives only the clear
    // and end codes.
    if (!w.isEmpty())
        emitData(table[w]);
    if (endCode)
        put(257);
    // The last 1 to 7 bits move to the top of a final byte, with zeros below them.
    if (bits > 0)
        out += char((buffer << (8 - bits)) & 0xFF);
    return out;
}

// Text with few repeats, so that LZW fills its table past 511 codes.
QByteArray variedText(int length)
{
    QByteArray text;
    // The i / 13 term shifts the pattern by a letter every 13 steps: i = 13 gives 92 % 26 = 14, an
    // 'o', where steps of 7 alone would give 'n'.
    for (int i = 0; i < length; ++i)
        text += char('a' + (i * 7 + i / 13) % 26);
    return text;
}

Ref<PDFStream> streamOf(const QByteArray& dictionary, const QByteArray& bytes)
{
    // The line ends around the bytes are not part of /Length.
    const QByteArray text = "1 0 obj " + dictionary + " stream\r\n" + bytes + "\nendstream endobj";
    PDFParser parser(text);
    PDFArray& stack = parser.parseUpToString("endobj");
    // The cast gives null if the fourth object on the stack is no stream, so callers assert the
    // result before using it.
    return Ref<PDFStream>(dynamic_cast<PDFStream*>(stack.objectAtIndex(3).get()));
}

QString failureOf(const QByteArray& text)
{
    try {
        PDFParser parser(text);
        parser.parseUpToString("endobj");
    } catch (const PDFException& exception) {
        return exception.name() + QStringLiteral(": ") + exception.reason();
    }
    // Text that parses without an exception gives an empty string, which matches none of the
    // expected failures.
    return {};
}

} // namespace

TEST(PDFStream, ReadsLengthBytesBetweenLineEndsAndEndstream)
{
    const Ref<PDFStream> stream = streamOf("<< /Length 5 >>", "hello");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->data(), "hello");
    EXPECT_FALSE(stream->isPacked());
    EXPECT_EQ(stream->unpackedData(), "hello");

    // The length has to land exactly on the line end before endstream: 4 leaves the "o" of "hello"
    // to be found there. 2147483647 is the largest 32-bit int, so a bounds check that adds an
    // offset to it in that type would overflow.
    struct Case {
        QByteArray text;
        QString failure;
    } cases[] = {
        {"<< /Length 5 >> stream\nhello endstream", QStringLiteral("PDF Corrupt: Stream end corrupted, found  instead of 'endstream'")},
        {"<< /Length 4 >> stream\nhello\nendstream", QStringLiteral("PDF Corrupt: Stream end corrupted, found o instead of 'endstream'")},
        {"<< /Length 2147483647 >> stream\nhello\nendstream", QStringLiteral("PDF Corrupt: Stream length 2147483647 reaches past the end of the data")},
        {"<< /Length -3 >> stream\nhello\nendstream", QStringLiteral("PDF Corrupt: Stream length -3 reaches past the end of the data")},
        {"7 stream\nhello\nendstream", QStringLiteral("PDF Corrupt: Stream without a dictionary")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.text), c.failure) << c.text.toStdString();
}

TEST(PDFStream, UndoesFilterChainsUpToTheFirstItCannot)
{
    const QByteArray text = "Filters in a chain, undone in order. " + QByteArray(200, 'x');
    const QByteArray ascii85 = [&] {
        QByteArray encoded = zlibOf(text);
        // ASCII85 by hand through the reader's own inverse: four bytes to five digits.
        QByteArray out;
        // A last group of n bytes is padded with zeros and written as n + 1 digits, so one
        // leftover byte becomes two digits. Digits are filled from the back because value % 85
        // yields the lowest one first.
        for (qsizetype i = 0; i < encoded.size(); i += 4) {
            const QByteArray group = encoded.mid(i, 4);
            uint32_t value = 0;
            for (int j = 0; j < 4; ++j)
                value = (value << 8) | (j < group.size() ? uchar(group[j]) : 0);
            char digits[5];
            for (int j = 4; j >= 0; --j, value /= 85)
                digits[j] = char('!' + value % 85);
            out += QByteArray(digits, int(group.size()) + 1);
        }
        return out + "~>";
    }();
    // remaining holds the filter that could not be undone and those after it, and decoded is the
    // data as it stood before that filter. The truncated Flate row therefore expects its input
    // back whole, not a partial result.
    struct Case {
        QByteArray dictionary;
        QByteArray bytes;
        QByteArray decoded;
        QStringList remaining;
    } cases[] = {
        {"<< /Filter /Fl >>", zlibOf(text), text, {}},
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>", zlibOf(text), text, {}},
        {"<< /Filter [/A85 /FlateDecode] >>", ascii85, text, {}},
        {"<< /Filter [/FlateDecode /DCTDecode] >>", zlibOf("\xFF\xD8jpeg"), "\xFF\xD8jpeg", {QStringLiteral("DCTDecode")}},
        {"<< /Filter /AHx >>", "68 69>", "hi", {}},
        {"<< /Filter /AHx >>", "6869", "6869", {QStringLiteral("AHx")}}, // no closing ">"
        {"<< /Filter /LZW /DecodeParms << /EarlyChange 0 >> >>", lzwOf(text, 0), text, {}},
        {"<< /Filter [/RunLengthDecode /FlateDecode] >>", "abc", "abc", {QStringLiteral("RunLengthDecode"), QStringLiteral("FlateDecode")}},
        {"<< /Filter /FlateDecode >>", zlibOf(text).left(20), zlibOf(text).left(20), {QStringLiteral("FlateDecode")}},
    };
    for (const Case& c : cases) {
        // Only the outermost ">>" is cut off to make room for /Length, so a nested /DecodeParms
        // dictionary stays closed.
        const QByteArray dictionary = c.dictionary.left(c.dictionary.size() - 2) + "/Length " + QByteArray::number(c.bytes.size()) + " >>";
        const Ref<PDFStream> stream = streamOf(dictionary, c.bytes);
        ASSERT_TRUE(stream) << c.dictionary.toStdString();
        // unpack() changes the stream in place, so it has to run before data() and filterArray()
        // are compared.
        EXPECT_EQ(stream->unpack(), c.remaining.isEmpty()) << c.dictionary.toStdString();
        EXPECT_EQ(stream->data(), c.decoded) << c.dictionary.toStdString();
        EXPECT_EQ(stream->filterArray(), c.remaining) << c.dictionary.toStdString();
        // unpackedData() is null as long as a filter remains, even if earlier ones in the chain
        // were undone.
        EXPECT_EQ(stream->unpackedData().isNull(), !c.remaining.isEmpty());
    }
}

TEST(PDFStream, LZWWidensCodesAsEarlyChangeSays)
{
    const QByteArray text = variedText(6000);
    for (const int early : {0, 1}) {
        const QByteArray data = lzwOf(text, early);
        PDFDictionary parameters({{QStringLiteral("EarlyChange"), makeRef<PDFNumber>(early)}});
        EXPECT_EQ(PDFStream::retainedUnpackedData(data, QStringLiteral("LZWDecode"), &parameters), text) << early;
        // Read with the other setting, the widths part at code 511 and the text comes out wrong.
        PDFDictionary other({{QStringLiteral("EarlyChange"), makeRef<PDFNumber>(1 - early)}});
        EXPECT_NE(PDFStream::retainedUnpackedData(data, QStringLiteral("LZWDecode"), &other), text) << early;
    }
    // Without parameters the early change is 1.
    EXPECT_EQ(PDFStream::retainedUnpackedData(lzwOf(text, 1), QStringLiteral("LZW"), nullptr), text);
}

TEST(PDFStream, LZWCutShortKeepsOnlyWholeChunks)
{
    const qsizetype page = sysconf(_SC_PAGESIZE);
    // Two pages and a bit ensure that full chunks come out before the input ends.
    const QByteArray text = variedText(int(page) * 2 + 100);
    QList<qsizetype> chunks;
    QByteArray output;
    // The chunk is only a view, so its bytes are copied into output during the call. The early
    // change of 1 must match the one given to lzwOf.
    PDFLZWDecoder decoder(lzwOf(text, 1, false), 8, 255, 1, [&](QByteArrayView chunk) {
        chunks.append(chunk.size());
        output.append(chunk);
        return true;
    }, page);
    decoder.process();
    // Read on with zero bits until the table is full; the partial chunk is not handed over.
    ASSERT_FALSE(chunks.isEmpty());
    for (const qsizetype size : chunks)
        EXPECT_EQ(size, page);
    // The output may be longer than the text, through codes read from the zero bits, or shorter,
    // through the dropped partial chunk. Cutting both sides compares just the part they share.
    EXPECT_EQ(output.left(text.size()), text.left(output.size()));
}

TEST(PDFStream, FlateBombStopsAtTheLimit)
{
    const QByteArray zeros(8 << 20, '\0');
    const QByteArray bomb = zlibOf(zeros);
    // Makes sure the input really is tiny beside its 8 MiB of output, or the limit would prove
    // little.
    ASSERT_LT(bomb.size(), 64 << 10);
    EXPECT_FALSE(PDFFlateDecode(bomb, 1 << 20));
    // The limit is inclusive: output of exactly that size is still returned.
    EXPECT_EQ(PDFFlateDecode(bomb, zeros.size()), zeros);
    EXPECT_FALSE(PDFFlateDecode("not zlib at all", 1 << 20));
    EXPECT_FALSE(PDFFlateDecode(QByteArray(), 1 << 20));
}

TEST(PDFInlineImageStream, EndsAtAnEIThatStandsAlone)
{
    struct Case {
        QByteArray content;
        QByteArray data; // null: not found
        qsizetype after;
    } cases[] = {
        {" abc\nEI Q", "abc", 7},
        {" ab\nEI\x01\x02\nEI\nQ", "ab\nEI\x01\x02", 11},
        {" ab EI Q", {}, 0},              // a space before EI is no line break
        {" ab\nEI", "ab", 6},             // the image closes the content stream
        {" ab\r\nEI \n", "ab\r", 7},
        {" ab\nEIQ", {}, 0},
    };
    for (const Case& c : cases) {
        PDFArray stack;
        // The image takes its dictionary from the stack, so one must be there first, even an empty
        // one.
        stack.addObject(makeRef<PDFDictionary>());
        // Passed by reference: it goes in as the start of the data and comes back as the place to
        // read on from.
        uint32_t offset = 0;
        const Ref<PDFInlineImageStream> image = PDFInlineImageStream::createWithData(c.content, offset, stack);
        EXPECT_EQ(bool(image), !c.data.isNull()) << c.content.toStdString();
        if (image) {
            EXPECT_EQ(image->data(), c.data) << c.content.toStdString();
            EXPECT_EQ(offset, uint32_t(c.after)) << c.content.toStdString();
        }
    }
}
