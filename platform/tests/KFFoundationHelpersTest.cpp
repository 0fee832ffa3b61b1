/*
 * Checks small helpers one by one: address escaping, running a command, building RTF, decoding
 * hexadecimal and base64 text, telling folders from links, list and byte-set operations, and
 * circle geometry. The tests share no state, so their order does not matter. Where a helper has
 * many inputs, a table pairs each with its result and the loop prints the input that failed.
 */
#include "KytoFoundation/KFByteSet.h"
#include "KytoFoundation/KFCenterOfCircle.h"
#include "KytoFoundation/KFCollectionAdditions.h"
#include "KytoFoundation/KFDataAdditions.h"
#include "KytoFoundation/KFRTFGenerator.h"
#include "KytoFoundation/KFRunCommand.h"
#include "KytoFoundation/KFStringAdditions.h"
#include "KytoFoundation/KFURLEncoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(KFURLEncoding, EscapesWhatAddressesCannotHold)
{
    // A percent sign that already starts an escape stays and a bare one becomes %25, so "100%25
    // and 100%" gives "100%25%20and%20100%25". A reference keeps its first # to start the fragment
    // and escapes later ones; a URI escapes them all.
    const std::tuple<QString, QString, QString> uris[] = {
        // text, as a URI, as a URI reference
        {"Canvas 1.html", "Canvas%201.html", "Canvas%201.html"},
        {"http://x.org/a b?q=1#top", "http://x.org/a%20b?q=1%23top", "http://x.org/a%20b?q=1#top"},
        {"a#b#c", "a%23b%23c", "a#b%23c"},
        {QStringLiteral("caf\u00e9"), "caf%C3%A9", "caf%C3%A9"},
        {"100%25 and 100%", "100%25%20and%20100%25", "100%25%20and%20100%25"},
        {"<\"{|}\\^`>", "%3C%22%7B%7C%7D%5C%5E%60%3E", "%3C%22%7B%7C%7D%5C%5E%60%3E"},
    };
    for (const auto& [text, uri, reference] : uris) {
        EXPECT_EQ(fullyEncodeAsIURI(text), uri) << qPrintable(text);
        EXPECT_EQ(fullyEncodeAsIURIReference(text), reference) << qPrintable(text);
    }
    // A search text as a path piece: "/" and ":" escaped too.
    EXPECT_EQ(encodeURLString("flow chart/a:b", false, false, false), "flow%20chart%2Fa%3Ab");
    EXPECT_EQ(encodeURLString("a/b:c", false, true, true), "a/b:c");
    // The first flag writes a space as +, so a real + must become %2B to stay distinct.
    EXPECT_EQ(encodeURLString("x y&z=1+2", true, false, false), "x+y%26z%3D1%2B2");
    EXPECT_EQ(encodeURLString("Marker-\u00e9~", false, false, false), "Marker-%C3%A9~");
}

TEST(KFRunCommand, CapturesOutputWithArgumentsPassedAsTheyAre)
{
    KMError error;
    // No shell reads the arguments: $(id) and ; reach echo as plain text, and echo joins them with
    // spaces.
    const auto out = KFOutputOfCommand("echo", {"$(id)", "; false", "a b"}, &error);
    ASSERT_TRUE(out) << qPrintable(error.displayString());
    EXPECT_EQ(*out, "$(id) ; false a b\n");

    // A non-zero exit counts as failure even after output: "partial" is not returned.
    const struct {
        QString program;
        QStringList arguments;
    } failures[] = {
        {"morvane-no-such-program", {}},
        {"", {}},
        {"sh", {"-c", "echo partial; exit 3"}},
    };
    for (const auto& f : failures) {
        KMError failure;
        EXPECT_FALSE(KFOutputOfCommand(f.program, f.arguments, &failure)) << qPrintable(f.program);
        EXPECT_FALSE(failure.isNull());
    }
}

