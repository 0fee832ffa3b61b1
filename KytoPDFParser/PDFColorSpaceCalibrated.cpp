/*
 * Turns the colours of the CIE-based spaces into sRGB with Little CMS, whose functions are looked
 * up at run time. Each initFromArray copies the parameters of the space's dictionary into fields
 * that colorForPDFColor reads later, so it has to run first. A colour is clamped, brought to XYZ
 * by its family's formula and handed to srgbOfXYZ, which adapts it to D50 and runs the one
 * transform the process shares. When that gives no result, the clamped components go to the
 * platform directly.
 */
#include "PDFColorSpaceCalibrated.h"

#include "PDFArray.h"
#include "PDFDictionary.h"

#include "Foundation/SystemLibrary.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Pointers to the Little CMS functions used here. decltype takes their types from lcms2.h without
// referring to the functions themselves, so this code does not need to be linked against the
// library.
struct CalibratedLittleCMS {
    decltype(&cmsCreateXYZProfile) createXYZProfile = nullptr;
    decltype(&cmsCreate_sRGBProfile) createSRGBProfile = nullptr;
    decltype(&cmsCreateTransform) createTransform = nullptr;
    decltype(&cmsDoTransform) doTransform = nullptr;
    decltype(&cmsCloseProfile) closeProfile = nullptr;
    decltype(&cmsAdaptToIlluminant) adaptToIlluminant = nullptr;
    decltype(&cmsD50_XYZ) d50 = nullptr;
    decltype(&cmsLab2XYZ) labToXYZ = nullptr;
};

// Callers must expect null and fall back. The lambda stops at the first name that does not
// resolve, so a partly filled table is reported as a failure.
const CalibratedLittleCMS* calibratedCMS()
{
    return systemLibraryFunctions<CalibratedLittleCMS>(MORVANE_LCMS2_LIBRARY, [](SystemLibrary& library, CalibratedLittleCMS& f) {
        return library.resolve(f.createXYZProfile, "cmsCreateXYZProfile")
            && library.resolve(f.createSRGBProfile, "cmsCreate_sRGBProfile")
            && library.resolve(f.createTransform, "cmsCreateTransform")
            && library.resolve(f.doTransform, "cmsDoTransform") && library.resolve(f.closeProfile, "cmsCloseProfile")
            && library.resolve(f.adaptToIlluminant, "cmsAdaptToIlluminant") && library.resolve(f.d50, "cmsD50_XYZ")
            && library.resolve(f.labToXYZ, "cmsLab2XYZ");
    });
}

// XYZ under D50 (Y of white 1) to sRGB; made once, never freed. Without the cache, one transform
// serves every thread.
cmsHTRANSFORM xyzToSRGB()
{
    // A local static is initialised once even when several threads arrive together. A failed
    // attempt is kept too: the null stays for the life of the process and is not retried.
    static const cmsHTRANSFORM transform = []() -> cmsHTRANSFORM {
        const CalibratedLittleCMS* cms = calibratedCMS();
        if (!cms)
            return nullptr;
        cmsHPROFILE xyz = cms->createXYZProfile();
        cmsHPROFILE srgb = cms->createSRGBProfile();
        cmsHTRANSFORM made = xyz && srgb ? cms->createTransform(xyz, TYPE_XYZ_DBL, srgb, TYPE_RGB_DBL,
                                                                INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE)
                                         : nullptr;
        // A finished transform no longer needs its profiles, so each one that was made is closed
        // here, also when the other or the transform failed.
        if (xyz)
            cms->closeProfile(xyz);
        if (srgb)
            cms->closeProfile(srgb);
        return made;
    }();
    return transform;
}

