/*
 * Clamps the components of a device colour to 0 to 1 and passes them to the Color factory of the
 * same device model, without any colour conversion of its own. The functions keep no state, and
 * colorForPDFColor always returns a value here.
 */
#include "PDFColorSpaceDevice.h"

#include "Graphics/GraphicsContext.h"

namespace {
qreal unitComponent(float value)
{
    // Operands in a file can lie outside the range: -0.2 becomes 0 and 1.7 becomes 1.
    return qBound(0.0, qreal(value), 1.0);
}
} // namespace

std::optional<Color> PDFColorSpaceDeviceGray::colorForPDFColor(const PDFColor& color) const
{
    return Color::colorWithDeviceWhite(unitComponent(color.components[0]));
}

QColorSpace PDFColorSpaceDeviceGray::coreGraphicsColorSpace() const
{
    return QColorSpace(QColorSpace::SRgb);
}

std::optional<Color> PDFColorSpaceDeviceRGB::colorForPDFColor(const PDFColor& color) const
{
    return Color::colorWithDeviceRed(unitComponent(color.components[0]), unitComponent(color.components[1]),
                                     unitComponent(color.components[2]));
}

QColorSpace PDFColorSpaceDeviceRGB::coreGraphicsColorSpace() const
{
    return QColorSpace(QColorSpace::SRgb);
}

std::optional<Color> PDFColorSpaceDeviceCMYK::colorForPDFColor(const PDFColor& color) const
{
    return Color::colorWithDeviceCyan(unitComponent(color.components[0]), unitComponent(color.components[1]),
                                      unitComponent(color.components[2]), unitComponent(color.components[3]));
}

QColorSpace PDFColorSpaceDeviceCMYK::coreGraphicsColorSpace() const
{
    // Four-component colours report sRGB too, so the component count must come from
    // numberOfComponents, not from this space.
    return QColorSpace(QColorSpace::SRgb);
}
