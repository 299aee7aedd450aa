/*
 * Turns a day count with a fraction into calendar and clock fields and back, and reads and writes
 * it as text. Decoding goes through DateTimeToTimeStamp, which rounds to whole milliseconds, so
 * date and time fields agree around midnight. Joining a time to a negative day means subtracting
 * it, because the fraction runs forward from midnight on both sides of day 0. Formatting walks the
 * picture token by token and calls itself for nested formats. Parsing passes one position through
 * small scanners, and a text is accepted only if that position reaches its end.
 */
#include "platform/core/date_time.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

namespace {

const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Day number with 0001-01-01 as day 1.
int DayNumber(int y, int m, int d)
{
    const int* days = kMonthDays[IsLeapYear(y) ? 1 : 0];
    for (int i = 0; i < m - 1; ++i) d += days[i];
    int I = y - 1;
    return I * 365 + I / 4 - I / 100 + I / 400 + d;
}

void DayNumberToDate(int T, int& Y, int& M, int& D)
{
    // Days before 0001-01-01 have no calendar date here; callers get zeros for all three.
    if (T <= 0) {
        Y = M = D = 0;
        return;
    }
    // Days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. A century lacks one leap day,
    // and the 400-year cycle regains it.
    const int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    --T;
    Y = 1;
    while (T >= D400) {
        T -= D400;
        Y += 400;
    }
    int I = T / D100, rest = T % D100;
    // The extra day that ends a 400-year cycle would count as a fifth century. For T = 146096 the
    // quotient is 4 and the rest 0; stepping back gives 3 and 36524, which leads on to 31 December
    // of year 400.
    if (I == 4) {
        --I;
        rest += D100;
    }
    Y += I * 100;
    I = rest / D4;
    rest %= D4;
    Y += I * 4;
    I = rest / D1;
    rest %= D1;
    // The same correction for the last day of a leap year: a rest of 1460 would give a fifth year,
    // so it becomes year index 3 with day index 365.
    if (I == 4) {
        --I;
        rest += D1;
    }
    Y += I;
    const int* days = kMonthDays[IsLeapYear(Y) ? 1 : 0];
    M = 1;
    while (rest >= days[M - 1]) {
        rest -= days[M - 1];
        ++M;
    }
    D = rest + 1;
}

}  // namespace

bool IsLeapYear(int Year)
{
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int DaysInAMonth(int Year, int Month)
{
    if (Month < 1 || Month > 12) return 0;
    return kMonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime)
{
    // NaN and infinity are refused because the casts below need a finite value in range. The limit
    // is on the magnitude, so days before 0001-01-01 still pass and yield a Date of 0 or less.
    if (!std::isfinite(DateTime) || std::fabs(DateTime) > 2958466.0 + 1)
        throw EConvertError("Invalid argument to date encode");
    // Truncation toward zero and the absolute fraction keep the time running forward: -1.25 gives
    // day -1 and 21600000 ms, which is 06:00.
    double whole = std::trunc(DateTime);
    int64_t ms = static_cast<int64_t>(std::llround(std::fabs(DateTime - whole) * MSecsPerDay));
    TTimeStamp ts{0, DateDelta + static_cast<int>(whole)};
    if (ms >= MSecsPerDay) {
        // Rounding reached the next midnight: that is the following day's start.
        ms -= MSecsPerDay;
        ++ts.Date;
    }
    ts.Time = static_cast<int>(ms);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp)
{
    double days = TimeStamp.Date - DateDelta;
    double t = static_cast<double>(TimeStamp.Time) / MSecsPerDay;
    // Day -1 with 21600000 ms becomes -1.25; a plain sum would give -0.75, which reads as 18:00 on
    // day 0.
    return days < 0 ? days - t : days + t;
}

double TimeStampToMSecs(const TTimeStamp& TimeStamp)
{
    return static_cast<double>(TimeStamp.Date) * MSecsPerDay + TimeStamp.Time;
}

TTimeStamp MSecsToTimeStamp(double MSecs)
{
    TTimeStamp ts;
    // Floor keeps Time within the day for negative input: -1 ms gives Date -1 and Time 86399999. A
    // fraction of a millisecond is dropped.
    double days = std::floor(MSecs / MSecsPerDay);
    ts.Date = static_cast<int>(days);
    ts.Time = static_cast<int>(MSecs - days * MSecsPerDay);
    return ts;
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date)
{
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month))
        return false;
    Date = DayNumber(Year, Month, Day) - DateDelta;
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime d;
    if (!TryEncodeDate(Year, Month, Day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time)
{
    if (Hour < 0 || Hour >= 24 || Min < 0 || Min >= 60 || Sec < 0 || Sec >= 60 || MSec < 0 || MSec >= 1000)
        return false;
    Time = static_cast<double>(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    TDateTime t;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, t)) throw EConvertError("Invalid argument to time encode");
    return t;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec)
{
    TDateTime d = EncodeDate(Year, Month, Day);
    TDateTime t = EncodeTime(Hour, Min, Sec, MSec);
    return d < 0 ? d - t : d + t;
}

