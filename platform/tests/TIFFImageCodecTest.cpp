/*
 * Checks that TIFFImageCodec writes images as TIFF pages and reads them back unchanged, and that
 * it reports an error for input it cannot handle. The round-trip tests build an image, encode it
 * to bytes, decode the bytes and compare the pixels, with ImageSource as a second reader. The
 * later tests build TIFF bytes from raw samples through ImageTestSupport instead, so that strips,
 * tiles and alpha kinds are covered without going through the encoder. Those also load the bytes
 * through Image, so decoder and image layer are held to the same colours.
 */
#include "Graphics/BitmapImageRep.h"
#include "Graphics/Image.h"
#include "Graphics/ImageRep.h"
#include "Graphics/ImageSource.h"
#include "Graphics/TIFFImageCodec.h"
#include "ImageTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace TIFFImageCodecTestDetail {

// A pattern no run-length coder can flatten and LZW finds repeats in.
QImage patterned(QImage::Format format, bool withAlpha)
{
    // Drawn in ARGB32 first because setPixel there stores colour and alpha as given; the
    // conversion at the end then decides what survives. At 37 pixels wide, a one-bit row fills
    // four bytes and five bits of a fifth, so row padding is exercised too.
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is either 0 or 255, so premultiplying loses nothing that matters: opaque
            // colours stay as they are, and transparent pixels become zero on both sides of a
            // comparison.
            const int alpha = withAlpha && (x + y) % 5 == 0 ? 0 : 255;
            image.setPixel(x, y, qRgba((x * 7) % 256, (y * 11) % 256, ((x ^ y) * 13) % 256, alpha));
        }
    return image.convertToFormat(format);
}

// QImage equality also compares the pixel format, so both sides are brought to one format first.
// In the premultiplied one, transparent pixels are equal whatever colour they held before.
QImage comparable(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace TIFFImageCodecTestDetail

TEST(TIFFImageCodec, CompressedPagesDecodeBackToTheSamePixels)
{
    using namespace TIFFImageCodecTestDetail;
    // The bits and samples are what the encoder is expected to choose for the image's format, such
    // as one 8-bit sample for the grey image and one 1-bit sample for the mono one.
    struct Layout {
        const char* name;
        QImage image;
        int bits;
        int samples;
    };
    // Thresholding turns each pixel black or white by itself, with no error spread to its
    // neighbours.
    QImage mono = patterned(QImage::Format_RGB32, false).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const Layout layouts[] = {
        {"rgb", patterned(QImage::Format_RGB32, false), 8, 3},
        {"rgba", patterned(QImage::Format_ARGB32, true), 8, 4},
        {"grey", patterned(QImage::Format_Grayscale8, false), 8, 1},
        {"mono", mono, 1, 1},
    };
    const TIFFCompression compressions[] = {TIFFCompression::LZW, TIFFCompression::PackBits, TIFFCompression::None};
    for (const Layout& layout : layouts) {
        for (TIFFCompression compression : compressions) {
            SCOPED_TRACE(std::string(layout.name) + " compression " + std::to_string(int(compression)));
            KMError error;
            const QByteArray tiff = TIFFImageCodec::encode({layout.image}, compression, &error);
            // A failed ASSERT ends the whole test, so the remaining layouts and compressions are
            // not tried after it. The decode below needs these bytes, and the comparisons need its
            // image.
            ASSERT_FALSE(tiff.isEmpty()) << error.displayString().toStdString();
            const TIFFImageCodec::Page page = TIFFImageCodec::decode(tiff, 0, &error);
            ASSERT_FALSE(page.image.isNull()) << error.displayString().toStdString();
            EXPECT_EQ(page.compression, int(compression));
            EXPECT_EQ(page.bitsPerSample, layout.bits);
            EXPECT_EQ(page.samplesPerPixel, layout.samples);
            EXPECT_EQ(comparable(page.image), comparable(layout.image));
            // Qt's reader agrees with libtiff about what was written.
            EXPECT_EQ(comparable(ImageSource(tiff).imageAtIndex(0)), comparable(layout.image));
        }
    }
}

TEST(TIFFImageCodec, LZWShrinksRepetitiveImages)
{
    QImage flat(200, 100, QImage::Format_RGB32);
    flat.fill(QColor(90, 90, 90)); // equal bytes: runs for PackBits too
    // The flat image has 200 × 100 pixels of three samples, about 60,000 bytes uncompressed, so
    // the limit is about 6,000. PackBits covers at most 128 equal bytes with two: a row of 600
    // takes five runs, or ten bytes, and 100 rows about 1,000.
    const QByteArray plain = TIFFImageCodec::encode({flat}, TIFFCompression::None);
    EXPECT_LT(TIFFImageCodec::encode({flat}, TIFFCompression::LZW).size(), plain.size() / 10);
    EXPECT_LT(TIFFImageCodec::encode({flat}, TIFFCompression::PackBits).size(), plain.size() / 10);
}

TEST(TIFFImageCodec, WritesEveryPageAndKeepsTheResolution)
{
    QImage first = ImageTestSupport::quadrantImage(8, 6);
    // Qt keeps whole dots per metre: 300 / 0.0254 is 11,811.02 and is stored as 11,811, which
    // gives 299.9994 dots per inch again. The tolerance of 1 below covers such rounding.
    first.setDotsPerMeterX(qRound(300 / 0.0254));
    first.setDotsPerMeterY(qRound(300 / 0.0254));
    // The two pages differ in size, so the size of page 1 shows that the index picked the right
    // one.
    const QByteArray tiff = TIFFImageCodec::encode({first, ImageTestSupport::quadrantImage(3, 3)}, TIFFCompression::LZW);
    EXPECT_EQ(TIFFImageCodec::pageCount(tiff), 2);
    EXPECT_EQ(TIFFImageCodec::decode(tiff, 1).image.size(), QSize(3, 3));
    const QImage back = ImageSource(tiff).imageAtIndex(0);
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 300, 1);
}

