/*
 * Converts numbers to and from text, compares and edits strings, and wraps file name and directory
 * operations. The Try functions report failure by their result and leave the output alone; the
 * throwing and defaulting forms are built on them. Float formatting goes from decimal digits
 * through rounding to a layout helper, and shares one changeable set of format settings with float
 * parsing. Strings are handled as UTF-8 bytes, and the case mapping of the Ansi functions never
 * changes a text's length. String positions count from 1, with 0 for not found. The file functions
 * report system errors through their results.
 */
#include "platform/core/sysutils.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/core/exceptions.h"
#include "platform/core/float_digits.h"

namespace fs = std::filesystem;

// Built on the first call and shared by the whole process. Callers can change the settings through
// the reference, and later formatting and float parsing follow them.
TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

// ---------------------------------------------------------------- integers

std::string IntToStr(int64_t Value)
{
    // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator,
    // so the end comes from r.ptr.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, Value);
    return std::string(buf, r.ptr);
}

std::string IntToHex(int64_t Value, int Digits)
{
    // Negative values that fit 32 bits print as 32-bit patterns, so -1 gives FFFFFFFF; smaller
    // ones need all 64 bits and give 16 digits.
    uint64_t bits = (Value < 0 && Value >= std::numeric_limits<int32_t>::min())
                        ? static_cast<uint32_t>(static_cast<int32_t>(Value))
                        : static_cast<uint64_t>(Value);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, bits, 16);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (Digits > 0 && static_cast<int>(s.size()) < Digits) s.insert(0, Digits - s.size(), '0');
    return s;
}

