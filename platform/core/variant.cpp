/*
 * Implements a tagged value type and the conversions, arithmetic, logic and ordering between
 * values of mixed types. A type tag selects which field holds the payload, and the As* methods
 * read it, converting or raising when it does not fit. Operators sort both operands into coarse
 * kinds with KindOf, settle arrays, Null and Empty first, bring strings to the other operand's
 * kind, and then compute in integers, doubles or scaled currency. Array payloads sit in a shared
 * block that is copied only when a sharer writes to it.
 */
#include "platform/core/variant.h"

#include <cmath>
#include <limits>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

// Gives the free functions below access to the raw fields. The readers do not look at the type
// tag, so check VarType first: KindOf, for example, reads u_ only after it has seen varUInt64.
struct VariantAccess {
    static int64_t I(const Variant& v) { return v.i_; }
    static uint64_t U(const Variant& v) { return v.u_; }
    static double D(const Variant& v) { return v.d_; }
    static bool B(const Variant& v) { return v.b_; }
    static const std::string& S(const Variant& v) { return v.s_; }
    static Variant Make(TVarType type, int64_t i)
    {
        Variant v;
        v.type_ = type;
        v.i_ = i;
        return v;
    }
    static Variant MakeDouble(TVarType type, double d)
    {
        Variant v;
        v.type_ = type;
        v.d_ = d;
        return v;
    }
};

