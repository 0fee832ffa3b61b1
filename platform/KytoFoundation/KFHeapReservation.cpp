#include "KytoFoundation/KFHeapReservation.h"

// Under AddressSanitizer or ThreadSanitizer the C library's heap is not the one in use (and a freed
// reservation would only sit in the sanitizer's quarantine): nothing is reserved.
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KF_RESERVES_HEAP 1
#endif

#if KF_RESERVES_HEAP
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>
#endif

#if KF_RESERVES_HEAP
namespace {

// The stretch of the heap marked for huge pages, set once by the reservation: the process has one
// heap, and so one reservation.
struct ReservedSpan {
    std::atomic<std::uintptr_t> from{0};
    std::atomic<std::uintptr_t> to{0};
};

ReservedSpan& reservedSpan()
{
    static ReservedSpan span;
    return span;
}

} // namespace
#endif

std::size_t KFReserveHeapForDocuments(std::size_t bytes)
{
#if KF_RESERVES_HEAP
    // Blocks below the mmap threshold come from the main heap; the C library caps the threshold at
    // 32 MiB on 64-bit systems, so the reservation is made of blocks just under it, which lie end to
    // end at the heap's top and merge back into it when freed.
    constexpr std::size_t kBlock = std::size_t(30) << 20;
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    constexpr std::uintptr_t kChunkHeader = 2 * sizeof(std::size_t); // the C library's block header
    mallopt(M_MMAP_THRESHOLD, int(kBlock + (std::size_t(1) << 20)));
    // Freed memory at the top stays with the process up to twice the reservation, so that the
    // memory a closed document gave back serves the next one without new faults.
    mallopt(M_TRIM_THRESHOLD, int(std::min<std::size_t>(2 * bytes, std::size_t(1) << 30)));

    std::vector<void*> blocks;
    blocks.reserve(bytes / kBlock + 1);
    // Only whole huge pages can be mapped as such, so the heap's top is first moved up to just below
    // the next huge-page boundary by a pad that is kept: otherwise everything allocated next, up to
    // that boundary (up to 2 MiB: the first window's backing store among it), faults in 4 KiB at a
    // time. The top's header then lies below the boundary, so nothing above it is touched before
    // it is marked (a page touched before would keep its 2 MiB in small pages). The pad is address
    // space that is never touched beyond its header.
    if (void* probe = malloc(kBlock)) {
        const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(probe) - kChunkHeader;
        std::uintptr_t boundary = (top + kHugePage - 1) & ~(kHugePage - 1);
        if (boundary - top < 3 * kChunkHeader)
            boundary += kHugePage;
        free(probe);
        // Kept for good: freed, it would take the small blocks that belong above the boundary.
        static void* pad = nullptr;
        // A request of n bytes takes a block of n + 8 rounded up to 16: this one ends one header
        // below the boundary, where the top's header then lies.
        if (!pad)
            pad = malloc(boundary - top - kChunkHeader - sizeof(std::size_t));
    }
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    for (std::size_t reserved = 0; reserved < bytes; reserved += kBlock) {
        // Blocks a whole number of huge pages long, headers included, keep each next header below
        // a boundary too.
        void* block = malloc(kBlock - kChunkHeader);
        if (!block)
            break;
        blocks.push_back(block);
        low = std::min(low, reinterpret_cast<std::uintptr_t>(block));
        high = std::max(high, reinterpret_cast<std::uintptr_t>(block) + kBlock);
    }
    std::size_t reserved = 0;
    if (!blocks.empty()) {
        // Only whole huge pages inside the reserved span are marked.
        const std::uintptr_t from = (low - kChunkHeader + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t to = high & ~(kHugePage - 1);
        if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0) {
            reserved = to - from;
            reservedSpan().to.store(to, std::memory_order_relaxed);
            reservedSpan().from.store(from, std::memory_order_release);
        } else
            reserved = high - low;
    }
    for (void* block : blocks)
        free(block);
    return reserved;
#else
    (void)bytes;
    return 0;
#endif
}

std::size_t KFPrefaultReservedHeap(std::size_t bytes)
{
#if KF_RESERVES_HEAP && defined(MADV_POPULATE_WRITE)
    const std::uintptr_t from = reservedSpan().from.load(std::memory_order_acquire);
    const std::uintptr_t to = reservedSpan().to.load(std::memory_order_relaxed);
    if (from == 0 || to <= from || bytes == 0)
        return 0;
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t end = std::min<std::uintptr_t>(to, (from + bytes + kHugePage - 1) & ~(kHugePage - 1));
    // Writes nothing: pages already there stay as they are, missing ones arrive cleared, as a first
    // write would bring them. Kernels before 5.14 refuse the request, which changes only speed.
    if (madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE) != 0)
        return 0;
    return end - from;
#else
    (void)bytes;
    return 0;
#endif
}
