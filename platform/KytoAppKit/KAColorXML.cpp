/*
 * Appends a colour to the caller's buffer as one self-closed XML element. Greys keep a single
 * component; other colours are written from their calibrated RGB form or, lacking one, from their
 * QColor.
 */
#include "KytoAppKit/KAColorXML.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace KAColorXMLDetail {

constexpr int kComponentDigits = 6; // significant digits: finer than any 16-bit channel

void appendComponent(QByteArray& xml, const char* name, qreal value)
{
    // A damaged colour never writes "nan" into a document that must parse.
    const qreal component = std::isfinite(value) ? std::clamp<qreal>(value, 0, 1) : 0;
    // QByteArray::number ignores the user's locale, so the decimal sign is always a point. One
    // third becomes 0.333333, and very small values take an exponent: 0.00001 becomes 1e-05.
    xml.append(' ').append(name).append("=\"").append(QByteArray::number(component, 'g', kComponentDigits)).append('"');
}

} // namespace KAColorXMLDetail

void KAColor::appendXML(QByteArray& xml, const Color& color)
{
    using namespace KAColorXMLDetail;
    xml.append("<color space=");
    if (color.colorSpaceModel() == Color::ColorSpaceModel::Gray) {
        xml.append("\"gray\"");
        appendComponent(xml, "w", color.whiteComponent());
    } else {
        const std::optional<Color> rgb = color.calibratedRGBColor();
        // Worked out only when there is no RGB form; otherwise the default QColor here is never
        // read.
        const QColor average = rgb ? QColor() : color.toQColor();
        xml.append("\"rgb\"");
        appendComponent(xml, "r", rgb ? rgb->redComponent() : average.redF());
        appendComponent(xml, "g", rgb ? rgb->greenComponent() : average.greenF());
        appendComponent(xml, "b", rgb ? rgb->blueComponent() : average.blueF());
    }
    appendComponent(xml, "a", color.alphaComponent());
    xml.append("/>");
}
