// Document previews: the thumbnail's size, the preview PDF of all canvases with the layers that
// do not print, where saving puts both, and the document icon.
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "Graphics/TIFFImageCodec.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include <QDir>
#include <QIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ShellTestSupport::documentWithCanvases;

// The longer side may reach 128 and the proportions stay. For 300 by 600 the scale is 128 / 600,
// about 0.213, which gives 64 by 128; for 100 by 80 it would be above 1, so the size is kept.
TEST(KMAbstractDocumentPreview, ThumbnailFitsOneHundredTwentyEightPointsAndNeedsACanvas)
{
    const struct {
        QSizeF canvas;
        QSize thumbnail;
    } cases[] = {
        {QSizeF(1000, 500), QSize(128, 64)}, // scale 0.128
        {QSizeF(100, 80), QSize(100, 80)},   // small canvases are not enlarged
        {QSizeF(300, 600), QSize(64, 128)},
    };
    for (const auto& c : cases) {
        Ref<KMMorvaneDocument> document = documentWithCanvases(1);
        document->models().first()->setCanvasSize(c.canvas);
        const QByteArray tiff = document->thumbnailData();
        const TIFFImageCodec::Page page = TIFFImageCodec::decode(tiff);
        EXPECT_EQ(page.image.size(), c.thumbnail) << c.canvas.width() << "x" << c.canvas.height();
    }
    Ref<KMMorvaneDocument> none = documentWithCanvases(1);
    // Takes away the only canvas. Both previews must then be empty data, not a picture of a blank
    // page.
    none->removeModel(none->models().first().get());
    ASSERT_TRUE(none->models().isEmpty());
    EXPECT_TRUE(none->thumbnailData().isEmpty());
    EXPECT_TRUE(none->previewPDF().isEmpty());
}

// Colours the first canvas's shapes blue and stops their layer from printing. Blue at a known
// pixel of the rendered page then proves that the preview draws such layers.
TEST(KMAbstractDocumentPreview, PreviewPDFHasEveryCanvasAndTheLayersThatDoNotPrint)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    KMModel* first = document->models().first().get();
    for (const Ref<Graphic>& graphic : first->graphics())
        if (auto* shape = dynamic_cast<ShapedGraphic*>(graphic.get()))
            shape->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0, 0, 1));
    // Without this line the pixel check would say nothing about layers that do not print.
    first->layers().first()->setIsPrintable(false);
    const QByteArray pdf = document->previewPDF();
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Preview.pdf"));
    ASSERT_TRUE(TestSupport::writeFile(path, pdf));
    // An independent reader judges the file: first its structure, then its number of pages, one
    // for each of the two canvases.
    MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check->exitCode, 0) << check->output.toStdString();
    MORVANE_RUN_TOOL(pages, QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    EXPECT_EQ(pages->output.trimmed(), QByteArray("2"));
    // At 72 dots per inch one PDF point becomes one pixel, and both page limits are 1, so only the
    // first canvas is drawn. With no output name given, pdftoppm writes the PNG to its standard
    // output.
    MORVANE_RUN_TOOL(picture, QStringLiteral("pdftoppm"),
                     {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
                      QStringLiteral("-l"), QStringLiteral("1"), path});
    const QImage page = QImage::fromData(picture->output);
    // Has to hold before a pixel is read, since the position below is given in canvas points.
    ASSERT_EQ(page.size(), QSize(400, 300));
    const QColor inside = page.pixelColor(60, 50); // inside the first canvas's rectangle
    // Both limits are needed: white paper would pass the blue check but has red at 255. They are
    // loose because a calibrated colour may shift a little when rendered.
    EXPECT_GT(inside.blue(), 200);
    EXPECT_LT(inside.red(), 60);
}

