// Numeric fields: integer, large integer, float, currency and decimal; and the conversions they share.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/db_errors.h"
#include "platform/db/field_conversion.h"
#include "platform/db/fields.h"

namespace {

// Strips every byte up to and including the blank, so tabs, line ends and other control characters
// go too. The cast to unsigned char matters: where char is signed, the bytes of non-ASCII UTF-8
// text are negative and would be trimmed as blanks. The result is a view into the caller's text
// and must not outlive it.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// Shared by all the numeric widths, hence the 64-bit limits. The value comes as text so that a
// caller can show what was given, such as an unrounded float.
[[noreturn]] void RangeError(const TField& Field, const std::string& Value, std::int64_t Low, std::int64_t High)
{
    DatabaseError(FormatDbText(dbtext::FieldRangeError,
                               {Value, Field.DisplayName(), std::to_string(Low), std::to_string(High)}),
                  Field.DataSet());
}

// A decimal text in canonical form: optional "-", digits, optional "." and digits; "," accepted as the point.
bool NormaliseDecimal(std::string_view text, std::string& out)
{
    // Examples: " +1,50 " becomes "1.50" and "-7" stays "-7". "1e5" and "1.2.3" are refused, as
    // neither an exponent nor a second point is accepted.
    text = TrimBlanks(text);
    out.clear();
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-')
            out.push_back('-');
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            out.push_back(c);
            digits = true;
        } else if ((c == '.' || c == ',') && !point) {
            out.push_back('.');
            point = true;
        } else {
            return false;
        }
    }
    // A lone sign or point passes the loop but holds no digit, so it is refused here.
    return digits;
}

} // namespace

// Gives the longest length up to MaxBytes that does not split a character. For the three bytes of
// "aé" and a limit of 2, index 2 is a continuation byte, so the length steps back to 1 and only
// "a" is kept.
std::size_t Utf8PrefixLength(std::string_view Text, std::size_t MaxBytes)
{
    if (Text.size() <= MaxBytes)
        return Text.size();
    // The early return guarantees MaxBytes < Text.size(), so indexing at this position is within
    // the text.
    std::size_t length = MaxBytes;
    // step back over continuation bytes so that the cut falls before a lead byte
    while (length > 0 && (static_cast<unsigned char>(Text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

// Gives the byte length of the first MaxCharacters characters. Only bytes that start a character
// are counted, and the scan stops at the first one beyond the limit: "aéb" with a limit of 2 stops
// at "b" and returns 3.
std::size_t Utf8CharactersLength(std::string_view Text, std::size_t MaxCharacters)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < Text.size(); ++i)
        if ((static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80 && characters++ == MaxCharacters)
            return i;
    return Text.size();
}

// Succeeds only if the whole trimmed text is a number that fits 64 bits. Value counts only when
// the result is true: "12x" leaves 12 in it and still returns false.
bool ParseInteger(std::string_view Text, std::int64_t& Value)
{
    Text = TrimBlanks(Text);
    // std::from_chars accepts a leading minus but no plus, so the plus is removed first.
    if (!Text.empty() && Text.front() == '+')
        Text.remove_prefix(1);
    if (Text.empty())
        return false;
    auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return ec == std::errc() && end == Text.data() + Text.size();
}

bool ParseFloat(std::string_view Text, double& Value)
{
    // A copy is needed because commas are rewritten as points, the only decimal sign
    // std::from_chars reads. A comma is thus never a thousands separator: "1,234" gives 1.234, and
    // "1,234.5" is refused for its second point.
    std::string text(TrimBlanks(Text));
    if (!text.empty() && text.front() == '+')
        text.erase(0, 1);
    for (char& c : text)
        if (c == ',')
            c = '.';
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), Value);
    // std::from_chars also reads "inf" and "nan"; the isfinite test turns them away.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(Value);
}

// Format must take the offending text first and the field's display name second. Callers rely on
// this raising an exception: they go straight on to store the value they failed to parse.
void ConversionError(const TField& Field, const std::string& Text, std::string_view Format)
{
    DatabaseError(FormatDbText(Format, {Text, Field.DisplayName()}), Field.DataSet());
}

// --- TNumericField

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner)
{
    Alignment = taRightJustify;
}

