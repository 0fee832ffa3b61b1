#include "AppKit/Color.h"
#include "Graphics/PDFImageStandIns.h"
#include "Graphics/ShadowRenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A soft disc shadow of color: what the shadow code hands over to be written.
QImage discShadow(const Color& color)
{
    QImage silhouette(40, 30, QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    QPainter painter(&silhouette);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(8, 6, 24, 18));
    painter.end();
    return ShadowRenderer::shadowImage(silhouette, color, 3.0);
}

// zlib data inflated, expecting length bytes (qUncompress wants the length first, big-endian).
QByteArray inflated(const QByteArray& zlib, qsizetype length)
{
    QByteArray prefixed(4, '\0');
    for (int i = 0; i < 4; ++i)
        prefixed[i] = char((length >> (8 * (3 - i))) & 0xFF);
    return qUncompress(prefixed + zlib);
}

} // namespace

// The colour is the one every pixel carries scaled by its alpha (the shadows' own rounding
// allowed); anything that is not one colour, or not a format the test reads, is refused.
TEST(PDFImageStandIns, AnImageIsOneColourOnlyWhenEveryPixelIsThatColourScaledByItsAlpha)
{
    QImage twoColours = discShadow(Color::colorWithCalibratedRed(0, 0, 0, 0.6));
    twoColours.setPixel(20, 15, qPremultiply(qRgba(200, 0, 0, 255)));
    QImage offByTwoLevels(2, 1, QImage::Format_ARGB32_Premultiplied);
    offByTwoLevels.setPixel(0, 0, qRgba(100, 100, 100, 255));
    offByTwoLevels.setPixel(1, 0, qRgba(52, 50, 50, 128)); // half of 100 is 50: red is two levels off
    // A fifth of 100 is exactly 20: a level either way is allowed, two below are not.
    QImage oneLevelEachWay = offByTwoLevels.copy();
    oneLevelEachWay.setPixel(1, 0, qRgba(21, 19, 20, 51));
    QImage twoLevelsUnder = offByTwoLevels.copy();
    twoLevelsUnder.setPixel(1, 0, qRgba(20, 18, 20, 51));
    QImage transparent(5, 5, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    const struct {
        const char* name;
        QImage image;
        std::optional<QRgb> tint;
    } cases[] = {
        {"black shadow", discShadow(Color::colorWithCalibratedRed(0, 0, 0, 0.6)), qRgb(0, 0, 0)},
        {"translucent coloured shadow", discShadow(Color::colorWithCalibratedRed(0.2, 0.4, 0.8, 0.5)), qRgb(51, 102, 204)},
        {"opaque coloured shadow", discShadow(Color::colorWithCalibratedRed(1, 0.5, 0, 1)), qRgb(255, 128, 0)},
        {"a pixel of another colour", twoColours, std::nullopt},
        {"beyond the tolerance", offByTwoLevels, std::nullopt},
        {"beyond the tolerance below", twoLevelsUnder, std::nullopt},
        {"a level over and a level under", oneLevelEachWay, qRgb(100, 100, 100)},
        {"straight alpha", discShadow(Color::colorWithCalibratedRed(0, 0, 0, 1)).convertToFormat(QImage::Format_ARGB32), std::nullopt},
        {"wholly transparent", transparent, qRgb(0, 0, 0)},
    };
    for (const auto& c : cases) {
        const std::optional<QRgb> tint = PDFImageStandIns::tintOf(c.image);
        ASSERT_EQ(tint.has_value(), c.tint.has_value()) << c.name;
        if (!tint)
            continue;
        // The colour is read back from the densest pixel: where that is only half covered, a
        // level of its premultiplied colour is two of the straight colour.
        EXPECT_LE(std::abs(qRed(*tint) - qRed(*c.tint)), 2) << c.name;
        EXPECT_LE(std::abs(qGreen(*tint) - qGreen(*c.tint)), 2) << c.name;
        EXPECT_LE(std::abs(qBlue(*tint) - qBlue(*c.tint)), 2) << c.name;
    }
}

// One stand-in per image (a copy of an image is the same image), all of the stand-in size, and
// the images come back encoded in the order their stand-ins were first asked for.
TEST(PDFImageStandIns, EachImageHasOneStandInAndIsEncodedAsItsAlphaUnderItsColour)
{
    const QImage black = discShadow(Color::colorWithCalibratedRed(0, 0, 0, 0.6));
    const QImage blue = discShadow(Color::colorWithCalibratedRed(0, 0, 1, 1));
    PDFImageStandIns standIns;
    const QImage first = standIns.standInFor(blue, qRgb(0, 0, 255));
    const QImage second = standIns.standInFor(black, qRgb(0, 0, 0));
    const QImage copy = blue;
    EXPECT_EQ(standIns.standInFor(copy, qRgb(0, 0, 255)).cacheKey(), first.cacheKey());
    EXPECT_NE(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(first.size(), PDFImageStandIns::kStandInSize);
    ASSERT_EQ(standIns.count(), 2);

    // An image kept as its coverage: each byte a level whose alpha the levels give.
    QImage coverage(13, 5, QImage::Format_Alpha8);
    for (int y = 0; y < coverage.height(); ++y)
        for (int x = 0; x < coverage.width(); ++x)
            coverage.scanLine(y)[x] = uchar(20 * x + y);
    PDFImageStandIns::AlphaLevels levels;
    for (int c = 0; c < 256; ++c)
        levels[size_t(c)] = uchar(c / 2);
    EXPECT_TRUE(standIns.standInForCoverage(blue, levels, qRgb(0, 0, 255)).isNull()) << "not a coverage";
    EXPECT_EQ(standIns.standInForCoverage(coverage, levels, qRgb(255, 0, 0)).size(), PDFImageStandIns::kStandInSize);
    ASSERT_EQ(standIns.count(), 3);

    const std::vector<PDFImageStandIns::EncodedImage> encoded = standIns.encodedImages();
    ASSERT_EQ(encoded.size(), 3u);
    EXPECT_EQ(encoded[0].color, qRgb(0, 0, 255));
    EXPECT_EQ(encoded[1].color, qRgb(0, 0, 0));
    EXPECT_EQ(encoded[2].color, qRgb(255, 0, 0));
    EXPECT_EQ(encoded[2].size, coverage.size());
    const QByteArray coverageAlpha = inflated(encoded[2].compressedAlpha, 13 * 5);
    ASSERT_EQ(coverageAlpha.size(), 13 * 5);
    for (int y = 0; y < coverage.height(); ++y)
        for (int x = 0; x < coverage.width(); ++x)
            ASSERT_EQ(uchar(coverageAlpha[y * 13 + x]), (20 * x + y) / 2) << x << ',' << y;
    for (size_t index = 0; index < 2; ++index) {
        const QImage& image = index == 0 ? blue : black;
        EXPECT_EQ(encoded[index].size, image.size());
        const qsizetype length = qsizetype(image.width()) * image.height();
        const QByteArray alpha = inflated(encoded[index].compressedAlpha, length);
        ASSERT_EQ(alpha.size(), length);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(uchar(alpha[y * image.width() + x]), qAlpha(image.pixel(x, y))) << x << ',' << y;
        const qsizetype indexBytes = qsizetype((image.width() + 7) / 8) * image.height();
        EXPECT_EQ(inflated(encoded[index].compressedIndices, indexBytes), QByteArray(indexBytes, '\0'));
    }
}

// Encoding started in the background, before, between or after the stand-ins were asked for,
// gives the images in the same order and bytes as encoding them all at the end; stand-ins that
// are dropped while their images are being encoded leave nothing behind.
TEST(PDFImageStandIns, BackgroundEncodingGivesTheSameImagesWhereverItStarts)
{
    std::vector<QImage> images;
    for (int index = 0; index < 24; ++index)
        images.push_back(discShadow(Color::colorWithCalibratedRed(0, 0, 0, 0.2 + 0.03 * index)));
    const auto encodedWithBackgroundAt = [&](const std::vector<size_t>& starts) {
        PDFImageStandIns standIns;
        for (size_t index = 0; index <= images.size(); ++index) {
            if (std::find(starts.begin(), starts.end(), index) != starts.end())
                standIns.encodeInBackground();
            if (index < images.size())
                standIns.standInFor(images[index], qRgb(0, 0, 0));
        }
        return standIns.encodedImages();
    };
    const std::vector<PDFImageStandIns::EncodedImage> plain = encodedWithBackgroundAt({});
    ASSERT_EQ(plain.size(), images.size());
    for (const std::vector<size_t>& starts : std::vector<std::vector<size_t>>{{0}, {24}, {5, 17}, {1, 2, 3, 24}}) {
        const std::vector<PDFImageStandIns::EncodedImage> encoded = encodedWithBackgroundAt(starts);
        ASSERT_EQ(encoded.size(), plain.size());
        for (size_t index = 0; index < plain.size(); ++index) {
            EXPECT_EQ(encoded[index].size, plain[index].size) << index;
            EXPECT_EQ(encoded[index].compressedAlpha, plain[index].compressedAlpha) << index;
            EXPECT_EQ(encoded[index].compressedIndices, plain[index].compressedIndices) << index;
        }
    }
    PDFImageStandIns dropped;
    for (const QImage& image : images)
        dropped.standInFor(image, qRgb(0, 0, 0));
    dropped.encodeInBackground();
}
