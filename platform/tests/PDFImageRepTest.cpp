/*
 * Loads PDF and EPS data through Image, draws the result onto a white canvas and compares single
 * pixels with colours worked out from the source shapes. The sources are a PDF drawn on the spot,
 * a short inline EPS program and files from the PDF corpus. Two tests also draw an image into a
 * new PDF and load that again, to see that it was written as vectors and still looks the same.
 * Where pixels are probed, the painter is ended first, so that the canvas holds the finished
 * drawing.
 */
#include "Graphics/EPSImageRep.h"
#include "Graphics/Image.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "Graphics/PDFImageRep.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

namespace PDFImageRepTestDetail {

using ImageTestSupport::near;

// Tests that open files under this path run MORVANE_REQUIRE_CORPUS before the first load.
const QString kCorpus = TestSupport::corpusPath(MORVANE_SOURCE_DIR, QStringLiteral("pdf"));

// A 200 × 100 point page: a red square at (20, 10, 40, 40), a blue bar along the bottom.
QByteArray twoShapePDF()
{
    return PDFDataFromDrawing(QRectF(0, 0, 200, 100), [](QPainter& p) {
        p.fillRect(QRectF(20, 10, 40, 40), Qt::red);
        // The painter's y runs downwards, so 90 to 100 is the bottom tenth of the page.
        p.fillRect(QRectF(0, 90, 200, 10), Qt::blue);
    });
}

// A new QImage has uninitialized pixels. The fill gives a known ground, which the checks for white
// outside the shapes rely on.
QImage whiteCanvas(int w, int h)
{
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    return canvas;
}

// A 100 × 50 point EPS whose top-left quarter is red and bottom strip blue (PostScript is y-up).
const char* const kTwoShapeEPS = "%!PS-Adobe-3.0 EPSF-3.0\n"
                                 "%%BoundingBox: 10 20 110 70\n"
                                 "%%EndComments\n"
                                 "1 0 0 setrgbcolor 10 45 50 25 rectfill\n"
                                 "0 0 1 setrgbcolor 10 20 100 5 rectfill\n"
                                 "showpage\n%%EOF\n";

} // namespace PDFImageRepTestDetail

TEST(PDFImageRep, DrawsThePageAtTheRightPlaceAndScale)
{
    using namespace PDFImageRepTestDetail;
    KMError error;
    // The type argument is empty here, where the EPS tests pass "eps", so the data alone has to
    // lead to a PDFImageRep.
    Ref<Image> image = Image::imageWithData(twoShapePDF(), {}, &error);
    ASSERT_TRUE(image) << error.displayString().toStdString();
    auto* rep = image->imageRepOfClass<PDFImageRep>();
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->pageCount(), 1);
    EXPECT_EQ(rep->bounds(), QRectF(0, 0, 200, 100));

    // Twice the natural size, moved by (30, 20).
    QImage canvas = whiteCanvas(500, 260);
    QPainter painter(&canvas);
    image->drawFlippedInRect(painter, QRectF(30, 20, 400, 200));
    painter.end();
    // At twice the size the square covers 40 to 120 across and 20 to 100 down within the target
    // rectangle, so (80, 60) is its centre.
    EXPECT_TRUE(near(canvas.pixelColor(30 + 80, 20 + 60), Qt::red));   // inside the square
    // Four pixels left of and above the square's corner at (40, 20), so a small error in offset or
    // scale turns this red.
    EXPECT_TRUE(near(canvas.pixelColor(30 + 36, 20 + 16), Qt::white));  // just outside it
    EXPECT_TRUE(near(canvas.pixelColor(30 + 200, 20 + 190), Qt::blue)); // the bottom bar
    EXPECT_TRUE(near(canvas.pixelColor(15, 15), Qt::white));            // outside the rectangle
    // The target rectangle ends at x = 30 + 400 = 430, so this point is to the right of it.
    EXPECT_TRUE(near(canvas.pixelColor(450, 150), Qt::white));
}

TEST(PDFImageRep, StaysVectorWhenDrawnIntoAPDF)
{
    using namespace PDFImageRepTestDetail;
    Ref<Image> image = Image::imageWithData(twoShapePDF());
    ASSERT_TRUE(image);
    const QByteArray out = PDFDataFromDrawing(QRectF(0, 0, 300, 200), [&](QPainter& p) {
        image->drawFlippedInRect(p, QRectF(50, 50, 200, 100));
    });
    ASSERT_TRUE(out.startsWith("%PDF-"));
    // A raster image in a PDF carries this entry in its dictionary. The space between the two
    // names is optional, so both spellings are looked for.
    EXPECT_FALSE(out.contains("/Subtype /Image"));
    EXPECT_FALSE(out.contains("/Subtype/Image"));

    // The written page shows the drawing where it was put.
    Ref<Image> back = Image::imageWithData(out);
    ASSERT_TRUE(back);
    QImage canvas = whiteCanvas(300, 200);
    QPainter painter(&canvas);
    back->drawFlippedInRect(painter, QRectF(0, 0, 300, 200));
    painter.end();
    // The page was drawn at natural size with its corner at (50, 50), so point (40, 30) of the
    // source, the centre of the square, is now at (90, 80).
    EXPECT_TRUE(near(canvas.pixelColor(50 + 40, 50 + 30), Qt::red));
    EXPECT_TRUE(near(canvas.pixelColor(50 + 100, 50 + 95), Qt::blue));
    EXPECT_TRUE(near(canvas.pixelColor(20, 20), Qt::white));
}

