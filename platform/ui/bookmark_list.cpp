// The data grid's selected records.
#include "platform/ui/bookmark_list.h"

#include <algorithm>
#include <utility>

#include "platform/db/dataset.h"
#include "platform/ui/db_grid.h"

TDataSet* TBookmarkList::ActiveDataSet() const
{
    TDataSet* ds = grid_->DataLink().DataSet();
    return ds && grid_->DataLink().Active() ? ds : nullptr;
}

// Refuses a bookmark whose size differs from the one BeginBulk noted, or is over 8 bytes; callers
// then look for it, or keep it, in items_.
bool TBookmarkList::Pack(const TBookmark& Bookmark, std::uint64_t& Packed) const
{
    if (Bookmark.size() != bookmarkSize_ || bookmarkSize_ == 0 || bookmarkSize_ > sizeof Packed)
        return false;
    // the bytes as a little-endian number: a serial bookmark packs to its serial, so a walk in fetch order
    // searches the array in its own order
    Packed = 0;
    // Going from the last byte down leaves the first byte lowest: the bytes 02 01 00 00 give
    // 0x0102, which is 258.
    for (std::size_t i = bookmarkSize_; i-- > 0;)
        Packed = (Packed << 8) | static_cast<unsigned char>(Bookmark[i]);
    return true;
}

// The binary search relies on the order SealBulk leaves, so the answer does not hold while a bulk
// is still being filled.
bool TBookmarkList::InBulk(const TBookmark& Bookmark) const
{
    std::uint64_t packed = 0;
    return !bulk_.empty() && Pack(Bookmark, packed) && std::binary_search(bulk_.begin(), bulk_.end(), packed);
}

// The selection has two parts: the packed array bulk_ less what removed_ names, and the loose
// bookmarks in items_. For a bookmark in bulk_ removed_ alone decides, so deselecting one record
// after SelectAll adds one entry instead of shifting a large array. During a reread nothing counts
// as selected.
bool TBookmarkList::Contains(const TBookmark& Bookmark) const
{
    if (rereading_ || Bookmark.empty())
        return false;
    return InBulk(Bookmark) ? removed_.count(Bookmark) == 0 : items_.count(Bookmark) != 0;
}

bool TBookmarkList::CurrentRowSelected() const
{
    TDataSet* ds = ActiveDataSet();
    if (!ds || Empty() || ds->IsEmpty())
        return false;
    return Contains(ds->GetBookmark());
}

void TBookmarkList::SetCurrentRowSelected(bool Value)
{
    TDataSet* ds = ActiveDataSet();
    if (!ds)
        return;
    const TBookmark current = ds->GetBookmark();
    if (current.empty())
        return;
    if (Value)
        Insert(current);
    else
        Remove(current);
}

void TBookmarkList::Insert(const TBookmark& Bookmark)
{
    // Selecting a bulk record lifts its removal; another bookmark joins items_. The grid's current
    // row is the one repainted, and only on a real change, so the bookmark should be the current
    // record's.
    if (InBulk(Bookmark) ? removed_.erase(Bookmark) != 0 : items_.insert(Bookmark).second)
        grid_->InvalidateRow(grid_->Row());
}

void TBookmarkList::Remove(const TBookmark& Bookmark)
{
    // The mirror of Insert: a bulk record stays in the array and is noted in removed_.
    if (InBulk(Bookmark) ? removed_.insert(Bookmark).second : items_.erase(Bookmark) != 0)
        grid_->InvalidateRow(grid_->Row());
}

void TBookmarkList::Clear()
{
    // This also calls off a reread under way: RecordsReread then finds rereading_ false and
    // restores nothing.
    carried_.clear();
    rereading_ = false;
    // bulk_ is tested too, so that its memory is released even when Empty() reports nothing
    // selected.
    if (Empty() && bulk_.empty())
        return;
    items_.clear();
    bulk_.clear();
    bulk_.shrink_to_fit();
    removed_.clear();
    grid_->Invalidate();
}

// A bulk is filled in a fixed order: BeginBulk, AddToBulk for the records, then SealBulk. The
// bookmark size is noted here because Pack checks against it; at 0 nothing is packed.
void TBookmarkList::BeginBulk()
{
    items_.clear();
    bulk_.clear();
    removed_.clear();
    TDataSet* ds = grid_->DataLink().DataSet();
    bookmarkSize_ = ds ? static_cast<std::size_t>(std::max(0, ds->BookmarkSize())) : 0;
}

void TBookmarkList::AddToBulk(const TBookmark& Bookmark)
{
    std::uint64_t packed = 0;
    // A bookmark that cannot be packed is kept whole, so a dataset with 12-byte bookmarks leaves
    // bulk_ empty and is served by items_.
    if (Pack(Bookmark, packed))
        bulk_.push_back(packed);
    else if (!Bookmark.empty())
        items_.insert(Bookmark);
}

