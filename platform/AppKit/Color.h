#pragma once
// A colour value as drawing code and archives see it: a colour space (calibrated or device RGB,
// calibrated or device white, device CMYK, a pattern image, or a named entry of a colour list),
// its components and alpha. Components are in 0..1; constructors clamp and map NaN to 0.
#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <optional>

class QBrush;

class Color {
public:
    enum class ColorSpace : quint8 {
        CalibratedRGB,
        DeviceRGB,
        CalibratedWhite,
        DeviceWhite,
        DeviceCMYK,
        Pattern, // an image tiled as the paint
        Named,   // an entry of a colour list; also carries the entry's RGB components
    };

    // The family a colour space belongs to; gradients accept one family at a time.
    enum class ColorSpaceModel : quint8 { Gray, RGB, CMYK, Pattern, Unknown };

    // Opaque black in calibrated RGB.
    Color();

    static Color colorWithCalibratedRed(qreal red, qreal green, qreal blue, qreal alpha = 1.0);
    static Color colorWithDeviceRed(qreal red, qreal green, qreal blue, qreal alpha = 1.0);
    static Color colorWithCalibratedWhite(qreal white, qreal alpha = 1.0);
    static Color colorWithDeviceWhite(qreal white, qreal alpha = 1.0);
    static Color colorWithDeviceCyan(qreal cyan, qreal magenta, qreal yellow, qreal black,
                                     qreal alpha = 1.0);
    // The image is kept as 32-bit ARGB so that equal pictures compare equal.
    static Color colorWithPatternImage(const QImage& image);
    // The entry colorName of the colour list listName; none when the list or entry is unknown.
    static std::optional<Color> colorWithCatalogName(const QString& listName,
                                                     const QString& colorName);
    // A named colour that keeps the given components even when no shipped list has the entry
    // (read back from an archive written where the list existed).
    static Color namedColor(const QString& listName, const QString& colorName, const Color& rgb);

    // The standard colours.
    static Color blackColor();     // calibrated white 0
    static Color whiteColor();     // calibrated white 1
    static Color lightGrayColor(); // calibrated white 2/3
    static Color grayColor();      // calibrated white 1/2
    static Color darkGrayColor();  // calibrated white 1/3
    static Color clearColor();     // calibrated white 0, alpha 0
    static Color redColor();
    static Color greenColor();
    static Color blueColor();
    // What handles and knobs are drawn in.
    static Color knobColor();

    // QColor's RGB, HSV and HSL specs become calibrated RGB, its CMYK spec device CMYK; an
    // invalid QColor becomes the clear colour.
    static Color fromQColor(const QColor& color);
    // Pattern colours have no single colour: they give the pattern's average, opaque.
    QColor toQColor() const;
    // The paint: a tiled image for pattern colours, else a solid brush of toQColor().
    QBrush brush() const;

    ColorSpace colorSpace() const { return m_space; }
    ColorSpaceModel colorSpaceModel() const;
    // Number of components without alpha: 3 RGB, 1 white, 4 CMYK, 0 pattern and named.
    int numberOfComponents() const;
    // Component i (0 <= i < numberOfComponents()), alpha at numberOfComponents().
    qreal component(int index) const;

    // Component getters of one model; asking a colour of another model raises
    // NSInvalidArgumentException, as the platform's colour does.
    qreal redComponent() const;
    qreal greenComponent() const;
    qreal blueComponent() const;
    qreal whiteComponent() const;
    qreal cyanComponent() const;
    qreal magentaComponent() const;
    qreal yellowComponent() const;
    qreal blackComponent() const;
    qreal alphaComponent() const { return m_alpha; }

    const QImage& patternImage() const { return m_pattern; }
    const QString& catalogNameComponent() const { return m_listName; }
    const QString& colorNameComponent() const { return m_colorName; }

    // The colour in another space; none for a pattern colour asked for anything but its own
    // space, and for any colour asked for the pattern or named space.
    std::optional<Color> colorUsingColorSpace(ColorSpace space) const;
    // Shorthand for colorUsingColorSpace(CalibratedRGB).
    std::optional<Color> calibratedRGBColor() const;
    Color colorWithAlphaComponent(qreal alpha) const;
    // (1 - fraction) of this colour and fraction of other, mixed in calibrated RGB with alpha;
    // none when either has no RGB form (a pattern).
    std::optional<Color> blendedColorWithFraction(qreal fraction, const Color& other) const;

    // Equality as the platform's colour compares: the same space and exactly the same components
    // (named colours: the same list and entry; patterns: the same pixels).
    bool operator==(const Color& other) const;
    bool operator!=(const Color& other) const { return !(*this == other); }

    QString debugDescription() const;

private:
    qreal checkedComponent(bool inModel, int index, const char* name) const;

    ColorSpace m_space = ColorSpace::CalibratedRGB;
    // RGB: r g b; white: w; CMYK: c m y k; named: the resolved r g b.
    std::array<qreal, 4> m_c{0, 0, 0, 0};
    qreal m_alpha = 1.0;
    QImage m_pattern;
    QString m_listName;
    QString m_colorName;
};
