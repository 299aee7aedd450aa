#pragma once
// Windows single-byte code pages (874, 1250 to 1258) beside the system's UTF-8 text: file formats of that
// world (RTF, the old spreadsheet format) store their texts in one of them and name it.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TCodePage {
public:
    // The page of that number; a page the system cannot convert holds ASCII alone.
    explicit TCodePage(int Number);
    int Number() const { return number_; }
    // The byte of a character in this page: ASCII is itself; -1 when the page lacks the character.
    int ByteOf(char32_t Char) const;
    // The bytes of a character in this page: its own byte, or, in the pages that write accented letters as
    // a letter and a combining mark (Hebrew 1255, Vietnamese 1258), the letter's byte and the mark's;
    // empty when the page holds it neither way.
    std::string BytesOf(char32_t Char) const;
    // The text in this page's bytes: a character the page lacks and a byte that is no UTF-8 both become
    // Replacement. At most MaxBytes bytes are written, and never part of a character; Replaced (when
    // given) counts the characters that became Replacement, and Cut (when given) tells whether characters
    // were left out for MaxBytes.
    std::string FromUtf8(std::string_view Text, char Replacement = '?', std::size_t MaxBytes = std::string::npos,
                         int* Replaced = nullptr, bool* Cut = nullptr) const;

private:
    int number_;
    std::vector<std::pair<char32_t, unsigned char>> bytes_;  // the bytes 128..255 by character, sorted
    // precomposed characters the page writes as two bytes, sorted by character
    std::vector<std::pair<char32_t, std::array<unsigned char, 2>>> pairs_;
};

// The character that starts at Text[i] (i < Text.size()), advancing i past it. A byte that starts no
// valid UTF-8 sequence comes back as itself, one byte on, with Ok false.
char32_t DecodeUtf8(std::string_view Text, std::size_t& i, bool& Ok);
