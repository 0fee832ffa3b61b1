// Export: the export area chooses the graphics (never those of hidden layers), every canvas of a
// one-canvas-per-file type goes into a fresh folder named after the file, canvas titles never
// name a file outside it, the export preferences come back however the export ends, and the
// HTML page and its picture are written as a pair.
#include "ShellTestSupport.h"

#include "shell/KMExportWriters.h"
#include "shell/KMPreferences.h"

#include "Foundation/FileWrapper.h"
#include "Graphics/PDFDocument.h"
#include "KytoFoundation/KFDataCompression.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// A file that cannot be opened and an empty file both give an empty array, so a missing export
// fails the caller's comparison or startsWith check instead of needing an error path of its own.
QByteArray exportFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs each export of these tests through saveToURL as a SaveToOperation. When the caller passes
// no error, the local one takes its place, so saveToURL gets a valid pointer either way.
bool exportTo(KMMorvaneDocument& document, const QString& path, const QString& type, KMError* error = nullptr)
{
    KMError ignored;
    return document.saveToURL(QUrl::fromLocalFile(path), type, KMAbstractDocument::SaveToOperation, error ? error : &ignored);
}

// Records what it was asked to write; answers nothing when told to fail.
class RecordingImageMapWriter : public KMImageMapWriter {
public:
    // Keeps just the last extension it was given; the HTML test reads it after the export.
    void setHTMLExtension(const QString& extension) override { htmlExtension = extension; }
    QByteArray imageMapRepresentationOfGraphics(const QList<Graphic*>& graphics, KMModel*) override
    {
        // The text depends on nothing but the number of graphics, so two graphics give a map that
        // holds the digit 2.
        return fails ? QByteArray() : QByteArray("<map>") + QByteArray::number(graphics.size()) + "</map>";
    }
    QByteArray HTMLRepresentationOfGraphics(const QList<Graphic*>&, KMModel*, const QUrl& imageFile) override
    {
        // Puts in the picture's file name without its folder, so a test can compare the whole page
        // with a constant although the temporary folder differs from run to run.
        return fails ? QByteArray() : QByteArray("<img src=\"") + imageFile.fileName().toUtf8() + "\">";
    }
    QString htmlExtension;
    // Read on each call, so a test can switch it between two exports while the writer stays
    // installed.
    bool fails = false;
};

class FixedOutlinerWriter : public KMOutlinerWriter {
public:
    QByteArray dataForGraphics(const QList<Graphic*>& graphics, KMModel*) override
    {
        // The run of 200 spaces gives the compressed case data that gzip can shrink.
        return QByteArray("<outline items=\"") + QByteArray::number(graphics.size()) + QByteArray(200, ' ') + "\"/>";
    }
    QByteArray dataForNodes(const QList<Ref<KMOutlineNode>>& nodes) override { return QByteArray::number(nodes.size()); }
};

// Installs writers for one test and takes them away again.
struct InstalledExportWriters {
    InstalledExportWriters()
    {
        KMExportWriters::installImageMapWriter(imageMap);
        KMExportWriters::installOutlinerWriter(std::make_shared<FixedOutlinerWriter>());
    }
    // Runs at the end of the test's scope, also when an ASSERT returns early, so no writer stays
    // registered for the tests that follow.
    ~InstalledExportWriters()
    {
        KMExportWriters::installImageMapWriter(nullptr);
        KMExportWriters::installOutlinerWriter(nullptr);
    }
    // Shared with KMExportWriters, so a test changes and reads the same object the exporter calls.
    // The initializer here runs before the constructor's body, which therefore installs a writer
    // and not null.
    std::shared_ptr<RecordingImageMapWriter> imageMap = std::make_shared<RecordingImageMapWriter>();
};

} // namespace

