// What the property-list readers and writer do with input built to cost far more than its size,
// and with values at the edges of what each form can carry.
#include "Foundation/PropertyList.h"

#include "BinaryPropertyListBuilder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstring>

namespace PropertyListLimitsTestDetail {

using BinaryPropertyListBuilder::counted;

QByteArray be(quint64 value, int width) { return BinaryPropertyListBuilder::bigEndian(value, width); }

// References two bytes wide throughout.
QByteArray binaryList(const QList<QByteArray>& objects) { return BinaryPropertyListBuilder::bplist(objects, 2); }
QByteArray arrayOf(const QList<quint64>& refs) { return BinaryPropertyListBuilder::arrayOf(refs, 2); }

// An array object 0 holding `references` references to object 1.
QByteArray manyReferencesTo(const QByteArray& object, int references)
{
    return binaryList({arrayOf(QList<quint64>(references, 1)), object});
}

QByteArray utf16String(const QString& text)
{
    QByteArray out = counted(0x6, quint64(text.size()));
    for (QChar c : text)
        out.append(be(c.unicode(), 2));
    return out;
}

QByteArray date(double secondsFrom2001)
{
    quint64 bits;
    std::memcpy(&bits, &secondsFrom2001, sizeof bits);
    return QByteArray(1, char(0x33)) + be(bits, 8);
}

} // namespace PropertyListLimitsTestDetail

using namespace PropertyListLimitsTestDetail;

TEST(PropertyListLimits, BinaryReferencesShareWhatWasDecoded)
{
    const QByteArray text(4096, 'A');
    for (const QByteArray& object : {counted(0x5, 4096) + text, counted(0x4, 4096) + text,
                                     utf16String(QString(2048, QChar(0x263A)))}) {
        KMError error;
        const QVariantList list = PropertyList::read(manyReferencesTo(object, 500), &error).toList();
        ASSERT_EQ(list.size(), 500) << error.displayString().toStdString();
        for (const QVariant& item : list) {
            const void* data = item.typeId() == QMetaType::QString ? static_cast<const void*>(item.toString().constData())
                                                                   : item.toByteArray().constData();
            const void* first = list[0].typeId() == QMetaType::QString
                                    ? static_cast<const void*>(list[0].toString().constData())
                                    : list[0].toByteArray().constData();
            ASSERT_EQ(data, first);
        }
    }
}

TEST(PropertyListLimits, BinaryTreesFarLargerThanTheirInputAreRefused)
{
    // 1,024 references to one 64 KiB string: 64 MiB followed out, from 66 KiB of input.
    const QByteArray amplified = manyReferencesTo(counted(0x5, 1 << 16) + QByteArray(1 << 16, 'A'), 1024);
    // 64 levels, each an array holding the next level twice: 2^64 values followed out.
    QList<QByteArray> chain;
    for (quint64 i = 0; i < 64; ++i)
        chain.append(arrayOf({i + 1, i + 1}));
    chain.append(QByteArray("\x09", 1));
    for (const QByteArray& bytes : {amplified, binaryList(chain)}) {
        KMError error;
        EXPECT_FALSE(PropertyList::read(bytes, &error).isValid());
        EXPECT_EQ(error.code(), PropertyList::ReadCorruptError);
        EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("every reference followed")))
            << error.displayString().toStdString();
    }
    // Within the budget the same shape reads.
    KMError error;
    EXPECT_EQ(PropertyList::read(manyReferencesTo(counted(0x5, 1 << 10) + QByteArray(1 << 10, 'A'), 1024), &error)
                  .toList()
                  .size(),
              1024);
}

TEST(PropertyListLimits, WriteXMLStopsOnTreesBeyondItsLimits)
{
    QVariant tree = true;
    for (int i = 0; i < 64; ++i)
        tree = QVariantList{tree, tree}; // shared: 2^64 values to write
    KMError error;
    EXPECT_TRUE(PropertyList::writeXML(tree, &error, {10000, PropertyList::kMaxWrittenBytes}).isEmpty());
    EXPECT_EQ(error.code(), PropertyList::TooLargeError);

    const QVariant shared = QString(1 << 16, u'x');
    error = KMError();
    EXPECT_TRUE(PropertyList::writeXML(QVariantList(64, shared), &error, {PropertyList::kMaxWrittenValues, 1 << 20})
                    .isEmpty());
    EXPECT_EQ(error.code(), PropertyList::TooLargeError);
    EXPECT_FALSE(PropertyList::writeXML(QVariantList(8, shared), &error, {PropertyList::kMaxWrittenValues, 1 << 20})
                     .isEmpty());
}

