#pragma once
// Variant: the class library's dynamically typed value with its conversion, arithmetic, comparison and
// logical rules (not QVariant's). A value is copied on assignment, arrays included.
//
// Rules in short:
// - Null in arithmetic or logic gives Null; Empty counts as 0 (or "" beside a string, False beside a
//   Boolean).
// - string + string concatenates; any other arithmetic reads strings as numbers; a text that is no
//   number raises EVariantError "Invalid variant type conversion".
// - Result kinds: a Single or Double operand gives Double; else Currency gives Currency; else Int64 (or
//   an unsigned 64-bit value) gives Int64; else Integer (Smallint, Byte, Boolean and Integer); an
//   Integer result that does not fit 32 bits becomes Int64 and an Int64 overflow raises EIntOverflow.
//   Date plus or minus a number stays a Date; Date minus Date is a Double.
// - "/" is the real quotient (Double); Mod and IntDiv work on integers (Doubles rounded half to even);
//   an integer division by zero raises EDivByZero "Division by zero", a real one EZeroDivide
//   "Floating point division by zero" (EInvalidOp "Invalid floating point operation" for 0/0).
// - Booleans convert to integers as True = -1, False = 0; numbers to Booleans as "not 0"; strings to
//   Booleans as "True"/"False" (any case) or a number.
// - Comparison: Null equals Null and is less than anything else; strings compare byte by byte
//   (case-sensitive); a string beside a number is read as a number, beside a Date as a date; False < True.
// - And/Or/Xor are logical on two Booleans and bitwise on integers; Not likewise.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date_time.h"

using TVarType = uint16_t;
constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;   // an array's type is varArray | varVariant

// The class library's Currency: a fixed-point number with four decimals, held as value * 10000.
struct Currency {
    int64_t Scaled = 0;
    static Currency FromDouble(double Value);   // rounded half to even; out of range raises EVariantError
    static Currency FromScaled(int64_t Scaled) { return Currency{Scaled}; }
    double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
    bool operator==(const Currency&) const = default;
};
// Up to four decimals, trailing zeros dropped: "12.5", "-3".
std::string CurrToStr(Currency Value);

class Variant {
public:
    Variant() = default;                                  // Empty (Unassigned)
    Variant(bool Value);                                  // varBoolean
    Variant(int16_t Value);                               // varSmallint
    Variant(uint8_t Value);                               // varByte
    Variant(int Value);                                   // varInteger
    Variant(long Value);                                  // varInt64
    Variant(long long Value);                             // varInt64
    Variant(unsigned Value);                              // varInt64
    Variant(unsigned long Value);                         // varUInt64
    Variant(unsigned long long Value);                    // varUInt64
    Variant(float Value);                                 // varSingle
    Variant(double Value);                                // varDouble
    Variant(Currency Value);                              // varCurrency
    Variant(const char* Value);                           // varString (nullptr gives "")
    Variant(char* Value) : Variant(static_cast<const char*>(Value)) {}
    Variant(std::string Value);                           // varString
    Variant(std::string_view Value);                      // varString
    Variant(std::vector<Variant> Elements);               // varArray | varVariant, low bound 0
    template <class T>
    Variant(T*) = delete;                                 // no silent pointer-to-bool conversions

    static Variant Null();
    static Variant FromDate(TDateTime Value);             // varDate

    TVarType VarType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsArray() const { return (type_ & varArray) != 0; }
    bool IsNumeric() const;   // Smallint, Integer, Byte, Int64, UInt64, Single, Double, Currency
    bool IsOrdinal() const;   // Smallint, Integer, Byte, Int64, UInt64, Boolean
    bool IsFloat() const;     // Single, Double, Currency
    bool IsString() const { return type_ == varString; }

    // Conversions by the rules above. Null (and arrays) raise EVariantError
    // "Invalid variant type conversion", as do texts that are no value of the target; a value out of
    // the target's range raises EVariantError "Variant overflow"; Empty gives 0, "" or False.
    int AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    std::string AsString() const;       // numbers in FloatToStr/IntToStr form, dates by DateTimeToStr
    TDateTime AsDateTime() const;
    // The value converted to another simple type (the class library's VarAsType); Null stays Null.
    Variant AsType(TVarType Type) const;

    // Arrays: bounds 0..HighBound; other positions raise EVariantError
    // "Variant array index out of bounds"; a non-array raises "Variant is not an array".
    int ArrayHighBound() const;
    const Variant& operator[](int Index) const;
    void SetElement(int Index, const Variant& Value);
    const std::vector<Variant>& Elements() const;

    // Identity: same type and same value (no conversion, no Null rule); for containers and tests.
    bool SameAs(const Variant& Other) const;

private:
    TVarType type_ = varEmpty;
    union {
        int64_t i_ = 0;
        uint64_t u_;
        double d_;
        bool b_;
    };
    std::string s_;
    std::shared_ptr<std::vector<Variant>> a_;   // never shared between two live Variants' writes
    friend struct VariantAccess;
};

inline Variant Null() { return Variant::Null(); }
inline Variant Unassigned() { return Variant(); }
inline Variant VarFromDateTime(TDateTime Value) { return Variant::FromDate(Value); }
Variant VarArrayOf(std::vector<Variant> Values);
int VarArrayHighBound(const Variant& V);

inline bool VarIsNull(const Variant& V) { return V.IsNull(); }
inline bool VarIsEmpty(const Variant& V) { return V.IsEmpty(); }
inline bool VarIsArray(const Variant& V) { return V.IsArray(); }
inline TVarType VarType(const Variant& V) { return V.VarType(); }
// Text of V; Null and Empty give "".
std::string VarToStr(const Variant& V);
Variant VarAsType(const Variant& V, TVarType Type);
// Name of a type for messages: "Empty", "Null", "Integer", "String", ...
std::string VarTypeName(TVarType Type);

// ---- arithmetic ----
Variant operator+(const Variant& L, const Variant& R);
Variant operator-(const Variant& L, const Variant& R);
Variant operator*(const Variant& L, const Variant& R);
Variant operator/(const Variant& L, const Variant& R);   // real quotient
Variant operator%(const Variant& L, const Variant& R);   // integer remainder (the class library's mod)
Variant VarIntDiv(const Variant& L, const Variant& R);   // integer quotient (div)
Variant operator-(const Variant& V);                     // negation
// ---- logic ----
Variant VarAnd(const Variant& L, const Variant& R);
Variant VarOr(const Variant& L, const Variant& R);
Variant VarXor(const Variant& L, const Variant& R);
Variant VarNot(const Variant& V);
// ---- comparison ----
// -1, 0 or 1 by the comparison rule above; arrays raise EVariantError "Invalid variant operation".
int VarCompare(const Variant& L, const Variant& R);
inline bool operator==(const Variant& L, const Variant& R) { return VarCompare(L, R) == 0; }
inline bool operator!=(const Variant& L, const Variant& R) { return VarCompare(L, R) != 0; }
inline bool operator<(const Variant& L, const Variant& R) { return VarCompare(L, R) < 0; }
inline bool operator<=(const Variant& L, const Variant& R) { return VarCompare(L, R) <= 0; }
inline bool operator>(const Variant& L, const Variant& R) { return VarCompare(L, R) > 0; }
inline bool operator>=(const Variant& L, const Variant& R) { return VarCompare(L, R) >= 0; }

// For test output: type name and text.
void PrintTo(const Variant& V, std::ostream* Out);