// Exports one document three times to the same path. Each run must find the folders of the earlier
// runs taken and pick a new name, and must leave the preferences as it found them.
TEST(KMAbstractDocumentExport, EveryCanvasGoesIntoAFreshFolderNamedAfterTheFile)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(3);
    document->models()[0]->internalSetSheetTitle(QStringLiteral("Plan"));
    // Used unchanged as a file name, this title would climb one folder up, and the next one would
    // make a file that ordinary listings leave out.
    document->models()[1]->internalSetSheetTitle(QStringLiteral("../x"));
    document->models()[2]->internalSetSheetTitle(QStringLiteral(".hidden"));
    KMPreferences::setExportAreaType(KMPreferences::ExportAllCanvases);
    // An arbitrary rectangle, kept so that the preference can be compared with it after each
    // export.
    const QRectF ownRegion(5, 6, 70, 80);
    KMPreferences::setExportRegion(ownRegion);

    const QString target = folder.filePath(QStringLiteral("Plan.png"));
    // The order matters: the first export finds Plan free, the second has to move on to Plan-1 and
    // the third to Plan-2.
    for (const char* expected : {"Plan", "Plan-1", "Plan-2"}) {
        SCOPED_TRACE(expected);
        KMError error;
        ASSERT_TRUE(exportTo(*document, target, KMAbstractDocument::PNGDataType, &error)) << error.displayString().toStdString();
        const QDir written(folder.filePath(QLatin1String(expected)));
        ASSERT_TRUE(written.exists());
        // Hidden files are listed too, so a name with a leading dot is counted and then caught by
        // the check below instead of merely being absent.
        const QStringList files = written.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        ASSERT_EQ(files.size(), 3);
        for (const QString& name : files) {
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
            EXPECT_TRUE(exportFileBytes(written.filePath(name)).startsWith("\x89PNG")) << name.toStdString();
        }
        // Only the plain title has a fixed file name; what the two awkward titles turn into is
        // left open.
        EXPECT_TRUE(files.contains(QStringLiteral("Plan.png")));
        // Checked inside the loop because the next pass relies on it: with another area type left
        // behind, it would no longer export all three canvases.
        EXPECT_EQ(KMPreferences::exportAreaType(), int(KMPreferences::ExportAllCanvases));
        EXPECT_EQ(KMPreferences::exportRegion(), ownRegion);
    }
    // Nothing was written beside the folders, nor above the chosen one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
    // Covers a climb out of the chosen folder itself. A climb out of Plan would end beside it and
    // break the count of three above.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder.path()).absolutePath() + QLatin1String("/x.png")));
}

// The preferences are set before the failing call and compared after it, so whatever the export
// changes for its own use must be undone on the failure path as well.
TEST(KMAbstractDocumentExport, AFailingExportPutsTheExportPreferencesBack)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    KMPreferences::setExportAreaType(KMPreferences::ExportAllCanvases);
    const QRectF ownRegion(1, 2, 30, 40);
    KMPreferences::setExportRegion(ownRegion);
    KMError error;
    EXPECT_FALSE(exportTo(*document, folder.filePath(QStringLiteral("Plan.nonsense")), QStringLiteral("Nonsense Format"), &error));
    EXPECT_EQ(error.domain(), KMErrorDomain);
    EXPECT_EQ(error.code(), 1);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(KMPreferences::exportAreaType(), int(KMPreferences::ExportAllCanvases));
    EXPECT_EQ(KMPreferences::exportRegion(), ownRegion);
}

// One area type, two outcomes: a PDF takes all three canvases as pages of a single file, while a
// PNG of a lone canvas is a plain file and not a folder with one picture in it.
TEST(KMAbstractDocumentExport, AllCanvasesMakeOnePDFAndOneCanvasCountsAsTheWholeCanvas)
{
    QTemporaryDir folder;
    KMPreferences::setExportAreaType(KMPreferences::ExportAllCanvases);
    Ref<KMMorvaneDocument> several = documentWithCanvases(3);
    const QString pdfPath = folder.filePath(QStringLiteral("All.pdf"));
    ASSERT_TRUE(exportTo(*several, pdfPath, KMAbstractDocument::PDFDataType));
    QString reason;
    const std::unique_ptr<PDFDocument> pdf = PDFDocument::load(exportFileBytes(pdfPath), &reason);
    ASSERT_TRUE(pdf) << reason.toStdString();
    EXPECT_EQ(pdf->pageCount(), 3);

    // At one pixel per point the picture's size in pixels equals the canvas's size in points.
    KMPreferences::setPixelsPerPoint(1);
    Ref<KMMorvaneDocument> single = documentWithCanvases(1);
    const QString pngPath = folder.filePath(QStringLiteral("One.png"));
    ASSERT_TRUE(exportTo(*single, pngPath, KMAbstractDocument::PNGDataType));
    // A folder called One.png would also exist, so the test asks for a file.
    EXPECT_TRUE(QFileInfo(pngPath).isFile());
    // The whole 400 by 300 canvas.
    EXPECT_EQ(QImage(pngPath).size(), QSize(400, 300));
}

