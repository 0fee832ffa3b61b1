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
#include <utility>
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

#if KF_RESERVES_HEAP && (defined(__x86_64__) || defined(MADV_POPULATE_WRITE))
#define KF_PREFAULTS_HEAP 1
#endif

#if KF_PREFAULTS_HEAP
namespace {

// The reservation's stretch, [from, to); from is 0 before it is made.
std::pair<std::uintptr_t, std::uintptr_t> reservation()
{
    const std::uintptr_t from = reservedSpan().from.load(std::memory_order_acquire);
    const std::uintptr_t to = reservedSpan().to.load(std::memory_order_relaxed);
    return to > from ? std::pair(from, to) : std::pair(std::uintptr_t(0), std::uintptr_t(0));
}

// Faults in [from, end) of the reservation (see KFPrefaultReservedHeap), keeping what other threads
// store there meanwhile. Returns the bytes faulted in.
std::size_t prefaultSpan(std::uintptr_t from, std::uintptr_t end)
{
    if (end <= from)
        return 0;
#if defined(__x86_64__)
    // Write faults, the first in each huge page bringing the whole of it cleared (each further
    // page costs a locked instruction then, and a fault of its own where the system gave small
    // pages). A request to fill the stretch in (MADV_POPULATE_WRITE) would hold the process's
    // memory map while the pages are cleared, and the main thread, mapping libraries and files
    // meanwhile, waited for it, for milliseconds on a loaded machine; a fault holds only this
    // stretch. Each write is a locked OR of zero: the main thread allocates from this stretch
    // meanwhile, and whatever it stores in the byte, before or after, is what the byte keeps.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    for (std::uintptr_t at = from; at < end; at += page)
        __asm__ __volatile__("lock orb $0, %0" : "+m"(*reinterpret_cast<unsigned char*>(at)) : : "memory");
#else
    // Writes nothing: pages already there stay as they are, missing ones arrive cleared, as a first
    // write would bring them. Kernels before 5.14 refuse the request, which changes only speed.
    if (madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE) != 0)
        return 0;
#endif
    return end - from;
}

} // namespace

std::size_t KFPrefaultReservedHeap(std::size_t bytes)
{
    const auto [from, to] = reservation();
    if (from == 0 || bytes == 0)
        return 0;
    return prefaultSpan(from, std::min<std::uintptr_t>(to, (from + bytes + kHugePage - 1) & ~(kHugePage - 1)));
}

std::size_t KFPrefaultHeapHeadroom(std::size_t bytes)
{
    const auto [from, to] = reservation();
    if (from == 0 || bytes == 0)
        return 0;
    // The main heap's top block runs up to its end; the C library tells its size (and only the
    // main heap's). Read under its lock, it may have moved by the time the pages are touched,
    // which only shifts what is made ready.
    const std::size_t topSize = mallinfo2().keepcost;
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (end == std::uintptr_t(-1) || topSize > end)
        return 0;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t top = std::max(from, (end - topSize) & ~(page - 1));
    return prefaultSpan(top, std::min<std::uintptr_t>(to, top + bytes));
}
#else
// Without a reservation nothing is faulted in ahead.
std::size_t KFPrefaultReservedHeap(std::size_t) { return 0; }
std::size_t KFPrefaultHeapHeadroom(std::size_t) { return 0; }
#endif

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
