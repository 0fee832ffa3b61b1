#pragma once
// A map from graphics to values of one kind of drawing cache, kept in a flat array indexed by a
// slot the graphic itself holds (Graphic::drawingCacheSlot). A frame at a zoom that shows every
// graphic looks each one up: reading the slot beside the change counts the lookup reads anyway
// spares it a probe of a table scattered over memory, and since slots are given out lowest first,
// graphics cached together in drawing order have their values side by side, read in order.

#include "graphics/Graphic.h"

#include <cstddef>
#include <functional>
#include <queue>
#include <stdexcept>
#include <vector>

template<typename Value>
class GraphicSlotMap {
public:
    // kind: which of the graphic's slots is this map's; no two live maps may share one.
    explicit GraphicSlotMap(int kind) : m_kind(kind)
    {
        if (kind < 0 || kind >= Graphic::kDrawingCacheKinds)
            throw std::out_of_range("a graphic holds no drawing-cache slot of this kind");
    }
    GraphicSlotMap(const GraphicSlotMap&) = delete;
    GraphicSlotMap& operator=(const GraphicSlotMap&) = delete;
    // The graphics still in the map keep no slot into a map that is gone. They must outlive the
    // map, as those of the caches' maps do: their entries hold them.
    ~GraphicSlotMap()
    {
        for (const Graphic* graphic : m_graphics)
            if (graphic)
                graphic->setDrawingCacheSlot(m_kind, -1);
    }

    Value* find(const Graphic* graphic)
    {
        const qint32 slot = graphic ? graphic->drawingCacheSlot(m_kind) : -1;
        return slot >= 0 ? &m_values[size_t(slot)] : nullptr;
    }
    const Value* find(const Graphic* graphic) const { return const_cast<GraphicSlotMap*>(this)->find(graphic); }

    // The value of graphic, default-made when absent. References stay valid until the next
    // insertion.
    Value& operator[](const Graphic* graphic)
    {
        if (Value* found = find(graphic))
            return *found;
        qint32 slot;
        if (!m_free.empty()) {
            slot = m_free.top();
            m_free.pop();
        } else {
            slot = qint32(m_values.size());
            m_values.emplace_back();
            m_graphics.push_back(nullptr);
        }
        m_graphics[size_t(slot)] = graphic;
        graphic->setDrawingCacheSlot(m_kind, slot);
        ++m_count;
        return m_values[size_t(slot)];
    }

    void erase(const Graphic* graphic)
    {
        const qint32 slot = graphic ? graphic->drawingCacheSlot(m_kind) : -1;
        if (slot < 0)
            return;
        graphic->setDrawingCacheSlot(m_kind, -1);
        m_values[size_t(slot)] = Value();
        m_graphics[size_t(slot)] = nullptr;
        if (--m_count == 0) {
            // Emptied: the next graphics take slots from the first again, in order.
            m_values.clear();
            m_graphics.clear();
            m_free = {};
            return;
        }
        m_free.push(slot);
    }

    size_t size() const { return m_count; }

private:
    int m_kind;
    std::vector<Value> m_values;
    // The graphic holding each slot (null: free), to clear their slots when the map goes.
    std::vector<const Graphic*> m_graphics;
    // Free slots, lowest first: graphics cached one after another get slots in that order.
    std::priority_queue<qint32, std::vector<qint32>, std::greater<>> m_free;
    size_t m_count = 0;
};
