#pragma once
// TBookmarkList: the selected records of a data grid (its SelectedRows).
//
// A selection names its records by identity, never by position, and never grows by itself. Records are
// named by bookmark, which names one record for as long as the dataset does not read its records anew.
// Records selected one by one are an ordered set (membership in O(log n)). "Select All" takes the records
// in view at that moment as one sorted array of packed bookmarks (a million records: 8 MB, one allocation)
// and the records deselected since as a set beside it; a record that arrives later (an insert, a row
// fetched later, a record a changed filter shows again) is in neither, so it is not selected. When the
// dataset reads its records anew (Refresh), the selected records are carried over by their unique key
// values; a record without one (a table without a unique key) leaves the selection.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/db/db_types.h"

class TCustomDBGrid;
class TDataSet;

class TBookmarkList {
public:
    explicit TBookmarkList(TCustomDBGrid* Grid) : grid_(Grid) {}
    // The selected records in view. With a "Select All" behind it, counted by a walk over the records in
    // view (without moving the dataset).
    int Count() const;
    // True when no record is selected; cheap, unlike Count (records deleted behind the list's back may
    // still count as selected here).
    bool Empty() const { return items_.empty() && removed_.size() >= bulk_.size(); }
    bool Contains(const TBookmark& Bookmark) const;
    // The current record's membership.
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool Value);
    void Insert(const TBookmark& Bookmark);
    void Remove(const TBookmark& Bookmark);
    void Clear();
    // Selects the records in view now, and only those.
    void SelectAll();
    // The selected bookmarks: the set's order for records selected one by one, the dataset's order (of the
    // records in view) once "Select All" was used.
    std::vector<TBookmark> Bookmarks() const;
    // Deletes every selected record in view from the dataset (controls disabled meanwhile) and empties the
    // list.
    void Delete();
    // Drops bookmarks whose records no longer exist; true when one was dropped.
    bool Refresh();
    // Around the dataset's reading its records anew: before it, the selection is kept as key values
    // (nothing shows selected meanwhile); after it, the records with those keys are selected again.
    void RecordsRereading();
    void RecordsReread();

private:
    TDataSet* ActiveDataSet() const;
    // The packed form of a bookmark of the dataset's size (at most 8 bytes); false for any other.
    bool Pack(const TBookmark& Bookmark, std::uint64_t& Packed) const;
    bool InBulk(const TBookmark& Bookmark) const;
    // Starts a bulk selection; Add each record, then Seal it.
    void BeginBulk();
    void AddToBulk(const TBookmark& Bookmark);
    void SealBulk();
    // Counts the selected records in view, up to Limit.
    int CountInView(int Limit) const;

    TCustomDBGrid* grid_;
    std::set<TBookmark> items_;        // records selected one by one (never in bulk_)
    std::vector<std::uint64_t> bulk_;  // records of a "Select All", packed, sorted
    std::set<TBookmark> removed_;      // records of bulk_ deselected since
    std::size_t bookmarkSize_ = 0;     // the dataset's bookmark size when bulk_ was taken
    std::unordered_set<std::string> carried_;  // key values of the selection while records are read anew
    bool rereading_ = false;
};
