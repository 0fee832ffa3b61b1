/*
 * Checks that attributed strings, text storages and their attribute values survive being written
 * to a typed stream and read back, and that malformed streams end in an error. The input is rich
 * values sent through roundTrip, byte sequences spelled out by hand, archives assembled token by
 * token with TypedStreamWriter, and random mutations of a good archive. The builders depend on the
 * writer's call order: an encoding string goes before the values it describes, and beginObject is
 * paired with endObject. Objects are numbered from the root at 0, and classes take numbers in the
 * same table.
 */
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextStorage.h"
#include "AppKit/ArchivedTextClasses.h"
#include "AppKit/AttributedStringArchive.h"
#include "Foundation/TypedStreamFormat.h"
#include "Foundation/TypedStreamReader.h"
#include "Foundation/TypedStreamWriter.h"
#include "TestSupport.h"

#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace TypedStreamTestsDetail {

// Takes ints so that values above 0x7f can be listed without narrowing errors; the cast keeps the
// low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// 0x0b is the length 11 of the name after it, and 0x81 0xe8 0x03 is 1000 in the little-endian
// two-byte form, which makes 1 + 1 + 11 + 3 = 16 bytes.
QByteArray headerBytes()
{
    return QByteArray("\x04\x0bstreamtyped\x81\xe8\x03", 16);
}

// Unequal sides and one odd pixel at (1, 1) let the size and pixel checks notice a picture that
// came back blank or turned.
QByteArray smallPNG()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 255));
    image.setPixel(1, 1, qRgba(255, 0, 0, 255));
    return TestSupport::pngData(image);
}

// Attachments compare by identity; the round trip makes new ones, so runs are compared with
// each attachment replaced by what it carries.
AttributedString withAttachmentsAsFiles(const AttributedString& string)
{
    // Changes go into a copy, so the runs being enumerated stay as they were.
    AttributedString result = string;
    string.enumerateAttribute(NSAttachmentAttributeName, {0, string.length()}, [&](const QVariant& value, NSRange run, bool*) {
        if (value.metaType() != QMetaType::fromType<Ref<TextAttachment>>())
            return;
        const Ref<TextAttachment> a = value.value<Ref<TextAttachment>>();
        // QImage compares by pixels, so equality of these lists looks at content.
        result.addAttribute(NSAttachmentAttributeName, QVariantList{a->fileName(), a->contents(), a->image()}, run);
    });
    return result;
}

TextAttributes fontAttributes(const char* name, qreal size)
{
    return {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QString::fromLatin1(name), size))}};
}

// Ranges count UTF-16 units: the emoji fills 19 and 20 as a surrogate pair, so "link" starts at 22
// and "shadowed" covers 27 to 34. An edit to the text has to move the ranges after it. The
// attributes cover different words, which gives the archive many runs with differing dictionaries.
AttributedString richText()
{
    AttributedString s(QStringLiteral("Plain bold red\ttab 😀 link shadowed"), fontAttributes("Helvetica", 12));
    s.addAttributes(fontAttributes("Helvetica-Bold", 18.5), {6, 4});
    s.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(Color::colorWithCalibratedRed(1, 0, 0, 0.5)), {11, 3});
    ParagraphStyle style;
    style.setAlignment(NSCenterTextAlignment);
    style.setTabStops({TextTab(NSLeftTabStopType, 36), TextTab(NSDecimalTabStopType, 100.5)});
    style.setParagraphSpacing(6);
    style.setLineSpacing(1.5);
    style.setHeadIndent(4);
    style.setTailIndent(-8);
    style.setHyphenationFactor(0.5f);
    style.setBaseWritingDirection(NSWritingDirectionRightToLeft);
    style.setLineBreakMode(NSLineBreakByTruncatingTail);
    s.addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(style), {0, s.length()});
    s.addAttribute(NSUnderlineStyleAttributeName, NSUnderlineStyleDouble | NSUnderlinePatternDash, {0, 5});
    s.addAttribute(NSSuperscriptAttributeName, 1, {15, 3});
    s.addAttribute(NSKernAttributeName, 1.5, {19, 2});
    // A float over the first letter of the superscript range splits "tab" into two runs, and
    // together with the double used for kerning it sends both real types through the archive.
    s.addAttribute(NSBaselineOffsetAttributeName, 2.5f, {15, 1});
    s.addAttribute(NSLinkAttributeName, QUrl(QStringLiteral("https://example.org/a?b=c d")), {22, 4});
    s.addAttribute(NSShadowAttributeName, QVariant::fromValue(Shadow(QSizeF(2, -3), 4, QColor(0, 0, 0, 85))), {27, 8});
    return s;
}

