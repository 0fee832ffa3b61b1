/*
 * Checks that Ref counts its holders through copies, moves and casts, and that the object is
 * destroyed with the last one.
 */
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <gtest/gtest.h>

namespace {

// Counts destructions in an int owned by the test, which must outlive the object.
struct Tracked : KFObject {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

struct TrackedChild : Tracked {
    using Tracked::Tracked;
};

} // namespace

TEST(KFObjectRef, ReleasesWhenLastReferenceGoes)
{
    int deaths = 0;
    {
        Ref<Tracked> a = makeRef<Tracked>(&deaths);
        EXPECT_EQ(a->retainCount(), 1);
        {
            Ref<Tracked> b = a;
            EXPECT_EQ(a->retainCount(), 2);
            // A move hands over b's reference without adding one, so the count stays at 2.
            Ref<Tracked> c = std::move(b);
            EXPECT_FALSE(b);
            EXPECT_EQ(a->retainCount(), 2);
        }
        EXPECT_EQ(a->retainCount(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(KFObjectRef, UpcastAndDowncastShareTheObject)
{
    int deaths = 0;
    Ref<TrackedChild> child = makeRef<TrackedChild>(&deaths);
    Ref<Tracked> base = child;
    Ref<KFObject> object = base;
    EXPECT_EQ(object->retainCount(), 3);
    EXPECT_EQ(dynamicRefCast<TrackedChild>(object), child);
    // The cast fails because the object is a plain Tracked. Its temporary reference ends with the
    // statement, hence the one death counted next.
    EXPECT_FALSE(dynamicRefCast<TrackedChild>(Ref<KFObject>(makeRef<Tracked>(&deaths))));
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(object->debugDictionary().contains(QStringLiteral("class")));
}
