// TZItemList with a block of many megabytes, where pages are committed ahead of the items being added.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "data/engine/item_list.h"

namespace {

constexpr int kItemSize = 100;

std::uint8_t Pattern(int item, int byte) { return static_cast<std::uint8_t>(item * 7 + byte); }

// Adds Count items, each filled with its own pattern; reports the first new item that was not all zero.
int FillAndFindDirty(TZItemList& list, int count)
{
    int dirty = -1;
    for (int i = 0; i < count; ++i) {
        auto* item = static_cast<std::uint8_t*>(list.Add());
        for (int b = 0; b < kItemSize && dirty < 0; ++b)
            if (item[b] != 0) dirty = i;
        for (int b = 0; b < kItemSize; ++b) item[b] = Pattern(i, b);
    }
    return dirty;
}

int FirstWrongItem(const TZItemList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const auto* item = static_cast<const std::uint8_t*>(list.Items(i));
        for (int b = 0; b < kItemSize; ++b)
            if (item[b] != Pattern(i, b)) return i;
    }
    return -1;
}

// How many mappings of the process cover [First, Last]: 1 when the range lies in one mapping.
int MappingsCovering(const void* First, const void* Last)
{
    const auto first = reinterpret_cast<std::uintptr_t>(First);
    const auto last = reinterpret_cast<std::uintptr_t>(Last);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int covering = 0;
    while (std::getline(maps, line)) {
        unsigned long long begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &begin, &end) != 2) continue;
        if (end > first && begin <= last) ++covering;
    }
    return covering;
}

} // namespace

TEST(ItemListLarge, ItemsStartZeroAndKeepTheirBytesThroughGrowthClearAndRefill)
{
    TZItemList list(kItemSize);
    const int count = 200000;   // about 22 MB of slots, grown step by step
    EXPECT_EQ(FillAndFindDirty(list, count), -1);
    EXPECT_EQ(FirstWrongItem(list), -1);

    // a cleared list starts committing again from the start of its new, smaller block
    list.Clear();
    list.SetCapacity(count / 2);
    EXPECT_EQ(FillAndFindDirty(list, count), -1);
    EXPECT_EQ(FirstWrongItem(list), -1);
    EXPECT_EQ(list.Count(), count);
}

// A large block must stay one mapping while it fills: one split into several (by advice on a part of it)
// can no longer be remapped, and every growth then copies all the slots filled so far.
TEST(ItemListLarge, AGrowingBlockStaysOneMapping)
{
    TZItemList list(kItemSize);
    for (const int count : {50000, 150000, 400000}) {
        while (list.Count() < count) list.Add();
        EXPECT_EQ(MappingsCovering(list.SlotItems(0), list.SlotItems(count - 1)), 1) << count << " items";
    }
}

TEST(ItemListLarge, ALargeBlockKeepsItsItemsWhenShrunkAndWhenItemsAreInsertedAtTheFront)
{
    TZItemList list(kItemSize);
    const int count = 300000;
    EXPECT_EQ(FillAndFindDirty(list, count), -1);
    // grown far beyond its items, then shrunk back to them
    list.SetCapacity(count * 4);
    EXPECT_EQ(FirstWrongItem(list), -1);
    list.SetCapacity(count);
    EXPECT_EQ(FirstWrongItem(list), -1);

    // an insert at the front shifts every slot of the block by one
    auto* front = static_cast<std::uint8_t*>(list.Insert(0));
    for (int b = 0; b < kItemSize; ++b) EXPECT_EQ(front[b], 0) << "byte " << b;
    for (int i = 1; i < list.Count(); i += 997) {
        const auto* item = static_cast<const std::uint8_t*>(list.Items(i));
        ASSERT_EQ(item[0], Pattern(i - 1, 0)) << "item " << i;
        ASSERT_EQ(item[kItemSize - 1], Pattern(i - 1, kItemSize - 1)) << "item " << i;
    }

    // a small capacity after Clear takes a small block again, and a refill grows it back
    list.Clear();
    list.SetCapacity(10);
    EXPECT_EQ(FillAndFindDirty(list, count), -1);
    EXPECT_EQ(FirstWrongItem(list), -1);
}
