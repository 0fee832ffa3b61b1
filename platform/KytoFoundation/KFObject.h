#pragma once
// Base of every reference-counted model object: an intrusive atomic count and a virtual
// destructor, so that Ref<T> can hold any subclass and owners can share objects safely.
#include <QVariantMap>
#include <atomic>

class KFObject;

// The block an object shares with its weak references (KFWeakRef): it outlives the object and
// answers null once the object is gone.
class KFWeakBlock {
public:
    explicit KFWeakBlock(const KFObject* object) : m_object(object) {}
    const KFObject* object() const noexcept { return m_object.load(std::memory_order_acquire); }
    void clear() noexcept { m_object.store(nullptr, std::memory_order_release); }
    void retain() noexcept { m_count.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    std::atomic<const KFObject*> m_object;
    std::atomic<int> m_count{1};
};

class KFObject {
public:
    KFObject() = default;
    KFObject(const KFObject&) : m_refCount(0) {}
    KFObject& operator=(const KFObject&) { return *this; }
    virtual ~KFObject();

    void retain() const noexcept { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            clearWeakReferences(); // before any destructor runs: no one reads a half-dead object
            delete this;
        }
    }
    int retainCount() const noexcept { return m_refCount.load(std::memory_order_relaxed); }

    // A description of the object's state for diagnostics; subclasses add their own entries.
    virtual QVariantMap debugDictionary() const;

    // The block shared with weak references, made on first use; the caller receives one
    // reference to it.
    KFWeakBlock* weakBlock() const;
    // The block if one was made, without a reference for the caller.
    KFWeakBlock* weakBlockIfMade() const noexcept { return m_weakBlock.load(std::memory_order_acquire); }

private:
    void clearWeakReferences() const noexcept;

    mutable std::atomic<int> m_refCount{0};
    mutable std::atomic<KFWeakBlock*> m_weakBlock{nullptr};
};
