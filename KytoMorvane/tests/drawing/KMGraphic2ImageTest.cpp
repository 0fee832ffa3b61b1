// Pictures of graphics: whole-pixel images and the image limit, the background rule of the
// formats, every bitmap format decoding inside and outside the program, EPS with its header,
// fonts and binary preview rendering like the PNG, PDF structure, the PICT file prefix, large
// images drawn in bands on several threads looking exactly as one painter draws them, and
// labelled shadows rendered side by side on worker threads.
#include "PictureComparison.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "../tools/ToolTestSupport.h"

#include "drawing/KMGraphic2Image.h"
#include "shell/KMPreferences.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/AttributedString.h"
#include "Foundation/UndoManager.h"
#include "Graphics/TIFFImageCodec.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The preferences a test changes, taken out of the store afterwards so that the registered
// defaults show through again for the tests that follow.
struct ExportPreferences2Image {
    // Starts from the registered export preferences, whatever earlier tests of the process
    // stored, and puts back what was stored.
    const ToolDefaultsScope kept{{ExportScaleKey, QVariant()},   {PixelsPerPointKey, QVariant()},
                                 {TIFFBackgroundKey, QVariant()}, {EPSPreviewTypeKey, QVariant()},
                                 {ExportAreaTypeKey, QVariant()}, {ExportRegionKey, QVariant()},
                                 {BorderSpaceKey, QVariant()},    {BorderAmountKey, QVariant()}};
};

// A document whose canvas holds a red rectangle and an oval (whose corners leave the background
// showing), with the renderer set up for export.
struct Graphic2ImageCanvas {
    Graphic2ImageCanvas() : document(ShellTestSupport::documentWithCanvases(1))
    {
        canvas = document->models().first().get();
        auto* rectangle = dynamic_cast<ShapedGraphic*>(canvas->graphics().last().get());
        rectangle->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0.9, 0.1, 0.1));
        canvas->setCanvasColor(QColor(Qt::white));
    }
    KMGraphic2Image renderer() const { return KMGraphic2Image(canvas->allGraphics(), canvas, true); }
    Ref<KMMorvaneDocument> document;
    KMModel* canvas = nullptr;
};

QByteArray exported(const Graphic2ImageCanvas& f, const QString& type)
{
    KMGraphic2Image renderer(f.canvas->allGraphics(), f.canvas, true);
    return renderer.dataRepresentationOfType(type);
}

} // namespace

TEST(KMGraphic2Image, ImageIsWholePixelsOfTheScaledBoundsAndTheBoundsFollow)
{
    Graphic2ImageCanvas f;
    KMGraphic2Image renderer(f.canvas->allGraphics(), f.canvas);
    renderer.setBounds(QRectF(10, 10, 100.3, 50.7));
    renderer.setScale(2);
    const QImage image = renderer.image();
    EXPECT_EQ(image.size(), QSize(200, 101));
    EXPECT_EQ(renderer.bounds(), QRectF(10, 10, 100, 50.5));

    // Sizes come from preferences and documents: what cannot be made is refused before any
    // memory is taken, with a reason, and nothing is drawn.
    const struct {
        QRectF bounds;
        double scale;
        bool tooLarge;
    } refused[] = {
        {QRectF(0, 0, 400, 300), 1000, true},
        {QRectF(0, 0, 1e12, 10), 1, true},
        {QRectF(0, 0, 400, 300), std::nan(""), false},
        {QRectF(0, 0, 0.2, 300), 1, false},
        {QRectF(), 1, false},
    };
    for (const auto& c : refused) {
        KMGraphic2Image large(f.canvas->allGraphics(), f.canvas);
        large.setBounds(c.bounds);
        large.setScale(c.scale);
        KMError error;
        EXPECT_TRUE(large.image(&error).isNull()) << c.bounds.width() << " at " << c.scale;
        EXPECT_EQ(error.code() == RenderingView::kImageTooLargeError, c.tooLarge);
    }
}