// Reading and writing count values alike (keys included, a shared value at each place), so a
// tree at the limit reads and writes and one past it is refused by both, in every form.
TEST(PropertyListLimits, ReadersRefuseWhatTheWriterWouldRefuse)
{
    static_assert(PropertyList::ReadLimits{}.maxValues == PropertyList::WriteLimits{}.maxValues);
    // A dictionary (1) of two keys (2) holding an array (1) of three strings (3) and a number (1).
    const QVariant tree = QVariantMap{{"a", QVariantList{"x", "y", "z"}}, {"b", 1}};
    const QList<QByteArray> forms = {
        PropertyList::writeXML(tree),
        "{ a = (x, y, z); b = 1; }",
        "a = (x, y, z); b = 1;",
        binaryList({QByteArray("\xD2", 1) + be(1, 2) + be(2, 2) + be(3, 2) + be(4, 2),
                    counted(0x5, 1) + "a", counted(0x5, 1) + "b", arrayOf({5, 6, 7}),
                    QByteArray("\x10\x01", 2), counted(0x5, 1) + "x", counted(0x5, 1) + "y",
                    counted(0x5, 1) + "z"}),
    };
    const quint64 values = 8;
    for (const QByteArray& bytes : forms) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        KMError error;
        EXPECT_TRUE(PropertyList::read(bytes, &error, nullptr, {values}).isValid()) << error.displayString().toStdString();
        EXPECT_FALSE(PropertyList::read(bytes, &error, nullptr, {values - 1}).isValid());
        EXPECT_EQ(error.code(), PropertyList::TooLargeError);
        EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("more than 7 values"))) << error.displayString().toStdString();
    }
    KMError error;
    EXPECT_FALSE(PropertyList::writeXML(tree, &error, {values, PropertyList::kMaxWrittenBytes}).isEmpty());
    EXPECT_TRUE(PropertyList::writeXML(tree, &error, {values - 1, PropertyList::kMaxWrittenBytes}).isEmpty());

    // A shared binary object counts at each place it is referenced.
    KMError shared;
    EXPECT_FALSE(PropertyList::read(manyReferencesTo(QByteArray("\x09", 1), 100), &shared, nullptr, {100}).isValid());
    EXPECT_EQ(shared.code(), PropertyList::TooLargeError);
    EXPECT_TRUE(PropertyList::read(manyReferencesTo(QByteArray("\x09", 1), 99), &shared, nullptr, {100}).isValid());
}

// XML text is counted before any of it is parsed, so a tree of far more values than can be kept is
// refused without building it: the early unknown element is never reached. Markup that holds '<'
// without starting a value (comments, CDATA, processing instructions) does not count.
TEST(PropertyListLimits, XMLValuesAreCountedBeforeTheTreeIsBuilt)
{
    QByteArray many = "<plist><array><nonsense/>";
    for (int i = 0; i < 100; ++i)
        many += "<true/>";
    many += "</array></plist>";
    KMError error;
    EXPECT_FALSE(PropertyList::read(many, &error, nullptr, {50}).isValid());
    EXPECT_EQ(error.code(), PropertyList::TooLargeError);

    // The count takes the text in blocks: the markup is shifted across every position in one.
    for (int shift = 0; shift < 40; ++shift) {
        const QByteArray pad(shift, ' ');
        const QByteArray atTheLimit = "<?xml version=\"1.0\"?>" + pad + "<!DOCTYPE plist SYSTEM \"x.dtd\">"
                                      "<plist>" + pad + "<!-- <a><b><c> --><array>" + pad + "<string><![CDATA[<x><y>]]></string>"
                                      + pad + "<?pi <z>?><true/>" + pad + "</array></plist>";
        const QVariant read = PropertyList::read(atTheLimit, &error, nullptr, {3});
        EXPECT_EQ(read, QVariant(QVariantList{QStringLiteral("<x><y>"), true})) << shift << error.displayString().toStdString();
        EXPECT_FALSE(PropertyList::read(atTheLimit, &error, nullptr, {2}).isValid()) << shift;
        EXPECT_EQ(error.code(), PropertyList::TooLargeError) << shift;
    }
}