void TNumericField::SetAsString(const std::string& Value)
{
    // Blank text means null, not zero.
    if (TrimBlanks(Value).empty()) {
        Clear();
        return;
    }
    // Only the two floating types accept a fraction here; for the others "1.5" is an invalid
    // integer. TBCDField has its own SetAsString.
    if (DataType() == ftFloat || DataType() == ftCurrency) {
        double value = 0;
        if (!ParseFloat(Value, value))
            ConversionError(*this, Value, dbtext::InvalidFloatValue);
        SetAsFloat(value);
    } else {
        std::int64_t value = 0;
        if (!ParseInteger(Value, value))
            ConversionError(*this, Value, dbtext::InvalidIntegerValue);
        SetAsLargeInt(value);
    }
}

void TNumericField::SetAsVariant(const Variant& Value)
{
    // Null and unassigned variants both clear the field. A date is passed on as its floating-point
    // day number, so an integer field rounds away the time of day.
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else if (Value.IsString())
        SetAsString(Value.AsString());
    else if (Value.IsFloat() || Value.VarType() == varDate)
        SetAsFloat(Value.AsDouble());
    else
        SetAsLargeInt(Value.AsInt64());
}

// --- TIntegerField and its sizes

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftInteger); }
// The base constructor has already set ftInteger; the call here replaces it. The data type then
// decides the buffer width, the default limits and the branch taken in each accessor.
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftSmallint); }
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftWord); }
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

// These widths must match the variables that AsInteger and SetAsLargeInt hand to GetData and
// SetData.
int TIntegerField::DataSize() const
{
    return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

std::int64_t TIntegerField::LowLimit() const
{
    // Both properties at zero mean that no limits were set. As soon as one differs, both apply:
    // MinValue 0 with MaxValue 100 allows 0 to 100. HighLimit uses the same test, so the two must
    // change together.
    if (MinValue != 0 || MaxValue != 0)
        return MinValue;
    switch (DataType()) {
    case ftSmallint: return std::numeric_limits<std::int16_t>::min();
    case ftWord: return 0;
    default: return std::numeric_limits<std::int32_t>::min();
    }
}

std::int64_t TIntegerField::HighLimit() const
{
    if (MinValue != 0 || MaxValue != 0)
        return MaxValue;
    switch (DataType()) {
    case ftSmallint: return std::numeric_limits<std::int16_t>::max();
    case ftWord: return std::numeric_limits<std::uint16_t>::max();
    default: return std::numeric_limits<std::int32_t>::max();
    }
}

// Reads into a variable of the stored width and then widens it, which keeps the sign of a smallint
// and leaves a word unsigned. Null reads as 0.
std::int32_t TIntegerField::AsInteger()
{
    switch (DataType()) {
    case ftSmallint: {
        std::int16_t v = 0;
        return GetData(&v) ? v : 0;
    }
    case ftWord: {
        std::uint16_t v = 0;
        return GetData(&v) ? v : 0;
    }
    default: {
        std::int32_t v = 0;
        return GetData(&v) ? v : 0;
    }
    }
}

void TIntegerField::SetAsInteger(std::int32_t Value) { SetAsLargeInt(Value); }

// Every setter of this class ends here, so this is the one place where limits are enforced. The
// check comes before the narrowing casts, which would otherwise change the value silently.
void TIntegerField::SetAsLargeInt(std::int64_t Value)
{
    if (Value < LowLimit() || Value > HighLimit())
        RangeError(*this, std::to_string(Value), LowLimit(), HighLimit());
    switch (DataType()) {
    case ftSmallint: {
        auto v = static_cast<std::int16_t>(Value);
        SetData(&v);
        break;
    }
    case ftWord: {
        auto v = static_cast<std::uint16_t>(Value);
        SetData(&v);
        break;
    }
    default: {
        auto v = static_cast<std::int32_t>(Value);
        SetData(&v);
        break;
    }
    }
}

void TIntegerField::SetAsFloat(double Value)
{
    // The half on either side admits values that may still round to a limit: 32767.4 is accepted
    // for a smallint and stored as 32767. It also keeps huge values away from Round. SetAsLargeInt
    // checks the rounded result again.
    if (!std::isfinite(Value) || Value < static_cast<double>(LowLimit()) - 0.5 ||
        Value > static_cast<double>(HighLimit()) + 0.5)
        RangeError(*this, FloatToStr(Value), LowLimit(), HighLimit());
    SetAsLargeInt(Round(Value));
}

std::string TIntegerField::AsString()
{
    return IsNull() ? std::string() : std::to_string(AsInteger());
}

Variant TIntegerField::AsVariant()
{
    if (IsNull())
        return Variant::Null();
    return Variant(AsInteger());
}

// --- TLargeintField

TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftLargeint); }