// sRGB of a colour in XYZ under white, or none without Little CMS.
std::optional<std::array<double, 3>> srgbOfXYZ(cmsCIEXYZ xyz, const float white[3])
{
    const CalibratedLittleCMS* cms = calibratedCMS();
    cmsHTRANSFORM transform = xyzToSRGB();
    if (!cms || !transform)
        return std::nullopt;
    const cmsCIEXYZ source{white[0], white[1], white[2]};
    // Starts as the unadapted colour, which goes into the transform as it is when a white
    // component is zero or negative: adaptation scales by the white, so such a white cannot be
    // used.
    cmsCIEXYZ adapted = xyz;
    if (source.X > 0 && source.Y > 0 && source.Z > 0)
        cms->adaptToIlluminant(&adapted, &source, cms->d50(), &xyz);
    std::array<double, 3> rgb{0, 0, 0};
    cms->doTransform(transform, &adapted, rgb.data(), 1);
    // A colour outside the sRGB gamut can leave the transform below 0 or above 1 and is cut to the
    // range, so 1.08 becomes 1.
    for (double& c : rgb)
        c = qBound(0.0, c, 1.0);
    return rgb;
}

qreal unitOf(float value)
{
    return qBound(0.0, qreal(value), 1.0);
}

// A component raised to a gamma; components below 0 count as 0.
double powered(float value, float exponent)
{
    // The clamp comes before the power because a negative base with a fractional exponent gives
    // NaN. A value of 1.5 counts as 1, and 0.5 with an exponent of 2 gives 0.25.
    return std::pow(std::max(0.0, double(unitOf(value))), double(exponent));
}

// The dictionary in the second slot of the array. Null stands for a wrong entry count as well as
// for a second entry that is no dictionary, so callers test the count again to tell a malformed
// space from one that merely lacks parameters.
PDFDictionary* parametersOf(PDFArray* array)
{
    if (!array || array->count() != 2)
        return nullptr;
    const Ref<PDFObject> entry = array->objectAtIndex(1);
    return entry ? entry->dictionary() : nullptr;
}

// Reads count numbers of the array under key into out when the entry is an array; true then.
// A short array raises the array's bounds exception; a non-number reads as 0.
bool readNumbers(PDFDictionary* dictionary, const char* key, float* out, uint32_t count)
{
    PDFObject* entry = dictionary->resolvedObjectForKey(QString::fromLatin1(key));
    PDFArray* numbers = entry ? entry->array() : nullptr;
    if (!numbers)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const Ref<PDFObject> number = numbers->objectAtIndex(i);
        out[i] = number && number->objectType() == PDFObject::NumberKind ? number->floatValue() : 0;
    }
    return true;
}

} // namespace

bool PDFColorSpaceCalGray::initFromArray(PDFArray* array, int)
{
    PDFDictionary* parameters = parametersOf(array);
    if (!array || array->count() != 2)
        return false;
    if (!parameters || !readNumbers(parameters, "WhitePoint", whitePoint, 3))
        return true;
    // Set only after the white point has been read, because colorForPDFColor scales by that point
    // whenever this flag is true.
    m_calibrated = true;
    readNumbers(parameters, "BlackPoint", blackPoint, 3);
    PDFObject* g = parameters->resolvedObjectForKey(QStringLiteral("Gamma"));
    // Without a Gamma the response is linear. The field's initial 0 could not serve as the
    // default, since a power of 0 turns every component into 1, which is white.
    gamma = g && g->objectType() == PDFObject::NumberKind ? g->floatValue() : 1.0f;
    return true;
}

std::optional<Color> PDFColorSpaceCalGray::colorForPDFColor(const PDFColor& color) const
{
    if (m_calibrated) {
        // The grey is a fraction of the white point, so it stays neutral and one channel of the
        // result is enough; green is taken. A component of 0.5 with gamma 2 gives a = 0.25, a
        // quarter of the white, which comes out near 0.54 in sRGB.
        const double a = powered(color.components[0], gamma);
        if (const auto rgb = srgbOfXYZ(cmsCIEXYZ{whitePoint[0] * a, whitePoint[1] * a, whitePoint[2] * a}, whitePoint))
            return Color::colorWithCalibratedWhite((*rgb)[1]);
    }
    return Color::colorWithCalibratedWhite(unitOf(color.components[0]));
}

QColorSpace PDFColorSpaceCalGray::coreGraphicsColorSpace() const
{
    return QColorSpace(QColorSpace::SRgb);
}