// Archives the root, reads it back, and archives what was read: the second archive must be
// byte for byte the first.
QVariant roundTrip(const QVariant& root, QByteArray* archive = nullptr)
{
    // The checks below do not stop the function, so a failed read still returns its invalid
    // variant; a caller that needs a certain type has to check for it.
    KMError error;
    const QByteArray first = archivedDataWithRootObject(root, &error);
    EXPECT_TRUE(error.isNull()) << error.displayString().toStdString();
    const QVariant read = unarchiveObjectWithData(first, &error);
    EXPECT_TRUE(error.isNull()) << error.displayString().toStdString();
    // Comparing bytes finds losses that value equality can hide: an object shared on writing but
    // read back as two copies would be written twice here.
    EXPECT_EQ(archivedDataWithRootObject(read), first) << "write-read-write is not byte-stable";
    if (archive)
        *archive = first;
    return read;
}

TEST(TypedStream, AttributedStringsRoundTripExactlyAndByteStable)
{
    // Two runs of three characters fill "colour", the second with a half-alpha variant as its
    // background, so a colour kind is archived under two keys.
    auto colored = [](const Color& c) {
        AttributedString s(QStringLiteral("colour"));
        s.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(c), {0, 3});
        s.addAttribute(NSBackgroundColorAttributeName, QVariant::fromValue(c.colorWithAlphaComponent(0.5)), {3, 3});
        return s;
    };
    QImage pattern(2, 2, QImage::Format_ARGB32);
    pattern.fill(Qt::blue);
    pattern.setPixel(0, 0, qRgba(255, 255, 0, 128));
    AttributedString attachmentText(QStringLiteral("see  here"));
    // The empty range at 4 makes this an insertion, so the attachment lands between the two
    // spaces.
    attachmentText.replaceCharactersInRange({4, 0}, attributedStringWithAttachment(makeRef<TextAttachment>(QStringLiteral("Picture.png"), smallPNG())));

    const struct Case {
        const char* name;
        AttributedString string;
    } cases[] = {
        {"empty", AttributedString()},
        {"plain, no attributes", AttributedString(QStringLiteral("Hello"))},
        {"fonts, paragraph style, underline, superscript, kern, link, shadow", richText()},
        {"calibrated RGB", colored(Color::colorWithCalibratedRed(0.25, 0.5, 0.75, 0.5))},
        {"device RGB", colored(Color::colorWithDeviceRed(1, 0.5, 0, 1))},
        {"calibrated grey", colored(Color::colorWithCalibratedWhite(0.25, 0.5))},
        {"device grey", colored(Color::colorWithDeviceWhite(0.75))},
        {"CMYK", colored(Color::colorWithDeviceCyan(0.125, 0.25, 0.5, 0.0625, 0.5))},
        {"named", colored(Color::namedColor(QStringLiteral("Crayons"), QStringLiteral("Banana"), Color::colorWithCalibratedRed(1, 1, 0.5, 0.5)))},
        {"pattern", colored(Color::colorWithPatternImage(pattern))},
        {"image attachment", attachmentText},
        {"string link and nested values",
         AttributedString(QStringLiteral("x"), {{NSLinkAttributeName, QStringLiteral("mailto:a@b")},
                                                {QStringLiteral("UserData"), QVariantMap{{QStringLiteral("list"), QVariantList{true, 7u, qint64(-5), QByteArray("\0\1", 2), 0.0, -0.0}}}}})},
    };
    for (const Case& c : cases) {
        const QVariant read = roundTrip(QVariant::fromValue(c.string));
        // The type is asserted first because value() on a variant of another type gives a default
        // AttributedString, which would match the "empty" case and hide a failed read.
        ASSERT_EQ(read.metaType(), QMetaType::fromType<AttributedString>()) << c.name;
        EXPECT_EQ(withAttachmentsAsFiles(read.value<AttributedString>()), withAttachmentsAsFiles(c.string)) << c.name;
    }
}