TEST(TIFFImageCodec, RefusesWhatItCannotWriteOrRead)
{
    KMError error;
    // A list without images is refused with an empty result and a write error. The JPEG request
    // after it reuses the same error object, so it is judged by its empty result alone.
    EXPECT_TRUE(TIFFImageCodec::encode({}, TIFFCompression::LZW, &error).isEmpty());
    EXPECT_EQ(error.code(), ImageErrorWriteFailed);
    EXPECT_TRUE(TIFFImageCodec::encode({QImage(2, 2, QImage::Format_RGB32)}, TIFFCompression::JPEG, &error).isEmpty());

    const QByteArray tiff = TIFFImageCodec::encode({ImageTestSupport::quadrantImage()}, TIFFCompression::LZW);
    struct Case {
        const char* name;
        QByteArray data;
        int index;
    };
    // The valid file has one page, so index 3 lies past its end. The huge case declares 100,000 ×
    // 100,000 pixels, which is 10,000,000,000 and more than 32 bits can count.
    const Case cases[] = {
        {"missing page", tiff, 3},
        {"truncated", tiff.left(tiff.size() / 2), 0},
        {"zero width", ImageTestSupport::greyTIFF(0, 10, 10), 0},
        {"huge", ImageTestSupport::greyTIFF(100000, 100000, 16), 0},
        {"not a tiff", QByteArray("hello"), 0},
    };
    for (const Case& c : cases) {
        // A new error for each case, so that one left by an earlier case cannot satisfy the check.
        KMError caseError;
        EXPECT_TRUE(TIFFImageCodec::decode(c.data, c.index, &caseError).image.isNull()) << c.name;
        EXPECT_FALSE(caseError.isNull()) << c.name;
    }
}

namespace TIFFImageCodecTestDetail {

// A w × h image whose pixel (x, y) is pixel(x, y) as (r, g, b, a), for any layout's samples.
QByteArray samplesOf(int w, int h, int samples, const std::function<QList<int>(int, int)>& pixel)
{
    // Samples are interleaved, pixel by pixel and row by row from the top, with no padding between
    // rows.
    QByteArray bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The callback must return at least as many values as there are samples, each from 0
            // to 255, because the cast to char keeps only the low byte.
            const QList<int> p = pixel(x, y);
            for (int s = 0; s < samples; ++s)
                bytes.append(char(p[s]));
        }
    return bytes;
}

} // namespace TIFFImageCodecTestDetail

