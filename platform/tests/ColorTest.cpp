/*
 * Tests colour values: their storage in property lists, comparison by similarity, conversion
 * between spaces, and lookup in named colour lists. Most tests run a table of inputs against
 * expected results, and share a small translucent image as the pattern colour, the kind that has
 * no RGB equivalent. Storage must be exact, whereas similarity forgives 8-bit rounding, so the two
 * are checked with different comparisons. The last tests read the lists themselves, both the
 * shipped ones and a file written on the spot.
 */
#include "AppKit/Color.h"
#include "AppKit/ColorList.h"
#include "KytoAppKit/KAColor.h"
#include "KytoBase/KBAssert.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

namespace ColorTestDetail {

// Alpha runs from 50 to 210 across the columns and green is 0, 80 and 160 down the rows, so a lost
// alpha channel or a flipped image gives a different picture.
QImage translucentPattern()
{
    // The format is not premultiplied, so the translucent pixel values are kept exactly as set.
    QImage image(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(40 * x, 80 * y, 7, 50 + 40 * x));
    return image;
}

// Colours with components that have no short decimal form, in every space.
std::vector<Color> colorsOfEverySpace()
{
    // Thirds and sevenths have no finite binary or decimal form, so storing them through short
    // text would show. The list "Gone" is not among the shipped ones: that colour can come back
    // only from what its property list holds.
    return {
        Color::colorWithCalibratedRed(1.0 / 3.0, 0.1, 2.0 / 3.0, 0.7),
        Color::colorWithDeviceRed(0.123456789012345, 1.0, 0.0),
        Color::colorWithCalibratedWhite(2.0 / 3.0),
        Color::colorWithDeviceWhite(0.3, 1.0 / 7.0),
        Color::colorWithDeviceCyan(0.1, 0.2, 0.3, 1.0 / 3.0, 0.9),
        Color::colorWithPatternImage(translucentPattern()),
        *Color::colorWithCatalogName(QStringLiteral("Crayons"), QStringLiteral("Tangerine")),
        Color::namedColor(QStringLiteral("Gone"), QStringLiteral("Missing"),
                          Color::colorWithCalibratedRed(0.25, 0.5, 0.75, 0.5)),
        Color::clearColor(),
    };
}

} // namespace ColorTestDetail

TEST(Color, PropertyListRoundTripIsExactInEverySpace)
{
    using namespace ColorTestDetail;
    for (const Color& color : colorsOfEverySpace()) {
        // Exact equality is intended here, not similarity: a last-digit change in a component
        // counts as a failure.
        const QVariantMap plist = KAColor::propertyListRepresentation(color);
        const std::optional<Color> back = KAColor::colorFromPropertyListRepresentation(plist);
        ASSERT_TRUE(back) << color.debugDescription().toStdString();
        EXPECT_EQ(*back, color) << color.debugDescription().toStdString() << " came back as "
                                << back->debugDescription().toStdString();
        EXPECT_EQ(back->colorSpace(), color.colorSpace());
        EXPECT_EQ(back->alphaComponent(), color.alphaComponent());
    }
}

TEST(Color, PropertyListNamesItsSpaceAndComponents)
{
    using namespace ColorTestDetail;
    const QVariantMap cmyk =
        KAColor::propertyListRepresentation(Color::colorWithDeviceCyan(0.1, 0.2, 0.3, 0.4, 0.5));
    EXPECT_EQ(cmyk.value("space").toString(), "deviceCMYK");
    EXPECT_EQ(cmyk.value("c").toDouble(), 0.1);
    EXPECT_EQ(cmyk.value("k").toDouble(), 0.4);
    EXPECT_EQ(cmyk.value("a").toDouble(), 0.5);
    // A named colour stores its list and name and also its RGB components, which gives a reader
    // something to fall back on when the list is absent.
    const QVariantMap named = KAColor::propertyListRepresentation(
        *Color::colorWithCatalogName(QStringLiteral("Basic"), QStringLiteral("Orange")));
    EXPECT_EQ(named.value("list").toString(), "Basic");
    EXPECT_EQ(named.value("name").toString(), "Orange");
    EXPECT_EQ(named.value("r").toDouble(), 1.0);
}

