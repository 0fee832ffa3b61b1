/*
 * Checks colour conversion through ICC profiles and the archiving of document profiles. Colours
 * and images go from sRGB to a CMYK press or a wider RGB profile and back, and must land near
 * their start, while lookups by name and property lists must give back equal profiles or fail
 * cleanly. The helpers supply the second RGB profile and the component comparison that the
 * conversion tests share. The tests keep no state between them, but they need the working CMYK
 * profile and its neighbouring files on disk.
 */
#include "ColorSync/ICCProfile.h"
#include "ColorSync/KAColorProfile.h"
#include "KytoAppKit/KAColor.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace ColorProfileTestDetail {

// Two steps of an 8-bit channel, about 0.0078 on the 0 to 1 scale, to cover rounding on the way
// there and on the way back.
constexpr qreal kRoundTripTolerance = 2.0 / 255.0;

// Both colours must have the same number of components before they are compared by index. A failed
// ASSERT leaves only this helper, so the calling test goes on with its next colour.
void expectNear(const Color& a, const Color& b, qreal tolerance)
{
    ASSERT_EQ(a.numberOfComponents(), b.numberOfComponents());
    for (int i = 0; i <= a.numberOfComponents(); ++i)
        EXPECT_NEAR(a.component(i), b.component(i), tolerance)
            << a.debugDescription().toStdString() << " vs " << b.debugDescription().toStdString();
}

// An RGB profile other than sRGB, from the ICC set the setup script installs.
ICCProfile wideGamutRGB()
{
    // The file is looked up in the directory that holds the working CMYK profile, so the two must
    // be installed side by side.
    const QString path =
        QFileInfo(ICCProfile::workingCMYKPath()).dir().filePath(QStringLiteral("a98.icc"));
    KMError error;
    const std::optional<ICCProfile> p = ICCProfile::fromFile(path, &error);
    // A helper that returns a value cannot use ASSERT, so a missing or unreadable file is thrown;
    // googletest reports the exception as a failure of the calling test, with the error's text.
    if (!p)
        throw std::runtime_error(error.displayString().toStdString());
    return *p;
}

Ref<KAColorProfile> wideGamutDocumentProfile()
{
    // The slots are RGB, CMYK and grey in that order. Only the RGB one is deliberately unlike the
    // default document profile, so RGB colours are the ones expected to change between the two.
    return Ref<KAColorProfile>(
        new KAColorProfile(wideGamutRGB(), ICCProfile::workingCMYK(), ICCProfile::genericGray()));
}

} // namespace ColorProfileTestDetail

TEST(ColorProfile, WorkingSpacesAreOffered)
{
    using namespace ColorProfileTestDetail;
    // Stops the test here, since the checks on CMYK names below mean little without the profile.
    ASSERT_TRUE(ICCProfile::workingCMYK()) << "the working CMYK profile is missing";
    const Ref<KAColorProfile> document = KAColorProfile::defaultDocumentProfile();
    EXPECT_EQ(document->rgbName(), "sRGB IEC61966-2.1");
    EXPECT_EQ(document->grayName(), "Generic Gray Gamma 2.2 Profile");
    EXPECT_FALSE(document->cmykName().isEmpty());
    // sRGB has to come first in the offered names. value(0) gives an empty string for an empty
    // list, so that case is a failed comparison and not a crash.
    EXPECT_EQ(KAColorProfile::rgbProfileNames().value(0), document->rgbName());
    EXPECT_TRUE(KAColorProfile::cmykProfileNames().contains(document->cmykName()));
    EXPECT_TRUE(KAColorProfile::grayProfileNames().contains(document->grayName()));
    const Ref<KAColorProfile> named = KAColorProfile::colorProfileWithRGBNamed(
        document->rgbName(), document->cmykName(), document->grayName());
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->isEqualToProfile(document.get()));
    // One unknown name is enough to get no profile, even though the CMYK and grey names are valid.
    EXPECT_FALSE(KAColorProfile::colorProfileWithRGBNamed("Nonesuch", document->cmykName(),
                                                          document->grayName()));
}

