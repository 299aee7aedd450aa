#pragma once
// Routines of the mail code: addresses, dates, identifiers, content types.
#include <memory>
#include <string>

#include "platform/core/string_list.h"

// True when Text is four "."-separated decimal numbers, each from 0 to 255.
bool IsDottedQuad(const std::string& Text);

// Number in decimal with "0" in front until it is Width characters long.
std::string ZeroPad(int Number, int Width);

// Minutes to add to local time to get UTC, now (daylight saving included): -60 in Central European winter.
int TimeZoneBias();
// "GMT" for 0, otherwise "+hhmm" for a negative bias and "-hhmm" for a positive one.
std::string TimeZoneText(int Bias);
std::string TimeZoneText();

// A mail date of a local date and time (days since 1899-12-30): "Tue, 3 Feb 2026 09:05:07 +0100"; the
// zone is the current one.
std::string MailDate(double DateTime);

// "<KIV.yyyy.mm.dd.<16 letters a-t>@Domain>", the date being today's.
std::string MakeMessageId(const std::string& Domain);

// "--_KIV_bound_" and 12 random letters a-y.
std::string MakeBoundary();

// The system's folder for temporary files, with a trailing "/".
std::string TempFolder();

// The bare address of one entry: comments "(...)" removed, trimmed, the part inside the first "<...>"
// when there is one; WithBrackets puts "<" and ">" around the result.
std::string CleanAddress(const std::string& Text, bool WithBrackets);

// The bare addresses of a comma-separated list, lower-cased, quoted display names removed, empty entries
// left out. The caller owns the list.
std::unique_ptr<TStringList> SplitAddresses(const std::string& Text);

// The MIME type the system knows for the file's extension (/etc/mime.types, case-insensitive),
// "application/octet-stream" when none is known.
std::string ContentTypeOf(const std::string& FileName);
