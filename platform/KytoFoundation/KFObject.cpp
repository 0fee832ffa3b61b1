/*
 * Ties a counted object to the block its weak references share: made on first request, emptied
 * once when the object ends.
 */
#include "KytoFoundation/KFObject.h"

#include <typeinfo>

KFObject::~KFObject()
{
    clearWeakReferences();
}

KFWeakBlock* KFObject::weakBlock() const
{
    KFWeakBlock* block = m_weakBlock.load(std::memory_order_acquire);
    if (!block) {
        auto* made = new KFWeakBlock(this);
        if (m_weakBlock.compare_exchange_strong(block, made, std::memory_order_acq_rel))
            block = made;
        else
            delete made; // another thread made it first; block now holds that one
    }
    // The block's count starts at one for the object itself; this adds the caller's.
    block->retain();
    return block;
}

void KFObject::clearWeakReferences() const noexcept
{
    // The exchange leaves a second call nothing to do: release() clears first, then the destructor
    // finds null.
    if (KFWeakBlock* block = m_weakBlock.exchange(nullptr, std::memory_order_acq_rel)) {
        block->clear();
        block->release(); // the object's own reference
    }
}

QVariantMap KFObject::debugDictionary() const
{
    return {{QStringLiteral("class"), QString::fromLatin1(typeid(*this).name())},
            {QStringLiteral("retainCount"), qint64(retainCount())}};
}
