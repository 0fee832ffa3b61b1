/*
 * Pins the stored form of print settings, where a setting's key maps to a short list that opens
 * with a type name and usually goes on with the value as text. Writing measures an object against
 * the application-wide shared settings. Reading starts from those settings and lays the stored
 * entries over them, so a refused entry leaves the shared value in place. The shared settings are
 * process-wide state: two tests install a fresh object so that literal default numbers hold, while
 * the others work from whatever is shared at the time. The margin helpers come last and are plain
 * arithmetic in points.
 */
#include "geometry/PrintInfoArchive.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/AttributedStringArchive.h"
#include "Foundation/PropertyList.h"

#include <QImage>
#include <QStringList>

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Gives the two-item form of type name, then text. The order counts, because expected lists are
// compared item by item.
QVariantList entry(const char* type, const char* text)
{
    return {QString::fromUtf8(type), QString::fromUtf8(text)};
}


// The application-wide print settings as the platform first gives them, for the scope: the first
// document of the process changes them to the document defaults.
class PristineSharedPrintInfo {
public:
    // The initializer list runs before the body, so the old object is held in m_saved before the
    // fresh one takes its place. In the other order the fresh object would be saved and the old
    // one lost.
    PristineSharedPrintInfo() : m_saved(PrintInfo::sharedPrintInfo()) { PrintInfo::setSharedPrintInfo(makeRef<PrintInfo>()); }
    // Puts back the very object that was shared before, also when a failed ASSERT leaves the test
    // early.
    ~PristineSharedPrintInfo() { PrintInfo::setSharedPrintInfo(m_saved); }
    // A copy would restore the saved settings a second time, at the end of its own scope.
    PristineSharedPrintInfo(const PristineSharedPrintInfo&) = delete;
    PristineSharedPrintInfo& operator=(const PristineSharedPrintInfo&) = delete;

private:
    Ref<PrintInfo> m_saved;
};

} // namespace

TEST(PrintInfoArchive, SharedSettingsWriteOnlyPaperSizeAndMargins)
{
    PristineSharedPrintInfo pristine;
    const Ref<PrintInfo> same = PrintInfo::sharedPrintInfo()->copy();
    const QVariantMap archive = PrintInfoArchive::propertyListRepresentation(*same);
    // The copy equals the shared settings, yet paper size and margins are still written, so the
    // archive carries its own page geometry whatever is shared when it is read. Other settings
    // that match the shared ones are left out.
    const QVariantMap expected{
        {NSPrintPaperSize, entry("size", "{612, 792}")},
        {NSPrintLeftMargin, entry("float", "72")},
        {NSPrintRightMargin, entry("float", "72")},
        {NSPrintTopMargin, entry("float", "90")},
        {NSPrintBottomMargin, entry("float", "90")},
    };
    EXPECT_EQ(archive, expected);
}

