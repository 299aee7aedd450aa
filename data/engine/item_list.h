#pragma once
// TZItemList: fixed-size items in one memory block, each slot a status byte followed by the item, plus a
// position index that gives the visible order. Sorting and filtering rewrite only the index, so an item's
// address stays put while the list is sorted, filtered or has items deleted; it changes only when the
// capacity changes, when Insert shifts slots, and on Clear.
//
// Capacity grows by the class library's small steps, but the block underneath grows geometrically, so
// filling a list of n items copies O(n) bytes rather than O(n^2 / 100).
//
// Items start 8-byte aligned (the status byte sits directly in front of the item, after padding), so a
// descriptor can be used in place; a slot never holds less than ItemSize + 1 bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/object.h"

// Status byte of a slot.
enum TZItemStatus : std::uint8_t { isFree = 0, isVisible = 1, isFiltered = 2, isDeleted = 3 };

// Actions passed to Notify: after an item is added or inserted, after one is deleted or filtered out.
enum TZItemNotification : int { inAdded = 0, inDeleted = 2 };

class TZItemList : public TObject {
public:
    static constexpr int MaxListSize = 134217727;   // 2^27 - 1: the limit of Count, StoredCount, Capacity

    // An empty list of ItemSize-byte items.
    explicit TZItemList(int ItemSize);
    ~TZItemList() override;
    TZItemList(const TZItemList&) = delete;
    TZItemList& operator=(const TZItemList&) = delete;

    // The item at a visible position; outside 0..Count-1 raises EListError "List Index Error at %d".
    void* Items(int Index) const;
    // The item at a visible position the caller has already checked (0..Count-1).
    void* ItemAtChecked(int Index) const { return ItemOf(order_[static_cast<std::size_t>(Index)]); }
    // The items at visible positions for a loop that reads many of them: the same as ItemAtChecked, with
    // the list's layout read once. Valid until the list changes.
    class TPositions {
    public:
        const char* operator[](int Index) const
        {
            return reinterpret_cast<const char*>(items_ + static_cast<std::size_t>(order_[Index]) * slotSize_);
        }

    private:
        friend class TZItemList;
        TPositions(const std::int32_t* Order, const std::uint8_t* Items, std::size_t SlotSize)
            : order_(Order), items_(Items), slotSize_(SlotSize) {}
        const std::int32_t* order_;
        const std::uint8_t* items_;
        std::size_t slotSize_;
    };
    TPositions Positions() const { return TPositions(order_.data(), block_ + headerSize_, slotSize_); }
    // Appends a new visible item (all zero bytes) and returns it.
    void* Add();
    // A new visible item at Index (0..Count). The item is appended first, so a bad Index raises
    // "List Index Error at %d" with the new item left visible at the end; otherwise its slot moves in
    // front of the slot of the item that held Index, so creation order follows insert positions.
    void* Insert(int Index);
    // Marks the item deleted (it keeps its slot and contents) and drops it from the visible order.
    void* Delete(int Index);
    // IndexOf, then Delete when found; the old position or -1.
    int Remove(void* Item);
    // The visible position of Item, -1 when it is not visible.
    int IndexOf(const void* Item) const;
    void Exchange(int Index1, int Index2);
    // Quicksorts the visible order by OnCompare (not stable) and marks the list Sorted.
    void Sort();
    // Rebuilds the visible order from the visible slots in block order; clears Sorted.
    void ResetOrder();
    // Runs OnFilter over every non-deleted slot in block order (when OnFilter is set); sorts again when
    // Sorted.
    void Filter();
    // Runs OnFilter on one visible item: a rejected item leaves the visible order. Returns false only when
    // a filter is set and accepts the item (callers clamp their position on true).
    bool FilterItem(int Index);
    // Frees the block and the index: Capacity, StoredCount and Count become 0.
    virtual void Clear();
    // Exchanges every item, in every slot and status, the visible order and Sorted with Other, a list of
    // the same item size (else "List Item Size Error at %d"), without copying an item; Changes() and
    // Reorders() of both grow.
    void SwapItems(TZItemList& Other);

