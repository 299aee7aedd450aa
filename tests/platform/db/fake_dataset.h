/*
 * Backs a dataset with a vector of record strings, rows_, and a cursor index, current_, so the
 * framework can be driven without a database. Open lays out the records from the bound fields and
 * fills them from seed; GetRecord copies a stored row into a framework buffer, and InternalPost
 * copies the active buffer back. Field access goes through RecordFor, which picks the buffer that
 * suits the dataset's state. Rows are known by serial, not by index, so a bookmark still finds its
 * row after others are inserted or deleted. Set columns and seed before Open, which reads them.
 */
#pragma once
// An in-memory dataset for the framework's tests: records are byte strings in the framework's buffer
// layout (4-byte serial, 1-byte bookmark flag, then per field a null byte and DataSize value bytes).
#include "tests/common/record_cursor.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/db/db_errors.h"
#include "platform/db/dataset.h"

class FakeDataSet : public TDataSet {
public:
    explicit FakeDataSet(TComponent* owner = nullptr) : TDataSet(owner) { SetBookmarkSize(4); }
    // Close has to run here: once the base destructor starts, virtual calls no longer reach these
    // overrides.
    ~FakeDataSet() override { Close(); }

    // Column definitions to open with (used when no persistent fields exist).
    // characterBytes: of a string, the bytes its record keeps per character.
    struct Column { std::string name; TFieldType type; int size; int characterBytes = 1; };
    std::vector<Column> columns;
    // Rows as given to Open: one text per column, "\x01" for null.
    std::vector<std::vector<std::string>> seed;
    bool readOnly = false;
    int postCalls = 0;
    bool failNextPost = false;

    int StoredCount() const { return static_cast<int>(rows_.size()); }
    int Current() const { return current_; }
    using TDataSet::BufferCount;
    using TDataSet::SetBufferCount;

    // Orders by present position in rows_. A serial no longer stored gets -1 and so sorts before
    // any stored row.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override
    {
        if (a.empty() || b.empty())
            return 0;
        int pa = IndexOfSerial(SerialOf(a.data())), pb = IndexOfSerial(SerialOf(b.data()));
        return pa < pb ? -1 : pa > pb ? 1 : 0;
    }
    bool BookmarkValid(const TBookmark& b) override { return !b.empty() && IndexOfSerial(SerialOf(b.data())) >= 0; }

    bool GetFieldData(TField* field, void* buffer) override
    {
        char* rec = RecordFor();
        if (!rec)
            return false;
        char* at = rec + offsets_.at(static_cast<std::size_t>(field->Index()));
        // A non-zero byte marks null. A null buffer only asks whether there is a value.
        if (*at)
            return false;
        if (buffer)
            std::memcpy(buffer, at + 1, static_cast<std::size_t>(field->DataSize()));
        return true;
    }

    void SetFieldData(TField* field, const void* buffer) override
    {
        char* rec = RecordFor();
        if (!rec)
            return;
        // Validation comes before any byte changes, so a value it rejects with an exception leaves
        // the record as it was. The filling in InternalOpen runs in another state and skips it.
        if (State() == dsEdit || State() == dsInsert)
            field->Validate(buffer);
        char* at = rec + offsets_.at(static_cast<std::size_t>(field->Index()));
        *at = buffer ? 0 : 1;
        if (buffer)
            std::memcpy(at + 1, buffer, static_cast<std::size_t>(field->DataSize()));
        // A change event makes the framework recompute the calculated fields, so one sent while
        // computing them would start the work again.
        if (State() != dsCalcFields)
            DataEvent(deFieldChange, field);
    }

protected:
    char* AllocRecordBuffer() override { return new char[static_cast<std::size_t>(size_)](); }
    void FreeRecordBuffer(char*& buffer) override { delete[] buffer; buffer = nullptr; }
    int GetRecordSize() override { return size_; }

    TGetResult GetRecord(char* buffer, TGetMode mode, bool) override
    {
        int n = StoredCount();
        if (const TGetResult r = testing_support::StepRecordCursor(current_, n, mode); r != grOK)
            return r;
        std::memcpy(buffer, rows_[static_cast<std::size_t>(current_)].data(), static_cast<std::size_t>(size_));
        SetBookmarkFlag(buffer, bfCurrent);
        GetCalcFields(buffer);
        return grOK;
    }

