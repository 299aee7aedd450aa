// TZDataset: FindFirst and its sisters, Locate, Lookup, key values and sorting (the filter rule lives in
// zdataset_filter.cpp).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/components/screen_hooks.h"
#include "data/engine/update_statements.h"
#include "data/engine/zdataset.h"
#include "data/text/db_messages.h"
#include "data/text/filter_parser.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

namespace {

// A record of the store's layout with every field null; freed (blob data too) on every way out.
class TKeyRecord {
public:
    explicit TKeyRecord(TSqlBuffer& Buffer) : Buffer_(Buffer)
    {
        const auto size = static_cast<std::size_t>(std::max(Buffer.RecordSize(), RecordHeaderSize));
        Record_ = static_cast<char*>(std::malloc(size));
        if (Record_ == nullptr)
            throw EOutOfMemory("Out of memory");
        std::memset(Record_, 1, size);
    }
    ~TKeyRecord()
    {
        Buffer_.FreeRecordBlobs(Record_, false);
        std::free(Record_);
    }
    TKeyRecord(const TKeyRecord&) = delete;
    TKeyRecord& operator=(const TKeyRecord&) = delete;
    char* get() const { return Record_; }

private:
    TSqlBuffer& Buffer_;
    char* Record_;
};

// The bytes of a value as Locate compares them as text: a blob or memo its own bytes, anything else its
// text form (the same form on both sides, so dates and Booleans compare alike).
std::string KeyText(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record, bool UpperCase)
{
    std::string text;
    if (IsBlobFieldType(Field->FieldType)) {
        const TBlobDescriptor blob = Buffer.GetBlobDescriptor(Field, Record);
        if (blob.Data != nullptr && blob.Size > 0)
            text.assign(blob.Data, static_cast<std::size_t>(blob.Size));
    } else {
        text = Buffer.GetFieldText(Field, Record);
    }
    return UpperCase ? AnsiUpperCase(text) : text;
}

} // namespace

// --- FindFirst, FindLast, FindNext, FindPrior

bool TZDataset::FindRecord(bool Restart, bool GoForward)
{
    CheckBrowseMode();
    DoBeforeScroll();
    int position;
    if (Restart && GoForward) {
        position = 0;
    } else if (Restart) {
        FetchAllRows(true);
        position = SqlBuffer_->Count() - 1;
    } else {
        UpdateCursorPos();
        position = CurrentIndex_ + (GoForward ? 1 : -1);
    }
    const bool savedActive = FilterActive_;
    FilterActive_ = true;
    bool found = false;
    try {
        for (;;) {
            if (GoForward)
                while (position >= SqlBuffer_->Count() && !AllRowsFetched())
                    FetchNextRow();
            const int count = SqlBuffer_->Count();
            // not found among the records read is not "not found" when the rest could not be read
            if (GoForward && position >= count)
                RequireWholeResult();
            if (position < 0 || position >= count)
                break;
            // the records held so far; forward, then the rows fetched after them
            position = FindPassingRecord(position, GoForward ? count : -1);
            found = position >= 0 && position < count;
            if (found || !GoForward)
                break;
        }
    } catch (...) {
        FilterActive_ = savedActive;
        throw;
    }
    FilterActive_ = savedActive;
    SetFound(found);
    if (found) {
        SetUnfilteredRecNo(position + 1);
        DoAfterScroll();
    }
    return found;
}

// --- Locate and Lookup

