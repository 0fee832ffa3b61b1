#pragma once
// Asks the processor for memory a loop reads a few steps on; kept only where it measurably pays
// (README, Performance).
#include <cstddef>
#include <cstdint>

// Every cache line that the bytes from object on reach.
inline void prefetchBytes(const void* object, std::size_t bytes)
{
    constexpr std::uintptr_t kCacheLine = 64;
    if (!object || bytes == 0)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(object);
    for (std::uintptr_t line = start & ~(kCacheLine - 1); line < start + bytes; line += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
