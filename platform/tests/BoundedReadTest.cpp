/*
 * Checks that readAtMost() returns the bytes from the device's current position up to a bound or
 * the end, whichever comes first, and that its memory follows the data and not the bound.
 */
#include "Foundation/BoundedRead.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

TEST(BoundedRead, ReadsWhatThereIsUpToTheBoundFromWhereTheDeviceStands)
{
    QByteArray contents(200 * 1024 + 7, '\0');
    // 31 is odd, so the bytes pass through all 256 values before repeating, and a read that begins
    // a few bytes off does not match.
    for (qsizetype i = 0; i < contents.size(); ++i)
        contents[i] = char(i * 31);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(contents), contents.size());

    const struct {
        qint64 from;
        qint64 bound;
        qsizetype expectedSize;
    } cases[] = {
        {0, 16 << 20, contents.size()},             // a bound far past the end: the whole file
        {0, contents.size(), contents.size()},      // exactly the file
        {0, 65 * 1024, 65 * 1024},                  // cut inside the second chunk
        {100, 16 << 20, contents.size() - 100},     // from the device's position
        {contents.size(), 10, 0},                   // at the end
        {0, 0, 0},                                  // no bound
    };
    for (const auto& c : cases) {
        // Each read moves the device, so the position is set anew for every case.
        ASSERT_TRUE(file.seek(c.from));
        const QByteArray read = readAtMost(file, c.bound);
        EXPECT_EQ(read, contents.mid(c.from, c.expectedSize)) << c.from << " " << c.bound;
        EXPECT_LT(read.capacity(), qsizetype(1) << 20) << "a small file took the bound's memory";
    }
}

TEST(BoundedRead, AFileReadWholeTakesTheRoomOfItsSizeOnly)
{
    QByteArray contents(150 * 1024 + 3, 'x');
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(contents), contents.size());
    // Writing left the device at its end, where nothing would remain to read.
    ASSERT_TRUE(file.seek(0));
    const QByteArray read = readAtMost(file, 16 << 20);
    EXPECT_EQ(read, contents);
    // Equality is stricter than the limit in the test above: even a little spare capacity fails.
    EXPECT_EQ(read.capacity(), contents.size()) << "the end was looked for in a larger copy";
}
