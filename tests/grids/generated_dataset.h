/*
 * Answers the base dataset's requests for records with no storage behind them. Opening defines the
 * fields and puts cursor_ before the first row; GetRecord then steps cursor_ and writes the row it
 * reached into the caller's buffer. Field values, memo text and bookmarks are worked out from that
 * buffer and not from cursor_, which may have moved on to fill other buffers. The static column
 * functions are public, so a test can compute the value it expects for a row.
 */
#pragma once
// A read-only dataset of any number of generated rows (a million by default) for grid tests, the gallery
// and the benchmarks: values are computed from the row number, so nothing per row is stored. Fields:
// ID (integer), Name (string), Amount (float), Created (date), Active (Boolean), Notes (memo).
// The record buffer holds the row number (also the bookmark) and the bookmark flag.
#include "tests/common/record_cursor.h"
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/streams.h"
#include "platform/db/dataset.h"
#include "platform/db/db_errors.h"

class TGeneratedDataSet : public TDataSet {
public:
    explicit TGeneratedDataSet(int rows = 1000000, TComponent* owner = nullptr) : TDataSet(owner), Rows(rows)
    {
        // Four bytes hold the int row number; CompareBookmarks and BookmarkValid reject other
        // sizes.
        SetBookmarkSize(4);
    }
    // Closing has to happen here, because once the base destructor runs, virtual calls no longer
    // reach this class's InternalClose.
    ~TGeneratedDataSet() override { Close(); }

    int Rows;
    // Text of the Name column of a row (also what a cell shows).
    static std::string NameOf(int row) { return "Customer " + std::to_string(100000 + row); }
    // The product is taken in 64 bits: row 1000000 gives 7919000000, too large for an int. Row 13
    // gives 102947, then 2947 after the remainder, so 29.47.
    static double AmountOf(int row) { return double((std::int64_t(row) * 7919) % 100000) / 100.0; }
    // Day number (day 1 = 0001-01-01) of the Created column.
    static int DayOf(int row) { return 693594 + 43831 + row % 3650; }
    static bool ActiveOf(int row) { return row % 3 == 0; }
    static std::string NotesOf(int row) { return "Note for row " + std::to_string(row) + "\r\nsecond line"; }
    // The row shown by the dataset's current record (-1 when none).
    int CurrentRow() const { return ActiveBuffer() && BufferedRecords() > 0 ? RowOf(ActiveBuffer()) : -1; }

    // Returns 0 for a bookmark of the wrong size as well as for equal rows, so 0 alone does not
    // prove a match.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override
    {
        if (a.size() != 4 || b.size() != 4)
            return 0;
        const int ra = RowOf(a.data()), rb = RowOf(b.data());
        return ra < rb ? -1 : ra > rb ? 1 : 0;
    }
    bool BookmarkValid(const TBookmark& b) override
    {
        // The size test comes first because RowOf reads four bytes whatever the length.
        return b.size() == 4 && RowOf(b.data()) >= 0 && RowOf(b.data()) < Rows;
    }

    bool GetFieldData(TField* field, void* buffer) override
    {
        // While calculated fields are being worked out, the record in question is in CalcBuffer,
        // not in the active buffer.
        const char* rec = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
        if (!rec || (State() == dsBrowse && IsEmpty()))
            return false;
        const int row = RowOf(rec);
        // A null buffer asks just whether there is a value, and no generated column is NULL.
        if (!buffer)
            return true;
        switch (field->FieldNo()) {
        case 1: { std::int32_t v = row + 1; std::memcpy(buffer, &v, 4); break; }
        case 2: {
            const std::string s = NameOf(row);
            std::memset(buffer, 0, static_cast<std::size_t>(field->DataSize()));
            // The copy is capped at the field's Size, 30 as defined in InternalOpen; the fill
            // above leaves zeros behind a shorter name.
            std::memcpy(buffer, s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(field->Size())));
            break;
        }
        case 3: { double v = AmountOf(row); std::memcpy(buffer, &v, 8); break; }
        case 4: { std::int32_t v = DayOf(row); std::memcpy(buffer, &v, 4); break; }
        case 5: *static_cast<char*>(buffer) = ActiveOf(row) ? 1 : 0; break;
        // The memo, field 6, ends up here; its text is read through CreateBlobStream.
        default: return false;
        }
        return true;
    }
    void SetFieldData(TField*, const void*) override { DatabaseError("Cannot modify a read-only dataset"); }
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode) override
    {
        auto stream = std::make_unique<TMemoryStream>();
        if (const char* rec = ActiveBuffer(); rec && !IsEmpty()) {
            const std::string text = NotesOf(RowOf(rec));
            stream->Write(text.data(), static_cast<std::int64_t>(text.size()));
            // Writing left the position at the end, so without this a reader would get nothing.
            stream->Seek(0, soBeginning);
        }
        return stream;
    }