TEST(PrintInfoArchive, NonDefaultSettingsRoundTripExactly)
{
    Ref<PrintInfo> info = PrintInfo::sharedPrintInfo()->copy();
    // A reference into the object, so the inserts below change the settings directly, without
    // going through setters.
    QVariantMap& d = info->dictionary();
    d.insert(NSPrintPaperName, QStringLiteral("A4"));
    d.insert(NSPrintPaperSize, QSizeF(595.25, 841.75));
    d.insert(NSPrintLeftMargin, 18.0f);
    d.insert(NSPrintBottomMargin, 41.123456789); // a double keeps every digit
    d.insert(NSPrintOrientation, int(PrintInfo::Landscape));
    d.insert(NSPrintScalingFactor, 0.75f);
    d.insert(NSPrintHorizontallyCentered, false);
    // A signed char is stored as a number, so -3 becomes the text "-3" under the type "char", not
    // a character.
    d.insert(NSPrintReverseOrientation, QVariant::fromValue<signed char>(-3));
    d.insert(QStringLiteral("MorvaneCopies"), QVariant(qint64(1) << 40)); // coded as a property list
    d.insert(QStringLiteral("MorvaneTray"), QVariant(7u));                 // coded as an archive
    // Absence has to be stored too. Reading starts from the shared settings, so a key that was
    // simply left out would come back with the shared value; the one-item list "none" records the
    // removal.
    d.remove(NSPrintVerticallyCentered);
    d.insert(NSPrintSavePath, QStringLiteral("/tmp/never-written"));

    const QVariantMap archive = PrintInfoArchive::propertyListRepresentation(*info);
    EXPECT_EQ(archive.value(NSPrintVerticallyCentered), QVariant(QVariantList{QStringLiteral("none")}));
    EXPECT_FALSE(archive.contains(NSPrintSavePath));
    EXPECT_EQ(archive.value(NSPrintReverseOrientation), QVariant(entry("char", "-3")));
    EXPECT_EQ(archive.value(QStringLiteral("MorvaneCopies")).toList().value(0),
              QVariant(QStringLiteral("coded")));
    const QVariantList tray = archive.value(QStringLiteral("MorvaneTray")).toList();
    EXPECT_EQ(tray.value(0), QVariant(QStringLiteral("coded")));
    // The second item is base64 text around the archive bytes, so it is decoded before it is
    // unarchived.
    EXPECT_EQ(unarchiveObjectWithData(QByteArray::fromBase64(tray.value(1).toString().toLatin1())), QVariant(7u));

    // Through the file format and back.
    KMError error;
    // Writing and reading report into the same error object, checked once below. The ASSERT stops
    // the test there, since an empty map from a failed read would produce a row of misleading
    // mismatches.
    const QVariant reread = PropertyList::read(PropertyList::writeXML(archive, &error), &error);
    ASSERT_TRUE(error.isNull()) << error.displayString().toStdString();
    const Ref<PrintInfo> back =
        PrintInfoArchive::printInfoWithPropertyListRepresentation(reread.toMap());

    // A separate copy of the settings, adjusted for the two keys that do not travel with a
    // document: the save path disappears and the job disposition is the shared one.
    QVariantMap expected = d;
    expected.remove(NSPrintSavePath);
    expected.insert(NSPrintJobDisposition, PrintInfo::sharedPrintInfo()->dictionary().value(NSPrintJobDisposition));
    // Comparing the keys first catches a surplus setting, which the loop over the expected entries
    // would not notice.
    EXPECT_EQ(back->dictionary().keys(), expected.keys());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(back->dictionary().value(it.key()), it.value()) << it.key().toStdString();
    // QVariant can call numbers of different types equal, so the type is checked apart from the
    // value.
    EXPECT_EQ(back->dictionary().value(NSPrintBottomMargin).typeId(), QMetaType::Double);
    // 2 to the power 40 is 1099511627776, too large for 32 bits, so a detour through int would
    // show here.
    EXPECT_EQ(back->dictionary().value(QStringLiteral("MorvaneCopies")).toLongLong(),
              qint64(1) << 40);
}

TEST(PrintInfoArchive, FloatsAreWrittenWithSevenDigits)
{
    Ref<PrintInfo> info = PrintInfo::sharedPrintInfo()->copy();
    info->dictionary().insert(NSPrintLeftMargin, 0.1234567891f);
    // Seven significant digits: 0.1234567891 rounds up to 0.1234568. The round trip test above
    // shows that a double keeps its further digits.
    EXPECT_EQ(PrintInfoArchive::propertyListRepresentation(*info).value(NSPrintLeftMargin),
              QVariant(entry("float", "0.1234568")));
}

