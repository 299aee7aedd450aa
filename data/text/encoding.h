#pragma once
// Code pages of the server's texts. The system's own text is UTF-8: etNone (and etCp1251, which is treated
// exactly like it) means "no conversion"; the others are single-byte pages converted to and from UTF-8.
#include <string>
#include <string_view>

enum TEncodingType : unsigned char {
    etNone = 0,     // the system's own text (UTF-8)
    et866 = 1,      // CP866 (Cyrillic DOS)
    etKoi8r = 2,    // KOI8-R
    etKoi8u = 3,    // KOI8-U
    etCp1251 = 4,   // same as etNone
    etIso88592 = 5, // ISO 8859-2 (Central European)
};

// The text converted from one encoding to another. Unchanged when the text is empty or both sides are the
// same after treating etCp1251 as etNone. Bytes below 128 are never changed. A character the target page
// lacks becomes a look-alike ASCII character where one exists, otherwise "?"; a byte that is not valid in
// the source encoding becomes "?" too, so the result never holds broken UTF-8.
std::string ConvertEncoding(std::string_view text, TEncodingType from, TEncodingType to);