    // Slot numbers count slots in creation order, visible or not.
    int SlotOf(const void* Item) const;
    void* SlotItems(int Slot) const;           // the item of a slot (0..StoredCount-1), else nullptr
    TZItemStatus SlotStatus(int Slot) const;   // isFree outside 0..StoredCount-1
    // Appends the item of a filtered-out slot to the visible order without changing its status (the next
    // ResetOrder or Filter decides again); returns its position, -1 when the slot is not filtered out.
    int RevealSlot(int Slot);

    // Grows with every change of the visible order, of a slot, or of an item's contents made through the
    // list or its owner: a result computed over the items stays true while this stays the same.
    std::uint64_t Changes() const { return changes_; }
    // Grows whenever an item leaves the visible order or changes its position in it, but not when items are
    // appended at its end: a result computed over the first positions stays true for them while this
    // stays the same (their contents aside).
    std::uint64_t Reorders() const { return reorders_; }

    int Count() const { return count_; }
    int StoredCount() const { return storedCount_; }
    int Capacity() const { return capacity_; }
    // Below Count, below StoredCount (slots in use would be lost) or above MaxListSize raises
    // "List Capacity Error at %d".
    void SetCapacity(int NewCapacity);
    bool Sorted() const { return sorted_; }
    int ItemSize() const { return itemSize_; }
    // Changes the item size of an empty list; a list holding slots is cleared first.
    void SetItemSize(int NewItemSize);

    // Negative, zero or positive for less, equal, greater.
    std::function<int(void* Item1, void* Item2)> OnCompare;
    // True keeps the item visible.
    std::function<bool(void* Item)> OnFilter;

protected:
    // Counts a change that Changes() must show (the owner's writes into items).
    void Changed() { ++changes_; }
    // Changed(), for a change that may move items already in the visible order.
    void Reordered()
    {
        ++changes_;
        ++reorders_;
    }
    // Changed() when Item lies in the list's block (and then true): a write into a copy elsewhere changes no
    // item.
    bool ChangedAt(const void* Item)
    {
        // addresses as numbers: the item may lie in another block altogether
        const auto at = reinterpret_cast<std::uintptr_t>(Item);
        const auto first = reinterpret_cast<std::uintptr_t>(block_);
        if (at < first || at - first >= static_cast<std::size_t>(physical_) * slotSize_)
            return false;
        ++changes_;
        return true;
    }
    virtual void Grow();
    virtual void Notify(void* Item, int Action) {}
    // Raises EListError with Message's "%d" replaced by Value.
    [[noreturn]] virtual void Error(const char* Message, int Value) const;

private:
    std::uint8_t* SlotBase(int Slot) const { return block_ + static_cast<std::size_t>(Slot) * slotSize_; }
    std::uint8_t* ItemOf(int Slot) const { return SlotBase(Slot) + headerSize_; }
    std::uint8_t& StatusOf(int Slot) const { return SlotBase(Slot)[headerSize_ - 1]; }
    void CheckIndex(int Index) const;
    void RemoveFromOrder(int Index);
    void QuickSort(int L, int R);
    void ComputeSlotSize();
    // Commits the block's pages a step ahead of the slots Add is about to use.
    void PrepareAhead();
    // Gives the block room for NewBytes, keeping the slots in use; false when memory is refused (the block
    // is then unchanged).
    bool ResizeBlock(std::size_t NewBytes);
    void FreeBlock();

    int itemSize_;
    std::size_t headerSize_ = 8;
    std::size_t slotSize_ = 0;
    std::uint8_t* block_ = nullptr;       // physical_ slots (at least Capacity); slots from StoredCount on are unwritten
    int physical_ = 0;
    bool mapped_ = false;                 // block_ is a mapping of its own (MapBlock), else malloc'ed
    std::size_t mappedBytes_ = 0;         // a mapped block's whole size, which may exceed its slots
    std::size_t prepared_ = 0;            // bytes of the block from its start that PrepareAhead has handled
    std::vector<std::int32_t> order_;     // visible order as slot numbers; entries 0..Count-1 used
    int count_ = 0;
    int storedCount_ = 0;
    int capacity_ = 0;
    bool sorted_ = false;
    std::uint64_t changes_ = 0;
    std::uint64_t reorders_ = 0;
};