void TBookmarkList::SealBulk()
{
    // Both unique and the later binary searches need sorted order; the check spares the sort when
    // the walk came in order.
    if (!std::is_sorted(bulk_.begin(), bulk_.end()))
        std::sort(bulk_.begin(), bulk_.end());
    bulk_.erase(std::unique(bulk_.begin(), bulk_.end()), bulk_.end());
    bulk_.shrink_to_fit();
    grid_->Invalidate();
}

void TBookmarkList::SelectAll()
{
    TDataSet* ds = ActiveDataSet();
    if (!ds || ds->IsEmpty())
        return;
    carried_.clear();
    rereading_ = false;
    BeginBulk();
    // A negative count cast to size_t would ask for an enormous block, hence the floor of 0.
    bulk_.reserve(static_cast<std::size_t>(std::max(0, ds->RecordCount())));
    ds->ForEachBookmark([this](const TBookmark& b) {
        AddToBulk(b);
        return true;
    });
    SealBulk();
}

int TBookmarkList::CountInView(int Limit) const
{
    int count = 0;
    if (TDataSet* ds = ActiveDataSet())
        ds->ForEachBookmark([&](const TBookmark& b) {
            if (Contains(b))
                ++count;
            // False once Limit is reached, so a caller that needs to know only whether one record
            // is selected can pass 1.
            return count < Limit;
        });
    return count;
}

int TBookmarkList::Count() const
{
    // Loose bookmarks are counted directly. With a bulk part the dataset is walked instead, as
    // bulk_ can still hold bookmarks of records that are gone.
    if (bulk_.empty() && !rereading_)
        return static_cast<int>(items_.size());
    return Empty() ? 0 : CountInView(INT32_MAX);
}

std::vector<TBookmark> TBookmarkList::Bookmarks() const
{
    if (bulk_.empty() && !rereading_)
        return {items_.begin(), items_.end()};
    std::vector<TBookmark> result;
    if (TDataSet* ds = ActiveDataSet(); ds && !Empty())
        ds->ForEachBookmark([&](const TBookmark& b) {
            if (Contains(b))
                result.push_back(b);
            return true;
        });
    return result;
}

void TBookmarkList::Delete()
{
    TDataSet* ds = grid_->DataLink().DataSet();
    if (!ds)
        return;
    // take the selection out first: each deletion may move the dataset
    TBookmarkList pending(grid_);
    std::swap(pending.items_, items_);
    std::swap(pending.bulk_, bulk_);
    std::swap(pending.removed_, removed_);
    // Pack compares sizes, so pending needs this one for its Contains to find the bulk records.
    pending.bookmarkSize_ = bookmarkSize_;
    if (rereading_)
        return;
    ds->DisableControls();
    try {
        if (!pending.bulk_.empty()) {
            // the records in view that are selected, in one walk: a deletion moves to the next record
            ds->First();
            while (!ds->Eof()) {
                // Contains looks in both parts, so loose bookmarks beside the bulk ones are
                // deleted in this same walk.
                if (pending.Contains(ds->GetBookmark()))
                    ds->Delete();
                else
                    ds->Next();
            }
        } else {
            for (const TBookmark& b : pending.items_) {
                if (!ds->BookmarkValid(b))
                    continue;
                ds->GotoBookmark(b);
                ds->Delete();
            }
        }
    } catch (...) {
        // Balances DisableControls before the exception goes on to the caller.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

bool TBookmarkList::Refresh()
{
    TDataSet* ds = grid_->DataLink().DataSet();
    if (!ds)
        return false;
    const std::size_t before = items_.size();
    std::erase_if(items_, [&](const TBookmark& b) { return !ds->BookmarkValid(b); });
    // a bulk record that is gone is never asked for again: its bookmark is not reissued
    if (items_.size() != before)
        grid_->Invalidate();
    return items_.size() != before;
}

// Carries the selection over a reread as record keys, since the bookmarks are dropped: the keys
// are gathered here, while the old records can still be walked, and RecordsReread matches them to
// the new ones.
void TBookmarkList::RecordsRereading()
{
    TDataSet* ds = ActiveDataSet();
    std::unordered_set<std::string> keys;
    if (ds && !Empty() && !rereading_)
        ds->ForEachRecordKey([&](const TBookmark& b, const std::string& key) {
            // A record without a key could not be found again, so its selection ends here.
            if (!key.empty() && Contains(b))
                keys.insert(key);
            return true;
        });
    Clear();
    // Set after Clear, which resets both carried_ and rereading_.
    carried_ = std::move(keys);
    rereading_ = true;
}

void TBookmarkList::RecordsReread()
{
    if (!rereading_)
        return;
    rereading_ = false;
    std::unordered_set<std::string> keys = std::exchange(carried_, {});
    TDataSet* ds = ActiveDataSet();
    if (keys.empty() || !ds) {
        grid_->Invalidate();
        return;
    }
    BeginBulk();
    ds->ForEachRecordKey([&](const TBookmark& b, const std::string& key) {
        // Matching goes by key alone: a key no longer present selects nothing, and records sharing
        // a key are all selected.
        if (keys.count(key) != 0)
            AddToBulk(b);
        return true;
    });
    SealBulk();
}