namespace {

// The class library's Val for integers: leading blanks, sign, decimal or "$"/"0x" hex; nothing after.
bool ParseInt64(std::string_view s, int64_t& out)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return false;
    uint64_t mag = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), mag, base);
    // The whole rest must be digits: from_chars stops at the first other character, and a number
    // too large for 64 bits sets r.ec.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    if (base == 16 && !neg) {
        // Hex texts name bit patterns: $FFFFFFFFFFFFFFFF is -1.
        out = static_cast<int64_t>(mag);
        return true;
    }
    if (neg) {
        // The negative range reaches one further than the positive, so -9223372036854775808 is
        // accepted. Subtracting from 0 in unsigned arithmetic gives its bit pattern without signed
        // overflow.
        if (mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return false;
        out = static_cast<int64_t>(0 - mag);
    } else {
        if (mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
        out = static_cast<int64_t>(mag);
    }
    return true;
}

[[noreturn]] void InvalidInteger(const std::string& s)
{
    throw EConvertError("'" + s + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt64(const std::string& S, int64_t& Value)
{
    return ParseInt64(S, Value);
}

bool TryStrToInt(const std::string& S, int& Value)
{
    int64_t v;
    if (!ParseInt64(S, v)) return false;
    // After a successful parse a "$" or "x" can come from nothing but a hex prefix. Hex of up to
    // 32 bits names an int pattern: $FFFFFFFF parses as 4294967295 and becomes -1, while the same
    // number in decimal fails the range check.
    bool hex = S.find_first_of("$xX") != std::string::npos;
    if (hex && v >= 0 && v <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        v = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    Value = static_cast<int>(v);
    return true;
}

int StrToInt(const std::string& S)
{
    int v;
    if (!TryStrToInt(S, v)) InvalidInteger(S);
    return v;
}

int64_t StrToInt64(const std::string& S)
{
    int64_t v;
    if (!TryStrToInt64(S, v)) InvalidInteger(S);
    return v;
}

int StrToIntDef(const std::string& S, int Default)
{
    int v;
    return TryStrToInt(S, v) ? v : Default;
}

int64_t StrToInt64Def(const std::string& S, int64_t Default)
{
    int64_t v;
    return TryStrToInt64(S, v) ? v : Default;
}

// ---------------------------------------------------------------- floating point

int64_t Round(double Value)
{
    double r = std::nearbyint(Value);   // the default rounding mode is to nearest, ties to even
    // Written as a negated range so that NaN, which fails both comparisons, raises too. The upper
    // bound is excluded because 2^63 does not fit an int64_t, while -2^63 does.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(r);
}

int64_t Trunc(double Value)
{
    double r = std::trunc(Value);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(r);
}

double Frac(double Value)
{
    return Value - std::trunc(Value);
}

namespace {

std::string SpecialFloat(double v)
{
    // NaN has to be tested first: v < 0 is false for it, so it would come out as INF.
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// Digits in groups of three with the thousand separator.
std::string Group(const std::string& intDigits)
{
    std::string out;
    int n = static_cast<int>(intDigits.size());
    for (int i = 0; i < n; ++i) {
        // A separator goes before a digit when the digits from there to the end are a multiple of
        // three: 1234567 is split before the 2 and the 5. A sign in intDigits would be counted as
        // a digit, so callers add it later.
        if (i > 0 && (n - i) % 3 == 0) out += FormatSettings().ThousandSeparator;
        out += intDigits[i];
    }
    return out;
}

std::string ExponentText(int exp, int minDigits, bool plusSign)
{
    std::string s;
    if (exp < 0)
        s = "-";
    else if (plusSign)
        s = "+";
    std::string d = std::to_string(exp < 0 ? -exp : exp);
    // a double's exponent has at most three digits: a wider minimum would only pad it with zeros
    minDigits = std::clamp(minDigits, 0, 4);
    if (static_cast<int>(d.size()) < minDigits) d.insert(0, minDigits - d.size(), '0');
    return s + d;
}

// Fixed layout of a decimal with exactly `decimals` decimals.
std::string FixedText(const DecimalDigits& d, int decimals, bool thousands)
{
    DecimalDigits r = d;
    // The digits stand behind an implied point that exponent shifts to the right, so exponent +
    // decimals is the number of digits to keep. 1234.5 has digits 12345 and exponent 4; with two
    // decimals the fraction takes the 5 and a filling 0, giving 1234.50.
    RoundDigits(r, r.exponent + decimals);
    std::string intPart, frac;
    for (int i = 0; i < r.exponent; ++i) intPart += i < static_cast<int>(r.digits.size()) ? r.digits[i] : '0';
    if (intPart.empty()) intPart = "0";
    for (int i = 0; i < decimals; ++i) {
        int k = r.exponent + i;
        // A negative k stands for a zero between the point and the first digit: digits 5 with
        // exponent -1 and two decimals give 0.05.
        frac += (k >= 0 && k < static_cast<int>(r.digits.size())) ? r.digits[k] : '0';
    }
    // Empty digits mean zero, which prints without a minus even when the value was negative.
    std::string s = (r.negative && !r.digits.empty()) ? "-" : "";
    s += thousands ? Group(intPart) : intPart;
    if (decimals > 0) s += FormatSettings().DecimalSeparator + frac;
    return s;
}

std::string ExpText(const DecimalDigits& d, int precision, int expDigits, bool plusSign, bool padDigits)
{
    DecimalDigits r = d;
    RoundDigits(r, precision);
    std::string digits = r.digits.empty() ? "0" : r.digits;
    if (padDigits && static_cast<int>(digits.size()) < precision) digits.append(precision - digits.size(), '0');
    std::string s = r.negative && !r.digits.empty() ? "-" : "";
    s += digits[0];
    if (digits.size() > 1) s += FormatSettings().DecimalSeparator + digits.substr(1);
    s += 'E';
    // One digit stands before the separator, so the printed exponent is one less than the stored
    // one: digits 15 with exponent 3, padded to precision 4, give 1.500E+2 with plusSign set and
    // expDigits 0.
    s += ExponentText(r.digits.empty() ? 0 : r.exponent - 1, expDigits, plusSign);
    return s;
}

std::string CurrencyText(double value, int decimals)
{
    const TFormatSettings& fs = FormatSettings();
    DecimalDigits d = ToDecimalDigits(value);
    bool neg = d.negative;
    // The number is laid out without its sign, because the negative patterns below place the minus
    // or the parentheses themselves.
    d.negative = false;
    std::string num = FixedText(d, decimals, true);
    const std::string& c = fs.CurrencyString;
    // An amount that shows nothing but zeros, such as -0.001 with two decimals, takes the positive
    // pattern and so carries no minus.
    if (!neg || num.find_first_not_of("0.,") == std::string::npos) {
        switch (fs.CurrencyFormat) {
        case 1: return num + c;
        case 2: return c + " " + num;
        case 3: return num + " " + c;
        default: return c + num;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return "(" + c + num + ")";
    case 2: return c + "-" + num;
    case 3: return c + num + "-";
    case 4: return "(" + num + c + ")";
    case 5: return "-" + num + c;
    case 6: return num + "-" + c;
    case 7: return num + c + "-";
    case 8: return "-" + num + " " + c;
    case 9: return "-" + c + " " + num;
    case 10: return num + " " + c + "-";
    case 11: return c + " " + num + "-";
    case 12: return c + " -" + num;
    case 13: return num + "- " + c;
    case 14: return "(" + c + " " + num + ")";
    case 15: return "(" + num + " " + c + ")";
    default: return "-" + c + num;
    }
}

}  // namespace

std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits)
{
    if (!std::isfinite(Value)) return SpecialFloat(Value);
    if (Precision < 1) Precision = 1;
    if (Precision > 18) Precision = 18;
    DecimalDigits d = ToDecimalDigits(Value);
    switch (Format) {
    case ffGeneral: {
        DecimalDigits r = d;
        RoundDigits(r, Precision);
        if (r.digits.empty()) return "0";
        // Digits 1 with exponent -3 still print as 0.0001, but with exponent -4 they give 1E-5. At
        // the other end, an exponent above Precision would need more integer digits than the
        // precision covers.
        if (r.exponent > Precision || r.exponent < -3) return ExpText(r, Precision, Digits, false, false);
        std::string s = r.negative ? "-" : "";
        if (r.exponent <= 0) {
            s += "0";
            s += FormatSettings().DecimalSeparator;
            s.append(-r.exponent, '0');
            s += r.digits;
        } else {
            std::string digits = r.digits;
            if (static_cast<int>(digits.size()) < r.exponent) digits.append(r.exponent - digits.size(), '0');
            s += digits.substr(0, r.exponent);
            if (static_cast<int>(digits.size()) > r.exponent)
                s += FormatSettings().DecimalSeparator + digits.substr(r.exponent);
        }
        return s;
    }
    case ffExponent:
        return ExpText(d, Precision, Digits, true, true);
    case ffFixed:
    case ffNumber: {
        DecimalDigits r = d;
        RoundDigits(r, Precision);
        // The value is cut to Precision significant digits before Digits sets the decimals. A
        // number with more integer digits than Precision goes to exponent form.
        if (r.exponent > Precision) return ExpText(r, Precision, 0, false, false);
        if (Digits < 0) Digits = 0;
        if (Digits > 18) Digits = 18;
        return FixedText(r, Digits, Format == ffNumber);
    }
    case ffCurrency:
        if (Digits < 0) Digits = 0;
        if (Digits > 18) Digits = 18;
        return CurrencyText(Value, Digits);
    }
    return FloatToStr(Value);
}

std::string FloatToStr(double Value)
{
    return FloatToStrF(Value, ffGeneral, 15, 0);
}

namespace {

// Reads a decimal number; a number too large for a double is no value, or, with `overflowToInfinity`,
// infinity with its sign.
bool ReadFloatText(const std::string& S, double& Value, bool overflowToInfinity)
{
    std::string t = Trim(S);
    const char sep = FormatSettings().DecimalSeparator;
    std::string norm;
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    int digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') norm += t[i++], ++digits;
    // The separator comes from the settings and is stored in norm as ".", the form from_chars
    // reads whatever the settings say. A thousand separator is not skipped and makes the text
    // invalid.
    if (i < t.size() && t[i] == sep) {
        norm += '.';
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') norm += t[i++], ++digits;
    }
    // Digits on one side of the separator are enough: ".5" and "5." pass, "." does not. Words such
    // as "inf" fail here too.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) norm += t[i++];
        int expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') norm += t[i++], ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != t.size()) return false;
    double v = 0;
    auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as 0; overflow is no valid value. Tell them apart by the decimal magnitude.
        size_t e = norm.find('e');
        std::string mant = norm.substr(0, e);
        long exp10 = e == std::string::npos ? 0 : std::strtol(norm.c_str() + e + 1, nullptr, 10);
        // Any exponent beyond a billion decides alone (the digits of a text cannot make up for it), and
        // the sum below then cannot overflow.
        exp10 = std::clamp(exp10, -1000000000L, 1000000000L);
        size_t point = mant.find('.');
        if (point == std::string::npos) point = mant.size();
        size_t first = mant.find_first_of("123456789");
        // Places the first nonzero digit relative to the point: 123.4 gives 3, 0.001 gives -2.
        // Added to the exponent it separates the two cases: 1e400 sums to 401 and is an overflow,
        // 1e-400 sums to -399 and reads as 0.
        long order = first == std::string::npos ? 0
                     : (first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point - 1));
        if (order + exp10 > 0) {
            if (!overflowToInfinity) return false;
            v = std::numeric_limits<double>::infinity();
        } else {
            v = 0;
        }
    } else if (r.ec != std::errc() || r.ptr != norm.data() + norm.size()) {
        return false;
    }
    Value = neg ? -v : v;
    return true;
}

} // namespace

bool TryStrToFloat(const std::string& S, double& Value)
{
    return ReadFloatText(S, Value, false);
}

bool TryStrToFloatOrInfinity(const std::string& S, double& Value)
{
    return ReadFloatText(S, Value, true);
}

double StrToFloat(const std::string& S)
{
    double v;
    if (!TryStrToFloat(S, v)) throw EConvertError("'" + S + "' is not a valid floating point value");
    return v;
}

double StrToFloatDef(const std::string& S, double Default)
{
    double v;
    return TryStrToFloat(S, v) ? v : Default;
}

// ---------------------------------------------------------------- strings

std::string TrimLeft(const std::string& S)
{
    // Control characters count as blanks. Without the unsigned cast, UTF-8 bytes would be negative
    // where char is signed and would be trimmed as well.
    size_t i = 0;
    while (i < S.size() && static_cast<unsigned char>(S[i]) <= ' ') ++i;
    return S.substr(i);
}

std::string TrimRight(const std::string& S)
{
    size_t n = S.size();
    while (n > 0 && static_cast<unsigned char>(S[n - 1]) <= ' ') --n;
    return S.substr(0, n);
}

std::string Trim(const std::string& S)
{
    return TrimLeft(TrimRight(S));
}

std::string UpperCase(const std::string& S)
{
    std::string r = S;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string LowerCase(const std::string& S)
{
    std::string r = S;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

namespace {

char32_t UpperCodePoint(char32_t c)
{
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c == 0xFF) return 0x178;
    // In these two ranges capitals are even and their small letters follow, so clearing the low
    // bit gives the capital. In the next two the capitals are odd, so an even code goes down by
    // one.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    // The final sigma shares its capital with the ordinary one, and plain subtraction would give
    // the unassigned 0x3A2. LowerCodePoint returns the ordinary sigma, so the final form does not
    // come back.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

char32_t LowerCodePoint(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// Maps the two-byte UTF-8 sequences (U+0080..U+07FF, where every mapped letter lives); other bytes,
// malformed sequences included, pass through unchanged.
std::string MapCase(const std::string& s, char32_t (*map)(char32_t))
{
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            r += static_cast<char>(map(b));
        } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            // Joins five bits of the first byte and six of the second: C3 A9 gives 0xE9, whose
            // capital 0xC9 is written back as C3 89.
            char32_t c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
            char32_t m = map(c);
            // A result outside the two-byte range is dropped, so the mapped text keeps the length
            // of the original. StringReplace relies on that.
            if (m < 0x80 || m > 0x7FF) m = c;
            r += static_cast<char>(0xC0 | (m >> 6));
            r += static_cast<char>(0x80 | (m & 0x3F));
            ++i;
        } else {
            r += s[i];
        }
    }
    return r;
}

}  // namespace

std::string AnsiUpperCase(const std::string& S)
{
    return MapCase(S, UpperCodePoint);
}

std::string AnsiLowerCase(const std::string& S)
{
    return MapCase(S, LowerCodePoint);
}

int CompareStr(const std::string& S1, const std::string& S2)
{
    size_t n = std::min(S1.size(), S2.size());
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared unsigned, so UTF-8 texts sort by code point. The result is a plain
        // difference, not -1 or 1, and a text that begins another one sorts before it.
        int d = static_cast<unsigned char>(S1[i]) - static_cast<unsigned char>(S2[i]);
        if (d != 0) return d;
    }
    return static_cast<int>(S1.size()) - static_cast<int>(S2.size());
}

int CompareText(const std::string& S1, const std::string& S2)
{
    size_t n = std::min(S1.size(), S2.size());
    for (size_t i = 0; i < n; ++i) {
        int a = static_cast<unsigned char>(S1[i]);
        int b = static_cast<unsigned char>(S2[i]);
        if (a >= 'a' && a <= 'z') a -= 32;
        if (b >= 'a' && b <= 'z') b -= 32;
        if (a != b) return a - b;
    }
    return static_cast<int>(S1.size()) - static_cast<int>(S2.size());
}

bool SameText(const std::string& S1, const std::string& S2)
{
    return S1.size() == S2.size() && CompareText(S1, S2) == 0;
}

int AnsiCompareStr(const std::string& S1, const std::string& S2)
{
    int r = CompareStr(S1, S2);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {

// Reads the upper-cased bytes of a UTF-8 text one at a time, as AnsiUpperCase would produce them, without
// building the upper-cased copy (sorted string lists compare a lot).
class UpperBytes {
public:
    // Keeps a reference, so the text must outlive the reader.
    explicit UpperBytes(const std::string& s) : s_(s) {}
    // Has to yield the same bytes as MapCase with UpperCodePoint. A two-byte letter is returned as
    // its first byte, while the second waits in pending_ and is served by the next call before any
    // more text is read.
    bool Next(unsigned char& out)
    {
        if (pendingCount_ > pendingPos_) {
            out = pending_[pendingPos_++];
            return true;
        }
        if (i_ >= s_.size()) return false;
        unsigned char b = static_cast<unsigned char>(s_[i_]);
        if (b < 0x80) {
            out = static_cast<unsigned char>(UpperCodePoint(b));
            ++i_;
            return true;
        }
        if ((b & 0xE0) == 0xC0 && i_ + 1 < s_.size() && (static_cast<unsigned char>(s_[i_ + 1]) & 0xC0) == 0x80) {
            char32_t c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(s_[i_ + 1]) & 0x3F);
            char32_t m = UpperCodePoint(c);
            if (m < 0x80 || m > 0x7FF) m = c;
            out = static_cast<unsigned char>(0xC0 | (m >> 6));
            pending_[0] = static_cast<unsigned char>(0x80 | (m & 0x3F));
            pendingCount_ = 1;
            pendingPos_ = 0;
            i_ += 2;
            return true;
        }
        out = b;
        ++i_;
        return true;
    }

private:
    const std::string& s_;
    size_t i_ = 0;
    unsigned char pending_[1] = {0};
    int pendingCount_ = 0;
    int pendingPos_ = 0;
};

}  // namespace

int AnsiCompareText(const std::string& S1, const std::string& S2)
{
    UpperBytes a(S1), b(S2);
    while (true) {
        unsigned char x, y;
        // Both readers advance in every round to stay in step; x and y are used when both calls
        // delivered a byte. The text that ends first sorts first, and two that end together are
        // equal.
        bool hx = a.Next(x), hy = b.Next(y);
        if (!hx || !hy) return hx ? 1 : (hy ? -1 : 0);
        if (x != y) return x < y ? -1 : 1;
    }
}

bool AnsiSameText(const std::string& S1, const std::string& S2)
{
    return AnsiCompareText(S1, S2) == 0;
}

std::string AnsiQuotedStr(const std::string& S, char Quote)
{
    std::string r(1, Quote);
    for (char c : S) {
        r += c;
        if (c == Quote) r += c;
    }
    r += Quote;
    return r;
}

std::string QuotedStr(const std::string& S)
{
    return AnsiQuotedStr(S, '\'');
}

std::string AnsiDequotedStr(const std::string& S, char Quote)
{
    if (S.size() < 2 || S.front() != Quote || S.back() != Quote) return S;
    std::string r;
    for (size_t i = 1; i + 1 < S.size(); ++i) {
        r += S[i];
        // The i + 2 test keeps the closing quote from being taken as the second half of a pair.
        // "a""b" gives a"b.
        if (S[i] == Quote && i + 2 < S.size() && S[i + 1] == Quote) ++i;
    }
    return r;
}

int Pos(std::string_view SubStr, std::string_view S)
{
    if (SubStr.empty()) return 0;
    size_t p = S.find(SubStr);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string Copy(const std::string& S, int Index, int Count)
{
    // An Index below 1 is raised to 1 without shortening Count: Copy("abc", 0, 2) gives ab. substr
    // cuts a Count that runs past the end.
    if (Index < 1) Index = 1;
    if (Count <= 0 || Index > static_cast<int>(S.size())) return std::string();
    return S.substr(Index - 1, Count);
}

std::string StringReplace(const std::string& S, const std::string& OldPattern, const std::string& NewPattern,
                          int Flags)
{
    // An empty pattern would match without moving the search position forward, so the loop would
    // not end.
    if (OldPattern.empty()) return S;
    const bool ignoreCase = (Flags & rfIgnoreCase) != 0;
    // The search runs on upper-cased copies, but the kept text is taken from S at the same
    // offsets, which works because AnsiUpperCase preserves the length. Inserted text is not
    // searched again.
    const std::string hay = ignoreCase ? AnsiUpperCase(S) : S;
    const std::string needle = ignoreCase ? AnsiUpperCase(OldPattern) : OldPattern;
    std::string r;
    size_t from = 0;
    while (true) {
        size_t p = hay.find(needle, from);
        if (p == std::string::npos) break;
        r.append(S, from, p - from);
        r += NewPattern;
        from = p + needle.size();
        if (!(Flags & rfReplaceAll)) break;
    }
    r.append(S, from, std::string::npos);
    return r;
}

std::string StringOfChar(char Ch, int Count)
{
    return Count > 0 ? std::string(Count, Ch) : std::string();
}

int LastDelimiter(const std::string& Delimiters, const std::string& S)
{
    size_t p = S.find_last_of(Delimiters);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

bool IsDelimiter(const std::string& Delimiters, const std::string& S, int Index)
{
    if (Index < 1 || Index > static_cast<int>(S.size())) return false;
    return Delimiters.find(S[Index - 1]) != std::string::npos;
}

std::string AdjustLineBreaks(const std::string& S)
{
    std::string r;
    r.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] == '\r') {
            r += "\r\n";
            if (i + 1 < S.size() && S[i + 1] == '\n') ++i;
        } else if (S[i] == '\n') {
            r += "\r\n";
        } else {
            r += S[i];
        }
    }
    return r;
}

// ---------------------------------------------------------------- files

std::string ExtractFileName(const std::string& FileName)
{
    size_t p = FileName.rfind('/');
    return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

std::string ExtractFilePath(const std::string& FileName)
{
    size_t p = FileName.rfind('/');
    return p == std::string::npos ? std::string() : FileName.substr(0, p + 1);
}

std::string ExtractFileDir(const std::string& FileName)
{
    size_t p = FileName.rfind('/');
    if (p == std::string::npos) return std::string();
    // The root keeps its slash: "/etc" gives "/", not an empty name.
    return p == 0 ? std::string("/") : FileName.substr(0, p);
}

std::string ExtractFileExt(const std::string& FileName)
{
    // Searching for both characters stops at the last slash, so a dot in a directory name is not
    // taken: "a.d/file" has no extension. A name like ".profile" counts as an extension as a
    // whole.
    size_t p = FileName.find_last_of("./");
    if (p == std::string::npos || FileName[p] != '.') return std::string();
    return FileName.substr(p);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension)
{
    size_t p = FileName.find_last_of("./");
    if (p == std::string::npos || FileName[p] != '.') return FileName + Extension;
    return FileName.substr(0, p) + Extension;
}

std::string ExpandFileName(const std::string& FileName)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(FileName), ec);
    if (ec) return FileName;
    // Resolves "." and ".." in the text alone, so the file need not exist and symbolic links are
    // not followed.
    return p.lexically_normal().string();
}

