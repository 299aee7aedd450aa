// TSqlBuffer: layout, records, header and blob access, clearing.
#include "data/engine/record_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"

namespace {

constexpr const char* FatalInternalError = "Fatal internal error";

// A field's null flag sits at RecordHeaderSize + Offset and its value starts one byte later: with
// Offset 5 the flag is byte 12 of the record and the value begins at byte 13.
char* ValueOf(const TSqlField* field, char* record) { return record + RecordHeaderSize + field->Offset + 1; }
const char* ValueOf(const TSqlField* field, const char* record)
{
    return record + RecordHeaderSize + field->Offset + 1;
}

// A non-null blob or long string area that holds a blob descriptor (an in-place long string does not).
bool OwnsData(const char* record, std::int32_t flag) { return record[flag] == 0 && record[flag + 1] == 0; }

// Reads the descriptor without looking at the null flag. The bytes of a null field mean nothing
// (InitRecord fills them with ones), so Data may be used only after OwnsData has said yes.
TBlobDescriptor ReadBlob(const char* record, std::int32_t flag)
{
    TBlobDescriptor blob;
    const char* at = record + flag + 1;
    std::memcpy(&blob.Remote, at, 1);
    std::memcpy(&blob.BlobHandle, at + 1, 4);
    std::memcpy(&blob.Data, at + 5, sizeof blob.Data);
    std::memcpy(&blob.Size, at + 13, 4);
    return blob;
}

// Hands blob.Data to the record and marks the field not null. The descriptor already there is
// overwritten without a release, so a caller replacing an owned value has to release that first.
void WriteBlob(char* record, std::int32_t flag, const TBlobDescriptor& blob)
{
    char* at = record + flag + 1;
    std::memcpy(at, &blob.Remote, 1);
    std::memcpy(at + 1, &blob.BlobHandle, 4);
    std::memcpy(at + 5, &blob.Data, sizeof blob.Data);
    std::memcpy(at + 13, &blob.Size, 4);
    record[flag] = 0;
}

// In front of a blob value's bytes: the number of records that own them. 16 bytes keep the value aligned.
struct BlobBlock {
    std::size_t Owners;
    std::size_t Spare;
};

// Steps back from the value's bytes to the owner count in front of them. This works only for
// pointers that NewBlobData or OwnBlobData returned.
BlobBlock* BlockOf(char* Data) { return reinterpret_cast<BlobBlock*>(Data - sizeof(BlobBlock)); }

} // namespace

char* NewBlobData(std::int32_t Size)
{
    const auto bytes = static_cast<std::size_t>(std::max(Size, 0));
    // On a 64-bit platform a value of 10 bytes takes 16 + 10 + 1 = 27 bytes. A size of zero or
    // less still gives a real block holding just the terminator, and the value bytes are left for
    // the caller to fill.
    void* block = std::malloc(sizeof(BlobBlock) + bytes + 1);
    if (!block)
        throw EOutOfResources("Out of memory");
    static_cast<BlobBlock*>(block)->Owners = 1;
    char* data = static_cast<char*>(block) + sizeof(BlobBlock);
    data[bytes] = '\0';
    return data;
}

char* ShareBlobData(char* Data)
{
    if (Data)
        ++BlockOf(Data)->Owners;
    return Data;
}

void ReleaseBlobData(char* Data)
{
    if (Data && --BlockOf(Data)->Owners == 0)
        std::free(BlockOf(Data));
}

// The result may lie at another address even for a sole owner, so the caller must store it back in
// its descriptor. Growing a 5-byte value to 8 keeps 5 bytes and zeroes 3. With a null Data, Size
// has to be 0.
char* OwnBlobData(char* Data, std::int32_t Size, std::int32_t NewSize)
{
    const auto kept = static_cast<std::size_t>(std::max(std::min(Size, NewSize), 0));
    const auto bytes = static_cast<std::size_t>(std::max(NewSize, 0));
    char* owned;
    if (Data && BlockOf(Data)->Owners == 1) {
        void* block = std::realloc(BlockOf(Data), sizeof(BlobBlock) + bytes + 1);
        if (!block)
            throw EOutOfResources("Out of memory");
        owned = static_cast<char*>(block) + sizeof(BlobBlock);
    } else {
        // The new block is made before the old one is released, so a failed allocation leaves the
        // record's share of Data as it was.
        owned = NewBlobData(NewSize);
        if (kept > 0)
            std::memcpy(owned, Data, kept);
        ReleaseBlobData(Data);
    }
    if (bytes > kept)
        std::memset(owned + kept, 0, bytes - kept);
    owned[bytes] = '\0';
    return owned;
}

