// Column types of current servers become field types: integers that need 64 bits, exact decimals, binary
// versus text BLOB codes, and type texts judged by their base word.
#include "data/driver/type_mapping.h"

#include <mysql.h>

#include <gtest/gtest.h>

namespace {

// Two contrasts carry this table. An unsigned LONG can reach 4294967295, past a signed 32-bit
// integer, so it must become ftLargeint, while an unsigned INT24 ends at 16777215 and stays
// ftInteger. The BLOB code alone does not tell text from bytes: with kBinaryCharsetNr it gives
// ftBlob, with another character set ftMemo.
TEST(MySqlTypeToFieldTypeTest, ResultColumnCodes)
{
    // Stands for a text column, so it must differ from kBinaryCharsetNr; otherwise the two
    // MYSQL_TYPE_BLOB rows would ask for different answers to the same input.
    const unsigned int utf8 = 45;
    const struct {
        int code;
        unsigned int flags;
        unsigned int charset;
        TFieldType expected;
    } rows[] = {
        {MYSQL_TYPE_TINY, 0, kBinaryCharsetNr, ftInteger},
        {MYSQL_TYPE_LONG, 0, kBinaryCharsetNr, ftInteger},
        {MYSQL_TYPE_LONG, UNSIGNED_FLAG, kBinaryCharsetNr, ftLargeint},
        {MYSQL_TYPE_INT24, UNSIGNED_FLAG, kBinaryCharsetNr, ftInteger},
        {MYSQL_TYPE_LONGLONG, 0, kBinaryCharsetNr, ftLargeint},
        {MYSQL_TYPE_YEAR, 0, kBinaryCharsetNr, ftInteger},
        {MYSQL_TYPE_NEWDECIMAL, 0, kBinaryCharsetNr, ftBCD},
        {MYSQL_TYPE_DECIMAL, 0, kBinaryCharsetNr, ftBCD},
        {MYSQL_TYPE_DOUBLE, 0, kBinaryCharsetNr, ftFloat},
        {MYSQL_TYPE_DATE, 0, kBinaryCharsetNr, ftDate},
        {MYSQL_TYPE_TIME, 0, kBinaryCharsetNr, ftTime},
        {MYSQL_TYPE_DATETIME, 0, kBinaryCharsetNr, ftDateTime},
        {MYSQL_TYPE_TIMESTAMP, 0, kBinaryCharsetNr, ftDateTime},
        {MYSQL_TYPE_BIT, 0, kBinaryCharsetNr, ftBlob},
        {MYSQL_TYPE_GEOMETRY, 0, kBinaryCharsetNr, ftBlob},
        {MYSQL_TYPE_BLOB, 0, kBinaryCharsetNr, ftBlob},
        {MYSQL_TYPE_BLOB, 0, utf8, ftMemo},
        {MYSQL_TYPE_TINY_BLOB, 0, utf8, ftMemo},
        {MYSQL_TYPE_LONG_BLOB, 0, kBinaryCharsetNr, ftBlob},
        {MYSQL_TYPE_VAR_STRING, 0, utf8, ftString},
        {MYSQL_TYPE_STRING, 0, utf8, ftString},
        {MYSQL_TYPE_NULL, 0, kBinaryCharsetNr, ftString},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MySqlTypeToFieldType(row.code, row.flags, row.charset), row.expected)
            << "code " << row.code << " flags " << row.flags << " charset " << row.charset;
    // Without column details a BLOB code is binary.
    EXPECT_EQ(MySqlTypeToFieldType(MYSQL_TYPE_BLOB), ftBlob);
}

// Several texts hide "int" inside another word: point, 'print', 'paint', 'mint' and 'tint'. A
// plain substring search would turn them into integers, so these rows fail if the base word is no
// longer isolated first.
TEST(ColumnTypeToFieldTypeTest, TypeTextsOfCurrentServers)
{
    // size and decimals are the expected output arguments. A bare char falls back to 50 and double
    // to 4 decimals, while decimal(10,2) gives 10 and 2. An enum takes its longest value, so
    // 'medium' gives 6. For a set the size grows with the whole list: set('a','b') is 12
    // characters long and expects 8, set('mint','tint') is 18 long and expects 14.
    const struct {
        const char* text;
        TFieldType type;
        int size;
        int decimals;
    } rows[] = {
        {"int(11)", ftInteger, 0, 0},
        {"int(10) unsigned", ftLargeint, 0, 0},
        {"int", ftInteger, 0, 0},
        {"mediumint(9) unsigned", ftInteger, 0, 0},
        {"bigint(20)", ftLargeint, 0, 0},
        {"tinyint(1)", ftInteger, 0, 0},
        {"year(4)", ftInteger, 0, 0},
        {"decimal(10,2)", ftBCD, 10, 2},
        {"decimal(65,30) unsigned", ftBCD, 65, 30},
        {"double", ftFloat, 0, 4},
        {"float(7,3)", ftFloat, 0, 3},
        {"char", ftString, 50, 0},
        {"char(3)", ftString, 3, 0},
        {"varchar(20)", ftString, 20, 0},
        {"varbinary(16)", ftString, 16, 0},
        {"date", ftDate, 0, 0},
        {"datetime", ftDateTime, 0, 0},
        {"datetime(6)", ftDateTime, 0, 0},
        {"time(3)", ftTime, 0, 0},
        {"timestamp", ftDateTime, 0, 0},
        {"timestamp(14)", ftDateTime, 0, 0},
        {"mediumtext", ftMemo, 0, 0},
        {"longtext", ftMemo, 0, 0},
        {"json", ftMemo, 0, 0},
        {"blob", ftBlob, 0, 0},
        {"longblob", ftBlob, 0, 0},
        {"bit(1)", ftBlob, 0, 0},
        {"point", ftBlob, 0, 0},
        {"geometry", ftBlob, 0, 0},
        {"enum('Y','N')", ftBoolean, 0, 0},
        {"enum('f','t')", ftBoolean, 0, 0},
        {"enum('small','medium')", ftString, 6, 0},
        {"enum('print','paint')", ftString, 5, 0},
        {"set('a','b')", ftString, 8, 0},
        {"set('mint','tint')", ftString, 14, 0},
        {"uuid", ftString, 36, 0},
        {"INT(11)", ftInteger, 0, 0},
        {"", ftUnknown, 0, 0},
    };
    for (const auto& row : rows) {
        // Starting at -1 proves that the call writes both outputs even where the type has neither:
        // the empty text must still leave 0 and 0.
        int size = -1;
        int decimals = -1;
        EXPECT_EQ(ColumnTypeToFieldType(row.text, size, decimals), row.type) << row.text;
        EXPECT_EQ(size, row.size) << row.text;
        EXPECT_EQ(decimals, row.decimals) << row.text;
    }
}

// The result agrees with the size that ColumnTypeToFieldType must report for an enum: 6 for
// enum('small','medium') in both tests. An empty list gives 0 instead of an error.
TEST(EnumMaxLengthTest, CountsCharactersOfTheLongestValue)
{
    const struct {
        const char* text;
        int length;
    } rows[] = {
        {"enum('small','medium')", 6},
        {"enum('it''s','a')", 4},    // a doubled quote is one character
        {"enum('a,b,c','d')", 5},    // commas inside a value do not split it
        {"enum('\xC5\xBEuto','x')", 4}, // UTF-8: characters, not bytes
        {"enum()", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(EnumMaxLength(row.text), row.length) << row.text;
}

} // namespace
