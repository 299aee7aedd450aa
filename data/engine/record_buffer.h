#pragma once
// TSqlBuffer: the rows of one dataset in memory, one fixed-layout record per row inside a TZItemList.
//
// Record layout (RecordSize bytes):
//   0      marker 0x7B
//   1..4   serial (int32, unique within the buffer; the dataset's bookmark)
//   5      record type (TRecordType)
//   6      bookmark flag (TBookmarkFlag)
//   7..    per field in SqlFields order: a null flag (1 null, 0 value) at 7 + Offset, then a value area of
//          max(DataSize, 4) bytes in the field's record format (see platform/db/fields.h); blob types hold a
//          17-byte blob descriptor instead, strings a string area (below).
// Multi-byte values are unaligned: they are read and written with memcpy.
//
// Blob descriptor (17 bytes): Remote (1 byte, always 0: values live in the record), one spare 32-bit word
// (no driver supplies server blob handles), Data (pointer to Size bytes owned by the record, followed by a
// zero byte that Size does not count; none for an empty value), Size (int32). A record owns the Data of every
// blob field whose null flag is 0. Records copied from one another share that memory (NewBlobData counts its
// owners), as a long value would otherwise be copied whole at every move to a record; so the bytes are never
// written while shared: a writer takes memory of its own first (OwnBlobData).
//
// A string's area holds its text (at most DataSize - 1 bytes of any value, a zero byte too: values are bytes)
// with its length. A short string (DataSize up to LongStringDataSize) keeps it in place: byte 0 the length,
// the text after it, in DataSize bytes. A long string's 24-byte area (IsLongStringField) holds up to
// LongStringInline bytes in place (byte 0 is 1, byte 1 the length, the text follows), or a blob descriptor
// (byte 0 is Remote, 0) whose Data the record owns like a blob value's. A column sized for the worst case of
// utf8mb4 would otherwise take four times its usual bytes in every record. StringText and SetStringText
// exchange the whole value; GetFieldData and SetFieldData still exchange DataSize bytes of zero-terminated
// text, which ends at a zero byte.
//
// Text is UTF-8. String values are cut only at character boundaries; memo and blob values are stored with
// their exact length (no terminator of their own in Size).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/engine/item_list.h"
#include "data/engine/sql_fields.h"
#include "platform/core/object.h"
#include "platform/core/variant.h"
#include "platform/db/db_types.h"

class TDataSet;

using TRecordType = TUpdateRecordType;
using TRecordTypes = TUpdateRecordTypes;

// Progress of fetching and freeing rows: Stage 0 start, 1 step, 2 end; Proc 0 fetching, 1 freeing.
enum TZProgressStage : std::uint8_t { psStart, psStep, psEnd };
enum TZProgressProc : std::uint8_t { ppFetching, ppFreeing };
using TZProgressEvent =
    std::function<void(TObject* Sender, TZProgressStage Stage, TZProgressProc Proc, int Position, int Max)>;

struct TBlobDescriptor {
    std::uint8_t Remote = 0;
    std::uint32_t BlobHandle = 0;
    char* Data = nullptr;
    std::int32_t Size = 0;
};

inline constexpr std::uint8_t RecordMarker = 0x7B;
inline constexpr int RecordHeaderSize = 7;
inline constexpr int BlobDescriptorSize = 17;
// The widest string field, in characters: the most a VARCHAR can declare (its values hold at most 65,535
// bytes). Every CHAR, VARCHAR, ENUM and SET column fits, and so does every expression the server types as a
// string: one that could be longer it types as a TEXT, a memo. A long string's record area does not grow
// with its size, and DataSize (four bytes a character) stays far inside the record's 32-bit sizes. Wider
// strings are held as memo fields, so that no value is ever cut to fit.
inline constexpr int MaxStringFieldSize = 65535;
// The size of a string column whose description gives none.
inline constexpr int DefaultStringFieldSize = 255;
// Bytes of UTF-8's widest character: what a record keeps for each character of a utf8mb4 text column.
inline constexpr int kUtf8WidestCharacter = 4;

// Strings with a value area wider than this are long strings.
inline constexpr int LongStringDataSize = 32;
inline constexpr int LongStringAreaSize = 24;
inline constexpr int LongStringInline = LongStringAreaSize - 2;

