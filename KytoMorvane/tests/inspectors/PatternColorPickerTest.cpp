// The pattern mode of the colour panel and its colour wheels: every pattern built and recognised
// again in either colour order, plain and uniform colours, indexes outside the table; the
// picker's rows, alpha sliders and the panel's echo; the panel's opacity control; a
// pattern-filled shape that survives saving and exports with exactly its two colours. The wheel:
// its geometry, picks at the centre and the rim, the premultiplied anti-aliased rim.
#include "InspectorTestSupport.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "../tools/ToolTestSupport.h"

#include "inspectors/ColorPanelAdditions.h"
#include "inspectors/KMColorPickerWheelView.h"
#include "inspectors/KMPatternColorPicker.h"

#include "drawing/KMGraphic2Image.h"
#include "shell/KMMorvaneDocument.h"
#include "shell/KMPreferences.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/ColorPanel.h"
#include "AppKit/ColorWell.h"
#include "AppKit/ScriptedEventSource.h"
#include "KytoAppKit/KAColor.h"

#include <QListWidget>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks pattern colours by building them, reading them back and sending them through the shared
// colour panel, a colour well, a saved document and an exported image; the wheel is checked by its
// picks and its raw pixels. Colours that never went through pixels are compared with similar(),
// those read back from a pattern with near(), and a missing colour fails both. The panel and its
// picker outlive each test, so a test that uses them first sets the mode and the state it needs,
// and returns the panel to mode 0 at the end.
bool similar(const std::optional<Color>& a, const Color& b)
{
    return a && KAColor::isSimilarToColor(*a, b);
}

// Within what 8-bit premultiplied pixels keep of a colour of that alpha.
bool near(const std::optional<Color>& a, const Color& b)
{
    if (!a)
        return false;
    // Both colours must have a calibrated RGB form, since the conversions are used without a
    // check. Pattern colours themselves are compared with == instead.
    const Color x = *a->calibratedRGBColor(), y = *b.calibratedRGBColor();
    // A premultiplied channel is stored in steps of 1/255 and divided by alpha when read back,
    // which widens the step. An opaque colour may be off by about 0.0039, one of alpha 0.5 by
    // about 0.0078. The smaller alpha gives the wider limit.
    const qreal tolerance = 1.0 / 255 / std::min(x.alphaComponent(), y.alphaComponent());
    // Component 3 is the alpha, held to the same tolerance.
    for (int i = 0; i <= 3; ++i)
        if (std::abs(x.component(i) - y.component(i)) > tolerance)
            return false;
    return true;
}

// The picker the shared colour panel shows in the pattern mode.
KMPatternColorPicker& shownPicker()
{
    // The picker is installed before the mode is chosen, so that the panel has one to show for it.
    // The events are then processed before the current picker is read.
    KMPatternColorPicker::install();
    installColorPanelOpacityRule();
    ColorPanel& panel = ColorPanel::sharedColorPanel();
    panel.setMode(KMPatternModeColorPanel);
    QCoreApplication::processEvents();
    auto* picker = dynamic_cast<KMPatternColorPicker*>(panel.currentPicker());
    EXPECT_NE(picker, nullptr);
    return *picker;
}

// A click without a drag: the release is queued at the same point first, and the press then starts
// the tracking that consumes it.
void pick(KMColorPickerWheelView* wheel, QPointF at)
{
    ScriptedEventSource source;
    source.addEvent(Event::mouse(EventType::LeftMouseUp, at));
    wheel->trackMouse(Event::mouse(EventType::LeftMouseDown, at), source);
}

} // namespace