bool PDFColorSpaceCalRGB::initFromArray(PDFArray* array, int)
{
    PDFDictionary* parameters = parametersOf(array);
    if (!array || array->count() != 2)
        return false;
    if (!parameters || !readNumbers(parameters, "WhitePoint", whitePoint, 3))
        return true;
    m_calibrated = true;
    readNumbers(parameters, "BlackPoint", blackPoint, 3);
    // As for CalGray, the initial zeros must be replaced, or each component would be raised to 0
    // and become 1.
    if (!readNumbers(parameters, "Gamma", gamma, 3))
        std::fill(std::begin(gamma), std::end(gamma), 1.0f);
    // The identity matrix makes the three powered components X, Y and Z themselves; the initial
    // zeros would turn every colour black.
    if (!readNumbers(parameters, "Matrix", matrix, 9)) {
        std::fill(std::begin(matrix), std::end(matrix), 0.0f);
        matrix[0] = matrix[4] = matrix[8] = 1;
    }
    return true;
}

std::optional<Color> PDFColorSpaceCalRGB::colorForPDFColor(const PDFColor& color) const
{
    if (m_calibrated) {
        const double a = powered(color.components[0], gamma[0]);
        const double b = powered(color.components[1], gamma[1]);
        const double c = powered(color.components[2], gamma[2]);
        // The matrix holds one XYZ triple per component: entries 0 to 2 for the first, 3 to 5 for
        // the second, 6 to 8 for the third. X therefore adds entries 0, 3 and 6, each weighted by
        // its component.
        const cmsCIEXYZ xyz{matrix[0] * a + matrix[3] * b + matrix[6] * c, matrix[1] * a + matrix[4] * b + matrix[7] * c,
                            matrix[2] * a + matrix[5] * b + matrix[8] * c};
        if (const auto rgb = srgbOfXYZ(xyz, whitePoint))
            return Color::colorWithCalibratedRed((*rgb)[0], (*rgb)[1], (*rgb)[2]);
    }
    return Color::colorWithCalibratedRed(unitOf(color.components[0]), unitOf(color.components[1]),
                                         unitOf(color.components[2]));
}

QColorSpace PDFColorSpaceCalRGB::coreGraphicsColorSpace() const
{
    return QColorSpace(QColorSpace::SRgb);
}

bool PDFColorSpaceLab::initFromArray(PDFArray* array, int)
{
    PDFDictionary* parameters = parametersOf(array);
    if (!array || array->count() != 2)
        return false;
    // A missing dictionary or key is no failure here: the field defaults remain, a white of 1 1 1
    // and a range of -100 to 100 for both a* and b*.
    if (parameters) {
        readNumbers(parameters, "WhitePoint", whitePoint, 3);
        readNumbers(parameters, "BlackPoint", blackPoint, 3);
        readNumbers(parameters, "Range", range, 4);
    }
    return true;
}

std::optional<Color> PDFColorSpaceLab::colorForPDFColor(const PDFColor& color) const
{
    // The components are L* (0 to 100), a* and b* (within Range).
    if (const CalibratedLittleCMS* cms = calibratedCMS()) {
        // qBound needs its lower limit first, so each pair of Range is put in order: a Range
        // written as 100 -100 still limits a* to -100 to 100.
        const cmsCIELab lab{qBound(0.0, double(color.components[0]), 100.0),
                            qBound(double(std::min(range[0], range[1])), double(color.components[1]), double(std::max(range[0], range[1]))),
                            qBound(double(std::min(range[2], range[3])), double(color.components[2]), double(std::max(range[2], range[3])))};
        const cmsCIEXYZ white{whitePoint[0], whitePoint[1], whitePoint[2]};
        cmsCIEXYZ xyz{0, 0, 0};
        // The same white is used for this step and for the adaptation that follows, so L* 100 with
        // a* and b* 0 gives the white point itself and ends up as sRGB white.
        cms->labToXYZ(&white, &xyz, &lab);
        if (const auto rgb = srgbOfXYZ(xyz, whitePoint))
            return Color::colorWithCalibratedRed((*rgb)[0], (*rgb)[1], (*rgb)[2]);
    }
    return Color::colorWithDeviceRed(unitOf(color.components[0]), unitOf(color.components[1]), unitOf(color.components[2]));
}

QColorSpace PDFColorSpaceLab::coreGraphicsColorSpace() const
{
    return QColorSpace(QColorSpace::SRgb);
}
