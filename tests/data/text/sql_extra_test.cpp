/*
 * Checks the helpers that translate between SQL texts and native values: dates and times,
 * floating-point numbers, prefix and case-insensitive comparison, and the decimals of a column
 * type. Date cases run in both directions, from text to value and back to text, which shows where
 * the way back differs from the input. Number cases also cover the decimal separator, a
 * process-wide setting that one test changes and puts back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/text/sql_extra.h"
#include "platform/core/exceptions.h"
#include "platform/core/string_list.h"
#include "platform/core/sysutils.h"

namespace {

TEST(SqlDates, TextToDateTimeAndBack)
{
    // Zero dates become 1 January of year 1. Day 0 is 1899-12-30 and has neither date nor time to
    // show, so it goes back as an empty text. "12:30" lacks seconds and is read as 0. The 1850 row
    // lies before day 0, so its value is negative and is built with EncodeDateTime, not by adding
    // a time to a day.
    struct Case {
        const char* text;
        TDateTime value;
        const char* back;   // DateTimeToSqlText of the value
    } cases[] = {
        {"2023-12-05 14:30:15", EncodeDate(2023, 12, 5) + EncodeTime(14, 30, 15, 0), "2023-12-05 14:30:15"},
        {"2023-12-05", EncodeDate(2023, 12, 5), "2023-12-05"},
        {"0000-00-00 00:00:00", EncodeDate(1, 1, 1), "0001-01-01"},
        {"0000-00-00", EncodeDate(1, 1, 1), "0001-01-01"},
        {"14:30:15", EncodeTime(14, 30, 15, 0), "14:30:15"},
        {"1899-12-30", 0, ""},
        {"1850-06-01 06:00:00", EncodeDateTime(1850, 6, 1, 6, 0, 0, 0), "1850-06-01 06:00:00"},
        {"", 0, ""},
        {"12:30", 0, ""},
    };
    for (const Case& c : cases) {
        const TDateTime v = SqlTextToDateTime(c.text);
        // 1e-9 of a day is about 0.09 milliseconds, enough to absorb rounding in the sum of date
        // and time.
        EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        EXPECT_EQ(DateTimeToSqlText(v), c.back) << c.text;
    }
}

TEST(SqlDates, ImpossibleDatesRaise)
{
    // These have a recognised form but impossible parts, so they raise; texts of no known form,
    // such as "12:30" above, give 0.
    for (const char* text : {"2023-13-01", "2023-02-30", "2023-01-01 25:00:00", "2023-01-01 10:61:00"})
        EXPECT_THROW(SqlTextToDateTime(text), EConvertError) << text;
}

TEST(SqlDates, PaddedFormAlwaysHasADate)
{
    EXPECT_EQ(DateTimeToSqlTextPadded(0), "0001-01-01");
    // Half a day is noon; the plain form below leaves out the date for the same value.
    EXPECT_EQ(DateTimeToSqlTextPadded(0.5), "0001-01-01 12:00:00");
    EXPECT_EQ(DateTimeToSqlTextPadded(EncodeDate(2024, 2, 29)), "2024-02-29");
    EXPECT_EQ(DateTimeToSqlText(0.5), "12:00:00");
}

TEST(SqlDates, TimestampDigits)
{
    // Separators are inserted at fixed positions and the digits are not checked, so an empty text
    // yields just the five separators.
    const std::pair<const char*, const char*> cases[] = {
        {"20231205143015", "2023-12-05 14:30:15"},
        {"20231205", "2023-12-05 ::"},   // insertions past the end append
        {"", "-- ::"},
    };
    for (const auto& [digits, expected] : cases)
        EXPECT_EQ(FormatTimestampDigits(digits), expected) << digits;
}

TEST(SqlNumbers, TextToFloatWithEitherSeparator)
{
    // The default replaces texts that are not numbers, but an empty text counts as 0 in both
    // functions.
    struct Case {
        const char* text;
        double plain;
        double withDefault;
    } cases[] = {
        {"12.5", 12.5, 12.5}, {"12,5", 12.5, 12.5}, {"-3", -3, -3}, {"1e3", 1000, 1000},
        {"", 0, 0},           {"abc", 0, 99},       {"1.2.3", 0, 99},
        // Too large for a double: infinity, as the float conversion says, never 0 or the default.
        {"1e99999999999999999999", HUGE_VAL, HUGE_VAL}, {"-1e400", -HUGE_VAL, -HUGE_VAL},
        {"1e-99999999999999999999", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SqlTextToFloat(c.text), c.plain) << c.text;
        EXPECT_DOUBLE_EQ(SqlTextToFloatDef(c.text, 99), c.withDefault) << c.text;
    }
}

TEST(SqlNumbers, FloatTextUsesPointWhateverTheSettings)
{
    const char saved = FormatSettings().DecimalSeparator;
    for (char separator : {'.', ','}) {
        FormatSettings().DecimalSeparator = separator;
        EXPECT_EQ(FloatToSqlText(12.5), "12.5");
        EXPECT_EQ(FloatToSqlText(-0.1), "-0.1");
        EXPECT_EQ(FloatToSqlText(3), "3");
        EXPECT_DOUBLE_EQ(SqlTextToFloat("2,25"), 2.25);
    }
    // Later tests in the process share this setting. The checks in the loop are non-fatal, so a
    // failed one still reaches this line.
    FormatSettings().DecimalSeparator = saved;
}

TEST(SqlTexts, PrefixMatchAndCaseInsensitiveEquality)
{
    // Either text may be the shorter one, but an empty text matches only another empty text.
    EXPECT_TRUE(PrefixMatch("varchar(20)", "varchar"));
    EXPECT_TRUE(PrefixMatch("va", "varchar"));
    EXPECT_FALSE(PrefixMatch("VARCHAR", "varchar"));
    EXPECT_FALSE(PrefixMatch("", "int"));
    EXPECT_TRUE(PrefixMatch("", ""));
    EXPECT_TRUE(TextEquals("Name", "nAME"));
    EXPECT_FALSE(TextEquals("Name", "Names"));
    EXPECT_FALSE(TextEquals("\xC4\x8D", "\xC4\xAD"));   // only A to Z fold
    // Both "Name" and "name" match; the first index wins.
    EXPECT_EQ(IndexOfTextCI({"id", "Name", "name"}, "NAME"), 1);
    EXPECT_EQ(IndexOfTextCI({"id"}, "x"), -1);
    TStringList aliases;
    aliases.Add("t1");
    aliases.Add("Orders");
    EXPECT_EQ(IndexOfTextCI(aliases, "ORDERS"), 1);
    EXPECT_EQ(IndexOfTextCI(aliases, "order"), -1);
}

TEST(SqlTexts, TypeTextDecimals)
{
    const std::pair<const char*, int> cases[] = {
        {"decimal(10,2)", 2}, {"double", 4}, {"float(7,3) unsigned", 3}, {"decimal(10)", 4}, {"", 4},
    };
    for (const auto& [text, decimals] : cases)
        EXPECT_EQ(TypeTextDecimals(text), decimals) << text;
    EXPECT_EQ(Max(3, -4), 3);
    EXPECT_EQ(Min(3, -4), -4);
    EXPECT_EQ(TextFromBuffer(nullptr, 5), "");
    // The given length decides, not a zero byte, so all three bytes are kept.
    EXPECT_EQ(TextFromBuffer("a\0b", 3), std::string("a\0b", 3));
}

} // namespace