TEST(ColorProfile, SRGBToCMYKAndBackWithinTwoSteps)
{
    using namespace ColorProfileTestDetail;
    ASSERT_TRUE(ICCProfile::workingCMYK());
    const ICCProfile& cmyk = *ICCProfile::workingCMYK();
    // Colours inside a press gamut; saturated screen colours cannot come back from ink, and the
    // press profile's own tables limit how closely even these do.
    const Color colors[] = {
        Color::colorWithCalibratedRed(0.5, 0.5, 0.5, 0.25),
        Color::colorWithCalibratedRed(0.8, 0.8, 0.8),
        Color::colorWithCalibratedRed(0.6, 0.5, 0.4),
        Color::colorWithCalibratedRed(0.4, 0.5, 0.6),
        Color::colorWithCalibratedRed(0.5, 0.6, 0.5),
        Color::colorWithCalibratedRed(0.8, 0.5, 0.4),
        Color::colorWithCalibratedRed(0.9, 0.8, 0.7),
    };
    for (const Color& rgb : colors) {
        // The list gives the chain of profiles from source to destination, so the way back below
        // has the same two in reverse.
        const std::optional<Color> ink = ICCProfile::convertColor(rgb, {ICCProfile::sRGB(), cmyk});
        ASSERT_TRUE(ink);
        EXPECT_EQ(ink->colorSpace(), Color::ColorSpace::DeviceCMYK);
        // Alpha is compared exactly: it must be carried past the conversion, not through it. The
        // first colour, with alpha 0.25, is the one that would show a loss.
        EXPECT_EQ(ink->alphaComponent(), rgb.alphaComponent());
        const std::optional<Color> back =
            ICCProfile::convertColor(*ink, {cmyk, ICCProfile::sRGB()});
        ASSERT_TRUE(back);
        expectNear(*back, rgb, kRoundTripTolerance);
    }
    // Paper white takes no ink; a colour of the wrong model is refused.
    const Color paper = *ICCProfile::convertColor(Color::whiteColor().calibratedRGBColor().value(),
                                                  {ICCProfile::sRGB(), cmyk});
    // The four inks are added up, so the limit of 0.02 holds for their total and not for each ink.
    EXPECT_LT(paper.cyanComponent() + paper.magentaComponent() + paper.yellowComponent()
                  + paper.blackComponent(),
              0.02);
    // The chain starts with an RGB profile and the colour is a grey, so the result is empty; no
    // silent change of model takes place.
    EXPECT_FALSE(ICCProfile::convertColor(Color::grayColor(), {ICCProfile::sRGB(), cmyk}));
}

TEST(ColorProfile, ConvertingColoursKeepsSpaceAndAlpha)
{
    using namespace ColorProfileTestDetail;
    const Ref<KAColorProfile> srgb = KAColorProfile::defaultDocumentProfile();
    const Ref<KAColorProfile> wide = wideGamutDocumentProfile();
    // One calibrated RGB, one device RGB and one white colour, so that both RGB spaces and the
    // grey path are covered, with and without transparency.
    const Color colors[] = {
        Color::colorWithCalibratedRed(0.8, 0.3, 0.2, 0.5),
        Color::colorWithDeviceRed(0.1, 0.7, 0.4),
        Color::colorWithCalibratedWhite(0.4, 0.75),
    };
    for (const Color& c : colors) {
        const Color converted = KAColor::convertFromProfile(c, srgb.get(), wide.get());
        EXPECT_EQ(converted.colorSpace(), c.colorSpace());
        EXPECT_EQ(converted.alphaComponent(), c.alphaComponent());
        // Only RGB colours must visibly change. Without this check a conversion that did nothing
        // would pass the round trip below.
        if (c.colorSpaceModel() == Color::ColorSpaceModel::RGB) {
            EXPECT_FALSE(KAColor::isSimilarToColor(converted, c))
                << c.debugDescription().toStdString();
        }
        expectNear(KAColor::convertFromProfile(converted, wide.get(), srgb.get()), c,
                   kRoundTripTolerance);
    }
    // Nothing moves between equal profiles, without a profile, or for a named colour.
    const Color red = Color::colorWithCalibratedRed(0.8, 0.3, 0.2);
    // The copy is a different object with equal contents, so equality of the profiles, not of the
    // pointers, must decide that nothing is converted.
    EXPECT_EQ(KAColor::convertFromProfile(red, srgb.get(), srgb->copy().get()), red);
    EXPECT_EQ(KAColor::convertFromProfile(red, nullptr, wide.get()), red);
    const Color lemon = *Color::colorWithCatalogName("Crayons", "Lemon");
    EXPECT_EQ(KAColor::convertFromProfile(lemon, srgb.get(), wide.get()), lemon);
}