TEST(Color, MalformedPropertyListsGiveNoColour)
{
    using namespace ColorTestDetail;
    // Builds a map from key and value pairs and wraps it in a QVariant, so that maps and plain
    // values can stand in the same table. A repeated key would keep its last value.
    auto dict = [](std::initializer_list<std::pair<QString, QVariant>> entries) {
        QVariantMap m;
        for (const auto& [k, v] : entries)
            m.insert(k, v);
        return QVariant(m);
    };
    // Each entry breaks one rule: not a map, an unknown or non-text space, a missing component, a
    // number given as text, NaN, a named colour without its names, or a pattern whose image is
    // absent or cannot be decoded. The text "1" must be refused even though QVariant could convert
    // it.
    const QVariant cases[] = {
        QVariant(),
        QVariant(QStringLiteral("red")),
        dict({}),
        dict({{"space", "hsv"}, {"r", 1.0}, {"g", 1.0}, {"b", 1.0}}),
        dict({{"space", 3}}),
        dict({{"space", "calibratedRGB"}, {"r", 1.0}, {"g", 1.0}}),
        dict({{"space", "calibratedRGB"}, {"r", "1"}, {"g", 1.0}, {"b", 1.0}}),
        dict({{"space", "calibratedWhite"}, {"w", std::nan("")}}),
        dict({{"space", "deviceCMYK"}, {"c", 0.0}, {"m", 0.0}, {"y", 0.0}}),
        dict({{"space", "named"}, {"r", 0.0}, {"g", 0.0}, {"b", 0.0}}),
        dict({{"space", "pattern"}}),
        dict({{"space", "pattern"}, {"png", QByteArray("\x89PNG\r\n\x1a\n garbage")}}),
    };
    for (const QVariant& plist : cases)
        EXPECT_FALSE(KAColor::colorFromPropertyListRepresentation(plist))
            << QVariant(plist).toString().toStdString();
}

TEST(Color, OutOfRangeComponentsAreClampedAndMissingAlphaIsOpaque)
{
    using namespace ColorTestDetail;
    // 2.5 is cut to 1 and -1 to 0. Blue is an integer on purpose: whole numbers count as
    // components too. With no "a" key the colour is opaque.
    QVariantMap m{{"space", "calibratedRGB"}, {"r", 2.5}, {"g", -1.0}, {"b", qint64(1)}};
    const std::optional<Color> c = KAColor::colorFromPropertyListRepresentation(m);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, Color::colorWithCalibratedRed(1.0, 0.0, 1.0, 1.0));
}

TEST(Color, SimilarityTable)
{
    using namespace ColorTestDetail;
    const Color red = Color::colorWithCalibratedRed(1.0, 0.2, 0.4, 0.8);
    const Color pattern = Color::colorWithPatternImage(translucentPattern());
    struct Case {
        Color a, b;
        bool similar;
    };
    // The 8-bit entry is exact: 0.2, 0.4 and 0.8 times 255 are 51, 102 and 204. A difference of
    // two steps in one channel is already too much. Spaces may differ as long as the colours
    // match, but a pattern is similar only to an equal pattern.
    const Case cases[] = {
        {red, red, true},
        // Rounded through 8 bits per channel.
        {red, Color::colorWithCalibratedRed(255 / 255.0, 51 / 255.0, 102 / 255.0, 204 / 255.0),
         true},
        {red, Color::fromQColor(red.toQColor()), true},
        {red, Color::colorWithDeviceRed(1.0, 0.2, 0.4, 0.8), true},
        {Color::colorWithCalibratedWhite(0.5), Color::colorWithCalibratedRed(0.5, 0.5, 0.5), true},
        {Color::colorWithDeviceCyan(0, 0, 0, 1), Color::blackColor(), true},
        {red, Color::colorWithCalibratedRed(1.0, 0.2 + 2.0 / 255.0, 0.4, 0.8), false},
        {red, red.colorWithAlphaComponent(0.7), false},
        {Color::blackColor(), Color::whiteColor(), false},
        {pattern, pattern, true},
        {pattern, Color::colorWithPatternImage(translucentPattern().mirrored()), false},
        {pattern, Color::fromQColor(pattern.toQColor()), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KAColor::isSimilarToColor(c.a, c.b), c.similar)
            << c.a.debugDescription().toStdString() << " vs "
            << c.b.debugDescription().toStdString();
        // The relation must be symmetric, so each pair is also tried the other way round.
        EXPECT_EQ(KAColor::isSimilarToColor(c.b, c.a), c.similar);
    }
}

