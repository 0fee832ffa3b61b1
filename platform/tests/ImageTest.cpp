/*
 * Draws small images onto a canvas and reads pixels back to check orientation, blending, caching,
 * TIFF output and the choice of representation. The same red-over-blue picture is made as a bitmap
 * and as a PDF, so the orientation and blending checks run over a pixel source and a vector source
 * with the same expected colours.
 */
#include "Graphics/BitmapImageRep.h"
#include "Graphics/Image.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "ImageTestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace ImageTestDetail {

using ImageTestSupport::near;

// A 4 × 4 bitmap: top two rows red, bottom two rows blue.
Ref<Image> redOverBlue()
{
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    for (int x = 0; x < 4; ++x) {
        pixels.setPixel(x, 0, qRgb(255, 0, 0));
        pixels.setPixel(x, 1, qRgb(255, 0, 0));
    }
    return Image::imageWithBitmap(pixels);
}

// The vector twin of redOverBlue: the painter's y runs downwards, so the rectangle at y 0 is the
// upper half.
Ref<Image> redOverBluePDF()
{
    return Image::imageWithData(PDFDataFromDrawing(QRectF(0, 0, 4, 4), [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 4, 2), Qt::red);
        p.fillRect(QRectF(0, 2, 4, 2), Qt::blue);
    }));
}

QImage draw(const std::function<void(QPainter&)>& drawing)
{
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    // White and opaque, so that half opacity and the compositing modes give colours that can be
    // worked out.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    drawing(painter);
    return canvas;
}

} // namespace ImageTestDetail

TEST(Image, DrawsUprightIntoFlippedViewsAndIntoFlippedPainters)
{
    using namespace ImageTestDetail;
    for (const Ref<Image>& image : {redOverBlue(), redOverBluePDF()}) {
        ASSERT_TRUE(image);
        SCOPED_TRACE(image->representations().first()->fileType().toStdString());
        const QImage flipped = draw([&](QPainter& p) { image->drawFlippedInRect(p, QRectF(0, 0, 40, 40)); });
        // Each image unit covers 10 pixels, so the colours meet at y 20; rows 5 and 35 lie well
        // inside red and blue, away from any smoothing at the edge.
        EXPECT_TRUE(near(flipped.pixelColor(20, 5), Qt::red));
        EXPECT_TRUE(near(flipped.pixelColor(20, 35), Qt::blue));

        // A painter turned y-up, as an unflipped view is: drawInRect comes out upright there.
        const QImage unflipped = draw([&](QPainter& p) {
            p.translate(0, 40);
            // Together with the translation this maps y to 40 − y, which puts the upper edge of
            // the target rectangle at device row 0.
            p.scale(1, -1);
            image->drawInRect(p, QRectF(0, 0, 40, 40));
        });
        EXPECT_TRUE(near(unflipped.pixelColor(20, 5), Qt::red));
        EXPECT_TRUE(near(unflipped.pixelColor(20, 35), Qt::blue));
    }
}

TEST(Image, AppliesOpacityCompositingAndSourceRectangles)
{
    using namespace ImageTestDetail;
    for (const Ref<Image>& image : {redOverBlue(), redOverBluePDF()}) {
        ASSERT_TRUE(image);
        SCOPED_TRACE(image->representations().first()->fileType().toStdString());
        const QImage half = draw([&](QPainter& p) {
            image->drawFlippedInRect(p, QRectF(0, 0, 40, 40), QPainter::CompositionMode_SourceOver, 0.5);
        });
        // Half of red over white is (255, 127.5, 127.5); the tolerance takes in the rounding.
        EXPECT_TRUE(near(half.pixelColor(20, 5), QColor(255, 128, 128), 4));

        // Destination-over keeps what is already there.
        const QImage under = draw([&](QPainter& p) {
            image->drawFlippedInRect(p, QRectF(0, 0, 40, 40), QPainter::CompositionMode_DestinationOver);
        });
        EXPECT_TRUE(near(under.pixelColor(20, 5), Qt::white));

        // Only the bottom half of the image, stretched over the whole rectangle.
        const QImage part = draw([&](QPainter& p) {
            p.translate(0, 40);
            p.scale(1, -1);
            // The source rectangle counts y from the top of the image even though the painter is
            // y-up: y 2 to 4 are the blue rows.
            image->drawInRect(p, QRectF(0, 0, 40, 40), QRectF(0, 2, 4, 2));
        });
        EXPECT_TRUE(near(part.pixelColor(20, 5), Qt::blue));
        EXPECT_TRUE(near(part.pixelColor(20, 35), Qt::blue));
    }
}