TEST(KMGraphic2Image, JPEGBMPAndPICTAlwaysPaintTheBackgroundOthersFollowThePreference)
{
    ExportPreferences2Image keep;
    Graphic2ImageCanvas f;
    KMPreferences::setExportScale(1);
    KMPreferences::setPixelsPerPoint(1);
    const struct {
        QString type;
        bool preference;
        bool opaqueCorner;
    } cases[] = {
        {JPEGDataType, false, true},
        {QStringLiteral("BMP"), false, true},
        {PNGDataType, false, false},
        {QStringLiteral("TIFF"), false, false},
        {PNGDataType, true, true},
        {GIFDataType, false, false},
    };
    for (const auto& c : cases) {
        KMPreferences::setDrawTIFFBackground(c.preference);
        const QImage decoded = QImage::fromData(exported(f, c.type));
        ASSERT_FALSE(decoded.isNull()) << c.type.toStdString();
        // The corner of the oval's box at the bottom right lies outside every graphic.
        const QColor corner = decoded.pixelColor(decoded.width() - 1, decoded.height() - 1);
        EXPECT_EQ(corner.alpha() == 255, c.opaqueCorner) << c.type.toStdString() << " preference " << c.preference;
        if (c.opaqueCorner) {
            EXPECT_GT(corner.lightness(), 240) << c.type.toStdString();
        }
    }
}

TEST(KMGraphic2Image, EveryBitmapFormatDecodesWithQtAndWithOutsideTools)
{
    ExportPreferences2Image keep;
    Graphic2ImageCanvas f;
    KMPreferences::setExportScale(1);
    KMPreferences::setPixelsPerPoint(2);
    KMPreferences::setDrawTIFFBackground(true);
    KMGraphic2Image sized = f.renderer();
    sized.setScale(2);
    const QSize expected = sized.image().size();
    const struct {
        QString type;
        bool qtReads;
    } cases[] = {
        {PNGDataType, true},   {QStringLiteral("TIFF"), true}, {JPEGDataType, true},
        {GIFDataType, true},   {QStringLiteral("BMP"), true},  {QStringLiteral("Photoshop"), false},
    };
    for (const auto& c : cases) {
        const QByteArray data = exported(f, c.type);
        ASSERT_FALSE(data.isEmpty()) << c.type.toStdString();
        if (c.qtReads) {
            const QImage decoded = QImage::fromData(data);
            EXPECT_EQ(decoded.size(), expected) << c.type.toStdString();
            // The red rectangle is there in every format (GIF's colour cube included).
            const QColor inside = decoded.pixelColor(decoded.width() / 8, decoded.height() / 3);
            EXPECT_GT(inside.red(), 180) << c.type.toStdString();
            EXPECT_LT(inside.green(), 80) << c.type.toStdString();
        }
        MORVANE_RUN_TOOL(identify, QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), QStringLiteral("-")}, data);
        EXPECT_EQ(identify->exitCode, 0) << c.type.toStdString() << identify->errors.toStdString();
        EXPECT_EQ(identify->output.trimmed(), QByteArray::number(expected.width()) + ' ' + QByteArray::number(expected.height()))
            << c.type.toStdString();
    }

    // TIFF: LZW, the document's colour profile and the export resolution travel with it.
    const QByteArray tiff = exported(f, QStringLiteral("TIFF"));
    const TIFFImageCodec::Page page = TIFFImageCodec::decode(tiff);
    EXPECT_EQ(page.compression, int(TIFFCompression::LZW));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("export.tiff"));
    ASSERT_TRUE(TestSupport::writeFile(path, tiff));
    MORVANE_RUN_TOOL(info, QStringLiteral("tiffinfo"), {path});
    EXPECT_EQ(info->exitCode, 0) << info->errors.toStdString();
    EXPECT_TRUE(info->output.contains("Compression Scheme: LZW")) << info->output.toStdString();
    EXPECT_TRUE(info->output.contains("ICC Profile")) << info->output.toStdString();
    const qsizetype resolution = info->output.indexOf("Resolution: ");
    ASSERT_GE(resolution, 0);
    EXPECT_NEAR(info->output.mid(resolution + 12, 7).toDouble(), 144, 0.01);
}

