/*
 * Keeps the rows of seed in a TSqlBuffer and lets the dataset framework walk, edit, sort and
 * filter them without a server. Fill columns and seed before opening, because InternalOpen builds
 * the fields from the one and the records from the other. GetRecord copies stored records out to
 * the framework's buffers, field access works on the buffer ActiveRecBuf picks for the state, and
 * posting copies the edited record back. Sorting and posting an edit can move records, so both
 * find the current one again by its serial.
 */
#pragma once
// A small dataset over TSqlBuffer for the record buffer's and blob streams' tests: records live in the
// buffer, bookmarks are serials, the cursor is a visible position (-1 before the first record).
#include "tests/common/record_cursor.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/engine/blob_stream.h"
#include "data/engine/record_buffer.h"
#include "platform/core/exceptions.h"
#include "platform/db/dataset.h"

// Blob streams reach the data through the TZBlobSource half, which hands out the same buffer and
// the same active record as GetFieldData and SetFieldData use.
class BufferDataSet : public TDataSet, public TZBlobSource {
public:
    struct Column { std::string name; TFieldType type; int size; };
    std::vector<Column> columns;
    // Rows as SQL texts, one per column; "\x01" for NULL.
    std::vector<std::vector<std::string>> seed;
    // Counts exceptions passed to either handler, the dataset's or the blob stream's, so a test
    // can see that one was caught and not thrown on.
    int handledExceptions = 0;

    // Four bytes hold the int serial that Serial, GetBookmarkData and SetBookmarkData copy; these
    // sizes must change together.
    explicit BufferDataSet(TComponent* owner = nullptr) : TDataSet(owner), buffer(this) { SetBookmarkSize(4); }
    // Closing has to happen here: once the base destructor runs, buffer is gone and InternalClose
    // no longer dispatches to this class.
    ~BufferDataSet() override { Close(); }

    TSqlBuffer buffer;
    int Current() const { return current_; }
    TSqlField* Descriptor(const char* name) { return buffer.SqlFields().FindByAlias(name); }

    // Sorts the stored records and keeps the current record current.
    void SortBy(const std::string& fields, TSortDirection direction)
    {
        CheckBrowseMode();
        // The serial is read before sorting because current_ is only an index and will name
        // another record afterwards. The range check covers a cursor before the first or past the
        // last record, where -1 leaves current_ alone.
        int serial = current_ >= 0 && current_ < buffer.Count() ? TSqlBuffer::RecordSerial(buffer.Records(current_)) : -1;
        buffer.SortRecords(fields, direction);
        if (serial >= 0)
            current_ = buffer.IndexOfSerial(serial);
        Resync({});
    }
    // Shows only the given record types, refiltering the stored records.
    void ShowTypes(TRecordTypes types)
    {
        buffer.ShowRecordTypes = types;
        buffer.Filter();
        // Filtering can shrink the list below the cursor; with no visible record left this gives
        // -1.
        current_ = std::min(current_, buffer.Count() - 1);
        if (Active())
            First();
    }

    // TZBlobSource
    TSqlBuffer* BlobSqlBuffer() override { return &buffer; }
    char* BlobActiveRecord() override { return ActiveRecBuf(); }
    void BlobHandleException() override { ++handledExceptions; }

    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override
    {
        if (a.empty() || b.empty())
            return 0;
        // Compares present positions, not serials, so the answer can change after SortBy. A serial
        // that is not visible has a negative index and sorts ahead of the visible ones.
        int pa = buffer.IndexOfSerial(Serial(a.data())), pb = buffer.IndexOfSerial(Serial(b.data()));
        return pa < pb ? -1 : (pa > pb ? 1 : 0);
    }
    bool BookmarkValid(const TBookmark& b) override { return !b.empty() && buffer.IndexOfSerial(Serial(b.data())) >= 0; }

