#pragma once
// Prepares the process heap for the bursts of small allocations that opening a large document
// makes. In a fresh process every one of those allocations grows the heap and touches new pages
// one 4 KiB fault at a time, which made the first open of a big document several times slower than
// the same open a moment later. Reserving the heap's growth ahead, in huge pages where the system
// offers them on request, and keeping it from being trimmed away, lets the first open run as the
// later ones do. The reservation is address space only: memory is used as the heap fills it.
#include <cstddef>

// Returns the number of bytes reserved (0 where the C library or the system offers no such control,
// which changes nothing but speed). Call once, early, on the main thread.
std::size_t KFReserveHeapForDocuments(std::size_t bytes = std::size_t(192) << 20);

// Faults in, from the calling thread, the first bytes of the reservation, where the heap's next
// allocations go. A huge page is cleared by whichever thread touches it first, and clearing 2 MiB
// takes a good part of a millisecond: a helper thread that calls this at launch takes that off the
// main thread, which later finds the memory ready (its first window's backing store among it).
// What other threads have stored there meanwhile is kept, and the process's memory map is not
// held while the pages are cleared, so threads mapping files meanwhile do not wait.
// Returns the bytes faulted in: 0 without a reservation, or where the system cannot.
// Any thread, after KFReserveHeapForDocuments.
std::size_t KFPrefaultReservedHeap(std::size_t bytes);

// Faults in, from the calling thread, up to bytes of the reservation just above the main heap's
// current top, where its next growth lands. A pass over a large document's graphics (a canvas of
// thousands fitted in its window for the first time) grows the heap by megabytes in one frame,
// and met fresh pages there, cleared inside the frame; a helper thread that calls this once the
// document is shown makes them ready beforehand. As KFPrefaultReservedHeap: what other threads
// store there meanwhile is kept. Returns the bytes faulted in (0 without a reservation, or where
// the system cannot). Any thread, after KFReserveHeapForDocuments.
std::size_t KFPrefaultHeapHeadroom(std::size_t bytes);

// Grows the heap of the calling thread, where it is not the main thread's, by bytes in one step,
// marked for huge pages where the system offers them, once for each thread. A pool thread gets a
// heap of its own at its first allocation, and the C library grows such a heap only by what each
// request lacks, a page at a time, each step a change of the process's memory map that waits for
// and holds up every other thread's page faults: a thread about to make many small allocations (a
// document's graphics) makes them at the main heap's pace after this. Address space only, kept as
// the reservation keeps the main heap, so later calls do nothing; nothing is done without a
// reservation. Returns the bytes prepared now. Any thread, after KFReserveHeapForDocuments.
std::size_t KFPrepareThreadHeap(std::size_t bytes);
