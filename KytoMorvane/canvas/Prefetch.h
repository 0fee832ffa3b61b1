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

// What a pass over a canvas's graphics mostly reads of each (class, bounds, drawing bounds,
// rotation, flags with the mark of a quiet text, change counts and cache slots) lies within this
// many bytes of its start; asking for more crowds out what the pass waits for.
constexpr std::size_t kGraphicHeadBytes = 256;