int TZDataset::LocateRecord(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options)
{
    CheckBrowseMode();
    TKeyRecord key(*SqlBuffer_);
    TSqlWaitCursor wait(this->Options.Contains(doHourGlass));
    const std::vector<int> positions = SqlBuffer_->ParseFieldList(KeyFields);
    if (positions.empty())
        return -1;
    std::vector<Variant> values;
    if (positions.size() == 1 && !(KeyValues.IsArray() && KeyValues.ArrayHighBound() == 0))
        values.push_back(KeyValues);
    else if (KeyValues.IsArray())
        values = KeyValues.Elements();
    if (values.size() != positions.size())
        RaiseDbMessage(dbmIncorrectArgumentsNumber);

    const bool upper = Options.Contains(loCaseInsensitive);
    const bool asText = !Options.Empty();
    const bool partial = Options.Contains(loPartialKey);
    std::vector<std::string> keyTexts(positions.size());
    std::vector<bool> keyNull(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const TSqlField* field = SqlBuffer_->SqlFields().Items(positions[i]);
        const bool givenNull = values[i].IsNull() || values[i].IsEmpty();
        SqlBuffer_->SetFieldValue(field, values[i], key.get());
        keyNull[i] = SqlBuffer_->IsFieldNull(field, key.get());
        // A key that the field's type cannot hold names no record (it must not turn into a null key).
        if (keyNull[i] && !givenNull)
            return -1;
        if (asText && !keyNull[i])
            keyTexts[i] = KeyText(*SqlBuffer_, field, key.get(), upper);
    }

    auto matches = [&](const char* record) {
        if (!asText)
            return SqlBuffer_->CompareRecords(record, key.get(), static_cast<int>(positions.size()), positions.data()) == 0;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const TSqlField* field = SqlBuffer_->SqlFields().Items(positions[i]);
            const bool recordNull = SqlBuffer_->IsFieldNull(field, record);
            if (recordNull || keyNull[i]) {
                if (recordNull != keyNull[i])
                    return false;
                continue;
            }
            const std::string text = KeyText(*SqlBuffer_, field, record, upper);
            if (partial ? text.compare(0, keyTexts[i].size(), keyTexts[i]) != 0 || text.size() < keyTexts[i].size()
                        : text != keyTexts[i])
                return false;
        }
        return true;
    };

    for (int position = 0;; ++position) {
        ReadRowsUntil([&] { return position < SqlBuffer_->Count(); });
        if (position >= SqlBuffer_->Count()) {
            RequireWholeResult();
            return -1;
        }
        if (Filtered() && !RecordPassesFilter(position))
            continue;
        if (matches(SqlBuffer_->Records(position)))
            return position;
    }
}

bool TZDataset::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options)
{
    DoBeforeScroll();
    const int position = LocateRecord(KeyFields, KeyValues, Options);
    const bool found = position >= 0;
    if (found) {
        SetUnfilteredRecNo(position + 1);
        DoAfterScroll();
    }
    SetFound(found);
    return found;
}

Variant TZDataset::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields)
{
    Variant result(false);
    const std::vector<int> fields = SqlBuffer_->ParseFieldList(ResultFields);
    const int position = LocateRecord(KeyFields, KeyValues, {});
    if (position < 0)
        return result;
    const char* record = SqlBuffer_->Records(position);
    auto valueOf = [&](int field) {
        const TSqlField* descriptor = SqlBuffer_->SqlFields().Items(field);
        return SqlBuffer_->IsFieldNull(descriptor, record) ? Variant::Null()
                                                             : SqlBuffer_->GetFieldValue(descriptor, record);
    };
    if (fields.size() == 1)
        return valueOf(fields.front());
    std::vector<Variant> values;
    for (int field : fields)
        values.push_back(valueOf(field));
    return Variant(std::move(values));
}

// --- key values

