// TZItemList with a block of many megabytes, where pages are committed ahead of the items being added.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "data/engine/item_list.h"

namespace {

constexpr int kItemSize = 100;

std::uint8_t Pattern(int item, int byte) { return static_cast<std::uint8_t>(item * 7 + byte); }

// Adds Count items, each filled with its own pattern (numbered on from First); reports the first new item that
// was not all zero.
int FillAndFindDirty(TZItemList& list, int count, int first = 0)
{
    int dirty = -1;
    for (int i = first; i < first + count; ++i) {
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

// Whether every page of [First, Last) is resident, i.e. was committed before anyone asked for it here.
bool AllResident(const void* First, const void* Last)
{
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(First) + page - 1) & ~(page - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(Last) & ~(page - 1);
    if (to <= from) return false;
    std::vector<unsigned char> resident((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0) return false;
    for (unsigned char r : resident)
        if ((r & 1) == 0) return false;
    return true;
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

// A list filled again after a large list was emptied (a result opened again, or a new list for the next
// result) writes into the pages that list had committed, instead of fresh pages that the system must
// fault in and clear; its new items still start zero, whatever the old owner wrote there.
TEST(ItemListLarge, AListFilledAgainReusesThePagesOfAnEmptiedOneAndItsItemsStartZero)
{
    constexpr int count = 200000;   // about 22 MB of slots
    struct Case {
        const char* name;
        std::function<TZItemList&(std::unique_ptr<TZItemList>&)> refill;   // empties the first list, gives the next
    };
    const Case cases[] = {
        {"the same list emptied",
         [](std::unique_ptr<TZItemList>& first) -> TZItemList& {
             first->Clear();
             return *first;
         }},
        {"a new list after the first is freed",
         [](std::unique_ptr<TZItemList>& first) -> TZItemList& {
             first = std::make_unique<TZItemList>(kItemSize);
             return *first;
         }},
    };
    for (const Case& c : cases) {
        auto first = std::make_unique<TZItemList>(kItemSize);
        ASSERT_EQ(FillAndFindDirty(*first, count), -1) << c.name;
        TZItemList& next = c.refill(first);

        // half filled, the list's block lies far beyond what a fresh block would have committed ahead
        ASSERT_EQ(FillAndFindDirty(next, count / 2), -1) << c.name;
        const auto* base = static_cast<const char*>(next.SlotItems(0));
        const std::size_t slot = static_cast<const char*>(next.SlotItems(1)) - base;
        const char* written = base + (count / 2) * slot;
        EXPECT_TRUE(AllResident(written + (std::size_t(4) << 20), base + (count - 1) * slot)) << c.name;

        // the rest of the items start zero too, in pages the first list wrote its own bytes into
        EXPECT_EQ(FillAndFindDirty(next, count - count / 2, count / 2), -1) << c.name;
        EXPECT_EQ(FirstWrongItem(next), -1) << c.name;
    }
}
