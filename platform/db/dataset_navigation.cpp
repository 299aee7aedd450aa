// TDataSet: the buffer window, navigation, resynchronisation and bookmarks.
#include <algorithm>

#include "platform/core/exceptions.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/db_errors.h"

void TDataSet::FreeBuffers()
{
    for (char*& buffer : Buffers_)
        if (buffer)
            FreeRecordBuffer(buffer);
    Buffers_.clear();
    BufferCount_ = 0;
    ClearBuffers();
}

// The empty window: BOF_ and EOF_ are both true, and CurrentRecord_ is -1 so that the next
// SetCurrentRecord really moves the cursor. The buffers themselves stay allocated.
void TDataSet::ClearBuffers()
{
    RecordCount_ = 0;
    ActiveRecord_ = 0;
    CurrentRecord_ = -1;
    BOF_ = true;
    EOF_ = true;
}

// Declares Buffers_[0] the single, active row with the cursor on it. Callers must have placed a
// fetched record there first.
void TDataSet::ActivateBuffers()
{
    RecordCount_ = 1;
    ActiveRecord_ = 0;
    CurrentRecord_ = 0;
    BOF_ = false;
    EOF_ = false;
}

// Rotates the buffer pointers without copying record bytes; the buffers in between shift by one.
// With A B C D, moving 3 to 1 gives A D B C, and moving 0 to 3 gives B C D A.
void TDataSet::MoveBuffer(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    auto first = Buffers_.begin();
    if (CurIndex < NewIndex)
        std::rotate(first + CurIndex, first + CurIndex + 1, first + NewIndex + 1);
    else
        std::rotate(first + NewIndex, first + CurIndex, first + CurIndex + 1);
}

// Moves the descendant's cursor to the record of a window row, and does nothing if it is there
// already. Index must name a filled row, as its bookmark flag decides how the cursor gets there.
void TDataSet::SetCurrentRecord(int Index)
{
    if (CurrentRecord_ == Index)
        return;
    char* buffer = Buffers_[static_cast<std::size_t>(Index)];
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    }
    // Set last, so a hook that raises does not leave the window claiming a position that was never
    // reached.
    CurrentRecord_ = Index;
}

void TDataSet::UpdateCursorPos()
{
    if (RecordCount_ > 0)
        SetCurrentRecord(ActiveRecord_);
}

