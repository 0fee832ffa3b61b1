#pragma once
// The CIE-based spaces, whose colours are converted to sRGB through Little CMS: a colour becomes
// CIE XYZ under the space's white point by the space's own formula, is adapted to D50 and goes
// through an sRGB profile. Without Little CMS the components go to the platform as they are.
#include "PDFColorSpace.h"

class PDFColorSpaceCalGray final : public PDFColorSpace {
public:
    using PDFColorSpace::PDFColorSpace;
    // [/CalGray dict]: exactly two entries. Without WhitePoint the space draws as device grey.
    bool initFromArray(PDFArray* array, int depth) override;
    int numberOfComponents() const override { return 1; }
    std::optional<Color> colorForPDFColor(const PDFColor& color) const override;
    QColorSpace coreGraphicsColorSpace() const override;
    QString familyName() const override { return QStringLiteral("CalGray"); }

    bool isCalibrated() const { return m_calibrated; }
    float whitePoint[3] = {0, 0, 0};
    float blackPoint[3] = {0, 0, 0};
    float gamma = 0;

private:
    bool m_calibrated = false;
};

class PDFColorSpaceCalRGB final : public PDFColorSpace {
public:
    using PDFColorSpace::PDFColorSpace;
    // [/CalRGB dict]: exactly two entries. Without WhitePoint the space draws as device RGB.
    bool initFromArray(PDFArray* array, int depth) override;
    int numberOfComponents() const override { return 3; }
    std::optional<Color> colorForPDFColor(const PDFColor& color) const override;
    QColorSpace coreGraphicsColorSpace() const override;
    QString familyName() const override { return QStringLiteral("CalRGB"); }

    bool isCalibrated() const { return m_calibrated; }
    float whitePoint[3] = {0, 0, 0};
    float blackPoint[3] = {0, 0, 0};
    float gamma[3] = {0, 0, 0};
    float matrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

private:
    bool m_calibrated = false;
};

class PDFColorSpaceLab final : public PDFColorSpace {
public:
    using PDFColorSpace::PDFColorSpace;
    // [/Lab dict]: exactly two entries.
    bool initFromArray(PDFArray* array, int depth) override;
    int numberOfComponents() const override { return 3; }
    std::optional<Color> colorForPDFColor(const PDFColor& color) const override;
    QColorSpace coreGraphicsColorSpace() const override;
    QString familyName() const override { return QStringLiteral("Lab"); }

    float whitePoint[3] = {1, 1, 1};
    float blackPoint[3] = {0, 0, 0};
    float range[4] = {-100, 100, -100, 100};
};
