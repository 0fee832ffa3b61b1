#include "KytoFoundation/KFHeapReservation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <thread>


namespace {

// The flags the kernel shows for the mapping that holds address, from /proc/self/smaps.
QStringList mappingFlags(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    // Read whole: the file reports no size, so it is never at its end before reading.
    for (const QByteArray& raw : smaps.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        // A mapping's first line starts with its range, "from-to", in hexadecimal.
        const QByteArray first = line.left(line.indexOf(' '));
        const qsizetype dash = first.indexOf('-');
        bool fromOk = false, toOk = false;
        const std::uintptr_t from = dash > 0 ? first.left(dash).toULongLong(&fromOk, 16) : 0;
        const std::uintptr_t to = dash > 0 ? first.mid(dash + 1).toULongLong(&toOk, 16) : 0;
        if (fromOk && toOk) {
            inside = from <= at && at < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return QString::fromLatin1(line.mid(8)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }
    return {};
}

} // namespace

// What the program allocates right after the reservation (its first window's backing store
// among it) lies in memory marked for huge pages, not in the stretch below the first boundary.
TEST(KFHeapReservation, NextAllocationsLieInMemoryMarkedForHugePages)
{
    if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
        GTEST_SKIP() << "no huge pages on this system";
    if (KFReserveHeapForDocuments(std::size_t(64) << 20) == 0)
        GTEST_SKIP() << "no reservation in this build";
    // Sizes no freed block of a fresh test process can serve: they come from the heap's top.
    for (const std::size_t size : {std::size_t(256) << 10, std::size_t(1) << 20}) {
        void* block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(mappingFlags(block).contains(QStringLiteral("hg"))) << size << " bytes";
        std::free(block);
    }
}

// A helper thread's heap is grown once, into memory marked for huge pages that later allocations
// of that thread use; the main thread's heap is the reservation's and is left alone.
TEST(KFHeapReservation, AThreadsHeapIsPreparedOnceAndTheMainHeapNever)
{
    if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
        GTEST_SKIP() << "no huge pages on this system";
    if (KFReserveHeapForDocuments(std::size_t(64) << 20) == 0)
        GTEST_SKIP() << "no reservation in this build";
    constexpr std::size_t kBytes = std::size_t(8) << 20;
    EXPECT_EQ(KFPrepareThreadHeap(kBytes), 0u) << "the main thread";
    std::size_t first = 0, again = 0;
    QStringList laterFlags;
    std::thread helper([&] {
        first = KFPrepareThreadHeap(kBytes);
        again = KFPrepareThreadHeap(kBytes);
        // Carved from the grown top where the prepared block lay: 3 MiB in is past its first
        // huge-page boundary and before its last.
        void* block = std::malloc(std::size_t(4) << 20);
        laterFlags = mappingFlags(static_cast<char*>(block) + (std::size_t(3) << 20));
        std::free(block);
    });
    helper.join();
    EXPECT_EQ(first, kBytes);
    EXPECT_EQ(again, 0u);
    EXPECT_TRUE(laterFlags.contains(QStringLiteral("hg"))) << qPrintable(laterFlags.join(u' '));
}