bool TDataSet::GetNextRecord()
{
    TGetMode mode = gmNext;
    if (RecordCount_ > 0) {
        SetCurrentRecord(RecordCount_ - 1);
        // a record being inserted at the end is not yet stored: the cursor's current record is the next one
        if (State_ == dsInsert && CurrentRecord_ == ActiveRecord_ && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    // Reads into the spare buffer behind the last row. Buffers_ holds BufferCount_ + 1 entries, so
    // index RecordCount_ is valid even when the window is full.
    bool ok = GetRecord(Buffers_[static_cast<std::size_t>(RecordCount_)], mode, true) == grOK;
    if (ok) {
        // In a full window the oldest row becomes the new spare: A B C with D read turns into B C
        // D, spare A. ActiveRecord_ keeps its index and so names a different record; callers like
        // MoveBy account for that.
        if (RecordCount_ == 0)
            ActivateBuffers();
        else if (RecordCount_ < BufferCount_)
            ++RecordCount_;
        else
            MoveBuffer(0, RecordCount_);
        CurrentRecord_ = RecordCount_ - 1;
    } else {
        CursorPosChanged();
    }
    return ok;
}

bool TDataSet::GetPriorRecord()
{
    if (RecordCount_ > 0)
        SetCurrentRecord(0);
    bool ok = GetRecord(Buffers_[static_cast<std::size_t>(RecordCount_)], gmPrior, true) == grOK;
    if (ok) {
        if (RecordCount_ == 0) {
            ActivateBuffers();
        } else {
            // The fetched record goes to the top. With room left, ActiveRecord_ grows along with
            // RecordCount_ and the same record stays active; in a full window the last row becomes
            // the spare and the index stays.
            MoveBuffer(RecordCount_, 0);
            if (RecordCount_ < BufferCount_) {
                ++RecordCount_;
                ++ActiveRecord_;
            }
        }
        CurrentRecord_ = 0;
    } else {
        CursorPosChanged();
    }
    return ok;
}

int TDataSet::GetNextRecords()
{
    int result = 0;
    while (RecordCount_ < BufferCount_ && GetNextRecord())
        ++result;
    return result;
}

int TDataSet::GetPriorRecords()
{
    int result = 0;
    while (RecordCount_ < BufferCount_ && GetPriorRecord())
        ++result;
    return result;
}

// Resizes the window while keeping the active record in it, then fills any new room from the
// records after and before. Values under 1 are raised to 1.
void TDataSet::SetBufferCount(int Value)
{
    if (Value < 1)
        Value = 1;
    if (Value == BufferCount_)
        return;
    int shift = 0;
    if (Value < BufferCount_ && RecordCount_ > 0) {
        // keep the active record inside the smaller window
        shift = std::max(0, ActiveRecord_ - (Value - 1));
        if (shift > 0) {
            auto first = Buffers_.begin();
            std::rotate(first, first + shift, first + BufferCount_ + 1);
            ActiveRecord_ -= shift;
            RecordCount_ -= shift;
            CursorPosChanged();
        }
        RecordCount_ = std::min(RecordCount_, Value);
        if (CurrentRecord_ >= RecordCount_)
            CursorPosChanged();
    }
    // One more than the window size, for the spare buffer that the record fetches read into.
    std::size_t wanted = static_cast<std::size_t>(Value) + 1;
    while (Buffers_.size() > wanted) {
        char* buffer = Buffers_.back();
        Buffers_.pop_back();
        FreeRecordBuffer(buffer);
    }
    while (Buffers_.size() < wanted)
        Buffers_.push_back(AllocRecordBuffer());
    BufferCount_ = Value;

    // Each active link's first visible row moves up with the shifted rows, stopping at 0.
    for (TDataSource* source : DataSources_)
        for (TDataLink* link : source->DataLinks_)
            if (link->Active_)
                link->FirstRecord_ = std::max(0, link->FirstRecord_ - shift);

    if (IsCursorOpen()) {
        GetNextRecords();
        // Rows added in front push the existing ones down, so the links' FirstRecord_ must grow by
        // the same number.
        int added = GetPriorRecords();
        for (TDataSource* source : DataSources_)
            for (TDataLink* link : source->DataLinks_)
                if (link->Active_)
                    link->FirstRecord_ += added;
    }
}

// The window must be large enough for the most demanding link, and holds at least one row when
// there are no links.
void TDataSet::UpdateBufferCount()
{
    if (!IsCursorOpen())
        return;
    int wanted = 1;
    for (TDataSource* source : DataSources_)
        for (TDataLink* link : source->DataLinks_)
            wanted = std::max(wanted, link->BufferCount_);
    SetBufferCount(wanted);
}

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        BOF_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    // Set after fetching, because ActivateBuffers clears both end marks when the first row
    // arrives. An empty dataset keeps EOF_ true as well.
    BOF_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        // Filling backwards keeps the last record active: for A to E and a window of 3, the rows
        // become C, D, E with ActiveRecord_ 2.
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        // A dataset that cannot reach its last record (the rest of its result could not be read) stands
        // after the last one it has: the window shows those, and the failure goes on to be told.
        try {
            if (RecordCount_ == 0) {
                GetPriorRecord();
                GetPriorRecords();
            }
        } catch (...) {
        }
        EOF_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    EOF_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
    // the last record held is not the last one of a result whose reading broke off
    RequireWholeResult();
}

// Returns the signed number of records actually moved, which is smaller than Distance when an end
// is reached. With rows A B C in a full window, B active and only D following, MoveBy(3) steps to
// C, scrolls to D, then sets EOF_ and returns 2 with a scroll count of -1.
int TDataSet::MoveBy(int Distance)
{
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    if ((Distance > 0 && !EOF_) || (Distance < 0 && !BOF_)) {
        BOF_ = false;
        EOF_ = false;
        int scrollCount = 0;
        auto finish = [&] { DataEvent(deDataSetScroll, nullptr, scrollCount); };
        try {
            while (Distance > 0) {
                if (ActiveRecord_ < RecordCount_ - 1) {
                    ++ActiveRecord_;
                } else {
                    // Taken before the fetch, since GetNextRecord may raise RecordCount_. Only a
                    // fetch into a full window shifts the rows and counts as a scroll.
                    bool full = RecordCount_ >= BufferCount_;
                    if (!GetNextRecord()) {
                        EOF_ = true;
                        break;
                    }
                    if (full)
                        --scrollCount;
                    ActiveRecord_ = RecordCount_ - 1;
                }
                --Distance;
                ++result;
            }
            while (Distance < 0) {
                if (ActiveRecord_ > 0) {
                    --ActiveRecord_;
                } else {
                    bool full = RecordCount_ >= BufferCount_;
                    if (!GetPriorRecord()) {
                        BOF_ = true;
                        break;
                    }
                    if (full)
                        ++scrollCount;
                    ActiveRecord_ = 0;
                }
                ++Distance;
                --result;
            }
        } catch (...) {
            // Rows may have shifted before the failure, so the links are still told how far.
            finish();
            throw;
        }
        finish();
        DoAfterScroll();
    }
    return result;
}

// Rebuilds the window around the cursor's record. With rmExact that record must exist or
// RecordNotFound is raised; otherwise the next and then the prior record stand in, and if none can
// be read the window becomes empty.
void TDataSet::Resync(TResyncMode Mode)
{
    if (Buffers_.empty() || !IsCursorOpen())
        return;   // nothing is buffered while closed
    char* spare = Buffers_[static_cast<std::size_t>(RecordCount_)];
    if (Mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK)
            DatabaseError(std::string(dbtext::RecordNotFound), this);
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    // The number of rows wanted above the record, taken before ActivateBuffers resets
    // ActiveRecord_. For a window of 7, rmCenter gives 3; without it the record keeps its old row
    // where enough earlier records exist.
    int count = Mode.Contains(rmCenter) ? (BufferCount_ - 1) / 2 : ActiveRecord_;
    MoveBuffer(RecordCount_, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord())
            --count;
        GetNextRecords();
        // Near the end of the data too few records follow, so the remaining room is filled from
        // above, which moves the active row further down.
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    DataEvent(deDataSetChange);
}

// Only a row flagged bfCurrent has a bookmark of its own; a freshly inserted row is flagged
// otherwise and yields none.
bool TDataSet::BookmarkAvailable() const
{
    return (State_ == dsBrowse || State_ == dsEdit || State_ == dsInsert) && RecordCount_ > 0 &&
           const_cast<TDataSet*>(this)->GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark()
{
    if (!BookmarkAvailable() || BookmarkSize_ <= 0)
        return {};
    TBookmark result(static_cast<std::size_t>(BookmarkSize_), '\0');
    GetBookmarkData(ActiveBuffer(), result.data());
    return result;
}

// An empty bookmark is ignored without posting or cancelling pending edits. A record that cannot
// be fetched raises from Resync before the rows are replaced.
void TDataSet::GotoBookmark(const TBookmark& Bookmark)
{
    if (Bookmark.empty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Bookmark.data());
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

// Visits records from the first on until Visit returns false, with controls disabled throughout.
// If Visit raises, controls are enabled again but the old position is not restored.
void TDataSet::ForEachBookmark(const std::function<bool(const TBookmark&)>& Visit)
{
    if (!Active() || IsEmpty())
        return;
    DisableControls();
    try {
        const TBookmark saved = GetBookmark();
        // Saved before First changes them. A bookmark alone cannot bring them back, because the
        // Resync in GotoBookmark clears both marks.
        const bool atEnd = Eof(), atStart = Bof();
        First();
        while (!Eof() && Visit(GetBookmark()))
            Next();
        // back where it stood, the end marks too
        if (atEnd)
            Last();
        else if (atStart)
            First();
        else if (!saved.empty() && BookmarkValid(saved))
            GotoBookmark(saved);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TDataSet::ForEachRecordKey(const std::function<bool(const TBookmark&, const std::string& Key)>& Visit)
{
    const std::string none;
    ForEachBookmark([&](const TBookmark& Bookmark) { return Visit(Bookmark, none); });
}

// --- records read anew: sent past disabled controls, since a link that missed it would keep void bookmarks

void TDataSet::NotifyRecordsRereading()
{
    // The loops walk snapshots, not the live lists, as a link's handler may alter those lists
    // while it runs.
    const TPointerSnapshot<TDataSource> sources(DataSources_);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TPointerSnapshot<TDataLink> links(sources[i]->DataLinks_);
        for (std::size_t j = 0; j < links.size(); ++j)
            links[j]->RecordsRereading();
    }
}

void TDataSet::NotifyRecordsReread()
{
    const TPointerSnapshot<TDataSource> sources(DataSources_);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TPointerSnapshot<TDataLink> links(sources[i]->DataLinks_);
        for (std::size_t j = 0; j < links.size(); ++j)
            links[j]->RecordsReread();
    }
}

// Null while no buffers are allocated. With an empty window it returns Buffers_[0], which holds no
// record; Insert relies on that to build the first row.
char* TDataSet::ActiveBuffer() const
{
    if (Buffers_.empty())
        return nullptr;
    return Buffers_[static_cast<std::size_t>(ActiveRecord_)];
}
