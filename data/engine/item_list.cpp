#include "data/engine/item_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/core/exceptions.h"
#include "platform/core/memory_pages.h"

TZItemList::TZItemList(int ItemSize) : itemSize_(ItemSize < 0 ? 0 : ItemSize)
{
    ComputeSlotSize();
}

TZItemList::~TZItemList()
{
    TZItemList::Clear();
}

void TZItemList::ComputeSlotSize()
{
    slotSize_ = headerSize_ + (static_cast<std::size_t>(itemSize_) + 7) / 8 * 8;
}

void TZItemList::SetItemSize(int NewItemSize)
{
    Changed();
    if (storedCount_ > 0 || capacity_ > 0) Clear();
    itemSize_ = NewItemSize < 0 ? 0 : NewItemSize;
    ComputeSlotSize();
}

void TZItemList::Error(const char* Message, int Value) const
{
    std::string text = Message;
    std::size_t p = text.find("%d");
    if (p != std::string::npos) text.replace(p, 2, std::to_string(Value));
    throw EListError(text);
}

void TZItemList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= count_) Error("List Index Error at %d", Index);
}

void* TZItemList::Items(int Index) const
{
    CheckIndex(Index);
    return ItemOf(order_[Index]);
}

void TZItemList::Grow()
{
    int step = capacity_ > 64 ? capacity_ / 4 : (capacity_ > 8 ? 16 : 4);
    if (step > 100) step = 100;
    int next = capacity_ + step;
    if (next > MaxListSize && capacity_ < MaxListSize) next = MaxListSize;
    SetCapacity(next);
}

void TZItemList::SetCapacity(int NewCapacity)
{
    Changed();
    // Slots in use above the new capacity would take visible or filtered items with them, so a capacity
    // below StoredCount is refused like one below Count.
    if (NewCapacity < count_ || NewCapacity < storedCount_ || NewCapacity > MaxListSize)
        Error("List Capacity Error at %d", NewCapacity);
    if (NewCapacity == capacity_) return;
    if (NewCapacity == 0) {
        FreeBlock();
        order_.clear();
        order_.shrink_to_fit();
        capacity_ = 0;
        return;
    }
    // Slots beyond StoredCount are never read, so the grown tail is left as it comes: Add zeroes a slot
    // when it first takes it. Zero-filling here would touch (and so commit) every page of capacity that
    // may never be used, which costs more than the rows themselves for a large result.
    int physical = physical_;
    if (NewCapacity > physical_)
        physical = std::min(MaxListSize, std::max(NewCapacity, physical_ + physical_ / 2));
    else if (NewCapacity < physical_ / 2)
        physical = NewCapacity;
    if (physical != physical_) {
        const std::size_t newBytes = static_cast<std::size_t>(physical) * slotSize_;
        try {
            if (static_cast<std::size_t>(physical) > order_.capacity()) order_.reserve(static_cast<std::size_t>(physical));
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory("Out of memory");
        }
        if (!ResizeBlock(newBytes)) throw EOutOfMemory("Out of memory");
        physical_ = physical;
        prepared_ = std::min(prepared_, newBytes);
    }
    capacity_ = NewCapacity;
}

void* TZItemList::Add()
{
    Changed();
    if (storedCount_ >= capacity_) Grow();
    if (count_ + 1 > MaxListSize) Error("List Count Error at %d", count_ + 1);
    const int slot = storedCount_;
    if (static_cast<std::size_t>(slot + 1) * slotSize_ > prepared_) PrepareAhead();
    std::memset(SlotBase(slot), 0, slotSize_);
    StatusOf(slot) = isVisible;
    order_.push_back(slot);
    ++count_;
    ++storedCount_;
    void* item = ItemOf(slot);
    Notify(item, inAdded);
    return item;
}