void FitStringFieldDef(TFieldType& FieldType, int& Size)
{
    // Exactly MaxStringFieldSize characters still make a string; one more turns the definition
    // into a memo.
    if (FieldType == ftString && Size > MaxStringFieldSize) {
        FieldType = ftMemo;
        Size = 0;
    }
}

// LinkRecord_ comes from malloc, so it must go back through free and not delete.
void TSqlBuffer::FreeDeleter::operator()(char* p) const { std::free(p); }

TSqlBuffer::TSqlBuffer(TDataSet* Dataset)
    : TZItemList(8), Dataset_(Dataset), OwnedFields_(std::make_unique<TSqlFields>()),
      OwnedIndices_(std::make_unique<TSqlIndices>())
{
    SqlFields_ = OwnedFields_.get();
    SqlIndices_ = OwnedIndices_.get();
    SetupEvents();
}

// A clone borrows the field and index lists by plain pointer and leaves the owning pointers empty.
// LongTextsOutside_ is shared too: a long text stored outside its record by either buffer makes
// both visit their records when clearing. The item size of 8 holds only until CopyStructure sets
// the real one.
TSqlBuffer::TSqlBuffer(TDataSet* Dataset, TSqlBuffer* Source)
    : TZItemList(8), Dataset_(Dataset), IsClone_(true), SqlFields_(Source->SqlFields_),
      SqlIndices_(Source->SqlIndices_), LongTextsOutside_(Source->LongTextsOutside_)
{
    ShowRecordTypes = {};
}

std::unique_ptr<TSqlBuffer> TSqlBuffer::CreateClone(TSqlBuffer& Source)
{
    return std::unique_ptr<TSqlBuffer>(new TSqlBuffer(Source.Dataset_, &Source));
}

TSqlBuffer::~TSqlBuffer()
{
    if (IsClone_)
        ClearBuffer(false);   // frees through BlobFlags_, never touching the shared lists
    else
        ClearBuffer(true);
}

void TSqlBuffer::SetupEvents()
{
    OnFilter = [this](const void* item) { return RecordFilter(static_cast<const char*>(item)); };
    OnCompare = [this](const void* a, const void* b) {
        return SortCompare(static_cast<const char*>(a), static_cast<const char*>(b));
    };
}

// --- layout

void TSqlBuffer::CopyStructure(const TSqlBuffer& Source)
{
    if (!IsClone_)
        return;
    // The flag positions are copied by value, so the clone can find its records' blob data without
    // the shared descriptors.
    BlobCount_ = Source.BlobCount_;
    RecordSize_ = Source.RecordSize_;
    FieldFlags_ = Source.FieldFlags_;
    BlobFlags_ = Source.BlobFlags_;
    SetItemSize(RecordSize_);
}

void TSqlBuffer::SetFields(TSqlFields& Source)
{
    // The own list is emptied before Source is searched, so Source must be a different list from
    // this buffer's SqlFields.
    SqlFields_->Clear();
    Clear();
    if (Dataset_) {
        for (TField* field : Dataset_->Fields()) {
            TSqlField* found = Source.FindByAlias(field->FieldName());
            if (found) {
                TSqlField* copy = SqlFields_->AddField(*found);
                copy->FieldObj = field;
            } else {
                SqlFields_->AddFromField(field);
            }
        }
    }
    // BindFields works out RecordSize_, so it has to run before the list takes its item size.
    BindFields();
    SetItemSize(RecordSize_);
}

