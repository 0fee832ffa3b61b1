/*
 * Exercises the property-list reader and writer on the XML, binary and old ASCII forms, with round
 * trips, bytes from Python's plistlib, hand-built binary files, damaged input and a corpus of
 * outside files. Most tests pass bytes to PropertyList::read and then check the value, the error
 * and sometimes the detected format. One tree of sample values is spelled twice, in C++ and in a
 * Python script, and the two spellings must stay equal. Tests that use the script need python3 and
 * fail without it.
 */
#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListEntryTap.h"
#include "Foundation/PropertyListReaders.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "BinaryPropertyListBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace PropertyListTestDetail {

// The tree that the Python writer below produces; reals are chosen so that its spelling of them
// is also the shortest one.
QVariantMap everyTypeTree()
{
    // These are the byte values 0 to 199, the same as bytes(range(200)) in the script, so the data
    // holds zero bytes and bytes above 0x7F.
    QByteArray bytes;
    for (int i = 0; i < 200; ++i)
        bytes.append(char(i));
    QVariantMap nested{{QStringLiteral("deeper"), QVariantList{QByteArray(), 3.5}}};
    // This must match the tree in the script below entry for entry, because the tests compare
    // plistlib's output with it both as values and as text. Integers are qint64 because that is
    // the type the comparisons expect from the reader; the two extremes are the ends of its range.
    return QVariantMap{
        {QStringLiteral("string"), QStringLiteral("Gr\u00FC\u00DFe & <tags> \u2603")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("int"), qint64(42)},
        {QStringLiteral("neg"), qint64(-7)},
        {QStringLiteral("big"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("small"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("real"), 0.1},
        {QStringLiteral("bool_t"), true},
        {QStringLiteral("bool_f"), false},
        {QStringLiteral("date"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {QStringLiteral("data"), bytes},
        {QStringLiteral("array"), QVariantList{qint64(1), QStringLiteral("two"), QVariantList(), QVariantMap()}},
        {QStringLiteral("dict"), QVariantMap{{QStringLiteral("nested"), nested}}},
    };
}

constexpr char kPythonTree[] = R"(
import plistlib, sys, datetime
tree = {
    'string': 'Gr\u00fc\u00dfe & <tags> \u2603', 'empty': '', 'int': 42, 'neg': -7,
    'big': 2**63 - 1, 'small': -2**63, 'real': 0.1, 'bool_t': True, 'bool_f': False,
    'date': datetime.datetime(2026, 1, 2, 3, 4, 5), 'data': bytes(range(200)),
    'array': [1, 'two', [], {}], 'dict': {'nested': {'deeper': [b'', 3.5]}},
}
fmt = plistlib.FMT_BINARY if sys.argv[1] == 'binary' else plistlib.FMT_XML
sys.stdout.buffer.write(plistlib.dumps(tree, fmt=fmt))
)";

// Runs a Python script (argument: form) and answers its standard output; a different writer
// than ours, so the fixtures test reading, not our writer agreeing with itself.
QByteArray runPython(const char* script, const QString& argument)
{
    // The script is passed on the command line, so no script file is needed. Both output forms
    // come back as raw bytes, with no text decoding in between.
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), argument});
    // A missing interpreter, a run longer than 60 seconds or a nonzero exit code gives empty
    // bytes. Callers must check for that first, or a missing python3 would look like a reader
    // fault.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return python.readAllStandardOutput();
}

// NaN is unequal to itself, so two NaN doubles need their own test. Only the top-level values are
// looked at this way; a NaN inside a list or map still goes through the plain comparison.
bool sameTree(const QVariant& a, const QVariant& b)
{
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    return a == b;
}

} // namespace PropertyListTestDetail

// The writer's text goes straight back into the reader, so this shows that the two agree. The
// comparisons with plistlib further down show that they agree with others too.
TEST(PropertyListXML, RoundTripsEveryValueType)
{
    QVariantMap tree = PropertyListTestDetail::everyTypeTree();
    // XML parsers turn a literal carriage return and newline into one newline, so the "\r\n"
    // survives only if the writer spells the carriage return as a character reference. The reals
    // cover a whole number, a very small one, the largest finite double and both infinities.
    tree.insert(QStringLiteral("specials"),
                QVariantList{QStringLiteral("line\r\nend\ttab"), 1.0, -0.0, 1e-300, 1.7976931348623157e308,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()});
    KMError error;
    const QByteArray xml = PropertyList::writeXML(tree, &error);
    ASSERT_TRUE(error.isNull()) << error.displayString().toStdString();
    // Starting from Binary makes the format check below depend on the reader really setting it.
    PropertyList::Format format = PropertyList::Format::Binary;
    const QVariant back = PropertyList::read(xml, &error, &format);
    ASSERT_TRUE(error.isNull()) << error.displayString().toStdString();
    EXPECT_EQ(format, PropertyList::Format::XML);
    EXPECT_EQ(back, QVariant(tree));

    // NaN is read on its own because one inside the tree would make the whole comparison above
    // fail, even if it had been read correctly.
    const QVariant nan = PropertyList::read(PropertyList::writeXML(std::nan("")));
    EXPECT_TRUE(PropertyListTestDetail::sameTree(nan, std::nan("")));
}

