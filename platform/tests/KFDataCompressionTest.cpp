/*
 * Exercises compression by packing generated data with gzip, bzip2 or whichever is smaller, then
 * unpacking it and comparing bytes. Unpacking takes no method argument, so the format has to be
 * recognised from the packed bytes themselves. Failures come back as an empty optional with a code
 * in the error object, which separates damaged data from output beyond the caller's limit. The
 * inputs range from repetitive text to pseudo-random bytes, so both formats meet easy and hard
 * data.
 */
#include "KytoFoundation/KFDataCompression.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace KFDataCompressionTestDetail {

using KFDataCompression::Method;

// Repetitive text, the kind of data documents hold.
QByteArray document(int repeats)
{
    QByteArray out;
    for (int i = 0; i < repeats; ++i)
        out += "<dict><key>Bounds</key><string>{{" + QByteArray::number(i) + ", 20}, {40, 30}}</string></dict>\n";
    return out;
}

// Bytes that do not compress, so gzip and bzip2 differ in size.
QByteArray noise(int size)
{
    QByteArray out(size, '\0');
    // The fixed seed yields the same bytes on every run, so the size comparisons below are
    // repeatable.
    QRandomGenerator generator(42);
    for (char& c : out)
        c = char(generator.bounded(256));
    return out;
}

} // namespace KFDataCompressionTestDetail

TEST(KFDataCompression, RoundTripsEveryMethod)
{
    using namespace KFDataCompressionTestDetail;
    // The 200-byte run is short but still above the 128-byte length at which compression starts;
    // anything shorter would come back unpacked and fail the format check.
    for (const QByteArray& data : {document(500), noise(5000), QByteArray(200, 'x')}) {
        for (Method method : {Method::Gzip, Method::Bzip2, Method::Smallest}) {
            const QByteArray packed = KFDataCompression::compressedData(data, method);
            ASSERT_FALSE(packed.isNull());
            // Smallest is only a request: the packed result must be recognisable as a real format.
            EXPECT_NE(KFDataCompression::compressionOf(packed), Method::None);
            KMError error;
            const auto unpacked = KFDataCompression::decompressedData(packed, &error);
            // An assertion rather than an expectation, because the next line dereferences the
            // optional.
            ASSERT_TRUE(unpacked) << qPrintable(error.displayString());
            EXPECT_EQ(*unpacked, data);
        }
    }
}

TEST(KFDataCompression, SmallestPicksTheSmallerOfTheTwo)
{
    using namespace KFDataCompressionTestDetail;
    for (const QByteArray& data : {document(2000), noise(5000)}) {
        const auto gz = KFDataCompression::compressedData(data, Method::Gzip).size();
        const auto bz = KFDataCompression::compressedData(data, Method::Bzip2).size();
        // If both sizes were equal, the check on Smallest would pass whichever format it chose, so
        // the inputs must keep them apart.
        EXPECT_NE(gz, bz);
        EXPECT_EQ(KFDataCompression::compressedData(data, Method::Smallest).size(), std::min(gz, bz));
    }
}

TEST(KFDataCompression, LeavesShortAndPlainDataAlone)
{
    using KFDataCompression::Method;
    // These lengths straddle the threshold: 127 bytes are returned unchanged even when gzip is
    // asked for, and 128 bytes are packed.
    const QByteArray just127(127, 'a');
    const QByteArray just128(128, 'a');
    EXPECT_EQ(KFDataCompression::compressedData(just127, Method::Gzip), just127);
    EXPECT_NE(KFDataCompression::compressedData(just128, Method::Gzip), just128);
    EXPECT_EQ(KFDataCompression::compressedData(just128, Method::None), just128);
    // Data in neither format is passed through as a success, not reported as corrupt, so callers
    // can hand over documents that were never compressed. Empty input likewise gives an empty
    // result rather than a failure.
    const QByteArray plain = "<?xml version=\"1.0\"?><plist/>";
    EXPECT_EQ(KFDataCompression::decompressedData(plain), plain);
    EXPECT_EQ(KFDataCompression::decompressedData(QByteArray()), QByteArray());
}

