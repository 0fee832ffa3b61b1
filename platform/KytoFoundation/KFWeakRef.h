#pragma once
// KFWeakRef<T>: a non-owning pointer to a KFObject that reads as null once the object is gone.
// For back pointers whose lifetimes are not nested (a graphic's group and layer, a selection's
// members, a clone's master layer, a master's dependents): the holder never keeps the object
// alive and never sees it dangling.
//
// The object shares a small counted block with its weak references; the object clears the
// block's pointer when its last reference goes (before any destructor runs) and again in
// ~KFObject for objects not held by Ref. Reading a weak reference is for the thread that owns
// the object (the model is main-thread only); the block itself is counted atomically.
#include "KytoFoundation/KFObject.h"

#include <cstddef>
#include <utility>

template <typename T>
class KFWeakRef {
public:
    KFWeakRef() noexcept = default;
    KFWeakRef(std::nullptr_t) noexcept {}
    KFWeakRef(T* object) : m_block(object ? object->weakBlock() : nullptr) {}
    KFWeakRef(const KFWeakRef& other) noexcept : m_block(other.m_block) { retainBlock(); }
    KFWeakRef(KFWeakRef&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    ~KFWeakRef() { releaseBlock(); }

    KFWeakRef& operator=(KFWeakRef other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    KFWeakRef& operator=(T* object) { return *this = KFWeakRef(object); }

    // The object, or null once it is gone (or when none was given).
    T* get() const noexcept
    {
        return m_block ? static_cast<T*>(const_cast<KFObject*>(m_block->object())) : nullptr;
    }
    T* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    // get() == object for a live object, told without reading the shared block: a pass over
    // thousands of objects then reads only their own memory.
    bool refersTo(const T* object) const noexcept
    {
        return object && m_block && m_block == object->weakBlockIfMade();
    }
    void reset() noexcept { KFWeakRef().swap(*this); }
    void swap(KFWeakRef& other) noexcept { std::swap(m_block, other.m_block); }

    friend bool operator==(const KFWeakRef& a, const KFWeakRef& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const KFWeakRef& a, const T* b) noexcept { return a.get() == b; }

private:
    void retainBlock() const noexcept { if (m_block) m_block->retain(); }
    void releaseBlock() noexcept { if (m_block) m_block->release(); }

    KFWeakBlock* m_block = nullptr; // counted; holds one reference
};