// Memory for a blob value of Size bytes and its terminator (written here), owned by one record until it is
// shared; a descriptor handed to a record must hold memory from here. Raises EOutOfResources.
char* NewBlobData(std::int32_t Size);
// Data (from NewBlobData, or nullptr) with one more owner: a copy of a record shares its value.
char* ShareBlobData(char* Data);
// One owner fewer; the memory is freed with the last.
void ReleaseBlobData(char* Data);
// Memory of NewSize bytes (and a terminator) owned by the caller's record alone, holding Data's first Size
// bytes (zeros after them): Data itself when no other record shares it, else a copy, and Data is released.
char* OwnBlobData(char* Data, std::int32_t Size, std::int32_t NewSize);

// A string column wider than MaxStringFieldSize characters becomes ftMemo (size 0); other definitions stay.
void FitStringFieldDef(TFieldType& FieldType, int& Size);

// A bound string field with a long string area.
inline bool IsLongStringField(const TSqlField* Field)
{
    return Field->FieldType == ftString && Field->DataSize > LongStringDataSize;
}

class TSqlBuffer : public TZItemList {
public:
    // A buffer for Dataset (not owned) with new, owned SqlFields and SqlIndices.
    explicit TSqlBuffer(TDataSet* Dataset);
    // An empty buffer of Source's dataset sharing Source's SqlFields and SqlIndices (the update log):
    // no filter, no comparison, no record types shown.
    static std::unique_ptr<TSqlBuffer> CreateClone(TSqlBuffer& Source);
    // ClearBuffer(true); frees the descriptor lists unless this is a clone. A clone frees only its own
    // records: the lists it shares may already be gone.
    ~TSqlBuffer() override;

    TSqlFields& SqlFields() const { return *SqlFields_; }
    TSqlIndices& SqlIndices() const { return *SqlIndices_; }
    TDataSet* Dataset() const { return Dataset_; }
    bool IsClone() const { return IsClone_; }
    int BlobCount() const { return BlobCount_; }
    int RecordSize() const { return RecordSize_; }
    int RecordDataSize() const { return RecordSize_ - RecordHeaderSize; }
    int NextSerial() const { return NextSerial_; }
    // The dataset's SQL dialect, used by the text conversions (0 for MySQL).
    std::uint8_t SqlDialect = 0;
    TZProgressEvent OnProgress;

    // --- layout
    // On a clone only: takes Source's record size, blob count and field positions (called while the clone
    // is empty).
    void CopyStructure(const TSqlBuffer& Source);
    // One descriptor per field of the dataset, in field order: a copy of Source's descriptor of the same
    // alias bound to the field, or one made from the field; then BindFields. Empties the record list
    // without freeing blob data (ClearBuffer first).
    void SetFields(TSqlFields& Source);
    // Offsets, sizes and types from the bound field objects; raises "Fatal internal error" for a
    // descriptor without one. (Re)allocates LinkRecord, which takes a serial.
    void BindFields();
    // Indexes of Source whose columns are fields here; a key with a missing column becomes ktIndex.
    void SetIndices(TSqlIndices& Source);

    // --- records
    // "List Index Error at %d" outside 0..Count-1.
    char* Records(int Index) { return static_cast<char*>(Items(Index)); }
    char* AddRecord();
    // A new record at Index. A bad Index raises "List Index Error at %d" and leaves no record behind.
    char* InsertRecord(int Index);
    void DeleteRecord(int Index);
    // Marker, next serial, rtUnmodified, bookmark flag 0, every field null.
    void InitRecord(char* Record);
    // Dest gets Source's values (Whole: the header too), sharing their blob data.
    void CopyRecord(const char* Source, char* Dest, bool Whole);
    // Exchanges every record with Other, a buffer of the same layout (a clone after CopyStructure, or the
    // buffer it was cloned from): those a filter hides too, with their serials, statuses and visible order,
    // and the serial the next record takes. No record is copied; a result kept by serial holds for none of
    // them afterwards (TakeRewrites).
    void SwapRecords(TSqlBuffer& Other);
    // Frees the blob data of the non-null blob fields; SetNull also marks every field null.
    void FreeRecordBlobs(char* Record, bool SetNull);
    // Frees every stored record's blob data (with progress events) and empties the list; serials restart.
    // Full also forgets the layout, sort, link fields and descriptors.
    void ClearBuffer(bool Full);