TEST(KMGraphic2Image, EPSFileWithTheBinaryHeaderCarriesThePostScriptAndAGreyPreview)
{
    ExportPreferences2Image keep;
    Graphic2ImageCanvas f;
    KMPreferences::setExportScale(0); // unset or damaged: the default scale
    KMPreferences::setPixelsPerPoint(1);
    KMPreferences::setExportEPSPreview(1); // "DOS_TIFF"
    const QByteArray eps = exported(f, EPSDataType);
    ASSERT_GT(eps.size(), KMGraphic2Image::kDOSHeaderSize);
    EXPECT_EQ(eps.left(4), QByteArray("\xC5\xD0\xD3\xC6"));
    const auto word32 = [&eps](int offset) { return qFromLittleEndian<quint32>(eps.constData() + offset); };
    EXPECT_EQ(word32(4), 32u);
    EXPECT_TRUE(eps.mid(32).startsWith("%!PS-Adobe-3.0 EPSF-3.0\n%%HiResBoundingBox: 0.000000 0.000000 "));
    uint16_t checksum = 0;
    for (int offset = 0; offset < 28; offset += 2)
        checksum ^= qFromLittleEndian<quint16>(eps.constData() + offset);
    EXPECT_EQ(qFromLittleEndian<quint16>(eps.constData() + 28), checksum);
    EXPECT_EQ(word32(12), 0u) << "no metafile section";
    EXPECT_EQ(word32(20), 32 + word32(8));
    EXPECT_EQ(word32(20) + word32(24), quint32(eps.size()));
    const TIFFImageCodec::Page preview = TIFFImageCodec::decode(eps.mid(int(word32(20))));
    EXPECT_EQ(preview.image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(preview.compression, int(TIFFCompression::None));
    EXPECT_FALSE(preview.image.isNull());

    KMPreferences::setExportEPSPreview(0);
    EXPECT_TRUE(exported(f, EPSDataType).startsWith("%!PS-Adobe-3.0 EPSF-3.0\n"));
}

TEST(KMGraphic2Image, EPSTextGetsTheHeaderAndPlainFontNames)
{
    const QSizeF size(100.5, 40);
    const struct {
        QByteArray text;
        QByteArray expected;
    } cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 101 40\n",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%HiResBoundingBox: 0.000000 0.000000 100.500000 40.000000\n%%BoundingBox: 0 0 101 40\n"},
        {"%!PS-Adobe-3.0\nshowpage\n",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n%%HiResBoundingBox: 0.000000 0.000000 100.500000 "
         "40.000000\nshowpage\n"},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%RBIBeginFontSubset: ABCDEF+Helvetica\n/ABCDEF+Helvetica findfont\n"
         "%RBIBeginFontSubset: Times\n",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%HiResBoundingBox: 0.000000 0.000000 100.500000 40.000000\n"
         "%RBIBeginFontSubset: Helvetica\n/Helvetica findfont\n%RBIBeginFontSubset: Times\n"},
        {"%!PS-Adobe-3.0 EPSF-3.0\n\xC3\x28 broken\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KMGraphic2Image::finishEPSText(c.text, size), c.expected) << c.text.toStdString();
}

TEST(KMGraphic2Image, EPSRendersInGhostscriptAsThePNGShows)
{
    ExportPreferences2Image keep;
    // Opaque shapes; then the oval half transparent over the rectangle, where PostScript, which
    // paints opaquely, must show the rectangle through it as the PNG does.
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "a translucent fill over a shape" : "opaque shapes");
        Graphic2ImageCanvas f;
        auto* rectangle = dynamic_cast<ShapedGraphic*>(f.canvas->graphics().last().get());
        auto* oval = dynamic_cast<ShapedGraphic*>(f.canvas->graphics().first().get());
        QPoint overlap;
        if (translucent) {
            rectangle->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0.1, 0.2, 0.9));
            rectangle->reallySetBounds(QRectF(150, 140, 120, 60));
            oval->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0.9, 0.1, 0.1, 0.5)); // in front
            overlap = QPoint(245, 170); // inside both, in the picture of the graphics' bounds
        }
        KMPreferences::setExportScale(1);
        KMPreferences::setPixelsPerPoint(1);
        KMPreferences::setDrawTIFFBackground(true);
        KMPreferences::setExportEPSPreview(0);
        KMGraphic2Image bounds = f.renderer();
        const QPoint origin = bounds.bounds().topLeft().toPoint();
        const QImage png = QImage::fromData(exported(f, PNGDataType)).convertToFormat(QImage::Format_RGB32);
        const QByteArray eps = exported(f, EPSDataType);
        MORVANE_RUN_TOOL(gs, QStringLiteral("gs"),
                         {QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dQUIET"),
                          QStringLiteral("-dEPSCrop"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-r72"),
                          QStringLiteral("-dTextAlphaBits=4"), QStringLiteral("-dGraphicsAlphaBits=4"),
                          QStringLiteral("-sOutputFile=-"), QStringLiteral("-")},
                         eps);
        ASSERT_EQ(gs->exitCode, 0) << gs->errors.toStdString();
        const QImage rendered = QImage::fromData(gs->output).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(rendered.size(), png.size());
        // Antialiased edges differ (and the edge of a blended area is its clip's, which Ghostscript
        // does not smooth); the shapes, their colours and the background must not.
        EXPECT_LT(TestSupport::imageDifference(rendered, png, 48), translucent ? 0.05 : 0.02);
        if (translucent) {
            const QColor blended = png.pixelColor(overlap - origin), shown = rendered.pixelColor(overlap - origin);
            EXPECT_GT(blended.blue(), 100) << "the rectangle shows through the PNG's fill";
            EXPECT_NEAR(shown.red(), blended.red(), 12);
            EXPECT_NEAR(shown.green(), blended.green(), 12);
            EXPECT_NEAR(shown.blue(), blended.blue(), 12);
        }
    }
}

