/*
 * Writes a colour as "#rrggbb" text by way of its calibrated RGB form, each component rounded to a
 * byte and padded to two digits.
 */
#include "KytoAppKit/KAColorPalette.h"

#include "AppKit/Color.h"

#include <algorithm>
#include <cmath>

namespace KAColorPaletteDetail {

int eightBitComponent(qreal component)
{
    // lround gives no dependable result for NaN or infinity, so these become 0 first.
    if (!std::isfinite(component))
        return 0;
    // 0.5 gives 127.5, rounds to 128 and is written as 80; 1.2 gives 306 and is held at 255.
    return std::clamp(int(std::lround(component * 255)), 0, 255);
}

} // namespace KAColorPaletteDetail

using KAColorPaletteDetail::eightBitComponent;

QString KAColorPalette::stringForColor(const Color& color)
{
    const std::optional<Color> rgb = color.calibratedRGBColor();
    const int red = rgb ? eightBitComponent(rgb->redComponent()) : 0;
    const int green = rgb ? eightBitComponent(rgb->greenComponent()) : 0;
    const int blue = rgb ? eightBitComponent(rgb->blueComponent()) : 0;
    return QStringLiteral("#%1%2%3")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'));
}
