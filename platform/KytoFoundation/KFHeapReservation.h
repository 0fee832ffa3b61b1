#pragma once
// The heap's growth reserved ahead for the bursts of small allocations a large document makes,
// and pool threads' heaps grown once: README, "Performance", says what each gains.
#include <cstddef>

// Returns the number of bytes reserved (0 where the C library or the system offers no such control,
// which changes nothing but speed). Call once, early, on the main thread.
std::size_t KFReserveHeapForDocuments(std::size_t bytes = std::size_t(192) << 20);

// Grows the calling thread's heap, where it is not the main thread's, by bytes in one step, marked
// for huge pages, once for each thread; nothing without a reservation. Returns the bytes prepared
// now. Any thread, after KFReserveHeapForDocuments.
std::size_t KFPrepareThreadHeap(std::size_t bytes);
