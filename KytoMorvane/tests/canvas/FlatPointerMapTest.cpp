// The flat address-keyed table the image caches look graphics up in: after any mix of insertions
// (growing through several sizes) and erasures (which move later entries of a probe run back),
// every key finds exactly its own value and erased keys find nothing.
#include "canvas/FlatPointerMap.h"

#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

TEST(FlatPointerMap, AgreesWithAReferenceMapThroughInsertionsGrowthAndErasures)
{
    // Addresses from one array, as graphics come from one allocator: close together, aligned.
    constexpr int kObjects = 3000;
    std::vector<std::uint64_t> objects(kObjects);
    FlatPointerMap<const std::uint64_t*, int> table;
    std::unordered_map<const std::uint64_t*, int> reference;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kObjects - 1);
    for (int step = 0; step < 40000; ++step) {
        const std::uint64_t* key = &objects[size_t(pick(random))];
        if (random() % 3 == 0) {
            table.erase(key);
            reference.erase(key);
        } else {
            table[key] = step;
            reference[key] = step;
        }
        if (step % 4000 == 0 || step == 39999) {
            ASSERT_EQ(table.size(), reference.size()) << step;
            for (const std::uint64_t& object : objects) {
                const auto found = reference.find(&object);
                const int* value = table.find(&object);
                if (found == reference.end())
                    ASSERT_EQ(value, nullptr) << step;
                else
                    ASSERT_TRUE(value && *value == found->second) << step;
            }
        }
    }
    // Emptied, it finds nothing and fills again.
    for (const std::uint64_t& object : objects)
        table.erase(&object);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(&objects[0]), nullptr);
    table[&objects[0]] = 1;
    ASSERT_NE(table.find(&objects[0]), nullptr);
    EXPECT_EQ(*table.find(&objects[0]), 1);
    EXPECT_EQ(table.find(nullptr), nullptr);
}