// Characters XML 1.0 cannot carry (controls, unpaired surrogates) are written as U+FFFD, never
// as a '?' or a byte no reader accepts; a pair of surrogates stays one character.
TEST(PropertyListXML, WritesUnsayableCharactersAsReplacementCharacters)
{
    // Together, high then low, these two units spell U+1F600. Either one alone, or the two in
    // reverse order, is unpaired.
    const QChar high(0xD83D), low(0xDE00);
    // Low before high gives two replacement characters, since neither unit finds its partner. The
    // last case is the control: the proper pair must come back unchanged.
    const struct {
        QString written;
        QString readBack;
    } cases[] = {
        {QStringLiteral("a") + QChar(0x18) + QStringLiteral("b"), QStringLiteral("a\uFFFDb")},
        {QStringLiteral("x") + high, QStringLiteral("x\uFFFD")},
        {QString(low) + QStringLiteral("y"), QStringLiteral("\uFFFDy")},
        {QString(low) + high, QStringLiteral("\uFFFD\uFFFD")},
        {QString(high) + low, QString(high) + low},
    };
    for (const auto& c : cases) {
        KMError error;
        const QVariant back = PropertyList::read(PropertyList::writeXML(QVariantList{c.written}), &error);
        ASSERT_TRUE(error.isNull()) << error.displayString().toStdString();
        EXPECT_EQ(back, QVariant(QVariantList{c.readBack})) << c.written.toStdString();
    }
}

// The comparison is byte for byte, so it covers indentation, key order and the spelling of numbers
// as well as the values. Both sides sort their keys: plistlib by default, QVariantMap by its
// nature.
TEST(PropertyListXML, WritesTheTextOtherWritersWrite)
{
    const QByteArray theirs = PropertyListTestDetail::runPython(PropertyListTestDetail::kPythonTree,
                                                                QStringLiteral("xml"));
    ASSERT_FALSE(theirs.isEmpty()) << "python3 plistlib did not run";
    EXPECT_EQ(PropertyList::writeXML(PropertyListTestDetail::everyTypeTree()).toStdString(),
              theirs.toStdString());

    // A fixed text needs no Python and covers spellings that the shared tree leaves out. The real
    // 1.0 is written as "1", the sum 0.1 + 0.2 needs 17 digits to read back as the same double,
    // and a carriage return becomes &#13;.
    const QByteArray exact =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>A</key>\n\t<real>1</real>\n"
        "\t<key>b</key>\n\t<real>0.30000000000000004</real>\n"
        "\t<key>c</key>\n\t<string>a&#13;b</string>\n"
        "</dict>\n"
        "</plist>\n";
    // The keys are given as c, b, A and come out as A, b, c, because the map orders them by
    // character code and capitals come before small letters.
    EXPECT_EQ(PropertyList::writeXML(QVariantMap{{QStringLiteral("c"), QStringLiteral("a\rb")},
                                                 {QStringLiteral("b"), 0.1 + 0.2},
                                                 {QStringLiteral("A"), 1.0}})
                  .toStdString(),
              exact.toStdString());
}

