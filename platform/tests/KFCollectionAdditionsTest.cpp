/*
 * Checks the small helpers that treat Qt lists as object collections, and the dictionary that
 * groups several values under one key. Items are reference-counted objects carrying a number, so
 * the tests can tell identity from equality. Lists are built first, changed in place by the
 * helper, then compared by their numbers or by pointer.
 */
#include "KytoFoundation/KFCollectionAdditions.h"
#include "KytoFoundation/KFMultiValueDictionary.h"
#include "KytoFoundation/KFObject.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

namespace KFCollectionAdditionsTestDetail {
struct Item : KFObject {
    int id;
    explicit Item(int i) : id(i) {}
};
QList<int> ids(const QList<Ref<Item>>& items)
{
    QList<int> out;
    for (const auto& i : items)
        out << i->id;
    return out;
}
} // namespace KFCollectionAdditionsTestDetail

TEST(KFCollectionAdditions, AnyObjectMembershipAndAdding)
{
    using KFCollectionAdditionsTestDetail::Item;
    const Ref<Item> a = makeRef<Item>(1), b = makeRef<Item>(2);
    QList<Ref<Item>> items{a};
    EXPECT_EQ(anyObject(items), a);
    EXPECT_EQ(anyObject(QList<Ref<Item>>()), nullptr);
    EXPECT_TRUE(containsObjectIdenticalTo(items, a.get()));
    EXPECT_FALSE(containsObjectIdenticalTo(items, b.get()));
    EXPECT_FALSE(addObjectIfAbsent(items, a));
    EXPECT_TRUE(addObjectIfAbsent(items, b));
    EXPECT_EQ(items.size(), 2);
    // Strings are matched by value: a separately built "x" counts as present and is not added.
    QStringList names{"x"};
    EXPECT_FALSE(addObjectIfAbsent(names, QString("x")));
}

TEST(KFCollectionAdditions, SortsByTheOrderOfAnotherArray)
{
    using namespace KFCollectionAdditionsTestDetail;
    QList<Ref<Item>> canvas;
    for (int i = 0; i < 5; ++i)
        canvas << makeRef<Item>(i);
    const Ref<Item> strayA = makeRef<Item>(10), strayB = makeRef<Item>(11);
    for (const bool atFront : {true, false}) {
        // Rebuilt on each pass because the sort reorders the list in place. Items 3, 0 and 4 come
        // out in canvas order as 0, 3, 4, while the strays, absent from the canvas, keep their own
        // order, 10 then 11, at the chosen end.
        QList<Ref<Item>> selection{canvas[3], strayA, canvas[0], canvas[4], strayB};
        sortBasedOnOrderInArray(selection, canvas, true, atFront);
        EXPECT_EQ(ids(selection), atFront ? QList<int>({10, 11, 0, 3, 4}) : QList<int>({0, 3, 4, 10, 11}));
    }
    // By equality for values.
    QStringList words{"c", "z", "a"};
    sortBasedOnOrderInArray(words, QStringList{"a", "b", "c"}, false, false);
    EXPECT_EQ(words, (QStringList{"a", "c", "z"}));
}

TEST(KFMultiValueDictionary, GroupsObjectsUnderKeysInOrder)
{
    KFMultiValueDictionary<QString, int> groups;
    groups.addObjectForKey(1, "b");
    groups.addObjectForKey(2, "a");
    groups.addObjectForKey(3, "b");
    // Keys come back in the order they were first added, not sorted, so "b" precedes "a".
    EXPECT_EQ(groups.allKeys(), (std::vector<QString>{"b", "a"}));
    EXPECT_EQ(groups.arrayForKey("b"), (QList<int>{1, 3}));
    EXPECT_EQ(groups.firstObjectForKey("a"), 2);
    EXPECT_TRUE(groups.arrayForKey("none").isEmpty());
    // Removing the last object under a key removes the key too, leaving only "b".
    groups.removeObjectForKey(2, "a");
    EXPECT_FALSE(groups.containsKey("a"));
    EXPECT_EQ(groups.count(), 1);

    // Keys that are objects group by identity.
    using KFCollectionAdditionsTestDetail::Item;
    KFMultiValueDictionary<Ref<Item>, int> byObject;
    const Ref<Item> one = makeRef<Item>(7), twin = makeRef<Item>(7);
    byObject.addObjectForKey(1, one);
    byObject.addObjectForKey(2, twin);
    EXPECT_EQ(byObject.count(), 2);
}
