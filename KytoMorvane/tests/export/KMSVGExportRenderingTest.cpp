// What the SVG export draws: an outside SVG renderer's picture of the exported canvas matches the
// program's own picture of it (fills, gradients, dashes, arrowheads, shadows, an image, a turned
// group and text), up to antialiasing and font rasterising.
#include "../ShellTestSupport.h"
#include "SVGExportTestSupport.h"

#include "drawing/KMGraphic2Image.h"
#include "export/KMSVGExportWrapper.h"

#include "AppKit/Color.h"
#include "Foundation/AttributedString.h"
#include "Foundation/FileWrapper.h"
#include "Foundation/UndoManager.h"
#include "document/KMModel.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "images/ImageReference.h"
#include "lines/LineGraphic.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// A pixel differs when one of its channels differs by more than this many levels; at most this
// share of the pixels may differ (antialiased edges and glyphs rasterised by another renderer).
constexpr int kChannelTolerance = 25;
// At 360 x 260 points and 3 pixels per point the pictures have 1080 x 780 = 842,400 pixels, so up
// to 16,848 may differ.
constexpr double kDifferingShare = 0.02;
constexpr QSizeF kCanvasSize{360, 260}; // points
// Pixels per point of both pictures: fine enough that the one-pixel seams where the two renderers
// antialias an edge differently weigh little beside what they draw.
constexpr int kPixelsPerPoint = 3;

// A shape without a shadow, placed on the canvas unless it is to go into a group.
Ref<ShapedGraphic> shapeOn(KMModel* canvas, const char* shape, const QRectF& bounds, bool place = true)
{
    // The shape gets its own style here, which the fixtures then change through style(). With
    // place false nothing but the returned Ref holds it.
    Ref<ShapedGraphic> graphic = Graphic::create<ShapedGraphic>();
    graphic->setShape(Shape::shapeWithShapeName(QLatin1String(shape)));
    graphic->reallySetBounds(bounds);
    // The shadow is switched off, not removed, so a fixture that wants one can turn it on again.
    if (ShadowStyleElement* shadow = graphic->style()->shadowStyle())
        shadow->setDraws(false);
    if (place)
        canvas->addGraphicToLayerIndex(graphic, 0);
    return graphic;
}

// The second colour matters for the gradient types; callers with a solid fill pass white for it.
// The graphic must have a fill style, as the pointer is used unchecked.
void fill(Graphic* graphic, qint32 type, const Color& from, const Color& to)
{
    FillStyleElement* element = graphic->style()->fillStyle();
    element->setDraws(true);
    element->setFillType(type);
    element->setColor(from);
    element->setGradientColor(to);
}

// A picture of four flat quarters: resampling it gives no stray differences.
Ref<ImageReference> quarteredImage(GraphDocument* document)
{
    QImage image(40, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 20, Qt::red);
    painter.fillRect(20, 0, 20, 20, Qt::green);
    painter.fillRect(0, 20, 20, 20, Qt::blue);
    painter.fillRect(20, 20, 20, 20, Qt::yellow);
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Ref<ImageReference> reference = makeRef<ImageReference>();
    // The reference is given the encoded PNG bytes, not the pixels, so the buffer must be fully
    // written by now.
    reference->setOriginalData(png, QStringLiteral("png"), {});
    document->addImageReference(reference);
    return reference;
}

// Gives each feature a place of its own within 360 x 260 points, so a difference in the saved
// pictures can be traced to one fixture. Coordinates have to stay within that size, since both
// pictures are cut to the canvas.
void buildFixtures(KMModel* canvas)
{
    auto solid = shapeOn(canvas, "Rectangle", QRectF(10, 10, 70, 50));
    fill(solid.get(), FillStyleElement::SolidFill, Color::redColor(), Color::whiteColor());
    solid->style()->strokeStyle()->setLineWidth(3);

    auto linear = shapeOn(canvas, "Rectangle", QRectF(100, 10, 90, 50));
    fill(linear.get(), FillStyleElement::LinearFill, Color::whiteColor(), Color::blueColor());
    auto radial = shapeOn(canvas, "Circle", QRectF(210, 10, 60, 60));
    fill(radial.get(), FillStyleElement::RadialFill, Color::colorWithCalibratedRed(1, 1, 0), Color::redColor());

    auto dashed = shapeOn(canvas, "Rectangle", QRectF(290, 10, 60, 60));
    // Without a fill, the dashes of the outline are all this shape shows.
    dashed->style()->fillStyle()->setDraws(false);
    dashed->style()->strokeStyle()->setLinePattern(1);

    auto shadowed = shapeOn(canvas, "Rectangle", QRectF(10, 90, 70, 50));
    fill(shadowed.get(), FillStyleElement::SolidFill, Color::greenColor(), Color::whiteColor());
    ShadowStyleElement* shadow = shadowed->style()->shadowStyle();
    shadow->setDraws(true);
    // No fuzziness gives the shadow hard edges, so the two renderers' ways of blurring don't enter
    // the comparison.
    shadow->setFuzziness(0);
    shadow->setShadowVector(QPointF(6, 6));
    shadow->setColor(Color::blackColor());

    auto pictured = shapeOn(canvas, "Rectangle", QRectF(100, 90, 80, 80));
    pictured->setImageReference(quarteredImage(canvas->document()));

    // Not placed on the canvas one by one, as the group below takes them in and is itself placed.
    auto a = shapeOn(canvas, "Rectangle", QRectF(210, 100, 50, 30), false);
    auto b = shapeOn(canvas, "Circle", QRectF(270, 100, 40, 40), false);
    fill(a.get(), FillStyleElement::SolidFill, Color::blueColor(), Color::whiteColor());
    fill(b.get(), FillStyleElement::SolidFill, Color::colorWithCalibratedRed(1, 0.5, 0), Color::whiteColor());
    Ref<Group> group = Group::groupGraphics({a.get(), b.get()});
    canvas->addGraphicToLayerIndex(group, 0);
    // Turns the group as a whole, so both the shapes and their arrangement have to come out
    // rotated by 30 degrees.
    group->setRotation(30);

    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    line->addPoint(QPointF(20, 230));
    line->addPoint(QPointF(180, 200));
    auto* lineStyle = dynamic_cast<LineStyleElement*>(line->style()->strokeStyle());
    // A failed ASSERT returns from this function only: the test is marked as failed but goes on,
    // without the line and the text.
    ASSERT_TRUE(lineStyle);
    lineStyle->setLineWidth(2);
    // Takes the first line end that has a path and is filled.
    for (const Ref<LineEnd>& end : LineEnd::allLineEnds())
        if (end->lineEndPath() && !end->lineEndPath()->isEmpty() && end->isFilled()) {
            lineStyle->setHeadArrow(end);
            break;
        }
    canvas->addGraphicToLayerIndex(line, 0);

    auto texted = shapeOn(canvas, "Rectangle", QRectF(210, 180, 140, 60));
    texted->setTextContents(AttributedString(QStringLiteral("Exported text")));
}

} // namespace