std::int64_t TLargeintField::AsLargeInt()
{
    std::int64_t v = 0;
    return GetData(&v) ? v : 0;
}

// A stored value beyond 32 bits raises a range error instead of being cut off.
std::int32_t TLargeintField::AsInteger()
{
    std::int64_t v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        RangeError(*this, std::to_string(v), INT32_MIN, INT32_MAX);
    return static_cast<std::int32_t>(v);
}

void TLargeintField::SetAsLargeInt(std::int64_t Value) { SetData(&Value); }

void TLargeintField::SetAsFloat(double Value)
{
    // 2^63 is the first double outside the range
    if (!std::isfinite(Value) || Value < -9223372036854775808.0 || Value >= 9223372036854775808.0)
        RangeError(*this, FloatToStr(Value), INT64_MIN, INT64_MAX);
    // Near 2^63 neighbouring doubles are 1024 apart and already whole, so rounding cannot push an
    // accepted value out of range.
    SetAsLargeInt(Round(Value));
}

std::string TLargeintField::AsString()
{
    return IsNull() ? std::string() : std::to_string(AsLargeInt());
}

Variant TLargeintField::AsVariant()
{
    if (IsNull())
        return Variant::Null();
    // std::int64_t is long on some platforms and long long on others; the cast gives the
    // constructor the same type on both.
    return Variant(static_cast<long long>(AsLargeInt()));
}

// --- TFloatField, TCurrencyField

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }

// Currency is stored as a double like any float field; only the data type and GetText differ.
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) { SetDataType(ftCurrency); }

double TFloatField::AsFloat()
{
    double v = 0;
    return GetData(&v) ? v : 0;
}

void TFloatField::SetAsFloat(double Value)
{
    // NaN and infinity are refused before anything is stored.
    if (!std::isfinite(Value))
        ConversionError(*this, FloatToStr(Value), dbtext::InvalidFloatValue);
    SetData(&Value);
}

// Rounds instead of truncating, so 2.7 reads as 3. Null reads as 0.
std::int32_t TFloatField::AsInteger()
{
    double v = AsFloat();
    if (v < INT32_MIN - 0.5 || v > INT32_MAX + 0.5)
        RangeError(*this, FloatToStr(v), INT32_MIN, INT32_MAX);
    return static_cast<std::int32_t>(Round(v));
}

std::int64_t TFloatField::AsLargeInt()
{
    double v = AsFloat();
    // The upper test is >= because 2^63 itself no longer fits, while -2^63 does.
    if (v < -9223372036854775808.0 || v >= 9223372036854775808.0)
        RangeError(*this, FloatToStr(v), INT64_MIN, INT64_MAX);
    return Round(v);
}

std::string TFloatField::AsString()
{
    // The text is limited to Precision digits; AsVariant passes on the full double.
    return IsNull() ? std::string() : FloatToStrF(AsFloat(), ffGeneral, Precision, 0);
}

Variant TFloatField::AsVariant()
{
    if (IsNull())
        return Variant::Null();
    return Variant(AsFloat());
}

std::string TFloatField::GetText(bool DisplayText)
{
    return AsString();
}

