/*
 * Gives byte-stream access to one blob field of one record. The constructor resolves the field to
 * its dataset, buffer, descriptor and record, and the other methods work on these through the
 * buffer, with nothing cached but the position. Write and Truncate set a flag that the destructor
 * turns into a single change event, so the dataset hears of the changes only when the stream is
 * destroyed.
 */
#include "data/engine/blob_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "data/engine/record_buffer.h"
#include "data/text/db_messages.h"
#include "platform/core/exceptions.h"
#include "platform/db/dataset.h"

namespace {
constexpr const char* InternalFatalError = "Internal fatal error";
}

TZMemoStream::TZMemoStream(TField* Field, TBlobStreamMode Mode) : Field_(Field), Mode_(Mode)
{
    DataSet_ = Field ? Field->DataSet() : nullptr;
    Source_ = dynamic_cast<TZBlobSource*>(DataSet_);
    Buffer_ = Source_ ? Source_->BlobSqlBuffer() : nullptr;
    Descriptor_ = Buffer_ ? Buffer_->SqlFields().FindByField(Field) : nullptr;
    // Each lookup above yields null when the one before it did, so this test covers them all; past
    // it, the dataset, source and buffer are known to be set.
    if (!Descriptor_ || !IsBlobFieldType(static_cast<TFieldType>(Descriptor_->FieldType)))
        throw EDatabaseError(InternalFatalError);
    Record_ = Source_->BlobActiveRecord();
    if (!Record_)
        return;
    if (!Field->Modified && Mode != bmRead && DataSet_->State() != dsEdit && DataSet_->State() != dsInsert)
        RaiseDbMessage(dbmNotInEditMode);
    Opened_ = true;
    Modified_ = false;
    // Truncate does nothing until Opened_ is set, so this has to come last.
    if (Mode == bmWrite)
        Truncate();
}

TZMemoStream::~TZMemoStream()
{
    // Only Write and Truncate set this flag, so a stream that was merely read raises no event.
    if (!Modified_)
        return;
    try {
        if (Opened_)
            Field_->Modified = true;
        DataSet_->DataEvent(deFieldChange, Field_);
    } catch (...) {
        // The handler may itself throw, and an exception leaving a destructor would end the
        // program.
        try {
            Source_->BlobHandleException();
        } catch (...) {
            // a destructor lets nothing escape
        }
    }
}

int TZMemoStream::GetBlobSize()
{
    if (!Opened_ || Buffer_->IsFieldNull(Descriptor_, Record_))
        return 0;
    return Buffer_->GetBlobDescriptor(Descriptor_, Record_).Size;
}

int64_t TZMemoStream::Read(void* Buffer, int64_t Count)
{
    if (!Opened_ || Count <= 0 || Buffer_->IsFieldNull(Descriptor_, Record_))
        return 0;
    TBlobDescriptor blob = Buffer_->GetBlobDescriptor(Descriptor_, Record_);
    if (!blob.Data || Position_ >= blob.Size)
        return 0;
    // Reads stop at the end of the value: with 10 bytes, position 8 and Count 5, only 2 are
    // copied.
    int64_t n = std::min<int64_t>(Count, blob.Size - Position_);
    std::memcpy(Buffer, blob.Data + Position_, static_cast<std::size_t>(n));
    Position_ += n;
    return n;
}

int64_t TZMemoStream::Write(const void* Buffer, int64_t Count)
{
    if (!Opened_ || Count < 0)
        return 0;
    if (Position_ + Count > std::numeric_limits<int32_t>::max())
        return 0;
    TBlobDescriptor blob;
    if (!Buffer_->IsFieldNull(Descriptor_, Record_))
        blob = Buffer_->GetBlobDescriptor(Descriptor_, Record_);
    const int64_t end = Position_ + Count;
    // A write inside the value keeps its length: 3 bytes at 2 of a 10-byte value leave 10, while 3
    // bytes at 9 give 12. A zero-byte write beyond the end still extends the value to the
    // position.
    if (Count > 0 || end > blob.Size) {
        // the value may be shared with the stored record and the update log: they keep theirs
        const auto size = static_cast<int32_t>(std::max<int64_t>(end, blob.Size));
        blob.Data = OwnBlobData(blob.Data, blob.Size, size);
        blob.Size = size;
    }
    if (Count > 0)
        std::memcpy(blob.Data + Position_, Buffer, static_cast<std::size_t>(Count));
    blob.Remote = 0;
    // `blob` is a local copy; the new pointer and size reach the record only here.
    Buffer_->SetBlobDescriptor(Descriptor_, Record_, blob);
    Position_ = end;
    Modified_ = true;
    return Count;
}

int64_t TZMemoStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t target = Position_;
    switch (Origin) {
    case soBeginning: target = Offset; break;
    case soCurrent: target = Position_ + Offset; break;
    case soEnd: target = Offset + GetBlobSize(); break;
    }
    // Checked before Position_ is assigned, so a failed seek leaves the stream where it was.
    if (target < 0)
        throw EStreamError("Invalid stream position");
    Position_ = target;
    return Position_;
}

void TZMemoStream::Truncate()
{
    if (!Opened_ || Buffer_->IsFieldNull(Descriptor_, Record_))
        return;
    Position_ = 0;
    Buffer_->SetFieldData(Descriptor_, nullptr, Record_);
    Modified_ = true;
}
