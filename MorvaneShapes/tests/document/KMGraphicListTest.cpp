#include "TestSupport.h"

#include "document/KMGraphicList.h"
#include "graphics/Graphic.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Long random runs of insertions and removals, enough to split chunks and fold them together
// again, against a plain list: the same order, and every graphic finds its index.
TEST(KMGraphicList, MatchesAPlainListThroughSplitsAndMerges)
{
    const int runs = TestSupport::randomCaseCount(4);
    for (int run = 0; run < runs; ++run) {
        std::mt19937 random(unsigned(run) + 77);
        KMGraphicList list;
        QList<Ref<Graphic>> reference;
        const auto check = [&] {
            ASSERT_EQ(list.count(), reference.size());
            ASSERT_EQ(list.toList(), reference);
            for (qsizetype i = 0; i < reference.size(); i += 1 + reference.size() / 97) {
                ASSERT_EQ(list.indexOf(reference[i].get()), i);
                ASSERT_EQ(list.at(i), reference[i].get());
            }
            // A walk over a sparse ascending set of indexes (gaps longer than a chunk too, and
            // the last index) meets the graphics at them, in order.
            std::vector<qsizetype> indexes;
            for (qsizetype i = random() % 3; i < reference.size(); i += 1 + qsizetype(random() % (i % 5 == 0 ? 700 : 4)))
                indexes.push_back(i);
            if (!reference.isEmpty() && (indexes.empty() || indexes.back() != reference.size() - 1))
                indexes.push_back(reference.size() - 1);
            std::vector<Graphic*> met;
            list.forEachAt(indexes.data(), indexes.data() + indexes.size(), [&](Graphic* g) { met.push_back(g); });
            ASSERT_EQ(met.size(), indexes.size());
            for (size_t k = 0; k < indexes.size(); ++k)
                ASSERT_EQ(met[k], reference[indexes[k]].get()) << indexes[k];
        };
        // Grow to a few thousand, shrink to a few, grow again.
        for (int phase = 0; phase < 3; ++phase) {
            const bool growing = phase != 1;
            for (int step = 0; step < 3000; ++step) {
                const qsizetype n = reference.size();
                if (growing || n == 0 || random() % 8 == 0) {
                    const qsizetype at = std::uniform_int_distribution<qsizetype>(0, n)(random);
                    Ref<Graphic> g = makeRef<Graphic>();
                    // Some at the end the way a canvas being read adds them.
                    if (at == n || random() % 4 == 0) {
                        reference.append(g);
                        list.append(std::move(g));
                    } else {
                        list.insert(at, g);
                        reference.insert(at, g);
                    }
                } else {
                    const qsizetype at = std::uniform_int_distribution<qsizetype>(0, n - 1)(random);
                    EXPECT_EQ(list.takeAt(at), reference.takeAt(at));
                }
                if (step % 500 == 0)
                    check();
            }
            check();
        }
        Ref<Graphic> outsider = makeRef<Graphic>();
        EXPECT_EQ(list.indexOf(outsider.get()), -1);
        EXPECT_EQ(list.at(list.count()), nullptr);
        Graphic* kept = reference.first().get();
        list.clear();
        EXPECT_FALSE(kept->isInGraphicsList());
    }
}