TEST(TypedStream, ImageAttachmentKeepsItsFileNameContentsAndPicture)
{
    const QByteArray png = smallPNG();
    AttributedString text = attributedStringWithAttachment(makeRef<TextAttachment>(QStringLiteral("Picture.png"), png));
    const std::optional<AttributedString> read = unarchiveAttributedString(archivedDataWithRootObject(text));
    ASSERT_TRUE(read);
    const auto attachment = read->attributeAtIndex(NSAttachmentAttributeName, 0).value<Ref<TextAttachment>>();
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->fileName(), QStringLiteral("Picture.png"));
    EXPECT_EQ(attachment->contents(), png);
    // Size and the odd pixel show that the picture can be used after reading, beyond its file
    // bytes having been kept.
    EXPECT_EQ(attachment->image().size(), QSize(3, 2));
    EXPECT_EQ(attachment->image().pixel(1, 1), qRgba(255, 0, 0, 255));

    // A picture without file contents travels as PNG.
    auto pictureOnly = makeRef<TextAttachment>();
    // Neither a name nor contents are set, so the 4 by 4 size checked at the end has to come from
    // the picture itself.
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    pictureOnly->setImage(picture);
    const auto again = unarchiveAttributedString(archivedDataWithRootObject(attributedStringWithAttachment(pictureOnly)));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->attributeAtIndex(NSAttachmentAttributeName, 0).value<Ref<TextAttachment>>()->image().size(), QSize(4, 4));
}

TEST(TypedStream, TextStorageRootRoundTripsAsATextStorage)
{
    auto storage = makeRef<TextStorage>(richText());
    const QVariant read = roundTrip(QVariant::fromValue(Ref<TextStorage>(storage)));
    ASSERT_EQ(read.metaType(), QMetaType::fromType<Ref<TextStorage>>());
    // The storage read back is a new object, so the texts inside are compared, not the references.
    EXPECT_EQ(read.value<Ref<TextStorage>>()->attributedString(), storage->attributedString());
    // A storage root is also accepted where an attributed string is asked for. An empty optional
    // compares unequal to a string, so a failed read fails here without a separate check.
    EXPECT_EQ(unarchiveAttributedString(archivedDataWithRootObject(QVariant::fromValue(Ref<TextStorage>(storage)))),
              storage->attributedString());
}

TEST(TypedStream, SharedObjectsAreWrittenOnceAndReferencedAfter)
{
    // Two different run dictionaries share one font; three runs share two dictionaries; one
    // attachment object stands twice.
    auto attachment = makeRef<TextAttachment>(QStringLiteral("a.png"), smallPNG());
    // One font covers the text before the edits; the underline on 3 and 4 then gives "bb" a
    // different dictionary that still refers to that font.
    AttributedString s(QStringLiteral("aaXbbX"), fontAttributes("Courier", 10));
    s.addAttribute(NSUnderlineStyleAttributeName, 1, {3, 2});
    s.replaceCharactersInRange({2, 1}, attributedStringWithAttachment(attachment));
    s.replaceCharactersInRange({5, 1}, attributedStringWithAttachment(attachment));
    // Kerning makes the second attachment's dictionary differ from the first one's, so the
    // attachment must be shared as an object and not merely as part of a shared dictionary.
    s.addAttribute(NSKernAttributeName, 2.0, {5, 1});
    QByteArray archive;
    const AttributedString read = roundTrip(QVariant::fromValue(s), &archive).value<AttributedString>();
    // Counting in the raw bytes shows the sharing directly: one font blob, one attribute key and
    // one file name, though more than one dictionary uses them.
    EXPECT_EQ(archive.count(ArchivedText::fontNameBlob(QStringLiteral("Courier"))), 1);
    EXPECT_EQ(archive.count("NSAttachment"), 1);
    EXPECT_EQ(archive.count("a.png"), 1);
    const auto first = read.attributeAtIndex(NSAttachmentAttributeName, 2).value<Ref<TextAttachment>>();
    const auto second = read.attributeAtIndex(NSAttachmentAttributeName, 5).value<Ref<TextAttachment>>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
}

