#include "KytoFoundation/KFHeapReservation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace KFHeapReservationTestDetail {

// The share of the pages under [start, start + bytes) that are in memory.
double residentShare(void* start, std::size_t bytes)
{
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(page - 1);
    std::vector<unsigned char> pages((to - from) / page);
    if (pages.empty() || mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0)
        return 0;
    std::size_t resident = 0;
    for (unsigned char p : pages)
        resident += p & 1;
    return double(resident) / double(pages.size());
}

} // namespace KFHeapReservationTestDetail

// Memory the first large document takes from the heap is already in place when it comes, so its
// open does not stop at every new page (the first open of a big document ran at half speed).
TEST(KFHeapReservation, TheReservedHeapIsMadeReadyAheadOfUse)
{
    constexpr std::size_t kReserved = std::size_t(96) << 20;
    if (KFReserveHeapForDocuments(kReserved) == 0)
        GTEST_SKIP() << "this build or system keeps no heap reservation";
    // Taken from the reserved span as a document's allocations would be, and never written.
    constexpr std::size_t kBlock = std::size_t(24) << 20;
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    double share = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((share = KFHeapReservationTestDetail::residentShare(block, kBlock)) < 0.99 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(share, 0.99);
    std::free(block);
}
