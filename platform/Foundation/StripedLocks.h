#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

// A fixed table of mutexes shared out by address: work on one object takes that object's lock,
// work on different objects rarely waits on each other, and no object carries a mutex of its own.
// Two objects may share a lock, so the work under one must never take another's.
template <std::size_t Count>
class StripedLocks {
public:
    std::mutex& lockFor(const void* object)
    {
        // Heap objects are aligned and mostly larger than 64 bytes: the low bits tell them apart
        // poorly, so they are dropped before choosing the stripe.
        return m_locks[(reinterpret_cast<std::uintptr_t>(object) >> 6) % Count];
    }

private:
    std::array<std::mutex, Count> m_locks;
};