TEST(PropertyListXML, ReadsWhatOtherWritersWrite)
{
    const QByteArray theirs = PropertyListTestDetail::runPython(PropertyListTestDetail::kPythonTree,
                                                                QStringLiteral("xml"));
    // The script returns empty bytes when it fails, so this stops the test before the reader is
    // blamed for empty input.
    ASSERT_FALSE(theirs.isEmpty());
    KMError error;
    EXPECT_EQ(PropertyList::read(theirs, &error), QVariant(PropertyListTestDetail::everyTypeTree()))
        << error.displayString().toStdString();

    // Forms the platform's readers accept beyond what writers produce.
    const QByteArray lenient =
        "<plist version=\"1.0\"><dict><key>n</key><integer> 0x1F </integer>"
        "<key>u</key><integer>18446744073709551615</integer>"
        "<key>s</key><string><![CDATA[<raw>]]> &#x41;&amp;</string>"
        "<key>w</key><string>  </string><key>r</key><real>+Infinity</real>"
        "<key>r2</key><real>-1e999</real><key>r3</key><real>1e-999</real>"
        "<key>d</key><date>2026-01-02T03:04:05.250Z</date>"
        "<key>b</key><data>QU\n JD</data><!-- note --></dict></plist>";
    // The text above has no XML declaration or document type, and a comment stands after the last
    // value; the reader must accept both.
    const QVariantMap read = PropertyList::read(lenient, &error).toMap();
    ASSERT_TRUE(error.isNull()) << error.displayString().toStdString();
    // The blanks around the number are ignored and the hexadecimal form is accepted: 0x1F is 1 *
    // 16 + 15 = 31.
    EXPECT_EQ(read.value(QStringLiteral("n")), QVariant(qint64(31)));
    // This is 2^64 - 1, too large for qint64, so it must come back as quint64 and not wrap to -1.
    EXPECT_EQ(read.value(QStringLiteral("u")), QVariant(std::numeric_limits<quint64>::max()));
    // The CDATA section, the blank, the reference &#x41; for "A" and &amp; must join into one
    // string. The angle brackets inside CDATA are plain text, not a tag.
    EXPECT_EQ(read.value(QStringLiteral("s")), QVariant(QStringLiteral("<raw> A&")));
    // White space between elements is layout, but inside a string element it is the value and must
    // be kept.
    EXPECT_EQ(read.value(QStringLiteral("w")), QVariant(QStringLiteral("  ")));
    EXPECT_EQ(read.value(QStringLiteral("r")), QVariant(std::numeric_limits<double>::infinity()));
    // A real too large for a double reads as infinity with its sign, and 1e-999 below, too small
    // for a double, reads as zero. Neither is an error.
    EXPECT_EQ(read.value(QStringLiteral("r2")), QVariant(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ(read.value(QStringLiteral("r3")), QVariant(0.0));
    EXPECT_EQ(read.value(QStringLiteral("d")).toDateTime().time().msec(), 250);
    // White space inside Base64 is skipped: "QU", a newline, a blank and "JD" make QUJD, which
    // decodes to ABC.
    EXPECT_EQ(read.value(QStringLiteral("b")), QVariant(QByteArray("ABC")));
}

TEST(PropertyListXML, RefusesValuesWithoutAPropertyListForm)
{
    // These are an invalid variant, a type with no property-list form, and an invalid variant
    // inside a dictionary. The last shows that one bad value deep in a tree refuses the whole
    // write and leaves no partial text.
    for (const QVariant& bad : {QVariant(), QVariant(QPointF(1, 2)),
                                QVariant(QVariantMap{{QStringLiteral("k"), QVariant()}})}) {
        KMError error;
        EXPECT_TRUE(PropertyList::writeXML(bad, &error).isEmpty());
        EXPECT_EQ(error.code(), PropertyList::UnsupportedValueError);
    }
}

TEST(PropertyListRead, MalformedInputGivesAClearError)
{
    // The cases built on this valid start differ from good input only in what follows it, so the
    // start cannot be what the reader refuses.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The integer out of range is -2^63 - 1, one below the smallest qint64. In the decoy case a
    // comment holds a false document type and root tag, and another inside the real one holds "]
    // >", so a plain text search for these marks would miss the entity declaration. One nesting
    // case is a single level over the limit; the other is deep enough to exhaust the stack of a
    // reader that recurses without one.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"truncated XML", head + "<dict><key>a</key><string>b"},
        {"not XML at all", head + "<dict><key>a</key></string></dict></plist>"},
        {"wrong root", "<?xml version=\"1.0\"?><html><body/></html>"},
        {"unknown tag", head + "<dict><key>a</key><blink/></dict></plist>"},
        {"bad Base64", head + "<data>QUJD*</data></plist>"},
        {"bad integer", head + "<integer>12abc</integer></plist>"},
        {"integer out of range", head + "<integer>-9223372036854775809</integer></plist>"},
        {"bad real", head + "<real>one</real></plist>"},
        {"bad date", head + "<date>2026-13-02T03:04:05Z</date></plist>"},
        {"key without value", head + "<dict><key>a</key></dict></plist>"},
        {"value without key", head + "<dict><string>a</string></dict></plist>"},
        {"key in array", head + "<array><key>a</key></array></plist>"},
        {"element inside a string", head + "<string>a<true/></string></plist>"},
        {"text between values", head + "<array>loose</array></plist>"},
        {"two values in plist", head + "<true/><false/></plist>"},
        {"empty plist", head + "</plist>"},
        {"entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><string>&a;</string></plist>"},
        {"entity declaration behind a decoy",
         "<?xml version=\"1.0\"?><!-- <!DOCTYPE x> <plist --><!DOCTYPE plist [<!-- ] > --><!ENTITY a \"aaaa\">]>"
         "<plist><string>&a;</string></plist>"},
        {"nesting beyond the limit", head + QByteArray("<array>").repeated(PropertyList::kMaxNestingDepth + 1) +
                                         QByteArray("</array>").repeated(PropertyList::kMaxNestingDepth + 1) +
                                         "</plist>"},
        {"nesting 100,000 deep", head + QByteArray("<array>").repeated(100000) +
                                     QByteArray("</array>").repeated(100000) + "</plist>"},
    };
    for (const Case& c : cases) {
        KMError error;
        const QVariant result = PropertyList::read(c.bytes, &error);
        EXPECT_FALSE(result.isValid()) << c.name;
        EXPECT_EQ(error.domain(), PropertyList::PropertyListErrorDomain) << c.name;
        // The same code stands for every kind of damage in the table; the failure reason is what
        // tells a user more, so it must not be empty.
        EXPECT_EQ(error.code(), PropertyList::ReadCorruptError) << c.name;
        EXPECT_FALSE(error.localizedFailureReason().isEmpty()) << c.name;
    }
}

TEST(PropertyListRead, AcceptsNestingUpToTheLimit)
{
    // This is the other side of the limit: exactly kMaxNestingDepth arrays around a value must
    // still read, while one more is refused in the test above.
    const int depth = PropertyList::kMaxNestingDepth;
    const QByteArray xml = "<plist>" + QByteArray("<array>").repeated(depth) + "<true/>" +
                           QByteArray("</array>").repeated(depth) + "</plist>";
    KMError error;
    QVariant v = PropertyList::read(xml, &error);
    ASSERT_TRUE(error.isNull()) << error.displayString().toStdString();
    // Each pass removes one array. value(0) on an empty list gives an invalid variant, so a tree
    // that is too shallow fails the comparison below and does not index out of range.
    for (int i = 0; i < depth; ++i)
        v = v.toList().value(0);
    EXPECT_EQ(v, QVariant(true));
}


// Writers sort keys, and the reader counts on it only for speed: keys in any order, a key given
// twice (the last value stands), keys ordered by UTF-16 units beyond ASCII, and arrays one after
// another at one depth (none keeps what the one before gathered) read as the tree they spell.
TEST(PropertyListRead, BuildsTheSameTreeWhateverTheOrderOfKeys)
{
    // Building keys from UTF-16 literals lets a character beyond U+FFFF, such as U+1F600, become
    // the surrogate pair that the map compares.
    const auto k = [](const char16_t* key) { return QString::fromUtf16(key); };
    // In UTF-16 units U+1F600 begins with D83D and so sorts before U+FF01, although its code point
    // is larger. That case gives the keys as U+FF01, U+1F600, U+00E9, U+1F600, z, so the repeated
    // key is neither last in the map nor next to its first use, and its value must change from 2
    // to 4.
    const struct {
        const char* name;
        QByteArray xml;
        QVariant expected;
    } cases[] = {
        {"keys out of order", "<dict><key>b</key><integer>1</integer><key>a</key><integer>2</integer><key>c</key><true/></dict>",
         QVariantMap{{k(u"a"), qint64(2)}, {k(u"b"), qint64(1)}, {k(u"c"), true}}},
        {"a key given again last", "<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>",
         QVariantMap{{k(u"a"), qint64(2)}}},
        {"a key given again after others",
         "<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer><key>a</key><integer>3</integer></dict>",
         QVariantMap{{k(u"a"), qint64(3)}, {k(u"b"), qint64(2)}}},
        {"a key that is the start of the one before", "<dict><key>ab</key><integer>1</integer><key>a</key><integer>2</integer></dict>",
         QVariantMap{{k(u"a"), qint64(2)}, {k(u"ab"), qint64(1)}}},
        {"keys beyond ASCII, by UTF-16 units",
         "<dict><key>\xEF\xBC\x81</key><integer>1</integer><key>\xF0\x9F\x98\x80</key><integer>2</integer>"
         "<key>\xC3\xA9</key><integer>3</integer><key>\xF0\x9F\x98\x80</key><integer>4</integer><key>z</key><integer>5</integer></dict>",
         QVariantMap{{k(u"\uFF01"), qint64(1)}, {k(u"\U0001F600"), qint64(4)}, {k(u"\u00E9"), qint64(3)}, {k(u"z"), qint64(5)}}},
        {"arrays one after another at one depth",
         "<array><array><integer>1</integer></array><array/><array></array><array><integer>2</integer><array><integer>3</integer>"
         "</array></array><dict></dict><dict><key>x</key><array><string>y</string></array></dict></array>",
         QVariantList{QVariantList{qint64(1)}, QVariantList(), QVariantList(), QVariantList{qint64(2), QVariantList{qint64(3)}},
                      QVariantMap(), QVariantMap{{k(u"x"), QVariantList{QStringLiteral("y")}}}}},
    };
    for (const auto& c : cases) {
        KMError error;
        const QVariant read = PropertyList::read("<plist>" + c.xml + "</plist>", &error);
        ASSERT_TRUE(error.isNull()) << c.name << ": " << error.displayString().toStdString();
        EXPECT_EQ(read, c.expected) << c.name;
        // Equal maps should already have equal keys, but the order is checked on its own because
        // QMap's lookups rely on it. An insertion at a wrongly guessed position would break them.
        if (read.typeId() == QMetaType::QVariantMap) {
            const QStringList keys = read.toMap().keys();
            EXPECT_TRUE(std::is_sorted(keys.cbegin(), keys.cend())) << c.name;
        }
        // An empty container read is a value, as one written is, not a null variant.
        if (read.typeId() == QMetaType::QVariantList) {
            for (const QVariant& entry : read.toList())
                EXPECT_FALSE(entry.isNull()) << c.name;
        }
    }
}
// The tap hears of exactly the entries of the root dictionary's array under its key, in order, as
// the very values the finished tree holds; nothing of other keys, deeper levels or other forms.
TEST(PropertyListRead, ATapHearsTheEntriesOfTheRootArrayUnderItsKey)
{
    const auto plist = [](const QByteArray& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
    };
    // The three entries are of different kinds, and the last holds an array of its own. That inner
    // array must arrive as part of its entry, not as a further entry, so the count stays 3.
    const QByteArray entries =
        "<array><dict><key>n</key><integer>1</integer></dict><string>two</string>"
        "<dict><key>n</key><array><integer>3</integer></array></dict></array>";
    struct Case {
        const char* name;
        QByteArray bytes;
        qsizetype heard; // entries the tap should hear
    };
    // The binary case is a dictionary whose List is an array holding the integer 1. It has the
    // right key at the right level, and still the tap hears nothing, because only the form
    // differs.
    const Case cases[] = {
        {"entries of the tapped key, among other keys",
         plist("<dict><key>A</key><array><integer>0</integer></array><key>List</key>" + entries +
               "<key>Z</key><array><true/></array></dict>"),
         3},
        {"an empty array", plist("<dict><key>List</key><array/></dict>"), 0},
        {"the key one level down", plist("<dict><key>Inner</key><dict><key>List</key>" + entries + "</dict></dict>"), 0},
        {"the root an array", plist("<array>" + entries + "</array>"), 0},
        {"the binary form", BinaryPropertyListBuilder::bplist({"\xD1\x01\x02", "\x54List", "\xA1\x03", "\x10\x01"}), 0},
    };
    for (const Case& c : cases) {
        QVariantList heard;
        // The callback appends to a local list by reference, so the tap must not be used after
        // this pass of the loop.
        const PropertyList::EntryTap tap{QStringLiteral("List"), [&heard](const QVariant& entry) { heard.append(entry); }};
        KMError error;
        const QVariant tree = PropertyList::readTapped(c.bytes, tap, &error);
        // The tree must be valid even where nothing is heard, otherwise a failed read would pass
        // as a silent tap.
        ASSERT_TRUE(tree.isValid()) << c.name << ": " << qPrintable(error.displayString());
        ASSERT_EQ(heard.size(), c.heard) << c.name;
        const QVariantList list = tree.toMap().value(QStringLiteral("List")).toList();
        for (qsizetype i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i], list.value(i)) << c.name << " entry " << i;
            if (heard[i].typeId() == QMetaType::QVariantMap) {
                // Equal contents are not enough here: isSharedWith asks whether both maps use the
                // same implicitly shared data. A reader that built an entry twice, or detached it,
                // would pass the comparison above and fail this one.
                EXPECT_TRUE(heard[i].toMap().isSharedWith(list[i].toMap())) << c.name << " entry " << i << " is a copy";
            }
        }
    }
}

