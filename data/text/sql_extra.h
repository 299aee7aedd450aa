#pragma once
// Date, number, comparison and type-text routines of the data layer. Texts are UTF-8; number texts always
// use "." whatever the format settings say.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date_time.h"

class TStrings;

// Inserts "-" at positions 5 and 8, a blank at 11 and ":" at 14 and 17 (1-based, in the growing text; past
// the end it appends): the 14 digits of an old-style TIMESTAMP become "yyyy-mm-dd hh:nn:ss".
std::string FormatTimestampDigits(std::string_view text);

// `length` bytes at `data` as text; empty for a null pointer.
std::string TextFromBuffer(const char* data, size_t length);

// "yyyy-mm-dd[ hh:nn:ss]" or "hh:nn:ss" as a date-time. Missing or zero date parts count as 1 (so
// "0000-00-00" reads as 0001-01-01), missing time parts as 0. An impossible date or time (month 13,
// 30 February, hour 25) raises EConvertError.
TDateTime SqlTextToDateTime(std::string_view text);

// "yyyy-mm-dd" when the day part is not 0, then "hh:nn:ss" when the time of day is not 0 (a blank between
// the two); a zero value gives "".
std::string DateTimeToSqlText(TDateTime value);
// Like DateTimeToSqlText, but a zero day part is written as "0001-01-01", so the date is never missing.
std::string DateTimeToSqlTextPadded(TDateTime value);

// True when either text is a prefix of the other (case-sensitive): "varchar(20)" matches "varchar".
// An empty text matches only an empty text.
bool PrefixMatch(std::string_view text, std::string_view prefix);

// Equality ignoring the case of the letters A to Z.
bool TextEquals(std::string_view a, std::string_view b);
// Position of the first entry equal to `text` in the sense of TextEquals, -1 when none.
int IndexOfTextCI(const std::vector<std::string>& list, std::string_view text);
int IndexOfTextCI(const TStrings& list, std::string_view text);

// A number written with "." or "," as decimal point; 0 for an empty text or one that is no number.
double SqlTextToFloat(std::string_view text);
// The same, but a text that is no number gives `def` (an empty text still gives 0).
double SqlTextToFloatDef(std::string_view text, double def);
// The shortest digits that read back as the same double (up to 17 significant ones), "." as decimal
// point and "E" before an exponent: "0.1", "0.30000000000000004", "1E20", "1.5E-7", "-3".
std::string FloatToSqlText(double value);

// Decimals of a column type text: the third word split at "() ,." read as an integer, default 4.
// "decimal(10,2)" gives 2, "double" gives 4.
int TypeTextDecimals(std::string_view typeText);

inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }

// Exact order of two plain decimal texts (optional sign, digits, at most one point): -1, 0 or 1.
int CompareDecimalDigits(std::string_view a, std::string_view b);
// True for an optional sign, digits and at most one point, with at least one digit.
bool IsPlainDecimalText(std::string_view text);
