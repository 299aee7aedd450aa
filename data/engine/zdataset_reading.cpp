// TZDataset: fetching rows, navigation, record numbers, bookmarks and field values.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/components/mysql_transact.h"
#include "data/components/screen_hooks.h"
#include "data/driver/dir_query.h"
#include "data/engine/zdataset.h"
#include "data/text/db_messages.h"
#include "platform/core/exceptions.h"

namespace {

constexpr const char* kFatalInternalError = "Fatal internal error";

std::int32_t SerialOf(const char* Bookmark)
{
    std::int32_t serial;
    std::memcpy(&serial, Bookmark, sizeof serial);
    return serial;
}

} // namespace

// --- fetching

void TZDataset::TransactionClosing(TZTransact* Transaction)
{
    // A result on a private connection of the dataset's own does not depend on the transaction.
    if (Transaction == Transaction_ && Active() && ResultCursor_ && ResultCursor_->Transact == Transaction->DirTransact() &&
        !AllRowsFetched())
        FetchAllRows(true);
}

bool TZDataset::AllRowsFetched()
{
    return !ResultCursor_ || !ResultCursor_->Active || ResultCursor_->Eof();
}

void TZDataset::ReadBrokeOff(const std::string& Text)
{
    // The closed cursor is what ends the reading: a row's read asks nothing more than it always did.
    ResultCursor_->Close();
    RowsSettled_ = true;
    ReadFailure_ = Text;
    throw EDatabaseError(Text);
}

int TZDataset::CursorPosition() const
{
    return ResultCursor_ ? ResultCursor_->RecNo + 1 : 0;
}

int TZDataset::CursorRecordCount() const
{
    return ResultCursor_ ? ResultCursor_->RecordCount() : 0;
}

void TZDataset::DoProgress(TZProgressStage Stage, TZProgressProc Proc, int Position, int Max)
{
    // Held back while the cursor keeps the transaction's connection busy: a handler that pumps messages
    // could let another window send a statement into it. The end comes when the connection is free.
    if (OnProgress && (Stage == psEnd || !CursorHoldsTransaction()))
        OnProgress(this, Stage, Proc, Position, Max);
}

void TZDataset::FetchNextRow()
{
    DoProgress(psStart, ppFetching, CursorPosition(), CursorRecordCount());
    FetchOneRow();
    DoProgress(psEnd, ppFetching, CursorPosition(), CursorRecordCount());
}

void TZDataset::FetchAllRows(bool Force)
{
    if (!(Force || Options.Contains(doQueryAllRecords)))
        return;
    RequireWholeResult();
    ReadRemainingRows();
}

void TZDataset::ReadRemainingRows()
{
    if (AllRowsFetched())
        return;
    TSqlWaitCursor wait(Options.Contains(doHourGlass));
    ReadRowsUntil([] { return false; });
}

void TZDataset::MakeRoomForRow()
{
    TSqlBuffer& buffer = *SqlBuffer_;
    const int needed = buffer.StoredCount() + 1;
    if (needed <= buffer.Capacity())
        return;
    // A result that knows its row count gets room for all of them at once: the block is then never moved
    // (a move copies every record filled so far), and pages are committed only as records fill them. One
    // read row by row doubles the room: a large block grows in place or by remapping its pages, not by
    // copying them, and the room not yet filled is never committed.
    long long capacity = std::max<long long>(256, static_cast<long long>(buffer.Capacity()) * 2);
    const int known = CursorRecordCount();
    if (known >= needed && ResultCursor_->RecordCountFinal())
        capacity = known;
    capacity = std::min<long long>(capacity, TZItemList::MaxListSize);
    buffer.SetCapacity(static_cast<int>(std::max<long long>(capacity, needed)));
}

// --- navigation

// RecordPassesFilter and FindPassingRecord live in zdataset_filter.cpp.