void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day)
{
    int y, m, d;
    // The rounded day number is used, so a value less than half a millisecond before midnight
    // gives the following day, matching the zero time DecodeTime reports.
    DayNumberToDate(DateTimeToTimeStamp(Date).Date, y, m, d);
    Year = static_cast<uint16_t>(y);
    Month = static_cast<uint16_t>(m);
    Day = static_cast<uint16_t>(d);
}

void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec)
{
    int ms = DateTimeToTimeStamp(Time).Time;
    Hour = static_cast<uint16_t>(ms / 3600000);
    Min = static_cast<uint16_t>(ms / 60000 % 60);
    Sec = static_cast<uint16_t>(ms / 1000 % 60);
    MSec = static_cast<uint16_t>(ms % 1000);
}

void DecodeDateTime(TDateTime DateTime, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour,
                    uint16_t& Min, uint16_t& Sec, uint16_t& MSec)
{
    DecodeDate(DateTime, Year, Month, Day);
    DecodeTime(DateTime, Hour, Min, Sec, MSec);
}

int DayOfWeek(TDateTime Date)
{
    int n = DateTimeToTimeStamp(Date).Date;
    // 0001-01-01 is day 1 and a Monday, hence remainder 1 gives 2. Adding 7 before the second
    // remainder keeps the result in 1..7 when the day number is negative.
    return ((n % 7) + 7) % 7 + 1;
}

TDateTime IncMonth(TDateTime Date, int NumberOfMonths)
{
    uint16_t y, m, d;
    DecodeDate(Date, y, m, d);
    // Months are counted in one number so that a carry into the year falls out of the division:
    // January 2024 plus 1 is 24289, which splits into 2024 and month 2. A 31st then becomes 29
    // February.
    int total = y * 12 + (m - 1) + NumberOfMonths;
    int ny = total / 12, nm = total % 12 + 1;
    int nd = std::min<int>(d, DaysInAMonth(ny, nm));
    TTimeStamp ts = DateTimeToTimeStamp(Date);
    TDateTime result = EncodeDate(ny, nm, nd);
    double t = static_cast<double>(ts.Time) / MSecsPerDay;
    return result < 0 ? result - t : result + t;
}

TDateTime Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    // tm_year counts from 1900 and tm_mon from 0. A leap second may arrive as 60, which EncodeTime
    // refuses, so it is held at 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date()
{
    return std::trunc(Now());
}

TDateTime Time()
{
    return Frac(Now());
}

// ---------------------------------------------------------------- formatting

