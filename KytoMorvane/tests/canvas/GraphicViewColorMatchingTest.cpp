// The drawing pass shows the document's colours as the screen's colour profile shows them: a
// document in another RGB space than the screen's draws its graphics converted, one in the
// screen's space draws them as they are. A screen's published profile is taken only when it is an RGB profile.
#include "CanvasViewTestSupport.h"

#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "ColorSync/KADisplayProfile.h"

#include <gtest/gtest.h>

namespace {

// An RGB space offered on this machine other than sRGB; null when there is none.
Ref<KAColorProfile> otherRGBProfile()
{
    const Ref<KAColorProfile> standard = KAColorProfile::defaultDocumentProfile();
    for (const QString& name : KAColorProfile::rgbProfileNames()) {
        Ref<KAColorProfile> profile = KAColorProfile::colorProfileWithRGBNamed(name, standard->cmykName(), standard->grayName());
        if (profile && profile->rgbName() != standard->rgbName())
            return profile;
    }
    return {};
}

QColor colourAt(CanvasViewTest::ViewFixture& f, QPointF canvasPoint)
{
    const QImage picture = f.picture(QRectF(0, 0, 200, 150));
    return picture.pixelColor(f.view->convertToWidget(canvasPoint).toPoint());
}

} // namespace

TEST(GraphicViewColorMatchingTest, GraphicsOfAnotherRGBSpaceAreShownInTheScreensSpace)
{
    const Ref<KAColorProfile> other = otherRGBProfile();
    if (!other)
        GTEST_SKIP() << "no RGB colour space besides sRGB on this machine";
    CanvasViewTest::ViewFixture f;
    ShapedGraphic* shape = f.add(CanvasViewTest::rectangle(QRectF(20, 20, 100, 80)));
    const QColor fill = QColor::fromRgb(60, 170, 90);
    shape->style()->fillStyle()->setColor(Color::fromQColor(fill));
    const QPointF inside(70, 60);
    const QColor asIs = colourAt(f, inside);
    ASSERT_EQ(asIs.rgb(), fill.rgb());

    f.document->assignColorProfile(other.get());
    f.view->repaint();
    const QColor shown = colourAt(f, inside);
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.setPixelColor(0, 0, fill);
    const QColor expected =
        KAColorProfile::convertImage(one, other.get(), f.view->screenColorProfile()).pixelColor(0, 0);
    EXPECT_NE(shown.rgb(), fill.rgb());
    EXPECT_NEAR(shown.red(), expected.red(), 2);
    EXPECT_NEAR(shown.green(), expected.green(), 2);
    EXPECT_NEAR(shown.blue(), expected.blue(), 2);

}

TEST(GraphicViewColorMatchingTest, AScreenProfileIsTakenOnlyWhenItIsAnRGBProfile)
{
    const Ref<KAColorProfile> standard = KAColorProfile::defaultDisplayProfile();
    struct Case {
        const char* name;
        QByteArray data;
        bool standardExpected;
    };
    const Ref<KAColorProfile> other = otherRGBProfile();
    QList<Case> cases{{"none published", {}, true},
                      {"not a profile", QByteArrayLiteral("not an ICC profile at all"), true},
                      {"a grey profile", ICCProfile::genericGray().data(), true}};
    if (other)
        cases.append({"another RGB space", ICCProfile::fromData(other->chainForModel(Color::ColorSpaceModel::RGB).front().data())->data(), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<KAColorProfile> taken = KADisplayProfile::profileFromICCData(c.data);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->isEqualToProfile(standard.get()), c.standardExpected);
    }
}