TEST(KFRTFGenerator, EscapesTextAndKeepsThePlainText)
{
    KFRTFGenerator rtf;
    rtf.appendASCII("a{b}\\c\n");
    // Raw RTF goes in unescaped and leaves no trace in the plain text.
    rtf.appendRTFData("\\b ");
    // Each UTF-16 unit is written as a signed 16-bit number. U+1F600 is the pair D83D DE00, so
    // 0xD83D gives 55357 - 65536 = -10179 and 0xDE00 gives -8704.
    rtf.appendString(QStringLiteral("\u00e9\u20ac\U0001F600"));
    const QByteArray data = rtf.rtfData();
    EXPECT_TRUE(data.startsWith("{\\rtf1"));
    EXPECT_TRUE(data.endsWith("a\\{b\\}\\\\c\\par\n\\b \\u233?\\u8364?\\u-10179?\\u-8704?}"));
    EXPECT_EQ(rtf.asciiString(), QStringLiteral("a{b}\\c\n\u00e9\u20ac\U0001F600"));
}

TEST(KFFoundationHelpers, BytesFromTextStrictly)
{
    // Spaces may stand between pairs of digits but not inside one, so "0 0" fails below. The
    // length 4 is given because the first byte is zero and would end a C string.
    EXPECT_EQ(dataFromHexString("00 0f F0ff"), QByteArray("\x00\x0f\xf0\xff", 4));
    for (const char* bad : {"0", "0g", "0 0", "\u00e9\u00e9"})
        EXPECT_FALSE(dataFromHexString(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(dataFromBase64String("TW9ydmFuZQ=="), "Morvane");
    EXPECT_FALSE(dataFromBase64String("TW9y*mFuZQ=="));
    EXPECT_EQ(stringByRemovingPrefix("KMModel", "KM"), "Model");
    EXPECT_EQ(stringByRemovingPrefix("Model", "KM"), "Model");
    EXPECT_EQ(stringByRemovingSuffix("Canvas.html", ".html"), "Canvas");
}

TEST(KFFoundationHelpers, DirectoriesAndLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("folder"), link = dir.filePath("link"), file = dir.filePath("file");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(folder, link));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(directoryExistsAtPath(folder, false));
    // The flag decides whether a link to a folder counts as one; a plain file does not count even
    // with it set.
    EXPECT_TRUE(directoryExistsAtPath(link, true));
    EXPECT_FALSE(directoryExistsAtPath(link, false));
    EXPECT_FALSE(directoryExistsAtPath(file, true));
    EXPECT_FALSE(directoryExistsAtPath(dir.filePath("absent"), true));
}

TEST(KFFoundationHelpers, CollectionsAndByteSets)
{
    const QList<int> numbers{3, 1, 3, 0, 2};
    EXPECT_EQ(arrayByPerformingSelector(numbers, [](int n) { return n * 2; }), (QList<int>{6, 2, 6, 0, 4}));
    // The remainders are 0, 1, 0, 0, 2. The set form drops zero results as well as repeats,
    // whereas the array form above keeps both.
    EXPECT_EQ(setByPerformingSelector(numbers, [](int n) { return n % 3; }), (QList<int>{1, 2}));
    QList<int> sorted{1, 3, 5};
    insertObjectInArraySorted(sorted, 4, std::less<int>());
    insertObjectInArraySorted(sorted, 0, std::less<int>());
    EXPECT_EQ(sorted, (QList<int>{0, 1, 3, 4, 5}));

    const KFByteSet space(" \t\r\n\f");
    const KFByteSet word = KFByteSet::withPredicate([](uchar b) { return std::isalnum(b) || b == '-' || b == '&'; });
    EXPECT_TRUE(space.contains('\n'));
    EXPECT_FALSE(space.contains('a'));
    EXPECT_TRUE(word.contains('&'));
    EXPECT_EQ(space.count() + space.inverted().count(), 256);
}

TEST(KFFoundationHelpers, CenterOfCircleThroughThreePoints)
{
    const QPointF centre = KFCenterOfCircleFromThreePoints({1, 0}, {0, 1}, {-1, 0});
    EXPECT_NEAR(centre.x(), 0.0, 1e-12);
    EXPECT_NEAR(centre.y(), 0.0, 1e-12);
    const QPointF offset = KFCenterOfCircleFromThreePoints({110, 50}, {100, 60}, {90, 50});
    EXPECT_NEAR(offset.x(), 100.0, 1e-9);
    EXPECT_NEAR(offset.y(), 50.0, 1e-9);
    // Points on one line have no circle through them, so at least one coordinate must come out
    // infinite or NaN.
    const QPointF none = KFCenterOfCircleFromThreePoints({0, 0}, {1, 1}, {2, 2});
    EXPECT_FALSE(std::isfinite(none.x()) && std::isfinite(none.y()));
}
