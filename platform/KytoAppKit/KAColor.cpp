/*
 * Turns colours into property-list dictionaries and back, and compares colours by their calibrated
 * RGB form. Writing chooses the keys by colour space; reading looks at the stored space name
 * first, then demands the values that space needs and gives no colour when one of them is
 * unusable. One table of space names serves both directions, which keeps them in step. The
 * similarity test and the nearest-name search both walk components 0 to 3 of the RGB form, so
 * patterns are dealt with before either loop.
 */
#include "KytoAppKit/KAColor.h"

#include "AppKit/ColorList.h"
#include "ColorSync/KAColorProfile.h"
#include "KytoFoundation/KFDictionary.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>

const QString KAColor::ColorSpaceKey = QStringLiteral("space");
const QString KAColor::RedKey = QStringLiteral("r");
const QString KAColor::GreenKey = QStringLiteral("g");
const QString KAColor::BlueKey = QStringLiteral("b");
const QString KAColor::WhiteKey = QStringLiteral("w");
const QString KAColor::CyanKey = QStringLiteral("c");
const QString KAColor::MagentaKey = QStringLiteral("m");
const QString KAColor::YellowKey = QStringLiteral("y");
const QString KAColor::BlackKey = QStringLiteral("k");
const QString KAColor::AlphaKey = QStringLiteral("a");
const QString KAColor::ColorListKey = QStringLiteral("list");
const QString KAColor::ColorNameKey = QStringLiteral("name");
const QString KAColor::PatternImageKey = QStringLiteral("png");

