/*
 * Gives each device family its name, component count and conversion to a platform colour. The
 * classes add no fields and do not override initFromArray, so reading an array is left to the base
 * class.
 */
#pragma once
// The device spaces, whose components go to the platform as they are, and calibrated CMYK,
// which this library draws as device CMYK.
#include "PDFColorSpace.h"

class PDFColorSpaceDeviceGray : public PDFColorSpace {
public:
    using PDFColorSpace::PDFColorSpace;
    int numberOfComponents() const override { return 1; }
    std::optional<Color> colorForPDFColor(const PDFColor& color) const override;
    QColorSpace coreGraphicsColorSpace() const override;
    QString familyName() const override { return QStringLiteral("DeviceGray"); }
};

class PDFColorSpaceDeviceRGB : public PDFColorSpace {
public:
    using PDFColorSpace::PDFColorSpace;
    int numberOfComponents() const override { return 3; }
    std::optional<Color> colorForPDFColor(const PDFColor& color) const override;
    QColorSpace coreGraphicsColorSpace() const override;
    QString familyName() const override { return QStringLiteral("DeviceRGB"); }
};

class PDFColorSpaceDeviceCMYK : public PDFColorSpace {
public:
    using PDFColorSpace::PDFColorSpace;
    // An Indexed space over this one relies on the count of 4: it then sets the fourth component,
    // black, for entries its table lacks.
    int numberOfComponents() const override { return 4; }
    std::optional<Color> colorForPDFColor(const PDFColor& color) const override;
    QColorSpace coreGraphicsColorSpace() const override;
    QString familyName() const override { return QStringLiteral("DeviceCMYK"); }
};

// Differs from device CMYK in its family name alone; component count and conversion are inherited,
// so a change to the device class changes this one too.
class PDFColorSpaceCalCMYK final : public PDFColorSpaceDeviceCMYK {
public:
    using PDFColorSpaceDeviceCMYK::PDFColorSpaceDeviceCMYK;
    QString familyName() const override { return QStringLiteral("CalCMYK"); }
};
