/*
 * Checks that a weak reference reads null once its object is gone, without keeping it alive. Node
 * carries a weak peer and can report what that peer reads as while its own destructor runs. The
 * tests cover objects held by Ref, objects on the stack, and new objects that may reuse an old
 * address.
 */
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <gtest/gtest.h>

namespace {

struct Node : KFObject {
    KFWeakRef<Node> peer;
    // Where the destructor stores what peer reads as; null means that nothing is recorded.
    const Node** seenPeerAtDeath = nullptr;
    ~Node() override
    {
        if (seenPeerAtDeath)
            *seenPeerAtDeath = peer.get();
    }
};

} // namespace

TEST(KFWeakRef, ReadsNullOnceTheObjectIsGoneAndNeverRetains)
{
    KFWeakRef<Node> weak;
    EXPECT_EQ(weak.get(), nullptr);
    KFWeakRef<Node> copy;
    {
        Ref<Node> node = makeRef<Node>();
        weak = node.get();
        copy = weak;
        EXPECT_EQ(weak.get(), node.get());
        EXPECT_EQ(node->retainCount(), 1);
        EXPECT_TRUE(weak == node.get());
    }
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_FALSE(copy);
}

TEST(KFWeakRef, ObjectsThatPointAtEachOtherSeeTheFirstOneGoBeforeTheirDestructorRuns)
{
    // A marker that is neither null nor a real node and is not dereferenced. It shows that the
    // destructor really stored null, rather than seen having been null from the start.
    const Node* seen = reinterpret_cast<const Node*>(1);
    Ref<Node> a = makeRef<Node>();
    {
        Ref<Node> b = makeRef<Node>();
        a->peer = b.get();
        b->peer = a.get();
        a->seenPeerAtDeath = &seen;
    }
    // The peers do not retain each other, so b died at the end of its scope although a still named
    // it.
    EXPECT_EQ(a->peer.get(), nullptr);
    a.reset();
    EXPECT_EQ(seen, nullptr);
}

TEST(KFWeakRef, AnObjectNotHeldByRefClearsItsWeakReferencesWhenDestroyed)
{
    KFWeakRef<Node> weak;
    {
        Node onStack;
        weak = &onStack;
        EXPECT_EQ(weak.get(), &onStack);
        // A move empties its source. Assigning back from moved makes weak name the object again
        // before onStack is destroyed.
        KFWeakRef<Node> moved = std::move(weak);
        EXPECT_EQ(weak.get(), nullptr);
        weak = moved;
    }
    EXPECT_EQ(weak.get(), nullptr);
}

// refersTo answers as get() == object for every live object, also one that no weak reference
// named before and one made where an object it named lay.
TEST(KFWeakRef, RefersToALiveObjectExactlyWhereItReadsAsThatObject)
{
    Ref<Node> named = makeRef<Node>();
    Ref<Node> other = makeRef<Node>();
    const KFWeakRef<Node> weak(named.get());
    const KFWeakRef<Node> none;
    EXPECT_TRUE(weak.refersTo(named.get()));
    EXPECT_FALSE(weak.refersTo(other.get())) << "an object without a block";
    // Naming other here gives it a block, so the same question is now asked in the second state.
    const KFWeakRef<Node> toOther(other.get());
    EXPECT_FALSE(weak.refersTo(other.get())) << "an object with a block of its own";
    EXPECT_FALSE(none.refersTo(named.get()));
    EXPECT_FALSE(weak.refersTo(nullptr));
    for (int round = 0; round < 8; ++round) {
        KFWeakRef<Node> gone;
        {
            Ref<Node> first = makeRef<Node>();
            gone = first.get();
        }
        // Often made at the same address as the one gone.
        Ref<Node> next = makeRef<Node>();
        const KFWeakRef<Node> toNext(next.get());
        EXPECT_EQ(gone.refersTo(next.get()), gone.get() == next.get());
        // A new object at the old address must not be taken for the one that is gone.
        EXPECT_FALSE(gone.refersTo(next.get()));
    }
}