// Draws one canvas along two paths and compares the results pixel by pixel: through the SVG
// export, written to disk and rendered by rsvg-convert, and through KMGraphic2Image directly. Both
// paths get the same area and the same pixels per point, otherwise the pictures couldn't be laid
// over each other.
TEST(KMSVGExportRendering, AnSVGRenderersPictureMatchesTheProgramsOwn)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    KMModel* canvas = document->models().first().get();
    document->undoManager()->disableUndoRegistration();
    // Starts from an empty canvas, so the fixtures are all that either picture shows.
    for (const Ref<Graphic>& graphic : canvas->allGraphics())
        canvas->removeGraphic(graphic.get());
    canvas->setCanvasSize(kCanvasSize);
    buildFixtures(canvas);
    const QRectF area(QPointF(), kCanvasSize);

    KMSVGExportWrapper wrapper;
    // The area is given explicitly, so the export covers the whole canvas and not merely the part
    // the graphics take up.
    wrapper.addModel(canvas, std::optional<QRectF>(area));
    wrapper.writeEntireModels();
    const auto folder = wrapper.fileWrapper();
    ASSERT_TRUE(folder && folder->isDirectory());
    QTemporaryDir written;
    const QString path = written.filePath(QStringLiteral("export"));
    ASSERT_TRUE(folder->writeToPath(path));
    // The export is a folder, in which the canvas's file is named after its safe title.
    const QString svgPath = path + QLatin1Char('/') + canvas->safeTitle() + QStringLiteral(".svg");
    QFile svg(svgPath);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_EQ(SVGExportTestSupport::xmllintErrors(svg.readAll()), QString());

    const QString pngPath = written.filePath(QStringLiteral("rendered.png"));
    QProcess rsvg;
    // 72 points make an inch, so 3 pixels per point are 216 dots per inch, and the 360 point width
    // becomes 1080 pixels.
    const QString dotsPerInch = QString::number(72 * kPixelsPerPoint);
    rsvg.start(QStringLiteral("rsvg-convert"),
               {QStringLiteral("--dpi-x"), dotsPerInch, QStringLiteral("--dpi-y"), dotsPerInch, QStringLiteral("-o"), pngPath, svgPath});
    // Also false when the program couldn't be started, so the test fails if rsvg-convert isn't
    // there.
    ASSERT_TRUE(rsvg.waitForFinished(60000));
    ASSERT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
    // In this format the channels aren't multiplied by alpha, which the blending below counts on.
    const QImage theirs = QImage(pngPath).convertToFormat(QImage::Format_ARGB32);

    KMGraphic2Image renderer(canvas->allGraphics(), canvas, true);
    renderer.setBounds(area);
    renderer.setScale(kPixelsPerPoint);
    renderer.setDrawBackground(true);
    renderer.setAllowCaching(false);
    const QImage ours = renderer.image().convertToFormat(QImage::Format_ARGB32);
    // The loop reads both pictures at the same coordinates, so their sizes must agree first.
    ASSERT_EQ(theirs.size(), ours.size());

    qsizetype differing = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            // Both over white, as a viewer shows them.
            const QRgb p = theirs.pixel(x, y), q = ours.pixel(x, y);
            // Blends a channel with white by its alpha. A fully transparent pixel gives 255, and
            // black at alpha 128 gives 255 * 127 / 255 = 127. Transparent and white therefore
            // count as equal.
            const auto over = [](QRgb c, int channel) { return (channel * qAlpha(c) + 255 * (255 - qAlpha(c))) / 255; };
            if (std::abs(over(p, qRed(p)) - over(q, qRed(q))) > kChannelTolerance
                || std::abs(over(p, qGreen(p)) - over(q, qGreen(q))) > kChannelTolerance
                || std::abs(over(p, qBlue(p)) - over(q, qBlue(q))) > kChannelTolerance)
                ++differing;
        }
    const double share = double(differing) / (double(ours.width()) * ours.height());
    RecordProperty("differing_percent", QString::number(share * 100, 'f', 3).toStdString());
    EXPECT_LE(share, kDifferingShare) << differing << " pixels differ; pictures in " << written.path().toStdString();
    // On failure the temporary folder is kept, with the exported SVG and the other renderer's
    // picture already in it, and the program's own picture is added for comparison.
    if (share > kDifferingShare) {
        written.setAutoRemove(false);
        ours.save(written.filePath(QStringLiteral("ours.png")));
    }
}