TEST(PDFImageRep, ChoosesPagesAndRejectsEncryptedFiles)
{
    using namespace PDFImageRepTestDetail;
    const QString minimal = kCorpus + QStringLiteral("/qpdf__minimal.pdf");
    MORVANE_REQUIRE_CORPUS(minimal);
    KMError error;
    Ref<Image> image = Image::imageWithContentsOfFile(minimal, &error);
    ASSERT_TRUE(image) << error.displayString().toStdString();
    EXPECT_EQ(image->size(), QSizeF(612, 792));
    // A quarter of the page in each direction: 612 / 4 = 153 and 792 / 4 = 198.
    QImage canvas = whiteCanvas(153, 198);
    QPainter painter(&canvas);
    image->drawFlippedInRect(painter, QRectF(0, 0, 153, 198));
    painter.end();

    EXPECT_FALSE(Image::imageWithContentsOfFile(kCorpus + QStringLiteral("/pypdf-samples__libreoffice-writer-password.pdf"), &error));
    // The same error object goes into the next load too, so the code has to be read before that
    // call.
    EXPECT_EQ(error.code(), ImageErrorCorrupt);
    EXPECT_FALSE(Image::imageWithContentsOfFile(kCorpus + QStringLiteral("/qpdf__bad1.pdf"), &error));
}

TEST(PDFImageRep, EveryCorpusFileLoadsOrFailsWithAnError)
{
    using namespace PDFImageRepTestDetail;
    MORVANE_REQUIRE_CORPUS(kCorpus);
    const QStringList files = QDir(kCorpus).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << "no PDF files in " << kCorpus.toStdString();
    int drawn = 0;
    for (const QString& name : files) {
        // A fresh error for each file, so that one left by an earlier file can't satisfy the check
        // below.
        KMError error;
        Ref<Image> image = Image::imageWithContentsOfFile(kCorpus + QLatin1Char('/') + name, &error);
        if (!image) {
            EXPECT_FALSE(error.isNull()) << name.toStdString();
            continue;
        }
        QImage canvas = whiteCanvas(64, 64);
        QPainter painter(&canvas);
        image->drawFlippedInRect(painter, QRectF(0, 0, 64, 64));
        ++drawn;
    }
    // Integer division rounds down: with 5 files the bound is 2, so at least 3 must load and be
    // drawn.
    EXPECT_GT(drawn, int(files.size()) / 2);
}

TEST(EPSImageRep, ConvertsThroughGhostscriptAndDrawsUpright)
{
    using namespace PDFImageRepTestDetail;
    QByteArray plain(kTwoShapeEPS);
    // The same PostScript behind a binary preview header.
    QByteArray dos(30, '\0');
    dos.replace(0, 4, "\xc5\xd0\xd3\xc6");
    // The low byte of the offset at which the PostScript starts, right after the 30 header bytes.
    // The offset's other three bytes stay zero.
    dos[4] = 30;
    const quint32 length = quint32(plain.size());
    // Writes the length at bytes 8 to 11, lowest byte first: 300, or 0x012c, would become 2c 01 00
    // 00.
    for (int i = 0; i < 4; ++i)
        dos[8 + i] = char((length >> (8 * i)) & 0xff);
    dos += plain;

    for (const QByteArray& data : {plain, dos}) {
        KMError error;
        Ref<Image> image = Image::imageWithData(data, QStringLiteral("eps"), &error);
        ASSERT_TRUE(image) << error.displayString().toStdString();
        auto* rep = image->imageRepOfClass<EPSImageRep>();
        ASSERT_NE(rep, nullptr);
        // The comment gives two corners, 10 20 and 110 70, while QRectF takes a corner and a size:
        // 110 - 10 = 100 and 70 - 20 = 50.
        EXPECT_EQ(rep->boundingBox(), QRectF(10, 20, 100, 50));
        EXPECT_EQ(image->size(), QSizeF(100, 50));
        // The data comes back byte for byte, so for the second input the binary header is still in
        // front.
        EXPECT_EQ(rep->EPSRepresentation(), data);
        EXPECT_TRUE(rep->PDFRepresentation().startsWith("%PDF-"));

        QImage canvas = whiteCanvas(200, 100);
        QPainter painter(&canvas);
        image->drawFlippedInRect(painter, QRectF(0, 0, 200, 100));
        painter.end();
        // Red spans y 45 to 70 in PostScript, the upper half of the box, which becomes 0 to 50 on
        // this canvas at twice the size. Drawn upside down, it would cover 50 to 100 and leave
        // this point white.
        EXPECT_TRUE(near(canvas.pixelColor(40, 20), Qt::red));
        EXPECT_TRUE(near(canvas.pixelColor(150, 20), Qt::white));
        EXPECT_TRUE(near(canvas.pixelColor(100, 96), Qt::blue));
    }
}