void TSqlBuffer::BindFields()
{
    BlobCount_ = 0;
    FieldFlags_.clear();
    BlobFlags_.clear();
    int offset = 0;
    for (int i = 0; i < SqlFields_->Count(); ++i) {
        TSqlField* d = SqlFields_->Items(i);
        TField* field = d->FieldObj;
        if (!field)
            throw EDatabaseError(FatalInternalError);
        d->Offset = offset;
        d->DataSize = field->DataSize();
        d->FieldType = field->DataType();
        d->FieldNo = field->FieldNo() - 1;
        FieldFlags_.push_back(RecordHeaderSize + offset);
        if (IsBlobFieldType(field->DataType())) {
            // Replaces the size the field object reported, so that raw field access moves exactly
            // one packed descriptor.
            d->DataSize = BlobDescriptorSize;
            ++BlobCount_;
            BlobFlags_.push_back(RecordHeaderSize + offset);
        }
        const bool longString = IsLongStringField(d);
        if (longString)
            BlobFlags_.push_back(RecordHeaderSize + offset);
        // Each field takes its value area plus one flag byte. An integer of 4 bytes, a long string
        // and a blob get offsets 0, 5 and 30 and end at 48, which makes a record of 55 bytes. The
        // area of a long string stays 24 bytes while its DataSize keeps the full width, which
        // still limits the text.
        offset += (longString ? LongStringAreaSize : std::max(d->DataSize, 4)) + 1;
    }
    RecordSize_ = offset + RecordHeaderSize;
    if (LinkRecord_)
        FreeRecordBlobs(LinkRecord_.get(), false);
    LinkRecord_.reset(static_cast<char*>(std::malloc(static_cast<std::size_t>(RecordSize_))));
    if (!LinkRecord_)
        throw EOutOfResources("Out of memory");
    // In a new buffer the link record takes serial 0 and the first row 1. After ClearBuffer(false)
    // the link record is kept, so the first row takes 0.
    InitRecord(LinkRecord_.get());
}

void TSqlBuffer::SetIndices(TSqlIndices& Source)
{
    SqlIndices_->Clear();
    for (int i = 0; i < Source.Count(); ++i) {
        const TSqlIndex* from = Source.Items(i);
        std::vector<std::string> columns;
        TKeyType keyType = from->KeyType;
        for (int c = 0; c < from->FieldCount && c < MaxIndexFields; ++c) {
            std::string column = from->Fields[c].str();
            // A primary key over two columns of which only one was selected is kept as a plain
            // ktIndex on that one column.
            if (SqlFields_->FindByName(from->Table.view(), column))
                columns.push_back(column);
            else
                keyType = ktIndex;   // a key that is not wholly in the result identifies no record
        }
        // An index with none of its columns in the result is left out altogether.
        if (columns.empty())
            continue;
        auto* index = static_cast<TSqlIndex*>(SqlIndices_->Add());
        index->Table = from->Table.view();
        index->Name = from->Name.view();
        index->KeyType = keyType;
        index->SortType = from->SortType;
        for (const std::string& column : columns)
            index->Fields[index->FieldCount++] = column;
    }
}

// --- records

char* TSqlBuffer::AddRecord()
{
    char* record = static_cast<char*>(Add());
    // Add returns zero bytes, which would read as fields that are all present and not null, so the
    // record must be initialised before anything looks at it.
    InitRecord(record);
    return record;
}

char* TSqlBuffer::InsertRecord(int Index)
{
    // a bad position must not leave a half-made visible record behind (the list appends before it checks)
    if (Index < 0 || Index > Count())
        Error("List Index Error at %d", Index);
    char* record = static_cast<char*>(Insert(Index));
    InitRecord(record);
    return record;
}

void TSqlBuffer::DeleteRecord(int Index)
{
    char* record = Records(Index);
    // The blob data must go before the slot is marked deleted, because ClearBuffer passes over
    // deleted slots.
    FreeRecordBlobs(record, false);
    Delete(Index);
}