TEST(PropertyListLimits, XMLAcceptsOnlyUTF8AndUTF16AndNoInternalSubset)
{
    // Entities five deep, ten wide, with '<' spelt "+ADw-" as UTF-7 does.
    QByteArray body = "+ADw-!DOCTYPE plist [+ADw-!ENTITY e0 \"lol\">";
    for (int level = 1; level <= 5; ++level) {
        body += "+ADw-!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            body += "&e" + QByteArray::number(level - 1) + ";";
        body += "\">";
    }
    // Attribute values are expanded even where references in text are not.
    body += "]>+ADw-plist version=\"&e5;\">+ADw-string>x+ADw-/string>+ADw-/plist>";
    const QByteArray plain = "<plist><string>x</string></plist>";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case refused[] = {
        {"UTF-7 entity expansion", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + body},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + plain},
        {"UTF-32", QByteArray("<\0\0\0p\0\0\0", 8)},
        {"internal subset without entities", "<?xml version=\"1.0\"?><!DOCTYPE plist []>" + plain},
        {"internal subset after a quoted system id",
         "<!DOCTYPE plist SYSTEM \"a>b\" [<!ELEMENT plist ANY>]>" + plain},
    };
    for (const Case& c : refused) {
        KMError error;
        EXPECT_FALSE(PropertyList::read(c.bytes, &error).isValid()) << c.name;
        EXPECT_EQ(error.code(), PropertyList::ReadCorruptError) << c.name;
    }
    for (const QByteArray& declaration :
         {QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), QByteArray("<?xml version='1.0'?>"),
          QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>")}) {
        KMError error;
        const QByteArray doctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x.dtd\">";
        EXPECT_EQ(PropertyList::read(declaration + doctype + plain, &error), QVariant(QStringLiteral("x")))
            << declaration.constData() << error.displayString().toStdString();
    }
}

TEST(PropertyListLimits, WhatIsReadCanBeWrittenAndReadBack)
{
    const QString bom = QStringLiteral("\uFEFF");
    // Keys "\uFEFFk" and "k", values with a leading U+FEFF, U+FFFE and U+FFFF, from UTF-16 text.
    const QByteArray dict = QByteArray("\xD3", 1) + be(1, 2) + be(2, 2) + be(3, 2) + be(4, 2) + be(5, 2) + be(6, 2);
    const QByteArray binary = binaryList({dict, utf16String(bom + u'k'), utf16String(QStringLiteral("k")),
                                          utf16String(QStringLiteral("\uFFFEx")), utf16String(bom + u'v'),
                                          utf16String(QStringLiteral("w\uFFFF")), date(252423993599.0)});
    KMError error;
    const QVariantMap read = PropertyList::read(binary, &error).toMap();
    ASSERT_EQ(read.size(), 3) << error.displayString().toStdString();
    EXPECT_EQ(read.value(bom + u'k'), QVariant(bom + u'v'));
    EXPECT_EQ(read.value(QStringLiteral("k")).toString(), QStringLiteral("w\uFFFF"));
    const QByteArray xml = PropertyList::writeXML(read, &error);
    const QVariantMap back = PropertyList::read(xml, &error).toMap();
    ASSERT_EQ(back.size(), 3) << error.displayString().toStdString() << xml.constData();
    EXPECT_EQ(back.value(bom + u'k'), QVariant(bom + u'v'));
    EXPECT_EQ(back.value(QStringLiteral("k")), QVariant(QStringLiteral("w\uFFFD")));
    EXPECT_EQ(back.value(QStringLiteral("\uFFFDx")).toDateTime(), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));

    // Dates the XML form cannot spell are refused: before year 1 and after year 9999.
    for (double seconds : {-63200000000.0, 252423993600.0}) {
        EXPECT_FALSE(PropertyList::read(binaryList({date(seconds)}), &error).isValid()) << seconds;
        EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("years"))) << seconds;
    }
}

TEST(PropertyListLimits, BinaryUIDsAreUnsigned)
{
    KMError error;
    const QVariantMap uid = PropertyList::read(binaryList({QByteArray("\x87", 1) + be(~quint64(0), 8)}), &error).toMap();
    EXPECT_EQ(uid.value(QStringLiteral("CF$UID")), QVariant::fromValue(~quint64(0))) << error.displayString().toStdString();
    EXPECT_EQ(PropertyList::read(binaryList({QByteArray("\x87", 1) + be(5, 8)})).toMap().value(QStringLiteral("CF$UID")),
              QVariant::fromValue(qint64(5)));
}