TEST(PrintInfoArchive, UnusableEntriesKeepTheSharedValue)
{
    // A copy taken before reading, against which the whole dictionary of each result is compared.
    const QVariantMap shared = PrintInfo::sharedPrintInfo()->dictionary();
    // Wraps a value as an XML property list in base64, one of the two payloads the type "coded"
    // may hold.
    const auto coded = [](const QVariant& value) {
        return QVariant(QVariantList{QStringLiteral("coded"),
                                     QString::fromLatin1(PropertyList::writeXML(value).toBase64())});
    };
    // Wraps a value as an object archive in base64, the other payload, whose root class name can
    // be tested before the object is decoded.
    const auto archived = [](const QVariant& value) {
        return QVariant(QVariantList{QStringLiteral("coded"),
                                     QString::fromLatin1(archivedDataWithRootObject(value).toBase64())});
    };
    QImage pattern(4, 4, QImage::Format_ARGB32);
    pattern.fill(Qt::red);
    struct Case {
        QString key;
        QVariant value;
        const char* logged; // nullptr: skipped silently
    };
    // The first three entries have the wrong shape (a bare string, a list of one, a list of three)
    // and are skipped without a word. The rest are proper pairs whose type, payload or key is
    // refused, and those are logged.
    const Case cases[] = {
        {NSPrintLeftMargin, QStringLiteral("12"), nullptr},
        {NSPrintRightMargin, QVariantList{QStringLiteral("float")}, nullptr},
        {NSPrintTopMargin, QVariantList{QStringLiteral("float"), QStringLiteral("1"),
                                        QStringLiteral("2")}, nullptr},
        {NSPrintBottomMargin, entry("fraction", "1/2"),
         "Ignoring unrecognized print info key 'NSBottomMargin' with type='fraction'"},
        {NSPrintScalingFactor, entry("coded", ""),
         "Ignoring unrecognized print info key 'NSScalingFactor' empty coded data"},
        {NSPrintPaperName, coded(QVariantList{1, 2}),
         "Ignoring unrecognized print info key 'NSPaperName' with coded data that is not a "
         "number, string or size"},
        {NSPrintHorizontalPagination, archived(QVariantList{1, 2}),
         "Ignoring unrecognized print info key 'NSHorizontalPagination' with coded data of class "
         "'NSArray', which is not a number, string or size"},
        // Refused by its class name: the font and the pattern image are never decoded.
        {NSPrintVerticalPagination, archived(QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica"), 12))),
         "Ignoring unrecognized print info key 'NSVerticalPagination' with coded data of class "
         "'NSFont', which is not a number, string or size"},
        {NSPrintScalingFactor, archived(QVariant::fromValue(Color::colorWithPatternImage(pattern))),
         "Ignoring unrecognized print info key 'NSScalingFactor' with coded data of class "
         "'NSColor', which is not a number, string or size"},
        {NSPrintOrientation, entry("coded", "bm90IGEgcHJvcGVydHkgbGlzdA=="),
         "Ignoring unrecognized print info key 'NSOrientation' with coded data that is not a "
         "number, string or size"},
        {NSPrintSavePath, entry("string", "/etc/passwd"),
         "Ignoring unrecognized print info key 'NSJobSavingURL' that a document may not set"},
        {NSPrintJobDisposition, entry("string", "NSPrintSaveJob"),
         "Ignoring unrecognized print info key 'NSJobDisposition' that a document may not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // A new capture for each case, so the lines compared below come from this case alone.
        LogCapture log;
        const Ref<PrintInfo> info =
            PrintInfoArchive::printInfoWithPropertyListRepresentation({{c.key, c.value}});
        // The whole dictionary is compared, so a refused entry may neither change its own key nor
        // disturb another.
        EXPECT_EQ(info->dictionary(), shared);
        if (c.logged) {
            // Comparing the full list demands exactly one line, not just that the message occurs.
            EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(c.logged)});
        } else {
            EXPECT_TRUE(log.lines().isEmpty());
        }
    }
}

TEST(PrintInfoArchive, EntriesReadByType)
{
    struct Case {
        QVariantList entry;
        QVariant value;
    };
    // Number texts are read leniently: " 12abc" gives 12, and an int too large stops at
    // 2147483647. A char wraps instead, so 300 becomes 300 - 256 = 44. Of the two boolean texts,
    // "yes" counts as false. A uint takes 32 bits when it fits and 64 bits when it does not, as
    // with 8589934592, which is 2 to the power 33. The last row holds the property list as raw
    // data, without base64.
    const Case cases[] = {
        {entry("float", "36.5"), QVariant(36.5)},
        {entry("float", " 12abc"), QVariant(12.0)},
        {entry("int", "-7"), QVariant(-7)},
        {entry("int", "99999999999"), QVariant(2147483647)},
        {entry("boolean", "true"), QVariant(true)},
        {entry("boolean", "yes"), QVariant(false)},
        {entry("char", "300"), QVariant::fromValue<signed char>(44)},
        {entry("size", "{100.5, 200}"), QVariant(QSizeF(100.5, 200))},
        {entry("string", "Letter"), QVariant(QStringLiteral("Letter"))},
        {entry("uint", "7"), QVariant(quint32(7))},
        {entry("uint", "8589934592"), QVariant(quint64(8589934592ULL))},
        {QVariantList{QStringLiteral("coded"), PropertyList::writeXML(QStringLiteral("x"))},
         QVariant(QStringLiteral("x"))},
    };
    // Not one of the NSPrint constants, so the type of the result has to come from the entry
    // itself.
    const QString key = QStringLiteral("MorvaneTestSetting");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.value(1).toString().toStdString());
        const Ref<PrintInfo> info =
            PrintInfoArchive::printInfoWithPropertyListRepresentation({{key, c.entry}});
        const QVariant value = info->dictionary().value(key);
        // Checked before the value, because an int 7 and a quint32 7 can compare equal as
        // QVariants.
        EXPECT_EQ(value.typeId(), c.value.typeId());
        EXPECT_EQ(value, c.value);
    }
}

