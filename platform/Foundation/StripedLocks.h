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
        // Heap objects are aligned, and objects of one kind made one after another lie a fixed
        // stride apart: the address is mixed (Fibonacci hashing) so that such a series spreads
        // over every stripe instead of coming back to a few.
        constexpr std::uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull;
        const std::uint64_t mixed = std::uint64_t(reinterpret_cast<std::uintptr_t>(object) >> 4) * kGoldenRatio;
        return m_locks[(mixed >> 32) % Count];
    }

private:
    std::array<std::mutex, Count> m_locks;
};