    // --- header access
    static std::int32_t RecordSerial(const char* Record);
    static void SetRecordSerial(char* Record, std::int32_t Serial);
    static TRecordType RecordType(const char* Record) { return static_cast<TRecordType>(Record[5]); }
    static void SetRecordType(char* Record, TRecordType Type) { Record[5] = static_cast<char>(Type); }
    static TBookmarkFlag BookmarkFlag(const char* Record) { return static_cast<TBookmarkFlag>(Record[6]); }
    static void SetBookmarkFlag(char* Record, TBookmarkFlag Flag) { Record[6] = static_cast<char>(Flag); }

    // --- field values
    bool IsFieldNull(const TSqlField* Field, const char* Record) const;
    // False for null; otherwise copies DataSize value bytes to Buffer (when given) and returns true.
    bool GetFieldData(const TSqlField* Field, void* Buffer, const char* Record) const;
    // No Buffer: null. Otherwise DataSize bytes are copied and the flag cleared; for a blob field Buffer is a
    // blob descriptor whose Data the record takes over. Either way a blob's old data is freed first.
    void SetFieldData(const TSqlField* Field, const void* Buffer, char* Record);
    TBlobDescriptor GetBlobDescriptor(const TSqlField* Field, const char* Record) const;
    // Stores the descriptor (the record owns its Data from now on) and clears the null flag.
    void SetBlobDescriptor(const TSqlField* Field, char* Record, const TBlobDescriptor& Blob);
    // Null for null; integers, Booleans, doubles; ftDate a date value; ftTime and ftDateTime a double plus
    // half a millisecond's worth (0.0000005 day) so that later truncation to seconds is stable; decimals,
    // strings and blob types their text.
    Variant GetFieldValue(const TSqlField* Field, const char* Record) const;
    // Null or Empty sets null. A value that cannot be converted to the field's type (or does not fit it)
    // sets null too and raises nothing.
    void SetFieldValue(const TSqlField* Field, const Variant& Value, char* Record);
    std::string GetFieldText(const TSqlField* Field, const char* Record) const;
    void SetFieldText(const TSqlField* Field, const std::string& Text, char* Record);

    // --- serials
    // The visible position of the record with Serial; tries first where the last record found lay (its
    // serial's distance from its position), then position Serial. -1 when not visible.
    int IndexOfSerial(std::int32_t Serial);
    // IndexOfSerial, or a filtered-out record with Serial appended to the visible order (its status stays
    // filtered, so the next filter pass decides again); -1 when there is none.
    int RevealSerial(std::int32_t Serial);

    // --- records written after a result was computed over them
    // Records whose serials lie below Below are watched from now on: a write into one of them is logged for
    // TakeRewrites. Records made later take higher serials and are new to whoever watches.
    void WatchRewrites(std::int32_t Below) { WatchBelow_ = Below; }
    // The serials of the watched records written since the last call, into Serials; false when more were
    // written than the log holds, or the records were cleared (serials start again), so that a result kept
    // by serial holds for none of them. The log starts empty again either way.
    bool TakeRewrites(std::vector<std::int32_t>& Serials);

    // --- comparing, sorting and filtering
    // Positions of the named fields, separated by "," or ";" (names ignore ASCII case; zero-based numbers);
    // at most 255. A name in quotes or brackets (the closing character doubled inside) is a name
    // whatever it holds, and a text that is as a whole the name of a field names that field. Raises
    // EDatabaseError "Unknown field %s".
    std::vector<int> ParseFieldList(const std::string& Text) const;
    // Nulls first; strings byte by byte; date-times equal within 100 ms; decimals by value; negated when
    // SortDirection is descending. Locate and the link filter match with it.
    int CompareRecords(const char* Left, const char* Right, int Count, const int* Positions) const;
    // CompareRecords on the sort fields, with date-times compared exactly (an order needs a consistent
    // comparison; records within 100 ms keep some order between them, as an unstable sort may).
    int SortCompare(const char* Left, const char* Right) const;
    // Sorts the visible records by Fields; no fields restores creation order. The buffer is unchanged when
    // the list names an unknown field.
    void SortRecords(const std::string& Fields, TSortDirection Direction);
    void ReverseRecords();
    // Sorts again after records were added or changed, keeping a reversal.
    void Resort();
    // Visible when its record type is shown and (with link fields) its link fields equal LinkRecord's.
    bool RecordFilter(const char* Record) const;
    // The list's filter pass; a sorted buffer is sorted again afterwards.
    void Filter();
    // True while the visible order is sorted by sort fields (later filter passes keep it sorted).
    bool Sorted() const { return SortFieldCount() > 0 && Sorted_; }