// A large text is parsed on a pool thread while the values are built on the calling one: the tree,
// the entries a tap hears and a failure's message are those of a read made wholly on one thread,
// wherever in the text the failure lies.
TEST(PropertyListRead, ALargeTextReadsAlongsideAsItReadsHere)
{
    // Nearly every field varies with the index, so an entry that is lost, repeated or out of place
    // during the hand-over between threads changes the tree.
    QVariantList list;
    for (int i = 0; i < 5000; ++i) {
        // The class is LineGraphic for each index divisible by 3 and ShapedGraphic otherwise, and
        // the data is 40 copies of a letter that cycles through the alphabet. Together the fields
        // use text, integers, reals, data, dates, flags and an empty dictionary.
        list.append(QVariantMap{{QStringLiteral("Class"), i % 3 ? QStringLiteral("ShapedGraphic") : QStringLiteral("LineGraphic")},
                                {QStringLiteral("Bounds"), QStringLiteral("{{%1, 2}, {3, 4}}").arg(i)},
                                {QStringLiteral("ID"), qint64(i)},
                                {QStringLiteral("Real"), 0.25 * i},
                                {QStringLiteral("Data"), QByteArray(40, char('a' + i % 26))},
                                {QStringLiteral("Date"), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i)},
                                {QStringLiteral("Flags"), QVariantList{true, false, QVariantMap()}}});
    }
    const QByteArray valid = PropertyList::writeXML(QVariantMap{
        {QStringLiteral("List"), list},
        {QStringLiteral("Long"), QString(300000, QLatin1Char('x'))}, // longer than a chunk of the hand-over
        {QStringLiteral("Zebra"), QStringLiteral("last")}});
    // The text must stay at least 2 << 20 = 2,097,152 bytes long. Without this check, a shorter
    // list could leave the test passing without a large text to read.
    ASSERT_GE(valid.size(), qsizetype(2) << 20);
    // The search runs backwards from 400,000 bytes before the end. The keys are written in sorted
    // order, so the 300,000 characters of Long come after List, and starting that far back lands
    // among the last entries of the list, where much has already been read. Only that one match is
    // replaced.
    const auto replacedLate = [&valid](const QByteArray& from, const QByteArray& to) {
        QByteArray bytes = valid;
        const qsizetype at = bytes.lastIndexOf(from, bytes.size() - 400000);
        return bytes.replace(at, from.size(), to);
    };
    // The replacement works on a copy, so the valid text stays intact for the other cases.
    const auto replacedEverywhere = [&valid](const QByteArray& from, const QByteArray& to) {
        return QByteArray(valid).replace(from, to);
    };
    // The declaration must name UTF-16 to agree with the new bytes. FF FE marks little-endian
    // order, while utf16() gives units in the machine's own order, so this holds on a
    // little-endian machine.
    const auto inUTF16 = [&valid] {
        const QString text = QString::fromUtf8(valid).replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    // In the case of text in pieces, Sha, ped, the references 71 (G) and 0x61 (a) and the plain
    // letters between them join to ShapedGraphic again, with a comment and a processing
    // instruction adding nothing. The flag says whether the read must succeed; without it, two
    // reads that both fail would count as agreement.
    const struct {
        const char* name;
        QByteArray bytes;
        bool reads;
    } cases[] = {
        {"a whole list", valid, true},
        // Spellings of the same values that the parser tells apart and the builder must not.
        {"empty elements written open and closed", replacedEverywhere("<dict/>", "<dict></dict>").replace("<true/>", "<true></true>"), true},
        {"text in pieces: CDATA, references and comments",
         replacedEverywhere("<string>ShapedGraphic</string>", "<string>Sha<![CDATA[ped]]>&#71;r&#x61;ph<!-- a -->ic<?pi x?></string>")
             .replace("<string>last</string>", "<string>&lt;l&amp;a&quot;s&apos;t&gt;</string>"),
         true},
        {"a prefixed element with attributes", replacedEverywhere("<key>ID</key>", "<k:key xmlns:k=\"urn:k\" a=\"1\">ID</k:key>"), true},
        {"in UTF-16", inUTF16(), true},
        {"cut short", valid.left(valid.size() - 100), false},
        {"an unknown element late", replacedLate("<integer>", "<number>"), false},
        {"tags that do not match late", replacedLate("</dict>", "</dixt>"), false},
        {"text outside any value late", replacedLate("<key>Real</key>", "stray<key>Real</key>"), false},
        {"a key without a value late", replacedLate("<true/>", "<key>k</key>"), false},
        {"a bad number late", replacedLate("<integer>", "<integer>x"), false},
        {"an undeclared entity late", replacedLate("<string>ShapedGraphic", "<string>Shaped&g;Graphic"), false},
        {"an undefined prefix late", replacedLate("<key>ID</key>", "<k:key>ID</k:key>"), false},
    };
    for (const auto& c : cases) {
        // Each read gets its own list and its own error, so one cannot hide what the other missed.
        QVariantList heardHere, heardAlongside;
        const PropertyList::EntryTap tapHere{QStringLiteral("List"), [&](const QVariant& entry) { heardHere.append(entry); }};
        // Work for the reader's waits runs on the reading thread and changes nothing read.
        bool workedElsewhere = false;
        const std::thread::id reading = std::this_thread::get_id();
        const PropertyList::EntryTap tapAlongside{QStringLiteral("List"), [&](const QVariant& entry) { heardAlongside.append(entry); },
                                                  [&] {
                                                      // Once set, the flag stays set, so a single call on
                                                      // another thread is enough to fail the check below.
                                                      workedElsewhere = workedElsewhere || std::this_thread::get_id() != reading;
                                                      return false;
                                                  }};
        KMError errorHere, errorAlongside;
        // The final true is the only difference in how the two reads are asked for; it makes this
        // one the reference, read wholly on this thread. Both call readXML directly, with the same
        // limit on values.
        const QVariant here = PropertyListDetail::readXML(c.bytes, &errorHere, PropertyList::kMaxValues, &tapHere, true);
        const QVariant alongside = PropertyListDetail::readXML(c.bytes, &errorAlongside, PropertyList::kMaxValues, &tapAlongside);
        EXPECT_EQ(alongside, here) << c.name;
        EXPECT_EQ(alongside.isValid(), c.reads) << c.name << ": " << errorHere.displayString().toStdString();
        // Even the message must match, so a failure found on the other thread has to be reported
        // just as it would be here.
        EXPECT_EQ(errorAlongside.displayString(), errorHere.displayString()) << c.name;
        // Entries heard before a failure are not compared. Only a read that succeeds must have
        // delivered the same list both ways.
        if (here.isValid()) {
            EXPECT_EQ(heardAlongside, heardHere) << c.name;
        }
        EXPECT_FALSE(workedElsewhere) << c.name;
    }
}