TEST(KMGraphic2Image, PDFsPassTheStructureCheck)
{
    Graphic2ImageCanvas f;
    Ref<KMMorvaneDocument> three = ShellTestSupport::documentWithCanvases(3);
    QList<KMModel*> canvases;
    for (const Ref<KMModel>& canvas : three->models())
        canvases.append(canvas.get());
    const struct {
        QByteArray pdf;
        QByteArray pages;
    } cases[] = {
        {exported(f, QStringLiteral("PDF")), "1"},
        {KMGraphic2Image::PDFRepresentationOfModels(canvases, true, true, true, false, 0.5), "3"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.pdf.startsWith("%PDF"));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("export.pdf"));
        ASSERT_TRUE(TestSupport::writeFile(path, c.pdf));
        MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_EQ(check->exitCode, 0) << check->output.toStdString() << check->errors.toStdString();
        MORVANE_RUN_TOOL(pages, QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
        EXPECT_EQ(pages->output.trimmed(), c.pages);
    }
    KMError error;
    EXPECT_TRUE(KMGraphic2Image::PDFRepresentationOfModels({}, false, true, false, false, 1, &error).isEmpty());
    EXPECT_EQ(error.code(), KMGraphic2Image::kExportFailedCode);
}

TEST(KMGraphic2Image, PICTFileIsTheClipboardPictureAfterFiveHundredTwelveZeros)
{
    Graphic2ImageCanvas f;
    const QByteArray file = exported(f, QStringLiteral("PICT"));
    ASSERT_GT(file.size(), KMGraphic2Image::kPICTFileHeaderSize + 10);
    EXPECT_EQ(file.left(KMGraphic2Image::kPICTFileHeaderSize), QByteArray(KMGraphic2Image::kPICTFileHeaderSize, '\0'));
    KMGraphic2Image clipboard(f.canvas->allGraphics(), f.canvas, true);
    const QByteArray picture = clipboard.representationOfType(Pasteboard::PICTType);
    EXPECT_EQ(file.mid(KMGraphic2Image::kPICTFileHeaderSize), picture);
    EXPECT_NE(picture.left(4), QByteArray(4, '\0')) << "the clipboard's picture starts with its size and frame";
    // The frame is the export bounds made whole: top, left, bottom, right.
    const QRect frame = clipboard.bounds().toAlignedRect();
    const auto word = [&picture](int offset) { return qFromBigEndian<qint16>(picture.constData() + offset); };
    EXPECT_EQ(QRect(QPoint(word(4), word(2)), QPoint(word(8) - 1, word(6) - 1)), frame);
    EXPECT_TRUE(picture.endsWith(QByteArray("\x00\xFF", 2)));
}