    int SortFieldCount() const { return static_cast<int>(SortFields_.size()); }
    const std::vector<int>& SortFieldIndices() const { return SortFields_; }
    TSortDirection SortDirection() const { return SortDirection_; }
    bool Reversed() const { return Reversed_; }
    std::vector<int> LinkFieldIndices;
    int LinkFieldCount() const { return static_cast<int>(LinkFieldIndices.size()); }
    char* LinkRecord() const { return LinkRecord_.get(); }
    TRecordTypes ShowRecordTypes{rtModified, rtInserted, rtUnmodified};

    void DoProgress(TZProgressStage Stage, TZProgressProc Proc, int Position, int Max);
    // The whole text of a non-null string field, in or out of the record (valid until the value changes).
    std::string_view StringText(const TSqlField* Field, const char* Record) const;
    // Stores Text (cut to DataSize - 1 bytes at a character boundary; every byte kept, a zero byte too) as a
    // string field's value, not null.
    void SetStringText(const TSqlField* Field, char* Record, std::string_view Text);

    // Empties the list; serials written before are all forgotten by TakeRewrites.
    void Clear() override;

private:
    TSqlBuffer(TDataSet* Dataset, TSqlBuffer* Source);
    // ChangedAt(Record), and the serial of a watched record is logged.
    void Rewriting(const char* Record)
    {
        if (ChangedAt(Record) && RecordSerial(Record) < WatchBelow_)
            LogRewrite(RecordSerial(Record));
    }
    void LogRewrite(std::int32_t Serial);
    // Sorts the visible order by the sort fields (keys taken out of the records first, so that comparing
    // does not chase every record), then applies the permutation through Exchange.
    void SortVisible();
    template <int Words>
    void SortByKeys();
    int CompareAscending(const char* Left, const char* Right, int Count, const int* Positions, bool Tolerant) const;
    struct FreeDeleter { void operator()(char* p) const; };
    void SetupEvents();
    // Tolerant: date-times within 100 ms are equal (matching); otherwise exact (ordering).
    int CompareField(const TSqlField* Field, const char* Left, const char* Right, bool Tolerant) const;

    TDataSet* Dataset_;
    bool IsClone_ = false;
    TSqlFields* SqlFields_;
    TSqlIndices* SqlIndices_;
    std::unique_ptr<TSqlFields> OwnedFields_;
    std::unique_ptr<TSqlIndices> OwnedIndices_;
    // Null-flag positions (from the record start) of every field and of the fields that may own memory
    // (blobs and long strings): it is found through these, so a clone frees its records' blobs also after the
    // shared descriptors are gone.
    std::vector<std::int32_t> FieldFlags_;
    std::vector<std::int32_t> BlobFlags_;
    // Set once a long string of this buffer or its clones was stored outside its record: until then no
    // record owns memory unless there are blob fields, and clearing need not visit every record.
    std::shared_ptr<bool> LongTextsOutside_ = std::make_shared<bool>(false);
    int BlobCount_ = 0;
    int RecordSize_ = 0;
    std::int32_t NextSerial_ = 0;
    // Serial minus position of the record IndexOfSerial found last.
    std::int64_t SerialShift_ = 0;
    // The rewrite log (see WatchRewrites); lost once it overflows or the records are cleared.
    static constexpr std::size_t kRewriteLogSize = 64;
    std::int32_t WatchBelow_ = 0;
    std::vector<std::int32_t> Rewritten_;
    bool RewritesLost_ = false;
    std::vector<int> SortFields_;
    TSortDirection SortDirection_ = sdAscending;
    bool Reversed_ = false;
    bool Sorted_ = false;
    std::unique_ptr<char, FreeDeleter> LinkRecord_;
};
