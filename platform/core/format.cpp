// Format and FormatFloat of sysutils.h.
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/float_digits.h"
#include "platform/core/sysutils.h"

namespace {

[[noreturn]] void FormatError(std::string_view fmt)
{
    throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// The width counts bytes and only ever adds blanks; a text longer than it stays whole.
std::string Pad(std::string s, int width, bool left)
{
    if (width > static_cast<int>(s.size())) {
        if (left)
            s.append(width - s.size(), ' ');
        else
            s.insert(0, width - s.size(), ' ');
    }
    return s;
}

// The sign does not count towards prec: -5 with prec 3 gives -005.
std::string MinDigits(std::string s, int prec)
{
    bool neg = !s.empty() && s[0] == '-';
    std::string digits = neg ? s.substr(1) : s;
    if (prec > static_cast<int>(digits.size())) digits.insert(0, prec - digits.size(), '0');
    return neg ? "-" + digits : digits;
}

}  // namespace

// Walks Fmt once, copying plain text and expanding each %[index:][-][width][.prec]type with an
// argument. The cursor next is shared by the type letters, the * numbers and the index prefix, so
// the order in which the parts are read decides which argument each gets: %*d takes the width
// first, then the value.
std::string FormatArgs(std::string_view Fmt, std::initializer_list<TVarRec> Args)
{
    const TVarRec* args = Args.begin();
    const int argCount = static_cast<int>(Args.size());
    int next = 0;
    std::string out;
    size_t i = 0;
    // Reads digits or a * at i and tells whether there was a number; without one, value is 0 and i
    // stays put.
    auto readNumber = [&](int& value) -> bool {
        if (i < Fmt.size() && Fmt[i] == '*') {
            ++i;
            if (next >= argCount || args[next].kind != TVarRec::vtInteger) FormatError(Fmt);
            value = static_cast<int>(args[next++].i);
            return true;
        }
        bool any = false;
        value = 0;
        while (i < Fmt.size() && Fmt[i] >= '0' && Fmt[i] <= '9') {
            value = value * 10 + (Fmt[i++] - '0');
            if (value > 100000) FormatError(Fmt);
            any = true;
        }
        return any;
    };
    while (i < Fmt.size()) {
        char c = Fmt[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i >= Fmt.size()) FormatError(Fmt);
        if (Fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        int number = 0;
        bool haveNumber = readNumber(number);
        // The number read so far was an index from 0, not a width. It moves the cursor for good:
        // "%1:s %s" prints arguments 1 and 2.
        if (haveNumber && i < Fmt.size() && Fmt[i] == ':') {
            ++i;
            next = number;
            haveNumber = readNumber(number);
        }
        bool left = false;
        if (!haveNumber && i < Fmt.size() && Fmt[i] == '-') {
            left = true;
            ++i;
            haveNumber = readNumber(number);
        }
        int width = haveNumber ? number : 0;
        int prec = -1;
        if (i < Fmt.size() && Fmt[i] == '.') {
            ++i;
            // A point without a number means precision 0, unlike no point at all, which leaves -1
            // for the type's own default.
            if (!readNumber(prec)) prec = 0;
        }
        if (i >= Fmt.size()) FormatError(Fmt);
        // Setting bit 0x20 turns a capital letter into its small one, so %D works as %d.
        char type = static_cast<char>(Fmt[i++] | 0x20);
        if (next < 0 || next >= argCount) FormatError(Fmt);
        const TVarRec& a = args[next++];
        std::string s;
        switch (type) {
        case 'd':
            if (a.kind == TVarRec::vtInteger)
                s = IntToStr(a.i);
            else if (a.kind == TVarRec::vtUInt64)
                s = std::to_string(a.u);
            else
                FormatError(Fmt);
            if (prec >= 0) s = MinDigits(s, prec);
            break;
        case 'u':
            // A negative value in the 32-bit range prints as 32-bit unsigned, so -1 gives
            // 4294967295; a lower one wraps at 64 bits.
            if (a.kind == TVarRec::vtInteger)
                s = std::to_string(a.i < 0 && a.i >= INT32_MIN ? static_cast<uint64_t>(static_cast<uint32_t>(a.i))
                                                              : static_cast<uint64_t>(a.i));
            else if (a.kind == TVarRec::vtUInt64)
                s = std::to_string(a.u);
            else
                FormatError(Fmt);
            if (prec >= 0) s = MinDigits(s, prec);
            break;
        case 'x':
            if (a.kind == TVarRec::vtInteger)
                s = IntToHex(a.i, prec > 0 ? prec : 0);
            else if (a.kind == TVarRec::vtUInt64)
                s = IntToHex(static_cast<int64_t>(a.u), prec > 0 ? prec : 0);
            else
                FormatError(Fmt);
            break;
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            // Integers are not converted: %f with a vtInteger argument raises. Without a
            // precision, f and n take 2 decimals, e and g 15 digits, and m the currency setting; g
            // treats 0 like none as well.
            if (a.kind != TVarRec::vtExtended) FormatError(Fmt);
            if (type == 'e')
                s = FloatToStrF(a.d, ffExponent, prec < 0 ? 15 : prec, 3);
            else if (type == 'f')
                s = FloatToStrF(a.d, ffFixed, 18, prec < 0 ? 2 : prec);
            else if (type == 'g')
                s = FloatToStrF(a.d, ffGeneral, prec <= 0 ? 15 : prec, 0);
            else if (type == 'n')
                s = FloatToStrF(a.d, ffNumber, 18, prec < 0 ? 2 : prec);
            else
                s = FloatToStrF(a.d, ffCurrency, 18, prec < 0 ? FormatSettings().CurrencyDecimals : prec);
            break;
        }
        case 's':
            if (a.kind == TVarRec::vtString)
                s = std::string(a.s);
            else if (a.kind == TVarRec::vtChar)
                s = std::string(1, a.c);
            else
                FormatError(Fmt);
            // Precision is a maximum here: %.3s of abcdef gives abc.
            if (prec >= 0 && prec < static_cast<int>(s.size())) s.resize(prec);
            break;
        case 'p':
            if (a.kind != TVarRec::vtPointer) FormatError(Fmt);
            s = IntToHex(static_cast<int64_t>(reinterpret_cast<uintptr_t>(a.p)), 16);
            break;
        default:
            FormatError(Fmt);
        }
        out += Pad(std::move(s), width, left);
    }
    return out;
}

namespace {

// One ";"-section of a FormatFloat picture, split at its number placeholders.
struct Picture {
    std::string prefix, suffix;   // literal text before the first and after the last placeholder
    int intZeros = 0;             // "0" placeholders before the decimal point
    int minDecimals = 0;          // "0" after the point
    int maxDecimals = 0;          // "0" and "#" after the point
    bool point = false;
    bool thousands = false;
    bool scientific = false;
    // E+ was written, so exponents of zero and above get a plus sign; E- shows only a minus.
    bool expPlus = false;
    int expDigits = 0;
    // A placeholder or point was seen; without one the section is pure text.
    bool any = false;
};

// Quotes stay in the sections, since ParsePicture needs them to tell text from placeholders; a
// semicolon inside quotes does not split. There is at least one section, even for an empty fmt.
std::vector<std::string> SplitSections(const std::string& fmt)
{
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : fmt) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

Picture ParsePicture(const std::string& sec)
{
    Picture p;
    // Literal text goes to prefix until the first placeholder or point turns lit to suffix.
    std::string* lit = &p.prefix;
    for (size_t i = 0; i < sec.size(); ++i) {
        char c = sec[i];
        if (c == '\'' || c == '"') {
            size_t end = sec.find(c, i + 1);
            if (end == std::string::npos) end = sec.size();
            *lit += sec.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '0' || c == '#') {
            if (!p.any) lit = &p.suffix;
            p.any = true;
            // Text collected so far may lie between two placeholders, so it is dropped; only what
            // follows the last one survives: "0.0 kg" keeps " kg".
            p.suffix.clear();
            if (p.point) {
                ++p.maxDecimals;
                // A 0 makes the # places before it obligatory too: .#0 gives at least two
                // decimals.
                if (c == '0') p.minDecimals = p.maxDecimals;
            } else if (c == '0') {
                ++p.intZeros;
            }
        } else if (c == '.' && !p.scientific) {
            if (!p.any) lit = &p.suffix, p.any = true;
            p.point = true;
        } else if (c == ',' && !p.point) {
            p.thousands = true;
        } else if ((c == 'E' || c == 'e') && p.any && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
            p.scientific = true;
            p.expPlus = sec[i + 1] == '+';
            i += 2;
            while (i < sec.size() && sec[i] == '0') ++p.expDigits, ++i;
            // The zero loop has stopped one past the last zero, and the for adds one more.
            --i;
            p.suffix.clear();
        } else {
            *lit += c;
        }
    }
    return p;
}

std::string RenderPicture(const Picture& p, double value, bool withSign)
{
    DecimalDigits d = ToDecimalDigits(std::fabs(value));
    int exp10 = 0;
    // Moves the point so that the mantissa has as many integer digits as the picture has zeros, at
    // least one: 1234.5 under 0.00E+00 gets exponent 3 and prints 1.23E+03.
    if (p.scientific && !d.digits.empty()) {
        int intDigits = std::max(1, p.intZeros);
        exp10 = d.exponent - intDigits;
        d.exponent = intDigits;
    }
    // The exponent counts the digits before the point, so the sum is the count up to the last
    // decimal place: 12.345 with two decimals keeps 4 digits and becomes 12.35.
    RoundDigits(d, d.exponent + p.maxDecimals);
    std::string intPart, frac;
    for (int i = 0; i < d.exponent; ++i) intPart += i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
    while (static_cast<int>(intPart.size()) < p.intZeros) intPart.insert(intPart.begin(), '0');
    // A negative k stands for a zero right after the point: 0.05 has exponent -1, so its first
    // decimal is filled in and the second is digits[0]. Trailing zeros beyond minDecimals then go.
    for (int i = 0; i < p.maxDecimals; ++i) {
        int k = d.exponent + i;
        frac += (k >= 0 && k < static_cast<int>(d.digits.size())) ? d.digits[k] : '0';
    }
    while (static_cast<int>(frac.size()) > p.minDecimals && frac.back() == '0') frac.pop_back();
    if (p.thousands && !intPart.empty()) {
        std::string g;
        int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) g += FormatSettings().ThousandSeparator;
            g += intPart[i];
        }
        intPart = g;
    }
    std::string s = p.prefix;
    // Tested after rounding, so -0.004 under 0.00 prints without a minus.
    bool nonZero = !d.digits.empty();
    if (withSign && value < 0 && nonZero) s += '-';
    s += intPart;
    if (!frac.empty()) s += FormatSettings().DecimalSeparator + frac;
    if (p.scientific) {
        s += 'E';
        if (exp10 < 0)
            s += '-';
        else if (p.expPlus)
            s += '+';
        std::string e = std::to_string(std::abs(exp10));
        if (static_cast<int>(e.size()) < p.expDigits) e.insert(0, p.expDigits - e.size(), '0');
        s += e;
    }
    return s + p.suffix;
}

}  // namespace

std::string FormatFloat(const std::string& Format, double Value)
{
    if (!std::isfinite(Value)) return FloatToStr(Value);
    std::vector<std::string> sections = SplitSections(Format);
    if (Format.empty()) return FloatToStr(Value);
    size_t index = 0;
    bool withSign = true;
    // The second section supplies its own mark for negatives: -5 under 0;(0) gives (5). An empty
    // one falls back to the first section, with a minus.
    if (Value < 0 && sections.size() > 1 && !sections[1].empty()) {
        index = 1;
        withSign = false;
    }
    if (Value == 0 && sections.size() > 2 && !sections[2].empty()) index = 2;
    Picture p = ParsePicture(sections[index]);
    // A section of text alone shows no number: 0;;'none' prints none for zero.
    if (!p.any) return p.prefix;
    return RenderPicture(p, Value, withSign);
}
