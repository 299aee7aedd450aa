#pragma once
// TDateTime: days since 1899-12-30 (integral part) plus the fraction of a day. Before that day the
// integral part counts back and the fraction still adds time forward of midnight: -1.25 is
// 1899-12-29 06:00. Formats come from FormatSettings() (sysutils.h).
#include <cstdint>
#include <string>

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = 24 * 60 * 60;
constexpr int MSecsPerDay = SecsPerDay * 1000;
// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr int DateDelta = 693594;

// The class library's time stamp: Date counts days with 0001-01-01 as day 1, Time milliseconds since
// midnight.
struct TTimeStamp {
    int Time;
    int Date;
};
TTimeStamp DateTimeToTimeStamp(TDateTime DateTime);
TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp);
double TimeStampToMSecs(const TTimeStamp& TimeStamp);       // Date * MSecsPerDay + Time
TTimeStamp MSecsToTimeStamp(double MSecs);

bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);
// Years 1..9999; an impossible date raises EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int Year, int Month, int Day);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
// Hour < 24, Min < 60, Sec < 60, MSec < 1000, else EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
// Date and time together, correct also before 1899-12-30 (where adding the two parts would not be).
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day);
void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec);
void DecodeDateTime(TDateTime DateTime, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour,
                    uint16_t& Min, uint16_t& Sec, uint16_t& MSec);
// 1 Sunday .. 7 Saturday.
int DayOfWeek(TDateTime Date);
TDateTime IncMonth(TDateTime Date, int NumberOfMonths);     // day clamped to the month's length

TDateTime Now();    // local date and time, millisecond resolution
TDateTime Date();   // local date, time part 0
TDateTime Time();   // local time, date part 0

// The class library's date and time picture: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz t tt am/pm a/p ampm / : and 'quoted' or "quoted" literals; m after h is minutes.
std::string FormatDateTime(const std::string& Format, TDateTime DateTime);
std::string DateToStr(TDateTime Date);          // ShortDateFormat
std::string TimeToStr(TDateTime Time);          // LongTimeFormat
std::string DateTimeToStr(TDateTime DateTime);  // date, and the time only when it is not midnight
// Read in the order of ShortDateFormat (d, m, y) with DateSeparator between the numbers; a missing year
// is the current one. A bad text raises EConvertError "'%s' is not a valid date".
TDateTime StrToDate(const std::string& S);
// h[:n[:s[.zzz]]] with an optional AM/PM; bad text raises EConvertError "'%s' is not a valid time".
TDateTime StrToTime(const std::string& S);
// A date, then optionally a time; bad text raises "'%s' is not a valid date and time".
TDateTime StrToDateTime(const std::string& S);
bool TryStrToDate(const std::string& S, TDateTime& Value);
bool TryStrToTime(const std::string& S, TDateTime& Value);
bool TryStrToDateTime(const std::string& S, TDateTime& Value);