TEST(KFDataCompression, RejectsDamagedData)
{
    using namespace KFDataCompressionTestDetail;
    const QByteArray data = document(300);
    for (Method method : {Method::Gzip, Method::Bzip2}) {
        const QByteArray packed = KFDataCompression::compressedData(data, method);
        QByteArray flipped = packed;
        // Inverting all the bits guarantees that the byte changes, whatever its value was.
        flipped[packed.size() / 2] = char(~flipped[packed.size() / 2]);
        const QByteArray cases[] = {
            packed.left(packed.size() / 2),    // truncated
            packed.left(packed.size() - 1),    // last byte missing
            packed.left(4),                    // header only
            flipped,                           // damaged in the middle
            packed + "trailing junk",
        };
        for (const QByteArray& bad : cases) {
            KMError error;
            EXPECT_FALSE(KFDataCompression::decompressedData(bad, &error));
            EXPECT_EQ(error.code(), KFDataCompression::CorruptData);
        }
        // Concatenated members are one stream of data.
        EXPECT_EQ(KFDataCompression::decompressedData(packed + packed), data + data);
    }
}

TEST(KFDataCompression, StopsAtTheOutputLimit)
{
    using KFDataCompression::Method;
    // Four mebibytes of zeros pack into under 64 KiB, so the size of the input says little about
    // the size of the output and the limit has to be applied to what is produced.
    const QByteArray zeros(4 * 1024 * 1024, '\0');
    for (Method method : {Method::Gzip, Method::Bzip2}) {
        const QByteArray bomb = KFDataCompression::compressedData(zeros, method);
        ASSERT_LT(bomb.size(), 64 * 1024);
        KMError error;
        EXPECT_FALSE(KFDataCompression::decompressedData(bomb, &error, 1024 * 1024));
        EXPECT_EQ(error.code(), KFDataCompression::OutputTooLarge);
        // The limit is inclusive: 4194304 bytes of output pass with a limit of 4194304 and fail
        // with 4194303. Passing a null error pointer is allowed in both outcomes.
        EXPECT_TRUE(KFDataCompression::decompressedData(bomb, nullptr, zeros.size()));
        EXPECT_FALSE(KFDataCompression::decompressedData(bomb, nullptr, zeros.size() - 1));
    }
}

// Output past the size kept while decompressing (32 MiB) is measured and then decompressed again
// into a buffer of its exact size: it must come out whole, concatenated members included.
TEST(KFDataCompression, LargeOutputComesOutWholeInOneExactBuffer)
{
    using KFDataCompression::Method;
    QByteArray data(40 * 1024 * 1024, '\0');
    // The letter changes every 4093 bytes, a length that does not divide a power-of-two buffer
    // size, so a block that is lost, repeated or misplaced shifts the pattern and shows up in the
    // comparison.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char('a' + (i / 4093) % 26);
    for (Method method : {Method::Gzip, Method::Bzip2}) {
        const QByteArray packed = KFDataCompression::compressedData(data, method);
        KMError error;
        const std::optional<QByteArray> whole = KFDataCompression::decompressedData(packed + packed, &error);
        ASSERT_TRUE(whole) << qPrintable(error.displayString());
        EXPECT_EQ(whole->size(), 2 * data.size());
        EXPECT_LE(whole->capacity(), whole->size() + 64) << "no room left over from growing";
        EXPECT_TRUE(*whole == data + data);
        // Each member alone unpacks to 40 MiB, well under this limit of one byte less than 80 MiB,
        // so the refusal shows that the limit counts the total over all members.
        EXPECT_FALSE(KFDataCompression::decompressedData(packed + packed, &error, 2 * data.size() - 1));
        EXPECT_EQ(error.code(), KFDataCompression::OutputTooLarge);
    }
}
