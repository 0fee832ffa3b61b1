/*
 * Builds colour values in one of several spaces, converts between them and hands them to Qt as a
 * QColor or QBrush. The spaces with components share the four slots of m_c, so a slot has meaning
 * only together with m_space: slot 0 is red, white level or cyan. The factories pass numbers
 * through ColorDetail::unit, and the conversions rely on the resulting 0..1 range. Conversions go
 * through an RGB triple; blending and named colours build on the calibrated RGB form, which a
 * pattern does not have.
 */
#include "AppKit/Color.h"

#include "AppKit/ColorList.h"
#include "KytoBase/KBAssert.h"

#include <QBrush>
#include <cmath>

namespace ColorDetail {

qreal unit(qreal v)
{
    // NaN needs its own test because its comparisons are all false, so std::clamp would hand it
    // back unchanged. Infinities are left to the clamp and end at 0 or 1.
    if (std::isnan(v))
        return 0.0;
    return std::clamp(v, qreal(0.0), qreal(1.0));
}

// Rec. 601 luma: how grey a colour looks, for RGB -> white.
constexpr qreal kLumaRed = 0.299;
constexpr qreal kLumaGreen = 0.587;
constexpr qreal kLumaBlue = 0.114;

bool isRGBSpace(Color::ColorSpace s)
{
    return s == Color::ColorSpace::CalibratedRGB || s == Color::ColorSpace::DeviceRGB;
}

// Named colours belong to neither this group nor the RGB one, so the component getters raise for
// them although they carry RGB numbers.
bool isWhiteSpace(Color::ColorSpace s)
{
    return s == Color::ColorSpace::CalibratedWhite || s == Color::ColorSpace::DeviceWhite;
}

// Does not return, which lets checkedComponent read the slot straight after its test. The message
// is built with debugDescription, so that method must not call a getter that can end up here.
[[noreturn]] void raiseWrongModel(const char* component, const Color& c)
{
    KBRaise(NSInvalidArgumentException,
            QStringLiteral("*** -%1 not valid for the colour %2; need to first convert colorspace.")
                .arg(QLatin1String(component), c.debugDescription()));
}

const char* spaceName(Color::ColorSpace s)
{
    switch (s) {
    case Color::ColorSpace::CalibratedRGB: return "calibratedRGB";
    case Color::ColorSpace::DeviceRGB: return "deviceRGB";
    case Color::ColorSpace::CalibratedWhite: return "calibratedWhite";
    case Color::ColorSpace::DeviceWhite: return "deviceWhite";
    case Color::ColorSpace::DeviceCMYK: return "deviceCMYK";
    case Color::ColorSpace::Pattern: return "pattern";
    case Color::ColorSpace::Named: return "named";
    }
    return "?";
}

// Mean colour of a pattern, for callers that need one solid colour.
QColor averageColor(const QImage& image)
{
    // A null image has no pixel to read after scaling, so it counts as opaque black.
    if (image.isNull())
        return QColor(0, 0, 0);
    // Smooth scaling down to a single pixel does the averaging.
    const QImage small = image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    QColor c = QColor::fromRgba(small.pixel(0, 0));
    // Transparent parts of the pattern must not make the solid substitute see-through, so alpha is
    // set to full.
    c.setAlpha(255);
    return c;
}

} // namespace ColorDetail

Color::Color() = default;

Color Color::colorWithCalibratedRed(qreal red, qreal green, qreal blue, qreal alpha)
{
    Color c;
    c.m_space = ColorSpace::CalibratedRGB;
    c.m_c = {ColorDetail::unit(red), ColorDetail::unit(green), ColorDetail::unit(blue), 0};
    c.m_alpha = ColorDetail::unit(alpha);
    return c;
}

Color Color::colorWithDeviceRed(qreal red, qreal green, qreal blue, qreal alpha)
{
    // Clamping and slot order come from the calibrated factory; only the space label differs.
    Color c = colorWithCalibratedRed(red, green, blue, alpha);
    c.m_space = ColorSpace::DeviceRGB;
    return c;
}

Color Color::colorWithCalibratedWhite(qreal white, qreal alpha)
{
    Color c;
    c.m_space = ColorSpace::CalibratedWhite;
    c.m_c = {ColorDetail::unit(white), 0, 0, 0};
    c.m_alpha = ColorDetail::unit(alpha);
    return c;
}

Color Color::colorWithDeviceWhite(qreal white, qreal alpha)
{
    Color c = colorWithCalibratedWhite(white, alpha);
    c.m_space = ColorSpace::DeviceWhite;
    return c;
}

