/*
 * Checks how image data finds its decoder and what comes back when decoding fails. Kinds of
 * representation sit in a shared registry, where they are looked up by file type, MIME type or
 * content, and Image::imageWithData can use a kind as soon as it is registered. One test adds a
 * kind of its own and must remove it again, so that later tests do not find it.
 */
#include "Graphics/BitmapImageRep.h"
#include "Graphics/EPSImageRep.h"
#include "Graphics/Image.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "Graphics/PDFImageRep.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ImageRepRegistryTestDetail {

// A stand-in for a metafile reader registered at run time: it claims ".fake" and bytes that
// start with "FAKE", and makes a bitmap of the size written after the magic.
class FakeRep : public ImageRep {
public:
    // The size is the same 30 × 20 whatever the data holds; the registration test compares it with
    // the size of the image.
    FakeRep() { setSize(QSizeF(30, 20)); }
    QString fileType() const override { return QStringLiteral("fake"); }
    bool isVector() const override { return true; }
    bool drawInRect(QPainter& painter, const QRectF& rect) const override
    {
        painter.fillRect(rect, Qt::magenta);
        return true;
    }
};

ImageRepKind fakeKind()
{
    ImageRepKind kind;
    kind.name = QStringLiteral("fake");
    kind.fileTypes = {QStringLiteral("fake")};
    kind.mimeTypes = {QStringLiteral("image/x-fake")};
    kind.canInitWithData = [](const QByteArray& data) { return data.startsWith("FAKE"); };
    kind.imageRepsWithData = [](const QByteArray& data, KMError* error) {
        // The mark is tested again because this function can be called without canInitWithData. A
        // refusal gives an empty list together with an error, not just one of them.
        if (!data.startsWith("FAKE")) {
            setError(error, imageError(ImageErrorCorrupt, QStringLiteral("not fake")));
            return QList<Ref<ImageRep>>();
        }
        return QList<Ref<ImageRep>>{makeRef<FakeRep>()};
    };
    return kind;
}

} // namespace ImageRepRegistryTestDetail

TEST(ImageRepRegistry, FindsKindsByFileTypeMimeTypeAndContent)
{
    using namespace ImageRepRegistryTestDetail;
    struct Case {
        const char* type;
        const char* kind;
    };
    // Lookup disregards case and a leading dot, and takes aliases and MIME types: jpg and .tif
    // lead to the kinds jpeg and tiff.
    const Case byType[] = {{"PNG", "png"}, {"jpg", "jpeg"}, {".tif", "tiff"}, {"application/pdf", "pdf"},
                           {"eps", "eps"}, {"image/vnd.microsoft.icon", "ico"}};
    for (const Case& c : byType) {
        const auto kind = ImageRep::imageRepClassForFileType(QString::fromLatin1(c.type));
        ASSERT_TRUE(kind) << c.type;
        EXPECT_EQ(kind->name, QLatin1String(c.kind)) << c.type;
    }
    EXPECT_FALSE(ImageRep::imageRepClassForFileType(QStringLiteral("docx")));

    EXPECT_EQ(ImageRep::imageRepClassForData(TestSupport::pngData(ImageTestSupport::quadrantImage()))->name, QLatin1String("png"));
    // A PDF is recognised even when other bytes come before its header.
    EXPECT_EQ(ImageRep::imageRepClassForData("junk%PDF-1.4\n")->name, QLatin1String("pdf"));
    EXPECT_EQ(ImageRep::imageRepClassForData("%!PS-Adobe-3.0 EPSF-3.0\n")->name, QLatin1String("eps"));
    EXPECT_FALSE(ImageRep::imageRepClassForData("plain text"));
    EXPECT_TRUE(ImageRep::imageFileTypes().contains(QStringLiteral("tiff")));
}

TEST(ImageRepRegistry, TheBytesOverruleAWrongTypeHint)
{
    using namespace ImageRepRegistryTestDetail;
    KMError error;
    // The hint names a kind that exists but does not match, so the content has to win over it.
    Ref<Image> image = Image::imageWithData(TestSupport::pngData(ImageTestSupport::quadrantImage()), QStringLiteral("pdf"), &error);
    ASSERT_TRUE(image) << error.displayString().toStdString();
    EXPECT_EQ(image->representations().first()->fileType(), QLatin1String("png"));
}

