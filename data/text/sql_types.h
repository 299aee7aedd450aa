#pragma once
// SQL literals and field texts: values on their way into statements and between the record buffer's text
// form and variants.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/variant.h"
#include "platform/db/db_types.h"

// Backslash before NUL (written 0), line feed (n), carriage return (r), Ctrl-Z (Z), ", ' and \ — the client
// library's escaping for quoted text. Safe for UTF-8: no byte of a multi-byte character is touched.
std::string EscapeSqlText(std::string_view text);
// The same escaping appended to out, straight into its buffer: a statement carrying a long value is built
// without a copy of the value between. Reserving room (twice the text at worst) is the caller's.
void AppendEscapedSqlText(std::string& out, std::string_view text);

// The literal that stands for a value in a statement: "NULL" for Empty and Null, plain numbers for integer
// and floating-point values ("." as decimal point), 'yyyy-mm-dd hh:nn:ss' for dates, 'Y' / 'N' for Booleans
// in dialect 0, and every other value as its text, escaped and single-quoted.
std::string VariantToSqlLiteral(const Variant& value, uint8_t dialect);

// The value of a field given as text, by field type: integers (0 when no number), Booleans (True when the
// text starts with T, Y, t or y), doubles (0 when no number), dates (SqlTextToDateTime; raises
// EConvertError for an impossible date), and for every other type the text itself.
Variant SqlTextToVariant(std::string_view text, TFieldType fieldType, uint8_t dialect);

// The text form of a field value, by field type: "NULL" for Empty and Null, integers, "Y" / "N", numbers
// with ".", "yyyy-mm-dd" (ftDate), "hh:nn:ss" (ftTime, empty at midnight), "yyyy-mm-dd hh:nn:ss"
// (ftDateTime), otherwise the value's text. Never raises: a value that cannot be converted gives "NULL".
std::string VariantToSqlText(const Variant& value, TFieldType fieldType, uint8_t dialect);
