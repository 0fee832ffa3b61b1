/*
 * Checks the choice of compressions, the acceptance limits and the whole re-encoding of a TIFF.
 * The first two tests call the rules with plain numbers, the last two send fixture files through
 * safelyCompressedTIFF. An empty result means that nothing was gained or that the input does not
 * qualify, so callers keep their original data.
 */
#include "ImageTestSupport.h"

#include "images/SafelyCompressedTIFF.h"

#include "Graphics/ImageSource.h"

#include <gtest/gtest.h>

using namespace SafelyCompressedTIFFRules;

TEST(SafelyCompressedTIFF, BilevelImagesTryOnlyPackBits)
{
    EXPECT_EQ(compressionsToTry(1), QList<TIFFCompression>{TIFFCompression::PackBits});
    EXPECT_EQ(compressionsToTry(8), (QList<TIFFCompression>{TIFFCompression::LZW, TIFFCompression::PackBits}));
}

// A result must save more than a sixteenth, beat the best so far and be over 128 bytes.
TEST(SafelyCompressedTIFF, AcceptanceLimits)
{
    // Each row is aimed at one limit. In the last row 140 / 16 is 8 in whole numbers, so 120 is
    // below 132 and below the best, and only the 128-byte floor rejects it.
    const struct {
        qsizetype result;
        qsizetype best;
        qsizetype original;
        bool accepted;
    } cases[] = {
        {9400, 10000, 10000, false}, // 10,000 − 625 = 9,375 is the limit
        {9375, 10000, 10000, false},
        {9374, 10000, 10000, true},
        {9000, 8000, 10000, false},  // not better than the best so far
        {128, 10000, 10000, false},
        {129, 10000, 10000, true},
        {120, 140, 140, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(acceptsResult(c.result, c.best, c.original), c.accepted);
    }
}

TEST(SafelyCompressedTIFF, ARealTIFFKeepsIdenticalPixels)
{
    const QByteArray original = ImageTestSupport::fixture("flat.tiff");
    const QByteArray compressed = safelyCompressedTIFF(original, QStringLiteral("tiff"));
    ASSERT_FALSE(compressed.isEmpty());
    // The same limit as in the rules, taken on the real file sizes.
    EXPECT_LT(compressed.size(), original.size() - original.size() / 16);
    const TIFFImageCodec::Page before = TIFFImageCodec::decode(original);
    const TIFFImageCodec::Page after = TIFFImageCodec::decode(compressed);
    EXPECT_EQ(after.compression, int(TIFFCompression::LZW));
    EXPECT_EQ(after.image, before.image);
    // The resolution is compared by itself because QImage's equality does not cover it.
    EXPECT_EQ(after.image.dotsPerMeterX(), before.image.dotsPerMeterX());
}

TEST(SafelyCompressedTIFF, UnsuitableInputGivesNothing)
{
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"PNG is not re-encoded", ImageTestSupport::fixture("photo.png")},
        {"JPEG is not re-encoded", ImageTestSupport::fixture("photo.jpg")},
        {"PDF", ImageTestSupport::fixture("photo.pdf")},
        {"damaged TIFF", ImageTestSupport::fixture("flat.tiff").left(100)},
        {"too small to gain", ImageTestSupport::fixture("photo.gif")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(safelyCompressedTIFF(c.data).isEmpty());
    }
}
