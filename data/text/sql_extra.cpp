/*
 * Converts between the texts SQL uses and the program's dates and doubles, and compares names and
 * decimal numbers. Reading a date cuts fixed columns out with copyOf and turns each into a number
 * with intDef, so an unreadable part falls back to a default; writing goes through dateTimeText
 * for both the plain and the padded form. Number texts are brought to the separator in
 * FormatSettings before they are read, while writing bypasses those settings. Decimal comparison
 * works on the digits themselves through SplitDecimal and never makes a double.
 */
#include "data/text/sql_extra.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "data/text/token.h"
#include "platform/core/string_list.h"
#include "platform/core/sysutils.h"

namespace {

// Bytes [from, from + count) of the text with 1-based `from`, clamped like the class library's Copy.
std::string_view copyOf(std::string_view s, size_t from, size_t count)
{
    // A start of 0 would wrap around in the subtraction, and substr throws when its start lies
    // past the end, so both give an empty text. A count that is too long is cut by substr itself.
    if (from < 1 || from > s.size())
        return {};
    return s.substr(from - 1, count);
}

int intDef(std::string_view s, int def)
{
    return StrToIntDef(std::string(s), def);
}

void appendDigits(std::string& out, unsigned value, int width)
{
    // The width is a minimum: 7 with width 2 gives "07". The values passed here come from
    // uint16_t, at most five digits, so they fit with the terminator.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%0*u", width, value);
    out += buf;
}

std::string dateTimeText(TDateTime value, bool padDate)
{
    uint16_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    // The whole part counts days and the fraction is the time: 1.25 has both, 0.25 only a time,
    // 2.0 only a date.
    const bool hasDay = std::trunc(value) != 0;
    const bool hasTime = value != std::trunc(value);
    std::string out;
    if (hasDay) {
        appendDigits(out, y, 4);
        out += '-';
        appendDigits(out, mo, 2);
        out += '-';
        appendDigits(out, d, 2);
    } else if (padDate) {
        out = "0001-01-01";
    }
    if (hasTime) {
        // The blank only follows a date: 0.25 gives "06:00:00" unpadded and "0001-01-01 06:00:00"
        // padded.
        if (!out.empty())
            out += ' ';
        appendDigits(out, h, 2);
        out += ':';
        appendDigits(out, mi, 2);
        out += ':';
        appendDigits(out, s, 2);
    }
    return out;
}

} // namespace

std::string FormatTimestampDigits(std::string_view text)
{
    std::string out(text);
    // The positions count the marks already inserted, so the order must stay ascending. A short
    // text collects the remaining marks at its end: "2024" becomes "2024-- ::".
    const std::pair<size_t, char> inserts[] = {{5, '-'}, {8, '-'}, {11, ' '}, {14, ':'}, {17, ':'}};
    for (const auto& [position, c] : inserts)
        out.insert(std::min(position - 1, out.size()), 1, c);
    return out;
}

std::string TextFromBuffer(const char* data, size_t length)
{
    return data ? std::string(data, length) : std::string();
}

TDateTime SqlTextToDateTime(std::string_view text)
{
    TDateTime date = 0;
    // A full date takes ten characters; a shorter text skips this block and can only be read as a
    // time.
    if (text.size() > 9) {
        const int year = Max(intDef(copyOf(text, 1, 4), 1), 1);
        const int month = Max(intDef(copyOf(text, 6, 2), 1), 1);
        const int day = Max(intDef(copyOf(text, 9, 2), 1), 1);
        date = EncodeDate(year, month, day);
        // The time starts at column 12, after the blank. For a bare date this leaves an empty
        // text, so the next test fails and the date is returned alone.
        text = copyOf(text, 12, 8);
    }
    if (text.size() > 7) {
        // 1899-12-29 06:00:00 is day -1 plus a quarter of a day counted forward, which is stored
        // as -1.25 and not as -0.75.
        const TDateTime time =
            EncodeTime(intDef(copyOf(text, 1, 2), 0), intDef(copyOf(text, 4, 2), 0), intDef(copyOf(text, 7, 2), 0), 0);
        // Before 1899-12-30 the day part is negative and the time of day still counts forward from its
        // midnight, so it is subtracted there.
        return date < 0 ? date - time : date + time;
    }
    return date;
}

std::string DateTimeToSqlText(TDateTime value)
{
    return dateTimeText(value, false);
}

std::string DateTimeToSqlTextPadded(TDateTime value)
{
    return dateTimeText(value, true);
}

bool PrefixMatch(std::string_view text, std::string_view prefix)
{
    // Without this test an empty text would compare zero characters below and match everything.
    if (text.empty() || prefix.empty())
        return text == prefix;
    const size_t n = std::min(text.size(), prefix.size());
    return text.substr(0, n) == prefix.substr(0, n);
}

