/*
 * Checks that bitmap data in several formats decodes to the right type, size and colours, and that
 * a representation can be written out and read back. Most tests start from a small generated
 * picture, encode it with Qt, with the TIFF codec or with the representation's own writers, and
 * feed the bytes to Image or BitmapImageRep. Single pixels are then compared, exactly for lossless
 * formats and within a tolerance for JPEG and WebP. Others cover resolution, multi-page files,
 * sample layout and blending over a background.
 */
#include "Graphics/BitmapImageRep.h"
#include "Graphics/Image.h"
#include "Graphics/ImageSource.h"
#include "ImageTestSupport.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace BitmapImageRepTestDetail {

using namespace ImageTestSupport;

QByteArray encodeWithQt(const QImage& image, const char* format)
{
    // The buffer writes straight into this array, which therefore has to be declared first and
    // outlive it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The highest quality keeps the loss in JPEG small, so that the colour checks can hold within
    // their tolerance.
    writer.setQuality(100);
    // EXPECT is used because ASSERT returns without a value and so works only in void functions.
    // After a failure the caller still gets whatever was written.
    EXPECT_TRUE(writer.write(image)) << format << writer.errorString().toStdString();
    return bytes;
}

struct FormatCase {
    const char* writerFormat; // Qt's writer, or null for the hand-made GIF
    const char* type;
    int tolerance;            // lossy formats drift near colour edges
};

} // namespace BitmapImageRepTestDetail

TEST(BitmapImageRep, DecodesEachBitmapFormatWithSizeAndPixels)
{
    using namespace BitmapImageRepTestDetail;
    const FormatCase cases[] = {
        {"png", "png", 0}, {"jpeg", "jpeg", 40}, {"bmp", "bmp", 0}, {"ico", "ico", 0},
        {"tiff", "tiff", 0}, {"webp", "webp", 40},
    };
    // The width and height differ, so swapped dimensions would show.
    const QImage source = quadrantImage(16, 12);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.type);
        const QByteArray data = encodeWithQt(source, c.writerFormat);
        KMError error;
        // No type name is passed here, so the type checked below has to be found from the bytes.
        Ref<Image> image = Image::imageWithData(data, {}, &error);
        ASSERT_TRUE(image) << error.displayString().toStdString();
        auto* rep = image->imageRepOfClass<BitmapImageRep>();
        ASSERT_NE(rep, nullptr);
        EXPECT_EQ(rep->fileType(), QLatin1String(c.type));
        EXPECT_EQ(rep->pixelsWide(), 16);
        EXPECT_EQ(rep->pixelsHigh(), 12);
        EXPECT_GT(image->size().width(), 0);
        // The sample points keep away from the places where the colours meet, as lossy coding
        // blurs the edges.
        EXPECT_TRUE(near(rep->colorAt(1, 1), Qt::red, c.tolerance));
        EXPECT_TRUE(near(rep->colorAt(14, 3), Qt::green, c.tolerance));
        EXPECT_TRUE(near(rep->colorAt(8, 11), Qt::blue, c.tolerance));
    }

    KMError error;
    // Qt reads GIF but has no writer for it, so this one comes from ready-made bytes and stays
    // outside the table. Its colours are compared without tolerance.
    Ref<Image> gif = Image::imageWithData(tinyGIF(), QStringLiteral("gif"), &error);
    ASSERT_TRUE(gif) << error.displayString().toStdString();
    auto* rep = gif->imageRepOfClass<BitmapImageRep>();
    EXPECT_EQ(rep->fileType(), QLatin1String("gif"));
    EXPECT_EQ(QSize(rep->pixelsWide(), rep->pixelsHigh()), QSize(4, 2));
    EXPECT_EQ(rep->colorAt(3, 0), QColor(Qt::black));
    EXPECT_EQ(rep->colorAt(0, 1), QColor(Qt::white));
}

TEST(BitmapImageRep, SizeInPointsFollowsTheFileResolution)
{
    using namespace BitmapImageRepTestDetail;
    QImage hiRes = quadrantImage(144, 72);
    // 144 dots per inch is 5669.29 per metre, and Qt stores whole numbers, so 5669 is written.
    // Read back that is about 143.99 dpi, and 144 pixels become 144 * 72 / 143.99, or about 72.004
    // points. The 0.1 tolerance below absorbs this rounding.
    hiRes.setDotsPerMeterX(qRound(144 / 0.0254));
    hiRes.setDotsPerMeterY(qRound(144 / 0.0254));
    Ref<Image> image = Image::imageWithData(encodeWithQt(hiRes, "png"));
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->size().width(), 72, 0.1);
    EXPECT_NEAR(image->size().height(), 36, 0.1);
}

