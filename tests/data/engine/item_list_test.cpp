#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/engine/item_list.h"
#include "platform/core/exceptions.h"

namespace {

// A list of 4-byte items holding a tag, so tests can read the visible and the creation order.
struct TagList : TZItemList {
    TagList() : TZItemList(sizeof(int)) {}
    int* AddTag(int tag)
    {
        int* p = static_cast<int*>(Add());
        *p = tag;
        return p;
    }
    std::vector<int> Visible() const
    {
        std::vector<int> r;
        for (int i = 0; i < Count(); ++i) r.push_back(*static_cast<int*>(Items(i)));
        return r;
    }
    std::vector<int> Slots() const
    {
        std::vector<int> r;
        for (int s = 0; s < StoredCount(); ++s) r.push_back(*static_cast<int*>(SlotItems(s)));
        return r;
    }
    std::vector<int> Notified;
    void Notify(void* item, int action) override { Notified.push_back(action * 1000 + SlotOf(item)); }
};

void ExpectListError(const std::function<void()>& call, const std::string& message)
{
    try {
        call();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

TEST(ItemList, GrowthSteps)
{
    TagList list;
    std::vector<int> capacities;
    for (int i = 0; i < 600; ++i) {
        int before = list.Capacity();
        list.AddTag(i);
        if (list.Capacity() != before) capacities.push_back(list.Capacity());
    }
    const std::vector<int> firstSteps = {4, 8, 12, 28, 44, 60, 76, 95, 118};
    ASSERT_GE(capacities.size(), firstSteps.size());
    EXPECT_EQ(std::vector<int>(capacities.begin(), capacities.begin() + 9), firstSteps);
    // Past 400 slots every step is 100.
    for (size_t i = 1; i < capacities.size(); ++i) {
        if (capacities[i - 1] > 400) {
            EXPECT_EQ(capacities[i] - capacities[i - 1], 100);
        }
    }
    EXPECT_EQ(list.Capacity() - 100 < 600, true);
    // New items start zeroed and keep their values across growth.
    EXPECT_EQ(*static_cast<int*>(list.Items(599)), 599);
    EXPECT_EQ(*static_cast<int*>(list.Items(0)), 0);
}

TEST(ItemList, CapacityLimits)
{
    TagList list;
    list.AddTag(1);
    list.AddTag(2);
    ExpectListError([&] { list.SetCapacity(1); }, "List Capacity Error at 1");
    ExpectListError([&] { list.SetCapacity(TZItemList::MaxListSize + 1); }, "List Capacity Error at 134217728");
    list.Delete(1);   // the deleted slot is still in use
    ExpectListError([&] { list.SetCapacity(1); }, "List Capacity Error at 1");
    list.SetCapacity(2);
    EXPECT_EQ(list.Capacity(), 2);
    EXPECT_EQ(list.Slots(), (std::vector<int>{1, 2}));
    list.SetCapacity(50);
    int* fresh = static_cast<int*>(list.Add());
    EXPECT_EQ(*fresh, 0);
}

TEST(ItemList, DeleteKeepsSlotAndResetOrderRestoresCreationOrder)
{
    TagList list;
    int* first = list.AddTag(10);
    list.AddTag(20);
    list.AddTag(30);
    list.Exchange(0, 2);
    EXPECT_EQ(list.Visible(), (std::vector<int>{30, 20, 10}));
    EXPECT_EQ(list.Delete(2), first);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.StoredCount(), 3);
    EXPECT_EQ(list.SlotStatus(0), isDeleted);
    EXPECT_EQ(*first, 10);   // contents kept
    EXPECT_EQ(list.IndexOf(first), -1);
    EXPECT_EQ(list.SlotOf(first), 0);
    list.ResetOrder();
    EXPECT_EQ(list.Visible(), (std::vector<int>{20, 30}));
    EXPECT_EQ(list.Remove(list.Items(1)), 1);
    EXPECT_EQ(list.Remove(first), -1);
    // action * 1000 + slot: three additions, then deletions of slot 0 and slot 2.
    EXPECT_EQ(list.Notified, (std::vector<int>{0, 1, 2, 2000, 2002}));
}

TEST(ItemList, InsertPlacesTheSlotBeforeItsNeighbour)
{
    TagList list;
    list.AddTag(1);
    list.AddTag(2);
    int* p = static_cast<int*>(list.Insert(0));
    *p = 99;
    EXPECT_EQ(list.Visible(), (std::vector<int>{99, 1, 2}));
    EXPECT_EQ(list.Slots(), (std::vector<int>{99, 1, 2}));
    list.ResetOrder();
    EXPECT_EQ(list.Visible(), (std::vector<int>{99, 1, 2}));

    // Inserting in a sorted-away order: the slot goes in front of the slot at that position and the index
    // entries pointing behind it follow.
    list.Exchange(0, 2);   // visible 2 1 99
    *static_cast<int*>(list.Insert(1)) = 50;
    EXPECT_EQ(list.Visible(), (std::vector<int>{2, 50, 1, 99}));
    EXPECT_EQ(list.Slots(), (std::vector<int>{99, 50, 1, 2}));
    list.ResetOrder();
    EXPECT_EQ(list.Visible(), (std::vector<int>{99, 50, 1, 2}));
    *static_cast<int*>(list.Insert(list.Count())) = 7;   // at Count: stays last
    EXPECT_EQ(list.Visible().back(), 7);
    EXPECT_EQ(list.Slots().back(), 7);

    // A bad position raises after the new item was appended at the end.
    ExpectListError([&] { list.Insert(9); }, "List Index Error at 9");
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Visible().back(), 0);
    ExpectListError([&] { list.Insert(-1); }, "List Index Error at -1");
    EXPECT_EQ(list.Count(), 7);
}

TEST(ItemList, PositionErrorsLeaveTheListUnchanged)
{
    TagList list;
    list.AddTag(1);
    list.AddTag(2);
    list.OnFilter = [](void*) { return false; };
    const struct {
        std::function<void()> call;
        const char* message;
    } rows[] = {
        {[&] { list.Items(2); }, "List Index Error at 2"},
        {[&] { list.Items(-1); }, "List Index Error at -1"},
        {[&] { list.Delete(2); }, "List Index Error at 2"},
        {[&] { list.Exchange(5, 7); }, "List Index Error at 5"},   // the first index is tested first
        {[&] { list.Exchange(0, 7); }, "List Index Error at 7"},
        {[&] { list.FilterItem(2); }, "List Index Error at 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        ExpectListError(row.call, row.message);
        EXPECT_EQ(list.Visible(), (std::vector<int>{1, 2}));
        EXPECT_EQ(list.StoredCount(), 2);
    }
}

TEST(ItemList, SortFilterAndReveal)
{
    TagList list;
    for (int v : {5, 3, 8, 1, 9, 2}) list.AddTag(v);
    list.OnCompare = [](void* a, void* b) { return *static_cast<int*>(a) - *static_cast<int*>(b); };
    int* eight = static_cast<int*>(list.Items(2));
    list.Sort();
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.Visible(), (std::vector<int>{1, 2, 3, 5, 8, 9}));
    EXPECT_EQ(*eight, 8);   // sorting never moves items
    EXPECT_EQ(list.IndexOf(eight), 4);

    // A filter rejecting everything hides all; accepting all brings them back, sorted again.
    list.OnFilter = [](void*) { return false; };
    list.Filter();
    EXPECT_EQ(list.Count(), 0);
    for (int s = 0; s < list.StoredCount(); ++s) EXPECT_EQ(list.SlotStatus(s), isFiltered);
    list.OnFilter = [](void*) { return true; };
    list.Filter();
    EXPECT_EQ(list.Visible(), (std::vector<int>{1, 2, 3, 5, 8, 9}));
    list.ResetOrder();
    EXPECT_FALSE(list.Sorted());
    list.Filter();
    EXPECT_EQ(list.Visible(), (std::vector<int>{5, 3, 8, 1, 9, 2}));   // creation order when not sorted

    // Deleted slots stay out of every filter pass.
    list.Delete(0);
    list.Filter();
    EXPECT_EQ(list.Visible(), (std::vector<int>{3, 8, 1, 9, 2}));
    EXPECT_EQ(list.SlotStatus(0), isDeleted);

    // FilterItem: true means "clamp your position".
    list.OnFilter = [](void* p) { return *static_cast<int*>(p) % 2 == 0; };
    EXPECT_TRUE(list.FilterItem(0));    // 3 is rejected
    EXPECT_EQ(list.Visible(), (std::vector<int>{8, 1, 9, 2}));
    EXPECT_FALSE(list.FilterItem(0));   // 8 is accepted
    list.OnFilter = nullptr;
    EXPECT_TRUE(list.FilterItem(0));    // no filter: the item stays
    EXPECT_EQ(list.Count(), 4);

    // A filtered-out slot can be revealed at the end; the next order rebuild hides it again.
    int slotOfThree = 1;
    ASSERT_EQ(list.SlotStatus(slotOfThree), isFiltered);
    EXPECT_EQ(list.RevealSlot(slotOfThree), 4);
    EXPECT_EQ(list.RevealSlot(slotOfThree), -1);
    EXPECT_EQ(list.Visible().back(), 3);
    list.ResetOrder();
    EXPECT_EQ(list.Visible(), (std::vector<int>{8, 1, 9, 2}));
}

TEST(ItemList, SortSurvivesAComparatorThatIsNoOrder)
{
    TagList list;
    for (int i = 0; i < 50; ++i) list.AddTag(i);
    list.OnCompare = [](void*, void*) { return -1; };   // "less" whatever it is given
    list.Sort();
    EXPECT_EQ(list.Count(), 50);
    std::vector<int> seen = list.Visible();
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);   // a permutation, nothing lost or duplicated
}

TEST(ItemList, ClearAndItemSize)
{
    TagList list;
    list.AddTag(1);
    list.OnCompare = [](void*, void*) { return 0; };
    list.Sort();
    list.Clear();
    EXPECT_EQ(list.Count() + list.StoredCount() + list.Capacity(), 0);
    EXPECT_TRUE(list.Sorted());   // flags and events survive Clear
    EXPECT_TRUE(static_cast<bool>(list.OnCompare));
    EXPECT_EQ(list.SlotItems(0), nullptr);

    TZItemList wide(100);
    for (int i = 0; i < 10; ++i) std::memset(wide.Add(), i, 100);
    EXPECT_EQ(static_cast<unsigned char*>(wide.Items(7))[99], 7);
    wide.SetItemSize(3);
    EXPECT_EQ(wide.StoredCount(), 0);
    EXPECT_EQ(wide.ItemSize(), 3);
    EXPECT_EQ(wide.SlotOf(nullptr), -1);
}

}  // namespace