namespace {

std::string Digits(int value, int width)
{
    // width is a minimum, not a limit: Digits(7, 2) is "07" and Digits(123, 2) is "123".
    if (value >= 0 && value < 10000 && width <= 4) {  // the common case, without a heap string in between
        char buf[4];
        int len = 0;
        do {
            buf[len++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        std::string s(static_cast<size_t>(std::max(width - len, 0)), '0');
        while (len > 0) s += buf[--len];
        return s;
    }
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
    return s;
}

// ASCII case-insensitive, as SameText; compares in place since the hour token probes every later position.
bool StartsWithNoCase(const std::string& s, size_t pos, const char* what)
{
    for (size_t k = 0; what[k]; ++k) {
        if (pos + k >= s.size()) return false;
        char a = s[pos + k], b = what[k];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

void AppendFormat(std::string& out, const std::string& fmt, TDateTime dt, int depth)
{
    const TFormatSettings& fs = FormatSettings();
    // The nested formats may name themselves, as a ShortDateFormat containing "c" does. The
    // picture and two levels below it are expanded; deeper ones add nothing, which ends the
    // recursion.
    if (depth > 2) return;
    uint16_t Y, M, D, h, n, sec, ms;
    DecodeDateTime(dt, Y, M, D, h, n, sec, ms);
    // Only letter tokens change this, so separators and quoted text between the hour and "m" do
    // not break the minutes rule.
    char lastToken = ' ';
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (upper >= 'A' && upper <= 'Z') {
            // "m" right after an hour token means minutes ("hh:mm").
            if (upper == 'M' && lastToken == 'H') upper = 'N';
            // The run is counted without regard to case. Cases that take fewer letters lower
            // count, and the rest is then read as a new token.
            size_t count = 1;
            while (i + count < fmt.size() && (fmt[i + count] | 0x20) == (c | 0x20)) ++count;
            switch (upper) {
            case 'Y':
                out += count <= 2 ? Digits(Y % 100, 2) : Digits(Y, 4);
                break;
            case 'M':
                if (count == 1 || count == 2) {
                    out += Digits(M, static_cast<int>(count));
                } else if (M >= 1 && M <= 12) {
                    // Month 0 comes only from a day number before 0001-01-01; it has no name.
                    out += count == 3 ? fs.ShortMonthNames[M - 1] : fs.LongMonthNames[M - 1];
                }
                break;
            case 'D':
                if (count <= 2)
                    out += Digits(D, static_cast<int>(count));
                else if (count == 3)
                    out += fs.ShortDayNames[DayOfWeek(dt) - 1];
                else if (count == 4)
                    out += fs.LongDayNames[DayOfWeek(dt) - 1];
                else if (count == 5)
                    AppendFormat(out, fs.ShortDateFormat, dt, depth + 1);
                else
                    AppendFormat(out, fs.LongDateFormat, dt, depth + 1);
                break;
            case 'H': {
                bool twelve = false;
                // An am/pm mark later in the picture switches this hour to the 12-hour clock; a
                // mark before the hour does not.
                for (size_t k = i; k < fmt.size(); ++k)
                    if (StartsWithNoCase(fmt, k, "am/pm") || StartsWithNoCase(fmt, k, "a/p") ||
                        StartsWithNoCase(fmt, k, "ampm")) {
                        twelve = true;
                        break;
                    }
                int hour = h;
                if (twelve) {
                    hour %= 12;
                    if (hour == 0) hour = 12;
                }
                out += Digits(hour, count >= 2 ? 2 : 1);
                count = std::min<size_t>(count, 2);
                break;
            }
            case 'N':
                out += Digits(n, count >= 2 ? 2 : 1);
                count = std::min<size_t>(count, 2);
                break;
            case 'S':
                out += Digits(sec, count >= 2 ? 2 : 1);
                count = std::min<size_t>(count, 2);
                break;
            case 'Z':
                out += Digits(ms, count >= 3 ? 3 : 1);
                count = count >= 3 ? 3 : 1;
                break;
            case 'T':
                AppendFormat(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, depth + 1);
                count = std::min<size_t>(count, 2);
                break;
            case 'C':
                AppendFormat(out, fs.ShortDateFormat, dt, depth + 1);
                if (Frac(dt) != 0) {
                    out += ' ';
                    AppendFormat(out, fs.LongTimeFormat, dt, depth + 1);
                }
                count = 1;
                break;
            case 'A':
                // count is set to the length of the mark instead of the run of "a". The first
                // letter alone decides the case of the first two forms, while "ampm" takes the
                // configured texts as they are.
                if (StartsWithNoCase(fmt, i, "am/pm")) {
                    std::string s = h >= 12 ? "pm" : "am";
                    if (fmt[i] == 'A') s = UpperCase(s);
                    out += s;
                    count = 5;
                } else if (StartsWithNoCase(fmt, i, "a/p")) {
                    char ch = h >= 12 ? 'p' : 'a';
                    if (fmt[i] == 'A') ch = static_cast<char>(ch - 32);
                    out += ch;
                    count = 3;
                } else if (StartsWithNoCase(fmt, i, "ampm")) {
                    out += h >= 12 ? fs.TimePMString : fs.TimeAMString;
                    count = 4;
                } else {
                    out += c;
                    count = 1;
                }
                break;
            default:
                out += fmt.substr(i, count);
                break;
            }
            lastToken = upper;
            i += count;
        } else if (c == '\'' || c == '"') {
            size_t end = fmt.find(c, i + 1);
            // Without a closing quote the rest of the picture is literal, and i lands past the
            // end, which stops the loop.
            if (end == std::string::npos) end = fmt.size();
            out += fmt.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == '/') {
            out += fs.DateSeparator;
            ++i;
        } else if (c == ':') {
            out += fs.TimeSeparator;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
}

}  // namespace

std::string FormatDateTime(const std::string& Format, TDateTime DateTime)
{
    std::string out;
    AppendFormat(out, Format.empty() ? std::string("c") : Format, DateTime, 0);
    return out;
}

std::string DateToStr(TDateTime Date)
{
    return FormatDateTime(FormatSettings().ShortDateFormat, Date);
}

std::string TimeToStr(TDateTime Time)
{
    return FormatDateTime(FormatSettings().LongTimeFormat, Time);
}

std::string DateTimeToStr(TDateTime DateTime)
{
    return FormatDateTime("c", DateTime);
}

// ---------------------------------------------------------------- parsing

namespace {

void SkipBlanks(const std::string& s, size_t& pos)
{
    while (pos < s.size() && s[pos] == ' ') ++pos;
}

// Reads at most 9 digits, so value cannot overflow an int; further digits stay for the next scan.
// length tells callers how wide the number was typed. Leading blanks are consumed even when no
// digit follows.
bool ScanNumber(const std::string& s, size_t& pos, int& value, int& length)
{
    SkipBlanks(s, pos);
    size_t start = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 9) value = value * 10 + (s[pos++] - '0');
    length = static_cast<int>(pos - start);
    return length > 0;
}

bool ScanChar(const std::string& s, size_t& pos, char c)
{
    SkipBlanks(s, pos);
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

enum class DateOrder { MDY, DMY, YMD };

// The first d, m or y in the format decides: "dd.mm.yyyy" gives DMY. Without one of them the order
// is MDY.
DateOrder GetDateOrder(const std::string& fmt)
{
    for (char c : fmt) {
        switch (c | 0x20) {
        case 'd': return DateOrder::DMY;
        case 'm': return DateOrder::MDY;
        case 'y': return DateOrder::YMD;
        default: break;
        }
    }
    return DateOrder::MDY;
}

int CurrentYear()
{
    uint16_t y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

bool ScanDate(const std::string& s, size_t& pos, TDateTime& date)
{
    const TFormatSettings& fs = FormatSettings();
    DateOrder order = GetDateOrder(fs.ShortDateFormat);
    int N1, N2, N3 = 0, L1, L2, L3 = 0;
    int Y = 0, M, D;
    int yearLength = 0;
    if (!(ScanNumber(s, pos, N1, L1) && ScanChar(s, pos, fs.DateSeparator) && ScanNumber(s, pos, N2, L2)))
        return false;
    // ScanChar moves past blanks even when it fails, so the position is kept for the form without
    // a year.
    size_t save = pos;
    if (ScanChar(s, pos, fs.DateSeparator)) {
        if (!ScanNumber(s, pos, N3, L3)) return false;
        switch (order) {
        case DateOrder::MDY: Y = N3; yearLength = L3; M = N1; D = N2; break;
        case DateOrder::DMY: Y = N3; yearLength = L3; M = N2; D = N1; break;
        default: Y = N1; yearLength = L1; M = N2; D = N3; break;
        }
        // The typed width decides, not the value, so 0024 stays year 24. With 2024 as the current
        // year and a window of 50, base is 1974: 80 becomes 1980, while 30 becomes 1930, lies
        // below base and moves to 2030.
        if (yearLength <= 2) {
            int window = fs.TwoDigitYearCenturyWindow;
            int base = CurrentYear() - window;
            Y += base / 100 * 100;
            if (window > 0 && Y < base) Y += 100;
        }
    } else {
        pos = save;
        Y = CurrentYear();
        if (order == DateOrder::DMY) {
            D = N1;
            M = N2;
        } else {
            M = N1;
            D = N2;
        }
    }
    // A separator right after the last number ("12.03.2024." in a "dd.mm.yyyy." style) is allowed.
    ScanChar(s, pos, fs.DateSeparator);
    SkipBlanks(s, pos);
    return TryEncodeDate(Y, M, D, date);
}

bool ScanTime(const std::string& s, size_t& pos, TDateTime& time)
{
    const TFormatSettings& fs = FormatSettings();
    int hour, minute = 0, sec = 0, msec = 0, len;
    if (!ScanNumber(s, pos, hour, len)) return false;
    bool haveMinutes = false;
    if (ScanChar(s, pos, fs.TimeSeparator)) {
        if (!ScanNumber(s, pos, minute, len)) return false;
        haveMinutes = true;
        if (ScanChar(s, pos, fs.TimeSeparator)) {
            if (!ScanNumber(s, pos, sec, len)) return false;
            if (ScanChar(s, pos, '.') || (fs.DecimalSeparator != '.' && ScanChar(s, pos, fs.DecimalSeparator))) {
                if (!ScanNumber(s, pos, msec, len)) return false;
                // Read as a fraction of a second: ".5" is 500 ms.
                while (len < 3) msec *= 10, ++len;
                while (len > 3) msec /= 10, --len;
            }
        }
    }
    SkipBlanks(s, pos);
    int ampm = -1;
    // The order alternates morning and afternoon, so k % 2 gives 0 for AM and 1 for PM; the
    // configured marks are tried before the fixed ones.
    const std::string marks[4] = {fs.TimeAMString, fs.TimePMString, "AM", "PM"};
    for (int k = 0; k < 4 && ampm < 0; ++k)
        if (!marks[k].empty() && StartsWithNoCase(s, pos, marks[k].c_str())) {
            ampm = k % 2;
            pos += marks[k].size();
        }
    // A lone number is no time: "10" fails, "10 PM" passes.
    if (!haveMinutes && ampm < 0) return false;
    if (ampm >= 0) {
        // With a mark the hour must be 1..12. 12 AM becomes 0; 12 PM goes to 0 and back to 12.
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        if (ampm == 1) hour += 12;
    }
    SkipBlanks(s, pos);
    return TryEncodeTime(hour, minute, sec, msec, time);
}

}  // namespace

bool TryStrToDate(const std::string& S, TDateTime& Value)
{
    size_t pos = 0;
    TDateTime d;
    // Anything left after the date makes the text invalid, and Value is written only on success.
    if (!ScanDate(S, pos, d) || pos != S.size()) return false;
    Value = d;
    return true;
}

bool TryStrToTime(const std::string& S, TDateTime& Value)
{
    size_t pos = 0;
    TDateTime t;
    if (!ScanTime(S, pos, t) || pos != S.size()) return false;
    Value = t;
    return true;
}

bool TryStrToDateTime(const std::string& S, TDateTime& Value)
{
    size_t pos = 0;
    TDateTime d, t = 0;
    if (ScanDate(S, pos, d)) {
        if (pos == S.size() || (ScanTime(S, pos, t) && pos == S.size())) {
            Value = d < 0 ? d - t : d + t;
            return true;
        }
    }
    // No date could be read, or what followed it was no time, so the whole text is tried as a time
    // alone; the result then lies on day 0.
    return TryStrToTime(S, Value);
}

TDateTime StrToDate(const std::string& S)
{
    TDateTime v;
    if (!TryStrToDate(S, v)) throw EConvertError("'" + S + "' is not a valid date");
    return v;
}

TDateTime StrToTime(const std::string& S)
{
    TDateTime v;
    if (!TryStrToTime(S, v)) throw EConvertError("'" + S + "' is not a valid time");
    return v;
}

TDateTime StrToDateTime(const std::string& S)
{
    TDateTime v;
    if (!TryStrToDateTime(S, v)) throw EConvertError("'" + S + "' is not a valid date and time");
    return v;
}