void TSqlBuffer::InitRecord(char* Record)
{
    // ChangedAt and not Rewriting: the serial bytes are not set yet, and a zero there could be
    // logged as a write to record 0.
    ChangedAt(Record);
    // One fill sets every null flag. It also overwrites any blob pointers, so a record being
    // reused needs FreeRecordBlobs first.
    std::memset(Record + RecordHeaderSize, 1, static_cast<std::size_t>(RecordDataSize()));
    Record[0] = static_cast<char>(RecordMarker);
    SetRecordSerial(Record, NextSerial_++);
    SetRecordType(Record, rtUnmodified);
    SetBookmarkFlag(Record, bfCurrent);
}

void TSqlBuffer::CopyRecord(const char* Source, char* Dest, bool Whole)
{
    Rewriting(Dest);
    if (Source == Dest)
        return;
    // This must come after the test for the same record, or the source would lose its values. If
    // both records already share a block, Source's own share keeps it alive here.
    FreeRecordBlobs(Dest, false);
    if (Whole) {
        std::memcpy(Dest, Source, static_cast<std::size_t>(RecordSize_));
        Rewriting(Dest);   // it now holds another record's serial
    } else {
        std::memcpy(Dest + RecordHeaderSize, Source + RecordHeaderSize, static_cast<std::size_t>(RecordDataSize()));
    }
    // The raw copy duplicated the pointers without counting them. Each one must gain an owner, or
    // the first record freed would take the data away from the other.
    for (std::int32_t flag : BlobFlags_) {
        if (!OwnsData(Dest, flag))
            continue;
        TBlobDescriptor blob = ReadBlob(Dest, flag);
        blob.Data = ShareBlobData(blob.Data);
        if (!blob.Data)
            blob.Size = 0;
        WriteBlob(Dest, flag, blob);
    }
}

void TSqlBuffer::SwapRecords(TSqlBuffer& Other)
{
    // SwapItems raises when the item sizes differ, so it runs before any of the buffers' own state
    // is exchanged.
    SwapItems(Other);
    // The counter travels with the records, so that the next serial stays above those already in
    // use in each buffer.
    std::swap(NextSerial_, Other.NextSerial_);
    for (TSqlBuffer* buffer : {this, &Other}) {
        buffer->SerialShift_ = 0;
        buffer->Rewritten_.clear();
        buffer->RewritesLost_ = true;
        buffer->WatchBelow_ = 0;
    }
}

// Goes through BlobFlags_ and not the descriptors. Without SetNull a released field stays not null
// and becomes an empty value, so a second call finds no Data and releases nothing twice.
void TSqlBuffer::FreeRecordBlobs(char* Record, bool SetNull)
{
    Rewriting(Record);
    if (!Record)
        return;
    for (std::int32_t flag : BlobFlags_) {
        if (!OwnsData(Record, flag))
            continue;
        TBlobDescriptor blob = ReadBlob(Record, flag);
        ReleaseBlobData(blob.Data);
        // no dangling pointer is left behind, whatever the null flag says next
        blob.Data = nullptr;
        blob.Size = 0;
        WriteBlob(Record, flag, blob);
    }
    if (SetNull)
        for (std::int32_t flag : FieldFlags_)
            Record[flag] = 1;
}

void TSqlBuffer::ClearBuffer(bool Full)
{
    // Visits the records only if one of them may own memory: with blob fields, or once a long text
    // was stored outside its record.
    if ((BlobCount_ > 0 || (!BlobFlags_.empty() && *LongTextsOutside_)) && RecordSize_ > 0) {
        // freeing is reported as progress when there are blob values; long strings go quickly and quietly
        const bool report = BlobCount_ > 0;
        int stored = StoredCount();
        if (report)
            DoProgress(psStart, ppFreeing, 0, stored);
        // Walks slots and not visible positions, so records hidden by a filter are released as
        // well.
        for (int slot = 0; slot < stored; ++slot) {
            if (SlotStatus(slot) == isVisible || SlotStatus(slot) == isFiltered)
                FreeRecordBlobs(static_cast<char*>(SlotItems(slot)), false);
            if (report)
                DoProgress(psStep, ppFreeing, slot + 1, stored);
        }
        if (report)
            DoProgress(psEnd, ppFreeing, stored, stored);
    }
    Clear();
    NextSerial_ = 0;
    if (!Full)
        return;
    if (LinkRecord_) {
        // Needs BlobFlags_, so it has to come before the layout is forgotten below.
        FreeRecordBlobs(LinkRecord_.get(), false);
        LinkRecord_.reset();
    }
    BlobCount_ = 0;
    RecordSize_ = 0;
    FieldFlags_.clear();
    BlobFlags_.clear();
    SortFields_.clear();
    LinkFieldIndices.clear();
    Reversed_ = false;
    Sorted_ = false;
    SqlFields_->Clear();
    SqlIndices_->Clear();
}