std::string TCurrencyField::GetText(bool DisplayText)
{
    if (IsNull())
        return {};
    // Text for editing uses the fixed format, as ParseFloat would refuse a currency sign or
    // thousands separators.
    return DisplayText ? FloatToStrF(AsFloat(), ffCurrency, Precision, FormatSettings().CurrencyDecimals)
                       : FloatToStrF(AsFloat(), ffFixed, Precision, FormatSettings().CurrencyDecimals);
}

// --- TBCDField

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner)
{
    SetDataType(ftBCD);
    // Size is the number of decimals that SetAsFloat writes.
    SetSize(4);
}

int TBCDField::DataSize() const
{
    // A Precision outside 1 to 65 counts as 65. With Precision 10 the buffer has 13 bytes.
    // AsString and SetAsString both size their buffer from this result.
    int digits = Precision > 0 && Precision <= 65 ? Precision : 65;
    return digits + 3; // sign, point and terminator
}

// The value is kept as decimal text, so it is returned without passing through a double and losing
// digits.
std::string TBCDField::AsString()
{
    std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(buffer.data()))
        return {};
    // Cuts at the terminator; the size bound stops the search at the buffer's end if there is
    // none.
    buffer.resize(strnlen(buffer.data(), buffer.size()));
    return buffer;
}

void TBCDField::SetAsString(const std::string& Value)
{
    if (TrimBlanks(Value).empty()) {
        Clear();
        return;
    }
    std::string text;
    if (!NormaliseDecimal(Value, text))
        ConversionError(*this, Value, dbtext::InvalidFloatValue);
    // At least one byte must stay free for the terminator: with 13 bytes, the 12 characters of
    // "-12345678.90" just fit.
    if (static_cast<int>(text.size()) >= DataSize())
        DatabaseError(FormatDbText("%s is not a valid value for field '%s'", {Value, DisplayName()}), DataSet());
    std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    SetData(buffer.data());
}

double TBCDField::AsFloat()
{
    double v = 0;
    std::string text = AsString();
    return text.empty() || !ParseFloat(text, v) ? 0.0 : v;
}

// Goes through text to reach SetAsString. With Size 4, 1.23456 is stored as "1.2346"; with Size 0,
// the shortest text that reads back as the same double is used.
void TBCDField::SetAsFloat(double Value)
{
    if (!std::isfinite(Value))
        ConversionError(*this, FloatToStr(Value), dbtext::InvalidFloatValue);
    // The largest double has 309 digits before the point, which leaves room for the sign, point
    // and decimals. Fixed notation is needed because NormaliseDecimal refuses exponents.
    char buffer[400];
    auto result = Size() > 0 ? std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, Size())
                             : std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed);
    SetAsString(std::string(buffer, result.ptr));
}

std::int32_t TBCDField::AsInteger()
{
    std::int64_t v = AsLargeInt();
    // The range error shows the stored text, with its decimals, not the rounded number.
    if (v < INT32_MIN || v > INT32_MAX)
        RangeError(*this, AsString(), INT32_MIN, INT32_MAX);
    return static_cast<std::int32_t>(v);
}

std::int64_t TBCDField::AsLargeInt()
{
    std::string text = AsString();
    std::int64_t v = 0;
    if (text.empty())
        return 0;
    // Whole numbers are parsed directly to stay exact: 9007199254740993 would become
    // 9007199254740992 as a double. Text with a point is rounded through AsFloat, so "12.7" gives
    // 13.
    if (text.find('.') == std::string::npos && ParseInteger(text, v))
        return v;
    return Round(AsFloat());
}

Variant TBCDField::AsVariant()
{
    if (IsNull())
        return Variant::Null();
    return Variant(AsString());
}

// Replaces the inherited version so that everything except a float arrives as text and keeps its
// digits; a float is first written with Size decimals.
void TBCDField::SetAsVariant(const Variant& Value)
{
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else if (Value.IsFloat())
        SetAsFloat(Value.AsDouble());
    else
        SetAsString(Value.AsString());
}