TEST(ColorProfile, ConvertingImagesKeepsAlphaAndFormat)
{
    using namespace ColorProfileTestDetail;
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 4; ++x) {
        // The top row is opaque with green at 0, 60, 120 and 180. The bottom row varies blue and
        // has alpha 100, 140, 180 and 220.
        image.setPixelColor(x, 0, QColor(200, 60 * x, 40, 255));
        image.setPixelColor(x, 1, QColor(30, 90, 60 * x, 100 + 40 * x));
    }
    const Ref<KAColorProfile> srgb = KAColorProfile::defaultDocumentProfile();
    const Ref<KAColorProfile> wide = wideGamutDocumentProfile();
    const QImage there = KAColorProfile::convertImage(image, srgb.get(), wide.get());
    EXPECT_EQ(there.format(), image.format());
    // Shows that the pixels really changed; otherwise the comparison after the way back would
    // prove nothing.
    EXPECT_NE(there, image);
    const QImage back = KAColorProfile::convertImage(there, wide.get(), srgb.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const QColor a = image.pixelColor(x, y), b = back.pixelColor(x, y);
            // Alpha must match exactly, while the colour channels may be off by 2. At alpha 100
            // one stored step is worth 255 / 100, about 2.5 steps of the colour read back, so
            // rounding alone can move a channel by more than 1.
            EXPECT_EQ(a.alpha(), b.alpha());
            // Premultiplied 8-bit storage adds its own rounding at low alpha.
            EXPECT_NEAR(a.red(), b.red(), 2);
            EXPECT_NEAR(a.green(), b.green(), 2);
            EXPECT_NEAR(a.blue(), b.blue(), 2);
        }
}

TEST(ColorProfile, SoftProofingPassesThroughThePress)
{
    using namespace ColorProfileTestDetail;
    const Ref<KAColorProfile> document = KAColorProfile::defaultDocumentProfile();
    // The composite lists the document's profile first and the proof profile after it. Used as the
    // source of a conversion, it takes a colour through the press before it reaches the display.
    const Ref<KAColorProfile> proofing(new KACompositeColorProfile(
        {document, KAColorProfile::defaultProofProfile()}));
    const Ref<KAColorProfile> display = KAColorProfile::defaultDisplayProfile();
    // Pure screen green lies far outside a press gamut; a mid grey does not.
    const Color green = Color::colorWithCalibratedRed(0, 1, 0);
    const Color proofed = KAColorProfile::convertColor(green, proofing.get(), display.get());
    // Red and blue are both 0 in the pure green, so this sum is the amount of them that the press
    // brought in.
    EXPECT_GT(std::abs(proofed.redComponent() - green.redComponent())
                  + std::abs(proofed.blueComponent() - green.blueComponent()),
              0.1);
    const Color grey = Color::colorWithCalibratedRed(0.5, 0.5, 0.5);
    // The tolerance of 0.03 is nearly 8 steps of 255, wider than for a plain round trip, because
    // the grey passes through the press and then into the display's profile.
    expectNear(KAColorProfile::convertColor(grey, proofing.get(), display.get()), grey, 0.03);
    EXPECT_TRUE(proofing->rgbName().contains(" + "));
}