TEST(Color, ConversionBetweenSpaces)
{
    using namespace ColorTestDetail;
    const Color grey = Color::colorWithCalibratedWhite(0.25, 0.5);
    const Color greyRGB = *grey.calibratedRGBColor();
    EXPECT_EQ(greyRGB, Color::colorWithCalibratedRed(0.25, 0.25, 0.25, 0.5));

    // Each channel is (1 - ink) * (1 - black): red 0.8 * 0.5 = 0.4, green 0.6 * 0.5 = 0.3, blue
    // 1.0 * 0.5 = 0.5.
    const Color cmyk = Color::colorWithDeviceCyan(0.2, 0.4, 0.0, 0.5, 1.0);
    const Color rgb = *cmyk.calibratedRGBColor();
    EXPECT_DOUBLE_EQ(rgb.redComponent(), 0.4);
    EXPECT_DOUBLE_EQ(rgb.greenComponent(), 0.3);
    EXPECT_DOUBLE_EQ(rgb.blueComponent(), 0.5);
    // The trip back can match because yellow is 0: black is 1 - 0.5 = 0.5, the largest channel
    // being 0.5, and cyan is (0.5 - 0.4) / 0.5 = 0.2. With some of all three inks, the split
    // between ink and black would not be unique.
    const Color cmykAgain = *rgb.colorUsingColorSpace(Color::ColorSpace::DeviceCMYK);
    EXPECT_TRUE(KAColor::isSimilarToColor(cmykAgain, cmyk));
    // Full black is the edge case, where 1 - black is 0 and cannot serve as a divisor.
    EXPECT_TRUE(KAColor::isSimilarToColor(*Color::blackColor().colorUsingColorSpace(
                                              Color::ColorSpace::DeviceCMYK),
                                          Color::colorWithDeviceCyan(0, 0, 0, 1)));

    const Color pattern = Color::colorWithPatternImage(translucentPattern());
    // A pattern has no single RGB value, so both the conversion and a blend that starts from it
    // give nothing.
    EXPECT_FALSE(pattern.calibratedRGBColor());
    EXPECT_FALSE(pattern.blendedColorWithFraction(0.5, grey));
    EXPECT_EQ(*Color::blackColor().blendedColorWithFraction(0.5, Color::whiteColor()),
              Color::colorWithCalibratedRed(0.5, 0.5, 0.5));

    // QColor keeps the CMYK spec; invalid colours become clear.
    const QColor q = cmyk.toQColor();
    EXPECT_EQ(q.spec(), QColor::Cmyk);
    EXPECT_EQ(Color::fromQColor(q).colorSpace(), Color::ColorSpace::DeviceCMYK);
    EXPECT_EQ(Color::fromQColor(QColor()), Color::clearColor());
}

TEST(Color, ComponentOfAnotherModelRaises)
{
    using namespace ColorTestDetail;
    // White is held in a grey space, so asking it for red raises; there is no quiet conversion.
    EXPECT_THROW(Color::whiteColor().redComponent(), KBException);
    EXPECT_THROW(Color::redColor().whiteComponent(), KBException);
    EXPECT_THROW(Color::redColor().cyanComponent(), KBException);
    EXPECT_THROW(Color::redColor().component(5), KBException);
    // Index 3 of an RGB colour is its alpha, after red, green and blue.
    EXPECT_EQ(Color::redColor().component(3), 1.0);
}

