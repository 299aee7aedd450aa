/*
 * Checks the conversion of values to SQL text and back. EscapeSqlText and VariantToSqlLiteral
 * produce text for use inside a statement, with quotes and backslashes, while VariantToSqlText
 * gives the bare text of a field and SqlTextToVariant reads such a text by field type. The last
 * test chains these two and expects the starting value again.
 */
#include <gtest/gtest.h>

#include "data/text/sql_types.h"
#include "platform/core/exceptions.h"

namespace {

TEST(EscapeSqlText, SevenCharactersGetABackslash)
{
    // The escaped form of a control character is a backslash and a letter or digit, not the raw
    // byte: a line feed becomes "\n" and 0x1A becomes "\Z". The length 5 is passed for the text
    // with a zero byte because construction from the bare literal would stop at that byte. Bytes
    // of UTF-8 letters stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"O'Brien", "O\\'Brien"},
        {"C:\\", "C:\\\\"},
        {"a\nb\rc", "a\\nb\\rc"},
        {std::string("nul\0x", 5), "nul\\0x"},
        {"z\x1A", "z\\Z"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"\xC5\xBE\xC4\x8D plain", "\xC5\xBE\xC4\x8D plain"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(EscapeSqlText(text), escaped) << text;
    const std::string three = "'\\\n";
    // Three special characters become six: each gains exactly one.
    EXPECT_EQ(EscapeSqlText(three).size(), 2 * three.size());
}

TEST(VariantToSqlLiteral, LiteralsByType)
{
    // Numbers and NULL stand bare; dates, Booleans and texts are quoted. A date at midnight loses
    // its time part. In "x' OR '1'='1" each inner quote gets a backslash, so the whole remains one
    // text.
    struct Case {
        Variant value;
        uint8_t dialect;
        const char* literal;
    } cases[] = {
        {Variant(), 0, "NULL"},
        {Null(), 0, "NULL"},
        {Variant(int16_t(-7)), 0, "-7"},
        {Variant(42), 0, "42"},
        {Variant(uint8_t(200)), 0, "200"},
        {Variant(9000000000LL), 0, "9000000000"},
        {Variant(2.5), 0, "2.5"},
        {Variant(Currency::FromDouble(1.25)), 0, "1.25"},
        {VarFromDateTime(EncodeDate(2024, 1, 31) + EncodeTime(8, 5, 0, 0)), 0, "'2024-01-31 08:05:00'"},
        {VarFromDateTime(EncodeDate(2024, 1, 31)), 0, "'2024-01-31'"},
        {Variant(true), 0, "'Y'"},
        {Variant(false), 0, "'N'"},
        {Variant("plain"), 0, "'plain'"},
        // A text can never end its literal early.
        {Variant("O'Brien"), 0, "'O\\'Brien'"},
        {Variant("x' OR '1'='1"), 0, "'x\\' OR \\'1\\'=\\'1'"},
        {Variant("C:\\"), 0, "'C:\\\\'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariantToSqlLiteral(c.value, c.dialect), c.literal) << c.literal;
}

TEST(SqlTextToVariant, ValuesByFieldType)
{
    // Of the Boolean texts here "Y" and "true" count as true, but "1" does not. Texts that are no
    // number give 0 of the field's type, and a currency field yields a double.
    struct Case {
        const char* text;
        TFieldType type;
        Variant expected;
    } cases[] = {
        {"42", ftInteger, Variant(42)},
        {"x", ftSmallint, Variant(0)},
        {"9000000000", ftLargeint, Variant(9000000000LL)},
        {"Y", ftBoolean, Variant(true)},
        {"true", ftBoolean, Variant(true)},
        {"N", ftBoolean, Variant(false)},
        {"", ftBoolean, Variant(false)},
        {"1", ftBoolean, Variant(false)},
        {"12,5", ftFloat, Variant(12.5)},
        {"abc", ftCurrency, Variant(0.0)},
        {"2024-01-31", ftDate, VarFromDateTime(EncodeDate(2024, 1, 31))},
        {"08:05:00", ftTime, VarFromDateTime(EncodeTime(8, 5, 0, 0))},
        {"hello", ftString, Variant("hello")},
        {"blob", ftBlob, Variant("blob")},
    };
    for (const Case& c : cases) {
        const Variant v = SqlTextToVariant(c.text, c.type, 0);
        EXPECT_EQ(v.VarType(), c.expected.VarType()) << c.text;
        EXPECT_TRUE(v == c.expected) << c.text;
    }
    // Unlike a bad number, which falls back to 0, an impossible date raises.
    EXPECT_THROW(SqlTextToVariant("2024-02-30", ftDate, 0), EConvertError);
}

TEST(VariantToSqlText, TextsByFieldType)
{
    const TDateTime day = EncodeDate(2024, 1, 31);
    // The surplus is about 0.04 seconds; it must not show in the text, which stays "08:05:09".
    const TDateTime time = EncodeTime(8, 5, 9, 0) + 0.0000005;   // as the record buffer hands times out
    // The field type decides which part is written: ftDate drops the time from day + time. A time
    // of 0.0 gives an empty text, not "00:00:00". Quotes are left unescaped, unlike in
    // VariantToSqlLiteral, and a value that cannot be converted gives "NULL" instead of raising.
    struct Case {
        Variant value;
        TFieldType type;
        const char* text;
    } cases[] = {
        {Null(), ftInteger, "NULL"},
        {Variant(), ftString, "NULL"},
        {Variant(42), ftInteger, "42"},
        {Variant(true), ftBoolean, "Y"},
        {Variant(false), ftBoolean, "N"},
        {Variant(2.5), ftFloat, "2.5"},
        {VarFromDateTime(day), ftDate, "2024-01-31"},
        {VarFromDateTime(day + time), ftDate, "2024-01-31"},
        {Variant(time), ftTime, "08:05:09"},
        {Variant(0.0), ftTime, ""},
        {Variant(day + time), ftDateTime, "2024-01-31 08:05:09"},
        {Variant("it's"), ftString, "it's"},
        {Variant("abc"), ftInteger, "NULL"},   // cannot be converted
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariantToSqlText(c.value, c.type, 0), c.text) << c.text;
}

TEST(LiteralRoundTrip, TextFormBackToTheSameValue)
{
    struct Case {
        Variant value;
        TFieldType type;
    } cases[] = {
        {Variant(-12345), ftInteger},
        {Variant(true), ftBoolean},
        {Variant(false), ftBoolean},
        {Variant(0.1), ftFloat},
        {Variant(-1234.5678), ftFloat},
        {VarFromDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0)), ftDateTime},
        {VarFromDateTime(EncodeDate(2000, 2, 29)), ftDate},
        {Variant("\xC5\xBE" "aba 'x'"), ftString},
    };
    for (const Case& c : cases) {
        const std::string text = VariantToSqlText(c.value, c.type, 0);
        const Variant back = SqlTextToVariant(text, c.type, 0);
        // No tolerance is added, so the text needs enough digits to bring back the same double for
        // 0.1 and -1234.5678.
        EXPECT_TRUE(back == c.value) << text;
    }
}

} // namespace
