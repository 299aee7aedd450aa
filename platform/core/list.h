#pragma once
// TList: the class library's list of untyped pointers. It owns nothing it points to.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/object.h"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// Negative, zero or positive for Item1 less than, equal to or greater than Item2.
using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

class TList : public TObject {
public:
    TList() = default;
    ~TList() override = default;

    // Positions count from 0. Every positional access outside 0..Count-1 raises EListError
    // "List index out of bounds (%d)" with the position and leaves the list unchanged.
    int Add(void* Item);                      // appends; returns the new position
    void Insert(int Index, void* Item);       // Index may equal Count
    void Delete(int Index);
    int Remove(void* Item);                   // deletes the first occurrence; its old position or -1
    void* Extract(void* Item);                // Remove without notifying lnDeleted; the item or nullptr
    int IndexOf(void* Item) const;            // first position of Item, -1 when absent
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    void Clear();                             // Count and Capacity become 0
    void Pack();                              // drops every nullptr entry
    void Sort(const TListSortCompare& Compare);   // quicksort, not stable
    void* First() const;                      // Items[0]
    void* Last() const;                       // Items[Count-1]

    void* Get(int Index) const;
    void Put(int Index, void* Item);
    void* operator[](int Index) const { return Get(Index); }

    int Count() const { return static_cast<int>(items_.size()); }
    // Setting Count grows with nullptr entries or truncates; below 0 raises "List count out of bounds (%d)".
    void SetCount(int NewCount);
    int Capacity() const { return capacity_; }
    // Below Count raises EListError "List capacity out of bounds (%d)".
    void SetCapacity(int NewCapacity);

    // The raw entries, for fast iteration.
    const std::vector<void*>& List() const { return items_; }

protected:
    // Called after an item is added and before one is deleted or extracted.
    virtual void Notify(void* Item, TListNotification Action) {}
    [[noreturn]] static void Error(const char* Format, int Value);

private:
    void Grow();
    std::vector<void*> items_;
    int capacity_ = 0;
};