bool TextEquals(std::string_view a, std::string_view b)
{
    // Folding case never changes the length, so the sizes can be compared first. Bytes outside a
    // to z, such as those of accented UTF-8 letters, must match exactly.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

int IndexOfTextCI(const std::vector<std::string>& list, std::string_view text)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (TextEquals(list[i], text))
            return static_cast<int>(i);
    return -1;
}

int IndexOfTextCI(const TStrings& list, std::string_view text)
{
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i)
        if (TextEquals(list.Get(i), text))
            return i;
    return -1;
}

double SqlTextToFloatDef(std::string_view text, double def)
{
    if (text.empty())
        return 0;
    std::string s(text);
    // The conversion expects the separator of the format settings, so both marks are mapped to it:
    // with a comma set there, "1.5" is read as "1,5".
    const char separator = FormatSettings().DecimalSeparator;
    for (char& c : s)
        if (c == ',' || c == '.')
            c = separator;
    double value;
    // A number too large for a double ("1e99999") is infinity, never the default.
    return TryStrToFloatOrInfinity(s, value) ? value : def;
}

double SqlTextToFloat(std::string_view text)
{
    return SqlTextToFloatDef(text, 0);
}

std::string FloatToSqlText(double value)
{
    // The shortest digits that read back as the same double (up to 17): 0.1 + 0.2 stays
    // 0.30000000000000004 on its way to the server.
    char buffer[40];
    // to_chars ignores the locale and writes an exponent with a sign and at least two digits, such
    // as "1e+20" or "1.5e-07". The shortest form of a double takes at most 24 characters, so the
    // buffer is large enough.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The exponent as "E20" / "E-7", the form the rest of the system writes.
    std::string text;
    for (const char* p = buffer; p != result.ptr; ++p) {
        if (*p != 'e') {
            text += *p;
            continue;
        }
        text += 'E';
        ++p;
        if (*p == '-')
            text += *p++;
        else if (*p == '+')
            ++p;
        // Leading zeros of the exponent go, but its last digit always stays: "1.5e-07" becomes
        // "1.5E-7".
        while (p + 1 != result.ptr && *p == '0')
            ++p;
        text.append(p, static_cast<const char*>(result.ptr));
        break;
    }
    return text;
}

int TypeTextDecimals(std::string_view typeText)
{
    constexpr std::string_view delimiters = "() ,.";
    std::string word;
    // Each call shortens typeText by one word. Once the words run out the result is empty and
    // intDef supplies the default: "decimal(10)" has only two words and gives 4.
    for (int i = 0; i < 3; ++i)
        word = SplitOffWord(typeText, delimiters);
    return intDef(word, 4);
}

// A decimal text split into sign, integer digits without leading zeros and fraction digits without
// trailing zeros, so that equal values have equal parts.
namespace {

// The views point into the text that was split, so a Decimal must not outlive it.
struct Decimal {
    bool negative = false;
    std::string_view whole;
    std::string_view fraction;
};

Decimal SplitDecimal(std::string_view text)
{
    Decimal d;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        d.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t point = text.find('.');
    d.whole = text.substr(0, point);
    d.fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    while (!d.whole.empty() && d.whole.front() == '0')
        d.whole.remove_prefix(1);
    while (!d.fraction.empty() && d.fraction.back() == '0')
        d.fraction.remove_suffix(1);
    if (d.whole.empty() && d.fraction.empty())
        d.negative = false;   // -0 is 0
    return d;
}

template <class T>
int Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int CompareDecimalDigits(std::string_view a, std::string_view b)
{
    Decimal x = SplitDecimal(a), y = SplitDecimal(b);
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    // Without leading zeros the longer integer part is the larger: 100 beats 99 by three digits to
    // two, although "1" sorts before "9".
    int magnitude = Sign(x.whole.size(), y.whole.size());
    if (magnitude == 0)
        magnitude = x.whole.compare(y.whole) < 0 ? -1 : (x.whole == y.whole ? 0 : 1);
    // Fraction digits line up at the point, so character order is numeric order: for .25 and .3,
    // "25" sorts before "3".
    if (magnitude == 0)
        magnitude = x.fraction.compare(y.fraction) < 0 ? -1 : (x.fraction == y.fraction ? 0 : 1);
    // The magnitude ignores the sign, so it is reversed for two negative numbers: -3 against -2
    // has magnitude 1 and returns -1.
    return x.negative ? -magnitude : magnitude;
}

bool IsPlainDecimalText(std::string_view text)
{
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    // "5." and ".5" pass, while ".", "-", "1.2.3" and "1e5" do not.
    bool digits = false, point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}
