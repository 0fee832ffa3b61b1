#pragma once
// Asking the processor for memory a loop will read a few steps on: a pass over thousands of
// graphics otherwise waits for each object in turn. Changes nothing.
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