TEST(KMPatternColorPicker, EveryPatternIsRecognisedWithItsIndexAndBothColoursInEitherOrder)
{
    // These are assertions because the loops below index and draw all the images; a missing one
    // would otherwise show up as many unrelated failures.
    ASSERT_EQ(KMPatternColorPicker::patternImages().size(), KMPatternColorPicker::kPatternCount);
    for (const QImage& image : KMPatternColorPicker::patternImages())
        ASSERT_FALSE(image.isNull()) << "a pattern resource is missing";
    const Color red = Color::colorWithCalibratedRed(1, 0, 0);
    const Color blue = Color::colorWithCalibratedRed(0.1, 0.2, 0.9);
    const Color halfYellow = Color::colorWithCalibratedRed(0.8, 0.7, 0.1, 0.5);
    // Each pair also comes swapped, so recognition cannot tell the foreground from the background
    // by the colours themselves, only by where they lie in the pattern. The translucent colour
    // takes both places too.
    const struct {
        Color fg, bg;
    } pairs[] = {{red, blue}, {blue, red}, {halfYellow, blue}, {blue, halfYellow}};
    // Patterns count from 1, as index 0 stands for a plain colour.
    for (int index = 1; index <= KMPatternColorPicker::kPatternCount; ++index) {
        for (const auto& pair : pairs) {
            const std::optional<Color> built = KMPatternColorPicker::patternColorAtIndex(index, pair.fg, pair.bg);
            ASSERT_TRUE(built);
            EXPECT_EQ(built->colorSpace(), Color::ColorSpace::Pattern);
            std::optional<Color> fg, bg;
            EXPECT_EQ(KMPatternColorPicker::indexOfPattern(*built, &fg, &bg), index) << pair.fg.debugDescription().toStdString();
            // Not compared for equality: the colours were rounded to 8-bit pixels on the way.
            EXPECT_TRUE(near(fg, pair.fg)) << index;
            EXPECT_TRUE(near(bg, pair.bg)) << index;
            // Built again from what was recognised, the very same pixels come out.
            EXPECT_EQ(KMPatternColorPicker::patternColorAtIndex(index, *fg, *bg), built) << index;
        }
    }
    // The pattern's opaque pixels show the background.
    const QImage first = KMPatternColorPicker::patternImages().first();
    const QImage painted = KMPatternColorPicker::patternColorAtIndex(1, red, blue)->patternImage();
    // Checks the first row of pixels: where the resource is transparent the foreground red shows.
    // The blue is reduced to 8-bit RGB, the form in which it is read from the painted image.
    for (int x = 0; x < first.width(); ++x)
        EXPECT_EQ(QColor(painted.pixel(x, 0)), qAlpha(first.pixel(x, 0)) ? QColor(blue.toQColor().rgb()) : QColor(Qt::red)) << x;
}

TEST(KMPatternColorPicker, PlainUniformAndUnknownColoursAndIndexesOutsideTheTable)
{
    const Color green = Color::colorWithCalibratedRed(0.2, 0.8, 0.3);
    // The solid index returns the foreground as a plain colour and does not use the background.
    EXPECT_EQ(KMPatternColorPicker::patternColorAtIndex(KMSolidColorPatternIndex, green, Color::blackColor()), green);
    // Indexes below zero and past the end both give no colour, rather than being clamped to the
    // nearest pattern.
    for (int outside : {-1, 24, 1000, -7})
        EXPECT_FALSE(KMPatternColorPicker::patternColorAtIndex(outside, green, Color::blackColor())) << outside;

    const struct {
        Color colour;
        int index;
        std::optional<Color> fg;
    } cases[] = {
        {green, 0, green},
        {Color::colorWithPatternImage([] {
             // An image with the same colour in every pixel counts as solid, so it yields index 0
             // and that colour as the foreground, although its colour space is that of a pattern.
             QImage uniform(6, 6, QImage::Format_ARGB32);
             uniform.fill(QColor(10, 20, 200));
             return uniform;
         }()),
         0, Color::colorWithCalibratedRed(10 / 255.0, 20 / 255.0, 200 / 255.0)},
        // Two colours in no pattern this picker draws.
        {Color::colorWithPatternImage([] {
             QImage odd(5, 3, QImage::Format_ARGB32);
             odd.fill(Qt::white);
             odd.setPixelColor(4, 2, Qt::black);
             return odd;
         }()),
         -1, std::nullopt},
    };
    for (const auto& c : cases) {
        // Both start as white, not empty, so the checks below prove that indexOfPattern clears
        // what it does not find. Empty ones would pass even if it left them alone.
        std::optional<Color> fg = Color::whiteColor(), bg = Color::whiteColor();
        EXPECT_EQ(KMPatternColorPicker::indexOfPattern(c.colour, &fg, &bg), c.index);
        EXPECT_EQ(bool(fg), bool(c.fg));
        if (c.fg) {
            EXPECT_TRUE(similar(fg, *c.fg)) << fg->debugDescription().toStdString();
        }
        // None of these cases has a second colour to report, the unknown image included.
        EXPECT_FALSE(bg);
    }
}