TEST(ColorProfile, PropertyListRoundTrips)
{
    using namespace ColorProfileTestDetail;
    const Ref<KAColorProfile> document = KAColorProfile::defaultDocumentProfile();
    const Ref<KAColorProfile> wide = wideGamutDocumentProfile();
    // The wide profile comes first here, so the comparison with it at the end sets a composite
    // against its own first member.
    const Ref<KAColorProfile> composite(new KACompositeColorProfile({wide, document}));
    for (const Ref<KAColorProfile>& p : {document, wide, composite}) {
        KMError error;
        const Ref<KAColorProfile> back = KAColorProfile::colorProfileFromPropertyListRepresentation(
            p->propertyListRepresentation(), &error);
        ASSERT_TRUE(back) << error.displayString().toStdString();
        // Equality must survive the archive for a plain profile stored by name, one stored with
        // bytes and a composite.
        EXPECT_TRUE(back->isEqualToProfile(p.get()));
        EXPECT_EQ(back->rgbName(), p->rgbName());
    }
    // Working spaces are stored by name, others with their bytes.
    const QVariantMap plain = document->propertyListRepresentation();
    EXPECT_FALSE(plain.value("rgb").toMap().contains("data"));
    EXPECT_TRUE(wide->propertyListRepresentation().value("rgb").toMap().contains("data"));
    EXPECT_FALSE(wide->isEqualToProfile(document.get()));
    // Checked in both directions, since the two sides are of different classes and a one-sided
    // comparison could ignore the second member.
    EXPECT_FALSE(composite->isEqualToProfile(wide.get()));
    EXPECT_FALSE(wide->isEqualToProfile(composite.get()));
}

TEST(ColorProfile, MalformedArchivesAreErrors)
{
    using namespace ColorProfileTestDetail;
    // These bytes are a real profile of the wrong model; a case below files them under the RGB
    // key, where they must be refused.
    const QByteArray cmykBytes = ICCProfile::workingCMYK()->data();
    // The innermost map names a known profile and is then wrapped in 20 levels of "profiles", so
    // this case tries the depth of nesting and not a bad leaf.
    QVariantMap deep{{"rgb", QVariantMap{{"name", "sRGB IEC61966-2.1"}}}};
    for (int i = 0; i < 20; ++i)
        deep = QVariantMap{{"profiles", QVariantList{deep}}};
    // The cases go from values that are no map, through wrong types, empty maps and unknown names,
    // to bytes that are no profile, data one byte over the size limit, and composites that are
    // empty or hold a number.
    const QVariant cases[] = {
        QVariant(),
        QVariant(QStringLiteral("sRGB")),
        QVariantMap{{"rgb", "sRGB IEC61966-2.1"}},
        QVariantMap{{"rgb", QVariantMap{}}},
        QVariantMap{{"rgb", QVariantMap{{"name", "Nonesuch RGB"}}}},
        QVariantMap{{"rgb", QVariantMap{{"data", QByteArray("acsp but not a profile")}}}},
        QVariantMap{{"rgb", QVariantMap{{"data", cmykBytes}}}},
        QVariantMap{
            {"gray", QVariantMap{{"data", QByteArray(ICCProfile::kMaxProfileBytes + 1, 'x')}}}},
        QVariantMap{{"profiles", QVariantList{}}},
        QVariantMap{{"profiles", QVariantList{QVariant(7)}}},
        deep,
    };
    for (const QVariant& plist : cases) {
        KMError error;
        EXPECT_FALSE(KAColorProfile::colorProfileFromPropertyListRepresentation(plist, &error));
        // A refusal must also fill in the error, which is new for each case so that an earlier one
        // cannot satisfy the check.
        EXPECT_FALSE(error.isNull());
        EXPECT_EQ(error.domain(), KMErrorDomain);
    }
}