TEST(Image, KeepsABitmapOfVectorContentWhenAlwaysCached)
{
    using namespace ImageTestDetail;
    Ref<Image> image = redOverBluePDF();
    ASSERT_TRUE(image);
    image->setCacheMode(Image::CacheMode::Always);
    const QImage first = draw([&](QPainter& p) { image->drawFlippedInRect(p, QRectF(0, 0, 40, 40)); });
    const QImage second = draw([&](QPainter& p) { image->drawFlippedInRect(p, QRectF(0, 0, 40, 40)); });
    // The second drawing can come from the bitmap kept by the first and must look the same.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(near(first.pixelColor(20, 5), Qt::red));
    // In a PDF the cached bitmap is what is drawn.
    const QByteArray pdf = PDFDataFromDrawing(QRectF(0, 0, 40, 40), [&](QPainter& p) {
        image->drawFlippedInRect(p, QRectF(0, 0, 40, 40));
    });
    // Drawn as vectors, the two rectangles would be written as paths; an image object in the file
    // shows that the bitmap was used.
    EXPECT_TRUE(pdf.contains("/Subtype /Image"));
}

TEST(Image, TIFFRepresentationHoldsBitmapsAndRenderedVectors)
{
    using namespace ImageTestDetail;
    Ref<Image> image = redOverBlue();
    // The PDF representation follows the bitmap, so it becomes the second TIFF page, rendered at
    // one pixel for each unit of its 4 × 4 size.
    image->addRepresentations(redOverBluePDF()->representations());
    KMError error;
    const QByteArray tiff = image->TIFFRepresentationUsingCompression(TIFFCompression::LZW, 0, &error);
    ASSERT_FALSE(tiff.isEmpty()) << error.displayString().toStdString();
    EXPECT_EQ(TIFFImageCodec::pageCount(tiff), 2);
    const TIFFImageCodec::Page rendered = TIFFImageCodec::decode(tiff, 1);
    EXPECT_EQ(rendered.compression, int(TIFFCompression::LZW));
    EXPECT_EQ(rendered.image.size(), QSize(4, 4));
    EXPECT_TRUE(near(rendered.image.pixelColor(1, 0), Qt::red));

    // An image without representations has nothing to write, which is reported as an error and not
    // as an empty success.
    EXPECT_TRUE(Image().TIFFRepresentation(&error).isEmpty());
    EXPECT_EQ(error.code(), ImageErrorWriteFailed);
}

TEST(Image, PicksTheIconSizeThatCoversTheDeviceArea)
{
    Ref<Image> image = makeRef<Image>(QSizeF(16, 16));
    for (int side : {16, 32, 64}) {
        QImage pixels(side, side, QImage::Format_RGB32);
        // Green marks the 32-pixel version. For a 30 × 30 target 16 is too small and 64 is larger
        // than needed, so 32 is the smallest that covers it; the image's own size of 16 × 16 must
        // not decide.
        pixels.fill(side == 32 ? Qt::green : Qt::black);
        image->addRepresentation(makeRef<BitmapImageRep>(pixels));
    }
    QImage canvas(30, 30, QImage::Format_RGB32);
    QPainter painter(&canvas);
    image->drawFlippedInRect(painter, QRectF(0, 0, 30, 30));
    painter.end();
    EXPECT_EQ(canvas.pixelColor(15, 15), QColor(Qt::green));
}