std::string IncludeTrailingPathDelimiter(const std::string& S)
{
    if (!S.empty() && S.back() == PathDelim) return S;
    return S + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& S)
{
    if (S.size() > 1 && S.back() == PathDelim) return S.substr(0, S.size() - 1);
    return S;
}

bool FileExists(const std::string& FileName)
{
    std::error_code ec;
    return !FileName.empty() && fs::exists(FileName, ec) && !fs::is_directory(FileName, ec);
}

bool DirectoryExists(const std::string& Name)
{
    std::error_code ec;
    return !Name.empty() && fs::is_directory(Name, ec);
}

bool ForceDirectories(const std::string& Dir)
{
    if (Dir.empty()) return false;
    std::error_code ec;
    fs::create_directories(Dir, ec);
    // create_directories returns false when the directory was already there, so the answer comes
    // from a new check that counts an existing directory as success.
    return DirectoryExists(Dir);
}

bool CreateDir(const std::string& Dir)
{
    std::error_code ec;
    return fs::create_directory(Dir, ec) && !ec;
}

bool RemoveDir(const std::string& Dir)
{
    std::error_code ec;
    // The first check keeps fs::remove from deleting a plain file; a directory that is not empty
    // is refused by remove itself.
    return DirectoryExists(Dir) && fs::remove(Dir, ec) && !ec;
}

bool DeleteFile(const std::string& FileName)
{
    return FileExists(FileName) && ::unlink(FileName.c_str()) == 0;
}

bool RenameFile(const std::string& OldName, const std::string& NewName)
{
    std::error_code ec;
    // The class library's rename never replaces an existing file.
    if (fs::exists(NewName, ec)) return false;
    fs::rename(OldName, NewName, ec);
    return !ec;
}

std::string GetCurrentDir()
{
    std::error_code ec;
    return fs::current_path(ec).string();
}

bool SetCurrentDir(const std::string& Dir)
{
    // Changes the directory for the whole process, and with it what relative names mean to the
    // functions above.
    return ::chdir(Dir.c_str()) == 0;
}

int64_t FileSizeOf(const std::string& FileName)
{
    std::error_code ec;
    auto n = fs::file_size(FileName, ec);
    // -1 marks a failure and cannot be mistaken for an empty file, which gives 0.
    return ec ? -1 : static_cast<int64_t>(n);
}