    void InternalOpen() override
    {
        // Definitions come first, then default fields, then binding, and only then the offsets,
        // which need each field's DataSize.
        FieldDefs().Clear();
        for (const Column& c : columns)
            FieldDefs().Add(c.name, c.type, c.size).CharacterBytes = c.characterBytes;
        if (DefaultFields())
            CreateFields();
        BindFields(true);
        size_ = 5;
        offsets_.clear();
        for (TField* f : Fields()) {
            offsets_.push_back(size_);
            // A null byte plus at least 8 value bytes. Two fields of up to 8 bytes start at 5 and
            // 14 and give a record of 23.
            size_ += 1 + std::max(f->DataSize(), 8);
        }
        rows_.clear();
        for (std::size_t i = 0; i < seed.size(); ++i) {
            std::string rec(static_cast<std::size_t>(size_), '\0');
            InitRecordBytes(rec.data());
            rows_.push_back(rec);
        }
        open_ = true;
        current_ = -1;
        // fill the values through the fields, in a temporary state that reads the stored record
        for (std::size_t r = 0; r < seed.size(); ++r) {
            // Sends field writes into the stored row itself. rows_ does not grow in this loop, so
            // the pointer stays good.
            filling_ = rows_[r].data();
            TDataSetState saved = SetTempState(dsNewValue);
            for (std::size_t c = 0; c < seed[r].size() && c < static_cast<std::size_t>(FieldCount()); ++c)
                if (seed[r][c] != "\x01")
                    Fields()[static_cast<int>(c)]->SetAsString(seed[r][c]);
            RestoreState(saved);
            filling_ = nullptr;
        }
    }
    void InternalClose() override
    {
        rows_.clear();
        open_ = false;
        BindFields(false);
        if (DefaultFields())
            DestroyFields();
    }
    void InternalInitFieldDefs() override {}
    bool IsCursorOpen() override { return open_; }
    void InternalFirst() override { current_ = -1; }
    void InternalLast() override { current_ = StoredCount(); }
    void InternalGotoBookmark(const char* bookmark) override
    {
        int at = IndexOfSerial(SerialOf(bookmark));
        if (at < 0)
            DatabaseError("Bookmark not found");
        current_ = at;
    }
    // A buffer begins with its serial, so it can serve as its own bookmark.
    void InternalSetToRecord(char* buffer) override { InternalGotoBookmark(buffer); }
    void InternalHandleException() override {}
    void InternalInitRecord(char* buffer) override { InitRecordBytes(buffer); }
    void InternalAddRecord(char* buffer, bool append) override
    {
        std::string rec(buffer, static_cast<std::size_t>(size_));
        if (append || current_ < 0 || current_ >= StoredCount()) {
            rows_.push_back(rec);
            current_ = StoredCount() - 1;
        } else {
            // The new row takes the current one's place and current_ then points to it: 1, 2, 3
            // with current_ 1 becomes 1, 10, 2, 3.
            rows_.insert(rows_.begin() + current_, rec);
        }
    }
    void InternalDelete() override
    {
        rows_.erase(rows_.begin() + current_);
        // After the last row goes, the cursor steps back to the new last one, or to -1 when none
        // is left.
        if (current_ >= StoredCount())
            current_ = StoredCount() - 1;
    }
    void InternalPost() override
    {
        // Counts refused posts as well.
        ++postCalls;
        if (failNextPost) {
            failNextPost = false;
            throw EDatabaseError("post refused");
        }
        if (State() == dsEdit)
            std::memcpy(rows_[static_cast<std::size_t>(current_)].data(), ActiveBuffer(),
                        static_cast<std::size_t>(size_));
        else
            InternalAddRecord(ActiveBuffer(), false);
    }
    void GetBookmarkData(char* buffer, char* data) override { std::memcpy(data, buffer, 4); }
    void SetBookmarkData(char* buffer, const char* data) override { std::memcpy(buffer, data, 4); }
    TBookmarkFlag GetBookmarkFlag(char* buffer) override { return static_cast<TBookmarkFlag>(buffer[4]); }
    void SetBookmarkFlag(char* buffer, TBookmarkFlag value) override { buffer[4] = static_cast<char>(value); }
    int GetRecordCount() override { return StoredCount(); }
    int GetRecNo() override { return current_ < 0 ? 1 : current_ + 1; }
    bool GetCanModify() override { return !readOnly; }
    std::unique_ptr<TStream> CreateBlobStream(TField*, TBlobStreamMode) override
    {
        return std::make_unique<TMemoryStream>();
    }

private:
    static int SerialOf(const char* p) { int s; std::memcpy(&s, p, 4); return s; }
    int IndexOfSerial(int serial) const
    {
        for (int i = 0; i < StoredCount(); ++i)
            if (SerialOf(rows_[static_cast<std::size_t>(i)].data()) == serial)
                return i;
        return -1;
    }
    void InitRecordBytes(char* rec)
    {
        // Sets each field's null byte to 1, so a new record is all nulls.
        std::memset(rec, 1, static_cast<std::size_t>(size_));
        // The counter is not reset on close, so a bookmark from before a reopen matches no new
        // row.
        int serial = nextSerial_++;
        std::memcpy(rec, &serial, 4);
        rec[4] = bfCurrent;
    }
    char* RecordFor()
    {
        // Comes before the state, since dsNewValue, in which InternalOpen fills the rows, has no
        // buffer below.
        if (filling_)
            return filling_;
        switch (State()) {
        case dsCalcFields: return CalcBuffer();
        case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert: return ActiveBuffer();
        default: return nullptr;
        }
    }

    std::vector<std::string> rows_;
    std::vector<int> offsets_;
    int size_ = 5;
    int current_ = -1;
    int nextSerial_ = 0;
    bool open_ = false;
    char* filling_ = nullptr;
};
