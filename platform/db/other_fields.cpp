// Boolean, date and time, and blob fields.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/core/date_time.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/db_errors.h"
#include "platform/db/field_conversion.h"
#include "platform/db/fields.h"

namespace {

// Takes a fraction of a second (".123456", up to nine digits, directly after the seconds) off the end of
// Text and returns the milliseconds it rounds to; 0, and Text as it was, without one.
int TakeSecondsFraction(std::string& Text)
{
    const std::size_t point = Text.rfind('.');
    const std::size_t colon = Text.rfind(':');
    // Only a point after the last colon, with exactly two colons before it, starts a fraction.
    // This spares the points in "31.12.2024 10:15" and leaves "10:15.30" alone, since it has no
    // seconds part.
    if (point == std::string::npos || colon == std::string::npos || point < colon ||
        std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(point), ':') != 2)
        return 0;
    const std::string_view digits = std::string_view(Text).substr(point + 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    // Works from the last digit to the first: for "125" the value goes 0.5, 0.25, 0.125, which
    // gives 125 milliseconds.
    double fraction = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        fraction = (fraction + (*it - '0')) / 10;
    Text.resize(point);
    // The result can be 1000, as ".9996" rounds up to a full second. The caller adds it to the
    // value, so it carries over into the next second.
    return static_cast<int>(std::lround(fraction * 1000));
}

// "hh:nn[:ss]" and nothing after it.
bool ParseIsoTime(const std::string& text, int& h, int& mi, int& s)
{
    h = mi = s = 0;
    // %n stores how many characters were consumed and is not counted in the result of sscanf,
    // hence the comparison with 2.
    int used = 0;
    if (std::sscanf(text.c_str(), "%2d:%2d%n", &h, &mi, &used) != 2)
        return false;
    // With nothing after the minutes, used equals the length and the index yields the terminating
    // null, which std::string allows.
    if (text[static_cast<std::size_t>(used)] == ':') {
        int more = 0;
        if (std::sscanf(text.c_str() + used, ":%2d%n", &s, &more) != 1)
            return false;
        used += more;
    }
    // Anything left over, as in "10:15pm", makes the text invalid. Hours, minutes and seconds are
    // not range-checked here; TryEncodeTime does that in the caller.
    return static_cast<std::size_t>(used) == text.size();
}

// "yyyy-mm-dd[ hh:nn[:ss]]" or "hh:nn[:ss]", the forms the server and the data layer write; anything after
// them makes the text no date.
bool ParseIsoDateTime(const std::string& text, TDateTime& value)
{
    const std::string t = Trim(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3) {
        const auto rest = static_cast<std::size_t>(used);
        // After the date comes either the end or one blank and a complete time, so
        // "2024-05-06T10:00" is refused.
        if (rest < t.size() && !(t[rest] == ' ' && ParseIsoTime(t.substr(rest + 1), h, mi, s)))
            return false;
        TDateTime date = 0, time = 0;
        // sscanf only checks the shape; a month 13 or an hour 25 is caught here.
        if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, s, 0, time))
            return false;
        // For example, 1899-12-28 06:00 is day -2 and fraction 0.25, stored as -2.25. Adding them
        // would give -1.75, which is 18:00 on the following day.
        value = date < 0 ? date - time : date + time;   // before 1899-12-30 the fraction still runs forward
        return true;
    }
    return ParseIsoTime(t, h, mi, s) && TryEncodeTime(h, mi, s, 0, value);
}

} // namespace

// Tries the parser that matches Kind first and the ISO forms only if that fails, so text that both
// could read follows the former. Whatever the Kind, the ISO step may return a date with a time;
// SetAsDateTime keeps the part its field stores.
double ParseDateTimeText(const TField& Field, const std::string& Text, TFieldType Kind)
{
    TDateTime value = 0;
    // A fraction of a second, as DATETIME(6) values carry it, is kept to the millisecond, as the value
    // holds it.
    std::string text = Trim(Text);
    // The fraction has to come off before parsing, because ParseIsoTime accepts nothing after the
    // seconds.
    const int ms = TakeSecondsFraction(text);
    bool ok = false;
    switch (Kind) {
    case ftDate: ok = TryStrToDate(text, value); break;
    case ftTime: ok = TryStrToTime(text, value); break;
    default: ok = TryStrToDateTime(text, value); break;
    }
    if (!ok)
        ok = ParseIsoDateTime(text, value);
    // Milliseconds become a fraction of a day. The cast keeps the division in floating point, as
    // an integer division would give 0.
    const TDateTime fraction = ms / static_cast<double>(MSecsPerDay);
    value += value < 0 ? -fraction : fraction;   // before 1899-12-30 the time of day runs the other way
    // The message quotes the text as it was passed in, including the fraction.
    if (!ok)
        DatabaseError(FormatDbText("'%s' is not a valid date and time for field '%s'", {Text, Field.DisplayName()}),
                      Field.DataSet());
    return value;
}

// --- TBooleanField

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

bool TBooleanField::AsBoolean()
{
    std::uint8_t v = 0;
    // Any byte other than 0 counts as true; null reads as false.
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool Value)
{
    std::uint8_t v = Value ? 1 : 0;
    SetData(&v);
}

