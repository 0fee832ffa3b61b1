// Colour spaces made from the objects of a file: their families, components and parameters,
// the colours they give, and what hostile spaces end in.
#include "PDFColorSpace.h"
#include "PDFColorSpaceCalibrated.h"
#include "PDFColorSpaceIndexed.h"
#include "PDFColorSpacePattern.h"
#include "PDFDictionary.h"
#include "PDFTestFiles.h"

#include "Graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using PDFTestFiles::handMadePDF;
using PDFTestFiles::opened;
using PDFTestFiles::parsedObject;

// Lets a test write a space as it would stand in a file; the result is null when the text makes no
// space.
Ref<PDFColorSpace> spaceOf(const QByteArray& text)
{
    return PDFColorSpace::resourceName(QString(), parsedObject(text).get());
}

// A space that gives no colour comes back as an invalid QColor, which equals none of the valid
// colours the tests expect. The toRgb() call matters because QColor's equality compares the colour
// model as well as the values. The list must not be longer than PDFColor's component array, since
// the loop does not check it.
QColor qColorOf(const PDFColorSpace& space, std::initializer_list<float> components)
{
    PDFColor color;
    color.space = &space;
    int i = 0;
    for (const float c : components)
        color.components[i++] = c;
    const std::optional<Color> platform = space.colorForPDFColor(color);
    return platform ? platform->toQColor().toRgb() : QColor();
}