    bool GetFieldData(TField* field, void* data) override
    {
        char* rec = ActiveRecBuf();
        if (!rec)
            return false;
        return buffer.GetFieldData(Find(field), data, rec);
    }
    void SetFieldData(TField* field, const void* data) override
    {
        char* rec = ActiveRecBuf();
        if (!rec)
            return;
        if (State() == dsEdit || State() == dsInsert)
            field->Validate(data);
        buffer.SetFieldData(Find(field), data, rec);
        // GetRecord calculates fields for each record it reads, so without this test for
        // dsCalcFields a mere move would be reported as a field change.
        if (State() != dsCalcFields && State() != dsNewValue)
            DataEvent(deFieldChange, field);
    }
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override
    {
        return std::make_unique<TZMemoStream>(field, mode);
    }

protected:
    char* AllocRecordBuffer() override
    {
        char* rec = static_cast<char*>(std::malloc(static_cast<std::size_t>(buffer.RecordSize())));
        buffer.InitRecord(rec);
        return rec;
    }
    void FreeRecordBuffer(char*& rec) override
    {
        // The blobs go first, since their descriptors lie in the record memory that free releases;
        // free matches the malloc in AllocRecordBuffer.
        buffer.FreeRecordBlobs(rec, false);
        std::free(rec);
        rec = nullptr;
    }
    int GetRecordSize() override { return buffer.RecordSize(); }
    TGetResult GetRecord(char* rec, TGetMode mode, bool) override
    {
        int n = buffer.Count();
        // Records(current_) is a valid access only after grOK; on another result rec is left
        // untouched.
        if (const TGetResult r = testing_support::StepRecordCursor(current_, n, mode); r != grOK)
            return r;
        buffer.CopyRecord(buffer.Records(current_), rec, true);
        TSqlBuffer::SetBookmarkFlag(rec, bfCurrent);
        GetCalcFields(rec);
        return grOK;
    }
    void InternalOpen() override
    {
        FieldDefs().Clear();
        for (const Column& c : columns)
            FieldDefs().Add(c.name, c.type, c.size);
        if (DefaultFields())
            CreateFields();
        BindFields(true);
        // The buffer gets its layout after the fields are bound and before the first AddRecord,
        // because the loop below finds its descriptors by column position.
        TSqlFields none;
        buffer.SetFields(none);
        for (const auto& row : seed) {
            char* rec = buffer.AddRecord();
            // A row may be shorter than columns. Skipped columns, like those marked "\x01", stay
            // as AddRecord made them.
            for (std::size_t c = 0; c < row.size(); ++c)
                if (row[c] != "\x01")
                    buffer.SetFieldText(buffer.SqlFields().Items(static_cast<int>(c)), row[c], rec);
        }
        open_ = true;
        current_ = -1;
    }
    void InternalClose() override
    {
        buffer.ClearBuffer(true);
        open_ = false;
        BindFields(false);
        if (DefaultFields())
            DestroyFields();
    }
    void InternalInitFieldDefs() override {}
    bool IsCursorOpen() override { return open_; }
    void InternalFirst() override { current_ = -1; }
    // One past the last record, so that a step backwards lands on the last one.
    void InternalLast() override { current_ = buffer.Count(); }
    void InternalGotoBookmark(const char* bookmark) override
    {
        int at = buffer.IndexOfSerial(Serial(bookmark));
        if (at < 0)
            throw EDatabaseError("Bookmark not found");
        current_ = at;
    }
    // The serial lies at offset 1 of the record, where GetBookmarkData and SetBookmarkData also
    // find it.
    void InternalSetToRecord(char* rec) override { InternalGotoBookmark(rec + 1); }
    void InternalHandleException() override { ++handledExceptions; }
    void InternalInitRecord(char* rec) override { buffer.FreeRecordBlobs(rec, true); }
    void InternalAddRecord(char* rec, bool append) override
    {
        char* stored;
        // Appending, or a cursor outside the records, adds at the end. Otherwise the new record
        // takes the current index and pushes the old one down, so current_ already names the new
        // record.
        if (append || current_ < 0 || current_ >= buffer.Count()) {
            stored = buffer.AddRecord();
            current_ = buffer.Count() - 1;
        } else {
            stored = buffer.InsertRecord(current_);
        }
        buffer.CopyRecord(rec, stored, false);
        TSqlBuffer::SetRecordType(stored, rtInserted);
    }
    void InternalDelete() override
    {
        TSqlBuffer::SetRecordType(buffer.Records(current_), rtDeleted);
        // When the filter drops the deleted record, the next one slides into its index. Only
        // deleting the last needs the clamp: index 3 of four becomes 2, and the sole record leaves
        // -1.
        if (buffer.FilterItem(current_))
            current_ = std::min(current_, buffer.Count() - 1);
    }
    void InternalPost() override
    {
        if (State() != dsEdit) {
            InternalAddRecord(ActiveBuffer(), false);
            return;
        }
        char* stored = buffer.Records(current_);
        buffer.CopyRecord(ActiveBuffer(), stored, false);
        TSqlBuffer::SetRecordType(stored, rtModified);
        // Resort may move the record just changed: in a list sorted by name, renaming the last of
        // four to the smallest name takes it from index 3 to 0, and the serial leads current_
        // there.
        int serial = TSqlBuffer::RecordSerial(stored);
        buffer.Resort();
        current_ = buffer.IndexOfSerial(serial);
    }
    void GetBookmarkData(char* rec, char* data) override { std::memcpy(data, rec + 1, 4); }
    void SetBookmarkData(char* rec, const char* data) override { std::memcpy(rec + 1, data, 4); }
    TBookmarkFlag GetBookmarkFlag(char* rec) override { return TSqlBuffer::BookmarkFlag(rec); }
    void SetBookmarkFlag(char* rec, TBookmarkFlag flag) override { TSqlBuffer::SetBookmarkFlag(rec, flag); }
    int GetRecordCount() override { return buffer.Count(); }
    int GetRecNo() override { return current_ < 0 ? 1 : current_ + 1; }

private:
    // Copied bytewise because the serial inside a record starts at offset 1, which is not aligned
    // for an int.
    static int Serial(const char* p) { int s; std::memcpy(&s, p, 4); return s; }
    TSqlField* Find(TField* field)
    {
        TSqlField* d = buffer.SqlFields().FindByField(field);
        if (!d)
            throw EDatabaseError("Fatal internal error");
        return d;
    }
    char* ActiveRecBuf()
    {
        // Calculated fields go to CalcBuffer, the record being computed, not the active one. A
        // null result, for an empty dataset or another state, makes reads report no value and
        // writes do nothing.
        switch (State()) {
        case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert: return ActiveBuffer();
        case dsCalcFields: return CalcBuffer();
        default: return nullptr;
        }
    }
    int current_ = -1;
    bool open_ = false;
};