// Releases no blob data: ClearBuffer does that before it calls this. Marking the log as lost
// matters because serials may be used again for other records.
void TSqlBuffer::Clear()
{
    TZItemList::Clear();
    Rewritten_.clear();
    RewritesLost_ = true;
    WatchBelow_ = 0;
}

// --- rewrites

void TSqlBuffer::LogRewrite(std::int32_t Serial)
{
    // the fields of one record are written one after another: one entry serves them all
    if (RewritesLost_ || (!Rewritten_.empty() && Rewritten_.back() == Serial))
        return;
    // Only the last entry is compared, so writes alternating between two records use up an entry
    // each time. The entry after the 64th gives up the whole log.
    if (Rewritten_.size() == kRewriteLogSize) {
        RewritesLost_ = true;
        Rewritten_.clear();
        return;
    }
    Rewritten_.push_back(Serial);
}

bool TSqlBuffer::TakeRewrites(std::vector<std::int32_t>& Serials)
{
    // The swap hands over the log and takes the caller's old vector for reuse. When the result is
    // false Serials comes back empty, since the log is emptied wherever it is marked lost.
    Serials.swap(Rewritten_);
    Rewritten_.clear();
    const bool kept = !RewritesLost_;
    RewritesLost_ = false;
    return kept;
}

// --- header

std::int32_t TSqlBuffer::RecordSerial(const char* Record)
{
    std::int32_t serial;
    std::memcpy(&serial, Record + 1, 4);
    return serial;
}

void TSqlBuffer::SetRecordSerial(char* Record, std::int32_t Serial)
{
    std::memcpy(Record + 1, &Serial, 4);
}

// --- raw field access

bool TSqlBuffer::IsFieldNull(const TSqlField* Field, const char* Record) const
{
    return Record[RecordHeaderSize + Field->Offset] != 0;
}

bool TSqlBuffer::GetFieldData(const TSqlField* Field, void* Buffer, const char* Record) const
{
    if (IsFieldNull(Field, Record))
        return false;
    if (Buffer && Field->FieldType == ftString) {
        const std::string_view text = StringText(Field, Record);
        if (!text.empty())
            std::memcpy(Buffer, text.data(), text.size());
        static_cast<char*>(Buffer)[text.size()] = '\0';
    } else if (Buffer) {
        // For a blob field this copies the packed descriptor. Its Data still belongs to the record
        // and gains no owner.
        std::memcpy(Buffer, ValueOf(Field, Record), static_cast<std::size_t>(Field->DataSize));
    }
    return true;
}

void TSqlBuffer::SetFieldData(const TSqlField* Field, const void* Buffer, char* Record)
{
    Rewriting(Record);
    char* flag = Record + RecordHeaderSize + Field->Offset;
    bool blob = IsBlobFieldType(static_cast<TFieldType>(Field->FieldType)) || IsLongStringField(Field);
    // The old value goes before Buffer is read, so a descriptor passed in must not rely on the
    // share of the data this field held.
    if (blob && OwnsData(flag, 0)) {
        // the record owns the old value: release it before anything replaces it
        TBlobDescriptor old = GetBlobDescriptor(Field, Record);
        ReleaseBlobData(old.Data);
        old.Data = nullptr;
        old.Size = 0;
        SetBlobDescriptor(Field, Record, old);
    }
    if (!Buffer) {
        *flag = 1;
        return;
    }
    if (Field->FieldType == ftString) {
        const char* text = static_cast<const char*>(Buffer);
        // The text ends at its first zero byte or after DataSize bytes, so Buffer needs no
        // terminator if it is that long.
        SetStringText(Field, Record, std::string_view(text, strnlen(text, static_cast<std::size_t>(Field->DataSize))));
        return;
    }
    std::memcpy(ValueOf(Field, Record), Buffer, static_cast<std::size_t>(Field->DataSize));
    *flag = 0;
}

