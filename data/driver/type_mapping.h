#pragma once
// How MySQL column types become field types of the dataset framework: from a result column's type code
// (with its flags and character set) and from a type text as SHOW COLUMNS gives it.
//
// Integers that need 64 bits (BIGINT, INT UNSIGNED) are ftLargeint; DECIMAL is ftBCD and keeps the server's
// exact text; BIT and the geometry types are binary (ftBlob); TEXT and BLOB columns, which share their type
// codes, are told apart by the binary character set; TIMESTAMP values arrive in the DATETIME form and are
// ftDateTime. Every type of a current server maps to some field type.
#include "platform/db/db_types.h"

#include <string>
#include <string_view>

// The character set number of binary strings and BLOBs.
constexpr unsigned int kBinaryCharsetNr = 63;

// The field type of a result column. `flags` are the column's flags (UNSIGNED_FLAG matters), `charsetnr`
// its character set number; without them a BLOB code means ftBlob and integers are signed.
TFieldType MySqlTypeToFieldType(int typeCode, unsigned int flags = 0, unsigned int charsetnr = kBinaryCharsetNr);

// The field type of a type text such as "varchar(20)", "int(10) unsigned", "enum('Y','N')",
// "datetime(6)". The type is decided by the base type word alone (the run of letters and digits before
// "(" or a blank), so enum('print') and point are not integers. `size`: characters of a string type (for
// ftBCD the precision); `decimals`: digits after the point of a floating or decimal type. Both 0 otherwise.
// An empty text gives ftUnknown; a word no server type of today has gives ftMemo, so the column can still be
// read in full.
TFieldType ColumnTypeToFieldType(std::string_view typeText, int& size, int& decimals);

// The greatest length in characters of the values of an enum('a','bc',...) or set(...) type text; quotes
// doubled inside a value count once.
int EnumMaxLength(std::string_view typeText);
