/*
 * Feeds randomly damaged image files to the decoder and draws whatever still decodes. Each fixture
 * is encoded in memory, mutated repeatedly from the same intact bytes, and passed to
 * Image::imageWithData, which must give either an image or an error. One random generator serves
 * all fixtures in turn, so the damage done to each depends on their order.
 */
#include "Graphics/BitmapImageRep.h"
#include "Graphics/Image.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "Graphics/TIFFImageCodec.h"
#include "ImageTestSupport.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

namespace ImageDecoderMutationTestDetail {

using ImageTestSupport::Random;

// Returns a damaged copy and leaves the input as it was. The data must not be empty, since
// positions are drawn from below its size; the test checks that before the first call.
QByteArray mutate(const QByteArray& data, Random& random)
{
    QByteArray copy = data;
    switch (random.below(3)) {
    case 0: // flip a few bytes, mostly in the headers where the sizes live
        for (int i = random.below(8) + 1; i > 0; --i) {
            const int limit = random.below(2) ? std::min<int>(int(copy.size()), 64) : int(copy.size());
            copy[random.below(limit)] = char(random.next());
        }
        break;
    case 1: // cut
        copy.truncate(random.below(int(copy.size())));
        break;
    default: // overwrite a run with 0xff, which makes counts and sizes huge
        {
            const int at = random.below(int(copy.size()));
            // The run is cut at the end of the data: starting at the last byte it overwrites one
            // byte, not four.
            for (int i = at; i < std::min<int>(int(copy.size()), at + 4); ++i)
                copy[i] = char(0xff);
        }
        break;
    }
    return copy;
}

QByteArray writeWithQt(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

} // namespace ImageDecoderMutationTestDetail

TEST(ImageDecoderMutation, DamagedBytesDecodeOrFailWithAnErrorNeverCrash)
{
    using namespace ImageDecoderMutationTestDetail;
    constexpr int kMutationsPerFixture = 150;
    const QImage pixels = ImageTestSupport::quadrantImage(24, 16);
    QImage withAlpha = pixels.convertToFormat(QImage::Format_ARGB32);
    withAlpha.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const struct {
        const char* name;
        QByteArray data;
    } fixtures[] = {
        {"png", writeWithQt(withAlpha, "png")},
        {"jpeg", writeWithQt(pixels, "jpeg")},
        {"bmp", writeWithQt(pixels, "bmp")},
        {"ico", writeWithQt(pixels, "ico")},
        {"webp", writeWithQt(pixels, "webp")},
        {"gif", ImageTestSupport::tinyGIF()},
        {"tiff lzw", TIFFImageCodec::encode({withAlpha, pixels}, TIFFCompression::LZW)},
        {"tiff packbits", TIFFImageCodec::encode({pixels}, TIFFCompression::PackBits)},
        {"pdf", PDFDataFromDrawing(QRectF(0, 0, 40, 30), [](QPainter& p) {
             p.fillRect(QRectF(5, 5, 20, 10), Qt::red);
             p.drawText(QPointF(5, 25), QStringLiteral("text"));
         })},
    };
    // A fixed seed gives the same mutations on each run, so the fixture name and index in a
    // failure message are enough to find the bytes again. Adding a fixture or changing the count
    // shifts the mutations of the fixtures after it.
    Random random{0x9e3779b97f4a7c15ull};
    for (const auto& fixture : fixtures) {
        ASSERT_FALSE(fixture.data.isEmpty()) << fixture.name;
        int decoded = 0;
        for (int i = 0; i < kMutationsPerFixture; ++i) {
            const QByteArray damaged = mutate(fixture.data, random);
            KMError error;
            Ref<Image> image = Image::imageWithData(damaged, {}, &error);
            if (!image) {
                EXPECT_FALSE(error.isNull()) << fixture.name << " mutation " << i;
                continue;
            }
            ++decoded;
            QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&canvas);
            // The drawing only has to finish; damaged input has no expected picture, so the pixels
            // are not compared.
            image->drawFlippedInRect(painter, QRectF(0, 0, 32, 32));
            // If the little-endian TIFF mark survived, page 0 also goes straight through the
            // codec, without Image in between.
            if (damaged.startsWith("II*"))
                TIFFImageCodec::decode(damaged, 0);
        }
        // The mutations are not all fatal: some must still decode, or the test exercises nothing.
        EXPECT_GT(decoded, 0) << fixture.name;
    }
}