void* TZItemList::Insert(int Index)
{
    const int oldCount = count_;
    void* item = Add();
    if (Index < 0 || Index > oldCount) Error("List Index Error at %d", Index);
    if (Index < oldCount) {
        Reordered();
        // Move the new slot (the last one) in front of the slot that held position Index: the slots in
        // between shift up by one, and so do the index entries that point at them.
        const int newSlot = storedCount_ - 1;
        const int target = order_[Index];
        std::memmove(SlotBase(target + 1), SlotBase(target), static_cast<std::size_t>(newSlot - target) * slotSize_);
        std::memset(SlotBase(target), 0, slotSize_);
        StatusOf(target) = isVisible;
        for (int i = 0; i < count_ - 1; ++i)
            if (order_[i] >= target && order_[i] < newSlot) ++order_[i];
        order_.pop_back();
        order_.insert(order_.begin() + Index, target);
        item = ItemOf(target);
    }
    Notify(item, inAdded);
    return item;
}

void TZItemList::RemoveFromOrder(int Index)
{
    Reordered();
    order_.erase(order_.begin() + Index);
    --count_;
}

void* TZItemList::Delete(int Index)
{
    Changed();
    CheckIndex(Index);
    const int slot = order_[Index];
    StatusOf(slot) = isDeleted;
    RemoveFromOrder(Index);
    void* item = ItemOf(slot);
    Notify(item, inDeleted);
    return item;
}

int TZItemList::Remove(void* Item)
{
    int index = IndexOf(Item);
    if (index >= 0) Delete(index);
    return index;
}

int TZItemList::SlotOf(const void* Item) const
{
    const auto* p = static_cast<const std::uint8_t*>(Item);
    if (!block_ || !p || p < block_ + headerSize_) return -1;
    const std::size_t offset = static_cast<std::size_t>(p - block_) - headerSize_;
    if (offset % slotSize_ != 0) return -1;
    const std::size_t slot = offset / slotSize_;
    return slot < static_cast<std::size_t>(storedCount_) ? static_cast<int>(slot) : -1;
}

void* TZItemList::SlotItems(int Slot) const
{
    return Slot >= 0 && Slot < storedCount_ ? ItemOf(Slot) : nullptr;
}

TZItemStatus TZItemList::SlotStatus(int Slot) const
{
    return Slot >= 0 && Slot < storedCount_ ? static_cast<TZItemStatus>(StatusOf(Slot)) : isFree;
}

int TZItemList::IndexOf(const void* Item) const
{
    const int slot = SlotOf(Item);
    if (slot < 0) return -1;
    for (int i = 0; i < count_; ++i)
        if (order_[i] == slot) return i;
    return -1;
}

void TZItemList::Exchange(int Index1, int Index2)
{
    Reordered();
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(order_[Index1], order_[Index2]);
}