// Builds a space from each text and compares its family and component count. The count is what a
// colour in the space takes, not what its base takes: Indexed over DeviceRGB and Separation over
// DeviceCMYK take one, while Pattern over DeviceCMYK takes the base's four.
TEST(PDFColorSpace, FamiliesHaveTheirComponentsAndMalformedArraysMakeNoSpace)
{
    struct Case {
        const char* text;
        const char* family; // null: no space
        int components;
    };
    // The ICCBased rows expect the space used in the profile's place: the Alternate when there is
    // one, even without N, else the device space with N components, so N 4 alone gives DeviceCMYK.
    // With neither entry there is no space.
    const Case cases[] = {
        {"/DeviceGray", "DeviceGray", 1},
        {"(DeviceRGB)", "DeviceRGB", 3},
        {"/DeviceCMYK", "DeviceCMYK", 4},
        {"[/CalCMYK << >>]", "CalCMYK", 4},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", "CalGray", 1},
        {"[/CalRGB << >>]", "CalRGB", 3},
        {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", "Lab", 3},
        {"[/ICCBased << /Alternate /DeviceRGB /N 3 >>]", "DeviceRGB", 3},
        {"[/ICCBased << /N 4 >>]", "DeviceCMYK", 4},
        {"[/ICCBased << /Alternate [/CalGray << >>] >>]", "CalGray", 1},
        {"/Pattern", "Pattern", 1},
        {"[/Pattern /DeviceCMYK]", "Pattern", 4},
        {"[/Separation /Spot /DeviceCMYK << /FunctionType 2 >>]", "Separation", 1},
        {"[/Indexed /DeviceRGB 1 <FF00000000FF>]", "Indexed", 1},
        // Refused: wrong lengths, unknown families, objects that name no family.
        {"[/CalGray << >> 1]", nullptr, 0},
        {"[/CalRGB]", nullptr, 0},
        {"[/Lab]", nullptr, 0},
        {"[/Indexed /DeviceRGB 1]", nullptr, 0},
        {"[/Separation /Spot /DeviceCMYK]", nullptr, 0},
        {"[/DeviceN [/A /B] /DeviceCMYK << >>]", nullptr, 0},
        {"[/ICCBased << >>]", nullptr, 0},
        {"[]", nullptr, 0},
        {"12", nullptr, 0},
        {"<< /DeviceRGB 1 >>", nullptr, 0},
        {"/devicergb", nullptr, 0},
        // A short parameter array makes no space.
        {"[/CalRGB << /WhitePoint [0.9 1] >>]", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Ref<PDFColorSpace> space = spaceOf(c.text);
        if (!c.family) {
            EXPECT_FALSE(space);
            continue;
        }
        // Guards the dereferences below; a failure here ends the whole test, so later rows are not
        // tried.
        ASSERT_TRUE(space);
        EXPECT_EQ(space->familyName(), QLatin1String(c.family));
        EXPECT_EQ(space->numberOfComponents(), c.components);
    }
}

// Checks the parameters a calibrated space assumes when its dictionary leaves them out, then the
// colours at a few points whose sRGB result is known. Most colours are compared within a
// tolerance, as the conversion and the rounding to eight bits can shift them slightly.
TEST(PDFColorSpace, CalibratedSpacesTakeTheirDefaultsAndConvertThroughLittleCMS)
{
    const Ref<PDFColorSpace> rgb = spaceOf("[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
    // The cast is unchecked and relies on the text naming CalRGB; the pointer is borrowed from
    // rgb.
    auto* cal = static_cast<PDFColorSpaceCalRGB*>(rgb.get());
    ASSERT_TRUE(cal->isCalibrated());
    EXPECT_EQ(std::vector<float>(cal->gamma, cal->gamma + 3), std::vector<float>({1, 1, 1}));
    EXPECT_EQ(std::vector<float>(cal->matrix, cal->matrix + 9), std::vector<float>({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(cal->blackPoint, cal->blackPoint + 3), std::vector<float>({0, 0, 0}));

    // Without WhitePoint: drawn as device RGB, components unchanged.
    const Ref<PDFColorSpace> plain = spaceOf("[/CalRGB << /Gamma [2.2 2.2 2.2] >>]");
    EXPECT_FALSE(static_cast<PDFColorSpaceCalRGB*>(plain.get())->isCalibrated());
    EXPECT_EQ(qColorOf(*plain, {1, 0, 0}), QColor(255, 0, 0));

    // sRGB's own primaries, white point and a linear curve: white stays white, black black, and
    // a linear mid grey comes out at sRGB's encoding of 0.5 (about 188).
    const Ref<PDFColorSpace> srgbLike = spaceOf(
        "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]");
    // The Matrix lists X, Y, Z of red, then of green, then of blue. The three X values sum to
    // 0.9505, the Y values to 1 and the Z values to 1.089, which is the white point, so full
    // components land on white.
    const QColor white = qColorOf(*srgbLike, {1, 1, 1});
    EXPECT_GE(white.red(), 250);
    EXPECT_GE(white.blue(), 250);
    EXPECT_EQ(qColorOf(*srgbLike, {0, 0, 0}), QColor(0, 0, 0));
    const QColor grey = qColorOf(*srgbLike, {0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(grey.green(), 188, 3);
    EXPECT_NEAR(grey.red(), grey.blue(), 3);

    const Ref<PDFColorSpace> gray = spaceOf("[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]");
    EXPECT_EQ(static_cast<PDFColorSpaceCalGray*>(gray.get())->gamma, 2.2f);
    EXPECT_NEAR(qColorOf(*gray, {1}).green(), 255, 2);
    // 0.5 to the power 2.2 is about 0.218, which sRGB encodes as about 0.504, or 128 of 255.
    EXPECT_NEAR(qColorOf(*gray, {0.5f}).green(), 128, 4); // gamma 2.2 is close to sRGB's curve

    const Ref<PDFColorSpace> lab = spaceOf("[/Lab << /WhitePoint [0.9505 1 1.089] >>]");
    const auto* labSpace = static_cast<PDFColorSpaceLab*>(lab.get());
    // With no Range entry, a and b each run from -100 to 100, stored as minimum and maximum of a,
    // then of b.
    EXPECT_EQ(std::vector<float>(labSpace->range, labSpace->range + 4), std::vector<float>({-100, 100, -100, 100}));
    const QColor labWhite = qColorOf(*lab, {100, 0, 0});
    EXPECT_GE(labWhite.red(), 250);
    // These L, a and b values are close to sRGB's pure red, so wide bounds on red and green are
    // enough.
    const QColor labRed = qColorOf(*lab, {53, 80, 67});
    EXPECT_GT(labRed.red(), 200);
    EXPECT_LT(labRed.green(), 60);
}

TEST(PDFColorSpace, IndexedLooksUpScaledEntriesAndGivesBlackPastTheTable)
{
    const Ref<PDFColorSpace> space = spaceOf("[/Indexed /DeviceRGB 1 <FF00000000FF>]");
    auto* indexed = static_cast<PDFColorSpaceIndexed*>(space.get());
    EXPECT_EQ(indexed->hiValue(), 1u);
    EXPECT_EQ(qColorOf(*indexed, {0}), QColor(255, 0, 0));
    EXPECT_EQ(qColorOf(*indexed, {255}), QColor(0, 0, 255));
    EXPECT_EQ(qColorOf(*indexed, {127}), QColor(255, 0, 0)); // floor(127 × 1 / 255) = 0

    // A table shorter than its highest index: entries it does not hold are black.
    const Ref<PDFColorSpace> shortTable = spaceOf("[/Indexed /DeviceRGB 3 <FF0000 00FF00>]");
    // With a highest index of 3, 85 × 3 / 255 is 1, the green entry, and 255 gives 3. The six
    // table bytes hold only entries 0 and 1.
    EXPECT_EQ(qColorOf(*shortTable, {85}), QColor(0, 255, 0));
    EXPECT_EQ(qColorOf(*shortTable, {255}), QColor(0, 0, 0));
    const Ref<PDFColorSpace> cmyk = spaceOf("[/Indexed /DeviceCMYK 255 <00000000>]");
    // Four bytes make a single CMYK entry, so pixel value 200 lies past the table although it is
    // below the highest index. Black has to be written in the base's own terms, K at 1, because
    // four zeros would be white.
    const PDFColor black = static_cast<PDFColorSpaceIndexed*>(cmyk.get())->basePDFColorWithPixelValue(200);
    EXPECT_EQ(std::vector<float>(black.components, black.components + 4), std::vector<float>({0, 0, 0, 1}));
    EXPECT_EQ(qColorOf(*cmyk, {200}), QColor(0, 0, 0));
}

// Object 2 is an Indexed space over itself, object 3 a Pattern over itself, and object 4 an
// ICCBased space whose stream, object 5, names object 4 as its Alternate. Making any of them must
// end at the depth limit instead of recursing without end.
TEST(PDFColorSpace, ASpaceBasedOnItselfEndsAtTheDepthLimit)
{
    const QByteArray pdf = handMadePDF({"<< /Type /Catalog >>", "[/Indexed 2 0 R 1 <0000>]", "[/Pattern 3 0 R]",
                                        "[/ICCBased 5 0 R]", "<< /Alternate 4 0 R /Length 0 >>\nstream\n\nendstream"});
    const Ref<PDFStorage> storage = opened(pdf);
    for (const uint32_t number : {2u, 3u, 4u}) {
        SCOPED_TRACE(number);
        const Ref<PDFObject> object = storage->objectForNumber(number);
        ASSERT_TRUE(object);
        const Ref<PDFColorSpace> space = PDFColorSpace::resourceName(QString(), object.get());
        // The innermost level makes no base: an Indexed space has none, a Pattern space has
        // none and one component, an ICCBased loop gives no space.
        if (number == 2) {
            ASSERT_TRUE(space);
            PDFColorSpace* level = space.get();
            int depth = 0;
            // The innermost level has a null base, for which dynamic_cast gives null, and that
            // ends the walk. Levels counted from 0 up to the limit make one more than the limit.
            while (auto* indexed = dynamic_cast<PDFColorSpaceIndexed*>(level)) {
                level = indexed->base();
                ++depth;
            }
            EXPECT_EQ(level, nullptr);
            EXPECT_EQ(depth, PDFColorSpace::kMaxColorSpaceDepth + 1);
            // The lookup runs down a chain that never reaches a device space, so it must report no
            // colour.
            EXPECT_FALSE(space->colorForPDFColor(PDFColor{space.get(), {0, 0, 0, 0}}).has_value());
        } else if (number == 3) {
            ASSERT_TRUE(space);
            EXPECT_EQ(space->numberOfComponents(), 1);
        } else {
            EXPECT_FALSE(space);
        }
    }
}

TEST(PDFColorSpace, PageTablesShareSpacesByObjectAndHoldTheDeviceSpaces)
{
    const Ref<PDFObject> resources = parsedObject(
        "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <FFFFFF>] /DeviceRGB /DeviceGray /Bad /Nothing >> >>");
    PDFResourceTable page;
    PDFResourceTable context;
    PDFColorSpace::loadFromPDFResourcesDictionary(resources->dictionary(), page, context);
    EXPECT_EQ(page.size(), 4); // CS0 and the three device spaces; Bad is left out
    // The resources define DeviceRGB as DeviceGray, yet the page's table must hold the real RGB
    // space under that name. Comparing pointers also shows that the shared device spaces are used,
    // not copies.
    EXPECT_EQ(page.value(QStringLiteral("DeviceRGB")).get(), PDFDeviceRGB);
    EXPECT_EQ(page.value(QStringLiteral("DeviceGray")).get(), PDFDeviceGray);
    EXPECT_EQ(page.value(QStringLiteral("DeviceCMYK")).get(), PDFDeviceCMYK);
    EXPECT_EQ(page.value(QStringLiteral("CS0"))->resourceName(), QStringLiteral("KytoPDFResource-1"));
    EXPECT_TRUE(context.isEmpty()); // direct objects are never cached

    // Colours reach the graphics context as its fill and stroke.
    QImage image(4, 4, QImage::Format_ARGB32);
    // The image is declared before its painter so that it is destroyed after it; a QPainter must
    // not outlive the device it paints on.
    QPainter painter(&image);
    GraphicsContext graphics(&painter);
    // Fill and stroke get different colours from different spaces, so a call that set the wrong
    // one would show. K at 1 is black; the fourth component of the RGB colour is not used.
    PDFDeviceCMYK->setFillColor(PDFColor{PDFDeviceCMYK, {0, 0, 0, 1}}, graphics);
    PDFDeviceRGB->setStrokeColor(PDFColor{PDFDeviceRGB, {0, 1, 0, 0}}, graphics);
    EXPECT_EQ(graphics.strokeColor().toQColor().toRgb(), QColor(0, 255, 0));
    EXPECT_EQ(graphics.fillColor().toQColor().toRgb(), QColor(0, 0, 0));
}

} // namespace