TEST(PropertyListFile, AtomicWriteReplacesOrKeepsThePreviousFile)
{
    // The folder starts empty and is removed with the object, so the listing below shows exactly
    // what the writes left behind.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    const QByteArray first = PropertyList::writeXML(QVariantMap{{QStringLiteral("v"), qint64(1)}});
    ASSERT_TRUE(PropertyList::writeFileAtomically(path, first));
    EXPECT_EQ(PropertyList::readFile(path), QVariant(QVariantMap{{QStringLiteral("v"), qint64(1)}}));

    // A write that fails half way (the file-size limit stands in for a full disk) must leave the
    // previous file whole and no temporary file behind.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error that the writer can report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards. The 4096 bytes written below go well past 64.
    small.rlim_cur = 64; // bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    KMError error;
    // The result is kept and checked later, because the limit applies to the whole process. A
    // check that returned from the test here would leave the limit in force for the tests that
    // follow.
    const bool written = PropertyList::writeFileAtomically(path, QByteArray(4096, 'x'), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error.code(), PropertyList::FileWriteError);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.plist")});

    // A folder that does not exist cannot take the file; nothing is created.
    EXPECT_FALSE(PropertyList::writeFileAtomically(dir.filePath(QStringLiteral("missing/x.plist")), first, &error));
    // The error object still holds the earlier write failure, so the check below also shows that a
    // failed read replaces its code with FileReadError.
    EXPECT_FALSE(PropertyList::readFile(dir.filePath(QStringLiteral("missing/x.plist")), &error).isValid());
    EXPECT_EQ(error.code(), PropertyList::FileReadError);
}