Color Color::colorWithDeviceCyan(qreal cyan, qreal magenta, qreal yellow, qreal black, qreal alpha)
{
    Color c;
    c.m_space = ColorSpace::DeviceCMYK;
    c.m_c = {ColorDetail::unit(cyan), ColorDetail::unit(magenta), ColorDetail::unit(yellow),
             ColorDetail::unit(black)};
    c.m_alpha = ColorDetail::unit(alpha);
    return c;
}

Color Color::colorWithPatternImage(const QImage& image)
{
    Color c;
    c.m_space = ColorSpace::Pattern;
    // QImage equality also depends on the pixel format, so operator== relies on this one common
    // format.
    c.m_pattern = image.convertToFormat(QImage::Format_ARGB32);
    c.m_alpha = 1.0;
    return c;
}

std::optional<Color> Color::colorWithCatalogName(const QString& listName, const QString& colorName)
{
    const ColorList* list = ColorList::colorListNamed(listName);
    if (!list)
        return std::nullopt;
    const std::optional<Color> entry = list->colorWithKey(colorName);
    if (!entry)
        return std::nullopt;
    // The entry's numbers are copied into the result, so later changes to the list do not reach
    // colours already looked up.
    return namedColor(listName, colorName, *entry);
}

Color Color::namedColor(const QString& listName, const QString& colorName, const Color& rgb)
{
    // An entry without an RGB form, that is a pattern, becomes black. The fallback is a
    // white-space colour whose slots are then read as r g b; this works because black is 0 in all
    // of them. A white level of 1 taken over this way would read as pure red.
    const Color resolved = rgb.calibratedRGBColor().value_or(blackColor());
    Color c;
    c.m_space = ColorSpace::Named;
    c.m_c = resolved.m_c;
    c.m_alpha = resolved.m_alpha;
    c.m_listName = listName;
    c.m_colorName = colorName;
    return c;
}

Color Color::blackColor() { return colorWithCalibratedWhite(0.0); }
Color Color::whiteColor() { return colorWithCalibratedWhite(1.0); }
Color Color::lightGrayColor() { return colorWithCalibratedWhite(2.0 / 3.0); }
Color Color::grayColor() { return colorWithCalibratedWhite(0.5); }
Color Color::darkGrayColor() { return colorWithCalibratedWhite(1.0 / 3.0); }
Color Color::clearColor() { return colorWithCalibratedWhite(0.0, 0.0); }
Color Color::redColor() { return colorWithCalibratedRed(1, 0, 0); }
Color Color::greenColor() { return colorWithCalibratedRed(0, 1, 0); }
Color Color::blueColor() { return colorWithCalibratedRed(0, 0, 1); }
Color Color::knobColor() { return colorWithCalibratedRed(0.25, 0.45, 0.85); }

