#pragma once
// Base of every reference-counted model object: an intrusive atomic count and a virtual
// destructor, so that Ref<T> can hold any subclass and owners can share objects safely.
#include <QVariantMap>
#include <atomic>

class KFObject {
public:
    KFObject() = default;
    KFObject(const KFObject&) : m_refCount(0) {}
    KFObject& operator=(const KFObject&) { return *this; }
    virtual ~KFObject();

    void retain() const noexcept { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int retainCount() const noexcept { return m_refCount.load(std::memory_order_relaxed); }

    // A description of the object's state for diagnostics; subclasses add their own entries.
    virtual QVariantMap debugDictionary() const;

private:
    mutable std::atomic<int> m_refCount{0};
};
