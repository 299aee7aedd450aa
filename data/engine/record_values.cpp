// TSqlBuffer: field values as variants and texts, serials, field lists, comparison, sorting and filtering.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "data/engine/record_buffer.h"
#include "data/text/sql_extra.h"
#include "data/text/sql_types.h"
#include "data/text/token.h"
#include "platform/core/date_time.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/field_conversion.h"

namespace {

// Half a millisecond's worth of a day, added so that a later cut to whole seconds does not lose one.
constexpr double HalfTick = 0.0000005;

const char* ValueAt(const TSqlField* field, const char* record)
{
    return record + RecordHeaderSize + field->Offset + 1;
}
char* ValueAt(const TSqlField* field, char* record) { return record + RecordHeaderSize + field->Offset + 1; }

template <class T>
T Load(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void Store(char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

std::string_view BoundedText(const char* p, int size)
{
    return std::string_view(p, strnlen(p, static_cast<std::size_t>(std::max(size, 0))));
}

template <class T>
int Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

[[noreturn]] void NoConversion()
{
    throw EConvertError("Invalid value for the field");
}

std::int64_t CheckedInteger(const Variant& value, std::int64_t low, std::int64_t high)
{
    std::int64_t v = value.AsInt64();
    if (v < low || v > high)
        NoConversion();
    return v;
}

} // namespace

// --- values

Variant TSqlBuffer::GetFieldValue(const TSqlField* Field, const char* Record) const
{
    if (IsFieldNull(Field, Record))
        return Variant::Null();
    const char* at = ValueAt(Field, Record);
    switch (static_cast<TFieldType>(Field->FieldType)) {
    case ftString: return Variant(std::string(StringText(Field, Record)));
    case ftSmallint: return Variant(static_cast<int>(Load<std::int16_t>(at)));
    case ftWord: return Variant(static_cast<int>(Load<std::uint16_t>(at)));
    case ftInteger:
    case ftAutoInc: return Variant(static_cast<int>(Load<std::int32_t>(at)));
    case ftLargeint: return Variant(static_cast<long long>(Load<std::int64_t>(at)));
    case ftBoolean: return Variant(*at != 0);
    case ftFloat:
    case ftCurrency: return Variant(Load<double>(at));
    case ftBCD: return Variant(std::string(BoundedText(at, Field->DataSize)));
    case ftDate: return Variant::FromDate(TimeStampToDateTime(TTimeStamp{0, Load<std::int32_t>(at)}));
    case ftTime: return Variant(static_cast<double>(Load<std::int32_t>(at)) / MSecsPerDay + HalfTick);
    case ftDateTime: {
        double ms = std::round(Load<double>(at));
        TDateTime value = TimeStampToDateTime(MSecsToTimeStamp(ms));
        // the time runs forward from midnight also before 1899-12-30, where the whole part is negative
        return Variant(value < 0 ? value - HalfTick : value + HalfTick);
    }
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo: {
        TBlobDescriptor blob = GetBlobDescriptor(Field, Record);
        return Variant(TextFromBuffer(blob.Data, static_cast<std::size_t>(std::max(blob.Size, 0))));
    }
    default: return Variant::Null();
    }
}

void TSqlBuffer::SetFieldValue(const TSqlField* Field, const Variant& Value, char* Record)
{
    Rewriting(Record);
    char* flag = Record + RecordHeaderSize + Field->Offset;
    if (Value.IsNull() || Value.IsEmpty()) {
        SetFieldData(Field, nullptr, Record);
        return;
    }
    char* at = ValueAt(Field, Record);
    try {
        switch (static_cast<TFieldType>(Field->FieldType)) {
        case ftString: {
            std::string text = Value.AsString();
            std::size_t length = Utf8PrefixLength(text, static_cast<std::size_t>(std::max(Field->DataSize - 1, 0)));
            SetStringText(Field, Record, std::string_view(text).substr(0, length));
            break;
        }
        case ftSmallint: Store(at, static_cast<std::int16_t>(CheckedInteger(Value, INT16_MIN, INT16_MAX))); break;
        case ftWord: Store(at, static_cast<std::uint16_t>(CheckedInteger(Value, 0, UINT16_MAX))); break;
        case ftInteger:
        case ftAutoInc: Store(at, static_cast<std::int32_t>(CheckedInteger(Value, INT32_MIN, INT32_MAX))); break;
        case ftLargeint: Store(at, Value.AsInt64()); break;
        case ftBoolean: *at = Value.AsBoolean() ? 1 : 0; break;
        case ftFloat:
        case ftCurrency: {
            double v = Value.AsDouble();
            if (!std::isfinite(v))
                NoConversion();
            Store(at, v);
            break;
        }
        case ftBCD: {
            std::string text;
            if (Value.IsString()) {
                text = Trim(Value.AsString());
                for (char& c : text)
                    if (c == ',')
                        c = '.';
            } else {
                char digits[400];
                double v = Value.AsDouble();
                auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed);
                text.assign(digits, r.ptr);
            }
            if (!IsPlainDecimalText(text) || static_cast<int>(text.size()) >= Field->DataSize)
                NoConversion();
            std::memcpy(at, text.data(), text.size());
            at[text.size()] = '\0';
            break;
        }
        case ftDate: Store(at, static_cast<std::int32_t>(DateTimeToTimeStamp(Value.AsDateTime()).Date)); break;
        case ftTime: Store(at, static_cast<std::int32_t>(DateTimeToTimeStamp(Value.AsDateTime()).Time)); break;
        case ftDateTime: Store(at, TimeStampToMSecs(DateTimeToTimeStamp(Value.AsDateTime()))); break;
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo: {
            // the value's bytes exactly: no terminator travels into the record or the server
            std::string text = Value.AsString();
            TBlobDescriptor blob;
            if (!text.empty()) {
                blob.Size = static_cast<std::int32_t>(text.size());
                blob.Data = NewBlobData(blob.Size);
                std::memcpy(blob.Data, text.data(), text.size());
            }
            SetFieldData(Field, nullptr, Record);   // frees the old value
            SetBlobDescriptor(Field, Record, blob);
            return;
        }
        default: return;
        }
    } catch (...) {
        SetFieldData(Field, nullptr, Record);
        return;
    }
    *flag = 0;
}

std::string TSqlBuffer::GetFieldText(const TSqlField* Field, const char* Record) const
{
    // a decimal keeps its exact digits: it must not pass through a double on its way to a statement
    if (Field->FieldType == ftBCD)
        return IsFieldNull(Field, Record) ? std::string("NULL") : GetFieldValue(Field, Record).AsString();
    return VariantToSqlText(GetFieldValue(Field, Record), static_cast<TFieldType>(Field->FieldType), SqlDialect);
}

void TSqlBuffer::SetFieldText(const TSqlField* Field, const std::string& Text, char* Record)
{
    if (Field->FieldType == ftBCD) {
        SetFieldValue(Field, Variant(Text), Record);
        return;
    }
    Variant value;
    try {
        value = SqlTextToVariant(Text, static_cast<TFieldType>(Field->FieldType), SqlDialect);
    } catch (const Exception&) {
        // an impossible date from the server must not stop the whole result from loading
        value = Variant::Null();
    }
    SetFieldValue(Field, value, Record);
}

// --- serials

int TSqlBuffer::IndexOfSerial(std::int32_t Serial)
{
    const int count = Count();
    // Fetched records lie in the order of their serials, one apart, so one distance between serial and
    // position holds for all of them (record buffers made before the fetch take the first serials): the
    // last record found tells where the next one lies, and a cursor over a million rows is not searched.
    const std::int64_t guess = std::int64_t(Serial) - SerialShift_;
    if (guess >= 0 && guess < count && RecordSerial(Records(int(guess))) == Serial)
        return int(guess);
    if (Serial >= 0 && Serial < count && RecordSerial(Records(Serial)) == Serial)
        return Serial;
    for (int i = 0; i < count; ++i)
        if (RecordSerial(Records(i)) == Serial) {
            SerialShift_ = std::int64_t(Serial) - i;
            return i;
        }
    return -1;
}

int TSqlBuffer::RevealSerial(std::int32_t Serial)
{
    int index = IndexOfSerial(Serial);
    if (index >= 0)
        return index;
    for (int slot = 0; slot < StoredCount(); ++slot) {
        if (SlotStatus(slot) != isFiltered)
            continue;
        if (RecordSerial(static_cast<const char*>(SlotItems(slot))) == Serial)
            return RevealSlot(slot);
    }
    return -1;
}

// --- field lists

std::vector<int> TSqlBuffer::ParseFieldList(const std::string& Text) const
{
    std::vector<int> positions;
    const int fieldCount = SqlFields_->Count();
    auto byName = [&](std::string_view name) {
        for (int i = 0; i < fieldCount; ++i)
            if (TextEquals(SqlFields_->Items(i)->Alias.view(), name))
                return i;
        return -1;
    };
    // A field whose whole name is the text (a comma, a semicolon or digits in it) is that field.
    const std::string whole = Trim(Text);
    if (const int found = whole.empty() ? -1 : byName(whole); found >= 0)
        return {found};
    std::size_t i = 0;
    while (positions.size() < 255) {
        while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t'))
            ++i;
        if (i >= Text.size())
            break;
        if (Text[i] == ',' || Text[i] == ';') {
            ++i;
            continue;
        }
        if (Text[i] == '"' || Text[i] == '\'' || Text[i] == '[') {
            // A quoted name is a name, whatever it holds; a doubled closing character stands for itself.
            const char close = Text[i] == '[' ? ']' : Text[i];
            std::string name;
            for (++i; i < Text.size(); ++i) {
                if (Text[i] == close) {
                    if (i + 1 < Text.size() && Text[i + 1] == close) {
                        name += close;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += Text[i];
            }
            const int found = byName(name);
            if (found < 0)
                throw EDatabaseError(Format("Unknown field %s", UpperCase(name)));
            positions.push_back(found);
            continue;
        }
        const std::size_t end = Text.find_first_of(",;", i);
        const std::string piece = UpperCase(Trim(Text.substr(i, end == std::string::npos ? std::string::npos : end - i)));
        i = end == std::string::npos ? Text.size() : end;
        if (piece[0] >= '0' && piece[0] <= '9') {
            int number = -1;
            auto [stop, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
            if (ec != std::errc() || stop != piece.data() + piece.size())
                number = -1;
            if (number < 0 || number >= fieldCount)
                throw EDatabaseError(Format("Unknown field %s", piece));
            positions.push_back(number);
            continue;
        }
        const int found = byName(piece);
        if (found < 0)
            throw EDatabaseError(Format("Unknown field %s", piece));
        positions.push_back(found);
    }
    return positions;
}

// --- comparison

int TSqlBuffer::CompareField(const TSqlField* Field, const char* Left, const char* Right, bool Tolerant) const
{
    const char* a = ValueAt(Field, Left);
    const char* b = ValueAt(Field, Right);
    switch (static_cast<TFieldType>(Field->FieldType)) {
    case ftString: {
        std::string_view x = StringText(Field, Left), y = StringText(Field, Right);
        int c = x.compare(y);   // char_traits<char>::compare orders bytes as unsigned
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case ftSmallint: return Sign(Load<std::int16_t>(a), Load<std::int16_t>(b));
    case ftWord: return Sign(Load<std::uint16_t>(a), Load<std::uint16_t>(b));
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return Sign(Load<std::int32_t>(a), Load<std::int32_t>(b));
    case ftLargeint: return Sign(Load<std::int64_t>(a), Load<std::int64_t>(b));
    case ftBoolean: return Sign(static_cast<std::uint8_t>(*a), static_cast<std::uint8_t>(*b));
    case ftFloat:
    case ftCurrency: return Sign(Load<double>(a), Load<double>(b));
    case ftDateTime: {
        double diff = Load<double>(a) - Load<double>(b);
        if (!Tolerant)
            return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
        return std::fabs(diff) <= 100 ? 0 : (diff < 0 ? -1 : 1);
    }
    case ftBCD: return CompareDecimalDigits(BoundedText(a, Field->DataSize), BoundedText(b, Field->DataSize));
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo: {
        TBlobDescriptor x = GetBlobDescriptor(Field, Left), y = GetBlobDescriptor(Field, Right);
        std::string_view vx(x.Data ? x.Data : "", static_cast<std::size_t>(std::max(x.Size, 0)));
        std::string_view vy(y.Data ? y.Data : "", static_cast<std::size_t>(std::max(y.Size, 0)));
        int c = vx.compare(vy);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: return 0;
    }
}

int TSqlBuffer::CompareAscending(const char* Left, const char* Right, int Count, const int* Positions,
                                 bool Tolerant) const
{
    for (int i = 0; i < Count; ++i) {
        const TSqlField* field = SqlFields_->Items(Positions[i]);
        bool leftNull = IsFieldNull(field, Left), rightNull = IsFieldNull(field, Right);
        if (leftNull != rightNull)
            return leftNull ? -1 : 1;
        if (!leftNull) {
            int result = CompareField(field, Left, Right, Tolerant);
            if (result != 0)
                return result;
        }
    }
    return 0;
}

int TSqlBuffer::CompareRecords(const char* Left, const char* Right, int Count, const int* Positions) const
{
    int result = CompareAscending(Left, Right, Count, Positions, true);
    return SortDirection_ == sdDescending ? -result : result;
}

int TSqlBuffer::SortCompare(const char* Left, const char* Right) const
{
    // a tolerance is no ordering (a ~ b and b ~ c do not give a ~ c): sorting compares date-times exactly
    int result = CompareAscending(Left, Right, SortFieldCount(), SortFields_.data(), false);
    return SortDirection_ == sdDescending ? -result : result;
}

void TSqlBuffer::SortRecords(const std::string& Fields, TSortDirection Direction)
{
    std::vector<int> positions = ParseFieldList(Fields);   // raises before anything changes
    SortDirection_ = Direction;
    Reversed_ = false;
    SortFields_ = std::move(positions);
    if (SortFields_.empty()) {
        Sorted_ = false;
        ResetOrder();
    } else {
        SortVisible();
    }
}

void TSqlBuffer::Filter()
{
    TZItemList::Filter();
    if (Sorted())
        SortVisible();
}

namespace {

// A record's sort key: the leading sort fields as a row of 64-bit words that compare like the values
// themselves, word by word as unsigned numbers, so that most comparisons never touch the records.
//
// Each encoded field takes a fixed number of words, the same in every key, and an equal run of words for a
// field means either equal values or "both cut short here"; only then do the records decide, from the first
// field that the words could not settle. A null field is all zero words, below every value.
//  - integers, dates, times: the value with its sign bit flipped (never zero for 32-bit values);
//  - booleans: the byte plus one;
//  - doubles: the sign-folded bits (never zero for finite values);
//  - 64-bit integers: as integers, where the two lowest values share the image one and are cut short;
//  - texts: the bytes big-endian, zero after the end, and a last byte telling whole (1) from cut short (2);
//  - decimals and blobs: no image; the records decide from there on.
constexpr int MaxKeyWords = 3;

template <int Words>
struct SortKey {
    std::uint64_t word[Words];
    std::uint32_t slot;
    std::uint32_t exactFields;   // leading sort fields that the words hold whole
};

struct FieldImage {
    const TSqlField* field;
    int firstWord;
    int words;
};

std::uint64_t IntegerImage(std::int64_t v) { return static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63); }

std::uint64_t DoubleImage(double v)
{
    if (v == 0)
        v = 0;   // -0 and 0 are equal
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return (bits & (std::uint64_t{1} << 63)) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Words a field's image needs, or 0 when it has none.
int ImageWords(const TSqlField* field)
{
    switch (field->FieldType) {
    case ftString: return std::max((field->DataSize + 7) / 8, 1);   // the text, its terminator's room as the mark
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: case ftBoolean:
    case ftDate: case ftTime: case ftFloat: case ftCurrency: case ftDateTime:
        return 1;
    default: return 0;
    }
}

// Writes the text's image into Words words; returns whether it holds the whole text.
bool TextImage(std::string_view text, std::uint64_t* out, int words)
{
    const std::size_t room = static_cast<std::size_t>(words) * 8 - 1;
    // a zero byte inside would look like the end of a shorter text: such a text lets the records decide
    const bool whole = text.size() <= room && std::memchr(text.data(), 0, text.size()) == nullptr;
    const std::size_t length = std::min(text.size(), room);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    for (int w = 0; w < words; ++w) {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i, ++at)
            v = v << 8 | (at < length ? bytes[at] : 0);
        out[w] = v;
    }
    out[words - 1] |= whole ? 1 : 2;   // the last byte is never text
    return whole;
}

} // namespace

template <int Words>
void TSqlBuffer::SortByKeys()
{
    using Key = SortKey<Words>;
    const int count = Count();
    const int fieldCount = SortFieldCount();
    const int* positions = SortFields_.data();

    std::vector<FieldImage> images;
    for (int i = 0, used = 0; i < fieldCount && used < Words; ++i) {
        const TSqlField* field = SqlFields_->Items(positions[i]);
        int words = std::min(ImageWords(field), Words - used);
        if (words == 0)
            break;
        images.push_back({field, used, words});
        used += words;
    }

    // keys are taken in block order, where the records lie one after the other, not in the visible order
    std::vector<std::int32_t> positionOfSlot(static_cast<std::size_t>(StoredCount()), -1);
    for (int i = 0; i < count; ++i)
        positionOfSlot[static_cast<std::size_t>(SlotOf(Records(i)))] = i;
    std::unique_ptr<Key[]> keys(new Key[static_cast<std::size_t>(count)]);
    std::size_t next = 0;
    for (int slot = 0; slot < StoredCount(); ++slot) {
        if (positionOfSlot[static_cast<std::size_t>(slot)] < 0)
            continue;
        Key& k = keys[next++];
        const char* record = static_cast<const char*>(SlotItems(slot));
        k.slot = static_cast<std::uint32_t>(slot);
        for (int w = 0; w < Words; ++w)
            k.word[w] = 0;
        std::uint32_t exact = 0;
        for (const FieldImage& image : images) {
            if (IsFieldNull(image.field, record)) {
                ++exact;
                continue;
            }
            const char* at = ValueAt(image.field, record);
            std::uint64_t& w = k.word[image.firstWord];
            bool whole = true;
            switch (image.field->FieldType) {
            case ftString: whole = TextImage(StringText(image.field, record), &w, image.words); break;
            case ftSmallint: w = IntegerImage(Load<std::int16_t>(at)); break;
            case ftWord: w = IntegerImage(Load<std::uint16_t>(at)); break;
            case ftInteger: case ftAutoInc: case ftDate: case ftTime: w = IntegerImage(Load<std::int32_t>(at)); break;
            case ftLargeint:
                w = IntegerImage(Load<std::int64_t>(at));
                whole = w > 1;
                w = std::max<std::uint64_t>(w, 1);
                break;
            case ftBoolean: w = std::uint64_t{static_cast<std::uint8_t>(*at)} + 1; break;
            default:   // doubles; only a NaN could come out as zero or one
                w = DoubleImage(Load<double>(at));
                whole = w > 1;
                w = std::max<std::uint64_t>(w, 1);
                break;
            }
            if (!whole)
                break;   // the later words stay zero: with equal words here both keys were cut short
            ++exact;
        }
        k.exactFields = exact;
    }

    auto less = [&](const Key& a, const Key& b) {
        for (int w = 0; w < Words; ++w)
            if (a.word[w] != b.word[w])
                return a.word[w] < b.word[w];
        // equal words: both keys hold the same leading fields whole, and those fields are equal
        const int from = static_cast<int>(a.exactFields);
        if (from >= fieldCount)
            return false;
        return CompareAscending(static_cast<const char*>(SlotItems(static_cast<int>(a.slot))),
                                static_cast<const char*>(SlotItems(static_cast<int>(b.slot))), fieldCount - from,
                                positions + from, false) < 0;
    };
    Key* begin = keys.get();
    Key* end = begin + count;
    if (SortDirection_ == sdDescending)
        std::sort(begin, end, [&](const Key& a, const Key& b) { return less(b, a); });
    else
        std::sort(begin, end, less);

    // apply the permutation cycle by cycle: position j receives the record that stood at source[j]
    std::vector<std::int32_t> source(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        source[static_cast<std::size_t>(i)] = positionOfSlot[keys[static_cast<std::size_t>(i)].slot];
    keys.reset();
    positionOfSlot = {};
    for (int start = 0; start < count; ++start) {
        if (source[static_cast<std::size_t>(start)] < 0)
            continue;
        int j = start;
        for (;;) {
            std::int32_t k = source[static_cast<std::size_t>(j)];
            source[static_cast<std::size_t>(j)] = -1;   // placed
            if (k == start || k == j)
                break;
            Exchange(j, k);   // the record from k arrives at j; the cycle's first record moves on to k
            j = k;
        }
    }
}

void TSqlBuffer::SortVisible()
{
    Sorted_ = true;
    if (Count() < 2 || SortFields_.empty())
        return;
    // as many words as the leading fields' images need, up to a small key
    int words = 0;
    for (int position : SortFields_) {
        int need = ImageWords(SqlFields_->Items(position));
        if (need == 0)
            break;
        words += need;
        if (words >= MaxKeyWords)
            break;
    }
    if (words <= 1)
        SortByKeys<1>();
    else if (words == 2)
        SortByKeys<2>();
    else
        SortByKeys<MaxKeyWords>();
}

void TSqlBuffer::ReverseRecords()
{
    int count = Count();
    for (int i = 0; i < count / 2; ++i)
        Exchange(i, count - 1 - i);
    Reversed_ = !Reversed_;
}

void TSqlBuffer::Resort()
{
    if (SortFieldCount() > 0)
        SortVisible();
    else if (Reversed_)
        ResetOrder();   // reversing an unsorted order again must start from the creation order
    if (Reversed_) {
        ReverseRecords();
        Reversed_ = true;
    }
}

bool TSqlBuffer::RecordFilter(const char* Record) const
{
    if (!ShowRecordTypes.Contains(RecordType(Record)))
        return false;
    if (LinkFieldCount() > 0 && LinkRecord_)
        return CompareRecords(Record, LinkRecord_.get(), LinkFieldCount(), LinkFieldIndices.data()) == 0;
    return true;
}