// Tells from the picture's width whether the second layer was exported. Its graphic lies far to
// the right of the others, so the picture is wide only when that graphic is in it.
TEST(KMAbstractDocumentExport, HiddenLayersNeverExportAndNonPrintingOnesOnlyWhenAsked)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    KMModel* canvas = document->models().first().get();
    Ref<KMLayer> extra = canvas->addLayerAtIndex(1);
    Ref<ShapedGraphic> far = Graphic::create<ShapedGraphic>();
    far->reallySetBounds(QRectF(900, 900, 50, 50));
    canvas->addGraphicToLayerIndex(far, 1);
    KMPreferences::setExportAreaType(KMPreferences::ExportAllGraphics);
    // Without a border and at one pixel per point, the width is simply the span of the exported
    // graphics.
    KMPreferences::setBorderSpace(false);
    KMPreferences::setPixelsPerPoint(1);

    struct Case {
        const char* name;
        bool visible;
        bool printable;
        bool exportNonPrinting;
        bool farGraphicExported;
    };
    // The first row turns on both other flags to show that neither overrides a hidden layer. The
    // second and third rows differ only in whether non-printing layers are asked for.
    const Case cases[] = {
        {"hidden", false, true, true, false},
        {"not printing", true, false, false, false},
        {"not printing, asked for", true, false, true, true},
        {"visible and printing", true, true, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // All passes share this layer, so each one sets both flags; otherwise values from the row
        // before would carry over.
        extra->setIsVisible(test.visible);
        extra->setIsPrintable(test.printable);
        KMPreferences::setExportNonPrintingLayers(test.exportNonPrinting);
        const QString path = folder.filePath(QLatin1String(test.name) + QLatin1String(".png"));
        ASSERT_TRUE(exportTo(*document, path, KMAbstractDocument::PNGDataType));
        // The graphics of the first layer span up to x 300; the far one reaches 950.
        EXPECT_EQ(QImage(path).width() > 800, test.farGraphicExported);
    }
}

// The HTML type is on offer only while an image map writer is installed, so the list of types is
// read once before the writers exist and once after.
TEST(KMAbstractDocumentExport, HTMLImageMapWritesThePageAndItsPictureOrNeither)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    EXPECT_FALSE(document->writableTypesForSaveOperation(KMAbstractDocument::SaveToOperation).contains(KMAbstractDocument::HTMLImageMapType));
    InstalledExportWriters writers;
    EXPECT_TRUE(document->writableTypesForSaveOperation(KMAbstractDocument::SaveToOperation).contains(KMAbstractDocument::HTMLImageMapType));
    KMPreferences::setExportAreaType(KMPreferences::ExportWholeCanvas);
    // The picture's type decides its suffix, which has to agree in the page's text and on disk:
    // Name.html refers to Name.jpg.
    KMPreferences::setHTMLImageType(QStringLiteral("JPEG Format"));

    KMError error;
    ASSERT_TRUE(exportTo(*document, folder.filePath(QStringLiteral("Name.html")), KMAbstractDocument::HTMLImageMapType, &error))
        << error.displayString().toStdString();
    EXPECT_EQ(exportFileBytes(folder.filePath(QStringLiteral("Name.html"))), QByteArray("<img src=\"Name.jpg\">"));
    EXPECT_TRUE(exportFileBytes(folder.filePath(QStringLiteral("Name.jpg"))).startsWith("\xff\xd8"));
    EXPECT_EQ(writers.imageMap->htmlExtension, QStringLiteral("html"));
    // A finished export must leave no picture address behind in the document.
    EXPECT_TRUE(document->HTMLImageFileURL().isEmpty());

    // Only the writer's answer changes from the export above, so the failure comes from the empty
    // page. A page without its picture or a picture without its page would be half an export,
    // hence both checks.
    writers.imageMap->fails = true;
    EXPECT_FALSE(exportTo(*document, folder.filePath(QStringLiteral("Broken.html")), KMAbstractDocument::HTMLImageMapType, &error));
    EXPECT_EQ(error.code(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Broken.html"))));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Broken.jpg"))));
}

// Exports once plain and once compressed, under two names, so the second pass does not meet the
// first one's folder.
TEST(KMAbstractDocumentExport, OutlinerIsAFolderHoldingOnlyItsContentsCompressedWhenAsked)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    InstalledExportWriters writers;
    KMPreferences::setExportAreaType(KMPreferences::ExportAllGraphics);
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        KMPreferences::setExportOutlinerCompress(compress);
        const QString path = folder.filePath(compress ? QStringLiteral("Packed.ko3") : QStringLiteral("Plain.ko3"));
        ASSERT_TRUE(exportTo(*document, path, KMAbstractDocument::OutlinerType));
        // Compares the complete listing, hidden entries included, so one extra file of any kind
        // fails the test.
        EXPECT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("contents.xml")});
        const QByteArray contents = exportFileBytes(path + QLatin1String("/contents.xml"));
        // Tests both directions: the plain pass must not yield gzip data, and the compressed pass
        // must.
        EXPECT_EQ(KFDataCompression::compressionOf(contents) == KFDataCompression::Method::Gzip, compress);
    }
}