TEST(BitmapImageRep, EveryTIFFPageAndIconSizeBecomesARepresentation)
{
    // The pages have different sizes, so the checks can tell which page became which
    // representation.
    const QList<QImage> pages = {ImageTestSupport::quadrantImage(8, 6), ImageTestSupport::quadrantImage(4, 4)};
    const QByteArray tiff = TIFFImageCodec::encode(pages, TIFFCompression::LZW);
    Ref<Image> image = Image::imageWithData(tiff);
    ASSERT_TRUE(image);
    // Has to hold before the second representation is indexed.
    ASSERT_EQ(image->representations().size(), 2);
    EXPECT_EQ(image->representations()[1]->pixelsWide(), 4);
    // The size of the image is its first representation's.
    EXPECT_EQ(image->size(), QSizeF(8, 6));
}

TEST(BitmapImageRep, ReportsBitDepthAndSamplesOfTheDecodedPixels)
{
    struct Case {
        QImage::Format format;
        int bits;
        int samples;
        bool floating;
    };
    // RGB32 takes four bytes per pixel, but the fourth carries no alpha, so three samples are
    // expected. ARGB32 differs only in using that byte.
    const Case cases[] = {
        {QImage::Format_Mono, 1, 1, false},
        {QImage::Format_Grayscale8, 8, 1, false},
        {QImage::Format_RGB32, 8, 3, false},
        {QImage::Format_ARGB32, 8, 4, false},
        {QImage::Format_RGBA64, 16, 4, false},
        {QImage::Format_RGBA32FPx4, 32, 4, true},
    };
    for (const Case& c : cases) {
        QImage pixels(4, 4, c.format);
        // A QImage made from a size and format starts with undefined pixels. The expected values
        // depend on the format alone, not on the colour.
        pixels.fill(Qt::white);
        const BitmapImageRep rep(pixels);
        EXPECT_EQ(rep.bitsPerSample(), c.bits) << c.format;
        EXPECT_EQ(rep.samplesPerPixel(), c.samples) << c.format;
        EXPECT_EQ(rep.isFloatingPoint(), c.floating) << c.format;
    }
}

TEST(BitmapImageRep, WritersRoundTripThroughTheReaders)
{
    using namespace BitmapImageRepTestDetail;
    const BitmapImageRep rep(quadrantImage(16, 12));
    struct Case {
        BitmapImageRep::FileType type;
        const char* sniffed;
        int tolerance;
    };
    const Case cases[] = {
        {BitmapImageRep::FileType::PNG, "png", 0},
        {BitmapImageRep::FileType::JPEG, "jpeg", 40},
        {BitmapImageRep::FileType::BMP, "bmp", 0},
        {BitmapImageRep::FileType::TIFF, "tiff", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sniffed);
        KMError error;
        const QByteArray data = rep.representationUsingType(c.type, {}, &error);
        ASSERT_FALSE(data.isEmpty()) << error.displayString().toStdString();
        // Identifies the written bytes independently of the type that was asked for, so a writer
        // that produced another format would be caught even if the result decoded well.
        EXPECT_EQ(ImageSource::sniffType(data), QLatin1String(c.sniffed));
        Ref<BitmapImageRep> back = BitmapImageRep::imageRepWithData(data);
        ASSERT_TRUE(back);
        EXPECT_TRUE(near(back->colorAt(1, 1), Qt::red, c.tolerance));
        EXPECT_TRUE(near(back->colorAt(5, 11), Qt::blue, c.tolerance));
    }
    KMError error;
    // GIF can be named as a type but not written: the result is empty and the error carries the
    // write failure code.
    EXPECT_TRUE(rep.representationUsingType(BitmapImageRep::FileType::GIF, {}, &error).isEmpty());
    EXPECT_EQ(error.code(), ImageErrorWriteFailed);
}

TEST(BitmapImageRep, JPEGCompressionFactorTradesSizeForQuality)
{
    // The same pixels are written twice, so the compression factor is the only difference between
    // the two sizes.
    const BitmapImageRep rep(ImageTestSupport::quadrantImage(64, 64));
    BitmapWriteProperties low;
    low.compressionFactor = 0.1f;
    BitmapWriteProperties high;
    high.compressionFactor = 1.0f;
    EXPECT_LT(rep.representationUsingType(BitmapImageRep::FileType::JPEG, low).size(),
              rep.representationUsingType(BitmapImageRep::FileType::JPEG, high).size());
}

TEST(BitmapImageRep, BMPIsComposedOverTheBackgroundColour)
{
    QImage pixels(4, 2, QImage::Format_ARGB32);
    pixels.fill(Qt::transparent);
    // One opaque pixel among transparent ones shows both ends of the blend: full alpha keeps its
    // red, and zero alpha gives way entirely to the background (10, 200, 30).
    pixels.setPixel(0, 0, qRgba(255, 0, 0, 255));
    const BitmapImageRep rep(pixels);
    const QByteArray bmp = rep.bmpDataWithBackgroundColor(QColor(10, 200, 30));
    Ref<BitmapImageRep> back = BitmapImageRep::imageRepWithData(bmp);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->hasAlpha());
    EXPECT_EQ(back->colorAt(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(back->colorAt(3, 1), QColor(10, 200, 30));
}