protected:
    // Bytes 0 to 3 are the row number and byte 4 is the bookmark flag; the parentheses zero the
    // block.
    char* AllocRecordBuffer() override { return new char[8](); }
    void FreeRecordBuffer(char*& buffer) override { delete[] buffer; buffer = nullptr; }
    int GetRecordSize() override { return 8; }
    TGetResult GetRecord(char* buffer, TGetMode mode, bool) override
    {
        // On any result but grOK the buffer stays as it was.
        if (const TGetResult r = testing_support::StepRecordCursor(cursor_, Rows, mode); r != grOK)
            return r;
        std::memcpy(buffer, &cursor_, 4);
        buffer[4] = bfCurrent;
        return grOK;
    }
    void InternalOpen() override
    {
        // Cleared first so that reopening does not add the fields twice. The order of the Add
        // calls must match the field numbers in GetFieldData.
        FieldDefs().Clear();
        FieldDefs().Add("ID", ftInteger, 0);
        FieldDefs().Add("Name", ftString, 30);
        FieldDefs().Add("Amount", ftFloat, 0);
        FieldDefs().Add("Created", ftDate, 0);
        FieldDefs().Add("Active", ftBoolean, 0);
        FieldDefs().Add("Notes", ftMemo, 0);
        if (DefaultFields())
            CreateFields();
        BindFields(true);
        open_ = true;
        cursor_ = -1;
    }
    void InternalClose() override
    {
        open_ = false;
        BindFields(false);
        if (DefaultFields())
            DestroyFields();
    }
    void InternalInitFieldDefs() override {}
    bool IsCursorOpen() override { return open_; }
    void InternalFirst() override { cursor_ = -1; }
    // One past the last row, so that a step back lands on Rows - 1.
    void InternalLast() override { cursor_ = Rows; }
    void InternalGotoBookmark(const char* bookmark) override
    {
        const int row = RowOf(bookmark);
        if (row < 0 || row >= Rows)
            DatabaseError("Bookmark not found");
        cursor_ = row;
    }
    void InternalSetToRecord(char* buffer) override { cursor_ = RowOf(buffer); }
    void InternalHandleException() override {}
    void InternalInitRecord(char*) override {}
    void InternalAddRecord(char*, bool) override { DatabaseError("Cannot modify a read-only dataset"); }
    void InternalDelete() override { DatabaseError("Cannot modify a read-only dataset"); }
    void InternalPost() override { DatabaseError("Cannot modify a read-only dataset"); }
    void GetBookmarkData(char* buffer, char* data) override { std::memcpy(data, buffer, 4); }
    void SetBookmarkData(char* buffer, const char* data) override { std::memcpy(buffer, data, 4); }
    TBookmarkFlag GetBookmarkFlag(char* buffer) override { return static_cast<TBookmarkFlag>(buffer[4]); }
    void SetBookmarkFlag(char* buffer, TBookmarkFlag value) override { buffer[4] = static_cast<char>(value); }
    int GetRecordCount() override { return Rows; }
    int GetRecNo() override { return CurrentRow() + 1; }
    void SetRecNoValue(int value) override
    {
        // A number out of range, or the current one, is ignored without an error or scroll events.
        if (value < 1 || value > Rows || value == RecNo())
            return;
        CheckBrowseMode();
        DoBeforeScroll();
        // Record numbers start at 1 and rows at 0: record 500 is row 499. Resync then refills the
        // buffers around cursor_, so it must be set before that call.
        cursor_ = value - 1;
        Resync({rmCenter});
        DoAfterScroll();
    }
    bool GetCanModify() override { return false; }

private:
    // Copied bytewise because a char buffer need not be aligned for an int.
    static int RowOf(const char* p) { int r; std::memcpy(&r, p, 4); return r; }
    int cursor_ = -1;
    bool open_ = false;
};