TGetResult TZDataset::GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck)
{
    TGetResult result = grOK;
    int position = CurrentIndex_;
    switch (GetMode) {
    case gmNext:
        for (;;) {
            if (position >= SqlBuffer_->Count() - 1) {
                // At the last visible record: one more row, unless the result is done.
                if (AllRowsFetched()) {
                    result = grEOF;
                    break;
                }
                FetchNextRow();
                if (position >= SqlBuffer_->Count() - 1) {
                    result = grEOF;
                    break;
                }
            }
            // the records held so far, then (from the last one) the next row fetched
            const int count = SqlBuffer_->Count();
            position = FindPassingRecord(std::max(position, -1) + 1, count);
            if (position < count)
                break;
            position = count - 1;
        }
        if (result == grEOF)
            CurrentIndex_ = SqlBuffer_->Count();
        break;
    case gmPrior: {
        const int from = std::min(position, SqlBuffer_->Count()) - 1;
        position = from < 0 ? -1 : FindPassingRecord(from, -1);
        if (position < 0) {
            result = grBOF;
            CurrentIndex_ = -1;
        }
        break;
    }
    case gmCurrent:
        position = std::max(position, 0);
        for (;;) {
            while (position >= SqlBuffer_->Count() && !AllRowsFetched())
                FetchNextRow();
            if (position >= SqlBuffer_->Count()) {
                result = grError;
                break;
            }
            const int count = SqlBuffer_->Count();
            position = FindPassingRecord(position, count);
            if (position < count)
                break;
        }
        break;
    }

    if (result == grOK) {
        CurrentIndex_ = position;
        SqlBuffer_->CopyRecord(SqlBuffer_->Records(position), Buffer, true);
        TSqlBuffer::SetBookmarkFlag(Buffer, bfCurrent);
        GetCalcFields(Buffer);
    } else if (result == grError && DoCheck) {
        RaiseDbMessage(dbmNoMoreRecords);
    }
    return result;
}

void TZDataset::InternalLast()
{
    // After the last record held, also when the rest of the result cannot be read: a record appended goes
    // after the records read, as on a whole result. Last, which takes the last record held for the last of
    // the result, asks PartialResult itself; a read that breaks off here is told here, with the dataset
    // after the records read.
    try {
        ReadRemainingRows();
    } catch (...) {
        CurrentIndex_ = SqlBuffer_->Count();
        throw;
    }
    CurrentIndex_ = SqlBuffer_->Count();
}

// Under a filter that hides records, the record count and number are those of the records it shows (what
// a counter "3 of 40" beside the records means); they come from the filter's verdicts kept by serial, so
// asking again costs a lookup, and an event of the filter is never asked twice about a record.

int TZDataset::GetRecordCount()
{
    if (AllRowsFetched() && FilterHidesRecords())
        return CountedFilter().Passing();
    return UnfilteredRecordCount();
}

int TZDataset::UnfilteredRecordCount()
{
    return AllRowsFetched() ? SqlBuffer_->Count() : CursorRecordCount();
}

int TZDataset::GetRecNo()
{
    if (!FilterHidesRecords())
        return UnfilteredRecNo();
    UpdateCursorPos();
    if (CurrentIndex_ == -1)
        return GetRecordCount() > 0 ? 1 : 0;
    return CountedFilter().PassingBefore(CurrentIndex_) + 1;
}

int TZDataset::UnfilteredRecNo()
{
    UpdateCursorPos();
    if (CurrentIndex_ == -1 && UnfilteredRecordCount() > 0)
        return 1;
    return CurrentIndex_ + 1;
}

void TZDataset::SetRecNoValue(int Value)
{
    if (!FilterHidesRecords()) {
        SetUnfilteredRecNo(Value);
        return;
    }
    TSqlWaitCursor wait(Options.Contains(doHourGlass));
    Value = std::max(Value, 1);
    ReadRowsUntil([&] { return CountedFilter().Passing() >= Value; });
    const TFilterVerdicts& counted = CountedFilter();
    CurrentIndex_ = counted.PositionOfPassing(std::min(Value, counted.Passing()));
    if (Active())
        Resync({});
}

void TZDataset::SetUnfilteredRecNo(int Value)
{
    TSqlWaitCursor wait(Options.Contains(doHourGlass));
    Value = std::max(Value, 1);
    ReadRowsUntil([&] { return SqlBuffer_->Count() >= Value; });
    CurrentIndex_ = std::min(Value, SqlBuffer_->Count()) - 1;
    if (Active())
        Resync({});
}

// --- record buffers and bookmarks

char* TZDataset::AllocRecordBuffer()
{
    const auto size = static_cast<std::size_t>(std::max(SqlBuffer_->RecordSize(), RecordHeaderSize));
    char* buffer = static_cast<char*>(std::malloc(size));
    if (buffer == nullptr)
        throw EOutOfMemory("Out of memory");
    std::memset(buffer, 0, size);
    SqlBuffer_->InitRecord(buffer);
    return buffer;
}

void TZDataset::FreeRecordBuffer(char*& Buffer)
{
    if (Buffer == nullptr)
        return;
    SqlBuffer_->FreeRecordBlobs(Buffer, false);
    std::free(Buffer);
    Buffer = nullptr;
}