Color Color::fromQColor(const QColor& color)
{
    // Tested before the spec, so an invalid colour becomes fully transparent instead of passing
    // through the RGB conversion.
    if (!color.isValid())
        return clearColor();
    // CMYK is kept as it is, since going through RGB would lose how the ink was split between
    // black and the other three.
    if (color.spec() == QColor::Cmyk)
        return colorWithDeviceCyan(color.cyanF(), color.magentaF(), color.yellowF(),
                                   color.blackF(), color.alphaF());
    const QColor rgb = color.toRgb();
    return colorWithCalibratedRed(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QColor Color::toQColor() const
{
    switch (m_space) {
    case ColorSpace::CalibratedWhite:
    case ColorSpace::DeviceWhite:
        return QColor::fromRgbF(float(m_c[0]), float(m_c[0]), float(m_c[0]), float(m_alpha));
    case ColorSpace::DeviceCMYK:
        return QColor::fromCmykF(float(m_c[0]), float(m_c[1]), float(m_c[2]), float(m_c[3]),
                                 float(m_alpha));
    case ColorSpace::Pattern:
        return ColorDetail::averageColor(m_pattern);
    case ColorSpace::CalibratedRGB:
    case ColorSpace::DeviceRGB:
    // A named colour holds its resolved r g b in the first three slots, so it shares the RGB
    // return below.
    case ColorSpace::Named:
        break;
    }
    return QColor::fromRgbF(float(m_c[0]), float(m_c[1]), float(m_c[2]), float(m_alpha));
}

QBrush Color::brush() const
{
    // A pattern with a null image cannot be tiled; it falls through to toQColor, which gives
    // opaque black.
    if (m_space == ColorSpace::Pattern && !m_pattern.isNull())
        return QBrush(m_pattern);
    return QBrush(toQColor());
}

Color::ColorSpaceModel Color::colorSpaceModel() const
{
    switch (m_space) {
    case ColorSpace::CalibratedRGB:
    case ColorSpace::DeviceRGB: return ColorSpaceModel::RGB;
    case ColorSpace::CalibratedWhite:
    case ColorSpace::DeviceWhite: return ColorSpaceModel::Gray;
    case ColorSpace::DeviceCMYK: return ColorSpaceModel::CMYK;
    case ColorSpace::Pattern: return ColorSpaceModel::Pattern;
    case ColorSpace::Named: return ColorSpaceModel::Unknown;
    }
    return ColorSpaceModel::Unknown;
}

int Color::numberOfComponents() const
{
    switch (colorSpaceModel()) {
    case ColorSpaceModel::RGB: return 3;
    case ColorSpaceModel::Gray: return 1;
    case ColorSpaceModel::CMYK: return 4;
    case ColorSpaceModel::Pattern:
    case ColorSpaceModel::Unknown: return 0;
    }
    return 0;
}

qreal Color::component(int index) const
{
    const int n = numberOfComponents();
    // Alpha is tested first because its index equals the component count and would otherwise read
    // a colour slot. For RGB, index 3 is alpha; for pattern and named colours the count is 0, so
    // index 0 is alpha.
    if (index == n)
        return m_alpha;
    if (index < 0 || index > n)
        KBRaise(NSRangeException, QStringLiteral("Colour component %1 out of range").arg(index));
    return m_c[size_t(index)];
}

// The caller decides whether the space fits and names the slot. The check has to precede the read,
// since slot 0 of a CMYK colour would otherwise pass for red.
qreal Color::checkedComponent(bool inModel, int index, const char* name) const
{
    if (!inModel)
        ColorDetail::raiseWrongModel(name, *this);
    return m_c[size_t(index)];
}

qreal Color::redComponent() const
{
    return checkedComponent(ColorDetail::isRGBSpace(m_space), 0, "redComponent");
}

qreal Color::greenComponent() const
{
    return checkedComponent(ColorDetail::isRGBSpace(m_space), 1, "greenComponent");
}

qreal Color::blueComponent() const
{
    return checkedComponent(ColorDetail::isRGBSpace(m_space), 2, "blueComponent");
}

qreal Color::whiteComponent() const
{
    return checkedComponent(ColorDetail::isWhiteSpace(m_space), 0, "whiteComponent");
}

qreal Color::cyanComponent() const
{
    return checkedComponent(m_space == ColorSpace::DeviceCMYK, 0, "cyanComponent");
}

qreal Color::magentaComponent() const
{
    return checkedComponent(m_space == ColorSpace::DeviceCMYK, 1, "magentaComponent");
}

qreal Color::yellowComponent() const
{
    return checkedComponent(m_space == ColorSpace::DeviceCMYK, 2, "yellowComponent");
}

qreal Color::blackComponent() const
{
    return checkedComponent(m_space == ColorSpace::DeviceCMYK, 3, "blackComponent");
}


std::optional<Color> Color::colorUsingColorSpace(ColorSpace space) const
{
    // Comes before the rejections below, so a pattern or named colour asked for its own space
    // still gives itself.
    if (space == m_space)
        return *this;
    if (space == ColorSpace::Pattern || space == ColorSpace::Named
        || m_space == ColorSpace::Pattern)
        return std::nullopt;

    // Through RGB: device and calibrated spaces share numbers here, since no device profile
    // separates them on this platform.
    qreal r, g, b;
    switch (m_space) {
    case ColorSpace::CalibratedWhite:
    case ColorSpace::DeviceWhite:
        r = g = b = m_c[0];
        break;
    case ColorSpace::DeviceCMYK:
        // Each ink removes its share of the light, and black scales what remains: cyan 0.2 with
        // black 0.5 gives red 0.8 * 0.5 = 0.4.
        r = (1.0 - m_c[0]) * (1.0 - m_c[3]);
        g = (1.0 - m_c[1]) * (1.0 - m_c[3]);
        b = (1.0 - m_c[2]) * (1.0 - m_c[3]);
        break;
    // RGB and named colours arrive here, both with r g b in the first three slots; patterns have
    // already returned.
    default:
        r = m_c[0];
        g = m_c[1];
        b = m_c[2];
        break;
    }

    switch (space) {
    case ColorSpace::CalibratedRGB: return colorWithCalibratedRed(r, g, b, m_alpha);
    case ColorSpace::DeviceRGB: return colorWithDeviceRed(r, g, b, m_alpha);
    case ColorSpace::CalibratedWhite:
    case ColorSpace::DeviceWhite: {
        // White to white takes the level directly, because the weighted sum could round it and
        // equality is exact. Other colours are weighted: pure red gives 0.299.
        const qreal w = ColorDetail::isWhiteSpace(m_space)
                            ? m_c[0]
                            : ColorDetail::kLumaRed * r + ColorDetail::kLumaGreen * g
                                  + ColorDetail::kLumaBlue * b;
        return space == ColorSpace::CalibratedWhite ? colorWithCalibratedWhite(w, m_alpha)
                                                    : colorWithDeviceWhite(w, m_alpha);
    }
    case ColorSpace::DeviceCMYK: {
        // Greys use black ink alone: white 0.25 becomes black 0.75 with no cyan, magenta or
        // yellow.
        if (ColorDetail::isWhiteSpace(m_space))
            return colorWithDeviceCyan(0, 0, 0, 1.0 - m_c[0], m_alpha);
        // Black takes as much as the brightest channel allows, and the inks cover the rest. For r
        // 0.4, g 0.2, b 0.1, k is 0.6, giving cyan 0, magenta 0.2 / 0.4 = 0.5 and yellow 0.3 / 0.4
        // = 0.75.
        const qreal k = 1.0 - std::max({r, g, b});
        // Full black would make the divisor 1 - k zero in the formulas below.
        if (k >= 1.0)
            return colorWithDeviceCyan(0, 0, 0, 1, m_alpha);
        return colorWithDeviceCyan((1.0 - r - k) / (1.0 - k), (1.0 - g - k) / (1.0 - k),
                                   (1.0 - b - k) / (1.0 - k), k, m_alpha);
    }
    case ColorSpace::Pattern:
    case ColorSpace::Named: break;
    }
    return std::nullopt;
}

std::optional<Color> Color::calibratedRGBColor() const
{
    return colorUsingColorSpace(ColorSpace::CalibratedRGB);
}

Color Color::colorWithAlphaComponent(qreal alpha) const
{
    Color c = *this;
    // Patterns stay at alpha 1, so the request is ignored and an unchanged copy returned.
    if (m_space != ColorSpace::Pattern)
        c.m_alpha = ColorDetail::unit(alpha);
    return c;
}

std::optional<Color> Color::blendedColorWithFraction(qreal fraction, const Color& other) const
{
    const std::optional<Color> a = calibratedRGBColor();
    const std::optional<Color> b = other.calibratedRGBColor();
    if (!a || !b)
        return std::nullopt;
    const qreal f = ColorDetail::unit(fraction);
    // Alpha is mixed like the components and does not weight them. Halfway from opaque red to the
    // clear colour, which is black at alpha 0, gives red 0.5 at alpha 0.5.
    auto mix = [f](qreal x, qreal y) { return (1.0 - f) * x + f * y; };
    return colorWithCalibratedRed(mix(a->m_c[0], b->m_c[0]), mix(a->m_c[1], b->m_c[1]),
                                  mix(a->m_c[2], b->m_c[2]), mix(a->m_alpha, b->m_alpha));
}

bool Color::operator==(const Color& other) const
{
    // Colours of different spaces are unequal even when they look alike: blackColor() is
    // calibrated white and differs from a default Color, which is calibrated RGB.
    if (m_space != other.m_space)
        return false;
    switch (m_space) {
    case ColorSpace::Pattern: return m_pattern == other.m_pattern;
    // List and entry identify a named colour; its stored components and alpha are not compared.
    case ColorSpace::Named:
        return m_listName == other.m_listName && m_colorName == other.m_colorName;
    default: return m_c == other.m_c && m_alpha == other.m_alpha;
    }
}

QString Color::debugDescription() const
{
    QString s = QString::fromLatin1(ColorDetail::spaceName(m_space));
    if (m_space == ColorSpace::Pattern)
        return s + QStringLiteral(" %1x%2").arg(m_pattern.width()).arg(m_pattern.height());
    // Both names go into one arg call, so a percent marker inside the list name is not replaced by
    // the colour name.
    if (m_space == ColorSpace::Named)
        s += QStringLiteral(" %1 %2").arg(m_listName, m_colorName);
    // numberOfComponents gives 0 for named colours, so the three resolved components are asked for
    // explicitly.
    const int n = m_space == ColorSpace::Named ? 3 : numberOfComponents();
    for (int i = 0; i < n; ++i)
        s += QStringLiteral(" %1").arg(m_c[size_t(i)]);
    return s + QStringLiteral(" %1").arg(m_alpha);
}