// Saves the same kind of document in both forms. A package is a folder that holds the previews as
// files of their own, while a flat file carries them inside under two keys.
TEST(KMAbstractDocumentPreview, SavingWritesThePreviewsIntoPackagesAndFlatFiles)
{
    QTemporaryDir folder;
    const struct {
        GraphDocument::FileTypeSetting type;
        const char* name;
    } cases[] = {{GraphDocument::PackageFileType, "Package.morvane"}, {GraphDocument::FlatFileType, "Flat.morvane"}};
    for (const auto& c : cases) {
        Ref<KMMorvaneDocument> document = documentWithCanvases(1);
        document->setPreferredFileType(c.type);
        // Keeps the flat file readable as text; the search for the keys below would not find them
        // in compressed data.
        document->setSaveCompressed(false);
        document->setSaveQuickLookFiles(true);
        const QString path = folder.filePath(QLatin1String(c.name));
        KMError error;
        ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, KMAbstractDocument::SaveOperation, &error))
            << error.displayString().toStdString();
        if (c.type == GraphDocument::PackageFileType) {
            QFile preview(QDir(path).filePath(QStringLiteral("QuickLook/Preview.pdf")));
            ASSERT_TRUE(preview.open(QIODevice::ReadOnly));
            EXPECT_TRUE(preview.readAll().startsWith("%PDF"));
            QFile thumbnail(QDir(path).filePath(QStringLiteral("QuickLook/Thumbnail.tiff")));
            ASSERT_TRUE(thumbnail.open(QIODevice::ReadOnly));
            // Decodes the picture, so a thumbnail file that is present but unreadable fails too.
            EXPECT_FALSE(TIFFImageCodec::decode(thumbnail.readAll()).image.isNull());
        } else {
            QFile flat(path);
            ASSERT_TRUE(flat.open(QIODevice::ReadOnly));
            const QByteArray text = flat.readAll();
            // Looks for the keys alone; the data stored under them is not examined here.
            EXPECT_TRUE(text.contains("<key>QuickLookPreview</key>"));
            EXPECT_TRUE(text.contains("<key>QuickLookThumbnail</key>"));
        }
    }
}

// Measures icons against that of a new document: one with shapes must differ from it, one with
// nothing but specks must match it exactly.
TEST(KMAbstractDocumentPreview, IconShowsTheFirstCanvasAndLeavesOutGraphicsTooSmallToSee)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    const QIcon icon = document->documentPreviewIcon();
    // The comparison includes the order, largest size first.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(128, 128), QSize(32, 32), QSize(16, 16)}));
    const QImage large = icon.pixmap(QSize(128, 128)).toImage();
    // Taken at the same size as the other icons, so the images can be compared pixel by pixel.
    const QImage blank = KMMorvaneDocument::create()->documentPreviewIcon().pixmap(QSize(128, 128)).toImage();
    // The content around (64.5, 50.5) shows the canvas's shapes on the empty page.
    EXPECT_GT(TestSupport::imageDifference(large, blank, 8), 0.005);

    // A canvas 5000 points wide leaves a 1-point graphic far below 2 points at the icon's scale.
    Ref<KMMorvaneDocument> tiny = KMMorvaneDocument::create();
    KMModel* canvas = tiny->models().first().get();
    canvas->setCanvasSize(QSizeF(5000, 5000));
    Ref<ShapedGraphic> speck = Graphic::create<ShapedGraphic>();
    speck->reallySetBounds(QRectF(10, 10, 1, 1));
    Ref<ShapedGraphic> far = Graphic::create<ShapedGraphic>();
    // With the other speck this stretches the graphics from 10 to 4901. Even an icon fitted to the
    // graphics instead of the canvas would draw one point at about 128 / 4891, or 0.026 of a
    // pixel.
    far->reallySetBounds(QRectF(4900, 4900, 1, 1));
    canvas->addGraphicToLayerIndex(speck, 0);
    canvas->addGraphicToLayerIndex(far, 0);
    const QImage empty = tiny->documentPreviewIcon().pixmap(QSize(128, 128)).toImage();
    // No tolerance here: a single faint pixel from a speck would fail the test.
    EXPECT_EQ(empty, blank);
}