// The layout the platform writes for a two-character string without attributes: header,
// classes with their versions and superclasses, shared strings and objects by reference.
TEST(TypedStream, PlainStringArchiveHasThePlatformLayout)
{
    QByteArray expected = headerBytes();
    // 0x84 announces something new. The first introduces the encoding string "@" of length 1; the
    // next three introduce the object, its class and the class name, whose length 0x12 is 18. The
    // final 0x00 is the class version.
    expected += bytes({0x84, 0x01, '@', 0x84, 0x84, 0x84, 0x12}) + "NSAttributedString" + bytes({0x00});
    // The superclass follows in the same form, and 0x85 ends the chain where there is no further
    // superclass.
    expected += bytes({0x84, 0x84, 0x08}) + "NSObject" + bytes({0x00, 0x85});
    // 0x92 refers to string 0, the "@" seen before. 0x94 is 0x92 + 2, entry 2 of the object table:
    // the root is 0, NSAttributedString 1 and NSObject 2, so the superclass is not spelled out
    // again.
    expected += bytes({0x92, 0x84, 0x84, 0x84, 0x08}) + "NSString" + bytes({0x01, 0x94});
    expected += bytes({0x84, 0x01, '+', 0x02, 'H', 'i', 0x86});
    // One run: dictionary number 1 over 2 characters. The dictionary itself comes right after.
    expected += bytes({0x84, 0x02, 'i', 'I', 0x01, 0x02});
    expected += bytes({0x92, 0x84, 0x84, 0x84, 0x0c}) + "NSDictionary" + bytes({0x00, 0x94});
    // A count of zero entries, then one 0x86 closes the dictionary and another closes the root.
    expected += bytes({0x84, 0x01, 'i', 0x00, 0x86, 0x86});
    EXPECT_EQ(archivedDataWithRootObject(AttributedString(QStringLiteral("Hi"))).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(unarchiveAttributedString(expected), AttributedString(QStringLiteral("Hi")));
}

TEST(TypedStream, CompactIntegersAndRealsReadInEveryForm)
{
    struct Case {
        QByteArray encoded;
        qint64 value;
    };
    // A single byte from 0x92 up is negative when read as signed: 0x92 - 256 = -110, the lowest
    // value that fits one byte. -111 would be 0x91, which belongs to the tags, so it takes 0x81
    // and two little-endian bytes. 0x82 leads four bytes.
    const Case integers[] = {
        {bytes({0x05}), 5},
        {bytes({0x7f}), 127},
        {bytes({0x92}), -110},
        {bytes({0x81, 0x34, 0x12}), 0x1234},
        {bytes({0x81, 0x91, 0xff}), -111},
        {bytes({0x82, 0x78, 0x56, 0x34, 0x12}), 0x12345678},
        {bytes({0x82, 0x00, 0x00, 0x00, 0x80}), std::numeric_limits<qint32>::min()},
    };
    for (const Case& c : integers) {
        // The reader gets bare bytes with no header and takes them as little-endian.
        TypedStreamReader reader(c.encoded);
        qint64 value = 0;
        EXPECT_TRUE(reader.readSigned(32, &value)) << c.encoded.toHex().constData();
        EXPECT_EQ(value, c.value) << c.encoded.toHex().constData();
        TypedStreamWriter writer;
        writer.writeSigned(c.value);
        // The writer's data starts with the header, which is cut off here; the rest shows that the
        // writer picks the same short form.
        EXPECT_EQ(writer.data().mid(headerBytes().size()), c.encoded);
    }
    // Unsigned types read a byte above 0x91 as its unsigned value; tags never read as integers.
    quint64 u = 0;
    TypedStreamReader unsignedByte(bytes({0xc8}));
    EXPECT_TRUE(unsignedByte.readUnsigned(8, &u));
    EXPECT_EQ(u, 200u);
    qint64 s = 0;
    TypedStreamReader tag(bytes({0x90}));
    EXPECT_FALSE(tag.readSigned(32, &s));
    // 0x81 0x00 0x01 is 0x0100 = 256; the read has to fail, not drop the high byte.
    TypedStreamReader tooWide(bytes({0x81, 0x00, 0x01}));
    EXPECT_FALSE(tooWide.readSigned(8, &s)) << "256 does not fit a char";

    for (const double d : {0.5, 3.0, -0.0, 1e10, -2.25, std::nan("")}) {
        TypedStreamWriter writer;
        writer.writeDouble(d);
        writer.writeFloat(float(d));
        TypedStreamReader reader(writer.data());
        double readD = 0;
        float readF = 0;
        // Reads have to follow the order of the writes, header first; && keeps that order and
        // stops at the first failure.
        ASSERT_TRUE(reader.readHeader() && reader.readDouble(&readD) && reader.readFloat(&readF)) << d;
        // memcmp is needed because == would accept 0.0 in place of -0.0 and would reject a NaN
        // that came back unchanged.
        EXPECT_EQ(std::memcmp(&readD, &d, sizeof d), 0) << d;
        const float f = float(d);
        EXPECT_EQ(std::memcmp(&readF, &f, sizeof f), 0) << d;
        EXPECT_TRUE(reader.atEnd());
    }
}

TEST(TypedStream, BigEndianStreamsRead)
{
    // "typedstream" in place of "streamtyped" marks the other byte order, and 1000 is now stored
    // as 0x03 0xe8.
    QByteArray big("\x04\x0btypedstream\x81\x03\xe8", 16);
    // 0x83 leads a four-byte real, here 0x3fc00000 = 1.5, and 0x81 leads the two-byte integer
    // 0x1234.
    big += bytes({0x83, 0x3f, 0xc0, 0x00, 0x00, 0x81, 0x12, 0x34});
    TypedStreamReader reader(big);
    float f = 0;
    qint64 i = 0;
    ASSERT_TRUE(reader.readHeader());
    ASSERT_TRUE(reader.readFloat(&f) && reader.readSigned(16, &i));
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(i, 0x1234);
}

// Writes an archive whose root object has the given class chain and whose contents come from
// the callback; lets tests make archives the encoder never writes.
QByteArray handMadeArchive(const QList<TypedStreamWriter::ClassInfo>& chain,
                           const std::function<void(TypedStreamWriter&)>& contents)
{
    TypedStreamWriter w;
    // The callback runs while the root is open, so it must end any object it begins; otherwise the
    // endObject below would close the wrong one.
    w.writeEncoding("@");
    w.beginObject(chain);
    contents(w);
    w.endObject();
    return w.data();
}

// Attributed-string contents: the string "Hi" and one run with an empty dictionary, or with
// whatever dictionary writer the test gives.
// A string object in a group of its own.
void writeString(TypedStreamWriter& w, QByteArrayView utf8)
{
    w.writeEncoding("@");
    // The chain goes from the class up to its root. The characters after "+" carry a length but no
    // 0x84 tag, as the layout test shows.
    w.beginObject({{"NSString", 1}, {"NSObject", 0}});
    w.writeEncoding("+");
    w.writeUnsharedString(utf8);
    w.endObject();
}

// The string "Hi" of an attributed string and one run of the given dictionary number and length.
void hiAndRun(TypedStreamWriter& w, qint64 dictionaryNumber, quint64 runLength)
{
    writeString(w, "Hi");
    // One encoding covers both values, so the signed number and the unsigned length must follow in
    // this order.
    w.writeEncoding("iI");
    w.writeSigned(dictionaryNumber);
    w.writeUnsigned(runLength);
}

void hiContents(TypedStreamWriter& w, const std::function<void(TypedStreamWriter&)>& dictionaryEntries = {})
{
    // Number 1 names the first dictionary, which is the object written next.
    hiAndRun(w, 1, 2);
    w.writeEncoding("@");
    w.beginObject({{"NSDictionary", 0}, {"NSObject", 0}});
    w.writeEncoding("i");
    // A callback has to write exactly one key and one value, because the count before it is 1. An
    // empty std::function tests false and gives an empty dictionary.
    if (dictionaryEntries) {
        w.writeSigned(1);
        dictionaryEntries(w);
    } else {
        w.writeSigned(0);
    }
    w.endObject();
}

TEST(TypedStream, DocumentTextStorageClassReadsAsTextStorage)
{
    // The first class has its own name and version, so the reader has to go up the chain to
    // NSTextStorage to know what to build.
    const QByteArray archive = handMadeArchive(
        {{"KOTextStorage", 3}, {"NSTextStorage", 0}, {"NSMutableAttributedString", 0}, {"NSAttributedString", 0}, {"NSObject", 0}},
        [](TypedStreamWriter& w) { hiContents(w); });
    KMError error;
    const QVariant read = unarchiveObjectWithData(archive, &error);
    ASSERT_TRUE(error.isNull()) << error.displayString().toStdString();
    ASSERT_EQ(read.metaType(), QMetaType::fromType<Ref<TextStorage>>());
    EXPECT_EQ(read.value<Ref<TextStorage>>()->string(), QStringLiteral("Hi"));
    EXPECT_EQ(unarchiveAttributedString(archive), AttributedString(QStringLiteral("Hi")));
}

TEST(TypedStream, OtherClassesAreRefusedWithAnErrorNamingThem)
{
    const struct Case {
        const char* className;
        QByteArray archive;
    } cases[] = {
        {"NSView", handMadeArchive({{"NSView", 41}, {"NSResponder", 0}, {"NSObject", 0}}, [](TypedStreamWriter&) {})},
        // Deep inside: an attribute value of a class never read.
        {"NSImage", handMadeArchive({{"NSAttributedString", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) {
             // The inner w is the same writer as the outer one; the lambda supplies the key and
             // the value of the single entry that hiContents counts.
             hiContents(w, [](TypedStreamWriter& w) {
                 writeString(w, "NSAttachment");
                 w.writeEncoding("@");
                 // The object has no contents, so its class alone has to cause the refusal, two
                 // levels below the root.
                 w.beginObject({{"NSImage", 0}, {"NSObject", 0}});
                 w.endObject();
             });
         })},
    };
    for (const Case& c : cases) {
        KMError error;
        EXPECT_FALSE(unarchiveObjectWithData(c.archive, &error).isValid()) << c.className;
        EXPECT_EQ(error.domain(), TypedStreamErrorDomain);
        EXPECT_EQ(error.code(), TypedStreamUnsupportedClassError) << c.className;
        EXPECT_EQ(error.userInfo().value(TypedStreamClassNameKey).toString(), QLatin1String(c.className));
        EXPECT_TRUE(error.localizedFailureReason().contains(QLatin1String(c.className)));
    }
}

TEST(TypedStream, DamagedStructureGivesAnErrorNeverACrash)
{
    // This is the string of the layout test, whose last six bytes are 84 01 'i' 00 86 86. Dropping
    // five of them leaves a 0x84 with nothing behind it.
    const QByteArray valid = archivedDataWithRootObject(AttributedString(QStringLiteral("Hi")));
    auto nested = [](int depth) {
        TypedStreamWriter w;
        for (int i = 0; i < depth; ++i) {
            w.writeEncoding("@");
            w.beginObject({{"NSArray", 0}, {"NSObject", 0}});
            w.writeEncoding("i");
            // The innermost array is empty and the others hold one element: nested(3) writes the
            // counts 1, 1, 0 and then ends three objects.
            w.writeSigned(i + 1 < depth ? 1 : 0);
        }
        for (int i = 0; i < depth; ++i)
            w.endObject();
        return w.data();
    };
    const struct Case {
        const char* name;
        QByteArray archive;
        int code;
    } cases[] = {
        {"empty data", QByteArray(), TypedStreamCorruptError},
        {"not an archive", QByteArray("{\\rtf1 hello}"), TypedStreamCorruptError},
        {"truncated inside", valid.left(valid.size() - 5), TypedStreamCorruptError},
        {"trailing bytes", valid + bytes({0x00}), TypedStreamCorruptError},
        {"run longer than the text", handMadeArchive({{"NSAttributedString", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) { hiAndRun(w, 1, 3); }), TypedStreamCorruptError},
        {"run names a dictionary never read", handMadeArchive({{"NSAttributedString", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) { hiAndRun(w, 7, 2); }), TypedStreamCorruptError},
        {"object refers to itself", handMadeArchive({{"NSArray", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) {
             w.writeEncoding("i");
             w.writeSigned(1);
             w.writeEncoding("@");
             // Number 0 is the root array, which is still unfinished when its own element refers
             // to it.
             w.writeObjectReference(0);
         }), TypedStreamCorruptError},
        {"reference past the table", handMadeArchive({{"NSArray", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) {
             w.writeEncoding("i");
             w.writeSigned(1);
             w.writeEncoding("@");
             w.writeObjectReference(5000);
         }), TypedStreamCorruptError},
        {"object reference names a class", handMadeArchive({{"NSArray", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) {
             w.writeEncoding("i");
             w.writeSigned(1);
             w.writeEncoding("@");
             // Number 1 is the NSArray class: the entry exists but is not an object that can be an
             // element.
             w.writeObjectReference(1);
         }), TypedStreamCorruptError},
        {"huge dictionary count", handMadeArchive({{"NSDictionary", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) {
             w.writeEncoding("i");
             // This is the largest 32-bit count, with no entries behind it.
             w.writeSigned(std::numeric_limits<qint32>::max());
         }), TypedStreamCorruptError},
        {"huge data length", handMadeArchive({{"NSData", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) {
             w.writeEncoding("i");
             // 1 << 30 equals the 1073741824 in the encoding, so the two lengths agree and just
             // the bytes are missing.
             w.writeSigned(1 << 30);
             w.writeEncoding("[1073741824c]");
         }), TypedStreamCorruptError},
        {"file wrapper outside an attachment", handMadeArchive({{"NSFileWrapper", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) {
             // The expected code is corrupt, not unsupported: the class is known but stands in the
             // wrong place.
             w.writeEncoding("@");
             w.writeNil();
             w.writeEncoding("@");
             w.writeNil();
         }), TypedStreamCorruptError},
        {"number of an unreadable type", handMadeArchive({{"NSNumber", 0}, {"NSValue", 0}, {"NSObject", 0}}, [](TypedStreamWriter& w) {
             w.writeEncoding("*");
             // The string gives the type of the value to come, and a structure of two doubles is
             // not a number.
             w.writeCString("{CGPoint=dd}");
         }), TypedStreamCorruptError},
        {"nesting too deep", nested(kMaxArchiveNestingDepth + 1), TypedStreamLimitError},
    };
    for (const Case& c : cases) {
        KMError error;
        EXPECT_FALSE(unarchiveObjectWithData(c.archive, &error).isValid()) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.displayString().toStdString();
    }
    // One level less must still read, which pins the limit to exactly kMaxArchiveNestingDepth.
    EXPECT_TRUE(unarchiveObjectWithData(nested(kMaxArchiveNestingDepth)).isValid());
}

TEST(TypedStream, AttachmentFileNamesCannotLeaveTheirFolder)
{
    // The name goes into the attachment as stored and must come out as read: the last path
    // component, or nothing when that component is "..".
    const struct Case {
        const char* stored;
        const char* read;
    } cases[] = {
        {"../../etc/passwd", "passwd"},
        {"/tmp/x.png", "x.png"},
        {"..", ""},
        {"Picture.png", "Picture.png"},
    };
    for (const Case& c : cases) {
        auto attachment = makeRef<TextAttachment>(QString::fromUtf8(c.stored), QByteArray("data"));
        const auto read = unarchiveAttributedString(archivedDataWithRootObject(attributedStringWithAttachment(attachment)));
        ASSERT_TRUE(read) << c.stored;
        EXPECT_EQ(read->attributeAtIndex(NSAttachmentAttributeName, 0).value<Ref<TextAttachment>>()->fileName(),
                  QString::fromUtf8(c.read));
    }
}

TEST(TypedStream, ValuesWithoutAnArchivedFormAreRefusedWhenWriting)
{
    // Unsupported values stand as the root, in a list, in a map and as an attribute. 1 << 40 does
    // not fit 32 bits, while a small qint64 such as -5 is archived in the round-trip test.
    const QVariant cases[] = {
        QVariant(),
        QVariant(QPointF(1, 2)),
        QVariant::fromValue(qint64(1) << 40),
        QVariant(QVariantList{QVariant()}),
        QVariant(QVariantMap{{QStringLiteral("k"), QVariant()}}),
        QVariant::fromValue(AttributedString(QStringLiteral("x"), {{QStringLiteral("k"), QSizeF(1, 1)}})),
    };
    for (const QVariant& value : cases) {
        KMError error;
        // A bad value deep inside must leave the whole result empty, with no partial archive.
        EXPECT_TRUE(archivedDataWithRootObject(value, &error).isEmpty()) << value.typeName();
        EXPECT_EQ(error.domain(), TypedStreamErrorDomain);
    }
}

// Random byte changes and truncations of a rich archive: every result is a value or an error.
TEST(TypedStream, MutatedArchivesNeverCrash)
{
    AttributedString text = richText();
    text.appendAttributedString(attributedStringWithAttachment(makeRef<TextAttachment>(QStringLiteral("p.png"), smallPNG())));
    text.addAttribute(NSStrokeColorAttributeName, QVariant::fromValue(Color::colorWithDeviceCyan(0.5, 0, 0, 0, 0.5)), {0, 4});
    const QByteArray valid = archivedDataWithRootObject(QVariant::fromValue(Ref<TextStorage>(makeRef<TextStorage>(text))));
    // The loop takes random numbers modulo the data size, so an empty archive would divide by
    // zero.
    ASSERT_FALSE(valid.isEmpty());
    constexpr int kIterations = 10000;
    // Damaged pictures inside make the image decoder complain; the complaints are expected.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Bytes with a meaning in the format: 0x81 to 0x83 lead longer numbers, 0x84 to 0x86 mean new,
    // nil and end, and 0x92 is the first reference. The others are extremes and neighbours.
    const quint8 interesting[] = {0x00, 0x01, 0x7f, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x92, 0xff};
    // The fixed seed, with modulo in place of a standard distribution, gives the same mutations
    // under different standard libraries, so a reported iteration can be repeated.
    std::mt19937 random(20261212);
    int readable = 0;
    for (int i = 0; i < kIterations; ++i) {
        QByteArray data = valid;
        const int kind = int(random() % 4);
        // Kind 0 cuts the tail, 1 removes up to eight bytes, 2 writes bytes from the table above
        // and 3 writes arbitrary ones.
        if (kind == 0) {
            data.truncate(qsizetype(random() % quint32(data.size())));
        } else if (kind == 1) {
            // remove() stops at the end of the data, so a start close to the end needs no bound.
            data.remove(qsizetype(random() % quint32(data.size())), 1 + qsizetype(random() % 8));
        } else {
            const int changes = 1 + int(random() % 4);
            for (int k = 0; k < changes; ++k) {
                const qsizetype at = qsizetype(random() % quint32(data.size()));
                data[at] = char(kind == 2 ? interesting[random() % std::size(interesting)] : random() % 256);
            }
        }
        KMError error;
        const QVariant read = unarchiveObjectWithData(data, &error);
        // Exactly one must hold: a value without an error, or an error without a value.
        EXPECT_NE(read.isValid(), !error.isNull()) << "iteration " << i;
        readable += read.isValid();
    }
    // The handler is global to the process; left in place, it would silence Qt messages in later
    // tests.
    qInstallMessageHandler(previous);
    // Most changes to text bytes and numbers still read; most structural ones do not.
    EXPECT_GT(readable, 0);
    // The two bounds together show that the mutations reach both outcomes.
    EXPECT_LT(readable, kIterations);
}

TEST(TypedStream, FontNamesReadInTheirStoredForms)
{
    using ArchivedText::fontNameFromBlob;
    // The size is passed in because the blobs contain zero bytes, where a constructor looking for
    // a terminator would stop.
    const auto blob = [](const char* bytes, qsizetype size) { return QByteArray(bytes, size); };
    // As archives written elsewhere hold them: one byte per character, UTF-16 big-endian after
    // its mark, both padded to four bytes; and the little-endian mark.
    EXPECT_EQ(fontNameFromBlob(blob("\x05\0\0\0\x09\0\0\0Helvetica\0\0\0", 20)), QStringLiteral("Helvetica"));
    // Kind 6, then a byte count of 8: two for the mark and two for each of the three letters. Kind
    // and count are little-endian even though the letters are big-endian.
    EXPECT_EQ(fontNameFromBlob(blob("\x06\0\0\0\x08\0\0\0\xfe\xff\0G\0i\0l", 16)), QStringLiteral("Gil"));
    // The count is 6, so the last two zero bytes are padding and must not reach the name.
    EXPECT_EQ(fontNameFromBlob(blob("\x06\0\0\0\x06\0\0\0\xff\xfeG\0i\0\0\0", 16)), QStringLiteral("Gi"));
    EXPECT_EQ(fontNameFromBlob(ArchivedText::fontNameBlob(QStringLiteral("Zapf Dingbats \u00e9"))),
              QStringLiteral("Zapf Dingbats \u00e9"));
    EXPECT_EQ(ArchivedText::fontNameBlob(QStringLiteral("Gil")).size() % 4, 0);
    // Damaged: too short, a count beyond the bytes, an odd UTF-16 count, an unknown kind.
    EXPECT_FALSE(fontNameFromBlob(blob("\x05\0\0\0", 4)));
    // The count promises 255 bytes where three are left.
    EXPECT_FALSE(fontNameFromBlob(blob("\x05\0\0\0\xff\0\0\0Hel", 11)));
    EXPECT_FALSE(fontNameFromBlob(blob("\x06\0\0\0\x03\0\0\0\xfe\xff\0\0", 12)));
    EXPECT_FALSE(fontNameFromBlob(blob("\x09\0\0\0\x01\0\0\0H\0\0\0", 12)));
}

} // namespace TypedStreamTestsDetail