TEST(TIFFImageCodec, StripsAndTilesOfEveryDirectLayoutLandInThePixels)
{
    using namespace TIFFImageCodecTestDetail;
    // With 16-pixel tiles this takes three across and two down. The last column and the last row
    // of tiles hold five pixels of image each, and the rest of them must not reach the result.
    constexpr int kW = 37, kH = 21; // neither a multiple of the 16-pixel tiles
    constexpr int kMinIsBlack = 1, kRGB = 2, kAssociated = 1, kUnassociated = 2;
    // Samples of (x, y): grey or r, g, b, then alpha; the expected colour, unpremultiplied.
    const auto grey = [](int x, int y) { return (x * 7 + y * 3) % 256; };
    // Runs from 64 to 255. The lower bound keeps the rounding of premultiplied colours small: at
    // alpha 64 the tolerance below is 2 + 255 / 64 = 5.
    const auto alpha = [](int x, int y) { return 64 + (x * y) % 192; };
    struct Layout {
        const char* name;
        int samples, photometric, extra;
        std::function<QList<int>(int, int)> samples_;
        std::function<QColor(int, int)> expected;
    };
    // Associated alpha means that the stored sample is already multiplied: grey 100 at alpha 128
    // is written as 100 × 128 / 255 = 50, yet 100 is expected back. The ramps stay within a byte,
    // as x * 6 reaches 216 and y * 12 reaches 240.
    const Layout layouts[] = {
        {"grey", 1, kMinIsBlack, 0, [&](int x, int y) { return QList<int>{grey(x, y)}; },
         [&](int x, int y) { return QColor(grey(x, y), grey(x, y), grey(x, y)); }},
        {"grey+unassociated alpha", 2, kMinIsBlack, kUnassociated,
         [&](int x, int y) { return QList<int>{grey(x, y), alpha(x, y)}; },
         [&](int x, int y) { return QColor(grey(x, y), grey(x, y), grey(x, y), alpha(x, y)); }},
        {"grey+associated alpha", 2, kMinIsBlack, kAssociated,
         [&](int x, int y) { return QList<int>{grey(x, y) * alpha(x, y) / 255, alpha(x, y)}; },
         [&](int x, int y) { return QColor(grey(x, y), grey(x, y), grey(x, y), alpha(x, y)); }},
        {"rgb", 3, kRGB, 0, [&](int x, int y) { return QList<int>{x * 6, y * 12, grey(x, y)}; },
         [&](int x, int y) { return QColor(x * 6, y * 12, grey(x, y)); }},
        {"rgb+unassociated alpha", 4, kRGB, kUnassociated,
         [&](int x, int y) { return QList<int>{x * 6, y * 12, grey(x, y), alpha(x, y)}; },
         [&](int x, int y) { return QColor(x * 6, y * 12, grey(x, y), alpha(x, y)); }},
    };
    for (const Layout& layout : layouts) {
        const QByteArray pixels = samplesOf(kW, kH, layout.samples, layout.samples_);
        for (quint32 tileSide : {0u, 16u}) {
            SCOPED_TRACE(std::string(layout.name) + (tileSide ? " in tiles" : " in a strip"));
            const QByteArray tiff = ImageTestSupport::sampleTIFF(kW, kH, layout.samples, layout.photometric,
                                                                 layout.extra, pixels, tileSide);
            KMError error;
            const TIFFImageCodec::Page page = TIFFImageCodec::decode(tiff, 0, &error);
            ASSERT_FALSE(page.image.isNull()) << error.displayString().toStdString();
            EXPECT_EQ(page.samplesPerPixel, layout.samples);
            // The image layer reads TIFF through the same decoder.
            Ref<Image> image = Image::imageWithData(tiff, {}, &error);
            ASSERT_TRUE(image) << error.displayString().toStdString();
            const auto* rep = image->imageRepOfClass<BitmapImageRep>();
            ASSERT_NE(rep, nullptr);
            // An extra sample must show up as alpha in the image layer, and a layout without one
            // must not gain any.
            EXPECT_EQ(rep->hasAlpha(), layout.extra != 0);
            // Wrong pixels are counted and checked once, so a broken layout gives one failure
            // instead of up to 777.
            int wrong = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // Premultiplied 8-bit storage loses up to 255 / alpha of the colour.
                    const int tolerance = layout.extra ? 2 + 255 / alpha(x, y) : 0;
                    const QColor want = layout.expected(x, y);
                    // The decoded page's alpha must match exactly, since premultiplying rounds the
                    // colour and leaves the alpha alone.
                    const bool ok = ImageTestSupport::near(page.image.pixelColor(x, y), want, tolerance)
                        && page.image.pixelColor(x, y).alpha() == want.alpha()
                        && ImageTestSupport::near(rep->colorAt(x, y), want, tolerance);
                    wrong += ok ? 0 : 1;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(TIFFImageCodec, GreyWithUnassociatedAlphaKeepsItsAlphaAndColour)
{
    // The two faults met: the image layer dropped the alpha ((13, α15) read as (13, α255)), and
    // the decoder left the colour unmultiplied in a premultiplied image (read back as 221).
    const QByteArray tiff = ImageTestSupport::sampleTIFF(2, 1, 2, 1, 2, QByteArray::fromHex("0d0fc880"));
    // The four sample bytes make two pixels of grey and alpha: 13 at alpha 15, then 200 at alpha
    // 128.
    Ref<Image> image = Image::imageWithData(tiff);
    ASSERT_TRUE(image);
    const QColor loaded = image->imageRepOfClass<BitmapImageRep>()->colorAt(0, 0);
    const QColor decoded = TIFFImageCodec::decode(tiff).image.pixelColor(0, 0);
    for (const QColor& c : {loaded, decoded}) {
        EXPECT_EQ(c.alpha(), 15);
        EXPECT_NEAR(c.red(), 13, 6); // 13 × 15 / 255 rounds to 1, which reads back as 17
    }
    // At alpha 128 the loss is small: 200 × 128 / 255 rounds to 100, which reads back as 199.
    const QColor second = TIFFImageCodec::decode(tiff).image.pixelColor(1, 0);
    EXPECT_EQ(second.alpha(), 128);
    EXPECT_NEAR(second.red(), 200, 2);
}