namespace PropertyListTestDetail {

using BinaryPropertyListBuilder::arrayOf;
using BinaryPropertyListBuilder::bigEndian;
using BinaryPropertyListBuilder::bplist;

} // namespace PropertyListTestDetail

TEST(PropertyListBinary, ReadsWhatOtherWritersWrite)
{
    const QByteArray theirs = PropertyListTestDetail::runPython(PropertyListTestDetail::kPythonTree,
                                                                QStringLiteral("binary"));
    // The prefix check also fails on the empty bytes of a script that did not run, and it makes
    // sure that the binary form was really produced.
    ASSERT_TRUE(theirs.startsWith("bplist00")) << "python3 plistlib did not run";
    KMError error;
    // The format starts as XML, so the last check needs the reader to recognise the binary form.
    PropertyList::Format format = PropertyList::Format::XML;
    EXPECT_EQ(PropertyList::read(theirs, &error, &format), QVariant(PropertyListTestDetail::everyTypeTree()))
        << error.displayString().toStdString();
    EXPECT_EQ(format, PropertyList::Format::Binary);
}

TEST(PropertyListBinary, ReadsSharedObjectsOnceAndKeepsUIDs)
{
    using PropertyListTestDetail::arrayOf;
    // 16 levels of arrays, each holding the next level twice: 2^16 paths, 17 objects. (At 64
    // levels the tree is refused: see PropertyListLimits.)
    QList<QByteArray> objects;
    // Following both references at each level would visit 2^16 = 65,536 leaves, while the file
    // holds 16 arrays and one UID.
    constexpr int kLevels = 16;
    // Array i refers twice to object i + 1. The last array, number 15, therefore refers to object
    // 16, the UID appended after the loop.
    for (int i = 0; i < kLevels; ++i)
        objects.append(arrayOf({quint64(i + 1), quint64(i + 1)}));
    objects.append(QByteArray("\x80\x07", 2)); // UID 7
    KMError error;
    QVariant v = PropertyList::read(PropertyListTestDetail::bplist(objects), &error);
    ASSERT_TRUE(error.isNull()) << error.displayString().toStdString();
    // Following the second reference at each level checks the one that meets an object already
    // read. It must give the full value, not an empty one or a false report of a cycle.
    for (int i = 0; i < kLevels; ++i) {
        ASSERT_EQ(v.toList().size(), 2);
        v = v.toList().at(1);
    }
    // A UID has no type of its own in the tree: it becomes a dictionary with the single key
    // CF$UID, which keeps it apart from the plain integer 7.
    EXPECT_EQ(v, QVariant(QVariantMap{{QStringLiteral("CF$UID"), qint64(7)}}));
}

