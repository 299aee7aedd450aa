#pragma once
// Streams over a blob or memo value held in a dataset's current record buffer. The stream reads and
// writes the record's blob descriptor in place (it owns no memory of its own), so every change is visible
// through the record at once; freeing a stream that wrote marks the field modified and tells the dataset.
#include <cstdint>
#include <memory>

#include "platform/core/streams.h"
#include "platform/db/db_types.h"

class TSqlBuffer;
struct TSqlField;

// What a dataset offers its blob streams (the data layer's datasets implement it beside TDataSet).
class TZBlobSource {
public:
    virtual ~TZBlobSource() = default;
    // The record buffer whose descriptors and layout the dataset's records have.
    virtual TSqlBuffer* BlobSqlBuffer() = 0;
    // The record that field access refers to in the present state; nullptr when there is none.
    virtual char* BlobActiveRecord() = 0;
    // Hands the exception being handled to the application's handler (called inside a catch block).
    virtual void BlobHandleException() = 0;
};

class TZMemoStream : public TStream {
public:
    // Raises EDatabaseError "Internal fatal error" when the field's dataset is no blob source or the field
    // has no descriptor, and "Not in Insert or Edit mode" for writing outside edit and insert (unless the
    // field is marked modified already). In write mode the value is emptied at once. Without a current
    // record the stream stays closed: it reads and writes nothing and its size is 0.
    TZMemoStream(TField* Field, TBlobStreamMode Mode);
    // After a write: marks the field modified and sends a field-change event; an error from that goes to
    // the application's handler.
    ~TZMemoStream() override;
    TZMemoStream(const TZMemoStream&) = delete;
    TZMemoStream& operator=(const TZMemoStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    // Grows the value to cover Position + Count bytes; a gap between the old end and Position reads as
    // zero bytes. A value cannot exceed 2^31 - 1 bytes (the write then stores nothing and returns 0).
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Raises EStreamError "Invalid stream position" for a position before 0; beyond the end is allowed.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return GetBlobSize(); }
    // The value's size in bytes: 0 when closed or null.
    int GetBlobSize();
    // Empties the value: null, no data, position 0.
    void Truncate();

    bool Opened() const { return Opened_; }
    bool Modified() const { return Modified_; }

private:
    TField* Field_;
    TDataSet* DataSet_ = nullptr;
    TZBlobSource* Source_ = nullptr;
    TSqlBuffer* Buffer_ = nullptr;
    const TSqlField* Descriptor_ = nullptr;
    char* Record_ = nullptr;
    TBlobStreamMode Mode_;
    bool Opened_ = false;
    bool Modified_ = false;
    int64_t Position_ = 0;
};

// TZMemoStream with a place for a server blob object, owned and freed with the stream. No driver supplies
// one, so it behaves exactly as TZMemoStream.
class TZBlobStream : public TZMemoStream {
public:
    TZBlobStream(TField* Field, std::unique_ptr<TObject> BlobObject, TBlobStreamMode Mode)
        : TZMemoStream(Field, Mode), BlobObject_(std::move(BlobObject)) {}

private:
    std::unique_ptr<TObject> BlobObject_;
};
