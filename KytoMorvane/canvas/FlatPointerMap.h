#pragma once
// A map from object addresses to small values, kept in one flat array (open addressing, linear
// probing): a lookup reads one slot where a node-based map chases three or four pointers, which
// matters when a frame looks up thousands of graphics.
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
            if (m_slots[i].key == key)
                return &m_slots[i].value;
            if (!m_slots[i].key)
                return nullptr;
        }
    }
    const Value* find(Key key) const { return const_cast<FlatPointerMap*>(this)->find(key); }

    // The value of key, default-made when absent. References stay valid until the next insertion.
    Value& operator[](Key key)
    {
        if (Value* found = find(key))
            return *found;
        if ((m_count + 1) * kLoadDenominator > m_slots.size())
            grow();
        size_t i = home(key);
        while (m_slots[i].key)
            i = (i + 1) & mask();
        m_slots[i].key = key;
        ++m_count;
        return m_slots[i].value;
    }

    void erase(Key key)
    {
        if (!key || m_count == 0)
            return;
        size_t hole = home(key);
        while (m_slots[hole].key != key) {
            if (!m_slots[hole].key)
                return;
            hole = (hole + 1) & mask();
        }
        // Later slots of the same run move back so that no lookup stops at the hole early.
        for (size_t next = (hole + 1) & mask(); m_slots[next].key; next = (next + 1) & mask()) {
            const size_t wanted = home(m_slots[next].key);
            const bool reachable = hole <= next ? (wanted <= hole || wanted > next) : (wanted <= hole && wanted > next);
            if (reachable) {
                m_slots[hole] = std::move(m_slots[next]);
                hole = next;
            }
        }
        m_slots[hole] = Slot();
        --m_count;
    }

    size_t size() const { return m_count; }

private:
    struct Slot {
        Key key = nullptr;
        Value value{};
    };
    static constexpr size_t kLoadDenominator = 2; // at most half the slots are used
    static constexpr size_t kInitialSlots = 16;   // a power of two, as every size is

    size_t mask() const { return m_slots.size() - 1; }
    // Fibonacci hashing: addresses are aligned, the multiplication spreads their high bits.
    size_t home(Key key) const
    {
        return size_t((std::uint64_t(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots = std::vector<Slot>(old.empty() ? kInitialSlots : old.size() * 2);
        m_shift = 64;
        for (size_t n = m_slots.size(); n > 1; n >>= 1)
            --m_shift;
        m_count = 0;
        for (Slot& slot : old)
            if (slot.key) {
                size_t i = home(slot.key);
                while (m_slots[i].key)
                    i = (i + 1) & mask();
                m_slots[i] = std::move(slot);
                ++m_count;
            }
    }

    std::vector<Slot> m_slots; // empty, or a power of two in size
    int m_shift = 64;
    size_t m_count = 0;
};