TEST(KMPatternColorPicker, RowsAlphaSlidersAndTheEchoOfThePanel)
{
    KMPatternColorPicker& picker = shownPicker();
    ColorPanel& panel = ColorPanel::sharedColorPanel();
    EXPECT_FALSE(panel.showsAlpha()) << "patterns carry their opacity in their colours";
    QListWidget* table = picker.patternTableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->count(), KMPatternColorPicker::kRowCount);

    // A plain colour selects row 0 and shows as the foreground; the background stays.
    const Color background = picker.backgroundColor();
    const Color orange = Color::colorWithCalibratedRed(1, 0.5, 0);
    panel.setColor(orange);
    EXPECT_EQ(picker.selectedPatternIndex(), 0);
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_TRUE(KAColor::isSimilarToColor(picker.foregroundColor(), orange)) << picker.foregroundColor().debugDescription().toStdString();
    // Exact equality, since setting a plain colour must not touch the background at all.
    EXPECT_EQ(picker.backgroundColor(), background);

    // Row 5 with the background's alpha at 0.5: the panel's colour is that pattern, and the
    // echo it tells the picker back changes nothing.
    ColorWell well;
    well.activate();
    // Counted from after the well's activation, so that only the two changes below are measured.
    const int sent = picker.colorsSent();
    table->setCurrentRow(5);
    picker.alphaSlider2Control()->setValue(KMPatternColorPicker::kSliderSteps / 2);
    // One colour for the new row and one for the slider.
    EXPECT_EQ(picker.colorsSent(), sent + 2);
    const Color chosen = panel.color();
    ASSERT_EQ(chosen.colorSpace(), Color::ColorSpace::Pattern);
    EXPECT_EQ(well.color(), chosen) << "the active well takes the pattern";
    std::optional<Color> fg, bg;
    EXPECT_EQ(KMPatternColorPicker::indexOfPattern(chosen, &fg, &bg), 5);
    ASSERT_TRUE(bg);
    EXPECT_NEAR(bg->alphaComponent(), 0.5, 1.0 / 255);
    // The list starts at 0 and the patterns at row 1, so row 5 draws image 4.
    const QImage pattern = KMPatternColorPicker::patternImages()[4];
    const QImage pixels = chosen.patternImage();
    // Opaque pattern pixels take the background, whose alpha of 0.5 is 127.5 in 8 bits and rounds
    // to 128. The others take the opaque orange foreground, hence 255.
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            EXPECT_EQ(qAlpha(pixels.pixel(x, y)), qAlpha(pattern.pixel(x, y)) ? 128 : 255) << x << "," << y;
    // The panel tells the picker the colour it has just sent. Reading it back must leave the row
    // and the slider where they are and send nothing, or the two would go on answering each other.
    EXPECT_EQ(picker.selectedPatternIndex(), 5);
    EXPECT_EQ(picker.alphaSlider2Control()->value(), KMPatternColorPicker::kSliderSteps / 2);
    EXPECT_EQ(picker.colorsSent(), sent + 2) << "the echo sends nothing back";

    // Choosing row 0 sends the plain foreground.
    table->setCurrentRow(0);
    EXPECT_EQ(panel.color().colorSpace(), Color::ColorSpace::CalibratedRGB);
    // The well is a local object, so it is deactivated before the panel changes further.
    well.deactivate();

    // Any other mode shows the opacity control again.
    panel.setMode(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.showsAlpha());
    // Goes into the pattern mode and out again, so the opacity rule is seen to work on each change
    // and not just on the first. The last change leaves the shared panel in mode 0 for other
    // tests.
    panel.setMode(KMPatternModeColorPanel);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.showsAlpha());
    panel.setMode(0);
    QCoreApplication::processEvents();
}