// Labelled shapes with their shadows in rows, each pair joined by a line, under a tall turned
// shape that crosses every band: band edges fall through shapes, text, shadows and lines.
TEST(KMGraphic2Image, ImageDrawnInBandsIsTheImageOnePainterDraws)
{
    Graphic2ImageCanvas f;
    f.canvas->setCanvasSize(QSizeF(400, 400));
    const QStringList shapes = {QStringLiteral("Rectangle"), QStringLiteral("Circle"), QStringLiteral("Diamond"),
                                QStringLiteral("Hexagon")};
    QList<Ref<Graphic>> graphics;
    QList<ShapedGraphic*> placed;
    for (int i = 0; i < 48; ++i) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->setShape(Shape::shapeWithShapeName(shapes[i % shapes.size()]));
        shape->setBounds(QRectF(10 + (i % 6) * 62.5, 12 + (i / 6) * 47.3, 40, 29));
        shape->setTextContents(AttributedString(QStringLiteral("Node %1").arg(i)));
        if (ShadowStyleElement* shadow = shape->style() ? shape->style()->shadowStyle() : nullptr)
            shadow->setDrawImmediatelyBeneath(i % 5 == 0);
        placed.append(shape.get());
        graphics.append(shape);
    }
    Ref<ShapedGraphic> tall = Graphic::create<ShapedGraphic>();
    tall->setBounds(QRectF(150, 20, 60, 360));
    tall->setRotation(17);
    tall->setTextContents(AttributedString(QStringLiteral("Across every band")));
    graphics.append(tall);
    f.canvas->insertGraphics(graphics, 0, nullptr);
    QList<Ref<Graphic>> lines;
    for (int i = 0; i + 7 < placed.size(); i += 3) {
        Ref<LineGraphic> line = Graphic::create<LineGraphic>();
        line->addPoint(placed[i]->bounds().center());
        line->addPoint(placed[i + 7]->bounds().center());
        line->setTail(placed[i]->newConnectionAtPoint(QPointF(), 0));
        line->setHead(placed[i + 7]->newConnectionAtPoint(QPointF(), 0));
        lines.append(line);
    }
    f.canvas->insertGraphics(lines, 0, nullptr);

    const struct {
        int bands;
        double scale;
        bool background;
    } cases[] = {
        {2, 1.0, true},
        {7, 4.0 / 3.0, true},
        {5, 1.37, false},    // transparent where nothing draws: shadows and antialiased edges alone
        {1000, 0.31, true}, // more bands than rows: one row each
    };
    for (const auto& c : cases) {
        const auto drawn = [&](int bands) {
            KMGraphic2Image renderer(f.canvas->allGraphics(), f.canvas);
            renderer.setBounds(QRectF(3.3, 5.7, 390.2, 380.9));
            renderer.setScale(c.scale);
            renderer.setDrawBackground(c.background);
            renderer.setAllowCaching(false);
            renderer.setBandCount(bands);
            return renderer.image();
        };
        const QImage whole = drawn(1);
        const QImage banded = drawn(c.bands);
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(PictureComparison::largestChannelDifference(whole, banded), 0)
            << c.bands << " bands at scale " << c.scale;
    }
}