namespace {

using VA = VariantAccess;

// Being noreturn lets the conversion functions end a case or their default with this call and need
// no return value after it.
[[noreturn]] void CastError()
{
    throw EVariantError("Invalid variant type conversion");
}

[[noreturn]] void OverflowError()
{
    throw EVariantError("Variant overflow");
}

[[noreturn]] void OpError()
{
    throw EVariantError("Invalid variant operation");
}

// The operand classes that decide an operation's result.
enum Kind { kEmpty, kNull, kBool, kInt, kInt64, kCurr, kDouble, kDate, kString, kArray };

// An unsigned 64-bit value counts as kInt64 while it fits the signed range and as kDouble above
// it, so arithmetic on 9223372036854775808 runs in floating point instead of raising in AsInt64.
Kind KindOf(const Variant& v)
{
    switch (v.VarType()) {
    case varEmpty: return kEmpty;
    case varNull: return kNull;
    case varBoolean: return kBool;
    case varSmallint:
    case varInteger:
    case varByte: return kInt;
    case varInt64: return kInt64;
    case varUInt64:
        return VA::U(v) <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? kInt64 : kDouble;
    case varSingle:
    case varDouble: return kDouble;
    case varCurrency: return kCurr;
    case varDate: return kDate;
    case varString: return kString;
    default: return kArray;
    }
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int64_t RoundToInt64(double d)
{
    // The condition is a negated "in range" so that NaN, for which every comparison is false, also
    // raises. The upper bound is exclusive because 2^63 is exact as a double but one more than the
    // largest int64_t.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) OverflowError();
    return static_cast<int64_t>(std::nearbyint(d));
}

int64_t CurrencyToInt64(int64_t scaled)
{
    // Division truncates toward zero, so r carries the sign of scaled. 25000 gives q 2, r 5000 and
    // stays 2 because q is even; 35000 gives q 3 and becomes 4; -35000 gives q -3 and becomes -4.
    int64_t q = scaled / 10000, r = scaled % 10000;
    // Half to even, as the class library rounds.
    if (r > 5000 || (r == 5000 && (q & 1))) ++q;
    if (r < -5000 || (r == -5000 && (q & 1))) --q;
    return q;
}

// Accepts the two words in either case, then a number, where nonzero means true. When it returns
// false, out has not been set.
bool StringToBool(const std::string& s, bool& out)
{
    std::string t = Trim(s);
    if (SameText(t, "True")) {
        out = true;
        return true;
    }
    if (SameText(t, "False")) {
        out = false;
        return true;
    }
    double d;
    if (TryStrToFloat(t, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

// Keeps a result as Integer while it fits 32 bits and widens it to Int64 otherwise, so 2147483647
// + 1 yields the Int64 2147483648. With wide set the result is Int64 even when it is small, which
// keeps Int64 operands from shrinking.
Variant IntResult(int64_t v, bool wide)
{
    if (!wide && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int>(v));
    return Variant(static_cast<long long>(v));
}

// Turns an infinite result into an exception. NaN passes through unchanged.
double CheckedDouble(double r)
{
    if (std::isinf(r)) throw EOverflow("Floating point overflow");
    return r;
}

// Takes 128 bits so that callers can add, multiply or negate scaled values first and have the
// range checked once, here, before narrowing.
Currency CheckedCurrency(__int128 scaled)
{
    if (scaled > std::numeric_limits<int64_t>::max() || scaled < std::numeric_limits<int64_t>::min())
        OverflowError();
    return Currency::FromScaled(static_cast<int64_t>(scaled));
}

}  // namespace

// ---------------------------------------------------------------- Currency

Currency Currency::FromDouble(double Value)
{
    // The amount is held as a count of ten-thousandths: 1.5 becomes 15000. The range test is
    // written so that NaN fails it too.
    double scaled = Value * 10000.0;
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) OverflowError();
    return Currency{static_cast<int64_t>(std::nearbyint(scaled))};
}

std::string CurrToStr(Currency Value)
{
    int64_t s = Value.Scaled;
    bool neg = s < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the smallest int64_t,
    // whose signed negation would overflow.
    uint64_t mag = neg ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
    std::string text = std::to_string(mag / 10000);
    std::string frac = std::to_string(mag % 10000);
    // The padding keeps the zeros right after the separator: 10050 splits into "1" and "50", which
    // becomes "0050", then "005" once trailing zeros are dropped, giving "1.005".
    frac.insert(0, 4 - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) text += FormatSettings().DecimalSeparator + frac;
    return neg ? "-" + text : text;
}

// ---------------------------------------------------------------- construction

Variant::Variant(bool Value) : type_(varBoolean) { b_ = Value; }
Variant::Variant(int16_t Value) : type_(varSmallint) { i_ = Value; }
Variant::Variant(uint8_t Value) : type_(varByte) { i_ = Value; }
Variant::Variant(int Value) : type_(varInteger) { i_ = Value; }
Variant::Variant(long Value) : type_(varInt64) { i_ = Value; }
Variant::Variant(long long Value) : type_(varInt64) { i_ = Value; }
// A 32-bit unsigned value fits the signed 64-bit type, so it needs no varUInt64 and stays in the
// integer kinds.
Variant::Variant(unsigned Value) : type_(varInt64) { i_ = Value; }
Variant::Variant(unsigned long Value) : type_(varUInt64) { u_ = Value; }
Variant::Variant(unsigned long long Value) : type_(varUInt64) { u_ = Value; }
Variant::Variant(float Value) : type_(varSingle) { d_ = Value; }
Variant::Variant(double Value) : type_(varDouble) { d_ = Value; }
// Currency shares i_ with the signed integers, holding the scaled amount. Code that reads i_ for
// several types at once must remember that 1 is stored as 10000 here.
Variant::Variant(Currency Value) : type_(varCurrency) { i_ = Value.Scaled; }
// A null pointer becomes an empty string, since constructing a std::string from null is not
// allowed.
Variant::Variant(const char* Value) : type_(varString), s_(Value ? Value : "") {}
Variant::Variant(std::string Value) : type_(varString), s_(std::move(Value)) {}
Variant::Variant(std::string_view Value) : type_(varString), s_(Value) {}
// Copies of an array variant share this block; SetElement separates them before a write.
Variant::Variant(std::vector<Variant> Elements)
    : type_(varArray | varVariant), a_(std::make_shared<std::vector<Variant>>(std::move(Elements)))
{
}

Variant Variant::Null()
{
    Variant v;
    v.type_ = varNull;
    return v;
}

// Sets the tag explicitly because the double constructor would label the value varDouble.
Variant Variant::FromDate(TDateTime Value)
{
    return VA::MakeDouble(varDate, Value);
}

bool Variant::IsNumeric() const
{
    switch (type_) {
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
    case varUInt64:
    case varSingle:
    case varDouble:
    case varCurrency: return true;
    default: return false;
    }
}

bool Variant::IsOrdinal() const
{
    switch (type_) {
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
    case varUInt64:
    case varBoolean: return true;
    default: return false;
    }
}

// Currency counts as a float here although it is stored as a scaled integer.
bool Variant::IsFloat() const
{
    return type_ == varSingle || type_ == varDouble || type_ == varCurrency;
}

// ---------------------------------------------------------------- conversions

int64_t Variant::AsInt64() const
{
    switch (type_) {
    case varEmpty: return 0;
    case varBoolean: return b_ ? -1 : 0;
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64: return i_;
    case varUInt64:
        if (u_ > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) OverflowError();
        return static_cast<int64_t>(u_);
    case varSingle:
    case varDouble:
    case varDate: return RoundToInt64(d_);
    case varCurrency: return CurrencyToInt64(i_);
    case varString: {
        int64_t v;
        // The integer parse comes first so that long digit strings keep every digit; going through
        // double would round beyond 2^53. Only other numeric texts take the second path, where
        // "2.5" rounds to 2.
        if (TryStrToInt64(Trim(s_), v)) return v;
        double d;
        if (TryStrToFloat(s_, d)) return RoundToInt64(d);
        CastError();
    }
    default: CastError();
    }
}

int Variant::AsInteger() const
{
    int64_t v = AsInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) OverflowError();
    return static_cast<int>(v);
}

double Variant::AsDouble() const
{
    switch (type_) {
    case varEmpty: return 0;
    case varBoolean: return b_ ? -1 : 0;
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64: return static_cast<double>(i_);
    case varUInt64: return static_cast<double>(u_);
    case varSingle:
    case varDouble:
    case varDate: return d_;
    case varCurrency: return static_cast<double>(i_) / 10000.0;
    case varString: {
        double d;
        if (TryStrToFloat(s_, d)) return d;
        CastError();
    }
    default: CastError();
    }
}

// Integer types are scaled in 128 bits and stay exact, raising when the product leaves the 64-bit
// range. The remaining types, varUInt64 included, go through double.
Currency Variant::AsCurrency() const
{
    switch (type_) {
    case varCurrency: return Currency::FromScaled(i_);
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
    case varBoolean:
    case varEmpty: return CheckedCurrency(static_cast<__int128>(AsInt64()) * 10000);
    default: return Currency::FromDouble(AsDouble());
    }
}

bool Variant::AsBoolean() const
{
    switch (type_) {
    case varEmpty: return false;
    case varBoolean: return b_;
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
    case varCurrency: return i_ != 0;
    case varUInt64: return u_ != 0;
    case varSingle:
    case varDouble:
    case varDate: return d_ != 0;
    case varString: {
        bool b;
        if (StringToBool(s_, b)) return b;
        CastError();
    }
    default: CastError();
    }
}

std::string Variant::AsString() const
{
    switch (type_) {
    case varEmpty: return std::string();
    case varBoolean: return b_ ? "True" : "False";
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64: return IntToStr(i_);
    case varUInt64: return std::to_string(u_);
    // A Single is printed with 7 digits because its widened double shows noise beyond that: the
    // float 0.1 would otherwise print as 0.100000001490116.
    case varSingle: return FloatToStrF(d_, ffGeneral, 7, 0);
    case varDouble: return FloatToStr(d_);
    case varCurrency: return CurrToStr(Currency::FromScaled(i_));
    case varDate: return DateTimeToStr(d_);
    case varString: return s_;
    default: CastError();
    }
}

TDateTime Variant::AsDateTime() const
{
    // Text is parsed as a date and time, not as a number; other types give their numeric value.
    if (type_ == varString) {
        TDateTime d;
        if (TryStrToDateTime(s_, d)) return d;
        CastError();
    }
    return AsDouble();
}

// Null stays Null whatever the target type, and an array raises even when its own type is
// requested. Integer targets are range-checked after rounding and raise instead of wrapping.
Variant Variant::AsType(TVarType Type) const
{
    if (type_ == Type && !IsArray()) return *this;
    if (type_ == varNull) return *this;
    if (IsArray()) CastError();
    switch (Type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varSmallint: {
        int64_t v = AsInt64();
        if (v < -32768 || v > 32767) OverflowError();
        return Variant(static_cast<int16_t>(v));
    }
    case varInteger: return Variant(AsInteger());
    case varByte: {
        int64_t v = AsInt64();
        if (v < 0 || v > 255) OverflowError();
        return Variant(static_cast<uint8_t>(v));
    }
    case varInt64: return Variant(static_cast<long long>(AsInt64()));
    case varUInt64: {
        if (type_ == varString) {
            uint64_t u = 0;
            std::string t = Trim(s_);
            // Texts above the signed range can only be read in full by stoull. A leading minus is
            // kept away from it because it would accept "-1" and wrap it to a huge value.
            if (!t.empty() && t[0] != '-') {
                size_t pos = 0;
                try {
                    u = std::stoull(t, &pos, 10);
                } catch (...) {
                    pos = 0;
                }
                // Only a text consumed to its end counts. After an exception pos is 0, which
                // cannot equal the length of a non-empty text, so the value falls through to
                // AsInt64, which also reads forms such as "$FF" or "1E3".
                if (pos == t.size()) return Variant(static_cast<unsigned long long>(u));
            }
        }
        // Floating values need their own path because AsInt64 would refuse those from 2^63 up to
        // 2^64. The sign is tested before rounding, so -0.3 raises although it would round to
        // zero.
        if (KindOf(*this) == kDouble || type_ == varDate) {
            double d = AsDouble();
            if (!(d >= 0 && d < 18446744073709551616.0)) OverflowError();
            return Variant(static_cast<unsigned long long>(std::nearbyint(d)));
        }
        int64_t v = AsInt64();
        if (v < 0) OverflowError();
        return Variant(static_cast<unsigned long long>(v));
    }
    case varSingle: return Variant(static_cast<float>(AsDouble()));
    case varDouble: return Variant(AsDouble());
    case varCurrency: return Variant(AsCurrency());
    case varDate: return FromDate(AsDateTime());
    case varBoolean: return Variant(AsBoolean());
    case varString: return Variant(AsString());
    default: CastError();
    }
}

// ---------------------------------------------------------------- arrays

int Variant::ArrayHighBound() const
{
    return static_cast<int>(Elements().size()) - 1;
}

// The reference points into the shared block and lasts only as long as some variant still holds
// that block.
const std::vector<Variant>& Variant::Elements() const
{
    if (!IsArray()) throw EVariantError("Variant is not an array");
    return *a_;
}

const Variant& Variant::operator[](int Index) const
{
    const auto& e = Elements();
    if (Index < 0 || Index >= static_cast<int>(e.size())) throw EVariantError("Variant array index out of bounds");
    return e[Index];
}

// The copy is one level deep: nested arrays remain shared between the old and new block until they
// are themselves written to. Other variants holding the old block keep their elements unchanged.
void Variant::SetElement(int Index, const Variant& Value)
{
    const auto& e = Elements();
    if (Index < 0 || Index >= static_cast<int>(e.size())) throw EVariantError("Variant array index out of bounds");
    // Arrays are values: copy the shared block before the first write.
    if (a_.use_count() > 1) a_ = std::make_shared<std::vector<Variant>>(*a_);
    (*a_)[Index] = Value;
}

// Strict identity, unlike VarCompare: Integer 1 and Int64 1 differ here because the tags differ.
// Two NaN values count as the same, and arrays match element by element in order.
bool Variant::SameAs(const Variant& Other) const
{
    if (type_ != Other.type_) return false;
    switch (type_) {
    case varEmpty:
    case varNull: return true;
    case varBoolean: return b_ == Other.b_;
    case varUInt64: return u_ == Other.u_;
    case varSingle:
    case varDouble:
    case varDate: return d_ == Other.d_ || (std::isnan(d_) && std::isnan(Other.d_));
    case varString: return s_ == Other.s_;
    default:
        if (IsArray()) {
            const auto& a = *a_;
            const auto& b = *Other.a_;
            if (a.size() != b.size()) return false;
            for (size_t k = 0; k < a.size(); ++k)
                if (!a[k].SameAs(b[k])) return false;
            return true;
        }
        // What remains is the signed integers and Currency, all stored in i_; the tags are already
        // known to match.
        return i_ == Other.i_;
    }
}

Variant VarArrayOf(std::vector<Variant> Values)
{
    return Variant(std::move(Values));
}

int VarArrayHighBound(const Variant& V)
{
    return V.ArrayHighBound();
}

// Null must be caught here because AsString raises for it.
std::string VarToStr(const Variant& V)
{
    return V.IsNull() ? std::string() : V.AsString();
}

Variant VarAsType(const Variant& V, TVarType Type)
{
    return V.AsType(Type);
}

std::string VarTypeName(TVarType Type)
{
    // An array's tag combines the array flag with an element type, so the flag is tested before
    // the switch, which would not match the combined value.
    if (Type & varArray) return "Array";
    switch (Type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varBoolean: return "Boolean";
    case varByte: return "Byte";
    case varInt64: return "Int64";
    case varUInt64: return "UInt64";
    case varString: return "String";
    default: return "Unknown";
    }
}

// Writes forms such as Integer(5), Null or Array[Integer(1), String(a)]. AsString is skipped for
// Null and arrays because it would raise.
void PrintTo(const Variant& V, std::ostream* Out)
{
    *Out << VarTypeName(V.VarType());
    if (!V.IsNull() && !V.IsEmpty() && !V.IsArray()) *Out << "(" << V.AsString() << ")";
    if (V.IsArray()) {
        *Out << "[";
        for (int k = 0; k <= V.ArrayHighBound(); ++k) {
            if (k) *Out << ", ";
            PrintTo(V[k], Out);
        }
        *Out << "]";
    }
}

// ---------------------------------------------------------------- arithmetic

namespace {

enum class Op { Add, Sub, Mul, Div, Mod, IntDiv };

// Brings a string operand to the class of the other operand for arithmetic and comparison.
Kind StringTarget(Kind other)
{
    if (other == kDate) return kDate;
    if (other == kCurr) return kCurr;
    if (other == kBool) return kBool;
    return kDouble;
}

Variant ConvertTo(const Variant& v, Kind k)
{
    switch (k) {
    case kDate: return Variant::FromDate(v.AsDateTime());
    case kCurr: return Variant(v.AsCurrency());
    case kBool: return Variant(v.AsBoolean());
    default: return Variant(v.AsDouble());
    }
}

// Operands are rounded to int64_t first, so 7.6 div 2 computes 8 / 2. Division truncates toward
// zero: -7 div 2 is -3 and -7 mod 2 is -1. Arith deals with Div before it gets here.
Variant IntegerOp(Op op, const Variant& L, const Variant& R, bool wide)
{
    int64_t a = L.AsInt64(), b = R.AsInt64(), r = 0;
    switch (op) {
    case Op::Add:
        if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
        break;
    case Op::Sub:
        if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
        break;
    case Op::Mul:
        if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
        break;
    case Op::Mod:
    case Op::IntDiv:
        if (b == 0) throw EDivByZero("Division by zero");
        // The smallest int64_t divided by -1 does not fit, and in C++ both / and % are undefined
        // for that pair. A remainder by -1 is 0 for any a, so only the quotient can overflow.
        if (b == -1) {
            if (op == Op::Mod) return IntResult(0, wide);
            if (a == std::numeric_limits<int64_t>::min()) throw EIntOverflow("Integer overflow");
        }
        r = op == Op::Mod ? a % b : a / b;
        break;
    case Op::Div: break;
    }
    return IntResult(r, wide);
}

// Separates 0/0 and NaN/0, which have no meaningful quotient, from a nonzero value over zero, so
// each raises its own exception type.
double RealQuotient(double a, double b)
{
    if (b == 0) {
        if (a == 0 || std::isnan(a)) throw EInvalidOp("Invalid floating point operation");
        throw EZeroDivide("Floating point division by zero");
    }
    return CheckedDouble(a / b);
}

// The order of the steps fixes the result type. Arrays raise even beside Null, and Null wins over
// later errors, so Null / 0 is Null. After strings are converted, dates take precedence over
// doubles, doubles over currency, and currency over integers.
Variant Arith(Op op, const Variant& L0, const Variant& R0)
{
    Kind kl = KindOf(L0), kr = KindOf(R0);
    if (kl == kArray || kr == kArray) OpError();
    if (kl == kNull || kr == kNull) return Null();
    Variant L = L0, R = R0;
    // Empty takes the neutral value of its partner: an empty string beside a string, otherwise 0.
    // If both are Empty, the left becomes 0 first and the right then follows as 0.
    if (kl == kEmpty) {
        L = kr == kString ? Variant("") : Variant(0);
        kl = KindOf(L);
    }
    if (kr == kEmpty) {
        R = kl == kString ? Variant("") : Variant(0);
        kr = KindOf(R);
    }
    if (kl == kString && kr == kString) {
        // Only + joins two strings: "1" + "2" is "12", while "3" * "4" converts both and gives the
        // Double 12.
        if (op == Op::Add) return Variant(L.AsString() + R.AsString());
        L = Variant(L.AsDouble());
        R = Variant(R.AsDouble());
        kl = kr = kDouble;
    } else if (kl == kString) {
        L = ConvertTo(L, StringTarget(kr));
        kl = KindOf(L);
    } else if (kr == kString) {
        R = ConvertTo(R, StringTarget(kl));
        kr = KindOf(R);
    }
    // Booleans calculate as integers through AsInt64, so True + True is -2.
    if (kl == kBool) kl = kInt;
    if (kr == kBool) kr = kInt;

    // Must precede the date, double and currency branches, since mod and integer division work on
    // rounded integers whatever the operand types are.
    if (op == Op::Mod || op == Op::IntDiv)
        return IntegerOp(op, L, R, kl == kInt64 || kr == kInt64);

    if (kl == kDate || kr == kDate) {
        double a = L.AsDouble(), b = R.AsDouble();
        switch (op) {
        case Op::Add: return Variant::FromDate(CheckedDouble(a + b));
        case Op::Sub:
            // The difference of two dates is a plain Double number of days; a date plus or minus a
            // number remains a Date.
            if (kl == kDate && kr == kDate) return Variant(a - b);
            return Variant::FromDate(CheckedDouble(a - b));
        case Op::Mul: return Variant(CheckedDouble(a * b));
        default: return Variant(RealQuotient(a, b));
        }
    }
    if (kl == kDouble || kr == kDouble) {
        double a = L.AsDouble(), b = R.AsDouble();
        switch (op) {
        case Op::Add: return Variant(CheckedDouble(a + b));
        case Op::Sub: return Variant(CheckedDouble(a - b));
        case Op::Mul: return Variant(CheckedDouble(a * b));
        default: return Variant(RealQuotient(a, b));
        }
    }
    if (kl == kCurr || kr == kCurr) {
        __int128 a = L.AsCurrency().Scaled, b = R.AsCurrency().Scaled;
        switch (op) {
        case Op::Add: return Variant(CheckedCurrency(a + b));
        case Op::Sub: return Variant(CheckedCurrency(a - b));
        case Op::Mul: {
            // Both factors carry the scale 10000, so the product carries it twice and is divided
            // once, rounding halves to even. For 1.5 * 0.0001 that is 15000 * 1, q 1 and rem 5000,
            // rounded to 2, or 0.0002. The product of two 64-bit values fits in 128 bits.
            __int128 p = a * b;
            __int128 q = p / 10000, rem = p % 10000;
            if (rem > 5000 || (rem == 5000 && (q & 1))) ++q;
            if (rem < -5000 || (rem == -5000 && (q & 1))) --q;
            return Variant(CheckedCurrency(q));
        }
        default:
            // The scales cancel in the quotient, and FromDouble applies the scale again: 1 / 3 is
            // 10000 / 30000, stored as 3333.
            return Variant(Currency::FromDouble(RealQuotient(static_cast<double>(a), static_cast<double>(b))));
        }
    }
    // Dividing integers with / gives a Double, so 7 / 2 is 3.5; VarIntDiv is the truncating form.
    if (op == Op::Div) return Variant(RealQuotient(L.AsDouble(), R.AsDouble()));
    return IntegerOp(op, L, R, kl == kInt64 || kr == kInt64);
}

}  // namespace

Variant operator+(const Variant& L, const Variant& R) { return Arith(Op::Add, L, R); }
Variant operator-(const Variant& L, const Variant& R) { return Arith(Op::Sub, L, R); }
Variant operator*(const Variant& L, const Variant& R) { return Arith(Op::Mul, L, R); }
Variant operator/(const Variant& L, const Variant& R) { return Arith(Op::Div, L, R); }
Variant operator%(const Variant& L, const Variant& R) { return Arith(Op::Mod, L, R); }
Variant VarIntDiv(const Variant& L, const Variant& R) { return Arith(Op::IntDiv, L, R); }

Variant operator-(const Variant& V)
{
    switch (KindOf(V)) {
    case kArray: OpError();
    case kNull: return V;
    case kEmpty: return Variant(0);
    case kBool:
    // The negation is done in 64 bits, so the smallest 32-bit value cannot overflow: -2147483648
    // becomes the Int64 2147483648. True, read as -1, becomes 1.
    case kInt: return IntResult(-V.AsInt64(), false);
    case kInt64: {
        int64_t v = V.AsInt64();
        if (v == std::numeric_limits<int64_t>::min()) throw EIntOverflow("Integer overflow");
        return Variant(static_cast<long long>(-v));
    }
    case kCurr: return Variant(CheckedCurrency(-static_cast<__int128>(V.AsCurrency().Scaled)));
    case kDate: return Variant::FromDate(-V.AsDouble());
    case kDouble:
        if (V.VarType() == varSingle) return Variant(static_cast<float>(-V.AsDouble()));
        return Variant(-V.AsDouble());
    case kString: return Variant(-V.AsDouble());
    }
    OpError();
}

// ---------------------------------------------------------------- logic

namespace {

enum class Logic { And, Or, Xor };

// Null on either side gives Null, even for False and Null. The result is Boolean only if at least
// one operand is Boolean and the other is Boolean, Empty or a string; otherwise the operation is
// bitwise.
Variant LogicOp(Logic op, const Variant& L, const Variant& R)
{
    Kind kl = KindOf(L), kr = KindOf(R);
    if (kl == kArray || kr == kArray) OpError();
    if (kl == kNull || kr == kNull) return Null();
    bool boolL = kl == kBool || kl == kEmpty, boolR = kr == kBool || kr == kEmpty;
    bool logical = (kl == kBool && (boolR || kr == kString)) || (kr == kBool && (boolL || kl == kString));
    if (logical) {
        bool a = L.AsBoolean(), b = R.AsBoolean();
        switch (op) {
        case Logic::And: return Variant(a && b);
        case Logic::Or: return Variant(a || b);
        case Logic::Xor: return Variant(a != b);
        }
    }
    // A Boolean beside a number takes part as all ones or zero, so True and 5 is 5. Strings are
    // read as numbers: "6" and "3" gives 2.
    int64_t a = L.AsInt64(), b = R.AsInt64();
    int64_t r = op == Logic::And ? (a & b) : (op == Logic::Or ? (a | b) : (a ^ b));
    bool wide = kl == kInt64 || kr == kInt64;
    return IntResult(r, wide);
}

}  // namespace

Variant VarAnd(const Variant& L, const Variant& R) { return LogicOp(Logic::And, L, R); }
Variant VarOr(const Variant& L, const Variant& R) { return LogicOp(Logic::Or, L, R); }
Variant VarXor(const Variant& L, const Variant& R) { return LogicOp(Logic::Xor, L, R); }

Variant VarNot(const Variant& V)
{
    switch (KindOf(V)) {
    case kArray: OpError();
    case kNull: return V;
    case kBool: return Variant(!V.AsBoolean());
    case kString: {
        std::string t = Trim(V.AsString());
        // Only the two words are negated logically. A numeric text is inverted bitwise, so "0"
        // gives -1.
        if (SameText(t, "True") || SameText(t, "False")) return Variant(!V.AsBoolean());
        return IntResult(~V.AsInt64(), false);
    }
    case kInt64: return Variant(static_cast<long long>(~V.AsInt64()));
    default: return IntResult(~V.AsInt64(), false);
    }
}

// ---------------------------------------------------------------- comparison

namespace {

template <class T>
int Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Marks the types CompareIntegral can order without going through double. A large varUInt64 is
// included here even though KindOf calls it kDouble.
bool Integral(const Variant& v)
{
    switch (v.VarType()) {
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
    case varUInt64:
    case varBoolean:
    case varEmpty: return true;
    default: return false;
    }
}

// An unsigned value above the signed range is greater than any signed one, and AsInt64 would raise
// for it, so those cases are settled first.
int CompareIntegral(const Variant& L, const Variant& R)
{
    bool bigL = L.VarType() == varUInt64 && VA::U(L) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    bool bigR = R.VarType() == varUInt64 && VA::U(R) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (bigL && bigR) return Sign(VA::U(L), VA::U(R));
    if (bigL) return 1;
    if (bigR) return -1;
    return Sign(L.AsInt64(), R.AsInt64());
}

}  // namespace

// Returns -1, 0 or 1. Null equals Null and sorts before everything else, and arrays raise. Empty
// is compared as an empty string, False or 0, depending on its partner.
int VarCompare(const Variant& L0, const Variant& R0)
{
    Kind kl = KindOf(L0), kr = KindOf(R0);
    if (kl == kArray || kr == kArray) OpError();
    if (kl == kNull || kr == kNull) return kl == kr ? 0 : (kl == kNull ? -1 : 1);
    if (kl == kEmpty && kr == kEmpty) return 0;
    Variant L = L0, R = R0;
    if (kl == kEmpty) {
        L = kr == kString ? Variant("") : (kr == kBool ? Variant(false) : Variant(0));
        kl = KindOf(L);
    }
    if (kr == kEmpty) {
        R = kl == kString ? Variant("") : (kl == kBool ? Variant(false) : Variant(0));
        kr = KindOf(R);
    }
    if (kl == kString && kr == kString) {
        // Two strings compare as bytes even when both look numeric, so "10" sorts before "9".
        int c = CompareStr(L.AsString(), R.AsString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (kl == kString || kr == kString) {
        const Variant& other = kl == kString ? R : L;
        const Variant& text = kl == kString ? L : R;
        Variant converted;
        int64_t whole;
        // An integer text beside an integer is compared exactly; as doubles, 9007199254740993 and
        // 9007199254740992 would be equal. Boolean is excluded so that the text is read as a truth
        // value instead.
        if (Integral(other) && other.VarType() != varBoolean && TryStrToInt64(Trim(text.AsString()), whole))
            converted = Variant(static_cast<long long>(whole));
        else
            converted = ConvertTo(text, StringTarget(kl == kString ? kr : kl));
        // The converted operand is never a string, so the recursion goes only one level deep. Each
        // side keeps its place, which keeps the sign of the result right.
        return kl == kString ? VarCompare(converted, R) : VarCompare(L, converted);
    }
    // Must come before the integral test: there True would read as -1 and sort below False.
    if (kl == kBool && kr == kBool) return Sign(L.AsBoolean() ? 1 : 0, R.AsBoolean() ? 1 : 0);
    if (Integral(L) && Integral(R)) return CompareIntegral(L, R);
    // Comparing the scaled integers is exact, whereas large amounts could lose their last decimals
    // as doubles.
    if (kl == kCurr && kr == kCurr) return Sign(L.AsCurrency().Scaled, R.AsCurrency().Scaled);
    return Sign(L.AsDouble(), R.AsDouble());
}