TEST(KMPatternColorPicker, APatternFilledShapeIsSavedAndExportsWithExactlyItsTwoColours)
{
    KMPatternColorPicker& picker = shownPicker();
    ColorPanel& panel = ColorPanel::sharedColorPanel();
    // The user's choice in the panel reaches the fill through an active well.
    picker.patternTableView()->setCurrentRow(0);
    // Both sliders go to full because the shared picker may still hold a translucent colour from
    // earlier use. A translucent half of the pattern would mix with what lies behind it, and the
    // export would not have just the two chosen colours.
    picker.alphaSlider1Control()->setValue(KMPatternColorPicker::kSliderSteps);
    picker.alphaSlider2Control()->setValue(KMPatternColorPicker::kSliderSteps);
    panel.setColor(Color::colorWithCalibratedRed(0.9, 0.1, 0.1));
    ColorWell well;
    // The well is active only while row 9 is chosen; after that it keeps the pattern even though
    // the panel leaves the mode.
    well.activate();
    picker.patternTableView()->setCurrentRow(9);
    well.deactivate();
    panel.setMode(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(well.color().colorSpace(), Color::ColorSpace::Pattern);

    Ref<KMMorvaneDocument> document = ShellTestSupport::documentWithCanvases(1);
    KMModel* canvas = document->models().first().get();
    auto* shape = dynamic_cast<ShapedGraphic*>(canvas->graphics().last().get());
    ASSERT_TRUE(shape);
    shape->style()->fillStyle()->setFillType(FillStyleElement::SolidFill);
    shape->style()->fillStyle()->setColor(well.color());
    QTemporaryDir folder;
    // Filled in by the call below and kept in this scope, because the shapes come back as plain
    // pointers into the reopened document.
    Ref<GraphDocument> reopened;
    const QList<Graphic*> shapes = InspectorTestSupport::savedAndReopenedShapes(document.get(), folder, QStringLiteral("Pattern.morvane"), reopened);
    ASSERT_FALSE(shapes.isEmpty());
    auto* back = dynamic_cast<ShapedGraphic*>(shapes.last());
    // An exact comparison: saving must return the very same pattern, not merely one that looks
    // alike.
    EXPECT_EQ(back->style()->fillStyle()->color(), well.color());

    const ToolDefaultsScope kept{{ExportScaleKey, QVariant()}, {PixelsPerPointKey, QVariant()}};
    // One pixel for each point, so the pattern's pixels are not scaled. Resampling would blend
    // neighbours into further colours and break the count below.
    KMPreferences::setExportScale(1);
    KMPreferences::setPixelsPerPoint(1);
    KMModel* reopenedCanvas = reopened->models().first().get();
    KMGraphic2Image renderer({back}, reopenedCanvas, true);
    // Inside the stroke, where only the fill shows.
    const QRectF inside = back->bounds().adjusted(4, 4, -4, -4).toAlignedRect();
    renderer.setBounds(inside);
    renderer.setScale(1);
    const QByteArray png = renderer.dataRepresentationOfType(PNGDataType);
    ASSERT_FALSE(png.isEmpty());
    MORVANE_RUN_TOOL(identify, QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%k"), QStringLiteral("-")}, png);
    EXPECT_EQ(identify->exitCode, 0) << identify->errors.toStdString();
    // ImageMagick's %k prints the number of distinct colours in the image it reads from standard
    // input.
    EXPECT_EQ(identify->output.trimmed(), QByteArray("2"));
}

TEST(KMColorPickerWheelView, GeometryPicksAndTheSmallestChangesIgnored)
{
    KMColorPickerWheelView wheel;
    wheel.resize(104, 100);
    // The shorter side, 100, less 2 on either end gives 96. Centred in 104 by 100, that puts the
    // picture at (4, 2) and its middle at (52, 50), the centre used below.
    EXPECT_EQ(wheel.diameter(), 96);
    EXPECT_DOUBLE_EQ(wheel.radius(), 48);
    EXPECT_EQ(wheel.pictureOrigin(), QPointF(4, 2));

    const QPointF centre(52, 50);
    // Starts away from zero, so the pick at the centre has to set both values for the next checks
    // to pass.
    wheel.setHueSaturation(0.5f, 0.5f);
    pick(&wheel, centre);
    EXPECT_FLOAT_EQ(wheel.hue(), 0);
    EXPECT_FLOAT_EQ(wheel.saturation(), 0);
    // Hue is the angle as a part of a full turn, counted anticlockwise from the right, and
    // saturation is the distance over the radius of 48, held at 1. View y grows downwards, so (0,
    // -24) is up: a quarter turn, and 24/48 = 0.5. (0, 30) is down: three quarters, and 30/48 =
    // 0.625.
    const struct {
        QPointF at;
        float hue, saturation;
    } picks[] = {
        {centre + QPointF(48, 0), 0, 1},       // the right edge: red
        {centre + QPointF(0, -24), 0.25f, 0.5f}, // up is a quarter turn
        {centre + QPointF(-200, 0), 0.5f, 1},  // outside: full saturation at that angle
        {centre + QPointF(0, 30), 0.75f, 0.625f},
    };
    for (const auto& p : picks) {
        pick(&wheel, p.at);
        EXPECT_NEAR(wheel.hue(), p.hue, 1e-6) << p.at.x() << "," << p.at.y();
        EXPECT_NEAR(wheel.saturation(), p.saturation, 1e-6);
    }
    pick(&wheel, centre + QPointF(48, 0));
    EXPECT_TRUE(KAColor::isSimilarToColor(wheel.color(), Color::colorWithCalibratedRed(1, 0, 0)));

    // The comma makes picture() run first, so the picture exists before the builds are counted.
    const int builds = (wheel.picture(), wheel.pictureBuilds());
    // A change of 0.00005 is too small to be taken. It is still far wider than the tolerance of
    // EXPECT_FLOAT_EQ, so the check below fails if the value was stored.
    wheel.setBrightness(1 - 0.00005f);
    wheel.setHueSaturation(0.3f, 0.4f);
    EXPECT_FLOAT_EQ(wheel.brightness(), 1);
    wheel.picture();
    EXPECT_EQ(wheel.pictureBuilds(), builds) << "hue and saturation only move the marker";
    wheel.setBrightness(0.5f);
    wheel.picture();
    // Brightness changes every colour in the picture, so this one needs a new build, and exactly
    // one.
    EXPECT_EQ(wheel.pictureBuilds(), builds + 1);

    // The colour's alpha is not kept.
    wheel.setColor(Color::colorWithCalibratedRed(0, 0, 1, 0.5));
    // Blue lies at 240 of 360 degrees, hence 2/3.
    EXPECT_NEAR(wheel.hue(), 2.0 / 3, 1e-4);
    EXPECT_NEAR(wheel.saturation(), 1, 1e-4);
    EXPECT_DOUBLE_EQ(wheel.color().alphaComponent(), 1);
}

TEST(KMColorPickerWheelView, ThePictureIsAPremultipliedWheelWithAnAntiAliasedRim)
{
    const int d = 96;
    const QImage picture = KMColorPickerWheelView::wheelPicture(d, 1);
    ASSERT_EQ(picture.size(), QSize(d, d));
    const auto rgba = [&picture](int x, int y) {
        // Reads the stored bytes in the order red, green, blue, alpha. Going through
        // QImage::pixel() would undo the premultiplication that this test is about.
        const uchar* p = picture.constScanLine(y) + 4 * x;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(rgba(48, 48), (std::array<int, 4>{255, 255, 255, 255})) << "white at the centre";
    EXPECT_EQ(rgba(0, 0), (std::array<int, 4>{0, 0, 0, 0})) << "beyond the radius";
    // Red at angle 0, green at 120 degrees, blue at 240, near the rim.
    const std::array<int, 4> right = rgba(94, 48);
    EXPECT_EQ(right[0], 255);
    // x = 94 is 46 from the centre, a saturation of about 0.96, which leaves green at about 11 of
    // 255.
    EXPECT_LT(right[1], 20);
    // The point 44 out at 120 degrees. Image rows count downwards, so the sine is subtracted: this
    // gives x = 26, y = 9.
    const int gx = int(48 + 44 * std::cos(2 * M_PI / 3)), gy = int(48 - 44 * std::sin(2 * M_PI / 3));
    EXPECT_GT(rgba(gx, gy)[1], 240);
    EXPECT_LT(rgba(gx, gy)[0], 40);
    int rimPixels = 0;
    for (int y = 0; y < d; ++y) {
        for (int x = 0; x < d; ++x) {
            const std::array<int, 4> p = rgba(x, y);
            // Pixels beyond the radius must be fully clear, so the soft edge has to lie inside the
            // circle and never spill past it.
            if (std::hypot(x - 48.0, 48.0 - y) > 48) {
                EXPECT_EQ(p[3], 0);
            }
            if (p[3] > 0 && p[3] < 255) {
                ++rimPixels;
                // A premultiplied channel has already been multiplied by alpha and cannot exceed
                // it. Plain colour values beside a partial alpha would break this, most clearly
                // where the rim is a full red, green or blue.
                for (int i = 0; i < 3; ++i)
                    EXPECT_LE(p[i], p[3]) << "premultiplied at " << x << "," << y;
            }
        }
    }
    // The rim is about 302 pixels long (2π × 48), so a smoothed edge passes 100 easily, while a
    // hard-edged circle would have no partly clear pixels and leave the check above with nothing
    // to test.
    EXPECT_GT(rimPixels, 100);
}
