#include "KytoFoundation/KFHeapReservation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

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

// How many of the pages of [first, first + bytes) are not in memory.
std::size_t missingPages(std::uintptr_t first, std::size_t bytes)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(bytes / page);
    if (mincore(reinterpret_cast<void*>(first), resident.size() * page, resident.data()) != 0)
        return resident.size();
    std::size_t missing = 0;
    for (unsigned char flags : resident)
        missing += (flags & 1) ? 0 : 1;
    return missing;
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

// Memory the heap hands out next, after the start of the reservation was faulted in, is already
// there before anything touches it: the thread that faulted it in paid for it. (The first huge
// page is there anyway: the reservation itself writes into it.)
TEST(KFHeapReservation, PrefaultedStartIsResidentBeforeItIsTouched)
{
    if (KFReserveHeapForDocuments(std::size_t(64) << 20) == 0)
        GTEST_SKIP() << "no reservation in this build";
    constexpr std::size_t kPrefaulted = std::size_t(4) << 20;
    if (KFPrefaultReservedHeap(kPrefaulted) < kPrefaulted)
        GTEST_SKIP() << "the system cannot fault memory in ahead";
    auto* block = static_cast<char*>(std::malloc(kPrefaulted));
    ASSERT_NE(block, nullptr);
    // The second of its huge pages, which nothing but the prefault has touched.
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + kHugePage) & ~(page - 1);
    EXPECT_EQ(missingPages(first, kHugePage / 2), 0u);
    std::free(block);
}

// Memory the heap hands out next from its top, after the headroom above the top was faulted in
// from another thread, is there before anything touches it, wherever the top has moved to.
TEST(KFHeapReservation, HeadroomAboveTheTopIsResidentBeforeItIsTouched)
{
    if (KFReserveHeapForDocuments(std::size_t(64) << 20) == 0)
        GTEST_SKIP() << "no reservation in this build";
    // The top moved up past what the start's prefault covers, by blocks kept and touched.
    constexpr std::size_t kMoved = std::size_t(12) << 20;
    auto* below = static_cast<char*>(std::malloc(kMoved));
    ASSERT_NE(below, nullptr);
    for (std::size_t i = 0; i < kMoved; i += 4096)
        below[i] = 1;
    constexpr std::size_t kHeadroom = std::size_t(8) << 20;
    std::size_t faulted = 0;
    std::thread helper([&] { faulted = KFPrefaultHeapHeadroom(kHeadroom); });
    helper.join();
    if (faulted < kHeadroom)
        GTEST_SKIP() << "the system cannot fault memory in ahead";
    auto* block = static_cast<char*>(std::malloc(std::size_t(6) << 20));
    ASSERT_NE(block, nullptr);
    EXPECT_GT(block, below);
    // Past the block's first huge page, which nothing but the prefault has touched.
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + (std::size_t(2) << 20)) & ~(page - 1);
    EXPECT_EQ(missingPages(first, std::size_t(2) << 20), 0u);
    std::free(block);
    std::free(below);
}

// Faulting the start in from another thread leaves alone what the heap has already handed out
// there: the main thread allocates from that stretch while the helper thread faults it in.
TEST(KFHeapReservation, PrefaultKeepsWhatTheHeapAlreadyHolds)
{
    if (KFReserveHeapForDocuments(std::size_t(64) << 20) == 0)
        GTEST_SKIP() << "no reservation in this build";
    constexpr std::size_t kBytes = std::size_t(4) << 20;
    auto* block = static_cast<unsigned char*>(std::malloc(kBytes));
    ASSERT_NE(block, nullptr);
    const auto pattern = [](std::size_t i) { return static_cast<unsigned char>(i * 131 + 7); };
    for (std::size_t i = 0; i < kBytes; ++i)
        block[i] = pattern(i);
    if (KFPrefaultReservedHeap(kBytes) == 0) {
        std::free(block);
        GTEST_SKIP() << "the system cannot fault memory in ahead";
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < kBytes; ++i)
        changed += block[i] == pattern(i) ? 0 : 1;
    EXPECT_EQ(changed, 0u) << "of " << kBytes << " bytes";
    std::free(block);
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
