#pragma once
// The colour palette's text form of colours: what the palette shows and what writers of other
// formats name colours by.
#include <QString>

class Color;

class KAColorPalette {
public:
    // "#rrggbb" of the colour's calibrated RGB components (lower-case hexadecimal digits); black
    // for a colour that has no RGB form.
    static QString stringForColor(const Color& color);
};