std::string TBooleanField::AsString()
{
    if (IsNull())
        return {};
    // SetAsString upper-cases its input and accepts both words, so this text can be read back.
    return AsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsString(const std::string& Value)
{
    // Case and surrounding blanks do not matter, and blank text clears the field. Words outside
    // the two lists raise a conversion error instead of counting as false.
    std::string text = UpperCase(Trim(Value));
    if (text.empty())
        Clear();
    else if (text == "TRUE" || text == "T" || text == "Y" || text == "YES" || text == "1")
        SetAsBoolean(true);
    else if (text == "FALSE" || text == "F" || text == "N" || text == "NO" || text == "0")
        SetAsBoolean(false);
    else
        ConversionError(*this, Value, dbtext::InvalidBoolValue);
}

Variant TBooleanField::AsVariant()
{
    if (IsNull())
        return Variant::Null();
    return Variant(AsBoolean());
}

void TBooleanField::SetAsVariant(const Variant& Value)
{
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else if (Value.IsString())
        SetAsString(Value.AsString());
    else
        SetAsBoolean(Value.AsBoolean());
}

// --- TDateTimeField, TDateField, TTimeField

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }
// As with the integer fields, the derived constructor replaces the type set by the base. That type
// selects both the stored form and the text format.
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

// The stored form depends on the type: a date is a 32-bit day number, a time is 32-bit
// milliseconds since midnight, and a date with time is a double in milliseconds. SetAsDateTime
// writes the same three forms, so the two must be changed together. Null reads as 0, which is also
// a valid moment; only IsNull tells them apart.
double TDateTimeField::AsDateTime()
{
    switch (DataType()) {
    case ftDate: {
        std::int32_t day = 0;
        if (!GetData(&day))
            return 0;
        // The zero is the time part, so a date field reads as midnight.
        return TimeStampToDateTime(TTimeStamp{0, day});
    }
    case ftTime: {
        std::int32_t ms = 0;
        if (!GetData(&ms))
            return 0;
        // 43200000 milliseconds, for instance, give 0.5, which is noon.
        return static_cast<double>(ms) / MSecsPerDay;
    }
    default: {
        double ms = 0;
        if (!GetData(&ms))
            return 0;
        return TimeStampToDateTime(MSecsToTimeStamp(ms));
    }
    }
}

void TDateTimeField::SetAsDateTime(double Value)
{
    if (!std::isfinite(Value))
        ConversionError(*this, FloatToStr(Value), dbtext::InvalidFloatValue);
    // Splits the value into day and milliseconds. A date field then drops the time and a time
    // field drops the day: 1.5 stored in a time field reads back as 0.5.
    TTimeStamp stamp = DateTimeToTimeStamp(Value);
    switch (DataType()) {
    case ftDate: {
        std::int32_t day = stamp.Date;
        SetData(&day);
        break;
    }
    case ftTime: {
        std::int32_t ms = stamp.Time;
        SetData(&ms);
        break;
    }
    default: {
        double ms = TimeStampToMSecs(stamp);
        SetData(&ms);
        break;
    }
    }
}

std::string TDateTimeField::AsString()
{
    if (IsNull())
        return {};
    switch (DataType()) {
    case ftDate: return DateToStr(AsDateTime());
    case ftTime: return TimeToStr(AsDateTime());
    default: return DateTimeToStr(AsDateTime());
    }
}

void TDateTimeField::SetAsString(const std::string& Value)
{
    // Blank text means null and never reaches the parser, which would reject it.
    if (Trim(Value).empty())
        Clear();
    else
        SetAsDateTime(ParseDateTimeText(*this, Value, DataType()));
}

Variant TDateTimeField::AsVariant()
{
    if (IsNull())
        return Variant::Null();
    // FromDate marks the variant as a date, so the receiver does not see a plain number.
    return Variant::FromDate(AsDateTime());
}

void TDateTimeField::SetAsVariant(const Variant& Value)
{
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else if (Value.IsString())
        SetAsString(Value.AsString());
    else
        SetAsDateTime(Value.AsDateTime());
}

// --- blob fields

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

// Opens a read stream on each call just to ask for its size, so callers in a loop should keep the
// result. Without a dataset or a stream the size is 0.
int TBlobField::BlobSize()
{
    if (!DataSet())
        return 0;
    std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmRead);
    return stream ? static_cast<int>(stream->Size()) : 0;
}

std::string TBlobField::AsString()
{
    if (!DataSet())
        return {};
    std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmRead);
    if (!stream)
        return {};
    // A negative size is treated as 0, since the cast to an unsigned type would otherwise ask for
    // an enormous string.
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(stream->Size(), 0)), '\0');
    stream->SetPosition(0);
    std::int64_t read = stream->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Shortens the string to what was actually read, so that a short read leaves no trailing null
    // bytes.
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(read, 0)));
    return bytes;
}

void TBlobField::SetAsString(const std::string& Value)
{
    // Reading without a dataset gives an empty string, but writing raises an error, as the value
    // would be lost.
    if (!DataSet())
        DatabaseError(FormatDbText(dbtext::DataSetMissing, {DisplayName()}));
    std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmWrite);
    if (!stream)
        return;
    if (!Value.empty())
        stream->WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
}

Variant TBlobField::AsVariant()
{
    if (IsNull())
        return Variant::Null();
    return Variant(AsString());
}

void TBlobField::SetAsVariant(const Variant& Value)
{
    // Only a null or unassigned variant clears the field; an empty string goes through SetAsString
    // and its write stream.
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsString(Value.AsString());
}

void TBlobField::LoadFromStream(TStream& Stream)
{
    std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmWrite);
    if (stream)
        stream->CopyFrom(Stream, 0);
}

void TBlobField::SaveToStream(TStream& Stream)
{
    // The whole blob is held in memory before it is written. An empty or null blob writes nothing
    // to the target.
    std::string bytes = AsString();
    if (!bytes.empty())
        Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::string TBlobField::GetText(bool DisplayText)
{
    // The qualified call bypasses this class's own AsString, so showing the field does not load
    // the blob's contents.
    return TField::AsString();
}

std::string TMemoField::GetText(bool DisplayText)
{
    // the grid shows "(MEMO)"; editors get the text itself
    return DisplayText ? TField::AsString() : AsString();
}
