// The slot-indexed table the image caches keep graphics' entries in: after any mix of insertions
// and erasures every graphic finds exactly its own value and erased ones find nothing; slots are
// given out lowest first, so graphics entered one after another lie side by side; two kinds of
// map share a graphic without meeting; a map that goes leaves no graphic pointing into it.
#include "canvas/GraphicSlotMap.h"

#include "graphics/ShapedGraphic.h"

#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<Ref<Graphic>> makeGraphics(int count)
{
    std::vector<Ref<Graphic>> graphics;
    for (int i = 0; i < count; ++i)
        graphics.push_back(Graphic::create<ShapedGraphic>());
    return graphics;
}

} // namespace

TEST(GraphicSlotMap, AgreesWithAReferenceMapThroughInsertionsAndErasures)
{
    const std::vector<Ref<Graphic>> graphics = makeGraphics(500);
    GraphicSlotMap<int> table(0);
    std::unordered_map<const Graphic*, int> reference;
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, graphics.size() - 1);
    for (int step = 0; step < 20000; ++step) {
        const Graphic* key = graphics[pick(random)].get();
        if (random() % 3 == 0) {
            table.erase(key);
            reference.erase(key);
        } else {
            table[key] = step;
            reference[key] = step;
        }
        if (step % 2000 == 0 || step == 19999) {
            ASSERT_EQ(table.size(), reference.size()) << step;
            for (const Ref<Graphic>& graphic : graphics) {
                const auto found = reference.find(graphic.get());
                const int* value = table.find(graphic.get());
                if (found == reference.end())
                    ASSERT_EQ(value, nullptr) << step;
                else
                    ASSERT_TRUE(value && *value == found->second) << step;
            }
        }
    }
    EXPECT_EQ(table.find(nullptr), nullptr);
    table.erase(nullptr); // nothing to erase
}

TEST(GraphicSlotMap, GivesSlotsLowestFirstAndKindsApart)
{
    // The graphics outlive the maps, as the entries of the caches' maps keep theirs.
    const std::vector<Ref<Graphic>> graphics = makeGraphics(6);
    const std::vector<Ref<Graphic>> more = makeGraphics(3);
    GraphicSlotMap<int> first(1);
    GraphicSlotMap<int> second(2);
    for (size_t i = 0; i < graphics.size(); ++i) {
        first[graphics[i].get()] = int(i);
        second[graphics[graphics.size() - 1 - i].get()] = int(100 + i);
    }
    // Entered in order, they lie in order.
    for (size_t i = 1; i < graphics.size(); ++i)
        EXPECT_EQ(first.find(graphics[i].get()) - first.find(graphics[i - 1].get()), 1);
    // Freed slots go to the next graphics lowest first.
    first.erase(graphics[4].get());
    first.erase(graphics[1].get());
    for (const Ref<Graphic>& graphic : more)
        first[graphic.get()] = 7;
    EXPECT_EQ(more[0]->drawingCacheSlot(1), 1);
    EXPECT_EQ(more[1]->drawingCacheSlot(1), 4);
    EXPECT_EQ(more[2]->drawingCacheSlot(1), 6);
    // The other kind saw none of it.
    for (size_t i = 0; i < graphics.size(); ++i)
        ASSERT_TRUE(second.find(graphics[i].get()) && *second.find(graphics[i].get()) == int(100 + graphics.size() - 1 - i));
    for (const Ref<Graphic>& graphic : more)
        EXPECT_EQ(second.find(graphic.get()), nullptr);
    // Emptied, it starts from the first slot again.
    for (const Ref<Graphic>& graphic : graphics)
        second.erase(graphic.get());
    EXPECT_EQ(second.size(), 0u);
    second[more[2].get()] = 1;
    EXPECT_EQ(more[2]->drawingCacheSlot(2), 0);
}

TEST(GraphicSlotMap, LeavesNoSlotBehindWhenItGoes)
{
    const std::vector<Ref<Graphic>> graphics = makeGraphics(3);
    {
        GraphicSlotMap<int> table(0);
        for (const Ref<Graphic>& graphic : graphics)
            table[graphic.get()] = 1;
        table.erase(graphics[1].get());
        EXPECT_EQ(graphics[1]->drawingCacheSlot(0), -1);
    }
    for (const Ref<Graphic>& graphic : graphics)
        EXPECT_EQ(graphic->drawingCacheSlot(0), -1);
    EXPECT_THROW(GraphicSlotMap<int>(Graphic::kDrawingCacheKinds), std::out_of_range);
}
