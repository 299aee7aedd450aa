/*
 * Keeps untyped pointers in a vector, beside a capacity figure of its own that Grow raises in
 * steps. Where an item is added, replaced or taken out with a notification, the vector is altered
 * first, so an override of Notify sees the list in its new state. Exchange, Move, Sort and Pack
 * report nothing.
 */
#include "platform/core/list.h"

#include <string>

#include "platform/core/exceptions.h"

void TList::Error(const char* Format, int Value)
{
    std::string msg = Format;
    size_t p = msg.find("%d");
    if (p != std::string::npos) msg.replace(p, 2, std::to_string(Value));
    throw EListError(msg);
}

// Starting from empty, repeated Add takes the capacity through 4, 8, 12, 28, 44, 60, 76 and 95.
void TList::Grow()
{
    // The class library's growth steps: 4 below 8 entries, 16 below 64, a quarter above.
    int delta = capacity_ > 64 ? capacity_ / 4 : (capacity_ > 8 ? 16 : 4);
    SetCapacity(capacity_ + delta);
}

int TList::Add(void* Item)
{
    int index = Count();
    if (index == capacity_) Grow();
    items_.push_back(Item);
    Notify(Item, lnAdded);
    return index;
}

void TList::Insert(int Index, void* Item)
{
    if (Index < 0 || Index > Count()) Error(SListIndexError, Index);
    if (Count() == capacity_) Grow();
    items_.insert(items_.begin() + Index, Item);
    Notify(Item, lnAdded);
}

// A nullptr entry goes without a notification, though Add and Insert announce one.
void TList::Delete(int Index)
{
    if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
    void* item = items_[Index];
    items_.erase(items_.begin() + Index);
    if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* Item)
{
    int index = IndexOf(Item);
    if (index >= 0) Delete(index);
    return index;
}

void* TList::Extract(void* Item)
{
    int index = IndexOf(Item);
    if (index < 0) return nullptr;
    // Erased here and not through Delete, which would report lnDeleted.
    items_.erase(items_.begin() + index);
    Notify(Item, lnExtracted);
    return Item;
}

int TList::IndexOf(void* Item) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[i] == Item) return i;
    return -1;
}

void TList::Exchange(int Index1, int Index2)
{
    if (Index1 < 0 || Index1 >= Count()) Error(SListIndexError, Index1);
    if (Index2 < 0 || Index2 >= Count()) Error(SListIndexError, Index2);
    std::swap(items_[Index1], items_[Index2]);
}

void TList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex) return;
    if (NewIndex < 0 || NewIndex >= Count()) Error(SListIndexError, NewIndex);
    if (CurIndex < 0 || CurIndex >= Count()) Error(SListIndexError, CurIndex);
    void* item = items_[CurIndex];
    items_.erase(items_.begin() + CurIndex);
    // NewIndex counts in the list without the item, so the item ends up exactly there: A B C D
    // with Move(0, 2) becomes B C A D.
    items_.insert(items_.begin() + NewIndex, item);
}

void TList::Clear()
{
    // The count goes first, as SetCapacity raises for a capacity below Count.
    SetCount(0);
    SetCapacity(0);
}

void TList::Pack()
{
    // Runs from the end, so an erase shifts only entries already looked at.
    for (int i = Count() - 1; i >= 0; --i)
        if (!items_[i]) items_.erase(items_.begin() + i);
}

void TList::Sort(const TListSortCompare& Compare)
{
    if (Count() < 2 || !Compare) return;
    // The class library's quicksort (not stable), so equal items end up where its callers expect them.
    auto quickSort = [&](auto& self, int L, int R) -> void {
        int I, J;
        do {
            I = L;
            J = R;
            void* pivot = items_[(L + R) >> 1];
            do {
                // The bounds keep a comparator that is not a strict order from running off the range.
                while (I < R && Compare(items_[I], pivot) < 0) ++I;
                while (J > L && Compare(items_[J], pivot) > 0) --J;
                if (I <= J) {
                    std::swap(items_[I], items_[J]);
                    ++I;
                    --J;
                }
            } while (I <= J);
            if (L < J) self(self, L, J);
            // Only the left part recurses; the right part is sorted by another round of this loop.
            L = I;
        } while (I < R);
    };
    quickSort(quickSort, 0, Count() - 1);
}

void* TList::First() const
{
    return Get(0);
}

void* TList::Last() const
{
    // On an empty list this raises for position -1.
    return Get(Count() - 1);
}

void* TList::Get(int Index) const
{
    if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
    return items_[Index];
}

void TList::Put(int Index, void* Item)
{
    if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
    void* old = items_[Index];
    if (old == Item) return;
    items_[Index] = Item;
    if (old) Notify(old, lnDeleted);
    if (Item) Notify(Item, lnAdded);
}

void TList::SetCount(int NewCount)
{
    if (NewCount < 0) Error("List count out of bounds (%d)", NewCount);
    if (NewCount > capacity_) SetCapacity(NewCount);
    while (Count() > NewCount) Delete(Count() - 1);
    // Shrinking went through Delete, last entry first, with its notifications; the nullptr entries
    // added by growing get none.
    items_.resize(NewCount, nullptr);
}

void TList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < Count()) Error("List capacity out of bounds (%d)", NewCapacity);
    // Records what was asked for; the vector may hold more room, since shrink_to_fit is only a
    // request.
    capacity_ = NewCapacity;
    if (NewCapacity < static_cast<int>(items_.capacity()))
        items_.shrink_to_fit();
    else
        items_.reserve(NewCapacity);
}
