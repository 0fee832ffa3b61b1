#pragma once
// A map from object addresses to small values, kept in flat arrays (open addressing, linear
// probing): a lookup reads one slot where a node-based map chases three or four pointers, which
// matters when a frame looks up thousands of graphics. The keys lie in an array of their own,
// apart from the values: probing then reads a few bytes a slot, and a table of thousands of
// large values (a frame at a zoom that shows every graphic) stays in the processor's caches
// instead of costing a memory read at every probe.
#include "canvas/Prefetch.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template<typename Key, typename Value>
class FlatPointerMap {
    static_assert(std::is_pointer_v<Key>, "keyed by address");

public:
    Value* find(Key key)
    {
        if (!key || m_count == 0)
            return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            if (m_keys[i] == key)
                return &m_values[i];
            if (!m_keys[i])
                return nullptr;
        }
    }
    const Value* find(Key key) const { return const_cast<FlatPointerMap*>(this)->find(key); }
    // Asks the processor to bring key's value into its caches, reading only keys: a loop over
    // thousands of lookups asks it a few lookups ahead, and the values' reads overlap. Every
    // cache line the value spans is asked for: a lookup reading its last line would wait as long.
    void prefetch(Key key) const
    {
        if (!key || m_count == 0)
            return;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            if (m_keys[i] == key) {
                prefetchBytes(&m_values[i], sizeof(Value));
                return;
            }
            if (!m_keys[i])
                return;
        }
    }

    // The value of key, default-made when absent. References stay valid until the next insertion.
    Value& operator[](Key key)
    {
        if (Value* found = find(key))
            return *found;
        if ((m_count + 1) * kLoadDenominator > m_keys.size())
            grow();
        size_t i = home(key);
        while (m_keys[i])
            i = (i + 1) & mask();
        m_keys[i] = key;
        ++m_count;
        return m_values[i];
    }

    void erase(Key key)
    {
        if (!key || m_count == 0)
            return;
        size_t hole = home(key);
        while (m_keys[hole] != key) {
            if (!m_keys[hole])
                return;
            hole = (hole + 1) & mask();
        }
        // Later slots of the same run move back so that no lookup stops at the hole early.
        for (size_t next = (hole + 1) & mask(); m_keys[next]; next = (next + 1) & mask()) {
            const size_t wanted = home(m_keys[next]);
            const bool reachable = hole <= next ? (wanted <= hole || wanted > next) : (wanted <= hole && wanted > next);
            if (reachable) {
                m_keys[hole] = m_keys[next];
                m_values[hole] = std::move(m_values[next]);
                hole = next;
            }
        }
        m_keys[hole] = nullptr;
        m_values[hole] = Value();
        --m_count;
    }

    size_t size() const { return m_count; }

private:
    static constexpr size_t kLoadDenominator = 2; // at most half the slots are used
    static constexpr size_t kInitialSlots = 16;   // a power of two, as every size is

    size_t mask() const { return m_keys.size() - 1; }
    // Fibonacci hashing: addresses are aligned, the multiplication spreads their high bits.
    size_t home(Key key) const
    {
        return size_t((std::uint64_t(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    void grow()
    {
        std::vector<Key> oldKeys = std::move(m_keys);
        std::vector<Value> oldValues = std::move(m_values);
        const size_t slotCount = oldKeys.empty() ? kInitialSlots : oldKeys.size() * 2;
        m_keys = std::vector<Key>(slotCount, nullptr);
        m_values = std::vector<Value>(slotCount);
        m_shift = 64;
        for (size_t n = slotCount; n > 1; n >>= 1)
            --m_shift;
        m_count = 0;
        for (size_t old = 0; old < oldKeys.size(); ++old)
            if (oldKeys[old]) {
                size_t i = home(oldKeys[old]);
                while (m_keys[i])
                    i = (i + 1) & mask();
                m_keys[i] = oldKeys[old];
                m_values[i] = std::move(oldValues[old]);
                ++m_count;
            }
    }

    // Parallel arrays, empty or a power of two in size: slot i holds key m_keys[i] (null: free)
    // and its value m_values[i].
    std::vector<Key> m_keys;
    std::vector<Value> m_values;
    int m_shift = 64;
    size_t m_count = 0;
};