namespace KAColorDetail {

struct SpaceName {
    Color::ColorSpace space;
    const char* name;
};

// These strings are stored in archives and matched exactly, case included. Changing one makes
// dictionaries written with the old string unreadable; a new space needs an entry here as well as
// a case in both switches below.
constexpr SpaceName kSpaceNames[] = {
    {Color::ColorSpace::CalibratedRGB, "calibratedRGB"},
    {Color::ColorSpace::DeviceRGB, "deviceRGB"},
    {Color::ColorSpace::CalibratedWhite, "calibratedWhite"},
    {Color::ColorSpace::DeviceWhite, "deviceWhite"},
    {Color::ColorSpace::DeviceCMYK, "deviceCMYK"},
    {Color::ColorSpace::Pattern, "pattern"},
    {Color::ColorSpace::Named, "named"},
};

const QString kPatternName = QStringLiteral("Pattern");

QString nameOfSpace(Color::ColorSpace space)
{
    for (const SpaceName& entry : kSpaceNames)
        if (entry.space == space)
            return QString::fromLatin1(entry.name);
    return {};
}

std::optional<Color::ColorSpace> spaceNamed(const QString& name)
{
    for (const SpaceName& entry : kSpaceNames)
        if (name == QLatin1String(entry.name))
            return entry.space;
    return std::nullopt;
}

QByteArray pngData(const QImage& image)
{
    // Declared before the buffer, which writes into it through a pointer, so that it is destroyed
    // after the buffer and the writer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

std::optional<QImage> imageFromPNG(const QByteArray& bytes)
{
    // The cheap test comes first. A size equal to the limit still passes: 64 << 20 is 67,108,864
    // bytes, and one byte more is refused.
    if (bytes.isEmpty() || bytes.size() > KAColor::kMaxPatternImageBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // The size comes from the PNG header, so an image 8193 pixels wide is turned away before
    // memory is spent on decoding its pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > KAColor::kMaxPatternImageSide
        || size.height() > KAColor::kMaxPatternImageSide)
        return std::nullopt;
    // A good header does not prove that the pixel data can be decoded; a failed read shows up as a
    // null image.
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace KAColorDetail

QVariantMap KAColor::propertyListRepresentation(const Color& color)
{
    QVariantMap dict;
    dict.insert(ColorSpaceKey, KAColorDetail::nameOfSpace(color.colorSpace()));
    switch (color.colorSpace()) {
    case Color::ColorSpace::CalibratedRGB:
    case Color::ColorSpace::DeviceRGB:
        dict.insert(RedKey, double(color.redComponent()));
        dict.insert(GreenKey, double(color.greenComponent()));
        dict.insert(BlueKey, double(color.blueComponent()));
        break;
    case Color::ColorSpace::CalibratedWhite:
    case Color::ColorSpace::DeviceWhite:
        dict.insert(WhiteKey, double(color.whiteComponent()));
        break;
    case Color::ColorSpace::DeviceCMYK:
        dict.insert(CyanKey, double(color.cyanComponent()));
        dict.insert(MagentaKey, double(color.magentaComponent()));
        dict.insert(YellowKey, double(color.yellowComponent()));
        dict.insert(BlackKey, double(color.blackComponent()));
        break;
    case Color::ColorSpace::Pattern:
        // Leaves before the alpha is stored below. The reading side matches: it returns a pattern
        // from its image data alone and never looks for an alpha.
        dict.insert(PatternImageKey, KAColorDetail::pngData(color.patternImage()));
        return dict;
    case Color::ColorSpace::Named: {
        dict.insert(ColorListKey, color.catalogNameComponent());
        dict.insert(ColorNameKey, color.colorNameComponent());
        // The reader insists on these three values for a named colour too, so they have to be
        // written. A colour that gives no RGB form is stored as black here rather than leaving the
        // keys out.
        const Color rgb = color.calibratedRGBColor().value_or(Color::blackColor());
        dict.insert(RedKey, double(rgb.redComponent()));
        dict.insert(GreenKey, double(rgb.greenComponent()));
        dict.insert(BlueKey, double(rgb.blueComponent()));
        break;
    }
    }
    dict.insert(AlphaKey, double(color.alphaComponent()));
    return dict;
}

std::optional<Color> KAColor::colorFromPropertyListRepresentation(const QVariant& plist)
{
    // The exact type is required. toMap alone would also convert other containers, or quietly give
    // an empty map for a value that is no dictionary at all.
    if (plist.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap dict = plist.toMap();
    const QVariant spaceValue = dict.value(ColorSpaceKey);
    if (spaceValue.typeId() != QMetaType::QString)
        return std::nullopt;
    const std::optional<Color::ColorSpace> space = KAColorDetail::spaceNamed(spaceValue.toString());
    if (!space)
        return std::nullopt;

    // Settled before the numeric part, because a pattern has no components to collect and its
    // dictionary carries no alpha.
    if (*space == Color::ColorSpace::Pattern) {
        const QVariant data = dict.value(PatternImageKey);
        if (data.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        const std::optional<QImage> image = KAColorDetail::imageFromPNG(data.toByteArray());
        if (!image)
            return std::nullopt;
        return Color::colorWithPatternImage(*image);
    }

    // Components are finite numbers, integers too (some writers store 0 and 1 as integers). A
    // missing alpha means opaque, as in dictionaries written by hand.
    const qreal alpha = finiteRealForKey(dict, AlphaKey).value_or(1.0);
    // Collects the values in the order of the keys given, so callers may index the result by
    // position: for CMYK, [3] is black. One unusable value gives none for the whole set, which
    // means that a non-empty result always has as many values as there were keys.
    auto components = [&dict](std::initializer_list<const QString*> keys)
        -> std::optional<std::vector<qreal>> {
        std::vector<qreal> values;
        for (const QString* key : keys) {
            const std::optional<qreal> v = finiteRealForKey(dict, *key);
            if (!v)
                return std::nullopt;
            values.push_back(*v);
        }
        return values;
    };

    switch (*space) {
    case Color::ColorSpace::CalibratedRGB:
    case Color::ColorSpace::DeviceRGB:
    case Color::ColorSpace::Named: {
        const auto rgb = components({&RedKey, &GreenKey, &BlueKey});
        if (!rgb)
            return std::nullopt;
        // Built before the three spaces are told apart because two of them use it: calibrated RGB
        // returns it as it is, and a named colour hands it to namedColor along with the list and
        // entry names. Device RGB drops it and builds its own from the same numbers.
        const Color c = Color::colorWithCalibratedRed((*rgb)[0], (*rgb)[1], (*rgb)[2], alpha);
        if (*space == Color::ColorSpace::CalibratedRGB)
            return c;
        if (*space == Color::ColorSpace::DeviceRGB)
            return Color::colorWithDeviceRed((*rgb)[0], (*rgb)[1], (*rgb)[2], alpha);
        const QVariant list = dict.value(ColorListKey);
        const QVariant name = dict.value(ColorNameKey);
        // Both names must be present as strings; good RGB values alone do not turn the entry into
        // a plain RGB colour.
        if (list.typeId() != QMetaType::QString || name.typeId() != QMetaType::QString)
            return std::nullopt;
        return Color::namedColor(list.toString(), name.toString(), c);
    }
    case Color::ColorSpace::CalibratedWhite:
    case Color::ColorSpace::DeviceWhite: {
        const auto w = components({&WhiteKey});
        if (!w)
            return std::nullopt;
        return *space == Color::ColorSpace::CalibratedWhite
                   ? Color::colorWithCalibratedWhite((*w)[0], alpha)
                   : Color::colorWithDeviceWhite((*w)[0], alpha);
    }
    case Color::ColorSpace::DeviceCMYK: {
        const auto cmyk = components({&CyanKey, &MagentaKey, &YellowKey, &BlackKey});
        if (!cmyk)
            return std::nullopt;
        return Color::colorWithDeviceCyan((*cmyk)[0], (*cmyk)[1], (*cmyk)[2], (*cmyk)[3], alpha);
    }
    // Patterns have returned above. Listing the case instead of adding a default lets the compiler
    // warn when a new space is not handled here.
    case Color::ColorSpace::Pattern: break;
    }
    return std::nullopt;
}

bool KAColor::isSimilarToColor(const Color& color, const Color& other)
{
    // Exact equality goes first because it is the one way for two patterns to count as similar;
    // the test below refuses any pair that contains a pattern.
    if (color == other)
        return true;
    const bool pattern = color.colorSpace() == Color::ColorSpace::Pattern;
    const bool otherPattern = other.colorSpace() == Color::ColorSpace::Pattern;
    if (pattern || otherPattern)
        return false; // equal patterns were caught above
    // A small allowance over one 8-bit step absorbs the binary error of x/255.
    const qreal tolerance = kSimilarComponentTolerance + 1e-9;
    // Each component is judged on its own, so small differences do not add up. A red of 127/255 is
    // near 128/255, one step away, but not near 129/255, since 2/255 (about 0.0078) exceeds the
    // tolerance of about 0.0039.
    const auto near = [tolerance](const Color& a, const Color& b) {
        for (int i = 0; i <= 3; ++i)
            if (std::abs(a.component(i) - b.component(i)) > tolerance)
                return false;
        return true;
    };
    // Most colours compared are calibrated RGB already; converting would only copy them.
    if (color.colorSpace() == Color::ColorSpace::CalibratedRGB && other.colorSpace() == Color::ColorSpace::CalibratedRGB)
        return near(color, other);
    // The results are used untested, which relies on every space except Pattern having an RGB
    // form. A new space without one must return earlier, as patterns do.
    return near(*color.calibratedRGBColor(), *other.calibratedRGBColor());
}

QString KAColor::similarColorNameFromColorLists(const Color& color)
{
    // The colour's own entry name is taken without measuring anything, even if an entry of another
    // list has the same components.
    if (color.colorSpace() == Color::ColorSpace::Named && !color.colorNameComponent().isEmpty())
        return color.colorNameComponent();
    const std::optional<Color> rgb = color.calibratedRGBColor();
    if (!rgb)
        return KAColorDetail::kPatternName;
    QString best;
    // Starting at infinity lets the first entry measured become the best so far. With no lists or
    // only empty ones, the result stays a null string.
    qreal bestDistance = std::numeric_limits<qreal>::infinity();
    for (const ColorList* list : ColorList::availableColorLists()) {
        for (const auto& [name, entry] : list->entries()) {
            // List entries must have an RGB form, as the conversion is used untested.
            const Color e = *entry.calibratedRGBColor();
            qreal d = 0;
            for (int i = 0; i <= 3; ++i) {
                const qreal delta = rgb->component(i) - e.component(i);
                // The sum of squares ranks entries just as its root would. An entry off by 0.1 in
                // both red and green scores 0.02 and beats one off by 0.2 in red alone, which
                // scores 0.04.
                d += delta * delta;
            }
            // Strictly less, so the entry met first keeps its place on a tie; with <= the last one
            // would win.
            if (d < bestDistance) {
                bestDistance = d;
                best = name;
            }
        }
    }
    return best;
}

Color KAColor::convertFromProfile(const Color& color, const KAColorProfile* from,
                                 const KAColorProfile* to)
{
    return KAColorProfile::convertColor(color, from, to);
}
