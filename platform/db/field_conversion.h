#pragma once
// Conversions shared by the field classes (internal to the dataset framework).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/db_types.h"

// The longest prefix of Text of at most MaxBytes bytes that does not end inside a UTF-8 character.
std::size_t Utf8PrefixLength(std::string_view Text, std::size_t MaxBytes);
// Bytes of the first MaxCharacters UTF-8 characters of Text (all of it when it has no more).
std::size_t Utf8CharactersLength(std::string_view Text, std::size_t MaxCharacters);
// A whole decimal number with optional sign and surrounding blanks; false otherwise or out of range.
bool ParseInteger(std::string_view Text, std::int64_t& Value);
// A decimal number with "." or "," as separator and an optional exponent; false otherwise.
bool ParseFloat(std::string_view Text, double& Value);
// Raises EDatabaseError with Format ('%s' value, '%s' field name).
[[noreturn]] void ConversionError(const TField& Field, const std::string& Text, std::string_view Format);
// Reads a date, time or date-time text by the format settings, or in the "yyyy-mm-dd hh:nn:ss" form;
// raises the field's conversion error otherwise.
double ParseDateTimeText(const TField& Field, const std::string& Text, TFieldType Kind);