TEST(PrintInfoArchive, MarginsShrinkToTheMinimumUsableSize)
{
    struct Case {
        QSizeF paper;
        float margin;
        QSizeF minimum;
        float left, right, top, bottom;
    };
    // First row: 612 - 500 leaves 112 points of width for both side margins, so 72 and 72 become
    // 56 and 56; 792 - 700 leaves 92 of height, so top and bottom become 46.
    const Case cases[] = {
        {{612, 792}, 72, {500, 700}, 56, 56, 46, 46},
        {{612, 792}, 72, {400, 600}, 72, 72, 72, 72}, // room enough: unchanged
        {{612, 792}, 0, {700, 900}, 0, 0, 0, 0},      // no margins to shrink
        {{300, 400}, 72, {500, 700}, 0, 0, 0, 0},     // paper below the minimum: none, not negative
    };
    for (const auto& c : cases) {
        Ref<PrintInfo> info = PrintInfo::sharedPrintInfo()->copy();
        info->setPaperSize(c.paper);
        info->setLeftMargin(c.margin);
        info->setRightMargin(c.margin);
        info->setTopMargin(c.margin);
        info->setBottomMargin(c.margin);
        PrintInfoArchive::adjustMarginsForMinimumUsableSize(*info, c.minimum);
        EXPECT_EQ(info->leftMargin(), c.left);
        EXPECT_EQ(info->rightMargin(), c.right);
        EXPECT_EQ(info->topMargin(), c.top);
        EXPECT_EQ(info->bottomMargin(), c.bottom);
    }

    Ref<PrintInfo> uneven = PrintInfo::sharedPrintInfo()->copy();
    uneven->setLeftMargin(18);
    uneven->setRightMargin(54);
    // On paper 612 wide, a usable width of 560 leaves 52 points for margins that add up to 72.
    // They shrink in proportion, and giving the left one the remainder keeps the sum at exactly
    // 52.
    PrintInfoArchive::adjustMarginsForMinimumUsableSize(*uneven, {560, 1});
    EXPECT_EQ(uneven->rightMargin(), 39); // trunc(52 / 72 * 54) = 39
    EXPECT_EQ(uneven->leftMargin(), 13);  // the remainder
}

TEST(PrintInfoArchive, MarginChecks)
{
    PristineSharedPrintInfo pristine;
    Ref<PrintInfo> info = PrintInfo::sharedPrintInfo()->copy(); // 612 x 792, 72 and 90
    // The limit is inclusive: 612 - 72 - 72 = 468 and 792 - 90 - 90 = 612 fit exactly, and one
    // point more in either direction fails.
    EXPECT_TRUE(PrintInfoArchive::marginsAllowUsableSize(*info, {468, 612}));
    EXPECT_FALSE(PrintInfoArchive::marginsAllowUsableSize(*info, {469, 612}));
    EXPECT_FALSE(PrintInfoArchive::marginsAllowUsableSize(*info, {468, 613}));

    float left = 0, right = 0, top = 0, bottom = 0;
    // Derives margins from the paper size and the printable rectangle, whose y counts from the
    // top: right is 612 - 12 - 588 = 12 and bottom is 792 - 18 - 750 = 24.
    PrintInfoArchive::getMargins(&left, &right, &top, &bottom, {612, 792},
                                 QRectF(12, 18, 588, 750));
    EXPECT_EQ(left, 12);
    EXPECT_EQ(right, 12);
    EXPECT_EQ(top, 18);
    EXPECT_EQ(bottom, 24);
}