void TZDataset::GetBookmarkData(char* Buffer, char* Data)
{
    std::memcpy(Data, Buffer + 1, 4);
}

void TZDataset::SetBookmarkData(char* Buffer, const char* Data)
{
    std::memcpy(Buffer + 1, Data, 4);
}

void TZDataset::InternalGotoBookmark(const char* Bookmark)
{
    const int position = SqlBuffer_->IndexOfSerial(SerialOf(Bookmark));
    if (position < 0)
        RaiseDbMessage(dbmBookmarkNotFound);
    CurrentIndex_ = position;
}

int TZDataset::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2)
{
    if (Bookmark1.size() < 4 || Bookmark2.size() < 4)
        return 0;
    const int a = SqlBuffer_->IndexOfSerial(SerialOf(Bookmark1.data()));
    const int b = SqlBuffer_->IndexOfSerial(SerialOf(Bookmark2.data()));
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool TZDataset::BookmarkValid(const TBookmark& Bookmark)
{
    return Bookmark.size() >= 4 && IsCursorOpen() && SqlBuffer_->IndexOfSerial(SerialOf(Bookmark.data())) >= 0;
}

// --- field values

char* TZDataset::GetActiveRecBuf()
{
    const TDataSetState state = ApplyInProgress_ && ActiveRecord() == ApplyActiveRecord_ ? dsNewValue : State();
    const bool atRecord = CurrentIndex_ >= 0 && CurrentIndex_ < SqlBuffer_->Count();
    switch (state) {
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    case dsNewValue:
    case dsCurValue: return atRecord ? SqlBuffer_->Records(CurrentIndex_) : nullptr;
    case dsOldValue: {
        if (!atRecord)
            return nullptr;
        char* stored = SqlBuffer_->Records(CurrentIndex_);
        const int logged = UpdateLog_->IndexOfSerial(TSqlBuffer::RecordSerial(stored));
        return logged >= 0 ? UpdateLog_->Records(logged) : stored;
    }
    default: return nullptr;
    }
}

namespace {

// The descriptor of a field of the dataset; a field the buffer does not describe is an internal fault.
const TSqlField* DescriptorOf(TSqlBuffer& Buffer, TField* Field)
{
    const TSqlField* descriptor = Buffer.SqlFields().FindByField(Field);
    if (descriptor == nullptr)
        throw EDatabaseError(kFatalInternalError);
    return descriptor;
}

} // namespace

bool TZDataset::GetFieldData(TField* Field, void* Buffer)
{
    char* record = GetActiveRecBuf();
    if (record == nullptr)
        return false;
    const TSqlField* descriptor = DescriptorOf(*SqlBuffer_, Field);
    return SqlBuffer_->GetFieldData(descriptor, Buffer, record);
}

void TZDataset::SetFieldData(TField* Field, const void* Buffer)
{
    char* record = GetActiveRecBuf();
    if (record == nullptr)
        return;
    if (State() == dsEdit || State() == dsInsert)
        Field->Validate(Buffer);
    const TSqlField* descriptor = DescriptorOf(*SqlBuffer_, Field);
    SqlBuffer_->SetFieldData(descriptor, Buffer, record);
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
        DataEvent(deFieldChange, Field);
}

bool TZDataset::GetFieldString(TField* Field, std::string& Value)
{
    char* record = GetActiveRecBuf();
    if (record == nullptr)
        return false;
    const TSqlField* descriptor = DescriptorOf(*SqlBuffer_, Field);
    if (descriptor->FieldType != ftString)
        return TDataSet::GetFieldString(Field, Value);
    if (SqlBuffer_->IsFieldNull(descriptor, record))
        return false;
    Value.assign(SqlBuffer_->StringText(descriptor, record));
    return true;
}

void TZDataset::SetFieldString(TField* Field, std::string_view Value)
{
    char* record = GetActiveRecBuf();
    if (record == nullptr)
        return;
    const TSqlField* descriptor = DescriptorOf(*SqlBuffer_, Field);
    if (descriptor->FieldType != ftString) {
        TDataSet::SetFieldString(Field, Value);
        return;
    }
    if (State() == dsEdit || State() == dsInsert)
        Field->ValidateString(Value);
    SqlBuffer_->SetStringText(descriptor, record, Value);
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
        DataEvent(deFieldChange, Field);
}

// CreateBlobStream lives in zdataset_editing.cpp.