std::string_view TSqlBuffer::StringText(const TSqlField* Field, const char* Record) const
{
    if (IsLongStringField(Field)) {
        const char* at = ValueOf(Field, Record);
        // The first byte tells the two forms apart: 1 for text in place, 0 (Remote) for a
        // descriptor. The null flag is not checked here; a freshly initialised null field would
        // read as a text of one byte with value 1.
        if (at[0] == 1)
            return std::string_view(at + 2, static_cast<unsigned char>(at[1]));
        const TBlobDescriptor blob = GetBlobDescriptor(Field, Record);
        return blob.Data ? std::string_view(blob.Data, static_cast<std::size_t>(std::max(blob.Size, 0)))
                         : std::string_view();
    }
    const char* at = ValueOf(Field, Record);
    const auto room = static_cast<std::size_t>(std::max(Field->DataSize - 1, 0));
    return std::string_view(at + 1, std::min<std::size_t>(static_cast<unsigned char>(at[0]), room));
}

void TSqlBuffer::SetStringText(const TSqlField* Field, char* Record, std::string_view Text)
{
    Rewriting(Record);
    // a value keeps every byte, and is never cut in the middle of a character
    const auto room = static_cast<std::size_t>(Field->DataSize > 0 ? Field->DataSize - 1 : 0);
    std::size_t length = Text.size();
    // Text[length] is the first byte dropped; while it is a UTF-8 continuation byte the cut would
    // split a character. With room for 8 bytes, seven ASCII letters and a two-byte character are
    // cut to the 7 letters.
    if (length > room) {
        length = room;
        while (length > 0 && (static_cast<unsigned char>(Text[length]) & 0xC0) == 0x80)
            --length;
    }
    const std::int32_t flag = RecordHeaderSize + Field->Offset;
    if (!IsLongStringField(Field)) {
        char* at = Record + flag + 1;
        at[0] = static_cast<char>(length);   // below LongStringDataSize
        if (length > 0)
            std::memcpy(at + 1, Text.data(), length);
        Record[flag] = 0;
        return;
    }
    // short texts stay in place: most values of a wide column are far below its worst case
    const bool inPlace = length <= static_cast<std::size_t>(LongStringInline);
    TBlobDescriptor blob;
    if (!inPlace) {
        // The new block is filled before the old text is released, so a failed allocation leaves
        // the field's value intact.
        blob.Data = NewBlobData(static_cast<std::int32_t>(length));
        std::memcpy(blob.Data, Text.data(), length);
        blob.Size = static_cast<std::int32_t>(length);
    }
    if (OwnsData(Record, flag))
        ReleaseBlobData(ReadBlob(Record, flag).Data);   // the record owned the old text
    if (!inPlace) {
        *LongTextsOutside_ = true;
        WriteBlob(Record, flag, blob);
        return;
    }
    char* at = Record + flag + 1;
    // This 1 also makes OwnsData false, so the text bytes are never taken for a pointer.
    at[0] = 1;
    at[1] = static_cast<char>(length);
    if (length > 0)
        std::memcpy(at + 2, Text.data(), length);
    Record[flag] = 0;
}

TBlobDescriptor TSqlBuffer::GetBlobDescriptor(const TSqlField* Field, const char* Record) const
{
    return ReadBlob(Record, RecordHeaderSize + Field->Offset);
}

// Does not release what the field held: the caller does that first, as SetFieldData does.
void TSqlBuffer::SetBlobDescriptor(const TSqlField* Field, char* Record, const TBlobDescriptor& Blob)
{
    Rewriting(Record);
    WriteBlob(Record, RecordHeaderSize + Field->Offset, Blob);
}

void TSqlBuffer::DoProgress(TZProgressStage Stage, TZProgressProc Proc, int Position, int Max)
{
    if (OnProgress)
        OnProgress(Dataset_, Stage, Proc, Position, Max);
}