TEST(Color, NearestNameFromShippedLists)
{
    using namespace ColorTestDetail;
    struct Case {
        Color color;
        const char* name;
    };
    // A near miss still gets the closest name, and black at alpha 0.75 is still "Black", though a
    // fully clear colour is "Clear". Cyan ink alone converts to RGB 0, 1, 1. A pattern has no
    // nearest colour and gets a fixed word.
    const Case cases[] = {
        {Color::redColor(), "Red"},
        {Color::colorWithCalibratedRed(0.97, 0.03, 0.02), "Red"},
        {Color::lightGrayColor(), "Light Gray"},
        {Color::colorWithCalibratedWhite(0.0, 0.75), "Black"},
        {Color::clearColor(), "Clear"},
        {Color::colorWithCalibratedRed(1.0, 0.8, 0.4), "Cantaloupe"},
        {Color::colorWithDeviceCyan(1, 0, 0, 0), "Cyan"},
        {*Color::colorWithCatalogName("Crayons", "Lemon"), "Lemon"},
        {Color::colorWithPatternImage(translucentPattern()), "Pattern"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KAColor::similarColorNameFromColorLists(c.color), QString::fromUtf8(c.name))
            << c.color.debugDescription().toStdString();
}

TEST(ColorList, ShippedListsAndLookups)
{
    using namespace ColorTestDetail;
    QStringList names;
    for (const ColorList* list : ColorList::availableColorLists())
        names << list->name();
    // The order matters as well as the names, since the lists are compared as a whole.
    EXPECT_EQ(names, QStringList({"Basic", "Crayons"}));
    EXPECT_TRUE(ColorList::colorListNamed("Crayons")->allKeys().contains("Sky"));
    EXPECT_FALSE(Color::colorWithCatalogName("Crayons", "No Such Crayon"));
    EXPECT_FALSE(Color::colorWithCatalogName("No Such List", "Red"));
    const Color tangerine = *Color::colorWithCatalogName("Crayons", "Tangerine");
    EXPECT_EQ(tangerine.colorSpace(), Color::ColorSpace::Named);
    // A named colour reports no component model, yet it still resolves to a QColor through its
    // list entry.
    EXPECT_EQ(tangerine.colorSpaceModel(), Color::ColorSpaceModel::Unknown);
    EXPECT_EQ(tangerine.toQColor(), QColor(0xFF, 0x80, 0x00));
}

TEST(ColorList, MalformedLinesAreSkipped)
{
    using namespace ColorTestDetail;
    QTemporaryDir dir;
    const QString path = dir.filePath("Test.colorlist");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A valid line is 6 or 8 hex digits followed by a name. The others fail by bad digits, too few
    // digits, a missing name or being empty. The last line also checks that spaces around the name
    // go while the one inside it stays.
    file.write("# comment\n"
               "FF0000 Red\n"
               "GG0000 Bad Hex\n"
               "FF00 Too Short\n"
               "00FF00\n"
               "\n"
               "0000FF80   Half Blue  \n");
    // Closing flushes the text to disk before it is read back by path.
    file.close();
    const ColorList list = ColorList::readFile(path);
    EXPECT_EQ(list.name(), "Test");
    EXPECT_EQ(list.allKeys(), QStringList({"Red", "Half Blue"}));
    // The last two of the eight digits are alpha: 80 in hex is 128.
    EXPECT_EQ(list.colorWithKey("Half Blue")->alphaComponent(), 128 / 255.0);
    // A file that does not exist reads as an empty list, not as an error.
    EXPECT_TRUE(ColorList::readFile(dir.filePath("absent.colorlist")).entries().isEmpty());
}