void TZItemList::QuickSort(int L, int R)
{
    int I, J;
    do {
        I = L;
        J = R;
        void* pivot = ItemOf(order_[(L + R) >> 1]);
        do {
            // The bounds keep a comparator that is not a strict order from running off the range.
            while (I < R && OnCompare(ItemOf(order_[I]), pivot) < 0) ++I;
            while (J > L && OnCompare(ItemOf(order_[J]), pivot) > 0) --J;
            if (I <= J) {
                std::swap(order_[I], order_[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J) QuickSort(L, J);
        L = I;
    } while (I < R);
}

void TZItemList::Sort()
{
    Reordered();
    if (count_ > 0 && OnCompare) QuickSort(0, count_ - 1);
    sorted_ = true;
}

void TZItemList::ResetOrder()
{
    Reordered();
    // Count follows the rebuilt order, so an item revealed while filtered out drops out again here.
    order_.clear();
    for (int slot = 0; slot < storedCount_; ++slot)
        if (StatusOf(slot) == isVisible) order_.push_back(slot);
    count_ = static_cast<int>(order_.size());
    sorted_ = false;
}

void TZItemList::Filter()
{
    Reordered();
    if (!OnFilter) return;
    order_.clear();
    for (int slot = 0; slot < storedCount_; ++slot) {
        std::uint8_t& status = StatusOf(slot);
        if (status == isDeleted || status == isFree) continue;
        if (OnFilter(ItemOf(slot))) {
            status = isVisible;
            order_.push_back(slot);
        } else {
            status = isFiltered;
        }
    }
    count_ = static_cast<int>(order_.size());
    if (sorted_) Sort();
}

bool TZItemList::FilterItem(int Index)
{
    Changed();
    CheckIndex(Index);
    if (!OnFilter) return true;
    const int slot = order_[Index];
    void* item = ItemOf(slot);
    if (OnFilter(item)) return false;
    StatusOf(slot) = isFiltered;
    RemoveFromOrder(Index);
    Notify(item, inDeleted);
    return true;
}

int TZItemList::RevealSlot(int Slot)
{
    Changed();
    if (SlotStatus(Slot) != isFiltered) return -1;
    if (std::find(order_.begin(), order_.end(), Slot) != order_.end()) return -1;
    order_.push_back(Slot);
    return count_++;
}

namespace {

// A step of committing pages ahead, and a huge page.
constexpr std::size_t kCommitStep = std::size_t(2) << 20;
// Blocks from this size on are mappings of their own: they grow by remapping their pages, never by copying
// them, and take huge pages where the system allows, so that filling them costs a fault per huge page.
constexpr std::size_t kMappedFrom = 4 * kCommitStep;

} // namespace

bool TZItemList::ResizeBlock(std::size_t NewBytes)
{
    const std::size_t oldBytes = static_cast<std::size_t>(physical_) * slotSize_;
    if (mapped_) {
        // a block handed out again whole may hold the room already
        if (NewBytes > oldBytes && NewBytes <= mappedBytes_) return true;
        char* moved = RemapBlock(reinterpret_cast<char*>(block_), mappedBytes_, NewBytes);
        if (moved == nullptr) return false;
        block_ = reinterpret_cast<std::uint8_t*>(moved);
        mappedBytes_ = MappedBlockSize(NewBytes);
        return true;
    }
    if (NewBytes >= kMappedFrom) {
        std::size_t size = 0;
        char* mapped = MapBlock(NewBytes, size);
        if (mapped == nullptr) return false;
        // only the slots in use are ever read
        const std::size_t used = static_cast<std::size_t>(storedCount_) * slotSize_;
        if (used > 0) std::memcpy(mapped, block_, used);
        std::free(block_);
        block_ = reinterpret_cast<std::uint8_t*>(mapped);
        mapped_ = true;
        mappedBytes_ = size;
        prepared_ = used;
        return true;
    }
    void* grown = std::realloc(block_, NewBytes);
    if (!grown) return false;
    block_ = static_cast<std::uint8_t*>(grown);
    return true;
}

void TZItemList::FreeBlock()
{
    if (mapped_)
        UnmapBlock(reinterpret_cast<char*>(block_), mappedBytes_);
    else
        std::free(block_);
    block_ = nullptr;
    mapped_ = false;
    mappedBytes_ = 0;
    prepared_ = 0;
    physical_ = 0;
}

void TZItemList::PrepareAhead()
{
    // A large list is filled slot by slot; committing its pages a few hundred at a time costs far less
    // than one page fault per page, and commits at most one step beyond the slots in use. Only a mapped
    // block (a large one) is committed ahead, in whole huge pages from its huge-page boundary; a malloc'ed
    // one takes no advice at all (advice on part of it would split its mapping, and realloc would then copy
    // it).
    const std::size_t blockBytes = static_cast<std::size_t>(physical_) * slotSize_;
    std::size_t next = prepared_ + kCommitStep;
    if (mapped_) {
        next -= next % kCommitStep;
        CommitPages(reinterpret_cast<char*>(block_), mappedBytes_, prepared_, next);
    }
    prepared_ = std::min(blockBytes, next);
}

void TZItemList::SwapItems(TZItemList& Other)
{
    if (Other.itemSize_ != itemSize_) Error("List Item Size Error at %d", Other.itemSize_);
    Reordered();
    Other.Reordered();
    std::swap(block_, Other.block_);
    std::swap(physical_, Other.physical_);
    std::swap(mapped_, Other.mapped_);
    std::swap(mappedBytes_, Other.mappedBytes_);
    std::swap(prepared_, Other.prepared_);
    std::swap(order_, Other.order_);
    std::swap(count_, Other.count_);
    std::swap(storedCount_, Other.storedCount_);
    std::swap(capacity_, Other.capacity_);
    std::swap(sorted_, Other.sorted_);
}

void TZItemList::Clear()
{
    Reordered();
    FreeBlock();
    order_.clear();
    order_.shrink_to_fit();
    capacity_ = 0;
    storedCount_ = 0;
    count_ = 0;
}
