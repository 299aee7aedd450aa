/*
 * Pins down a date library in which a moment is a double: whole days count from 1899-12-30 as day
 * 0, and the fraction is the time of day. The tests encode and decode, check that bad parts raise
 * EConvertError, then format and parse text. Formatting and parsing read the shared settings
 * behind FormatSettings(), so the tests that change those run in a fixture that puts them back.
 * Expected texts such as 05.03.2023 depend on the settings in force at the start.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/date_time.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

namespace {

TEST(DateTime, EncodeDecodeRoundTrips)
{
    struct Row {
        int y, m, d;
        double serial;
    };
    // Serial 2 for 1 January and 61 for 1 March lie 59 days apart, 31 + 28, so 1900 must not be
    // counted as a leap year.
    const Row rows[] = {
        {1899, 12, 30, 0},      {1899, 12, 29, -1},    {1900, 1, 1, 2},        {1900, 3, 1, 61},
        {2000, 2, 29, 36585},   {2024, 2, 29, 45351},  {1, 1, 1, -693593},     {9999, 12, 31, 2958465},
        {1600, 2, 29, -109512}, {2100, 3, 1, 73110},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.y) + "-" + std::to_string(row.m) + "-" + std::to_string(row.d));
        EXPECT_EQ(EncodeDate(row.y, row.m, row.d), row.serial);
        uint16_t y, m, d;
        DecodeDate(row.serial, y, m, d);
        EXPECT_EQ(y, row.y);
        EXPECT_EQ(m, row.m);
        EXPECT_EQ(d, row.d);
    }
    // Every day of four centuries decodes back to itself.
    for (int serial = -40000; serial < 110000; ++serial) {
        uint16_t y, m, d;
        DecodeDate(serial, y, m, d);
        // ASSERT stops at the first bad day; EXPECT could report up to 150,000 of them.
        ASSERT_EQ(EncodeDate(y, m, d), serial);
    }
}

TEST(DateTime, InvalidDatesAndTimesRaise)
{
    struct Row {
        int y, m, d;
    };
    for (const Row& r : {Row{2023, 2, 29}, Row{1900, 2, 29}, Row{2023, 13, 1}, Row{2023, 0, 1}, Row{0, 1, 1},
                         Row{10000, 1, 1}, Row{2023, 4, 31}}) {
        try {
            EncodeDate(r.y, r.m, r.d);
            ADD_FAILURE() << r.y << "-" << r.m << "-" << r.d;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
}

TEST(DateTime, TimeOfDayAndNegativeDays)
{
    double t = EncodeTime(18, 30, 15, 250);
    uint16_t h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(n, 30);
    EXPECT_EQ(s, 15);
    EXPECT_EQ(ms, 250);

    // Before 1899-12-30 the fraction still counts forward from that day's midnight.
    double dt = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // Day -1 and 6/24 of a day combine as -1 - 0.25. Adding them would give -0.75, which reads as
    // 18:00 on day 0.
    EXPECT_DOUBLE_EQ(dt, -1.25);
    uint16_t y, m, d;
    DecodeDateTime(dt, y, m, d, h, n, s, ms);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);

    // Rounding up to the next midnight moves to the next day instead of reading hour 24.
    DecodeDateTime(1.0 - 1e-10, y, m, d, h, n, s, ms);
    // 1e-10 of a day is about 9 microseconds, well under half a millisecond, so the time rounds to
    // midnight of serial 1, 1899-12-31.
    EXPECT_EQ(d, 31);
    EXPECT_EQ(h, 0);
    TTimeStamp ts = DateTimeToTimeStamp(EncodeDate(1, 1, 1));
    // Timestamps count days with 0001-01-01 as 1. That date is serial -693593, so DateDelta, the
    // count at serial 0, is 693594.
    EXPECT_EQ(ts.Date, 1);
    EXPECT_EQ(DateTimeToTimeStamp(0).Date, DateDelta);
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(DateTimeToTimeStamp(-1.25)), -1.25);
}

TEST(DateTime, DayOfWeekAndIncMonth)
{
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);   // a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);     // a Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);
    // Sunday is 1 and Saturday 7, so the day before serial 0 is a Friday, 6; a plain remainder of
    // a negative serial would go wrong here.
    EXPECT_EQ(DayOfWeek(-1), 6);
    // A day the target month lacks is cut to that month's last day: 31 January plus one month
    // gives 29 February in a leap year.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31), 1), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 15), -15), EncodeDate(2022, 12, 15));
}

TEST(DateTime, FormatDateTimeSpecifiers)
{
    // Month 3 and minute 7 differ, so a wrong reading of mm shows, and 45 ms shows whether zzz
    // pads to 045.
    const double dt = EncodeDateTime(2023, 3, 5, 14, 7, 9, 45);
    struct Row {
        const char* fmt;
        const char* text;
    };
    const Row rows[] = {
        {"dd.mm.yyyy", "05.03.2023"},
        {"d/m/yy", "5.3.23"},
        {"yyyy-mm-dd hh:nn:ss", "2023-03-05 14:07:09"},
        {"hh:mm", "14:07"},   // m after h means minutes
        {"h:n:s.zzz", "14:7:9.045"},
        {"ddd dddd mmm mmmm", "Sun Sunday Mar March"},
        {"h am/pm", "2 pm"},
        {"hh AMPM", "02 PM"},
        {"'dd' \"mm\" dd", "dd mm 05"},
        {"c", "05.03.2023 14:07:09"},
        {"ddddd t", "05.03.2023 14:07"},
        {"", "05.03.2023 14:07:09"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fmt);
        EXPECT_EQ(FormatDateTime(row.fmt, dt), row.text);
    }
    EXPECT_EQ(DateTimeToStr(EncodeDate(2023, 3, 5)), "05.03.2023");
    EXPECT_EQ(FormatDateTime("mmmm d", -700000), " 0");   // before year 1: no month name, no crash
    EXPECT_THROW(FormatDateTime("c", 1e300), EConvertError);
    EXPECT_EQ(TimeToStr(EncodeTime(1, 2, 3, 0)), "01:02:03");
}

class DateParsing : public testing::Test {
protected:
    // Taken when the fixture is built and written back in TearDown, which runs after a failed
    // assertion too, so a changed format cannot leak into later tests.
    TFormatSettings saved = FormatSettings();
    void TearDown() override { FormatSettings() = saved; }
};

TEST_F(DateParsing, StrToDateFollowsTheShortDateFormat)
{
    EXPECT_EQ(StrToDate("05.03.2023"), EncodeDate(2023, 3, 5));
    EXPECT_EQ(StrToDate(" 5.3.2023 "), EncodeDate(2023, 3, 5));
    EXPECT_EQ(DateToStr(StrToDate("29.02.2024")), "29.02.2024");
    uint16_t y, m, d;
    DecodeDate(StrToDate("1.2.23"), y, m, d);
    EXPECT_EQ(y % 100, 23);
    EXPECT_GE(y, 2000);
    for (const char* bad : {"31.02.2023", "2023-03-05", "05.03.2023x", "", "5"}) {
        SCOPED_TRACE(bad);
        try {
            StrToDate(bad);
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid date");
        }
    }
    FormatSettings().ShortDateFormat = "yyyy-mm-dd";
    FormatSettings().DateSeparator = '-';
    EXPECT_EQ(StrToDate("2023-03-05"), EncodeDate(2023, 3, 5));
    EXPECT_EQ(DateToStr(EncodeDate(2023, 3, 5)), "2023-03-05");
    FormatSettings().ShortDateFormat = "mm/dd/yyyy";
    FormatSettings().DateSeparator = '/';
    EXPECT_EQ(DateToStr(EncodeDate(2023, 3, 5)), "03/05/2023");
    EXPECT_EQ(StrToDate("3/5/2023"), EncodeDate(2023, 3, 5));
}

TEST_F(DateParsing, StrToTimeAndDateTime)
{
    EXPECT_DOUBLE_EQ(StrToTime("14:07"), EncodeTime(14, 7, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("14:07:09.5"), EncodeTime(14, 7, 9, 500));
    EXPECT_DOUBLE_EQ(StrToTime("2 PM"), EncodeTime(14, 0, 0, 0));
    // Hour 12 with am is the hour after midnight, so 12:30 am is 00:30.
    EXPECT_DOUBLE_EQ(StrToTime("12:30 am"), EncodeTime(0, 30, 0, 0));
    EXPECT_THROW(StrToTime("25:00"), EConvertError);
    // A bare number is refused, though an hour followed by PM passes.
    EXPECT_THROW(StrToTime("14"), EConvertError);
    EXPECT_DOUBLE_EQ(StrToDateTime("05.03.2023 14:07:09"), EncodeDateTime(2023, 3, 5, 14, 7, 9, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("29.12.1899 06:00"), -1.25);
    EXPECT_DOUBLE_EQ(StrToDateTime("06:00"), 0.25);   // a time alone
    try {
        StrToDateTime("05.03.2023 99:00");
        FAIL();
    } catch (const EConvertError& e) {
        // The message quotes the whole input, even though only its time part is bad.
        EXPECT_EQ(e.Message(), "'05.03.2023 99:00' is not a valid date and time");
    }
}

TEST(DateTime, NowIsTodayPlusTime)
{
    double now = Now();
    double today = Date();
    EXPECT_GE(now, today);
    EXPECT_LT(now - today, 1.0 + 1e-6);
    EXPECT_GT(today, EncodeDate(2020, 1, 1));
}

}  // namespace
