#include "Graphics/ImageRep.h"
#include "Graphics/ImageSource.h"
#include "Graphics/TIFFImageCodec.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

namespace TIFFImageCodecTestDetail {

// A pattern no run-length coder can flatten and LZW finds repeats in.
QImage patterned(QImage::Format format, bool withAlpha)
{
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = withAlpha && (x + y) % 5 == 0 ? 0 : 255;
            image.setPixel(x, y, qRgba((x * 7) % 256, (y * 11) % 256, ((x ^ y) * 13) % 256, alpha));
        }
    return image.convertToFormat(format);
}

QImage comparable(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace TIFFImageCodecTestDetail

TEST(TIFFImageCodec, CompressedPagesDecodeBackToTheSamePixels)
{
    using namespace TIFFImageCodecTestDetail;
    struct Layout {
        const char* name;
        QImage image;
        int bits;
        int samples;
    };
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
    const QByteArray plain = TIFFImageCodec::encode({flat}, TIFFCompression::None);
    EXPECT_LT(TIFFImageCodec::encode({flat}, TIFFCompression::LZW).size(), plain.size() / 10);
    EXPECT_LT(TIFFImageCodec::encode({flat}, TIFFCompression::PackBits).size(), plain.size() / 10);
}

TEST(TIFFImageCodec, WritesEveryPageAndKeepsTheResolution)
{
    QImage first = ImageTestSupport::quadrantImage(8, 6);
    first.setDotsPerMeterX(qRound(300 / 0.0254));
    first.setDotsPerMeterY(qRound(300 / 0.0254));
    const QByteArray tiff = TIFFImageCodec::encode({first, ImageTestSupport::quadrantImage(3, 3)}, TIFFCompression::LZW);
    EXPECT_EQ(TIFFImageCodec::pageCount(tiff), 2);
    EXPECT_EQ(TIFFImageCodec::decode(tiff, 1).image.size(), QSize(3, 3));
    const QImage back = ImageSource(tiff).imageAtIndex(0);
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 300, 1);
}

TEST(TIFFImageCodec, RefusesWhatItCannotWriteOrRead)
{
    KMError error;
    EXPECT_TRUE(TIFFImageCodec::encode({}, TIFFCompression::LZW, &error).isEmpty());
    EXPECT_EQ(error.code(), ImageErrorWriteFailed);
    EXPECT_TRUE(TIFFImageCodec::encode({QImage(2, 2, QImage::Format_RGB32)}, TIFFCompression::JPEG, &error).isEmpty());

    const QByteArray tiff = TIFFImageCodec::encode({ImageTestSupport::quadrantImage()}, TIFFCompression::LZW);
    struct Case {
        const char* name;
        QByteArray data;
        int index;
    };
    const Case cases[] = {
        {"missing page", tiff, 3},
        {"truncated", tiff.left(tiff.size() / 2), 0},
        {"zero width", ImageTestSupport::greyTIFF(0, 10, 10), 0},
        {"huge", ImageTestSupport::greyTIFF(100000, 100000, 16), 0},
        {"not a tiff", QByteArray("hello"), 0},
    };
    for (const Case& c : cases) {
        KMError caseError;
        EXPECT_TRUE(TIFFImageCodec::decode(c.data, c.index, &caseError).image.isNull()) << c.name;
        EXPECT_FALSE(caseError.isNull()) << c.name;
    }
}