TEST(ImageRepRegistry, KindsRegisteredAtRunTimeDecodeAndDraw)
{
    using namespace ImageRepRegistryTestDetail;
    // Before registration the same bytes are refused, which shows that the success below comes
    // from the added kind.
    EXPECT_FALSE(Image::imageWithData("FAKE data"));
    ImageRep::registerImageRepClass(fakeKind());
    Ref<Image> sniffed = Image::imageWithData("FAKE data");
    Ref<Image> hinted = Image::imageWithData("FAKE", QStringLiteral("image/x-fake"));
    // Unregistering comes before the ASSERT checks, since a failed ASSERT leaves the function and
    // the kind would stay registered for the tests that follow. The images already made must still
    // draw afterwards.
    ImageRep::unregisterImageRepClass(QStringLiteral("fake"));

    ASSERT_TRUE(sniffed);
    ASSERT_TRUE(hinted);
    EXPECT_EQ(sniffed->size(), QSizeF(30, 20));
    QImage canvas(30, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    sniffed->drawFlippedInRect(painter, QRectF(0, 0, 30, 20));
    painter.end();
    EXPECT_EQ(canvas.pixelColor(15, 10), QColor(Qt::magenta));
    EXPECT_FALSE(ImageRep::imageRepClassForFileType(QStringLiteral("fake")));
}

TEST(ImageRepRegistry, DamagedAndHostileInputsGiveErrors)
{
    using namespace ImageTestSupport;
    const QByteArray png = TestSupport::pngData(quadrantImage(64, 64));
    const QByteArray pdf = PDFDataFromDrawing(QRectF(0, 0, 50, 50), [](QPainter& p) { p.fillRect(10, 10, 20, 20, Qt::red); });
    QByteArray dosEPS(30, '\0');
    // The binary EPS header starts with these four bytes, followed by the offset and length of the
    // PostScript section as little-endian 32-bit numbers. Setting their low bytes gives offset 200
    // and length 100 in data of only 30 bytes.
    dosEPS.replace(0, 4, "\xc5\xd0\xd3\xc6");
    dosEPS[4] = char(200); // PostScript section beyond the end of the data
    dosEPS[8] = char(100);
    struct Case {
        const char* name;
        QByteArray data;
        const char* hint;
        ImageErrorCode code;
    };
    // The code matters as much as the refusal. A size over a limit must be reported as too large
    // even when the data is also too short for it, so sizes have to be judged before missing
    // pixels are noticed. A hint does not change the answer for unknown bytes: they stay an
    // unknown format and are not called a corrupt PNG.
    const Case cases[] = {
        {"empty", QByteArray(), "", ImageErrorCorrupt},
        {"unknown bytes", QByteArray("not an image at all"), "", ImageErrorUnknownFormat},
        {"unknown bytes with a known hint", QByteArray("not an image at all"), "png", ImageErrorUnknownFormat},
        {"truncated png", png.left(png.size() / 2), "png", ImageErrorCorrupt},
        {"png declaring huge dimensions", pngWithHeader(100000, 100000, true), "", ImageErrorTooLarge},
        {"png declaring more rows than it holds", pngWithHeader(64, 64, true), "", ImageErrorCorrupt},
        {"zero-size tiff", greyTIFF(0, 0, 4), "", ImageErrorCorrupt},
        {"tiff declaring huge dimensions", greyTIFF(60000, 60000, 64), "", ImageErrorTooLarge},
        // Stored top-down (negative height), so no size is known before decoding; still refused.
        {"top-down bmp wider than the side limit",
         QByteArray::fromHex("424d4a00000000000000c9ff00002800000005001000feffffff01000100000000000c"
                             "000000e10e0000c40e00000200000002000000ffff0040000000bef0be000300"), "", ImageErrorTooLarge},
        // Top-down BMPs are judged by their headers before a reader allocates anything: 63 bytes
        // declaring 5 × 50,331,902 rows are over the side limit; 1000 × 250,000 rows are within
        // the limits but run past the data.
        {"top-down bmp taller than the side limit",
         QByteArray::fromHex("424d66000000000000a236000055280000000500000002fffffc010018000000000030000000c40e0000"
                             "18000004000030fd0101010101010101010101424d"), "", ImageErrorTooLarge},
        {"top-down bmp whose rows run past its data",
         QByteArray::fromHex("424d66000000000000a23600000028000000e8030000702ffcff010018000000000030000000c40e0000"
                             "18000004000030fd0101010101010101010101424d"), "", ImageErrorCorrupt},
        // A 16-byte header reads as the old one, with 16-bit sizes: 26,881 × 2,032 rows stored
        // top-down, in 31 bytes.
        {"short-header top-down bmp whose rows run past its data",
         QByteArray::fromBase64("Qk1mABooAEQOAAAfAAAQAAAAAWkQ+AEAEABQAADwAA=="), "", ImageErrorCorrupt},
        // 400 megapixels: over the default limit, refused before a reader allocates.
        {"192-byte tiff declaring 20000 × 20000", greyTIFF(20000, 20000, 70), "", ImageErrorTooLarge},
        {"png declaring 20000 × 20000", pngWithHeader(20000, 20000, true), "", ImageErrorTooLarge},
        {"tiff with missing pixel data", greyTIFF(40, 40, 10), "", ImageErrorCorrupt},
        {"pdf with a broken xref",
         QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\nxref\n0 3\ngarbage\n"
                    "trailer\n<< /Root 1 0 R /Size 3 >>\nstartxref\n9999\n%%EOF\n"), "", ImageErrorCorrupt},
        {"pdf cut after its header", pdf.left(40), "", ImageErrorCorrupt},
        {"eps without a bounding box", QByteArray("%!PS-Adobe-3.0 EPSF-3.0\n0 0 moveto\n"), "", ImageErrorCorrupt},
        {"eps binary header pointing outside", dosEPS, "", ImageErrorCorrupt},
    };
    for (const Case& c : cases) {
        // A new error for each case, so a code left by the one before cannot satisfy the check.
        KMError error;
        EXPECT_FALSE(Image::imageWithData(c.data, QString::fromLatin1(c.hint), &error)) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.displayString().toStdString();
    }
}

TEST(ImageRepRegistry, ReadsFilesAndReportsUnreadableOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(ImageTestSupport::quadrantImage().save(path));
    KMError error;
    Ref<Image> image = Image::imageWithContentsOfFile(path, &error);
    ASSERT_TRUE(image) << error.displayString().toStdString();
    EXPECT_EQ(image->size(), QSizeF(8, 6));
    // The same error object is used again; the missing file must put its own code in it, distinct
    // from those for data that was read but not understood.
    EXPECT_FALSE(Image::imageWithContentsOfFile(dir.filePath(QStringLiteral("missing.png")), &error));
    EXPECT_EQ(error.code(), ImageErrorFileUnreadable);
}
