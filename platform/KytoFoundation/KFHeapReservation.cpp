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
#endif

#if KF_RESERVES_HEAP
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20; // what the system maps as one page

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
    // 32 MiB on 64-bit systems, so large blocks (the probe below among them) stay just under it.
    constexpr std::size_t kBlock = std::size_t(30) << 20;
    constexpr std::uintptr_t kChunkHeader = 2 * sizeof(std::size_t); // the C library's block header
    // The C library's own padding of each request to the system (its documented default).
    constexpr int kUsualTopPad = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, int(kBlock + (std::size_t(1) << 20)));
    // Freed memory at the top stays with the process up to twice the reservation, so that the
    // memory a closed document gave back serves the next one without new faults.
    const std::size_t kept = std::min<std::size_t>(2 * bytes, std::size_t(1) << 30);
    mallopt(M_TRIM_THRESHOLD, int(kept));
    // The heap grows by the whole reservation in one request: the C library adds this padding to
    // the next growth it asks the system for. Only the block headers at the old and the new top
    // are written, where growing block by block wrote a header into a fresh page of each block,
    // and a fresh page costs the launch up to a tenth of a millisecond on a virtual machine.
    mallopt(M_TOP_PAD, int(std::min(bytes, kept)));

    // Only whole huge pages can be mapped as such, so the heap's top is first moved up to just below
    // the next huge-page boundary by a pad that is kept: otherwise everything allocated next, up to
    // that boundary (up to 2 MiB: the first window's backing store among it), faults in 4 KiB at a
    // time. The top's header then lies below the boundary, so nothing above it is touched before
    // it is marked (a page touched before would keep its 2 MiB in small pages). The pad is address
    // space that is never touched beyond its header.
    std::uintptr_t boundary = 0;
    if (void* probe = malloc(kBlock)) {
        const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(probe) - kChunkHeader;
        boundary = (top + kHugePage - 1) & ~(kHugePage - 1);
        if (boundary - top < 3 * kChunkHeader)
            boundary += kHugePage;
        free(probe);
        // Kept for good: freed, it would merge back into the top below the boundary.
        static void* pad = nullptr;
        // A request of n bytes takes a block of n + 8 rounded up to 16: this one ends one header
        // below the boundary, where the top's header then lies.
        if (!pad)
            pad = malloc(boundary - top - kChunkHeader - sizeof(std::size_t));
    }
    mallopt(M_TOP_PAD, kUsualTopPad);
    // The heap ends where the system put its end: everything from the boundary up to there is the
    // top, free. (A probe the heap could not grow for came from elsewhere, above the heap's end.)
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = boundary;
    const std::uintptr_t to = end & ~(kHugePage - 1);
    if (from == 0 || end == std::uintptr_t(-1) || to <= from)
        return 0;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) != 0)
        return to - from;
    reservedSpan().to.store(to, std::memory_order_relaxed);
    reservedSpan().from.store(from, std::memory_order_release);
    return to - from;
#else
    (void)bytes;
    return 0;
#endif
}

std::size_t KFPrepareThreadHeap(std::size_t bytes)
{
#if KF_RESERVES_HEAP
    thread_local std::size_t prepared = 0;
    if (prepared >= bytes || reservedSpan().from.load(std::memory_order_acquire) == 0)
        return 0;
    void* block = malloc(bytes);
    if (!block)
        return 0;
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    // A block below the main heap's end lies in the main heap (this is the main thread, or the C
    // library gave this thread no heap of its own), whose growth the reservation covers already.
    if (from < reinterpret_cast<std::uintptr_t>(sbrk(0))) {
        free(block);
        prepared = bytes;
        return 0;
    }
    const std::uintptr_t alignedFrom = (from + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t alignedTo = (from + bytes) & ~(kHugePage - 1);
    if (alignedTo > alignedFrom)
        (void)madvise(reinterpret_cast<void*>(alignedFrom), alignedTo - alignedFrom, MADV_HUGEPAGE);
    // Left untouched: the memory is used as the thread fills it, 2 MiB at a fault. Freed, the block
    // joins the top of this thread's heap, which the trim threshold the reservation set keeps from
    // being given back.
    free(block);
    prepared = bytes;
    return bytes;
#else
    (void)bytes;
    return 0;
#endif
}