void TZDataset::GetKeyValues(std::string& Names, Variant& Values)
{
    if (CurrentIndex_ < 0 || CurrentIndex_ >= SqlBuffer_->Count())
        return;
    const char* record = SqlBuffer_->Records(CurrentIndex_);
    std::vector<int> positions;
    for (const std::string& table : SqlParser_->Tables()) {
        const TUpdateKey key = FindUpdateKey(*SqlBuffer_, table);
        positions.insert(positions.end(), key.Positions.begin(), key.Positions.end());
    }
    std::string names;
    std::vector<Variant> values;
    for (int position : positions) {
        const TSqlField* field = SqlBuffer_->SqlFields().Items(position);
        const std::string alias = field->Alias.str();
        // Each name quoted, so that a comma, a semicolon or digits in it stay part of the name.
        if (!names.empty())
            names += ";";
        names += '"';
        for (char c : alias)
            names += c == '"' ? std::string("\"\"") : std::string(1, c);
        names += '"';
        values.push_back(SqlBuffer_->IsFieldNull(field, record) ? Variant::Null()
                                                                : SqlBuffer_->GetFieldValue(field, record));
    }
    Names = names;
    if (values.size() == 1)
        Values = values.front();
    else if (!values.empty())
        Values = Variant(std::move(values));
}

// --- sorting

void TZDataset::SortAscending(const std::string& Fields)
{
    CheckBrowseMode();
    ApplySort(Fields, sdAscending);
}

void TZDataset::SortDescending(const std::string& Fields)
{
    CheckBrowseMode();
    ApplySort(Fields, sdDescending);
}

void TZDataset::ClearSort()
{
    CheckBrowseMode();
    ApplySort({}, sdAscending);
}

void TZDataset::SetIndexName(const std::string& Value)
{
    if (Value != SortText_ || SortByFieldNames_)
        SetIndex(Value, false);
}

void TZDataset::SetIndexFieldNames(const std::string& Value)
{
    if (Value != SortText_ || !SortByFieldNames_)
        SetIndex(Value, true);
}

void TZDataset::SetIndexDefs(const TIndexDefs& Value)
{
    IndexDefs_->Assign(Value);
}

void TZDataset::SetIndex(const std::string& Name, bool ByFieldNames)
{
    SortText_ = Name;
    SortByFieldNames_ = ByFieldNames;
    std::string fields;
    TSortDirection direction = sdAscending;
    if (ByFieldNames) {
        fields = Name;
    } else if (const TIndexDef* index = IndexDefs_->Find(Name)) {
        fields = index->Fields;
        if (index->Options.Contains(ixDescending))
            direction = sdDescending;
    }
    // also while opening: the sort chosen before is applied to the new records
    if (IsCursorOpen())
        ApplySort(fields, direction);
}

void TZDataset::ApplySort(const std::string& Fields, TSortDirection Direction)
{
    // an unknown field raises here, before anything moves
    const bool hasFields = !SqlBuffer_->ParseFieldList(Fields).empty();
    // Any order but that of fetching is one of the whole result; back to fetch order the records read go
    // as they are.
    if (hasFields || Direction != sdAscending || ReadFailure_.empty())
        FetchAllRows(true);
    const int count = SqlBuffer_->Count();
    if (count > 0) {
        TSqlWaitCursor wait(Options.Contains(doHourGlass));
        const bool atRecord = CurrentIndex_ >= 0 && CurrentIndex_ < count;
        const std::int32_t serial = atRecord ? TSqlBuffer::RecordSerial(SqlBuffer_->Records(CurrentIndex_)) : -1;
        if (hasFields)
            SqlBuffer_->SortRecords(Fields, Direction);
        else if (Direction == sdAscending)
            SqlBuffer_->SortRecords({}, sdAscending);
        else
            SqlBuffer_->ReverseRecords();
        if (atRecord)
            CurrentIndex_ = SqlBuffer_->IndexOfSerial(serial);
    } else if (hasFields || Direction == sdAscending) {
        // keep the choice for the records still to come
        SqlBuffer_->SortRecords(hasFields ? Fields : std::string(), Direction);
    }
    if (Active())
        Resync({});
}

void TZDataset::AfterOpenApplied()
{
    // A sort is one of the whole result: the records of an open whose reading broke off stay in the order
    // they came, and the sort chosen applies again at the next open.
    if (!SortText_.empty() && ReadFailure_.empty())
        SetIndex(SortText_, SortByFieldNames_);
}