TEST(PropertyListBinary, MalformedInputGivesAClearError)
{
    using PropertyListTestDetail::arrayOf;
    using PropertyListTestDetail::bplist;
    const QByteArray valid = PropertyListTestDetail::runPython(PropertyListTestDetail::kPythonTree,
                                                               QStringLiteral("binary"));
    ASSERT_FALSE(valid.isEmpty());
    // Each of the 100,000 arrays holds only the next one, and the chain ends in a plain true.
    // Object numbers go past 65,535, so two-byte references would not do, and both the arrays and
    // the file use four-byte ones.
    QList<QByteArray> chain;
    constexpr int kDeep = 100000;
    for (int i = 0; i < kDeep; ++i)
        chain.append(arrayOf({quint64(i + 1)}, 4));
    chain.append(QByteArray("\x09", 1));

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Cutting the file in half loses the trailer at its end, which tells where the offset table
    // is. The length beyond the data is 2^63 - 1, so adding it to a position would overflow a
    // signed 64-bit number and the reader must compare without such a sum. The two cycles and the
    // deep chain would otherwise send a recursive reader down without end or too far.
    const Case cases[] = {
        {"truncated", valid.left(valid.size() / 2)},
        {"header only", "bplist00"},
        {"unknown version", "bplist01" + valid.mid(8)},
        {"object offset out of range", bplist({QByteArray("\x09", 1)}, 1, 0, 0, 1000)},
        {"offset table out of range", bplist({QByteArray("\x09", 1)}, 1, 0, 5000)},
        {"top object out of range", bplist({QByteArray("\x09", 1)}, 1, 3)},
        {"reference out of range", bplist({arrayOf({5})})},
        {"array containing itself", bplist({arrayOf({0})})},
        {"cycle through two objects", bplist({arrayOf({1}), arrayOf({0})})},
        {"dictionary key not a string", bplist({QByteArray("\xD1\x01\x01", 3), QByteArray("\x10\x01", 2)})},
        {"length beyond the data", bplist({QByteArray("\x4F\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10)})},
        {"integer wider than 16 bytes", bplist({QByteArray("\x15\x00", 2)})},
        {"unknown object type", bplist({QByteArray("\x70", 1)})},
        {"null object", bplist({QByteArray("\x00", 1)})},
        {"nesting 100,000 deep", bplist(chain, 4)},
    };
    for (const Case& c : cases) {
        KMError error;
        // The loop reaches its second case only if the first returns, so a cycle that was followed
        // forever would show as a hang and not as a failed check.
        EXPECT_FALSE(PropertyList::read(c.bytes, &error).isValid()) << c.name;
        EXPECT_EQ(error.code(), PropertyList::ReadCorruptError) << c.name;
        EXPECT_FALSE(error.localizedFailureReason().isEmpty()) << c.name;
    }
}

TEST(PropertyListOpenStep, ReadsTheOldASCIIForm)
{
    // MORVANE_TEST_DATA must be a string literal, because it is joined with the file name at
    // compile time.
    QFile file(QStringLiteral(MORVANE_TEST_DATA "/OpenStepSample.plist"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    KMError error;
    PropertyList::Format format = PropertyList::Format::XML;
    const QVariant read = PropertyList::read(file.readAll(), &error, &format);
    ASSERT_TRUE(error.isNull()) << error.displayString().toStdString();
    EXPECT_EQ(format, PropertyList::Format::OpenStep);
    // This tree mirrors the sample file, so a change to either needs the same change to the other.
    // Numbers in this form stay text, and the last key has a value that no semicolon follows.
    const QVariantMap expected{
        {QStringLiteral("Name"), QStringLiteral("Gr\u00FC\u00DFe \"quoted\"\n\ttabbed \\ back")},
        {QStringLiteral("Bare"), QStringLiteral("shape_1.5/a:b-c$")},
        {QStringLiteral("Single"), QStringLiteral("it's")},
        {QStringLiteral("Octal"), QStringLiteral("AB")},
        {QStringLiteral("Empty"), QString()},
        {QStringLiteral("Data"), QByteArray("\x0F\xBD\x77\x10\xA0", 5)},
        {QStringLiteral("List"), QVariantList{QStringLiteral("one"), QStringLiteral("two"), QVariantList(),
                                              QVariantMap(), QVariantList{QStringLiteral("nested")}}},
        {QStringLiteral("Nested"),
         QVariantMap{{QStringLiteral("inner"), QVariantMap{{QStringLiteral("deepest"), QStringLiteral("value")}}}}},
        {QStringLiteral("LastWithoutSemicolon"), QStringLiteral("last")},
    };
    // The whole tree is compared at once, so an extra key fails as well as a missing or wrong one.
    EXPECT_EQ(read, QVariant(expected));

    // Top-level forms: a strings file of bare pairs, a bare string, bare data.
    EXPECT_EQ(PropertyList::read("a = b; \"c d\" = (e);"),
              QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("b")},
                                   {QStringLiteral("c d"), QVariantList{QStringLiteral("e")}}}));
    // White space around a bare string is layout and does not belong to the value; inside quotes,
    // as in the key "c d" above, it does.
    EXPECT_EQ(PropertyList::read("  word  "), QVariant(QStringLiteral("word")));
    // The four hex digits pair up into two bytes, CA and FE, and small letters are accepted.
    EXPECT_EQ(PropertyList::read("<cafe>"), QVariant(QByteArray("\xCA\xFE", 2)));
}

TEST(PropertyListOpenStep, MalformedInputGivesAClearError)
{
    // Each text breaks one rule of the form, noted beside it. An odd number of digits is refused
    // because the last one has no partner to make a byte, and text after a complete value is
    // refused and not dropped.
    const char* cases[] = {
        "{ a = b; ",         // unclosed dictionary
        "( a, b",            // unclosed array
        "( a b )",           // missing comma
        "{ a = b c = d; }",  // missing semicolon
        "{ a b; }",          // missing '='
        "{ (x) = y; }",      // key not a string
        "\"unterminated",    // unclosed string
        "<abc>",             // odd number of hex digits
        "<0g>",              // not hex
        "/* open comment",   // unclosed comment
        "a b",               // text after the value
        "#",                 // not a value at all
        "   ",               // nothing
    };
    for (const char* text : cases) {
        KMError error;
        EXPECT_FALSE(PropertyList::read(text, &error).isValid()) << text;
        EXPECT_EQ(error.code(), PropertyList::ReadCorruptError) << text;
    }
    KMError error;
    // The brackets match, so depth is the only thing wrong with this text. The reason must
    // therefore speak of nesting, which a crash or another syntax error would not give.
    const QByteArray deep = QByteArray("(").repeated(100000) + QByteArray(")").repeated(100000);
    EXPECT_FALSE(PropertyList::read(deep, &error).isValid());
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("nesting"))) << error.displayString().toStdString();
}

// Random damage to valid input of every form must give a value or an error, never a crash (the
// sanitizers of the test build report any bad access).
TEST(PropertyListRead, SurvivesRandomMutations)
{
    // Each form has its own reader, so each one gets a valid original to damage: our own XML,
    // plistlib's binary and the sample file.
    const QByteArray xml = PropertyList::writeXML(PropertyListTestDetail::everyTypeTree());
    const QByteArray binary = PropertyListTestDetail::runPython(PropertyListTestDetail::kPythonTree,
                                                                QStringLiteral("binary"));
    QFile file(QStringLiteral(MORVANE_TEST_DATA "/OpenStepSample.plist"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray openStep = file.readAll();
    ASSERT_FALSE(binary.isEmpty());

    // The fixed seed gives the same damage on each run, because the standard defines the sequence
    // of mt19937. A failure can therefore be repeated.
    std::mt19937 random(20261212);
    constexpr int kMutationsPerInput = 3000;
    for (const QByteArray& original : {xml, binary, openStep}) {
        int errors = 0;
        for (int i = 0; i < kMutationsPerInput; ++i) {
            QByteArray bytes = original;
            // From 1 to 8 edits are made, so some inputs are nearly valid and get far into the
            // reader while others break early.
            const int edits = 1 + int(random() % 8);
            // A cut at position 0 empties the input. The loop must stop then, because the next
            // position would be a remainder by zero.
            for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
                const qsizetype at = qsizetype(random() % quint32(bytes.size()));
                switch (random() % 4) {
                case 0: bytes[at] = char(random()); break;                        // overwrite
                case 1: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break; // flip a bit
                case 2: bytes.truncate(at); break;                                 // cut
                default: bytes.insert(at, char(random())); break;                  // insert
                }
            }
            KMError error;
            // Damage may still leave a valid property list, such as a changed letter in a string,
            // so either outcome is accepted. What may not happen is an invalid value without an
            // error to explain it.
            if (!PropertyList::read(bytes, &error).isValid()) {
                ++errors;
                EXPECT_FALSE(error.isNull());
            }
        }
        // At least one of the 3000 inputs must fail; if none did, the edits would not be reaching
        // the reader and the loop would prove nothing.
        EXPECT_GT(errors, 0);
    }
}

// Property lists from outside this project: model files in the old ASCII form, interface files
// in all three forms. Files of other archive formats beside them must give an error.
TEST(PropertyListRead, ReadsThePropertyListsOfTheSharedCorpus)
{
    const QString corpus = TestSupport::corpusPath(MORVANE_SOURCE_DIR, QString());
    MORVANE_REQUIRE_CORPUS(corpus);
    // Files are matched by name alone, in whatever folder they lie. They must fail with the
    // corrupt-input code, and they do not add to the count of files read.
    const QStringList notPropertyLists{QStringLiteral("designable.nib"), QStringLiteral("objects.nib"),
                                       QStringLiteral("keyedobjects-101300.nib"),
                                       QStringLiteral("keyedobjects-110000.nib")};
    int read = 0;
    for (const QString& folder : {QStringLiteral("eomodel"), QStringLiteral("nib")}) {
        QDirIterator it(corpus + QLatin1Char('/') + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            KMError error;
            const QVariant value = PropertyList::readFile(path, &error);
            if (notPropertyLists.contains(it.fileName())) {
                EXPECT_FALSE(value.isValid()) << path.toStdString();
                EXPECT_EQ(error.code(), PropertyList::ReadCorruptError) << path.toStdString();
                continue;
            }
            EXPECT_TRUE(value.isValid()) << path.toStdString() << ": " << error.displayString().toStdString();
            // Validity alone would also accept a tree read wrongly, so model index files must in
            // addition hold a key that is known to be in them.
            if (it.fileName() == QStringLiteral("index.eomodeld")) {
                EXPECT_TRUE(value.toMap().contains(QStringLiteral("EOModelVersion"))) << path.toStdString();
            }
            ++read;
        }
    }
    // A missing or empty folder makes the iterator yield nothing, and the loops would then pass
    // without a single check. Requiring more than 100 files read prevents that.
    EXPECT_GT(read, 100);
}

TEST(PropertyListRead, ReadsUTF16TextAndStillRefusesEntitiesThere)
{
    // The byte-order mark comes first, then each unit is split into high and low byte by shifting,
    // so the result does not depend on the machine's own order. U+00E9 becomes E9 00 in
    // little-endian order and 00 E9 in big-endian.
    auto utf16 = [](const QString& text, bool littleEndian) {
        QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
        }
        return out;
    };
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                                       "<plist version=\"1.0\"><dict><key>k</key><string>\u00E9t\u00E9</string></dict></plist>");
    const QVariant expected = QVariantMap{{QStringLiteral("k"), QStringLiteral("\u00E9t\u00E9")}};
    for (bool littleEndian : {true, false}) {
        KMError error;
        EXPECT_EQ(PropertyList::read(utf16(xml, littleEndian), &error), expected) << error.displayString().toStdString();
        // The old ASCII form has no encoding declaration, so here only the byte-order mark tells
        // the reader how to decode the text.
        EXPECT_EQ(PropertyList::read(utf16(QStringLiteral("{ k = \"\u00E9t\u00E9\"; }"), littleEndian), &error), expected)
            << error.displayString().toStdString();
        // The entity is declared in the same way as in the UTF-8 cases, but in UTF-16 a zero byte
        // sits beside each ASCII character, so a search of the raw bytes for the declaration would
        // not find it.
        const QString bomb = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\">]>"
                                            "<plist><string>&a;</string></plist>");
        EXPECT_FALSE(PropertyList::read(utf16(bomb, littleEndian), &error).isValid());
        // The reason must name the internal subset. This shows that the text was decoded and
        // refused for its declaration, not because the encoding could not be read.
        EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("internal subset")))
            << error.displayString().toStdString();
    }
}