TEST(EPSImageRep, PostScriptCannotReachFilesOutsideItsSandbox)
{
    // The program paints nothing; it reads one file and then opens another for writing, both by
    // absolute path.
    const QByteArray snooping = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                                "(/etc/passwd) (r) file 100 string readstring pop pop\n"
                                "(/tmp/morvane-eps-escape) (w) file closefile\n%%EOF\n";
    KMError error;
    Ref<Image> image = Image::imageWithData(snooping, QStringLiteral("eps"), &error);
    ASSERT_TRUE(image) << error.displayString().toStdString();
    // The conversion fails when the image is drawn, which then shows the error placeholder.
    QImage canvas = PDFImageRepTestDetail::whiteCanvas(40, 40);
    QPainter painter(&canvas);
    image->drawFlippedInRect(painter, QRectF(0, 0, 40, 40));
    painter.end();
    // Read only after drawing, because loading succeeds and the error comes from the conversion
    // that drawing sets off.
    EXPECT_EQ(image->representations().first()->renderingError().code(), ImageErrorConverterFailed);
    // The error code alone would not tell whether the write had taken place, so the file itself is
    // looked for.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/morvane-eps-escape")));
    // The placeholder's cross runs through the middle; its ground is pale.
    EXPECT_GT(canvas.pixelColor(20, 20).red(), canvas.pixelColor(20, 20).green() + 40);
    EXPECT_TRUE(ImageTestSupport::near(canvas.pixelColor(10, 25), QColor(225, 225, 225), 20));
}

TEST(EPSImageRep, ParsesBoundingBoxComments)
{
    struct Case {
        const char* name;
        const char* text;
        QRectF box;
    };
    // A null QRectF is the expected answer when no usable box is found, which includes a box
    // without width such as 5 5 5 9. In the high resolution row the size is 72.5 - 0.5 = 72 by
    // 36.25 - 0.25 = 36. The last row shows that the comment counts only at the start of a line.
    const Case cases[] = {
        {"plain", "%!PS\n%%BoundingBox: 0 0 72 36\n", QRectF(0, 0, 72, 36)},
        {"high resolution wins", "%!PS\n%%BoundingBox: 0 0 73 37\n%%HiResBoundingBox: 0.5 0.25 72.5 36.25\n",
         QRectF(0.5, 0.25, 72, 36)},
        {"at the end", "%!PS\n%%BoundingBox: (atend)\nstuff\n%%BoundingBox: 1 2 3 4\n", QRectF(1, 2, 2, 2)},
        {"missing", "%!PS\nnothing\n", QRectF()},
        {"empty", "%!PS\n%%BoundingBox: 5 5 5 9\n", QRectF()},
        {"not numbers", "%!PS\n%%BoundingBox: a b c d\n", QRectF()},
        {"inside another comment", "%!PS\n%% %%BoundingBox: 0 0 9 9\n", QRectF()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EPSImageRep::parseBoundingBox(c.text), c.box) << c.name;
}

TEST(PDFImageRep, TextAndFontsStayVectorInAWrittenPDF)
{
    using namespace PDFImageRepTestDetail;
    const QString withFonts = kCorpus + QStringLiteral("/pypdf-samples__minimal-document.pdf");
    MORVANE_REQUIRE_CORPUS(withFonts);
    Ref<Image> image = Image::imageWithContentsOfFile(withFonts);
    ASSERT_TRUE(image);
    // The page is as large as the image, so both versions can be rendered to the same pixel size
    // and compared directly.
    const QByteArray out = PDFDataFromDrawing(QRectF(QPointF(0, 0), image->size()), [&](QPainter& p) {
        image->drawFlippedInRect(p, QRectF(QPointF(0, 0), image->size()));
    });
    EXPECT_FALSE(out.contains("/Subtype /Image"));
    // The text came through as drawing: the written page looks like the original.
    Ref<Image> back = Image::imageWithData(out);
    ASSERT_TRUE(back);
    const QImage original = image->renderedBitmap(QSize(306, 396));
    const QImage written = back->renderedBitmap(QSize(306, 396));
    int inked = 0;
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x)
            inked += qAlpha(original.pixel(x, y)) > 64;
    // Two blank bitmaps would match as well, so the original must first show enough ink: over 1000
    // of 306 × 396 = 121176 pixels.
    EXPECT_GT(inked, 1000);
    EXPECT_LT(TestSupport::imageDifference(written, original), 0.01)
        << back->representations().first()->renderingError().displayString().toStdString();
}
