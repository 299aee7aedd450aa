// TZItemList with a block of many megabytes, where pages are committed ahead of the items being added.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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