// A PNG, TIFF, GIF or JPEG past the whole-image limit is drawn strip by strip and tile by tile,
// each strip written as it comes: what lands around the seams (shadows, text, a turned shape
// crossing them) is what one painter draws there, and the far end is drawn too. Formats without a
// row-by-row writer still refuse the size, saying why.
TEST(KMGraphic2Image, PicturesPastTheImageLimitAreWrittenStripByStripAsOnePainterDrawsThem)
{
    ExportPreferences2Image keep;
    Graphic2ImageCanvas f;
    constexpr int kWidth = 600, kHeight = 17000; // points, drawn one pixel each
    f.canvas->setCanvasSize(QSizeF(kWidth, kHeight));
    QList<Ref<Graphic>> graphics;
    // Strips end at row 2048 and tiles at 2560; shadows and labels fall across both.
    for (int i = 0; i < 24; ++i) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->setBounds(QRectF(20 + (i % 6) * 95, 1990 + (i / 6) * 150 + (i % 3) * 11, 70, 45));
        shape->setTextContents(AttributedString(QStringLiteral("Node %1").arg(i)));
        graphics.append(shape);
    }
    Ref<ShapedGraphic> tall = Graphic::create<ShapedGraphic>();
    tall->setBounds(QRectF(250, 1960, 60, 700));
    tall->setRotation(13);
    tall->setTextContents(AttributedString(QStringLiteral("Across the seams")));
    graphics.append(tall);
    Ref<ShapedGraphic> last = Graphic::create<ShapedGraphic>();
    last->setBounds(QRectF(kWidth - 60, kHeight - 60, 40, 40));
    last->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0, 0.8, 0));
    graphics.append(last);
    f.canvas->insertGraphics(graphics, 0, nullptr);
    KMPreferences::setExportAreaType(KMPreferences::ExportWholeCanvas);
    KMPreferences::setExportScale(1);
    KMPreferences::setPixelsPerPoint(1);

    for (const bool background : {true, false}) {
        KMPreferences::setDrawTIFFBackground(background);
        // The same part of the canvas drawn whole by one painter, and the rows compared there:
        // a band inside it, away from its own edges. The part starts on a row of JPEG's 16-row
        // blocks, so that its JPEG is cut into the same blocks as the whole picture's.
        KMGraphic2Image part(f.canvas->allGraphics(), f.canvas, true);
        part.setBounds(QRectF(0, 1904, kWidth, 800));
        part.setDrawBackground(background);
        part.setAllowCaching(false);
        const QImage partImage = part.image();
        const QImage reference = partImage.copy(0, 46, kWidth, 700).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(reference.isNull());
        for (const QString& type : {PNGDataType, QStringLiteral("TIFF"), GIFDataType, JPEGDataType}) {
            if (type == JPEGDataType && !background)
                continue; // JPEG always paints the background
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(type, background ? QStringLiteral("background") : QStringLiteral("transparent")).toStdString());
            KMError error;
            KMGraphic2Image renderer = f.renderer();
            renderer.setAllowCaching(false); // as a document's export draws, on several threads
            const QByteArray data = renderer.dataRepresentationOfType(type, &error);
            ASSERT_FALSE(data.isEmpty()) << error.localizedFailureReason().toStdString();
            const QImage decoded = type == QLatin1String("TIFF") ? TIFFImageCodec::decode(data).image : QImage::fromData(data);
            ASSERT_EQ(decoded.size(), QSize(kWidth, kHeight));
            const QColor end = decoded.pixelColor(kWidth - 40, kHeight - 40);
            EXPECT_TRUE(end.green() > 150 && end.red() < 60) << "the far end is drawn";
            if (type == GIFDataType)
                continue; // its colours are the fixed cube's
            EXPECT_EQ(decoded.hasAlphaChannel(), !background);
            const QImage seams = decoded.copy(0, 1950, kWidth, 700).convertToFormat(QImage::Format_ARGB32);
            if (type == JPEGDataType) {
                // Lossy, so compared with the part written by Qt's JPEG writer at the same quality.
                QByteArray partJPEG;
                QBuffer buffer(&partJPEG);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "jpeg");
                writer.setQuality(int(std::lround(KMPreferences::compressionFactor() * 100)));
                ASSERT_TRUE(writer.write(partImage.convertToFormat(QImage::Format_RGB32)));
                const QImage jpegReference = QImage::fromData(partJPEG).copy(0, 46, kWidth, 700).convertToFormat(QImage::Format_ARGB32);
                EXPECT_LT(TestSupport::imageDifference(seams, jpegReference, 12), 0.001)
                    << PictureComparison::largestChannelDifference(seams, jpegReference);
                continue;
            }
            // The soft shadow of the turned shape, blurred from the part of it each tile draws, may
            // round a few levels apart along its edge; alpha travels unassociated in the files, so
            // faint pixels round apart too. A lost or shifted row or tile differs by far more.
            EXPECT_LE(PictureComparison::largestChannelDifference(seams, reference), background ? 4 : 6);
        }
    }
    KMError error;
    EXPECT_TRUE(f.renderer().dataRepresentationOfType(QStringLiteral("BMP"), &error).isEmpty());
    EXPECT_EQ(error.code(), RenderingView::kImageTooLargeError);
}

// The shadows of a run render on worker threads, each laying out its own graphic's label while
// the others do: every shadow must come out as that graphic rendered alone shows it, with its
// own label and no other's.
TEST(KMGraphic2Image, LabelledShadowsRenderedTogetherMatchEachRenderedAlone)
{
    constexpr int kColumns = 8;
    constexpr int kShapes = 48;
    constexpr qreal kCell = 90; // points: the shapes' shadows never meet
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    QList<Ref<Graphic>> graphics;
    for (int i = 0; i < kShapes; ++i) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->setShape(Shape::shapeWithShapeName(QStringLiteral("Rectangle")));
        shape->setBounds(QRectF((i % kColumns) * kCell, (i / kColumns) * kCell, 60, 40));
        // Labels of different widths and line counts, so that one laid out in another's place shows.
        shape->setTextContents(AttributedString(QStringLiteral("%1 %2").arg(i).arg(QString(i % 5 + 1, QLatin1Char('W')))));
        ASSERT_TRUE(shape->style()->shadowStyle()->draws());
        graphics.append(shape);
    }
    canvas->insertGraphics(graphics, 0, nullptr);

    KMGraphic2Image together(canvas->allGraphics(), canvas);
    together.setAllowCaching(false);
    const QImage all = together.image();
    ASSERT_FALSE(all.isNull());
    for (const Ref<Graphic>& graphic : graphics) {
        KMGraphic2Image alone({graphic}, canvas);
        alone.setAllowCaching(false);
        alone.setBounds(together.bounds());
        const QImage one = alone.image();
        ASSERT_EQ(one.size(), all.size());
        const QRect area = graphic->drawingBounds().translated(-together.bounds().topLeft()).toAlignedRect();
        EXPECT_EQ(all.copy(area), one.copy(area)) << graphic->shortDescription().toStdString();
    }
}
